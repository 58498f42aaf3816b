// Contour validation and region topology.
#pragma once

#include "geometry/uGeometryTypes.h"

namespace tess {

// A cleaned, closed copy of Polygon, or EGeometryError naming the fault. O(n log n) in practice: edge
// pairs are found on a grid.
TPolygonD ValidateContour(const TPolygonD& Polygon);
// The same checks trying every pair of edges, O(n^2): the reference ValidateContour is compared with.
TPolygonD ValidateContourQuadratic(const TPolygonD& Polygon);
// Validated contours with containment tree and normalised orientation, or EGeometryError.
TPolygonRegion BuildRegion(const TPolygonArray& Polygons);
// The depth-0 contours alone, rebuilt as a region.
TPolygonRegion SolidRegion(const TPolygonRegion& Region);

}  // namespace tess
