// Drawings whose holes are separate shapes: which drawn shape is a hole of which part.
#pragma once

#include <vector>

#include "geometry/uGeometryTypes.h"

namespace tess {

// Shapes drawn one by one, each a region with holes of its own (BuildRegion's depths), sorted by
// containment for drawings whose holes are separate shapes: a shape lying in the material of a part
// (inside its outline, clear of its own holes) is a hole of that part, and a shape inside such a hole
// is a part again. A shape whose outline crosses another's, or that lies in a part's own hole or
// across one, stays a part of its own. Returns, per shape, the shape whose hole it is, or -1 when it
// is a part.
std::vector<int> HoleShapeOwners(const std::vector<TPolygonRegion>& Shapes);

}  // namespace tess
