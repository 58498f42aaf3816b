#include "geometry/uPolygonValidation.h"

namespace tess {
// Implementation pending.
}  // namespace tess
