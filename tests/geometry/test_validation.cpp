// Contour validation and region topology: which fault is reported first, with its exact message, and
// the containment tree with normalised orientation of valid regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestModels.h"

using namespace tess;

namespace {

// Quiet NaN compares false with everything, itself included, so a range check written as a plain
// comparison could let it through. The NaN cases below expect the "finite number" message, not the
// range one.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TPolygonD Closed(std::vector<TPointD> Points) { return MakePolygon(Points, true); }

// Corners run counter-clockwise from the lower left while W and H are positive, so the signed area
// is positive. Rect(2, 2, 2, 2) gives (2,2), (4,2), (4,4), (2,4). Tests that compare vertex lists
// rely on this starting corner and order.
TPolygonD Rect(double X, double Y, double W, double H) {
    return Closed({{X, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}});
}

// Works on its own copy, so the argument keeps its order. The direction flips and the last vertex
// becomes the first: Rect(0, 0, 10, 10) comes back as (0,10), (10,10), (10,0), (0,0).
TPolygonD Reversed(TPolygonD P) {
    std::reverse(P.Points.begin(), P.Points.end());
    return P;
}

// Runs Proc and returns the EGeometryError message, or "<no error>".
template <typename F>
std::string ErrorOf(F Proc) {
    // Only EGeometryError is turned into text. An exception of another type passes through and
    // fails the test that called this, so an unexpected failure cannot pass for a validation
    // verdict.
    try {
        Proc();
    } catch (const EGeometryError& E) {
        return E.Message();
    }
    // Callers compare against this literal to recognise success, so it must stay the same here, in
    // the two plain checkers and in the random tests, and must differ from every real message.
    return "<no error>";
}

bool SamePoints(const std::vector<TPointD>& A, const std::vector<TPointD>& B) {
    // The size check comes first because the loop indexes B by A's length.
    if (A.size() != B.size()) return false;
    // Coordinates are compared exactly and position by position. The same ring starting at another
    // vertex counts as different, which is how the tests notice an unwanted rotation, reversal or
    // rounding.
    for (size_t I = 0; I < A.size(); ++I)
        if (A[I].X != B[I].X || A[I].Y != B[I].Y) return false;
    return true;
}

// The tests compare whole strings, so a change of wording in the validator has to be repeated
// here. The self-contact text is also recognised by its opening words in the grid test further
// down.
const std::string MsgOpen = "Açık eğri kapalı bir parça olarak kullanılamaz.";
const std::string MsgFewVertices = "Kontur en az üç köşe içermelidir.";
const std::string MsgFoldBack = "Konturda geriye katlanan kenar var.";
const std::string MsgRange = "Koordinat desteklenen ±1.000.000 mm aralığı dışında.";
std::string MsgZeroEdge(int I) { return "Sıfır uzunluklu kenar: " + std::to_string(I) + "."; }
std::string MsgSelf(int I, int J) {
    return "Kontur kendiyle kesişiyor veya temas ediyor: kenar " + std::to_string(I) + " / " + std::to_string(J) + ".";
}
// These numbers are positions of contours in the input array, not edge numbers.
std::string MsgContact(int J, int K) {
    return "Konturlar kesişiyor veya temas ediyor: " + std::to_string(J) + " / " + std::to_string(K) + ".";
}

struct TRejectCase {
    const char* Name;
    TPolygonD Polygon;
    std::string Message;
};

}  // namespace

// Many inputs hold more than one fault, so the expected message fixes the order of the checks:
// open flag, coordinates, vertex count, then edge by edge. In "duplicate middle vertex" edge 1 has
// zero length, but edge 0 already touches edge 2 at (10,0), and edge 0 is finished first, hence
// pair 0 / 2. With the closing vertex repeated twice only one copy is dropped, so edge 3 still
// ends on the start of edge 0.
TEST(ValidateContour, RejectsEachFaultWithItsMessageInTestOrder) {
    const std::vector<TRejectCase> Cases = {
        {"open square", MakePolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false), MsgOpen},
        {"open with coinciding ends", MakePolygon({{0, 0}, {10, 0}, {10, 10}, {0, 0}}, false), MsgOpen},
        {"open beats bad coordinate", MakePolygon({{NaN, 0}, {10, 0}, {10, 10}}, false), MsgOpen},
        {"empty", Closed({}), MsgFewVertices},
        {"one point", Closed({{1, 1}}), MsgFewVertices},
        {"two points", Closed({{0, 0}, {10, 0}}), MsgFewVertices},
        {"triangle with closing vertex", Closed({{0, 0}, {10, 0}, {0, 0}}), MsgFewVertices},
        {"NaN X", Closed({{0, 0}, {NaN, 0}, {10, 10}}), "X: sonlu bir sayı gerekiyor."},
        {"infinite Y", Closed({{0, 0}, {10, 0}, {10, Inf}}), "Y: sonlu bir sayı gerekiyor."},
        {"NaN X before out of range Y", Closed({{NaN, 2e6}, {10, 0}, {10, 10}}), "X: sonlu bir sayı gerekiyor."},
        {"coordinate 1000001", Closed({{0, 0}, {1000001, 0}, {0, 10}}), MsgRange},
        {"coordinate checked before vertex count", Closed({{0, 0}, {-1000000.5, 0}}), MsgRange},
        {"duplicate first vertex", Closed({{0, 0}, {0, 0}, {10, 0}, {0, 10}}), MsgZeroEdge(0)},
        {"duplicate middle vertex meets self-contact first", Closed({{0, 0}, {10, 0}, {10, 0}, {0, 10}}),
         MsgSelf(0, 2)},
        {"closing vertex repeated twice", Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {0, 0}}), MsgSelf(0, 3)},
        {"fold-back inside", Closed({{0, 0}, {10, 0}, {5, 0}, {5, 10}}), MsgFoldBack},
        {"three collinear points", Closed({{0, 0}, {5, 0}, {10, 0}}), MsgFoldBack},
        {"bow-tie", Closed({{0, 0}, {10, 10}, {0, 10}, {10, 0}}), MsgSelf(0, 2)},
        {"vertex on a non-adjacent edge", Closed({{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}), MsgSelf(0, 2)},
        {"vertex 5e-8 from a non-adjacent edge",
         Closed({{0, 0}, {10, 0}, {10, 10}, {5, 5e-8}, {0, 10}}), MsgSelf(0, 2)},
        {"duplicate vertex ahead of the closing edge", Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}}),
         MsgSelf(2, 4)},
    };
    // The case name goes into the trace, since the assertion line alone would not tell which table
    // row failed.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(ErrorOf([&] { ValidateContour(C.Polygon); }), C.Message);
    }
}

// Accepting a contour may drop a closing vertex but changes nothing else: a clockwise square stays
// clockwise, because orientation is settled in BuildRegion. When the last vertex lies within
// tolerance of the first, it is the last that goes, so (1e-8, 0) disappears and (0, 0) stays. The
// limit of 1,000,000 is itself allowed, and a gap of 2e-7 passes where the 5e-8 gap above is
// refused.
TEST(ValidateContour, AcceptsCleanContoursUnchanged) {
    struct TAcceptCase {
        const char* Name;
        TPolygonD Input;
        std::vector<TPointD> Expected;
    };
    const std::vector<TAcceptCase> Cases = {
        {"square", Rect(0, 0, 10, 10), {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"clockwise square keeps its order", Reversed(Rect(0, 0, 10, 10)), {{0, 10}, {10, 10}, {10, 0}, {0, 0}}},
        {"closing vertex dropped", Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}),
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"closing vertex within 1e-7", Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {1e-8, 0}}),
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"collinear straight vertex", Closed({{0, 0}, {5, 0}, {10, 0}, {10, 10}}),
         {{0, 0}, {5, 0}, {10, 0}, {10, 10}}},
        {"corners at the coordinate limit",
         Closed({{-1000000, -1000000}, {1000000, -1000000}, {1000000, 1000000}, {-1000000, 1000000}}),
         {{-1000000, -1000000}, {1000000, -1000000}, {1000000, 1000000}, {-1000000, 1000000}}},
        {"vertex 2e-7 from a non-adjacent edge", Closed({{0, 0}, {10, 0}, {10, 10}, {5, 2e-7}, {0, 10}}),
         {{0, 0}, {10, 0}, {10, 10}, {5, 2e-7}, {0, 10}}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TPolygonD Out;
        // ASSERT stops here on a throw, since Out would still be the empty default and the checks
        // below would only add noise.
        ASSERT_NO_THROW(Out = ValidateContour(C.Input));
        EXPECT_TRUE(Out.Closed);
        EXPECT_TRUE(SamePoints(Out.Points, C.Expected));
    }
}

TEST(ValidateContour, LeavesItsInputUntouched) {
    // The repeated first vertex gives the validator something to remove, so trimming the caller's
    // points in place would show up as four points against the five in Copy.
    const TPolygonD In = Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    const TPolygonD Copy = In;
    const TPolygonD Out = ValidateContour(In);
    EXPECT_EQ(Out.Points.size(), 4u);
    EXPECT_TRUE(SamePoints(In.Points, Copy.Points));
}

TEST(ValidateContour, SelfContactReportsTheFirstPairInLoopOrder) {
    // Edge 3 runs across the whole figure: the pairs (1,3), (1,4), (2,5) and (3,5) all cross, and the
    // lowest edge i, then the lowest j, is the one reported.
    const TPolygonD P = Closed({{0, 0}, {10, 0}, {10, 10}, {-1, 5}, {11, 5}, {0, 10}});
    // Edge 0 lies on y = 0 and stays at least 5 away from edges 2, 3 and 4, so it reports nothing.
    // Edge 1 on x = 10 is next and meets edge 3 at (10,5).
    EXPECT_EQ(ErrorOf([&] { ValidateContour(P); }), MsgSelf(1, 3));
}

TEST(ValidateContour, CollinearEdgesOnASlantedLineAreNotTakenForACrossing) {
    // Many vertices on one slanted line: far-apart collinear edges must not be reported as touching.
    std::vector<TPointD> Pts;
    // These 41 points run from (0,0) to about (4,1.2), and rounding puts some of them a hair off
    // the line. Cross products between the edges are then tiny with either sign, which a test by
    // signs alone can mistake for a crossing. Edges 0 and 2 are really about 0.104 apart.
    for (int I = 0; I <= 40; ++I) Pts.push_back({I * 0.1, I * 0.1 * 0.3});
    Pts.push_back({4.0, 5.0});
    EXPECT_NO_THROW(ValidateContour(Closed(Pts)));
}

TEST(BuildRegion, RejectsContactBetweenContours) {
    struct TCase {
        const char* Name;
        TPolygonArray Polygons;
        std::string Message;
    };
    // Each contour is validated before contacts are looked for: the collinear contour lies along
    // the square's bottom side, yet its own fold-back is reported. Among contacts the lowest first
    // index wins, then the lowest second. In "lower pair first" the long bar crosses both squares,
    // and 0 / 2 comes before 1 / 2.
    const std::vector<TCase> Cases = {
        {"inner square touching the left side", {Rect(0, 0, 10, 10), Rect(0, 2, 2, 2)}, MsgContact(0, 1)},
        {"overlapping squares", {Rect(0, 0, 10, 10), Rect(5, 5, 10, 10)}, MsgContact(0, 1)},
        {"squares sharing one corner", {Rect(0, 0, 10, 10), Rect(10, 10, 5, 5)}, MsgContact(0, 1)},
        {"hole 5e-8 from the outline", {Rect(0, 0, 10, 10), Rect(5e-8, 2, 2, 2)}, MsgContact(0, 1)},
        {"later pair reported with its indexes",
         {Rect(0, 0, 1, 1), Rect(20, 0, 10, 10), Rect(25, 5, 10, 10)},
         MsgContact(1, 2)},
        {"lower pair first", {Rect(0, 0, 10, 10), Rect(50, 0, 10, 10), Rect(5, 5, 50, 1)}, MsgContact(0, 2)},
        {"invalid contour wins over contact", {Rect(0, 0, 10, 10), Closed({{0, 0}, {5, 0}, {10, 0}})}, MsgFoldBack},
        {"contour error carries no index", {Rect(0, 0, 10, 10), Closed({{20, 0}, {30, 0}})}, MsgFewVertices},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(ErrorOf([&] { BuildRegion(C.Polygons); }), C.Message);
    }
}

TEST(BuildRegion, EmptyInputGivesAnEmptyRegion) {
    TPolygonRegion R;
    ASSERT_NO_THROW(R = BuildRegion({}));
    EXPECT_TRUE(R.Contours.empty());
}

TEST(BuildRegion, HoleIsReversedAndLinkedToItsOuter) {
    const TPolygonArray In = {Rect(0, 0, 10, 10), Rect(2, 2, 2, 2)};  // both counter-clockwise
    const TPolygonRegion R = BuildRegion(In);
    ASSERT_EQ(R.Contours.size(), 2u);
    // The outer contour is counter-clockwise already, so its vertices must come through in the
    // same order.
    EXPECT_TRUE(SamePoints(R.Contours[0].Polygon.Points, In[0].Points));
    EXPECT_EQ(R.Contours[0].ParentIndex, -1);
    EXPECT_EQ(R.Contours[0].Depth, 0);
    EXPECT_FALSE(R.Contours[0].IsHole);
    // Reversal in place: the first vertex becomes the last.
    EXPECT_TRUE(SamePoints(R.Contours[1].Polygon.Points, {{2, 4}, {4, 4}, {4, 2}, {2, 2}}));
    EXPECT_TRUE(R.Contours[1].Polygon.Closed);
    EXPECT_EQ(R.Contours[1].ParentIndex, 0);
    EXPECT_EQ(R.Contours[1].Depth, 1);
    EXPECT_TRUE(R.Contours[1].IsHole);
    // The hole is subtracted: 100 - 4 = 96.
    EXPECT_DOUBLE_EQ(RegionArea(R), 96.0);
}

TEST(BuildRegion, ContainmentTreeAndOrientationInAnyInputOrder) {
    // Island, outer, hole, then a separate piece 1 mm to the right, each given clockwise.
    const TPolygonArray In = {Reversed(Rect(4, 4, 2, 2)), Reversed(Rect(0, 0, 10, 10)), Reversed(Rect(2, 2, 6, 6)),
                              Reversed(Rect(11, 0, 3, 3))};
    const TPolygonRegion R = BuildRegion(In);
    ASSERT_EQ(R.Contours.size(), 4u);
    struct TExpect {
        int Parent, Depth;
        bool Hole;
    };
    // Rows follow the input order, which the region keeps, so Parent is an index into that same
    // list. The island (0) sits in the hole (2), the hole in the outer (1), and the separate piece
    // (3) has no parent.
    const TExpect Want[] = {{2, 2, false}, {-1, 0, false}, {1, 1, true}, {-1, 0, false}};
    for (int K = 0; K < 4; ++K) {
        SCOPED_TRACE(K);
        const auto& C = R.Contours[K];
        EXPECT_EQ(C.ParentIndex, Want[K].Parent);
        EXPECT_EQ(C.Depth, Want[K].Depth);
        EXPECT_EQ(C.IsHole, Want[K].Hole);
        // Ties the flag to the direction: holes run clockwise with negative area, outers and
        // islands counter-clockwise. As all four came in clockwise, only the hole may keep its
        // direction.
        EXPECT_EQ(C.IsHole, PolygonSignedArea(C.Polygon) < 0);
        EXPECT_EQ(C.Polygon.Points.size(), 4u);
    }
    EXPECT_DOUBLE_EQ(RegionArea(R), 100.0 - 36.0 + 4.0 + 9.0);
    // (3,3) is inside the outer square but in the hole, so it is outside the material. (5,5) lies
    // on the island within that hole and counts as inside again.
    EXPECT_EQ(PointInRegion({3, 3}, R), plOutside);
    EXPECT_EQ(PointInRegion({5, 5}, R), plInside);
}

TEST(BuildRegion, ParentIsTheSmallestEnclosingContour) {
    // Nested squares given from the inside out: each one's parent is the next larger, not the largest.
    const TPolygonArray In = {Rect(4, 4, 2, 2), Rect(3, 3, 4, 4), Rect(2, 2, 6, 6), Rect(1, 1, 8, 8), Rect(0, 0, 10, 10)};
    const TPolygonRegion R = BuildRegion(In);
    for (int K = 0; K < 5; ++K) {
        SCOPED_TRACE(K);
        // K = 4 is the largest square and the root. Depth counts the contours around each one, so
        // the innermost has depth 4, and odd depths are holes.
        EXPECT_EQ(R.Contours[K].ParentIndex, K == 4 ? -1 : K + 1);
        EXPECT_EQ(R.Contours[K].Depth, 4 - K);
        EXPECT_EQ(R.Contours[K].IsHole, (4 - K) % 2 == 1);
        EXPECT_EQ(PolygonSignedArea(R.Contours[K].Polygon) < 0, R.Contours[K].IsHole);
    }
}

TEST(BuildRegion, ParentsMatchAnAllPairsWalkWhenRaysPassThroughVertices) {
    // Nests of diamonds or of squares in a grid of cells, their first vertices level with the corners of
    // the others (a ray from a first vertex runs through other contours' vertices), in a shuffled
    // order: every parent is the smallest contour that holds the first vertex, as trying every pair
    // with PointInPolygon finds.
    std::mt19937 Random(29);
    TPolygonArray In;
    for (int Cell = 0; Cell < 12; ++Cell) {
        // Centres are 100 apart and the largest half-size is 45, so neighbouring cells keep a gap
        // of 10 and no contact error can arise.
        const double CX = 100.0 * (Cell % 4), CY = 100.0 * (Cell / 4);  // rows of four: rays cross cells
        const int Levels = 1 + static_cast<int>(Random() % 6);
        for (int L = 0; L < Levels; ++L) {
            // Half-sizes go 45, 38, 31 and so on down to 10 at the sixth level, so nested contours
            // never touch and each cell forms a single chain of parents.
            const double H = 45.0 - 7.0 * L;
            TPolygonD P;
            P.Closed = true;
            // Both shapes start at (CX - H, CY), level with the cell's centre. For the square this
            // is an extra vertex in the middle of its left side, giving five vertices, so that
            // horizontal rays at that height run through vertices here too.
            if (Cell % 2 == 0)
                P.Points = {{CX - H, CY}, {CX, CY - H}, {CX + H, CY}, {CX, CY + H}};  // starts at its left corner
            else
                P.Points = {{CX - H, CY}, {CX - H, CY - H}, {CX + H, CY - H}, {CX + H, CY + H}, {CX - H, CY + H}};
            In.push_back(P);
        }
    }
    // Without the shuffle a parent would sit just before its child, and code that took the
    // previous contour as parent would pass.
    std::shuffle(In.begin(), In.end(), Random);
    const TPolygonRegion R = BuildRegion(In);
    ASSERT_EQ(R.Contours.size(), In.size());
    for (std::size_t K = 0; K < In.size(); ++K) {
        // Holes have been reversed by now and have negative signed areas, so sizes are compared by
        // absolute value.
        const double AreaK = std::fabs(PolygonSignedArea(R.Contours[K].Polygon));
        int Want = -1;
        double Best = std::numeric_limits<double>::max();
        for (std::size_t L = 0; L < In.size(); ++L) {
            const double AreaL = std::fabs(PolygonSignedArea(R.Contours[L].Polygon));
            // Only a strictly larger contour can enclose this one, and the smallest of those wins.
            // Testing one vertex is enough because the contours do not touch: one vertex inside
            // means the whole contour is inside.
            if (L != K && AreaL > AreaK && AreaL < Best &&
                PointInPolygon(R.Contours[K].Polygon.Points.front(), R.Contours[L].Polygon) == plInside) {
                Want = static_cast<int>(L);
                Best = AreaL;
            }
        }
        EXPECT_EQ(R.Contours[K].ParentIndex, Want) << K;
    }
}

TEST(BuildRegion, SeparatePiecesStayOuterAndInputIsUntouched) {
    // The second square is given clockwise and lies 1 mm from the first. The positive area
    // expected below therefore shows that outer contours are turned too, not only holes.
    const TPolygonArray In = {Rect(0, 0, 10, 10), Reversed(Rect(11, 0, 10, 10))};
    const TPolygonArray Copy = In;
    const TPolygonRegion R = BuildRegion(In);
    ASSERT_EQ(R.Contours.size(), 2u);
    for (const auto& C : R.Contours) {
        EXPECT_EQ(C.Depth, 0);
        EXPECT_EQ(C.ParentIndex, -1);
        EXPECT_GT(PolygonSignedArea(C.Polygon), 0);
    }
    for (size_t I = 0; I < In.size(); ++I) EXPECT_TRUE(SamePoints(In[I].Points, Copy[I].Points));
}

TEST(BuildRegion, RoundTripThroughRegionToPolygonsIsStable) {
    const TPolygonRegion R = BuildRegion({Rect(0, 0, 100, 100), Rect(25, 25, 50, 50), Rect(45, 45, 10, 10)});
    // The hole is clockwise this time, so a BuildRegion that reversed every hole without looking
    // at its direction would flip the vertex order and fail the comparison.
    const TPolygonRegion R2 = BuildRegion(RegionToPolygons(R));
    ASSERT_EQ(R2.Contours.size(), R.Contours.size());
    for (size_t K = 0; K < R.Contours.size(); ++K) {
        EXPECT_TRUE(SamePoints(R2.Contours[K].Polygon.Points, R.Contours[K].Polygon.Points));
        EXPECT_EQ(R2.Contours[K].ParentIndex, R.Contours[K].ParentIndex);
        EXPECT_EQ(R2.Contours[K].Depth, R.Contours[K].Depth);
    }
    // 100 × 100 - 50 × 50 + 10 × 10 = 7600: outer, minus hole, plus island.
    EXPECT_DOUBLE_EQ(RegionArea(R2), 7600.0);
}

namespace {

// The validation steps written out plainly, every edge pair measured with SegmentDistance: the oracle
// for the fast path that skips the distance work for far-apart edges.
std::string PlainValidate(const TPolygonD& Polygon) {
    if (!Polygon.Closed) return MsgOpen;
    // A copy, because the closing vertex may be popped while the caller's polygon must stay as it
    // is.
    std::vector<TPointD> V = Polygon.Points;
    for (const TPointD& P : V) {
        const std::string E = ErrorOf([&] { EnsureCoordinate(P); });
        if (E != "<no error>") return E;
    }
    // The size check guards front() and back() on an empty list. At most one vertex is removed, so
    // a second repeat stays and shows up as an edge fault below.
    if (V.size() > 1 && PointDistance(V.front(), V.back()) <= GeometryEpsilon) V.pop_back();
    if (V.size() < 3) return MsgFewVertices;
    const int N = static_cast<int>(V.size());
    for (int I = 0; I < N; ++I) {
        const TPointD A = V[I], B = V[(I + 1) % N], C = V[(I + 2) % N];
        if (PointDistance(A, B) <= GeometryEpsilon) return MsgZeroEdge(I);
        const double Cr = (B.X - A.X) * (C.Y - B.Y) - (B.Y - A.Y) * (C.X - B.X);
        const double Dot = (B.X - A.X) * (C.X - B.X) + (B.Y - A.Y) * (C.Y - B.Y);
        // The cross product divided by the longer edge is the distance by which the shorter edge's
        // far end leaves the longer edge's line. The negative dot product separates turning back
        // from going straight on: (0,0), (10,0), (5,0) gives cross 0 and dot -50, a fold, while
        // (0,0), (5,0), (10,0) gives dot +25 and passes.
        if (std::fabs(Cr) <= std::max(PointDistance(A, B), PointDistance(B, C)) * GeometryEpsilon && Dot < 0)
            return MsgFoldBack;
        for (int J = I + 2; J < N; ++J) {
            // J starts at I + 2 to skip the next edge, and this skips the previous one across the
            // wrap: with four vertices, edge 3 ends where edge 0 starts. Neighbours share a vertex
            // and would always count as touching. A triangle therefore has no pairs to test.
            if ((J + 1) % N == I) continue;
            if (SegmentDistance(A, B, V[J], V[(J + 1) % N]) <= GeometryEpsilon) return MsgSelf(I, J);
        }
    }
    // Area comes last, so a contour is called too small only when no edge fault was found.
    if (std::fabs(PolygonSignedArea(MakePolygon(V, true))) <= GeometryAreaToleranceMM2)
        return "Konturun alanı sıfır veya sayısal toleransın altında.";
    return "<no error>";
}

std::string PlainContact(const TPolygonArray& Polygons) {
    // Only distances between outlines count, so a contour lying wholly inside another without
    // touching it is no contact. The contours are not validated here; callers must pass closed
    // ones that are valid in themselves.
    for (size_t J = 0; J < Polygons.size(); ++J)
        for (size_t K = J + 1; K < Polygons.size(); ++K) {
            const auto& VJ = Polygons[J].Points;
            const auto& VK = Polygons[K].Points;
            for (size_t A = 0; A < VJ.size(); ++A)
                for (size_t B = 0; B < VK.size(); ++B)
                    if (SegmentDistance(VJ[A], VJ[(A + 1) % VJ.size()], VK[B], VK[(B + 1) % VK.size()]) <=
                        GeometryEpsilon)
                        return MsgContact(static_cast<int>(J), static_cast<int>(K));
        }
    return "<no error>";
}

// Random vertices on a coarse grid, nudged by multiples of 1e-7 so that many pairs sit right at the
// contact tolerance, around an origin that may lie at the edge of the coordinate range.
TPolygonD RandomPolygon(std::mt19937& Rng, double OriginX, double OriginY) {
    // Nudges run from -1.5e-7 to 1.5e-7 in steps of 0.5e-7. The origins used below keep every
    // vertex in range: 999993 + 6 = 999999, so the range message does not come up while rounding
    // is at its coarsest.
    std::uniform_int_distribution<int> Count(3, 9), Grid(0, 6), Nudge(-3, 3);
    TPolygonD P;
    P.Closed = true;
    const int N = Count(Rng);
    for (int I = 0; I < N; ++I)
        P.Points.push_back({OriginX + Grid(Rng) + Nudge(Rng) * 0.5e-7, OriginY + Grid(Rng) + Nudge(Rng) * 0.5e-7});
    return P;
}

}  // namespace

TEST(ValidateContour, ReportsTheSameFirstFaultAsThePlainAllPairsLoop) {
    std::mt19937 Rng(20240611);
    const TPointD Origins[] = {{0, 0}, {999993, -999999}, {-999999, 999993}};
    int Accepted = 0;
    for (const TPointD& O : Origins)
        for (int Trial = 0; Trial < 4000; ++Trial) {
            const TPolygonD P = RandomPolygon(Rng, O.X, O.Y);
            const std::string Want = PlainValidate(P);
            ASSERT_EQ(ErrorOf([&] { ValidateContour(P); }), Want) << "trial " << Trial << " at " << O.X;
            // Adds one for each valid contour; the check after the loops makes sure the comparison
            // did not run on faulty input alone.
            Accepted += Want == "<no error>";
        }
    EXPECT_GT(Accepted, 100);  // the mix holds valid contours as well as every kind of fault
}

TEST(BuildRegion, ReportsTheSameFirstContactAsThePlainAllPairsLoop) {
    std::mt19937 Rng(7);
    std::uniform_int_distribution<int> Grid(0, 12), Size(1, 4), Nudge(-3, 3);
    int Touching = 0, Clear = 0;
    for (int Trial = 0; Trial < 3000; ++Trial) {
        TPolygonArray Ps;
        for (int K = 0; K < 4; ++K) {
            const double X = Grid(Rng) + Nudge(Rng) * 0.5e-7, Y = Grid(Rng) + Nudge(Rng) * 0.5e-7;
            // Sides are whole numbers from 1 to 4, so each rectangle is valid and any error from
            // BuildRegion has to be a contact. That is why PlainContact can serve as the oracle
            // without validating first.
            Ps.push_back(Rect(X, Y, Size(Rng), Size(Rng)));
        }
        const std::string Want = PlainContact(Ps);
        const std::string Got = ErrorOf([&] { BuildRegion(Ps); });
        if (Want == "<no error>") {
            ++Clear;
            ASSERT_EQ(Got, "<no error>") << "trial " << Trial;
        } else {
            ++Touching;
            ASSERT_EQ(Got, Want) << "trial " << Trial;
        }
    }
    // Both outcomes must occur often; with only one of them, a BuildRegion that gave the same
    // answer every time could pass.
    EXPECT_GT(Touching, 100);
    EXPECT_GT(Clear, 100);
}

// ---------------------------------------------------------------------------------------------
// The grid form against the quadratic reference

namespace {

// Random contours built to hit every verdict: vertices on a coarse lattice (many collinear points,
// shared vertices, edges running along each other), then some vertices moved by amounts around
// GeometryEpsilon so that contacts are near-touching on either side of the tolerance, repeated
// vertices and fold-backs, and now and then a huge coordinate.
TPolygonD RandomContour(std::mt19937& Rng) {
    std::uniform_int_distribution<int> Count(3, 40), Lattice(0, 12), Kind(0, 9);
    // Offsets just under and just over 1e-7, with both signs, so a small error in a distance or in
    // a grid cell's margin changes the verdict.
    const double Near[] = {0.0, 0.5e-7, 0.99e-7, 1.0e-7, 1.01e-7, 2e-7, 1e-6, -0.99e-7, -1.01e-7};
    std::uniform_int_distribution<int> NearPick(0, static_cast<int>(std::size(Near)) - 1);
    const int N = Count(Rng);
    // About one contour in ten is scaled by 1e5. Lattice value 10 then lands on the 1,000,000
    // limit, and 11 and 12 go beyond it, which brings in range errors.
    const double Scale = (Kind(Rng) == 0) ? 1e5 : 1.0;
    std::vector<TPointD> P;
    for (int I = 0; I < N; ++I) {
        TPointD Q{Lattice(Rng) * Scale, Lattice(Rng) * Scale};
        // Values 0 to 2 nudge the lattice point, 3 to 5 replace it with a vertex built from
        // earlier ones, and 6 to 9 leave it alone. A replacement that needs more vertices than
        // exist so far also leaves the plain point.
        const int K = Kind(Rng);
        if (K <= 2) {
            Q.X += Near[NearPick(Rng)];
            Q.Y += Near[NearPick(Rng)];
        } else if (K == 3 && !P.empty()) {
            Q = P.back();  // a zero-length edge, or almost one
            Q.X += Near[NearPick(Rng)];
        } else if (K == 4 && P.size() >= 2) {
            // Back along the last edge: a fold, or a touch of an earlier edge.
            Q = TPointD{P[P.size() - 2].X + (P.back().X - P[P.size() - 2].X) * 0.5,
                        P[P.size() - 2].Y + (P.back().Y - P[P.size() - 2].Y) * 0.5 + Near[NearPick(Rng)]};
        } else if (K == 5 && P.size() >= 3) {
            // The upper bound leaves out the last two vertices, so the new edge reaches back to an
            // older part of the outline instead of repeating the zero-length and fold cases above.
            Q = P[std::uniform_int_distribution<std::size_t>(0, P.size() - 3)(Rng)];  // back onto an earlier vertex
            Q.Y += Near[NearPick(Rng)];
        }
        P.push_back(Q);
    }
    return Closed(P);
}

// Convex, star-shaped contours with small dents: mostly valid, with near-touching dents.
TPolygonD RandomStar(std::mt19937& Rng) {
    std::uniform_int_distribution<int> Count(3, 300);
    std::uniform_real_distribution<double> Radius(0.5, 1.0);
    const int N = Count(Rng);
    std::vector<TPointD> P;
    for (int I = 0; I < N; ++I) {
        // The angle grows with each vertex while the radius varies between 50 and 100, so the
        // outline goes round the origin once without crossing itself, until a spike is added.
        const double A = 2 * M_PI * I / N, R = 100 * Radius(Rng);
        P.push_back({R * std::cos(A), R * std::sin(A)});
    }
    // A spike reaching back to within about GeometryEpsilon of another vertex.
    if (N > 10 && Rng() % 2 == 0) {
        const std::size_t From = Rng() % P.size(), To = Rng() % P.size();
        const double Off = (Rng() % 2 == 0 ? 0.9e-7 : 1.1e-7);
        // From + 1 may equal the size, which insert accepts as the end. The new vertex lies 0.9e-7
        // or 1.1e-7 beside vertex To, just inside or just outside the tolerance.
        P.insert(P.begin() + static_cast<std::ptrdiff_t>(From) + 1, TPointD{P[To].X + Off, P[To].Y});
    }
    return Closed(P);
}

}  // namespace

TEST(ValidateContour, GridFormGivesTheReferencesVerdictOnRandomContours) {
    std::mt19937 Rng(20261215);
    int Accepted = 0, SelfContacts = 0, Others = 0;
    for (int Round = 0; Round < 15000; ++Round) {
        // Every third round uses a star, giving 5,000 stars of up to 300 edges and 10,000 lattice
        // contours rich in faults.
        const TPolygonD P = (Round % 3 == 2) ? RandomStar(Rng) : RandomContour(Rng);
        const std::string Fast = ErrorOf([&] { ValidateContour(P); });
        const std::string Reference = ErrorOf([&] { ValidateContourQuadratic(P); });
        ASSERT_EQ(Fast, Reference) << "round " << Round;
        if (Fast == "<no error>") {
            ++Accepted;
            // Equal messages say nothing about the returned points, so accepted contours are run
            // again and their vertices compared exactly.
            EXPECT_TRUE(SamePoints(ValidateContour(P).Points, ValidateContourQuadratic(P).Points));
        } else if (Fast.rfind("Kontur kendiyle", 0) == 0) {
            // The match is on the opening words because the edge numbers vary.
            ++SelfContacts;
        } else {
            ++Others;
        }
    }
    // The generator reaches every verdict often, so the comparison above means something.
    EXPECT_GT(Accepted, 500);
    EXPECT_GT(SelfContacts, 500);
    EXPECT_GT(Others, 500);
}

// Contacts between the contours of one region: the grid finds the first pair in order that an
// all-pairs walk over SegmentDistance finds.
TEST(BuildRegion, ContactBetweenContoursMatchesAnAllPairsWalk) {
    std::mt19937 Rng(7);
    std::uniform_int_distribution<int> Count(2, 5), Lattice(0, 20), Size(1, 6);
    // 0.99e-7 should count as contact and 1.01e-7 should not, while 1e-3 is clearly apart. Squares
    // whose sides fall on the same lattice line thus land on either side of the tolerance.
    const double Near[] = {0.0, 0.99e-7, 1.01e-7, 1e-3};
    int Contacts = 0;
    for (int Round = 0; Round < 5000; ++Round) {
        TPolygonArray In;
        const int C = Count(Rng);
        for (int K = 0; K < C; ++K) {
            const double X = Lattice(Rng) + Near[Rng() % 4], Y = Lattice(Rng), S = Size(Rng);
            // The second corner may be raised slightly, which tilts the bottom edge, so the
            // contacts are not limited to exactly parallel edges.
            In.push_back(Closed({{X, Y}, {X + S, Y + Near[Rng() % 4]}, {X + S, Y + S}, {X, Y + S}}));
        }
        std::string Reference = "<no error>";
        for (int J = 0; J < C && Reference == "<no error>"; ++J)
            for (int K = J + 1; K < C && Reference == "<no error>"; ++K)
                for (std::size_t A = 0; A < 4 && Reference == "<no error>"; ++A)
                    for (std::size_t B = 0; B < 4; ++B)
                        if (SegmentDistance(In[J].Points[A], In[J].Points[(A + 1) % 4], In[K].Points[B],
                                            In[K].Points[(B + 1) % 4]) <= GeometryEpsilon) {
                            Reference = MsgContact(J, K);
                            // This leaves only the innermost loop. The three outer loops stop
                            // because their conditions see that Reference has changed, which keeps
                            // the first pair found.
                            break;
                        }
        const std::string Got = ErrorOf([&] { BuildRegion(In); });
        ASSERT_EQ(Got, Reference) << "round " << Round;
        Contacts += Got != "<no error>";
    }
    EXPECT_GT(Contacts, 500);
}
