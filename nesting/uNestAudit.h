// The audit of an engine result: indexes, counts, sheet borders and part spacing, checked
// exhaustively against the parts the result was computed for.
#pragma once

#include <vector>

#include "nesting/uNestModels.h"
#include "nesting/uNestRules.h"

namespace tess {

// Checks Result against the parts it was computed for; raises EGeometryError on the first fault.
void ValidateNestResult(const std::vector<TNestPart>& Parts, const TNestResult& Result);

}  // namespace tess
