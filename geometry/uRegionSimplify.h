// A coarser stand-in for a dense region: fewer nodes, never less material.
#pragma once

#include "geometry/uGeometryTexts.h"
#include "geometry/uGeometryTypes.h"

namespace tess {

// The region's contours simplified to within Tolerance millimetres (Douglas-Peucker on each closed
// contour) and the result grown outward by Tolerance with mitred corners, so that every point of the
// region's material lies inside the result. The result's outline lies outside the material, at most
// about 3 * Tolerance from it (the simplification, the growth and a mitred corner); holes narrower
// than that close. When the check of the result against the region finds material left outside
// (which the construction rules out but the check keeps honest), the region itself is returned.
// Tolerance must be positive and finite (EGeometryError otherwise); an empty region gives an empty
// region.
TPolygonRegion SimplifyRegionOutward(const TPolygonRegion& Region, double Tolerance);

// The closed contour's points reduced so that every dropped point lies within Tolerance of the segment
// that replaces it; at least three points stay. The first point always stays.
std::vector<TPointD> SimplifyClosedContour(const std::vector<TPointD>& Points, double Tolerance);

}  // namespace tess
