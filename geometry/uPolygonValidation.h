// Contour validation and region topology.
#pragma once

#include "geometry/uNestTypes.h"

namespace tess {

// A cleaned, closed copy of Polygon, or EGeometryError naming the fault.
TPolygonD ValidateContour(const TPolygonD& Polygon);
// Validated contours with containment tree and normalised orientation, or EGeometryError.
TPolygonRegion BuildRegion(const TPolygonArray& Polygons);

}  // namespace tess
