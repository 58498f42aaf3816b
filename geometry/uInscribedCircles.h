// Circles lying strictly inside the material of a region: a cheap stand-in for the region when a
// search wants to know how deeply two placed parts overlap. The first circle sits at the region's
// pole of inaccessibility (the inside point farthest from every edge); each further one is the
// largest circle whose centre keeps clear of the circles already found, so together they spread
// over the material. Holes are not material: no circle reaches into one.
#pragma once

#include <vector>

#include "geometry/uGeometryTypes.h"

namespace tess {

struct TCircle {
    TPointD C;
    double R = 0.0;
};

// Up to MaxCount circles, largest first; stops early once the next circle would be smaller than
// MinRadiusShare times the first. Every radius is shrunk by a relative InscribedRadiusShrinkRelative so
// the circles stay strictly inside. The region must be valid; an empty region gives no circles.
std::vector<TCircle> InscribedCircles(const TPolygonRegion& Region, int MaxCount, double MinRadiusShare);

// Distance from P to the nearest edge of Region, negative when P is not inside the material.
double SignedBoundaryDistance(const TPointD& P, const TPolygonRegion& Region);

}  // namespace tess
