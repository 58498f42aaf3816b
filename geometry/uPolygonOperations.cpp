/*
 * Runs unions, intersections, differences and offsets by turning regions into bare point paths,
 * handing those to the clipper and rebuilding what comes back through PathsToRegion. Paths carry
 * no hole flags, so material is recovered from the fill rule on the way in and by BuildRegion on
 * the way out. The two-operand operations and OffsetRegion rebuild their inputs first, while
 * RegionUnionAll and RegionsIntersect rely on the caller having valid ones. RegionUnionAll,
 * UnionPolygons and FillRuleRegion estimate the cost before clipping and throw when it is too
 * high. Nothing is kept between calls.
 */
#include "geometry/uPolygonOperations.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"
#include "support/uText.h"

namespace tess {

namespace {

Clipper2::PathD PolygonToPath(const TPolygonD& Polygon) {
    Clipper2::PathD Path;
    Path.reserve(Polygon.Points.size());
    for (const TPointD& P : Polygon.Points) Path.emplace_back(P.X, P.Y);
    return Path;
}

// Regions work with even-odd fill: contours describe material by parity, whatever their orientation.
constexpr Clipper2::FillRule RegionFillRule = Clipper2::FillRule::EvenOdd;

}  // namespace

// IsHole is dropped here, so a caller must fill the result by parity or, as RegionUnionAll does on
// its own, encode holes in the contour direction.
Clipper2::PathsD RegionToPaths(const TPolygonRegion& Region) {
    Clipper2::PathsD Paths;
    Paths.reserve(Region.Contours.size());
    for (const TPolygonContour& C : Region.Contours) Paths.push_back(PolygonToPath(C.Polygon));
    return Paths;
}

Clipper2::PathsD NormalizedPaths(const TPolygonRegion& Region) {
    return RegionToPaths(BuildRegion(RegionToPolygons(Region)));
}

// BuildRegion decides again which contours are holes, and its EGeometryError reaches the caller.
// FillRuleRegion depends on that to notice a result it must separate.
TPolygonRegion PathsToRegion(const Clipper2::PathsD& Paths) {
    TPolygonArray Polygons;
    Polygons.reserve(Paths.size());
    for (const Clipper2::PathD& Path : Paths) {
        TPolygonD Polygon;
        Polygon.Closed = true;
        Polygon.Points.reserve(Path.size());
        for (const Clipper2::PointD& P : Path) Polygon.Points.push_back(TPointD{P.x, P.y});
        Polygons.push_back(std::move(Polygon));
    }
    return BuildRegion(Polygons);
}

// Two four-point rectangles spanning heights 0..10 and 5..15 give Lows {0, 5} and Highs {10, 15}.
// Points at 0 and 15 count 1 each, points at 5 and 10 count 2 each, so the work is 12.
std::size_t RegionWork(const Clipper2::PathsD& Paths) {
    std::vector<double> Lows, Highs;
    for (const Clipper2::PathD& Path : Paths) {
        // An empty path has no front() to read and no points to count, so leaving it out of both
        // lists changes nothing.
        if (Path.empty()) continue;
        double Low = Path.front().y, High = Low;
        for (const Clipper2::PointD& P : Path) {
            Low = std::min(Low, P.y);
            High = std::max(High, P.y);
        }
        Lows.push_back(Low);
        Highs.push_back(High);
    }
    // Sorting the lists separately loses which low belongs to which high, but only the number of
    // paths begun and ended is needed, and each lookup becomes a binary search.
    std::sort(Lows.begin(), Lows.end());
    std::sort(Highs.begin(), Highs.end());
    std::size_t Work = 0;
    for (const Clipper2::PathD& Path : Paths)
        for (const Clipper2::PointD& P : Path) {
            // Paths begun at or below P's height, less those ended below it.
            const auto Begun = std::upper_bound(Lows.begin(), Lows.end(), P.y) - Lows.begin();
            // lower_bound leaves out tops equal to P.y, so a path ending exactly at this height
            // still counts, including the point's own path.
            const auto Ended = std::lower_bound(Highs.begin(), Highs.end(), P.y) - Highs.begin();
            Work += static_cast<std::size_t>(std::max<std::ptrdiff_t>(Begun - Ended, 1));
        }
    return Work;
}

// A lone path is never refused, however many points it has. The limit itself is accepted: 1000
// paths of 50 points, all spanning the same heights, come to exactly 50000000 and pass.
void CheckRegionWork(const Clipper2::PathsD& Paths) {
    if (Paths.size() < 2) return;
    const std::size_t Work = RegionWork(Paths);
    if (Work <= RegionWorkLimit) return;
    std::size_t Points = 0;
    for (const Clipper2::PathD& Path : Paths) Points += Path.size();
    throw EGeometryError(FormatText(RegionWorkFormat, static_cast<int>(Paths.size()), Points, Work, RegionWorkLimit));
}

// A and B go in as separate subject and clip sets, so parity is judged within each operand; in one
// even-odd set their overlap would cancel out.
TPolygonRegion RegionUnion(const TPolygonRegion& A, const TPolygonRegion& B) {
    const Clipper2::PathsD Subjects = NormalizedPaths(A);
    const Clipper2::PathsD Clips = NormalizedPaths(B);
    return PathsToRegion(Clipper2::Union(Subjects, Clips, RegionFillRule, RegionOperationPrecision));
}

TPolygonRegion RegionUnionAll(const std::vector<TPolygonRegion>& Regions) {
    // A valid region runs its outer contours and islands counter-clockwise and its holes clockwise:
    // its material has winding number 1 and its holes 0, so the non-zero fill of all the contours
    // together is the union.
    Clipper2::PathsD Subjects;
    for (const TPolygonRegion& R : Regions)
        for (const TPolygonContour& C : R.Contours) {
            Clipper2::PathD Path = PolygonToPath(C.Polygon);
            // Reverses a hole with positive area and an outer contour without one. A hole left
            // counter-clockwise would have winding 2 and be filled in; run clockwise it gives 1 -
            // 1 = 0, and another region's material over it brings it back to 1.
            if ((PolygonSignedArea(C.Polygon) > 0) == C.IsHole) std::reverse(Path.begin(), Path.end());
            Subjects.push_back(std::move(Path));
        }
    if (Subjects.empty()) return TPolygonRegion();
    CheckRegionWork(Subjects);
    return PathsToRegion(Clipper2::Union(Subjects, Clipper2::FillRule::NonZero, RegionOperationPrecision));
}

TPolygonRegion RegionIntersection(const TPolygonRegion& A, const TPolygonRegion& B) {
    const Clipper2::PathsD Subjects = NormalizedPaths(A);
    const Clipper2::PathsD Clips = NormalizedPaths(B);
    return PathsToRegion(Clipper2::Intersect(Subjects, Clips, RegionFillRule, RegionOperationPrecision));
}

TPolygonRegion RegionDifference(const TPolygonRegion& A, const TPolygonRegion& B) {
    const Clipper2::PathsD Subjects = NormalizedPaths(A);
    const Clipper2::PathsD Clips = NormalizedPaths(B);
    return PathsToRegion(Clipper2::Difference(Subjects, Clips, RegionFillRule, RegionOperationPrecision));
}

// Where two outlines of the same direction overlap, the winding is 2: NonZero keeps that area
// solid, even-odd cuts it out.
TPolygonRegion UnionPolygons(const TPolygonArray& Polygons, bool NonZero) {
    Clipper2::PathsD Subjects;
    Subjects.reserve(Polygons.size());
    for (const TPolygonD& Polygon : Polygons) Subjects.push_back(PolygonToPath(ValidateContour(Polygon)));
    CheckRegionWork(Subjects);
    const Clipper2::FillRule Rule = NonZero ? Clipper2::FillRule::NonZero : Clipper2::FillRule::EvenOdd;
    return PathsToRegion(Clipper2::Union(Subjects, Rule, RegionOperationPrecision));
}

TPolygonRegion FillRuleRegion(const TPolygonArray& Polygons, bool NonZero) {
    Clipper2::PathsD Subjects;
    Subjects.reserve(Polygons.size());
    for (const TPolygonD& Polygon : Polygons) {
        // Only the coordinates are checked, since ValidateContour is meant for proper contours and
        // these outlines may cross themselves.
        for (const TPointD& P : Polygon.Points) EnsureCoordinate(P);
        Subjects.push_back(PolygonToPath(Polygon));
    }
    CheckRegionWork(Subjects);
    const Clipper2::FillRule Rule = NonZero ? Clipper2::FillRule::NonZero : Clipper2::FillRule::EvenOdd;
    const Clipper2::PathsD Drawn = Clipper2::Union(Subjects, Rule, RegionOperationPrecision);
    // Any EGeometryError from the rebuild leads to the shrunken retry, not just touching lobes. An
    // error from the retry itself goes to the caller.
    try {
        return PathsToRegion(Drawn);
    } catch (const EGeometryError&) {
        // Lobes that touch at a point (a figure-eight crosses itself there): the region shrunk by a
        // hair, far below any tolerance, keeps them apart.
        return PathsToRegion(Clipper2::InflatePaths(Drawn, -TouchSeparationMM, Clipper2::JoinType::Miter,
                                                    Clipper2::EndType::Polygon, OffsetMiterLimit,
                                                    RegionOperationPrecision));
    }
}

// The union comes first so that the offset works on resolved outlines and holes. Delta is negated,
// so a positive value shrinks: 1 turns a 10 by 10 square into 8 by 8, and a strip 2 wide or less
// vanishes.
TPolygonRegion ErodedRegion(const TPolygonArray& Rings, double Delta) {
    Clipper2::PathsD Subjects;
    for (const TPolygonD& Ring : Rings) Subjects.push_back(PolygonToPath(Ring));
    const Clipper2::PathsD Material = Clipper2::Union(Subjects, Clipper2::FillRule::EvenOdd, RegionOperationPrecision);
    return PathsToRegion(Clipper2::InflatePaths(Material, -Delta, Clipper2::JoinType::Miter, Clipper2::EndType::Polygon,
                                                OffsetMiterLimit, RegionOperationPrecision));
}

// Only whether a piece comes back matters, so the result is not rebuilt and a sliver that
// BuildRegion might reject still counts as overlap.
bool RegionsIntersect(const TPolygonRegion& A, const TPolygonRegion& B) {
    return !Clipper2::Intersect(RegionToPaths(A), RegionToPaths(B), RegionFillRule, RegionIntersectPrecision).empty();
}

TPolygonRegion OffsetRegion(const TPolygonRegion& Region, double Delta, double ArcTolerance) {
    // The finite checks must precede the range checks: a NaN compares false with both limits and
    // would pass them. A Delta of exactly MaxOffsetMM in either direction is accepted, an
    // ArcTolerance of 0 is not.
    EnsureFinite(Delta, OffsetCaption);
    EnsureFinite(ArcTolerance, OffsetArcToleranceCaption);
    if (std::fabs(Delta) > MaxOffsetMM) throw EGeometryError(OffsetRangeMessage);
    if (ArcTolerance <= 0.0) throw EGeometryError(OffsetArcToleranceMessage);
    const Clipper2::PathsD Paths = NormalizedPaths(Region);
    const Clipper2::PathsD Solution =
        Clipper2::InflatePaths(Paths, Delta, Clipper2::JoinType::Round, Clipper2::EndType::Polygon, OffsetMiterLimit,
                               RegionOperationPrecision, ArcTolerance);
    return PathsToRegion(Solution);
}

}  // namespace tess
