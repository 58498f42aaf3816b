// Boolean and offset operations on regions. The arithmetic runs on Clipper2-style path lists (one
// path per contour, in contour order); every result is rebuilt with BuildRegion, so callers always
// receive a validated region.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/uClipper2.h"
#include "geometry/uGeometryTexts.h"
#include "geometry/uGeometryTypes.h"

namespace tess {

// Decimal places of the region operations: a grid of 1e-6 mm.
inline constexpr int RegionOperationPrecision = 6;
// Decimal places of the overlap test: a grid of 1e-8 mm, the finest the clipping calls accept.
inline constexpr int RegionIntersectPrecision = 8;
// Miter limit passed with the round joins of OffsetRegion (it only matters for miter joins).
inline constexpr double OffsetMiterLimit = 2.0;
// Largest accepted offset distance, in millimetres.
inline constexpr double MaxOffsetMM = 1000000.0;

// The contours' points as they are, one path per contour; no validation.
Clipper2::PathsD RegionToPaths(const TPolygonRegion& Region);
// The region rebuilt (and so validated) first, then converted; validation errors propagate.
Clipper2::PathsD NormalizedPaths(const TPolygonRegion& Region);
// Each path as a closed polygon, the list rebuilt into a region; an empty list gives an empty region.
TPolygonRegion PathsToRegion(const Clipper2::PathsD& Paths);

// The work of making one region of many outlines grows with each point times the outlines beside it
// at its height (the sweep of the clipping and the checks of the result). Real parts, even a plate of
// a thousand holes, take a few million; RegionWorkLimit is what one region may take, a few seconds.
inline constexpr std::size_t RegionWorkLimit = 50000000;
// The work of uniting Paths: every point counted once for every path whose height range holds it.
std::size_t RegionWork(const Clipper2::PathsD& Paths);
// EGeometryError (RegionWorkFormat) when the work of uniting Paths is above RegionWorkLimit.
void CheckRegionWork(const Clipper2::PathsD& Paths);

TPolygonRegion RegionUnion(const TPolygonRegion& A, const TPolygonRegion& B);
// The union of many valid regions in one operation (a group's members): each region's contours once,
// not the growing union again for every member.
TPolygonRegion RegionUnionAll(const std::vector<TPolygonRegion>& Regions);
TPolygonRegion RegionIntersection(const TPolygonRegion& A, const TPolygonRegion& B);
// A minus B.
TPolygonRegion RegionDifference(const TPolygonRegion& A, const TPolygonRegion& B);
// Union of outlines, each validated first; non-zero or even-odd fill.
TPolygonRegion UnionPolygons(const TPolygonArray& Polygons, bool NonZero);
// The region the fill rule draws from outlines as they are, crossing themselves or each other.
TPolygonRegion FillRuleRegion(const TPolygonArray& Polygons, bool NonZero);
// The even-odd region of the rings shrunk by Delta millimetres with mitred corners: rings that touch
// at a point come apart.
TPolygonRegion ErodedRegion(const TPolygonArray& Rings, double Delta);
// True when the materials of two valid regions overlap with positive area; touching is not
// overlapping. The operands are not validated (this sits on the collision path).
bool RegionsIntersect(const TPolygonRegion& A, const TPolygonRegion& B);
// The region grown (Delta > 0) or eroded (Delta < 0) by Delta millimetres with round corners that
// deviate from true arcs by at most ArcTolerance millimetres.
TPolygonRegion OffsetRegion(const TPolygonRegion& Region, double Delta, double ArcTolerance);

}  // namespace tess
