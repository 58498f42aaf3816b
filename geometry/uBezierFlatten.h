// Flattening of closed paths of line and cubic Bezier segments into validated closed polygons.
#pragma once

#include <vector>

#include "geometry/uGeometryTypes.h"

namespace tess {

// Most points one flattening may collect; the next point is refused.
inline constexpr int MaxFlattenPoints = 200000;
// Deepest subdivision level; a piece at this depth that is still not flat enough is refused.
inline constexpr int MaxFlattenDepth = 24;

// One closed polygon within Tolerance (mm) of the closed path Segments, passed through ValidateContour.
// Starts at the first segment's P0 and does not repeat it at the end. Raises EGeometryError.
// The points of a path of consecutive segments within Tolerance (mm), without validation: open paths
// keep both ends, closed ones do not repeat the start. Raises EGeometryError.
TPolygonD FlattenPath(const std::vector<TCurveSegment>& Segments, double Tolerance, bool Closed);
TPolygonD FlattenCurve(const std::vector<TCurveSegment>& Segments, double Tolerance);

}  // namespace tess
