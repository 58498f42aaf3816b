#include "geometry/uRegionSimplify.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/uClipper2.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uTolerances.h"

namespace tess {

namespace {

// The growth's mitred corners contain the round ones (a corner sharper than the limit is squared off
// on the round corner's tangent), and add at most one node per corner. The margin covers the 1e-6 mm
// grid of the region operations.
constexpr double GrowthMiterLimit = 2.0;
constexpr double GridMarginMM = 1e-5;

double DistanceToSegment(const TPointD& P, const TPointD& A, const TPointD& B) {
    const double DX = B.X - A.X, DY = B.Y - A.Y;
    const double L2 = DX * DX + DY * DY;
    double T = L2 > 0 ? ((P.X - A.X) * DX + (P.Y - A.Y) * DY) / L2 : 0.0;
    T = std::clamp(T, 0.0, 1.0);
    return std::hypot(P.X - (A.X + T * DX), P.Y - (A.Y + T * DY));
}

// Douglas-Peucker over V[First..Last] (indices taken modulo the size), marking kept points.
void Reduce(const std::vector<TPointD>& V, std::size_t First, std::size_t Last, double Tolerance,
            std::vector<char>& Keep) {
    const std::size_t N = V.size();
    std::vector<std::pair<std::size_t, std::size_t>> Stack = {{First, Last}};
    while (!Stack.empty()) {
        const auto [A, B] = Stack.back();
        Stack.pop_back();
        if (B <= A + 1) continue;
        double Worst = -1.0;
        std::size_t At = A;
        for (std::size_t I = A + 1; I < B; ++I) {
            const double D = DistanceToSegment(V[I % N], V[A % N], V[B % N]);
            if (D > Worst) {
                Worst = D;
                At = I;
            }
        }
        if (Worst > Tolerance) {
            Keep[At % N] = 1;
            Stack.push_back({A, At});
            Stack.push_back({At, B});
        }
    }
}

}  // namespace

std::vector<TPointD> SimplifyClosedContour(const std::vector<TPointD>& Points, double Tolerance) {
    const std::size_t N = Points.size();
    if (N <= 3) return Points;
    // The point farthest from the first splits the ring into two open chains.
    std::size_t Far = 1;
    double FarDistance = -1.0;
    for (std::size_t I = 1; I < N; ++I) {
        const double D = PointDistance(Points[0], Points[I]);
        if (D > FarDistance) {
            FarDistance = D;
            Far = I;
        }
    }
    std::vector<char> Keep(N, 0);
    Keep[0] = Keep[Far] = 1;
    Reduce(Points, 0, Far, Tolerance, Keep);
    Reduce(Points, Far, N, Tolerance, Keep);
    std::vector<TPointD> Out;
    for (std::size_t I = 0; I < N; ++I)
        if (Keep[I]) Out.push_back(Points[I]);
    // A sliver of two points: keep the point farthest from their line as well.
    if (Out.size() < 3) {
        std::size_t Best = 0;
        double BestD = -1.0;
        for (std::size_t I = 0; I < N; ++I) {
            if (Keep[I]) continue;
            const double D = DistanceToSegment(Points[I], Points[0], Points[Far]);
            if (D > BestD) {
                BestD = D;
                Best = I;
            }
        }
        Keep[Best] = 1;
        Out.clear();
        for (std::size_t I = 0; I < N; ++I)
            if (Keep[I]) Out.push_back(Points[I]);
    }
    return Out;
}

TPolygonRegion SimplifyRegionOutward(const TPolygonRegion& Region, double Tolerance) {
    EnsureFinite(Tolerance, SimplifyToleranceCaption);
    if (Tolerance <= 0.0) throw EGeometryError(SimplifyToleranceMessage);
    if (Region.Contours.empty()) return Region;

    // Outer contours run counter-clockwise and holes clockwise, so the non-zero union of the simplified
    // contours keeps each hole a hole, even where simplifying made a contour cross itself.
    Clipper2::PathsD Paths;
    Paths.reserve(Region.Contours.size());
    for (const TPolygonContour& C : Region.Contours) {
        Clipper2::PathD Path;
        for (const TPointD& P : SimplifyClosedContour(C.Polygon.Points, Tolerance)) Path.emplace_back(P.X, P.Y);
        Paths.push_back(std::move(Path));
    }
    try {
        const TPolygonRegion Simplified =
            PathsToRegion(Clipper2::Union(Paths, Clipper2::FillRule::NonZero, RegionOperationPrecision));
        // Every dropped point lies within Tolerance of the simplified outline, and so does all material
        // outside it: growing by Tolerance (plus what the round joins cut off) covers it all.
        TPolygonRegion Grown = PathsToRegion(Clipper2::InflatePaths(
            RegionToPaths(Simplified), Tolerance + GridMarginMM, Clipper2::JoinType::Miter, Clipper2::EndType::Polygon,
            GrowthMiterLimit, RegionOperationPrecision));
        const TPolygonRegion Left = RegionDifference(Region, Grown);
        if (RegionArea(Left) <= GeometryAreaToleranceMM2) return Grown;
    } catch (const EGeometryError&) {
        // A degenerate simplification (a sliver the operations refuse) falls back to the region.
    }
    return Region;
}

}  // namespace tess
