/*
 * Decides which separately drawn shapes are holes of others by nesting their outlines. Each region
 * is first split into depth 0 outlines and odd-depth holes with their boxes; shapes are then
 * visited from largest to smallest, and each looks for the smallest larger shape that contains it.
 * The contour tests rest on Relate, which combines vertex positions with edge crossings. The
 * descending order matters: a container's own role must be settled before the shapes inside it are
 * judged.
 */
#include "geometry/uHoleShapes.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "geometry/uPolygon.h"

namespace tess {

namespace {

// The strict signs demand that each segment's ends lie on opposite sides of the other, so segments
// that merely touch or are collinear give a zero and do not count.
bool SegmentsCross(const TPointD& A, const TPointD& B, const TPointD& C, const TPointD& D) {
    const double D1 = Cross(A, B, C), D2 = Cross(A, B, D), D3 = Cross(C, D, A), D4 = Cross(C, D, B);
    return ((D1 > 0 && D2 < 0) || (D1 < 0 && D2 > 0)) && ((D3 > 0 && D4 < 0) || (D3 < 0 && D4 > 0));
}

// A proper crossing of an edge of A with an edge of B; Where receives a point near it.
bool EdgesCross(const TPolygonD& A, const TPolygonD& B, TPointD& Where) {
    const auto& P = A.Points;
    const auto& Q = B.Points;
    const TBoundsD BB = PolygonBounds(B);
    for (std::size_t I = 0; I < P.size(); ++I) {
        const TPointD& A1 = P[I];
        const TPointD& A2 = P[(I + 1) % P.size()];
        if (std::max(A1.X, A2.X) < BB.MinX || std::min(A1.X, A2.X) > BB.MaxX || std::max(A1.Y, A2.Y) < BB.MinY ||
            std::min(A1.Y, A2.Y) > BB.MaxY)
            continue;
        for (std::size_t J = 0; J < Q.size(); ++J) {
            const TPointD& B1 = Q[J];
            const TPointD& B2 = Q[(J + 1) % Q.size()];
            if (SegmentsCross(A1, A2, B1, B2)) {
                Where = A1;
                return true;
            }
        }
    }
    return false;
}

// rnCrossing also covers equal outlines and a Big with a vertex inside Small, so callers must pass
// the smaller contour first.
enum TRelation { rnApart, rnInside, rnCrossing };

// Where the smaller contour Small lies relative to Big.
TRelation Relate(const TPolygonD& Small, const TBoundsD& SmallBox, const TPolygonD& Big, const TBoundsD& BigBox,
                 TPointD& Where) {
    if (!SmallBox.Overlaps(BigBox)) return rnApart;
    int In = 0, Out = 0;
    TPointD OutPoint, InPoint;
    for (const TPointD& P : Small.Points) {
        const int L = PointInPolygon(P, Big);
        // Vertices exactly on Big's boundary raise neither count, so a contour touching Big from
        // within can still be rnInside.
        if (L == plInside) {
            if (In++ == 0) InPoint = P;
        } else if (L == plOutside) {
            if (Out++ == 0) OutPoint = P;
        }
    }
    if (In > 0 && Out > 0) {
        Where = OutPoint;
        return rnCrossing;
    }
    if (In == 0 && Out == 0) {  // every vertex on the other's boundary: the same outline twice
        Where = Small.Points.front();
        return rnCrossing;
    }
    if (Out == 0) {
        // With no vertex outside, an edge can still leave Big across a notch in a concave outline.
        if (EdgesCross(Small, Big, Where)) return rnCrossing;
        return rnInside;
    }
    for (const TPointD& P : Big.Points)
        if (PointInPolygon(P, Small) == plInside) {
            Where = P;
            return rnCrossing;
        }
    // Two bars forming a plus have no vertex inside each other, so only the edge test finds them.
    if (EdgesCross(Small, Big, Where)) return rnCrossing;
    return rnApart;
}

}  // namespace

std::vector<int> HoleShapeOwners(const std::vector<TPolygonRegion>& Shapes) {
    const std::size_t N = Shapes.size();
    struct TShapeOutline {
        std::vector<TPolygonD> Outlines;  // depth 0
        std::vector<TPolygonD> Holes;     // odd depths
        std::vector<TBoundsD> OutlineBoxes, HoleBoxes;
        double Area = 0.0;
    };
    std::vector<TShapeOutline> S(N);
    for (std::size_t I = 0; I < N; ++I)
        for (const TPolygonContour& C : Shapes[I].Contours) {
            if (C.Depth == 0) {
                S[I].Outlines.push_back(C.Polygon);
                S[I].OutlineBoxes.push_back(PolygonBounds(C.Polygon));
                // Holes are not subtracted, so a thin ring ranks by its full outline and still
                // counts as larger than what lies within it.
                S[I].Area += std::fabs(PolygonSignedArea(C.Polygon));
            } else if (C.Depth % 2 == 1) {
                S[I].Holes.push_back(C.Polygon);
                S[I].HoleBoxes.push_back(PolygonBounds(C.Polygon));
            }
        }
    // Every outline of Inner inside some outline of Outer.
    auto Inside = [&](std::size_t Inner, std::size_t Outer) {
        // Without this, a shape with no outlines would pass the loop below and count as contained.
        if (S[Inner].Outlines.empty()) return false;
        for (std::size_t A = 0; A < S[Inner].Outlines.size(); ++A) {
            bool Held = false;
            for (std::size_t B = 0; B < S[Outer].Outlines.size() && !Held; ++B) {
                TPointD Where;
                Held = Relate(S[Inner].Outlines[A], S[Inner].OutlineBoxes[A], S[Outer].Outlines[B],
                              S[Outer].OutlineBoxes[B], Where) == rnInside;
            }
            if (!Held) return false;
        }
        return true;
    };
    // Every outline of Inner apart from every hole of Outer: neither inside the other nor crossing.
    auto ClearOfHoles = [&](std::size_t Inner, std::size_t Outer) {
        for (std::size_t A = 0; A < S[Inner].Outlines.size(); ++A)
            for (std::size_t H = 0; H < S[Outer].Holes.size(); ++H) {
                const TPolygonD& O = S[Inner].Outlines[A];
                const TPolygonD& Hole = S[Outer].Holes[H];
                // Relate needs the smaller contour first; either order rejects a shape that
                // surrounds the hole as well as one lying in it.
                const bool OSmaller = std::fabs(PolygonSignedArea(O)) <= std::fabs(PolygonSignedArea(Hole));
                TPointD Where;
                const TRelation Rel = OSmaller ? Relate(O, S[Inner].OutlineBoxes[A], Hole, S[Outer].HoleBoxes[H], Where)
                                               : Relate(Hole, S[Outer].HoleBoxes[H], O, S[Inner].OutlineBoxes[A], Where);
                if (Rel != rnApart) return false;
            }
        return true;
    };

    std::vector<std::size_t> Order(N);
    std::iota(Order.begin(), Order.end(), std::size_t{0});
    std::stable_sort(Order.begin(), Order.end(), [&](std::size_t A, std::size_t B) { return S[A].Area > S[B].Area; });
    std::vector<int> Owner(N, -1);
    for (std::size_t OI = 0; OI < N; ++OI) {
        const std::size_t J = Order[OI];
        int Parent = -1;
        for (std::size_t OP = 0; OP < OI; ++OP) {
            const std::size_t I = Order[OP];
            // Requiring strictly more area keeps equal shapes from owning each other.
            if (!(S[I].Area > S[J].Area) || !Inside(J, I)) continue;
            if (Parent < 0 || S[I].Area < S[static_cast<std::size_t>(Parent)].Area) Parent = static_cast<int>(I);
        }
        // Only a part can own a hole. With nested areas 100, 30 and 5, all clear of holes, the
        // owners are -1, 0 and -1: the smallest finds shape 1, already a hole, and becomes a part.
        // A failed test leaves -1; no outer container is tried instead.
        if (Parent >= 0 && Owner[static_cast<std::size_t>(Parent)] < 0 && ClearOfHoles(J, static_cast<std::size_t>(Parent)))
            Owner[J] = Parent;
    }
    return Owner;
}

}  // namespace tess
