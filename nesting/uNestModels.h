// Nesting records, settings and the region-level transforms.
#pragma once

#include "geometry/uNestTypes.h"

namespace tess {

// Region rotated about (0, 0) by AngleDeg, then moved by Translation; the contour tree is kept.
TPolygonRegion TransformRegion(const TPolygonRegion& Region, double AngleDeg, const TPointD& Translation);
// Union of the contours' bounds; Valid false for a region without points.
TBoundsD RegionBounds(const TPolygonRegion& Region);
// The depth-0 contours alone, rebuilt as a region.
TPolygonRegion SolidRegion(const TPolygonRegion& Region);

}  // namespace tess
