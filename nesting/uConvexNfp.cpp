#include "nesting/uConvexNfp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tess {

namespace {

// Turn values below this are treated as collinear or repeated points in the convexity test.
constexpr double ConvexTurnToleranceMM2 = 1e-8;
// Turns at or below this drop the middle point from a hull chain (collinear points never stay).
constexpr double HullTurnToleranceMM2 = 1e-9;
// Edge directions whose cross product is within this are parallel in the Minkowski edge merge.
constexpr double MinkowskiParallelToleranceMM2 = 1e-9;
// Decimal places of the Clipper2 calls of the partition.
constexpr int PartitionPrecision = 6;
// Two pieces merge when their hull's area matches their summed area within
// max(sum * MergeRelativeTolerance, MergeAbsToleranceMM2).
constexpr double MergeRelativeTolerance = 1e-9;
constexpr double MergeAbsToleranceMM2 = 1e-6;
// A partition is accepted when its area and its coverage match the input within
// max(area * CheckRelativeTolerance, CheckAbsToleranceMM2).
constexpr double CheckRelativeTolerance = 1e-8;
constexpr double CheckAbsToleranceMM2 = 1e-5;

}  // namespace

double PathCross(const Clipper2::PointD& O, const Clipper2::PointD& A, const Clipper2::PointD& B) {
    return (A.x - O.x) * (B.y - A.y) - (A.y - O.y) * (B.x - A.x);
}

bool IsConvexPath(const Clipper2::PathD& Path) {
    const std::size_t n = Path.size();
    if (n < 3) return false;
    int Sign = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = PathCross(Path[i], Path[(i + 1) % n], Path[(i + 2) % n]);
        if (std::fabs(c) < ConvexTurnToleranceMM2) continue;
        if (Sign == 0)
            Sign = c > 0 ? 1 : -1;
        else if (c * Sign < 0)
            return false;
    }
    return Sign != 0;
}

Clipper2::PathD ConvexHullPath(const Clipper2::PathD& Path) {
    const std::size_t n = Path.size();
    if (n < 3) return {};
    Clipper2::PathD Sorted = Path;
    std::sort(Sorted.begin(), Sorted.end(), [](const Clipper2::PointD& A, const Clipper2::PointD& B) {
        return A.x < B.x || (A.x == B.x && A.y < B.y);
    });
    Clipper2::PathD H(2 * n);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (k >= 2 && PathCross(H[k - 2], H[k - 1], Sorted[i]) <= HullTurnToleranceMM2) --k;
        H[k++] = Sorted[i];
    }
    const std::size_t t = k + 1;
    for (std::size_t i = n - 1; i-- > 0;) {
        while (k >= t && PathCross(H[k - 2], H[k - 1], Sorted[i]) <= HullTurnToleranceMM2) --k;
        H[k++] = Sorted[i];
    }
    if (k > 0) --k;  // the upper chain ends on the first point again
    H.resize(k);
    return H;
}

Clipper2::PathsD ConvexPartition(const Clipper2::PathsD& Paths) {
    if (std::all_of(Paths.begin(), Paths.end(), [](const Clipper2::PathD& P) { return IsConvexPath(P); }))
        return Paths;

    Clipper2::PathsD Pieces;
    if (Clipper2::Triangulate(Paths, PartitionPrecision, Pieces, false) != Clipper2::TriangulateResult::success)
        return Paths;
    for (auto& P : Pieces)
        if (Clipper2::Area(P) < 0) std::reverse(P.begin(), P.end());

    // Greedy merging: two pieces whose hull has exactly their summed area are convex together and
    // do not overlap, so the hull replaces both. Repeat until a sweep changes nothing.
    bool Changed = true;
    while (Changed) {
        Changed = false;
        for (std::size_t i = 0; i < Pieces.size(); ++i) {
            if (Pieces[i].empty()) continue;
            for (std::size_t j = i + 1; j < Pieces.size(); ++j) {
                if (Pieces[j].empty()) continue;
                Clipper2::PathD Both = Pieces[i];
                Both.insert(Both.end(), Pieces[j].begin(), Pieces[j].end());
                Clipper2::PathD H = ConvexHullPath(Both);
                const double t = std::fabs(Clipper2::Area(Pieces[i])) + std::fabs(Clipper2::Area(Pieces[j]));
                const double Tol = std::max(t * MergeRelativeTolerance, MergeAbsToleranceMM2);
                if (std::fabs(std::fabs(Clipper2::Area(H)) - t) <= Tol) {
                    Pieces[i] = std::move(H);
                    Pieces[j].clear();
                    Changed = true;
                }
            }
        }
    }
    Pieces.erase(std::remove_if(Pieces.begin(), Pieces.end(), [](const Clipper2::PathD& P) { return P.empty(); }),
                 Pieces.end());

    double s = 0.0;
    for (const auto& P : Pieces) s += std::fabs(Clipper2::Area(P));
    double a = 0.0;
    for (const auto& P : Paths) a += Clipper2::Area(P);
    const double CheckTol = std::max(s * CheckRelativeTolerance, CheckAbsToleranceMM2);
    if (std::fabs(s - std::fabs(a)) > CheckTol) return Paths;

    // The union of nothing is nothing (guarded here because the adapter refuses an empty input).
    const Clipper2::PathsD U =
        Pieces.empty() ? Clipper2::PathsD{} : Clipper2::Union(Pieces, Clipper2::FillRule::NonZero, PartitionPrecision);
    const Clipper2::PathsD X = Clipper2::Xor(Paths, U, Clipper2::FillRule::NonZero, PartitionPrecision);
    double Missing = 0.0;
    for (const auto& P : X) Missing += Clipper2::Area(P);
    if (std::fabs(Missing) > CheckTol) return Paths;
    return Pieces;
}

Clipper2::PathD ConvexMinkowskiSum(const Clipper2::PathD& A0, const Clipper2::PathD& B0) {
    if (A0.size() < 3 || B0.size() < 3) return {};
    Clipper2::PathD A = A0;
    Clipper2::PathD B = B0;
    if (Clipper2::Area(A) < 0) std::reverse(A.begin(), A.end());
    if (Clipper2::Area(B) < 0) std::reverse(B.begin(), B.end());

    auto Lowest = [](const Clipper2::PathD& P) {
        std::size_t Best = 0;
        for (std::size_t i = 1; i < P.size(); ++i)
            if (P[i].y < P[Best].y || (P[i].y == P[Best].y && P[i].x < P[Best].x)) Best = i;
        return Best;
    };
    const std::size_t na = A.size(), nb = B.size();
    const std::size_t ia = Lowest(A), ib = Lowest(B);

    // Both polygons are walked counter-clockwise from their lowest vertex; at each step the edge
    // that turns less is taken, so the sum's edges come out sorted by direction.
    Clipper2::PathD Result;
    Result.reserve(na + nb);
    std::size_t k = 0, l = 0;
    while (k < na || l < nb) {
        const Clipper2::PointD& Pa = A[(ia + k) % na];
        const Clipper2::PointD& Pb = B[(ib + l) % nb];
        Result.push_back(Clipper2::PointD(Pa.x + Pb.x, Pa.y + Pb.y));
        if (k == na) {
            ++l;
        } else if (l == nb) {
            ++k;
        } else {
            const Clipper2::PointD& Na = A[(ia + k + 1) % na];
            const Clipper2::PointD& Nb = B[(ib + l + 1) % nb];
            const double ex = Na.x - Pa.x, ey = Na.y - Pa.y;
            const double fx = Nb.x - Pb.x, fy = Nb.y - Pb.y;
            const double c = ex * fy - ey * fx;
            if (c > MinkowskiParallelToleranceMM2) {
                ++k;
            } else if (c < -MinkowskiParallelToleranceMM2) {
                ++l;
            } else {
                ++k;
                ++l;
            }
        }
    }
    return Result;
}

}  // namespace tess
