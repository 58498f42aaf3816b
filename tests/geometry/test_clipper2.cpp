// The Clipper2-style adapter: areas of boolean results under each fill rule, offsets with scaled
// arc tolerance, Minkowski sums, simplification, triangulation, rounding to the decimal grid and
// the errors for precision and range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "geometry/uClipper2.h"


using namespace tess::Clipper2;

namespace {

const double Pi = 3.14159265358979323846;

// The corners run counter-clockwise when X0 < X1 and Y0 < Y1, so Area is positive: Rect(0, 0, 10,
// 10) gives +100. Tests that need a hole or a clockwise outline pass the result through Reversed.
PathD Rect(double X0, double Y0, double X1, double Y1) { return {{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}}; }

// Works on a by-value copy, so the caller's path keeps its order. Reversing the vertices flips the
// sign of the signed area and leaves the shape alone.
PathD Reversed(PathD P) {
    std::reverse(P.begin(), P.end());
    return P;
}

// L-shape of area 300: a 20 x 10 foot with a 10 x 10 column on its left half.
PathD LShape() { return {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}; }

// Adds magnitudes path by path, so opposite orientations cannot cancel and a sum of zero means
// that no path encloses area. A hole adds to the total as well: a 100 outline with a 36 hole gives
// 136, so this is no substitute for Area on regions with holes.
double AbsAreaSum(const PathsD& Paths) {
    double Sum = 0.0;
    for (const PathD& P : Paths) Sum += std::fabs(Area(P));
    return Sum;
}

// Returns the message of an EClipper2Error, or a marker text when Proc finishes normally, so that
// both outcomes can be compared as strings. An exception of another type is not caught here and
// fails the calling test.
template <typename F>
std::string Clipper2ErrorOf(F Proc) {
    try {
        Proc();
    } catch (const EClipper2Error& E) {
        return E.Message();
    }
    return "<no error>";
}

// ---------------------------------------------------------------------------------------------
// Booleans

struct TBooleanCase {
    const char* Name;
    // One signature for every operation, so a single loop can run them all; the first argument is
    // the subject list, the second the clip list.
    std::function<PathsD(const PathsD&, const PathsD&)> Op;
    double ExpectedArea;
};

TEST(Clipper2Boolean, AreasOfOverlappingSquares) {
    // The squares share the strip from x = 5 to 10, which is 5 x 10 = 50. That gives 100 + 100 -
    // 50 = 150 for the union, 100 - 50 = 50 for the difference and 150 - 50 = 100 for the xor.
    const PathsD A{Rect(0, 0, 10, 10)}, B{Rect(5, 0, 15, 10)};
    const std::vector<TBooleanCase> Cases = {
        {"union", [](auto& S, auto& C) { return Union(S, C, FillRule::NonZero, 6); }, 150.0},
        {"intersect", [](auto& S, auto& C) { return Intersect(S, C, FillRule::NonZero, 6); }, 50.0},
        {"difference", [](auto& S, auto& C) { return Difference(S, C, FillRule::NonZero, 6); }, 50.0},
        {"xor", [](auto& S, auto& C) { return Xor(S, C, FillRule::NonZero, 6); }, 100.0},
        {"union of subjects", [](auto& S, auto& C) {
             // With both squares in one subject list, the shared strip has winding number two.
             // NonZero still fills it once, so the area must match the two-operand union.
             PathsD All = S;
             All.insert(All.end(), C.begin(), C.end());
             return Union(All, FillRule::NonZero, 6);
         }, 150.0},
    };
    for (const auto& C : Cases) {
        const PathsD R = C.Op(A, B);
        EXPECT_NEAR(Area(R), C.ExpectedArea, 1e-9) << C.Name;
        // None of these five results encloses a hole, so each returned path is an outer one and
        // must have positive area. A case whose result has a hole would need a different check.
        for (const PathD& P : R) EXPECT_GT(Area(P), 0.0) << C.Name << ": outer paths are counter-clockwise";
    }
}

TEST(Clipper2Boolean, FillRulesOnNestedSquares) {
    // An 8 x 8 square inside a 10 x 10 one; the inner square either in the same or the opposite sense.
    const PathD Outer = Rect(0, 0, 10, 10);
    const PathD InnerSame = Rect(1, 1, 9, 9);
    struct TCase {
        const char* Name;
        PathsD Input;
        FillRule Rule;
        double Expected;
    };
    // The expected areas follow from winding numbers. In the same sense the inner square has
    // winding 2: even-odd leaves it out (100 - 64 = 36), while non-zero and positive fill it
    // (100). In the opposite sense it has 1 - 1 = 0 and becomes a hole. Positive fills only
    // windings above zero and negative only those below, so an outline of the wrong sense
    // vanishes.
    const std::vector<TCase> Cases = {
        {"even-odd, same sense", {Outer, InnerSame}, FillRule::EvenOdd, 36.0},
        {"non-zero, same sense", {Outer, InnerSame}, FillRule::NonZero, 100.0},
        {"non-zero, opposite sense", {Outer, Reversed(InnerSame)}, FillRule::NonZero, 36.0},
        {"positive, counter-clockwise", {Outer}, FillRule::Positive, 100.0},
        {"positive, clockwise", {Reversed(Outer)}, FillRule::Positive, 0.0},
        {"negative, clockwise", {Reversed(Outer)}, FillRule::Negative, 100.0},
        {"negative, counter-clockwise", {Outer}, FillRule::Negative, 0.0},
        {"positive, winding two inside", {Outer, InnerSame}, FillRule::Positive, 100.0},
    };
    for (const auto& C : Cases) {
        const PathsD R = Union(C.Input, C.Rule, 6);
        // Area over a path list is signed, so a hole subtracts itself: 100 + (-64) = 36. The
        // clockwise input under the negative rule is expected as +100, so the result's orientation
        // does not follow the input's.
        EXPECT_NEAR(Area(R), C.Expected, 1e-9) << C.Name;
    }
}

TEST(Clipper2Boolean, HoleComesBackClockwise) {
    const PathsD R = Union({Rect(0, 0, 10, 10), Rect(2, 2, 8, 8)}, FillRule::EvenOdd, 6);
    ASSERT_EQ(R.size(), 2u);
    // Sorting the signed areas makes the check independent of the order in which the two paths are
    // returned; the hole, being negative, always comes first.
    std::vector<double> Areas{Area(R[0]), Area(R[1])};
    std::sort(Areas.begin(), Areas.end());
    EXPECT_NEAR(Areas[0], -36.0, 1e-9);
    EXPECT_NEAR(Areas[1], 100.0, 1e-9);
}

TEST(Clipper2Boolean, EmptyOperands) {
    const PathsD Square{Rect(0, 0, 10, 10)};
    EXPECT_TRUE(Union(PathsD{}, FillRule::NonZero).empty());
    EXPECT_TRUE(Union(PathsD{}, PathsD{}, FillRule::EvenOdd).empty());
    EXPECT_TRUE(Intersect(Square, PathsD{}, FillRule::EvenOdd, 6).empty());
    EXPECT_TRUE(Intersect(PathsD{}, Square, FillRule::EvenOdd, 6).empty());
    // An empty operand acts as the empty set: union and xor give back the other operand, and a
    // difference with nothing to subtract leaves the subject whole. The xor line puts the empty
    // list on the subject side, so both positions are covered.
    EXPECT_NEAR(Area(Union(Square, PathsD{}, FillRule::EvenOdd, 6)), 100.0, 1e-9);
    EXPECT_NEAR(Area(Difference(Square, PathsD{}, FillRule::EvenOdd, 6)), 100.0, 1e-9);
    EXPECT_NEAR(Area(Xor(PathsD{}, Square, FillRule::EvenOdd, 6)), 100.0, 1e-9);
    // Degenerate paths (fewer than three points, no area) contribute nothing.
    EXPECT_TRUE(Union(PathsD{{{0, 0}, {5, 5}}, PathD{}}, FillRule::NonZero, 6).empty());
}

TEST(Clipper2Boolean, TouchingSquaresHaveNoIntersection) {
    // A and B share only the edge x = 10, A and C only the corner (10, 10). Neither contact has
    // any area, so the intersection must be an empty list, not a path of zero area.
    const PathsD A{Rect(0, 0, 10, 10)}, B{Rect(10, 0, 20, 10)}, C{Rect(10, 10, 20, 20)};
    EXPECT_TRUE(Intersect(A, B, FillRule::EvenOdd, 8).empty());
    EXPECT_TRUE(Intersect(A, C, FillRule::EvenOdd, 8).empty());
    // One grid step of overlap at precision 8 is seen.
    const PathsD D{Rect(10 - 1e-8, 0, 20, 10)};
    // The overlap is 1e-8 wide and 10 high, an area of just 1e-7, so the test asks whether a path
    // exists and does not compare areas within a tolerance.
    EXPECT_FALSE(Intersect(A, D, FillRule::EvenOdd, 8).empty());
}

// ---------------------------------------------------------------------------------------------
// Rounding to the decimal grid, precision and range

TEST(Clipper2Precision, CoordinatesRoundToTheGrid) {
    struct TCase {
        double Value;
        int Precision;
        double Expected;
    };
    // Ties round away from zero: 0.125 at two decimals is 12.5 steps and becomes 13, and -0.125
    // becomes -13. A negative precision makes the grid coarser than one unit: at -1 the step is
    // 10, so 14 is 1.4 steps and goes to 10, while 15 is 1.5 steps and goes to 20.
    const std::vector<TCase> Cases = {
        {0.123456789, 2, 0.12}, {0.125, 2, 0.13},    {-0.125, 2, -0.13}, {0.5, 0, 1.0},   {-0.5, 0, -1.0},
        {0.4999, 0, 0.0},       {14.0, -1, 10.0},    {15.0, -1, 20.0},   {1.23456789, 8, 1.23456789},
        {0.0000004, 6, 0.0},    {0.0000006, 6, 0.000001},
    };
    for (const auto& C : Cases) {
        // The value is the lower-left corner of a large square, so it survives as a vertex.
        const PathsD R = Union({Rect(C.Value, C.Value, C.Value + 1000, C.Value + 1000)}, FillRule::NonZero, C.Precision);
        // This must come before the bounds are read: GetBounds of an empty list has its left edge
        // at 0, so a lost square would otherwise pass the cases that expect 0.0.
        ASSERT_FALSE(R.empty()) << C.Value << " @ " << C.Precision;
        const RectD B = GetBounds(R);
        EXPECT_NEAR(B.left, C.Expected, 1e-12) << C.Value << " @ " << C.Precision;
        EXPECT_NEAR(B.top, C.Expected, 1e-12) << C.Value << " @ " << C.Precision;
    }
}

TEST(Clipper2Precision, DefaultPrecisionIsTwoDecimals) {
    // The two corner values pin the default from both sides. At two decimals 0.004 drops to 0 and
    // 0.006 rises to 0.01; one decimal would turn both into 0, and three would keep both as they
    // are.
    const RectD B = GetBounds(Union({Rect(0.004, 0.006, 10, 10)}, FillRule::NonZero));
    EXPECT_DOUBLE_EQ(B.left, 0.0);
    EXPECT_DOUBLE_EQ(B.top, 0.01);
}

TEST(Clipper2Precision, PrecisionOutsideRangeRaises) {
    const PathsD Square{Rect(0, 0, 10, 10)};
    // Each entry fixes everything but the precision, so the same four probes run on every
    // operation that takes one. A new operation with a precision argument belongs in this list.
    const std::vector<std::function<void(int)>> Calls = {
        [&](int P) { Union(Square, FillRule::NonZero, P); },
        [&](int P) { Intersect(Square, Square, FillRule::NonZero, P); },
        [&](int P) { Difference(Square, Square, FillRule::NonZero, P); },
        [&](int P) { Xor(Square, Square, FillRule::NonZero, P); },
        [&](int P) { InflatePaths(Square, 1.0, JoinType::Round, EndType::Polygon, 2.0, P, 0.01); },
        [&](int P) { MinkowskiSum(Square[0], Square[0], true, P); },
        [&](int P) {
            PathsD T;
            Triangulate(Square, P, T);
        },
    };
    for (size_t I = 0; I < Calls.size(); ++I) {
        // The accepted range is -8 to 8 inclusive, so 9 and -9 are the nearest refused values and
        // 8 and -8 the last accepted ones.
        EXPECT_EQ(Clipper2ErrorOf([&] { Calls[I](9); }), PrecisionErrorMessage) << "call " << I;
        EXPECT_EQ(Clipper2ErrorOf([&] { Calls[I](-9); }), PrecisionErrorMessage) << "call " << I;
        EXPECT_EQ(Clipper2ErrorOf([&] { Calls[I](8); }), "<no error>") << "call " << I;
        // At -8 the grid step is 1e8, so the 10 x 10 square rounds to a single point. Losing the
        // whole shape to rounding is not an error; only the precision itself is checked.
        EXPECT_EQ(Clipper2ErrorOf([&] { Calls[I](-8); }), "<no error>") << "call " << I;
    }
}

TEST(Clipper2Precision, ValuesBeyondTheIntegerRangeRaise) {
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    // At 8 decimals 1e11 scales to 1e19, more than a 64-bit signed integer holds (about 9.22e18).
    // NaN needs its own entry because every ordered comparison with it is false, so a plain
    // "greater than the limit" test would let it through.
    const std::vector<PathD> Bad = {Rect(0, 0, 1e11, 1), Rect(-1e11, 0, 0, 1), Rect(0, 0, NaN, 1), Rect(0, 0, Inf, 1)};
    for (const PathD& P : Bad) {
        EXPECT_EQ(Clipper2ErrorOf([&] { Union({P}, FillRule::NonZero, 8); }), RangeErrorMessage);
        EXPECT_EQ(Clipper2ErrorOf([&] { MinkowskiSum(P, Rect(0, 0, 1, 1), true, 8); }), RangeErrorMessage);
    }
    // The offset distance is scaled like the coordinates, so a delta of 1e11 must be refused even
    // though the path itself is tiny.
    EXPECT_EQ(Clipper2ErrorOf([&] {
                  InflatePaths({Rect(0, 0, 1, 1)}, 1e11, JoinType::Round, EndType::Polygon, 2.0, 8, 0.01);
              }),
              RangeErrorMessage);
}

// Sheet coordinates reach +-1,000,000 mm; at the finest grid (8 decimals) they must stay exact.
TEST(Clipper2Precision, MillionMillimetreCoordinatesAtEightDecimals) {
    // Scaled by 1e8, a million becomes 1e14, still below 2^53 (about 9e15), so a double holds each
    // grid position exactly.
    const double M = 1000000.0;
    const PathsD A{Rect(-M, -M, M, M)}, B{Rect(M - 0.5, M - 0.25, M + 0.5, M + 0.25)};
    // B straddles A's right edge and top right corner: the overlap is 0.5 x 0.25 = 0.125, and the
    // rest of B's area of 0.5 adds 0.375 to the union.
    EXPECT_NEAR(Area(Intersect(A, B, FillRule::NonZero, 8)), 0.125, 1e-6);
    // Doubles near 4e12 are about 0.0005 apart, so the tolerance here has to be far wider than for
    // the small areas.
    EXPECT_NEAR(Area(Union(A, B, FillRule::NonZero, 8)), 4e12 + 0.375, 1e-2);
    // Minkowski sums add two such coordinates.
    const PathsD S = MinkowskiSum(Rect(-0.5, -0.5, 0.5, 0.5), Rect(M - 1, M - 1, M, M), true, 8);
    const RectD Bounds = GetBounds(S);
    EXPECT_DOUBLE_EQ(Bounds.right, M + 0.5);
    EXPECT_DOUBLE_EQ(Bounds.left, M - 1.5);
    EXPECT_NEAR(Area(S), 4.0, 1e-6);
    const PathsD Grown = InflatePaths(A, 1000.0, JoinType::Miter, EndType::Polygon, 2.0, 8, 0.01);
    EXPECT_NEAR(GetBounds(Grown).right, M + 1000.0, 1e-6);
}

// ---------------------------------------------------------------------------------------------
// Offsets

TEST(Clipper2Inflate, RoundGrowthOfASquare) {
    const PathsD Square{Rect(0, 0, 10, 10)};
    const PathsD R = InflatePaths(Square, 1.0, JoinType::Round, EndType::Polygon, 2.0, 6, 0.001);
    // Checked with ASSERT because R[0] is indexed further down.
    ASSERT_EQ(R.size(), 1u);
    const RectD B = GetBounds(R);
    EXPECT_NEAR(B.left, -1.0, 1e-6);
    EXPECT_NEAR(B.top, -1.0, 1e-6);
    EXPECT_NEAR(B.right, 11.0, 1e-6);
    EXPECT_NEAR(B.bottom, 11.0, 1e-6);
    // The corner arcs are inscribed polygons whose chords stay within the arc tolerance (in mm,
    // scaled with the coordinates): the lost area is at most the arc length times the tolerance.
    const double Exact = 100.0 + 40.0 + Pi;
    // The exact area is the square (100), four side strips of 10 x 1 (40) and four quarter circles
    // of radius 1 (Pi together). Inscribed arcs can only lose area, so the upper bound allows for
    // rounding alone.
    EXPECT_LE(Area(R), Exact + 1e-6);
    EXPECT_GE(Area(R), Exact - 2.0 * Pi * 0.001);
    for (const PointD& P : R[0]) {
        // Clamping a vertex to the square gives the nearest point of the square. That distance
        // must equal the offset on straight sides and corner arcs alike, within the rounding to
        // the 1e-6 grid.
        const double CX = std::clamp(P.x, 0.0, 10.0), CY = std::clamp(P.y, 0.0, 10.0);
        EXPECT_NEAR(std::hypot(P.x - CX, P.y - CY), 1.0, 2e-6);
    }
}

TEST(Clipper2Inflate, ArcToleranceControlsVertexCount) {
    const PathsD Square{Rect(0, 0, 10, 10)};
    const auto Count = [&](double Tol) { return InflatePaths(Square, 1.0, JoinType::Round, EndType::Polygon, 2.0, 6, Tol)[0].size(); };
    // By the formula given below, a full turn takes about 222 steps at 0.0001, 70 at 0.001 and 7
    // at 0.1, far enough apart for strict comparisons.
    const size_t Fine = Count(0.0001), Medium = Count(0.001), Coarse = Count(0.1);
    EXPECT_GT(Fine, Medium);
    EXPECT_GT(Medium, Coarse);
    // Tolerance 0.001 on radius 1 needs about pi / acos(1 - 0.001) ~ 70 steps per turn; an unscaled
    // tolerance (0.001 grid units) would need tens of thousands.
    EXPECT_LT(Medium, 200u);
    EXPECT_GT(Medium, 40u);
}

TEST(Clipper2Inflate, ShrinkJoinsAndZeroDelta) {
    const PathsD Square{Rect(0, 0, 10, 10)};
    struct TCase {
        const char* Name;
        double Delta;
        JoinType Join;
        bool Clockwise;
        double Expected;
        double Tolerance;
    };
    // Shrinking by 1 leaves 8 x 8 = 64 and mitred growth gives 12 x 12 = 144. Shrinking by 5 makes
    // opposite sides meet in the middle, so nothing may remain, not even a sliver; hence the zero
    // tolerance.
    const std::vector<TCase> Cases = {
        {"shrink by 1", -1.0, JoinType::Round, false, 64.0, 1e-6},
        {"shrink by 1, clockwise input", -1.0, JoinType::Round, true, 64.0, 1e-6},
        {"shrink by 5 (nothing left)", -5.0, JoinType::Round, false, 0.0, 0.0},
        {"shrink by 10", -10.0, JoinType::Round, false, 0.0, 0.0},
        {"miter growth", 1.0, JoinType::Miter, false, 144.0, 1e-6},
        {"miter growth, clockwise input", 1.0, JoinType::Miter, true, 144.0, 1e-6},
    };
    for (const auto& C : Cases) {
        const PathsD Input = C.Clockwise ? PathsD{Reversed(Square[0])} : Square;
        const PathsD R = InflatePaths(Input, C.Delta, C.Join, EndType::Polygon, 2.0, 6, 0.01);
        // The sign of delta decides between growing and shrinking whichever way the outline runs.
        // Magnitudes are compared, so the orientation of the returned path does not matter.
        EXPECT_NEAR(AbsAreaSum(R), C.Expected, C.Tolerance) << C.Name;
    }
    // A square join cuts each corner: more than the plain square, less than the mitred one.
    const double SquareJoin = Area(InflatePaths(Square, 1.0, JoinType::Square, EndType::Polygon, 2.0, 6, 0.01));
    // 140 is the square plus its four side strips with nothing at the corners, and 144 has the
    // corners filled completely; a square join must lie strictly between.
    EXPECT_GT(SquareJoin, 140.0);
    EXPECT_LT(SquareJoin, 144.0 - 1e-3);
    // Zero delta gives the input back untouched, not even rounded.
    const PathsD Odd{Rect(0.123456789, 0, 10, 10)};
    // At precision 2 a pass through the grid would turn 0.123456789 into 0.12, so the exact
    // comparison proves that the path skipped it.
    const PathsD Same = InflatePaths(Odd, 0.0, JoinType::Round, EndType::Polygon, 2.0, 2, 0.01);
    ASSERT_EQ(Same.size(), 1u);
    EXPECT_EQ(Same[0], Odd[0]);
}

TEST(Clipper2Inflate, HoleShrinksWhenMaterialGrows) {
    // Square with a 6 x 6 hole: growing by 1 leaves a 4 x 4 hole (with round corners outside only).
    const PathsD Region{Rect(0, 0, 10, 10), Reversed(Rect(2, 2, 8, 8))};
    // The hole has to run clockwise, opposite to the outline. A positive delta then moves both
    // boundaries away from the material: the outline outwards and the hole's sides inwards, 6 - 2
    // x 1 = 4.
    const PathsD R = InflatePaths(Region, 1.0, JoinType::Round, EndType::Polygon, 2.0, 6, 0.001);
    ASSERT_EQ(R.size(), 2u);
    // The four outer arcs may lose up to 2 x Pi x 0.001, about 0.006, which the tolerance of 0.01
    // covers.
    EXPECT_NEAR(Area(R), 100.0 + 40.0 + Pi - 16.0, 0.01);
    // Growing by 3 fills the hole completely.
    EXPECT_EQ(InflatePaths(Region, 3.0, JoinType::Round, EndType::Polygon, 2.0, 6, 0.001).size(), 1u);
}

TEST(Clipper2Inflate, EmptyInput) {
    EXPECT_TRUE(InflatePaths(PathsD{}, 1.0, JoinType::Round, EndType::Polygon, 2.0, 6, 0.01).empty());
}

// ---------------------------------------------------------------------------------------------
// Minkowski sums

TEST(Clipper2Minkowski, SweptSquares) {
    struct TCase {
        const char* Name;
        PathD Pattern, Path;
        // True also sweeps the edge from the last vertex back to the first.
        bool Closed;
        double Area;
        size_t Paths;
        RectD Bounds;
    };
    // The ring is 11 x 11 outside and 9 x 9 inside: 121 - 81 = 40, with the hole as its second
    // path. The open L sweeps two 11 x 1 bars sharing one unit square: 11 + 11 - 1 = 21. The
    // triangle swept round the unit square fills the 2 x 2 square except the half unit cut off at
    // (2, 2): 3.5.
    const std::vector<TCase> Cases = {
        // Two unit squares: the sweep covers the whole 2 x 2 square.
        {"unit squares", Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), true, 4.0, 1, {0, 0, 2, 2}},
        // A unit square swept around a 10 x 10 outline leaves the interior open: an 11 x 11 ring.
        {"ring", Rect(-0.5, -0.5, 0.5, 0.5), Rect(0, 0, 10, 10), true, 121.0 - 81.0, 2, {-0.5, -0.5, 10.5, 10.5}},
        // The same outline clockwise gives the same sum.
        {"ring, clockwise path", Rect(-0.5, -0.5, 0.5, 0.5), Reversed(Rect(0, 0, 10, 10)), true, 40.0, 2,
         {-0.5, -0.5, 10.5, 10.5}},
        // Open path: only along the given edges.
        {"open segment", Rect(0, 0, 1, 1), {{0, 0}, {10, 0}}, false, 11.0, 1, {0, 0, 11, 1}},
        {"open L", Rect(0, 0, 1, 1), {{0, 0}, {10, 0}, {10, 10}}, false, 21.0, 1, {0, 0, 11, 11}},
        {"triangle pattern", {{0, 0}, {1, 0}, {0, 1}}, Rect(0, 0, 1, 1), true, 3.5, 1, {0, 0, 2, 2}},
    };
    for (const auto& C : Cases) {
        const PathsD R = MinkowskiSum(C.Pattern, C.Path, C.Closed, 6);
        EXPECT_NEAR(Area(R), C.Area, 1e-9) << C.Name;
        EXPECT_EQ(R.size(), C.Paths) << C.Name;
        const RectD B = GetBounds(R);
        EXPECT_NEAR(B.left, C.Bounds.left, 1e-9) << C.Name;
        EXPECT_NEAR(B.top, C.Bounds.top, 1e-9) << C.Name;
        EXPECT_NEAR(B.right, C.Bounds.right, 1e-9) << C.Name;
        EXPECT_NEAR(B.bottom, C.Bounds.bottom, 1e-9) << C.Name;
    }
    EXPECT_TRUE(MinkowskiSum(PathD{}, Rect(0, 0, 1, 1), true, 6).empty());
    EXPECT_TRUE(MinkowskiSum(Rect(0, 0, 1, 1), PathD{}, true, 6).empty());
}

// ---------------------------------------------------------------------------------------------
// Simplification

TEST(Clipper2Simplify, DropsVerticesNearTheLineOfTheirNeighbours) {
    struct TCase {
        const char* Name;
        PathD Input;
        double Epsilon;
        bool Closed;
        PathD Expected;
    };
    const PathD Square = Rect(0, 0, 10, 10);
    // A vertex goes when its distance from the line through its neighbours is at most epsilon, so
    // the bump at exactly 0.5 is dropped. On a closed path the first vertex is tested too, and the
    // result may start elsewhere. The minimum of four points applies to the input only: the sliver
    // may still end with two. Once the spike's tip is gone its neighbours coincide, and one copy
    // of (10, 0) stays.
    const std::vector<TCase> Cases = {
        {"collinear midpoints", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}, 1e-9, true, Square},
        {"bump within epsilon", {{0, 0}, {5, 0.05}, {10, 0}, {10, 10}, {0, 10}}, 0.1, true, Square},
        {"bump beyond epsilon", {{0, 0}, {5, 0.05}, {10, 0}, {10, 10}, {0, 10}}, 0.01, true,
         {{0, 0}, {5, 0.05}, {10, 0}, {10, 10}, {0, 10}}},
        {"bump at exactly epsilon", {{0, 0}, {5, 0.5}, {10, 0}, {10, 10}, {0, 10}}, 0.5, true, Square},
        {"closing vertex considered", {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1e-9, true,
         {{10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"open path keeps its ends", {{0, 0}, {5, 0}, {10, 0}, {15, 0}}, 1e-9, false, {{0, 0}, {15, 0}}},
        {"fewer than four points untouched", {{0, 0}, {5, 0}, {10, 0}}, 1.0, true, {{0, 0}, {5, 0}, {10, 0}}},
        {"spike whose neighbours coincide", {{0, 0}, {10, 0}, {20, 5}, {10, 0}, {10, 10}, {0, 10}}, 1e-9, true,
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"sliver collapses to two points", {{0, 0}, {5, 0.01}, {10, 0}, {5, -0.01}}, 0.1, true, {{0, 0}, {10, 0}}},
    };
    for (const auto& C : Cases) {
        const PathD R = SimplifyPath(C.Input, C.Epsilon, C.Closed);
        // Compares whole vertex lists, so the starting vertex and the order are fixed as well as
        // the shape.
        EXPECT_EQ(R, C.Expected) << C.Name;
    }
}

TEST(Clipper2Simplify, IntegerPathAndPathList) {
    const Path64 P{{0, 0}, {500000, 1}, {1000000, 0}, {1000000, 1000000}, {0, 1000000}};
    // For integer paths epsilon is in the same units as the coordinates, with no decimal scaling:
    // the vertex one unit off the line is far inside 25000.
    const Path64 R = SimplifyPath(P, 25000.0, true);
    EXPECT_EQ(R, (Path64{{0, 0}, {1000000, 0}, {1000000, 1000000}, {0, 1000000}}));
    const PathsD L = SimplifyPaths({{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, Rect(0, 0, 1, 1)}, 1e-9);
    ASSERT_EQ(L.size(), 2u);
    EXPECT_EQ(L[0], Rect(0, 0, 10, 10));
    EXPECT_EQ(L[1], Rect(0, 0, 1, 1));
}

// ---------------------------------------------------------------------------------------------
// Areas and bounds

TEST(Clipper2Measure, AreaAndBounds) {
    EXPECT_DOUBLE_EQ(Area(Rect(0, 0, 10, 10)), 100.0);
    EXPECT_DOUBLE_EQ(Area(Reversed(Rect(0, 0, 10, 10))), -100.0);
    EXPECT_DOUBLE_EQ(Area(LShape()), 300.0);
    EXPECT_DOUBLE_EQ(Area(PathD{{0, 0}, {1, 1}}), 0.0);
    // The list's area is the signed sum of its paths, here 100 - 4 = 96, so a clockwise hole is
    // subtracted without further handling.
    EXPECT_DOUBLE_EQ(Area(PathsD{Rect(0, 0, 10, 10), Reversed(Rect(2, 2, 4, 4))}), 96.0);
    EXPECT_TRUE(IsPositive(Rect(0, 0, 1, 1)));
    EXPECT_FALSE(IsPositive(Reversed(Rect(0, 0, 1, 1))));

    // In RectD top is the smallest Y and bottom the largest. A path of a single point has no area
    // but still widens the bounds: (1, -7) alone sets top.
    const RectD B = GetBounds(PathsD{Rect(-3, 2, 4, 5), {{1, -7}}});
    EXPECT_DOUBLE_EQ(B.left, -3);
    EXPECT_DOUBLE_EQ(B.top, -7);
    EXPECT_DOUBLE_EQ(B.right, 4);
    EXPECT_DOUBLE_EQ(B.bottom, 5);
    const RectD Empty = GetBounds(PathsD{});
    EXPECT_DOUBLE_EQ(Empty.left, 0);
    EXPECT_DOUBLE_EQ(Empty.right, 0);
    EXPECT_TRUE(Empty.IsEmpty());

    const PathsD Moved = TranslatePaths({Rect(0, 0, 1, 1)}, 2.5, -1);
    // An exact comparison works because 2.5, 3.5 and the whole numbers have exact binary forms.
    EXPECT_EQ(Moved[0], Rect(2.5, -1, 3.5, 0));
}

// ---------------------------------------------------------------------------------------------
// Triangulation

struct TTriangulationCase {
    const char* Name;
    PathsD Input;
    double Area;
    size_t Triangles;  // n - 2 + 2h for n vertices and h holes
};

TEST(Clipper2Triangulate, TrianglesCoverTheArea) {
    // The hole and island case has 100 - 36 + 4 = 68 of material and 8 + 2 = 10 triangles, the
    // count being taken per connected piece. Its rectangles all run counter-clockwise and the
    // island comes first, so holes must be found by nesting, not by orientation or list order.
    const std::vector<TTriangulationCase> Cases = {
        {"L-shape", {LShape()}, 300.0, 4},
        {"L-shape clockwise", {Reversed(LShape())}, 300.0, 4},
        {"square with hole", {Rect(0, 0, 10, 10), Rect(2, 2, 8, 8)}, 64.0, 8},
        {"hole, island", {Rect(4, 4, 6, 6), Rect(0, 0, 10, 10), Rect(2, 2, 8, 8)}, 68.0, 10},
        {"two separate squares", {Rect(0, 0, 1, 1), Rect(2, 0, 3, 1)}, 2.0, 4},
        {"collinear vertex kept", {{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}}, 100.0, 3},
    };
    for (const auto& C : Cases) {
        PathsD T{{{99, 99}}};  // stale content must be replaced
        ASSERT_EQ(Triangulate(C.Input, 6, T), TriangulateResult::success) << C.Name;
        EXPECT_EQ(T.size(), C.Triangles) << C.Name;
        double Sum = 0.0;
        for (const PathD& Tri : T) {
            ASSERT_EQ(Tri.size(), 3u) << C.Name;
            // Each triangle must be counter-clockwise, also for clockwise input, and none may be
            // flat.
            EXPECT_GT(Area(Tri), 0.0) << C.Name;
            Sum += Area(Tri);
        }
        // The sum and the xor below belong together. An overlap could hide a gap in the sum, and
        // overlapping triangles would still have the right union; only both checks at once rule
        // out gaps and overlaps.
        EXPECT_NEAR(Sum, C.Area, 1e-9) << C.Name;
        // The triangles cover exactly the input's material.
        EXPECT_NEAR(AbsAreaSum(Xor(C.Input, Union(T, FillRule::NonZero, 6), FillRule::EvenOdd, 6)), 0.0, 1e-9)
            << C.Name;
    }
}

TEST(Clipper2Triangulate, FailuresReportNoSuccess) {
    struct TCase {
        const char* Name;
        PathsD Input;
        TriangulateResult Expected;
    };
    // At precision 2 the 0.001 square rounds to a point, so nothing is left to triangulate.
    // Contact along an edge counts as an intersection, as do identical outlines, so callers have
    // to merge such paths first.
    const std::vector<TCase> Cases = {
        {"empty", {}, TriangulateResult::no_polygons},
        {"only degenerate paths", {{{0, 0}, {1, 1}}, {{0, 0}, {1, 0}, {2, 0}}}, TriangulateResult::no_polygons},
        {"vanishes on the grid", {Rect(0, 0, 0.001, 0.001)}, TriangulateResult::no_polygons},
        {"bow-tie", {{{0, 0}, {10, 10}, {0, 10}, {10, 0}}}, TriangulateResult::paths_intersect},
        {"crossing squares", {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)}, TriangulateResult::paths_intersect},
        {"identical squares", {Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)}, TriangulateResult::paths_intersect},
        {"squares sharing an edge", {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)}, TriangulateResult::paths_intersect},
    };
    for (const auto& C : Cases) {
        PathsD T{{{99, 99}}};
        EXPECT_EQ(Triangulate(C.Input, 2, T), C.Expected) << C.Name;
        // A failed call must also clear the output, so triangles from an earlier call cannot be
        // taken for its result.
        EXPECT_TRUE(T.empty()) << C.Name;
    }
}

TEST(Clipper2Triangulate, VerticesLieOnTheGrid) {
    PathsD T;
    ASSERT_EQ(Triangulate({{{0.004, 0}, {10.006, 0}, {10, 10.0049}}}, 2, T), TriangulateResult::success);
    ASSERT_EQ(T.size(), 1u);
    // On the 0.01 grid 0.004 becomes 0, 10.006 becomes 10.01 and 10.0049 becomes 10.
    PathD Expected{{0, 0}, {10.01, 0}, {10, 10}};
    for (const PointD& P : T[0]) {
        // Looks for each vertex among all the expected ones, because the vertex a triangle starts
        // with is not fixed.
        const bool Found = std::any_of(Expected.begin(), Expected.end(), [&](const PointD& Q) {
            return std::fabs(P.x - Q.x) < 1e-12 && std::fabs(P.y - Q.y) < 1e-12;
        });
        EXPECT_TRUE(Found) << P.x << ", " << P.y;
    }
}

}  // namespace
