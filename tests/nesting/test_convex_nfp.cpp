// Convex geometry: convexity, hull, convex partition, convex Minkowski sum and open pockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/uPolygonValidation.h"
#include "nesting/uConvexNfp.h"
#include "nesting/uNestContacts.h"

using namespace tess;
using Clipper2::PathD;
using Clipper2::PathsD;
using CPoint = Clipper2::PointD;

namespace {

// Checks the convex geometry helpers against small shapes worked out by hand and against seeded
// random points. Short builders make the outlines, while one comparer by total area and one by
// vertex set judge results without fixing a start vertex or an order of pieces. The hull is tested
// on its own and then serves as the reference for the Minkowski sum, so a broken hull can show up
// as failures in the sum tests too. Partitions are judged through Clipper's area, union and xor
// instead of against a fixed list of pieces.
PathD Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Takes its own copy, so the caller's path keeps its order. Reversing the vertices leaves the
// outline the same but flips its winding and the sign of its area.
PathD Reversed(PathD P) {
    std::reverse(P.begin(), P.end());
    return P;
}

// 10 x 10 L with a 5 x 5 notch at the top right, counter-clockwise.
PathD LShape() { return {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}; }

// Turns counter-clockwise about the origin for positive Deg: (1, 0) at 90 becomes (0, 1) up to
// rounding. Vertex order is kept, so the winding is too.
PathD Rotated(const PathD& P, double Deg) {
    const double a = Deg * DegToRad, c = std::cos(a), s = std::sin(a);
    PathD R;
    for (const auto& Pt : P) R.push_back({Pt.x * c - Pt.y * s, Pt.x * s + Pt.y * c});
    return R;
}

// Adds magnitudes, so a clockwise path cannot cancel a counter-clockwise one. A near-zero sum
// therefore means that no path has real area, and overlapping paths are counted twice.
double AbsAreaSum(const PathsD& Ps) {
    double s = 0;
    for (const auto& P : Ps) s += std::fabs(Clipper2::Area(P));
    return s;
}

// Sorts both copies by X, then Y, so neither start vertex nor winding affects the answer. A test
// that cares about winding has to check the sign of the area as well.
bool SamePointSet(PathD A, PathD B, double Tol) {
    // Equal sizes let the loop below use one index for both paths. Two empty paths count as equal.
    if (A.size() != B.size()) return false;
    auto Less = [](const CPoint& p, const CPoint& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); };
    std::sort(A.begin(), A.end(), Less);
    std::sort(B.begin(), B.end(), Less);
    for (std::size_t i = 0; i < A.size(); ++i)
        if (std::fabs(A[i].x - B[i].x) > Tol || std::fabs(A[i].y - B[i].y) > Tol) return false;
    return true;
}

TEST(ConvexNfp, PathCrossSignFollowsTurnDirection) {
    EXPECT_GT(PathCross({0, 0}, {1, 0}, {1, 1}), 0);   // left turn
    EXPECT_LT(PathCross({0, 0}, {1, 0}, {1, -1}), 0);  // right turn
    EXPECT_EQ(PathCross({0, 0}, {1, 0}, {2, 0}), 0);
    // Worked through: 2 * 3 - 1 * (-1) = 7. Small integers are exact in double, so plain equality
    // is fine.
    EXPECT_EQ(PathCross({1, 1}, {3, 2}, {2, 5}), (3 - 1) * (5 - 2) - (2 - 1) * (2 - 3));
}

TEST(ConvexNfp, IsConvexPathTable) {
    const struct {
        const char* Name;
        PathD Path;
        bool Convex;
    } Cases[] = {
        {"square ccw", Rect(0, 0, 10, 10), true},
        {"square cw", Reversed(Rect(0, 0, 10, 10)), true},
        {"triangle", {{0, 0}, {4, 0}, {1, 3}}, true},
        {"square with repeated corner", {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
        {"square with collinear midpoint", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
        {"L shape", LShape(), false},
        {"L shape cw", Reversed(LShape()), false},
        {"three collinear points", {{0, 0}, {1, 1}, {2, 2}}, false},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"empty", {}, false},
        {"bow tie", {{0, 0}, {10, 10}, {0, 10}, {10, 0}}, false},
    };
    // Either winding passes, as do repeated and collinear points, provided the path encloses area.
    // The L fails on its corner (5, 5), where the cross is -25 among positive ones; the bow tie's
    // crosses are 100, 100, -100 and -100.
    for (const auto& C : Cases) EXPECT_EQ(IsConvexPath(C.Path), C.Convex) << C.Name;
}

TEST(ConvexNfp, HullOfLShapeDropsTheInnerCorner) {
    const PathD H = ConvexHullPath(LShape());
    // Stops the test here on a wrong count, before H[0] is read.
    ASSERT_EQ(H.size(), 5u);
    EXPECT_GT(Clipper2::Area(H), 0);
    EXPECT_TRUE(IsConvexPath(H));
    EXPECT_EQ(H[0].x, 0.0);  // starts at the smallest X (ties: smallest Y)
    EXPECT_EQ(H[0].y, 0.0);
    for (const auto& P : H) EXPECT_FALSE(P.x == 5 && P.y == 5);
    // The hull bridges the notch from (10, 5) to (5, 10), leaving out only a corner triangle with
    // legs of 5, which is 12.5 of the 100.
    EXPECT_DOUBLE_EQ(Clipper2::Area(H), 100 - 12.5);
}

TEST(ConvexNfp, HullDegenerateAndCollinearInputs) {
    EXPECT_TRUE(ConvexHullPath({{0, 0}, {1, 1}}).empty());
    EXPECT_TRUE(ConvexHullPath({}).empty());
    // Midpoints on every side never appear in the hull.
    const PathD WithMidpoints = {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {4, 4}};
    const PathD H = ConvexHullPath(WithMidpoints);
    // Zero tolerance works because hull vertices are input points, not computed ones. The size
    // comparison also proves that the midpoints and the inner point (4, 4) are gone.
    EXPECT_TRUE(SamePointSet(H, Rect(0, 0, 10, 10), 0));
    // All points on one line: no area, so no hull points survive but the two extremes at most.
    EXPECT_LE(ConvexHullPath({{0, 0}, {1, 1}, {2, 2}, {3, 3}}).size(), 2u);
}

TEST(ConvexNfp, HullOfRandomPointsContainsThemAndIsConvex) {
    // The fixed seed gives the same engine sequence in each run, so a failing round can be
    // repeated.
    std::mt19937 Rng(7);
    std::uniform_real_distribution<double> U(-50, 50);
    for (int Round = 0; Round < 50; ++Round) {
        PathD Pts;
        for (int i = 0; i < 30; ++i) Pts.push_back({U(Rng), U(Rng)});
        const PathD H = ConvexHullPath(Pts);
        ASSERT_GE(H.size(), 3u);
        ASSERT_TRUE(IsConvexPath(H));
        ASSERT_GT(Clipper2::Area(H), 0);
        // The hull runs counter-clockwise, so a point inside or on it is never to the right of an
        // edge. The small negative bound absorbs rounding for points on an edge, including the
        // hull's own vertices.
        for (const auto& P : Pts)
            for (std::size_t i = 0; i < H.size(); ++i)
                ASSERT_GE(PathCross(H[i], H[(i + 1) % H.size()], P), -1e-7) << "point outside hull";
        // Every hull vertex is one of the input points.
        for (const auto& V : H)
            ASSERT_TRUE(std::any_of(Pts.begin(), Pts.end(), [&](const CPoint& P) { return P == V; }));
    }
}

// Pieces must be convex, counter-clockwise, cover the input exactly and not overlap.
void ExpectValidPartition(const PathsD& Input, const PathsD& Pieces, const std::string& Name) {
    for (const auto& P : Pieces) {
        EXPECT_TRUE(IsConvexPath(P)) << Name;
        EXPECT_GT(Clipper2::Area(P), 0) << Name;
    }
    // Signed areas are summed before the absolute value is taken, so a clockwise input works, but
    // the outlines of one input must share a winding or they would cancel.
    double InputArea = 0;
    for (const auto& P : Input) InputArea += Clipper2::Area(P);
    // Where pieces overlap, the shared area is counted twice and the sum exceeds the input. This
    // needs the xor below as its partner, since a gap and an overlap of equal size would balance
    // here.
    EXPECT_NEAR(AbsAreaSum(Pieces), std::fabs(InputArea), 1e-6) << Name;  // no overlap
    const PathsD U = Clipper2::Union(Pieces, Clipper2::FillRule::NonZero, 6);
    // The xor keeps whatever only one side covers, so both a gap in the pieces and material
    // outside the input leave area behind.
    const PathsD X = Clipper2::Xor(Input, U, Clipper2::FillRule::NonZero, 6);
    EXPECT_LT(AbsAreaSum(X), 1e-6) << Name;
}

TEST(ConvexNfp, PartitionOfConcaveOutlinesMergesTriangles) {
    const struct {
        const char* Name;
        PathsD Input;
    } Cases[] = {
        {"L", {LShape()}},
        {"L clockwise", {Reversed(LShape())}},
        {"U", {{{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}}}},
        {"comb", {{{0, 0}, {50, 0}, {50, 20}, {45, 20}, {45, 5}, {35, 5}, {35, 20}, {30, 20}, {30, 5},
                   {20, 5}, {20, 20}, {15, 20}, {15, 5}, {5, 5}, {5, 20}, {0, 20}}}},
        {"star", {{{0, 10}, {4, 4}, {10, 0}, {4, -4}, {0, -10}, {-4, -4}, {-10, 0}, {-4, 4}}}},
        {"two L pieces", {LShape(), {{20, 0}, {30, 0}, {30, 5}, {25, 5}, {25, 10}, {20, 10}}}},
        {"concave with square", {LShape(), Rect(20, 0, 25, 5)}},
    };
    for (const auto& C : Cases) {
        PathsD Triangles;
        ASSERT_EQ(Clipper2::Triangulate(C.Input, 6, Triangles, false), Clipper2::TriangulateResult::success)
            << C.Name;
        const PathsD Pieces = ConvexPartition(C.Input);
        // A plain triangulation is already a valid convex partition, so only a smaller count shows
        // that pieces were merged. The six-vertex L gives 4 triangles.
        EXPECT_LT(Pieces.size(), Triangles.size()) << C.Name;
        ExpectValidPartition(C.Input, Pieces, C.Name);
    }
    // The L has a single reflex corner, so one cut is both needed and enough.
    EXPECT_EQ(ConvexPartition({LShape()}).size(), 2u);
}

TEST(ConvexNfp, PartitionReturnsConvexOrUnusableInputUnchanged) {
    const PathsD Convex = {Rect(0, 0, 10, 10), Reversed(Rect(20, 0, 30, 10)), {{40, 0}, {45, 0}, {42, 3}}};
    // Exact equality covers order and winding too: the clockwise square stays clockwise, whereas
    // the pieces of a concave input must come out counter-clockwise.
    EXPECT_EQ(ConvexPartition(Convex), Convex);
    EXPECT_TRUE(ConvexPartition({}).empty());
    // A self-crossing outline cannot be triangulated: it comes back as given.
    const PathsD BowTieL = {{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {-5, 5}}};
    // Callers therefore cannot assume convex paths in the result: this one turns by -100 at (10,
    // 10) and by 100 at (0, 10).
    EXPECT_EQ(ConvexPartition(BowTieL), BowTieL);
}

TEST(ConvexNfp, MinkowskiSumOfSquaresAndTriangle) {
    const PathD Unit = Rect(0, 0, 1, 1);
    const PathD Sum = ConvexMinkowskiSum(Unit, Unit);
    EXPECT_EQ(Sum.size(), 4u);  // parallel edges advance together
    EXPECT_TRUE(SamePointSet(Sum, Rect(0, 0, 2, 2), 0));
    EXPECT_GT(Clipper2::Area(Sum), 0);

    const PathD Tri = {{0, 0}, {2, 1}, {1, 3}};  // no edge parallel to a square edge
    const PathD Sum2 = ConvexMinkowskiSum(Unit, Tri);
    // With no shared edge direction nothing merges, so all 4 + 3 edges remain.
    EXPECT_EQ(Sum2.size(), 7u);
    EXPECT_GT(Clipper2::Area(Sum2), 0);
    // The sum of two convex shapes is the hull of all pairwise vertex sums, here 4 * 3 = 12
    // points, which gives an answer independent of the edge merging.
    PathD All;
    for (const auto& a : Unit)
        for (const auto& b : Tri) All.push_back({a.x + b.x, a.y + b.y});
    EXPECT_TRUE(SamePointSet(Sum2, ConvexHullPath(All), 1e-12));

    // Clockwise inputs are turned around first; fewer than three points give nothing.
    EXPECT_TRUE(SamePointSet(ConvexMinkowskiSum(Reversed(Unit), Reversed(Tri)), Sum2, 1e-12));
    EXPECT_TRUE(ConvexMinkowskiSum(Unit, {{0, 0}, {1, 1}}).empty());
    EXPECT_TRUE(ConvexMinkowskiSum({}, Unit).empty());
}

TEST(ConvexNfp, MinkowskiSumEqualsHullOfVertexSumsForEveryRotation) {
    std::mt19937 Rng(11);
    std::uniform_real_distribution<double> U(-20, 20);
    for (int Round = 0; Round < 20; ++Round) {
        PathD A, B;
        for (int i = 0; i < 9; ++i) A.push_back({U(Rng), U(Rng)});
        for (int i = 0; i < 7; ++i) B.push_back({U(Rng), U(Rng)});
        A = ConvexHullPath(A);
        B = ConvexHullPath(B);
        // 24 turns per pair change how the edge directions of the two outlines interleave.
        for (double Deg = 0; Deg < 360; Deg += 15) {
            const PathD Br = Rotated(B, Deg);
            PathD All;
            for (const auto& a : A)
                for (const auto& b : Br) All.push_back({a.x + b.x, a.y + b.y});
            const PathD Expected = ConvexHullPath(All);
            const PathD Sum = ConvexMinkowskiSum(A, Br);
            // Each input edge adds at most one edge to the sum, and parallel ones merge, so the
            // two vertex counts together are the upper limit.
            ASSERT_LE(Sum.size(), A.size() + Br.size());
            ASSERT_TRUE(IsConvexPath(Sum)) << Round << " " << Deg;
            // The area closes the gap left by the one-way vertex check below: an extra vertex
            // clearly outside the expected hull would enlarge it.
            ASSERT_NEAR(Clipper2::Area(Sum), Clipper2::Area(Expected), 1e-9) << Round << " " << Deg;
            // The sum may keep a vertex where two nearly parallel edges meet; the hull's vertices
            // must all be among the sum's.
            for (const auto& V : Expected)
                ASSERT_TRUE(std::any_of(Sum.begin(), Sum.end(), [&](const CPoint& P) {
                    return std::fabs(P.x - V.x) < 1e-9 && std::fabs(P.y - V.y) < 1e-9;
                })) << Round << " " << Deg;
        }
    }
}

// Copies the vertices in order, winding included. Closed is set because the paths here do not
// repeat their first point at the end.
TPolygonD Poly(const PathD& P) {
    TPolygonD R;
    for (const auto& Pt : P) R.Points.push_back(tess::MakePointD(Pt.x, Pt.y));
    R.Closed = true;
    return R;
}

TEST(ConvexNfp, OpenPocketBoxes) {
    const PathD U = {{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}};
    {
        const auto Boxes = OpenPocketBounds(BuildRegion({Poly(U)}));
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_TRUE(Boxes[0].Valid);
        // The recess between the legs runs from x 10 to 20 and from its floor at y 5 up to the leg
        // tops at y 20, where the outline is open.
        EXPECT_NEAR(Boxes[0].MinX, 10, 1e-6);
        EXPECT_NEAR(Boxes[0].MinY, 5, 1e-6);
        EXPECT_NEAR(Boxes[0].MaxX, 20, 1e-6);
        EXPECT_NEAR(Boxes[0].MaxY, 20, 1e-6);
    }
    EXPECT_TRUE(OpenPocketBounds(BuildRegion({Poly(Rect(0, 0, 10, 5))})).empty());
    EXPECT_TRUE(OpenPocketBounds(TPolygonRegion{}).empty());
    // A concave hole is not an open recess of the outline.
    const PathD HoleL = {{2, 2}, {8, 2}, {8, 4}, {4, 4}, {4, 8}, {2, 8}};
    EXPECT_TRUE(OpenPocketBounds(BuildRegion({Poly(Rect(0, 0, 10, 10)), Poly(HoleL)})).empty());
    // Two separate outlines: pockets come contour by contour, in region order.
    const PathD Comb = {{40, 0}, {70, 0}, {70, 10}, {65, 10}, {65, 3}, {55, 3}, {55, 10}, {50, 10},
                        {50, 3}, {45, 3}, {45, 10}, {40, 10}};
    // The U gives one pocket and the comb two, spanning x 45 to 50 and 55 to 65.
    const auto Boxes = OpenPocketBounds(BuildRegion({Poly(U), Poly(Comb)}));
    ASSERT_EQ(Boxes.size(), 3u);
    EXPECT_NEAR(Boxes[0].MinX, 10, 1e-6);
    // The order of pockets within one contour is not relied on, so the comb's two are sorted
    // before comparing. Both span y 3 to 10, so the Y checks on Boxes[1] hold whichever pocket
    // comes first.
    std::vector<double> CombMinX = {Boxes[1].MinX, Boxes[2].MinX};
    std::sort(CombMinX.begin(), CombMinX.end());
    EXPECT_NEAR(CombMinX[0], 45, 1e-6);
    EXPECT_NEAR(CombMinX[1], 55, 1e-6);
    EXPECT_NEAR(Boxes[1].MinY, 3, 1e-6);
    EXPECT_NEAR(Boxes[1].MaxY, 10, 1e-6);
}

}  // namespace
