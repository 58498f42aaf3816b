// Region booleans and offsets: areas and topology of the rebuilt results, the argument checks of the
// offset in their order, validation of operands and results, and the overlap test that treats
// touching as apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestModels.h"

using namespace tess;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
const double Pi = 3.14159265358979323846;

TPolygonD Closed(std::vector<TPointD> Points) { return MakePolygon(Points, true); }

// Vertices run counter-clockwise from the lower left corner, so the signed area is positive. A
// Rect meant as a hole has the winding of an outline, and BuildRegion has to reverse it.
TPolygonD Rect(double X, double Y, double W, double H) {
    return Closed({{X, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}});
}

TPolygonRegion Region(const TPolygonArray& Polygons) { return BuildRegion(Polygons); }

// A region record assembled without validation (for operands that must be rejected).
TPolygonRegion RawRegion(const TPolygonArray& Polygons) {
    TPolygonRegion R;
    for (const TPolygonD& P : Polygons) {
        TPolygonContour C;
        C.Polygon = P;
        R.Contours.push_back(C);
    }
    return R;
}

template <typename F>
std::string ErrorOf(F Proc) {
    // Turning success into a string lets one equality check cover both outcomes. An exception of
    // another type is not caught here and fails the test by itself.
    try {
        Proc();
    } catch (const EGeometryError& E) {
        return E.Message();
    }
    return "<no error>";
}

// The invariants BuildRegion establishes, checked on a result.
void ExpectValidRegion(const TPolygonRegion& R, const std::string& Name) {
    // An empty region runs no iteration and passes, which the cases with an expected area of 0
    // rely on.
    for (size_t K = 0; K < R.Contours.size(); ++K) {
        const TPolygonContour& C = R.Contours[K];
        EXPECT_TRUE(C.Polygon.Closed) << Name;
        EXPECT_GE(C.Polygon.Points.size(), 3u) << Name;
        // Nesting parity decides the role: depth 0 is an outline, 1 a hole, 2 an island inside
        // that hole. The next check ties the same flag to the winding, negative signed area for
        // holes.
        EXPECT_EQ(C.IsHole, C.Depth % 2 == 1) << Name;
        EXPECT_EQ(PolygonSignedArea(C.Polygon) < 0, C.IsHole) << Name << ", contour " << K;
    }
    // Feeding the contours back through BuildRegion repeats its contact checks, so a result must
    // also be usable as the operand of a further operation.
    EXPECT_NO_THROW(BuildRegion(RegionToPolygons(R))) << Name;
}

int HoleCount(const TPolygonRegion& R) {
    return static_cast<int>(std::count_if(R.Contours.begin(), R.Contours.end(), [](const TPolygonContour& C) { return C.IsHole; }));
}

const std::string MsgOffsetRange = "Offset desteklenen aralığın dışında.";
const std::string MsgArcTolerance = "Offset yay toleransı pozitif olmalıdır.";
const std::string MsgOffsetFinite = "Offset: sonlu bir sayı gerekiyor.";
const std::string MsgArcFinite = "Offset yay toleransı: sonlu bir sayı gerekiyor.";
const std::string MsgCoordinateRange = "Koordinat desteklenen ±1.000.000 mm aralığı dışında.";
const std::string MsgOpen = "Açık eğri kapalı bir parça olarak kullanılamaz.";
const std::string MsgBowTie = "Kontur kendiyle kesişiyor veya temas ediyor: kenar 0 / 2.";
const std::string MsgContact01 = "Konturlar kesişiyor veya temas ediyor: 0 / 1.";

// Edge 0 from (0, 0) to (10, 10) and edge 2 from (0, 10) to (10, 0) cross at (5, 5), which is
// where the 0 / 2 in MsgBowTie comes from. The two triangles wind in opposite directions, so their
// signed areas cancel to 0.
const TPolygonD BowTie = Closed({{0, 0}, {10, 10}, {0, 10}, {10, 0}});

}  // namespace

// ---------------------------------------------------------------------------------------------
// Booleans

TEST(RegionBoolean, AreasAndTopologyOfResults) {
    const TPolygonRegion A = Region({Rect(0, 0, 10, 10)});
    const TPolygonRegion B = Region({Rect(5, 0, 10, 10)});
    const TPolygonRegion Far = Region({Rect(20, 0, 10, 10)});
    const TPolygonRegion Inner = Region({Rect(2, 2, 6, 6)});
    // The strip sticks out by 1 at the bottom and top, so subtracting it cuts right through A and
    // leaves two pieces of 4 x 10 each.
    const TPolygonRegion Strip = Region({Rect(4, -1, 2, 12)});
    const TPolygonRegion Ring = Region({Rect(0, 0, 10, 10), Rect(2, 2, 6, 6)});
    const TPolygonRegion Island = Region({Rect(4, 4, 2, 2)});
    const TPolygonRegion Empty;
    using TOp = std::function<TPolygonRegion(const TPolygonRegion&, const TPolygonRegion&)>;
    const TOp Union = RegionUnion, Intersection = RegionIntersection, Difference = RegionDifference;
    struct TCase {
        const char* Name;
        TOp Op;
        TPolygonRegion L, R;
        double Area;
        size_t Contours;
        int Holes;
    };
    // A and B share the band from X = 5 to 10, so the union is 200 - 50 = 150. Ring and Inner
    // touch along the whole hole edge: their union must merge to 64 + 36 = 100 in one contour, and
    // their intersection must leave no sliver behind. Contours counts holes too, hence 3 for
    // outline, hole and island.
    const std::vector<TCase> Cases = {
        {"A union B", Union, A, B, 150.0, 1, 0},
        {"A intersection B", Intersection, A, B, 50.0, 1, 0},
        {"A minus B", Difference, A, B, 50.0, 1, 0},
        {"B minus A", Difference, B, A, 50.0, 1, 0},
        {"A union empty", Union, A, Empty, 100.0, 1, 0},
        {"empty union A", Union, Empty, A, 100.0, 1, 0},
        {"A intersection empty", Intersection, A, Empty, 0.0, 0, 0},
        {"empty minus A", Difference, Empty, A, 0.0, 0, 0},
        {"A minus empty", Difference, A, Empty, 100.0, 1, 0},
        {"disjoint union keeps both pieces", Union, A, Far, 200.0, 2, 0},
        {"disjoint intersection", Intersection, A, Far, 0.0, 0, 0},
        {"A minus inner square leaves a hole", Difference, A, Inner, 64.0, 2, 1},
        {"A minus a strip splits it", Difference, A, Strip, 80.0, 2, 0},
        {"ring union island", Union, Ring, Island, 68.0, 3, 1},
        {"ring intersection inner square", Intersection, Ring, Inner, 0.0, 0, 0},
        {"ring union inner square fills the hole", Union, Ring, Inner, 100.0, 1, 0},
        {"A minus A", Difference, A, A, 0.0, 0, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TPolygonRegion R;
        // An ASSERT leaves the test function, so after a throw the checks below never see the
        // still empty R, and the remaining cases are not run either.
        ASSERT_NO_THROW(R = C.Op(C.L, C.R));
        EXPECT_NEAR(RegionArea(R), C.Area, 1e-7);
        EXPECT_EQ(R.Contours.size(), C.Contours);
        EXPECT_EQ(HoleCount(R), C.Holes);
        ExpectValidRegion(R, C.Name);
    }
}

TEST(RegionBoolean, IslandSurvivesWithItsParents) {
    // Square with hole, plus an island: the result keeps outer, hole and island with depths 0, 1, 2.
    const TPolygonRegion R = RegionUnion(Region({Rect(0, 0, 10, 10), Rect(2, 2, 6, 6)}), Region({Rect(4, 4, 2, 2)}));
    // Sorting makes the check independent of the order in which the clipper hands back the
    // contours.
    std::vector<int> Depths;
    for (const auto& C : R.Contours) Depths.push_back(C.Depth);
    std::sort(Depths.begin(), Depths.end());
    EXPECT_EQ(Depths, (std::vector<int>{0, 1, 2}));
    // The points lie in the island (4 to 6), in the gap between hole edge and island (2 to 4) and
    // in the outer frame (0 to 2); 1 stands for inside, 0 for outside.
    EXPECT_EQ(PointInRegion({5, 5}, R), 1);
    EXPECT_EQ(PointInRegion({3, 5}, R), 0);
    EXPECT_EQ(PointInRegion({1, 5}, R), 1);
}

TEST(RegionBoolean, InvalidOperandsRaiseBeforeClipping) {
    const TPolygonRegion A = Region({Rect(0, 0, 10, 10)});
    const TPolygonRegion BadSelf = RawRegion({BowTie});
    // Each rectangle is valid alone; the second starts at X = 0 and so runs along the left side of
    // the first from Y = 2 to 4.
    const TPolygonRegion BadContact = RawRegion({Rect(0, 0, 10, 10), Rect(0, 2, 2, 2)});
    const TPolygonRegion BadRange = RawRegion({Rect(0, 0, 1000001, 10)});
    const std::vector<std::function<TPolygonRegion(const TPolygonRegion&, const TPolygonRegion&)>> Ops = {
        RegionUnion, RegionIntersection, RegionDifference};
    for (size_t I = 0; I < Ops.size(); ++I) {
        SCOPED_TRACE("operation " + std::to_string(I));
        // The message does not say which operand is at fault. Which side is examined first is
        // settled by the last check, whose two operands fail with different messages.
        EXPECT_EQ(ErrorOf([&] { Ops[I](BadSelf, A); }), MsgBowTie);
        EXPECT_EQ(ErrorOf([&] { Ops[I](A, BadSelf); }), MsgBowTie);
        EXPECT_EQ(ErrorOf([&] { Ops[I](BadContact, A); }), MsgContact01);
        EXPECT_EQ(ErrorOf([&] { Ops[I](A, BadRange); }), MsgCoordinateRange);
        // The left operand is checked first.
        EXPECT_EQ(ErrorOf([&] { Ops[I](BadContact, BadSelf); }), MsgContact01);
    }
}

TEST(RegionBoolean, ResultTouchingItselfIsRejected) {
    // Two squares meeting at one corner: the union cannot be a valid region.
    const std::string Message =
        ErrorOf([] { RegionUnion(Region({Rect(0, 0, 10, 10)}), Region({Rect(10, 10, 10, 10)})); });
    // The clipper may return one contour that passes through (10, 10) twice or two contours that
    // meet there, so either message counts. The edge numbers depend on where the contour starts,
    // so rfind at position 0 compares just the beginning of the text.
    EXPECT_TRUE(Message == MsgContact01 || Message.rfind("Kontur kendiyle kesişiyor veya temas ediyor", 0) == 0)
        << Message;
}

TEST(RegionBoolean, ResultsLieOnTheMicrometreGrid) {
    // Operands off the 1e-6 grid come back rounded to it.
    const TPolygonRegion A = Region({Rect(0.0000004, 0, 10, 10)});
    // The far square fixes the right end at 20 + 1 = 21. The left end comes from A, where 0.4e-6
    // is less than half a grid step and rounds down to 0, so MinX can be compared exactly.
    const TPolygonRegion R = RegionUnion(A, Region({Rect(20, 0, 1, 1)}));
    const TBoundsD B = RegionBounds(R);
    EXPECT_EQ(B.MinX, 0.0);
    EXPECT_NEAR(B.MaxX, 21.0, 1e-12);
}

// ---------------------------------------------------------------------------------------------
// UnionPolygons

TEST(UnionPolygons, FillRuleDecidesNestedAndOverlappingOutlines) {
    struct TCase {
        const char* Name;
        TPolygonArray Polygons;
        bool NonZero;
        double Area;
        size_t Contours;
    };
    const TPolygonD Outer = Rect(0, 0, 10, 10), InnerSame = Rect(1, 1, 8, 8);
    TPolygonD InnerOpposite = InnerSame;
    std::reverse(InnerOpposite.Points.begin(), InnerOpposite.Points.end());
    // Inside the nested square the winding number is 2 for equal and 1 - 1 = 0 for opposite
    // directions, so non-zero fills the first (100) and leaves a hole in the second (100 - 64 =
    // 36). Even-odd drops what is covered twice: the overlapping pair loses its 5 x 10 band,
    // leaving two strips of 50.
    const std::vector<TCase> Cases = {
        {"nested, even-odd", {Outer, InnerSame}, false, 36.0, 2},
        {"nested, non-zero", {Outer, InnerSame}, true, 100.0, 1},
        {"nested opposite, non-zero", {Outer, InnerOpposite}, true, 36.0, 2},
        {"overlapping, even-odd", {Rect(0, 0, 10, 10), Rect(5, 0, 10, 10)}, false, 100.0, 2},
        {"overlapping, non-zero", {Rect(0, 0, 10, 10), Rect(5, 0, 10, 10)}, true, 150.0, 1},
        {"closing vertex repeated", {Closed({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})}, true, 100.0, 1},
        {"no polygons", {}, true, 0.0, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TPolygonRegion R;
        ASSERT_NO_THROW(R = UnionPolygons(C.Polygons, C.NonZero));
        EXPECT_NEAR(RegionArea(R), C.Area, 1e-6);
        EXPECT_EQ(R.Contours.size(), C.Contours);
        ExpectValidRegion(R, C.Name);
    }
}

TEST(UnionPolygons, FirstInvalidOutlineIsReported) {
    const TPolygonD Open = MakePolygon({{0, 0}, {10, 0}, {10, 10}}, false);
    // Swapping the order of the bad outlines between these two calls shows that position in the
    // list, not the kind of fault, picks the message.
    EXPECT_EQ(ErrorOf([&] { UnionPolygons({Rect(0, 0, 1, 1), BowTie, Open}, true); }), MsgBowTie);
    EXPECT_EQ(ErrorOf([&] { UnionPolygons({Open, BowTie}, false); }), MsgOpen);
    EXPECT_EQ(ErrorOf([&] { UnionPolygons({Closed({{0, 0}, {NaN, 0}, {1, 1}})}, false); }),
              "X: sonlu bir sayı gerekiyor.");
}

// ---------------------------------------------------------------------------------------------
// RegionsIntersect

TEST(RegionsIntersect, OverlapNeedsPositiveArea) {
    const TPolygonD LowerRight = Closed({{0, 0}, {10, 0}, {10, 10}});
    const TPolygonD UpperLeft = Closed({{0, 0}, {10, 10}, {0, 10}});
    // Moved 0.0001 mm towards the other triangle, across the shared diagonal.
    const TPolygonD UpperLeftMoved = TranslatePolygon(UpperLeft, 0.0001, 0);
    const TPolygonRegion Square = Region({Rect(0, 0, 10, 10)});
    const TPolygonRegion Ring = Region({Rect(0, 0, 10, 10), Rect(2, 2, 6, 6)});
    struct TCase {
        const char* Name;
        TPolygonRegion A, B;
        bool Expected;
    };
    // The overlaps are small but real: 1e-7 x 10 = 1e-6 mm² for the nearly touching squares, about
    // 0.0001 x 10 = 0.001 mm² for the moved triangle. The square starting at X = 1.5 reaches 0.5
    // into the ring's left wall, which ends at X = 2.
    const std::vector<TCase> Cases = {
        {"overlapping squares", Square, Region({Rect(5, 5, 10, 10)}), true},
        {"sharing an edge", Square, Region({Rect(10, 0, 10, 10)}), false},
        // Below the micrometre grid of the other operations, but seen on the finer grid of this test.
        {"overlapping by 1e-7 mm", Square, Region({Rect(10 - 1e-7, 0, 10, 10)}), true},
        {"sharing a corner", Square, Region({Rect(10, 10, 10, 10)}), false},
        {"triangles sharing a diagonal", Region({LowerRight}), Region({UpperLeft}), false},
        {"triangles overlapping by 0.0001 mm", Region({LowerRight}), Region({UpperLeftMoved}), true},
        {"apart", Square, Region({Rect(11, 0, 1, 1)}), false},
        {"inside the hole", Ring, Region({Rect(3, 3, 2, 2)}), false},
        {"touching the hole's edge from inside", Ring, Region({Rect(2, 2, 1, 1)}), false},
        {"reaching into the material from the hole", Ring, Region({Rect(1.5, 3, 2, 2)}), true},
        {"contained", Square, Region({Rect(3, 3, 2, 2)}), true},
        {"empty operand", Square, TPolygonRegion(), false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(RegionsIntersect(C.A, C.B), C.Expected);
        EXPECT_EQ(RegionsIntersect(C.B, C.A), C.Expected);
    }
}

TEST(RegionsIntersect, DoesNotValidate) {
    // The bow-tie would be rejected by any validating operation; here it is simply clipped.
    EXPECT_NO_THROW(RegionsIntersect(RawRegion({BowTie}), Region({Rect(0, 0, 10, 10)})));
    // Both triangles of the bow-tie, 25 mm² each, lie inside the square, so there is area to find
    // even though the signed area of the outline is 0.
    EXPECT_TRUE(RegionsIntersect(RawRegion({BowTie}), Region({Rect(0, 0, 10, 10)})));
}

// ---------------------------------------------------------------------------------------------
// OffsetRegion

TEST(OffsetRegion, GrowsAndShrinksASquare) {
    const TPolygonRegion Square = Region({Rect(0, 0, 10, 10)});
    struct TCase {
        const char* Name;
        double Delta, ArcTolerance, Area, AreaTolerance;
        size_t Contours;
    };
    // Growing adds a 10 x 1 strip on each side and a quarter circle of radius 1 at each corner;
    // chords approximate the arcs, hence the looser 0.05. Shrinking keeps the corners sharp and
    // gives 8 x 8 = 64. From 5 mm inward nothing is left, and a tolerance of 0.0 demands an area
    // of exactly 0. The limit itself is still a permitted delta.
    const std::vector<TCase> Cases = {
        {"grow by 1", 1.0, 0.001, 100.0 + 40.0 + Pi, 0.05, 1},
        {"shrink by 1", -1.0, 0.01, 64.0, 1e-6, 1},
        {"shrink by 10", -10.0, 0.01, 0.0, 0.0, 0},
        {"shrink by the limit", -1000000.0, 0.01, 0.0, 0.0, 0},
        {"zero offset", 0.0, 0.01, 100.0, 1e-9, 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TPolygonRegion R;
        ASSERT_NO_THROW(R = OffsetRegion(Square, C.Delta, C.ArcTolerance));
        EXPECT_NEAR(RegionArea(R), C.Area, C.AreaTolerance);
        EXPECT_EQ(R.Contours.size(), C.Contours);
        ExpectValidRegion(R, C.Name);
    }
    const TBoundsD B = RegionBounds(OffsetRegion(Square, 1.0, 0.001));
    EXPECT_NEAR(B.MinX, -1.0, 1e-6);
    EXPECT_NEAR(B.MinY, -1.0, 1e-6);
    EXPECT_NEAR(B.MaxX, 11.0, 1e-6);
    EXPECT_NEAR(B.MaxY, 11.0, 1e-6);
}

TEST(OffsetRegion, ArcToleranceIsInMillimetres) {
    // With 0.001 mm the corner arcs of a 1 mm offset lose at most arc length x tolerance.
    const TPolygonRegion Square = Region({Rect(0, 0, 10, 10)});
    const double Exact = 100.0 + 40.0 + Pi;
    const TPolygonRegion Fine = OffsetRegion(Square, 1.0, 0.001);
    EXPECT_GE(RegionArea(Fine), Exact - 2.0 * Pi * 0.001);
    EXPECT_LE(RegionArea(Fine), Exact + 1e-6);
    const TPolygonRegion Coarse = OffsetRegion(Square, 1.0, 0.1);
    EXPECT_LT(Coarse.Contours[0].Polygon.Points.size(), Fine.Contours[0].Polygon.Points.size());
    // For radius 1 and a deviation of 0.001 a chord spans about 0.089 rad, some 70 for the full
    // turn. A tolerance taken in too fine a unit would break the limit of 200.
    EXPECT_LT(Fine.Contours[0].Polygon.Points.size(), 200u);
}

TEST(OffsetRegion, HoleShrinksAsMaterialGrows) {
    const TPolygonRegion Ring = Region({Rect(0, 0, 10, 10), Rect(2, 2, 6, 6)});
    const TPolygonRegion R = OffsetRegion(Ring, 1.0, 0.001);
    // The hole closes in from 2..8 to 3..7, so (2.5, 5) turns into material while the centre stays
    // open. Its corners stay sharp, which makes the remaining hole 4 x 4 = 16.
    EXPECT_EQ(PointInRegion({2.5, 5}, R), 1);
    EXPECT_EQ(PointInRegion({5, 5}, R), 0);
    EXPECT_EQ(HoleCount(R), 1);
    EXPECT_NEAR(RegionArea(R), 100.0 + 40.0 + Pi - 16.0, 0.05);
    // Eroding widens the hole and rounds its corners; the outline keeps sharp corners.
    const TPolygonRegion E = OffsetRegion(Ring, -0.5, 0.001);
    EXPECT_EQ(PointInRegion({1.6, 5}, E), 0);
    EXPECT_EQ(PointInRegion({1.4, 5}, E), 1);
    // Outline 9 x 9; hole 6 x 6 grown by 0.5 with quarter circles of radius 0.5 at its corners.
    EXPECT_NEAR(RegionArea(E), 81.0 - (36.0 + 4 * 6 * 0.5 + Pi * 0.25), 0.01);
}

TEST(OffsetRegion, ArgumentsAreCheckedFirstInOrder) {
    const TPolygonRegion Square = Region({Rect(0, 0, 10, 10)});
    const TPolygonRegion Invalid = RawRegion({BowTie});
    struct TCase {
        const char* Name;
        TPolygonRegion Region;
        double Delta, ArcTolerance;
        std::string Message;
    };
    // Rows that break two rules at once pin down the order: delta finite, arc tolerance finite,
    // delta in range, arc tolerance positive, region valid. With 2e6 and Inf, for instance, the
    // delta is also out of range, yet the arc message wins.
    const std::vector<TCase> Cases = {
        {"infinite delta", Square, Inf, 0.01, MsgOffsetFinite},
        {"NaN delta", Square, NaN, 0.01, MsgOffsetFinite},
        {"NaN arc tolerance", Square, 1.0, NaN, MsgArcFinite},
        {"delta finiteness before arc finiteness", Square, NaN, NaN, MsgOffsetFinite},
        {"arc finiteness before delta range", Square, 2e6, Inf, MsgArcFinite},
        {"delta 1,000,001", Square, 1000001.0, 0.01, MsgOffsetRange},
        {"delta -1,000,001", Square, -1000001.0, 0.01, MsgOffsetRange},
        {"delta range before arc tolerance sign", Square, 1000001.0, 0.0, MsgOffsetRange},
        {"arc tolerance 0", Square, 1.0, 0.0, MsgArcTolerance},
        {"negative arc tolerance", Square, 1.0, -0.01, MsgArcTolerance},
        {"arguments before the region", Invalid, 1.0, 0.0, MsgArcTolerance},
        {"then the region", Invalid, 1.0, 0.01, MsgBowTie},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(ErrorOf([&] { OffsetRegion(C.Region, C.Delta, C.ArcTolerance); }), C.Message);
    }
}

TEST(OffsetRegion, ResultBeyondTheCoordinateLimitIsRejected) {
    // The right side sits exactly on the limit of 1000000, which is allowed. Growing by 1 takes it
    // to 1000001 and fails on the result; shrinking takes it to 999999 and passes.
    const TPolygonRegion NearLimit = Region({Rect(999990, 0, 10, 10)});
    EXPECT_EQ(ErrorOf([&] { OffsetRegion(NearLimit, 1.0, 0.01); }), MsgCoordinateRange);
    EXPECT_EQ(ErrorOf([&] { OffsetRegion(NearLimit, -1.0, 0.01); }), "<no error>");
}

// ---------------------------------------------------------------------------------------------
// Conversions

TEST(RegionPaths, Conversions) {
    // RegionToPaths copies points as stored, without validation.
    const Clipper2::PathsD Raw = RegionToPaths(RawRegion({BowTie, Rect(20, 0, 1, 1)}));
    ASSERT_EQ(Raw.size(), 2u);
    ASSERT_EQ(Raw[0].size(), 4u);
    EXPECT_EQ(Raw[0][1].x, 10.0);
    EXPECT_EQ(Raw[0][1].y, 10.0);
    EXPECT_EQ(Raw[1][2].x, 21.0);

    // NormalizedPaths rebuilds: a hole given counter-clockwise comes back clockwise, the closing
    // vertex is dropped, and invalid regions are refused.
    TPolygonD OuterClosed = Rect(0, 0, 10, 10);
    OuterClosed.Points.push_back({0, 0});
    // Both rectangles are counter-clockwise and RawRegion sets no hole flag, so the windings found
    // below must come from containment worked out anew.
    const Clipper2::PathsD N = NormalizedPaths(RawRegion({OuterClosed, Rect(2, 2, 6, 6)}));
    ASSERT_EQ(N.size(), 2u);
    EXPECT_EQ(N[0].size(), 4u);
    EXPECT_GT(Clipper2::Area(N[0]), 0.0);
    EXPECT_LT(Clipper2::Area(N[1]), 0.0);
    EXPECT_EQ(ErrorOf([] { NormalizedPaths(RawRegion({BowTie})); }), MsgBowTie);

    // PathsToRegion builds a region in path order.
    const TPolygonRegion R = PathsToRegion({{{2, 2}, {8, 2}, {8, 8}, {2, 8}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}});
    ASSERT_EQ(R.Contours.size(), 2u);
    EXPECT_TRUE(R.Contours[0].IsHole);
    // The hole comes first in the input, so its parent is the contour at index 1; the order of the
    // paths is kept rather than sorted from the outside in.
    EXPECT_EQ(R.Contours[0].ParentIndex, 1);
    EXPECT_NEAR(RegionArea(R), 64.0, 1e-12);
    EXPECT_TRUE(PathsToRegion({}).Contours.empty());
    EXPECT_EQ(ErrorOf([] { PathsToRegion({{{0, 0}, {1, 1}}}); }), "Kontur en az üç köşe içermelidir.");
}
