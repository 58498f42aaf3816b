// Geometry records, numeric guards, polygon primitives and the region-level transforms.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestModels.h"

using namespace tess;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
// Compared as a whole with the thrown message, so a change of wording in the library must be
// repeated here.
const std::string MsgRange = "Koordinat desteklenen ±1.000.000 mm aralığı dışında.";

// The name in front is how a case proves which argument was refused, and so which check ran first.
std::string Finite(const std::string& Name) { return Name + ": sonlu bir sayı gerekiyor."; }

// Corners run counter-clockwise from the lower left for positive W and H, which gives a positive
// signed area. Tests index them by that order: Points[1] is the lower right corner and Points[2]
// the upper right.
TPolygonD Rect(double X, double Y, double W, double H, bool Closed = true) {
    return MakePolygon({{X, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}}, Closed);
}

// Turns a call into the text of its geometry error, so accepted and refused inputs can share one
// table. Another type of exception is not caught here and fails the test by itself.
template <typename F>
std::string ErrorOf(F Proc) {
    try {
        Proc();
    } catch (const EGeometryError& E) {
        return E.Message();
    }
    return "<no error>";
}

// Outer 100 x 100, centred 50 x 50 hole, 10 x 10 island in the hole.
TPolygonRegion FrameWithIsland() {
    // The contours are expected in the order outer, hole, island, at depths 0, 1 and 2; tests
    // below reach them by index. The material area is 10000 - 2500 + 100 = 7600.
    return BuildRegion({Rect(0, 0, 100, 100), Rect(25, 25, 50, 50), Rect(45, 45, 10, 10)});
}

}  // namespace

TEST(NestTypes, Constants) {
    EXPECT_EQ(GeometryEpsilon, 1e-7);
    // On paper 1e-7 squared is 1e-14; the expected double lies slightly below that, and the next
    // check makes sure the two do not round to the same value.
    EXPECT_EQ(GeometryAreaToleranceMM2, 9.999999999999998e-15);
    EXPECT_LT(GeometryAreaToleranceMM2, 1e-14);
    EXPECT_EQ(MaxCoordinateMM, 1000000.0);
    EXPECT_EQ(DegToRad, 0.017453292519943295);
}

// Pins the tolerances to exact values, so changing one has to be a deliberate edit in two places.
TEST(NestTypes, SharedTolerancesKeepTheirValues) {
    struct TCase {
        const char* Name;
        double Value;
        double Expected;
    };
    const std::vector<TCase> Cases = {
        {"PositionToleranceMM", PositionToleranceMM, 1e-7},
        {"SamePointToleranceMM", SamePointToleranceMM, 1e-6},
        {"RelativeEpsilon", RelativeEpsilon, 1e-9},
        {"RoundingRelativeEpsilon", RoundingRelativeEpsilon, 1e-12},
        {"PlacementGapSlackMM", PlacementGapSlackMM, 1e-5},
        {"InscribedRadiusShrinkRelative", InscribedRadiusShrinkRelative, 1e-9},
        {"ShapeBoundsSlackMM", ShapeBoundsSlackMM, 1e-5},
        {"RepeatedNodeToleranceMM", RepeatedNodeToleranceMM, 1.5e-7},
        {"SnapshotPropertyToleranceMMOrDeg", SnapshotPropertyToleranceMMOrDeg, 1e-7},
        {"SourceGeometryToleranceMM", SourceGeometryToleranceMM, 1e-6},
        {"ExportPositionToleranceMM", ExportPositionToleranceMM, 1e-4},
    };
    // Exact comparison is right here: each expected value is the same decimal literal the constant
    // must equal, with no arithmetic in between.
    for (const auto& C : Cases) EXPECT_EQ(C.Value, C.Expected) << C.Name;
}

TEST(NestTypes, RecordsAndHelpers) {
    const TPointD P = MakePointD(1.5, -2.5);
    EXPECT_EQ(P.X, 1.5);
    EXPECT_EQ(P.Y, -2.5);
    // An unset box has the same zero sides as a real box holding just the origin, so Valid is what
    // tells them apart.
    const TBoundsD B;
    EXPECT_FALSE(B.Valid);
    EXPECT_EQ(B.MinX + B.MinY + B.MaxX + B.MaxY, 0.0);
    const TPolygonContour C;
    EXPECT_EQ(C.ParentIndex, -1);
    EXPECT_EQ(C.Depth, 0);
    EXPECT_FALSE(C.IsHole);

    std::vector<TPointD> Pts = {{0, 0}, {1, 0}, {NaN, 5}};
    const TPolygonD Poly = MakePolygon(Pts, false);  // no checks, a copy in the given order
    // Changing the source afterwards shows that the polygon holds its own points and does not
    // refer to the caller's vector.
    Pts[0].X = 99;
    ASSERT_EQ(Poly.Points.size(), 3u);
    EXPECT_EQ(Poly.Points[0].X, 0.0);
    EXPECT_TRUE(std::isnan(Poly.Points[2].X));
    EXPECT_FALSE(Poly.Closed);
    EXPECT_TRUE(MakePolygon({}, true).Closed);

    const EGeometryError E("abc");
    EXPECT_EQ(E.ClassName(), "EGeometryError");
    EXPECT_EQ(E.Message(), "abc");
    // Read through a base reference, as a handler for Exception would see it: the name must still
    // be that of the derived class.
    const Exception& Base = E;
    EXPECT_EQ(Base.ClassName(), "EGeometryError");
}

TEST(NestTypes, BoundsAndPointOperatorsOnClosedBoxes) {
    const TBoundsD Box{0, 0, 10, 5, true};
    // The closest doubles on the far side of a boundary. With them the cases below show that box
    // comparisons are exact and take no tolerance, unlike PointInPolygon.
    const double JustPast10 = std::nextafter(10.0, 11.0);
    const double JustBelow0 = std::nextafter(0.0, -1.0);

    // Overlaps is symmetric and counts shared sides and corners; Contains allows coincident sides.
    struct TBoxCase {
        const char* Name;
        TBoundsD Other;
        bool Overlaps;
        bool Contains;
    };
    const std::vector<TBoxCase> BoxCases = {
        {"the same box", {0, 0, 10, 5, true}, true, true},
        {"strictly inside", {1, 1, 9, 4, true}, true, true},
        {"inside on the left and top sides", {0, 2, 3, 5, true}, true, true},
        {"sharing the right side", {10, 0, 20, 5, true}, true, false},
        {"touching the top right corner", {10, 5, 11, 6, true}, true, false},
        {"one ulp right of it", {JustPast10, 0, 20, 5, true}, false, false},
        {"one ulp below it", {0, -3, 10, JustBelow0, true}, false, false},
        {"over its left side", {-1, 1, 5, 4, true}, true, false},
        {"covering it", {-1, -1, 11, 6, true}, true, false},
        {"crossing it as a bar", {4, -1, 6, 6, true}, true, false},
    };
    // Overlaps is asked from both boxes because it must be symmetric. Contains is asked one way,
    // since a covering box overlaps this one without being contained by it.
    for (const auto& C : BoxCases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(Box.Overlaps(C.Other), C.Overlaps);
        EXPECT_EQ(C.Other.Overlaps(Box), C.Overlaps);
        EXPECT_EQ(Box.Contains(C.Other), C.Contains);
    }

    struct TPointCase {
        TPointD P;
        bool Contains;
    };
    const std::vector<TPointCase> PointCases = {
        {{0, 0}, true},           // corner
        {{10, 5}, true},          // opposite corner
        {{5, 5}, true},           // on the top side
        {{5, 2.5}, true},         // centre
        {{JustPast10, 2}, false}, // one ulp right of the right side
        {{5, JustBelow0}, false}, // one ulp below the bottom side
        {{-1, 6}, false},
    };
    for (const auto& C : PointCases) {
        SCOPED_TRACE(testing::Message() << C.P.X << ", " << C.P.Y);
        EXPECT_EQ(Box.Contains(C.P), C.Contains);
    }

    // Empty means no point in the closed ranges: a single point or a line is not empty.
    struct TGrowCase {
        double Margin;
        TBoundsD Expected;
        bool Empty;
    };
    // A negative margin shrinks the box from both sides. At -2.5 the height of 5 is used up
    // exactly and a line at Y = 2.5 remains, which is not empty; at -3 MinY is 3 and MaxY is 2, so
    // it is empty although X still has a range.
    const std::vector<TGrowCase> GrowCases = {
        {0, {0, 0, 10, 5, true}, false},
        {1, {-1, -1, 11, 6, true}, false},
        {0.25, {-0.25, -0.25, 10.25, 5.25, true}, false},
        {-2.5, {2.5, 2.5, 7.5, 2.5, true}, false},
        {-3, {3, 3, 7, 2, true}, true},
        {-6, {6, 6, 4, -1, true}, true},
    };
    for (const auto& C : GrowCases) {
        SCOPED_TRACE(C.Margin);
        const TBoundsD G = Box.Grown(C.Margin);
        EXPECT_EQ(G.MinX, C.Expected.MinX);
        EXPECT_EQ(G.MinY, C.Expected.MinY);
        EXPECT_EQ(G.MaxX, C.Expected.MaxX);
        EXPECT_EQ(G.MaxY, C.Expected.MaxY);
        // Shrinking past nothing leaves Valid set, so a caller that shrinks a box has to ask
        // IsEmpty as well.
        EXPECT_TRUE(G.Valid);
        EXPECT_EQ(G.IsEmpty(), C.Empty);
    }
    // Growing an unset box must not turn its zero sides into a real box around the origin.
    EXPECT_FALSE(TBoundsD{}.Grown(1).Valid);
    // One reversed axis is enough to make a box empty, whichever axis it is; the last of these
    // three is a single point and holds it.
    EXPECT_TRUE((TBoundsD{1, 0, 0, 5, true}).IsEmpty());
    EXPECT_TRUE((TBoundsD{0, 1, 5, 0, true}).IsEmpty());
    EXPECT_FALSE((TBoundsD{2, 3, 2, 3, true}).IsEmpty());

    struct TArithmeticCase {
        const char* Name;
        TPointD Got;
        TPointD Expected;
    };
    // The coordinates are sums of powers of two, so the results are exact and can be compared with
    // EXPECT_EQ.
    const TPointD A{1.5, -2}, B{0.25, 4};
    const std::vector<TArithmeticCase> ArithmeticCases = {
        {"A + B", A + B, {1.75, 2}},
        {"B + A", B + A, {1.75, 2}},
        {"A - B", A - B, {1.25, -6}},
        {"B - A", B - A, {-1.25, 6}},
        {"A * 2", A * 2.0, {3, -4}},
        {"B * -0.5", B * -0.5, {-0.125, -2}},
        {"A * 2 - B", A * 2.0 - B, {2.75, -8}},
    };
    for (const auto& C : ArithmeticCases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(C.Got.X, C.Expected.X);
        EXPECT_EQ(C.Got.Y, C.Expected.Y);
    }
}

TEST(NestTypes, GuardsCheckFinitenessBeforeRangeAndXBeforeY) {
    struct TCase {
        TPointD P;
        std::string Message;
    };
    // The order shows in points with two faults. For {2e6, NaN} X is out of range, yet the message
    // names Y, so both coordinates are tested for finiteness before either is tested for range.
    // DBL_MAX is finite and therefore gets the range message. The limit itself is accepted, and
    // 1e-7 beyond it is refused.
    const std::vector<TCase> Cases = {
        {{1000000, -1000000}, "<no error>"},
        {{-1000000, 1000000}, "<no error>"},
        {{0, -0.0}, "<no error>"},
        {{1000000.5, 0}, MsgRange},
        {{0, -1000000.0000001}, MsgRange},
        {{DBL_MAX, 0}, MsgRange},
        {{NaN, 0}, Finite("X")},
        {{NaN, 2e6}, Finite("X")},
        {{2e6, NaN}, Finite("Y")},
        {{0, -Inf}, Finite("Y")},
        {{Inf, NaN}, Finite("X")},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.P.X << ", " << C.P.Y);
        EXPECT_EQ(ErrorOf([&] { EnsureCoordinate(C.P); }), C.Message);
    }
    // The caller's name is put into the message unchanged, including non-ASCII letters.
    EXPECT_EQ(ErrorOf([] { EnsureFinite(NaN, "Offset"); }), Finite("Offset"));
    EXPECT_EQ(ErrorOf([] { EnsureFinite(-Inf, "Açı"); }), Finite("Açı"));
    // EnsureFinite has no range check: a huge finite number passes, so coordinates need
    // EnsureCoordinate.
    EXPECT_EQ(ErrorOf([] { EnsureFinite(DBL_MAX, "X"); }), "<no error>");
}

TEST(Polygon, Distances) {
    EXPECT_EQ(PointDistance({0, 0}, {3, 4}), 5.0);
    // No intermediate overflow for values far beyond the coordinate range.
    EXPECT_NEAR(PointDistance({1e300, 0}, {0, 1e300}) / 1e300, std::sqrt(2.0), 1e-15);

    // Distance to the segment, not to its infinite line: (-3, 4) is 4 from the line through A and
    // B but 5 from A, the nearest point of the segment. When A and B coincide there is no
    // direction to project on, and the distance to that point is expected.
    struct TCase {
        TPointD P, A, B;
        double Want;
    };
    const std::vector<TCase> Cases = {
        {{5, 3}, {0, 0}, {10, 0}, 3.0},    // projection inside
        {{-3, 4}, {0, 0}, {10, 0}, 5.0},   // clamped to A
        {{13, -4}, {0, 0}, {10, 0}, 5.0},  // clamped to B
        {{3, 4}, {0, 0}, {0, 0}, 5.0},     // degenerate segment: distance to A
        {{5, 0}, {0, 0}, {10, 0}, 0.0},    // on the segment
    };
    for (const auto& C : Cases) EXPECT_DOUBLE_EQ(PointSegmentDistance(C.P, C.A, C.B), C.Want);

    // The sign gives the turn from the first point: positive when the third lies left of the line
    // to the second, negative on the right, zero in line. The size is twice the triangle's area,
    // so 1.0 for a triangle of 0.5.
    EXPECT_EQ(Cross({0, 0}, {1, 0}, {0, 1}), 1.0);
    EXPECT_EQ(Cross({0, 0}, {0, 1}, {1, 0}), -1.0);
    EXPECT_EQ(Cross({1, 1}, {2, 2}, {3, 3}), 0.0);
}

TEST(Polygon, SegmentDistance) {
    struct TCase {
        const char* Name;
        TPointD A1, A2, B1, B2;
        double Want;
    };
    // In the right-angle crossing the end points are 5 away from the other segment, so taking the
    // least end point distance would give 5; crossing has to be detected separately. When the
    // segments do not meet, an end point is nearest: in the skew case (1, 0) to (4, 4) is a 3-4-5
    // triangle.
    const std::vector<TCase> Cases = {
        {"right-angle crossing", {0, 0}, {10, 0}, {5, -5}, {5, 5}, 0.0},
        {"oblique crossing away from end points", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 0.0},
        {"parallel 2 mm apart", {0, 0}, {10, 0}, {0, 2}, {10, 2}, 2.0},
        {"meeting at an end point", {0, 0}, {10, 0}, {10, 0}, {10, 5}, 0.0},
        {"end point on the other segment", {0, 0}, {10, 0}, {4, 0}, {4, 7}, 0.0},
        {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, 0.0},
        {"collinear with a gap", {0, 0}, {10, 0}, {13, 0}, {20, 0}, 3.0},
        {"end point nearest the other's interior", {0, 0}, {10, 0}, {5, 1}, {5, 8}, 1.0},
        {"skew, end points nearest", {0, 0}, {1, 0}, {4, 4}, {5, 9}, 5.0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_DOUBLE_EQ(SegmentDistance(C.A1, C.A2, C.B1, C.B2), C.Want);
        // Swaps the two segments and also reverses the second one, so neither the argument order
        // nor the drawing direction may matter.
        EXPECT_DOUBLE_EQ(SegmentDistance(C.B2, C.B1, C.A1, C.A2), C.Want);  // symmetric
    }
}

TEST(Polygon, SignedAreaAndBounds) {
    const TPolygonD Ccw = Rect(0, 0, 10, 10);
    TPolygonD Cw = Ccw;
    // The same corners in the opposite order: the size stays and the sign turns, which is how
    // orientation is read from the area.
    std::reverse(Cw.Points.begin(), Cw.Points.end());
    EXPECT_EQ(PolygonSignedArea(Ccw), 100.0);
    EXPECT_EQ(PolygonSignedArea(Cw), -100.0);
    // Fewer than three points enclose nothing and give zero instead of an error.
    EXPECT_EQ(PolygonSignedArea(MakePolygon({{0, 0}, {5, 5}}, true)), 0.0);
    EXPECT_EQ(PolygonSignedArea(MakePolygon({}, true)), 0.0);
    // The fan from the first point is exact far from the origin.
    EXPECT_EQ(PolygonSignedArea(Rect(999990, -1000000, 10, 10)), 100.0);

    // No points means an invalid box with zero sides, not an error.
    const TBoundsD Empty = PolygonBounds(MakePolygon({}, true));
    EXPECT_FALSE(Empty.Valid);
    EXPECT_EQ(Empty.MinX, 0.0);
    EXPECT_EQ(Empty.MinY, 0.0);
    EXPECT_EQ(Empty.MaxX, 0.0);
    EXPECT_EQ(Empty.MaxY, 0.0);

    const TBoundsD B = PolygonBounds(MakePolygon({{3, -2}, {-1, 7}, {5, 1}}, false));
    EXPECT_TRUE(B.Valid);
    EXPECT_EQ(B.MinX, -1.0);
    EXPECT_EQ(B.MinY, -2.0);
    EXPECT_EQ(B.MaxX, 5.0);
    EXPECT_EQ(B.MaxY, 7.0);

    // One point is enough for a valid box of zero size; validity depends on having a point, not on
    // having an area.
    const TBoundsD One = PolygonBounds(MakePolygon({{4, 6}}, true));
    EXPECT_TRUE(One.Valid);
    EXPECT_EQ(One.MinX, 4.0);
    EXPECT_EQ(One.MaxY, 6.0);

    // The bounds also act as a check of their input: points are guarded in order, so in the second
    // call the NaN of the second point is reported and the out-of-range third point is not
    // reached.
    EXPECT_EQ(ErrorOf([] { PolygonBounds(MakePolygon({{0, 0}, {1000001, 0}}, true)); }), MsgRange);
    EXPECT_EQ(ErrorOf([] { PolygonBounds(MakePolygon({{0, 0}, {0, NaN}, {2e6, 0}}, true)); }), Finite("Y"));
}

TEST(Polygon, PointInPolygon) {
    const TPolygonD Square = Rect(0, 0, 10, 10);
    TPolygonD Clockwise = Square;
    std::reverse(Clockwise.Points.begin(), Clockwise.Points.end());
    // An L shape: the notch (5..10, 5..10) is outside.
    const TPolygonD L = MakePolygon({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}, false);
    struct TCase {
        const char* Name;
        TPointD P;
        const TPolygonD* Polygon;
        int Want;
    };
    // The boundary is a band of GeometryEpsilon (1e-7) on both sides of an edge: 5e-8 away counts
    // as on it, 2e-7 as off it. The point (-5, 10) is level with the whole top edge, where a test
    // that counts edge crossings has to avoid counting shared corners twice. Orientation must not
    // change the answer, hence the clockwise copies.
    const std::vector<TCase> Cases = {
        {"centre", {5, 5}, &Square, plInside},
        {"5e-8 outside an edge", {10 + 5e-8, 5}, &Square, plOnBoundary},
        {"2e-7 outside an edge", {10 + 2e-7, 5}, &Square, plOutside},
        {"5e-8 inside an edge", {5, 10 - 5e-8}, &Square, plOnBoundary},
        {"vertex", {10, 10}, &Square, plOnBoundary},
        {"outside", {15, 5}, &Square, plOutside},
        {"outside level with a vertex", {-5, 10}, &Square, plOutside},
        {"clockwise centre", {5, 5}, &Clockwise, plInside},
        {"clockwise vertex", {0, 0}, &Clockwise, plOnBoundary},
        {"L arm", {2, 8}, &L, plInside},
        {"L notch", {8, 8}, &L, plOutside},
        {"L reflex corner", {5, 5}, &L, plOnBoundary},
        {"open flag is ignored: closing edge", {0, 5}, &L, plOnBoundary},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(PointInPolygon(C.P, *C.Polygon), C.Want);
    }
    // An empty polygon contains nothing, but the last check of this test shows that the point is
    // still guarded before that answer is given.
    EXPECT_EQ(PointInPolygon({0, 0}, MakePolygon({}, true)), plOutside);
    EXPECT_EQ(ErrorOf([&] { PointInPolygon({NaN, 0}, Square); }), Finite("X"));
    EXPECT_EQ(ErrorOf([&] { PointInPolygon({0, 1e7}, Square); }), MsgRange);
    EXPECT_EQ(ErrorOf([&] { PointInPolygon({0, 1e7}, MakePolygon({}, true)); }), MsgRange);
}

TEST(Polygon, PointInRegionAndRegionArea) {
    const TPolygonRegion R = FrameWithIsland();
    struct TCase {
        const char* Name;
        TPointD P;
        int Want;
    };
    // Nesting decides: (30, 30) is inside the outer contour and the hole, so outside the material,
    // while (50, 50) is inside the island too and is material again. A point on a hole's or an
    // island's edge is on the boundary, not inside or outside.
    const std::vector<TCase> Cases = {
        {"material of the frame", {10, 10}, plInside},
        {"in the hole", {30, 30}, plOutside},
        {"on the island", {50, 50}, plInside},
        {"on the hole's boundary", {25, 50}, plOnBoundary},
        {"on the island's boundary", {45, 47}, plOnBoundary},
        {"outside everything", {150, 50}, plOutside},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(PointInRegion(C.P, R), C.Want);
    }
    EXPECT_EQ(PointInRegion({1, 1}, TPolygonRegion{}), plOutside);
    // An empty region has no contour to test, yet a bad point must still be refused.
    EXPECT_EQ(ErrorOf([] { PointInRegion({Inf, 0}, TPolygonRegion{}); }), Finite("X"));

    TPolygonRegion NoIsland = R;
    // The island is the last contour, so removing it leaves the frame: 10000 - 2500 = 7500.
    NoIsland.Contours.pop_back();
    EXPECT_EQ(RegionArea(NoIsland), 7500.0);
    EXPECT_EQ(RegionArea(R), 7600.0);
    EXPECT_EQ(RegionArea(TPolygonRegion{}), 0.0);
    // Only IsHole decides the sign, whatever the stored orientation.
    TPolygonRegion Flipped = R;
    // Reversing the points turns the sign of each signed area; the region's area must not follow,
    // since holes are subtracted by their flag.
    for (auto& C : Flipped.Contours) std::reverse(C.Polygon.Points.begin(), C.Polygon.Points.end());
    EXPECT_EQ(RegionArea(Flipped), 7600.0);
}

TEST(Polygon, RegionToPolygonsCopiesEveryContourAsClosed) {
    TPolygonRegion R = FrameWithIsland();
    // Opens the hole's outline in the source, so the loop shows that the flag is set in the copy
    // and not carried over.
    R.Contours[1].Polygon.Closed = false;
    const TPolygonArray Out = RegionToPolygons(R);
    ASSERT_EQ(Out.size(), 3u);
    // Contour and point order must be kept, since callers match the copies to the region by index;
    // the coordinates are compared exactly.
    for (size_t K = 0; K < Out.size(); ++K) {
        EXPECT_TRUE(Out[K].Closed);
        ASSERT_EQ(Out[K].Points.size(), R.Contours[K].Polygon.Points.size());
        for (size_t I = 0; I < Out[K].Points.size(); ++I) {
            EXPECT_EQ(Out[K].Points[I].X, R.Contours[K].Polygon.Points[I].X);
            EXPECT_EQ(Out[K].Points[I].Y, R.Contours[K].Polygon.Points[I].Y);
        }
    }
    EXPECT_TRUE(RegionToPolygons(TPolygonRegion{}).empty());
}

TEST(Polygon, TranslatePolygon) {
    const TPolygonD Open = Rect(0, 0, 10, 10, false);
    // The upper right corner (10, 10) moves to (15, 7), and an open polygon stays open.
    const TPolygonD T = TranslatePolygon(Open, 5, -3);
    EXPECT_FALSE(T.Closed);
    ASSERT_EQ(T.Points.size(), 4u);
    EXPECT_EQ(T.Points[2].X, 15.0);
    EXPECT_EQ(T.Points[2].Y, 7.0);
    EXPECT_EQ(Open.Points[2].X, 10.0);  // input untouched

    struct TCase {
        const char* Name;
        TPolygonD Polygon;
        double DX, DY;
        std::string Message;
    };
    // The offsets are checked before the points, so a NaN offset is refused even with no points to
    // move. Then each point is checked before and after its move: 2e6 - 1.5e6 would land in range
    // but the source point is refused, and a first point moved to 2e6 is reported before the NaN
    // in the second is seen. Landing on the limit, 999990 + 10, is accepted.
    const std::vector<TCase> Cases = {
        {"NaN DX", Open, NaN, 0, Finite("DX")},
        {"infinite DY", Open, 0, Inf, Finite("DY")},
        {"NaN DX on an empty polygon", MakePolygon({}, true), NaN, NaN, Finite("DX")},
        {"moved beyond the range", Open, 999995, 0, MsgRange},
        {"moved exactly onto the limit", Open, 999990, -1000000, "<no error>"},
        {"source point checked first", MakePolygon({{2e6, 0}}, true), -1.5e6, 0, MsgRange},
        {"an earlier moved point before a later NaN", MakePolygon({{0, 0}, {NaN, 0}}, true), 2e6, 0, MsgRange},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(ErrorOf([&] { TranslatePolygon(C.Polygon, C.DX, C.DY); }), C.Message);
    }
}

TEST(Polygon, RotatePolygon) {
    const TPolygonD P = MakePolygon({{1, 0}}, true);
    const TPolygonD Q = RotatePolygon(P, 90, {0, 0});
    EXPECT_TRUE(Q.Closed);
    // A quarter turn is exact: no residue of cos(pi / 2) is left in X.
    EXPECT_EQ(Q.Points[0].X, 0.0);
    EXPECT_EQ(Q.Points[0].Y, 1.0);

    // About another centre, counter-clockwise for positive angles, the angle not reduced to a range.
    const TPolygonD Sq = Rect(10, 10, 2, 2);
    // 450 and -270 are 90 plus and minus a full turn, so the three must agree. Points[1] is (12,
    // 10), 2 right of the centre, and a quarter turn puts it 2 above, at (10, 12). A rotation
    // keeps the orientation, so the area stays positive.
    for (double Angle : {90.0, 450.0, -270.0}) {
        SCOPED_TRACE(Angle);
        const TPolygonD R = RotatePolygon(Sq, Angle, {10, 10});
        EXPECT_NEAR(R.Points[1].X, 10.0, 1e-12);
        EXPECT_NEAR(R.Points[1].Y, 12.0, 1e-12);
        EXPECT_NEAR(PolygonSignedArea(R), 4.0, 1e-12);
    }

    struct TCase {
        const char* Name;
        TPolygonD Polygon;
        double Angle;
        TPointD Center;
        std::string Message;
    };
    // The angle is checked even when there are no points. The result is guarded as well as the
    // input: (1000000, 1000000) is allowed, but 45 degrees takes it to a Y of about 1414214. An
    // angle of 0 does not skip the guard on the points.
    const std::vector<TCase> Cases = {
        {"NaN angle", Sq, NaN, {0, 0}, Finite("Açı")},
        {"NaN angle on an empty polygon", MakePolygon({}, true), NaN, {0, 0}, Finite("Açı")},
        {"NaN centre", Sq, 30, {NaN, 0}, Finite("X")},
        {"centre beyond the range", Sq, 30, {0, 1e7}, MsgRange},
        {"corner rotated beyond the range", MakePolygon({{1000000, 1000000}}, true), 45, {0, 0}, MsgRange},
        {"point beyond the range", MakePolygon({{0, 0}, {0, -2e6}}, true), 0, {0, 0}, MsgRange},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(ErrorOf([&] { RotatePolygon(C.Polygon, C.Angle, C.Center); }), C.Message);
    }
}

TEST(Polygon, MirrorPolygon) {
    const TPolygonD Ccw = Rect(1, 0, 10, 10);
    // Mirrors about the vertical line at the given X, so x becomes 2 * axis - x and Y stays.
    const TPolygonD M = MirrorPolygon(Ccw, 0);
    ASSERT_EQ(M.Points.size(), 4u);
    for (size_t I = 0; I < 4; ++I) {
        EXPECT_EQ(M.Points[I].X, -Ccw.Points[I].X);
        EXPECT_EQ(M.Points[I].Y, Ccw.Points[I].Y);
    }
    // The points keep their order, so mirroring turns a counter-clockwise outline into a clockwise
    // one; code that relies on orientation must allow for that.
    EXPECT_EQ(PolygonSignedArea(M), -100.0);
    EXPECT_TRUE(M.Closed);
    // The first corner is at X = 1, so about the axis 5 it lands at 2 * 5 - 1 = 9.
    EXPECT_EQ(MirrorPolygon(Ccw, 5).Points[0].X, 9.0);

    EXPECT_EQ(ErrorOf([&] { MirrorPolygon(Ccw, NaN); }), Finite("Aynalama ekseni"));
    // The source point and the axis are both in range, but the mirrored X would be 2 * 600000 +
    // 1000000 = 2200000.
    EXPECT_EQ(ErrorOf([&] { MirrorPolygon(MakePolygon({{-1000000, 0}}, true), 600000); }), MsgRange);
    EXPECT_EQ(ErrorOf([&] { MirrorPolygon(MakePolygon({{0, Inf}}, true), 0); }), Finite("Y"));
}

TEST(NestModels, TransformRegionKeepsTheTreeAndMovesHolesWithTheirOuter) {
    const TPolygonRegion R = FrameWithIsland();
    const TPolygonRegion Copy = R;
    // Turns about the origin first and moves afterwards; the other order would turn the offset
    // (200, 10) as well.
    const TPolygonRegion T = TransformRegion(R, 90, {200, 10});
    ASSERT_EQ(T.Contours.size(), R.Contours.size());
    // Parent, depth and hole flag are compared by index, so the contours must also stay in their
    // order.
    for (size_t K = 0; K < R.Contours.size(); ++K) {
        SCOPED_TRACE(K);
        EXPECT_EQ(T.Contours[K].ParentIndex, R.Contours[K].ParentIndex);
        EXPECT_EQ(T.Contours[K].Depth, R.Contours[K].Depth);
        EXPECT_EQ(T.Contours[K].IsHole, R.Contours[K].IsHole);
        EXPECT_EQ(T.Contours[K].Polygon.Closed, R.Contours[K].Polygon.Closed);
        // (x, y) -> (-y, x) -> (200 - y, 10 + x), vertex by vertex.
        ASSERT_EQ(T.Contours[K].Polygon.Points.size(), R.Contours[K].Polygon.Points.size());
        for (size_t I = 0; I < R.Contours[K].Polygon.Points.size(); ++I) {
            const TPointD& S = R.Contours[K].Polygon.Points[I];
            const TPointD& D = T.Contours[K].Polygon.Points[I];
            EXPECT_NEAR(D.X, 200 - S.Y, 1e-12);
            EXPECT_NEAR(D.Y, 10 + S.X, 1e-12);
        }
        // Input untouched.
        EXPECT_EQ(R.Contours[K].Polygon.Points[0].X, Copy.Contours[K].Polygon.Points[0].X);
    }
    EXPECT_NEAR(RegionArea(T), 7600.0, 1e-9);
    // The hole, 25 to 75 on both axes, lands on X 125 to 175 and Y 35 to 85, and the island on Y
    // 55 to 65. So (150, 40) is in the hole below the island, while (150, 20) is in the frame,
    // whose lower band now runs from Y = 10 to 35.
    EXPECT_EQ(PointInRegion({150, 40}, T), plOutside);  // the hole moved with the frame
    EXPECT_EQ(PointInRegion({150, 20}, T), plInside);

    // The tree survives a rebuild from the transformed polygons.
    const TPolygonRegion Rebuilt = BuildRegion(RegionToPolygons(T));
    for (size_t K = 0; K < R.Contours.size(); ++K) EXPECT_EQ(Rebuilt.Contours[K].Depth, R.Contours[K].Depth);

    EXPECT_EQ(ErrorOf([&] { TransformRegion(R, NaN, {0, 0}); }), Finite("Açı"));
    // The offset is checked under the names DX and DY, the same ones TranslatePolygon reports.
    EXPECT_EQ(ErrorOf([&] { TransformRegion(R, 0, {0, NaN}); }), Finite("DY"));
    // The far corner would come to 999950 + 100 = 1000050, just past the limit, although the
    // offset itself is in range.
    EXPECT_EQ(ErrorOf([&] { TransformRegion(R, 0, {999950, 0}); }), MsgRange);
    EXPECT_TRUE(TransformRegion(TPolygonRegion{}, 30, {1, 1}).Contours.empty());
}

TEST(NestModels, RegionBounds) {
    EXPECT_FALSE(RegionBounds(TPolygonRegion{}).Valid);

    TPolygonRegion R;
    R.Contours.resize(3);
    R.Contours[0].Polygon = MakePolygon({}, true);  // no points: skipped
    R.Contours[1].Polygon = Rect(5, -5, 10, 10);
    R.Contours[2].Polygon = Rect(-20, 0, 1, 30);
    // The sides come from different contours: the left and top from the third, the bottom and
    // right from the second. The empty first contour must not pull the box to the origin.
    const TBoundsD B = RegionBounds(R);
    EXPECT_TRUE(B.Valid);
    EXPECT_EQ(B.MinX, -20.0);
    EXPECT_EQ(B.MinY, -5.0);
    EXPECT_EQ(B.MaxX, 15.0);
    EXPECT_EQ(B.MaxY, 30.0);

    // Contours without points count as no contours: the box stays invalid with zero sides.
    TPolygonRegion OnlyEmpty;
    OnlyEmpty.Contours.resize(2);
    const TBoundsD E = RegionBounds(OnlyEmpty);
    EXPECT_FALSE(E.Valid);
    EXPECT_EQ(E.MinX + E.MinY + E.MaxX + E.MaxY, 0.0);

    // A bad point in the last contour must still be found after valid contours have been merged.
    R.Contours[2].Polygon.Points[1].Y = NaN;
    EXPECT_EQ(ErrorOf([&] { RegionBounds(R); }), Finite("Y"));
}

TEST(NestModels, SolidRegionKeepsOnlyOuterContours) {
    // Drops the island as well as the hole: the filled outer contour already covers it, so keeping
    // it would count its area twice. The result is the full 100 x 100.
    const TPolygonRegion S = SolidRegion(FrameWithIsland());
    ASSERT_EQ(S.Contours.size(), 1u);
    EXPECT_EQ(S.Contours[0].Depth, 0);
    EXPECT_EQ(RegionArea(S), 10000.0);

    // Two separate frames keep both outer contours, 100 each, and lose their holes.
    const TPolygonRegion Two =
        SolidRegion(BuildRegion({Rect(0, 0, 10, 10), Rect(2, 2, 2, 2), Rect(20, 0, 10, 10), Rect(22, 2, 3, 3)}));
    ASSERT_EQ(Two.Contours.size(), 2u);
    EXPECT_EQ(RegionArea(Two), 200.0);
    EXPECT_TRUE(SolidRegion(TPolygonRegion{}).Contours.empty());

    // A region assembled by hand is rebuilt, so a broken outline is refused, not passed on.
    TPolygonRegion Broken;
    Broken.Contours.resize(1);
    // The corners are listed so that edge 0, (0, 0) to (10, 10), and edge 2, (0, 10) to (10, 0),
    // cross at (5, 5). The message names the two edges by their zero-based index.
    Broken.Contours[0].Polygon = MakePolygon({{0, 0}, {10, 10}, {0, 10}, {10, 0}}, true);
    EXPECT_EQ(ErrorOf([&] { SolidRegion(Broken); }), "Kontur kendiyle kesişiyor veya temas ediyor: kenar 0 / 2.");
}
