/*
 * Puts small hand-computable shapes through the geometry kernel and compares the outcome with
 * known areas, distances, classifications and rejections. Four groups cover contour validation,
 * curve flattening, contour nesting with plain transforms, and boolean, offset and collision
 * operations. Each group builds its own fixtures, so what the groups share is the harness's pass
 * counter, which the entry point resets before the first group and returns after the last. Within
 * a group some fixtures are reassigned between checks, so the order of statements matters there.
 */
#include "selftest/uGeometryDiagnostics.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "selftest/uCheckHarness.h"
#include "selftest/uTextOutput.h"
#include "geometry/uBezierFlatten.h"
#include "geometry/uGeometryTypes.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"

namespace tess {

namespace {

// Tolerances of the suite's fixtures; each is the slack a correct kernel is known to stay within.
constexpr double ExactTolerance = 1e-8;                 // straight-edged fixtures: areas (mm^2), extents and distances (mm)
constexpr double RotatedAreaToleranceMM2 = 1e-7;        // area of an irregular contour after a 45 degree turn
constexpr double ClippedAreaToleranceMM2 = 1e-7;        // boolean results on the 1e-6 mm clipping grid
constexpr double OffsetExtentTolerance = 1e-6;          // bounds (mm) and eroded area (mm^2) after an offset
constexpr double RoundedOffsetAreaToleranceMM2 = 0.05;  // arc corners approximated with tolerance 0.001
constexpr double CurveAreaToleranceMM2 = 1.0;           // flattened cubic against its analytic area
constexpr double NoTolerance = 0.0;                     // values that must come back bit for bit

// Flattening tolerances of the Bezier group, finest first.
constexpr double FineFlattenMM = 0.05;
constexpr double MediumFlattenMM = 0.1;
constexpr double CoarseFlattenMM = 0.25;
// Positive, so a plain sign test lets it through; the refusal has to come from the tolerance being
// out of reach. Neighbouring doubles near 10 are about 1.8e-15 apart, far coarser than 1e-100.
constexpr double UnreachableFlattenMM = 1e-100;
// Parameter steps at which the true cubic is sampled against the flattened outline.
constexpr int CubicSampleSteps = 2000;
// Analytic area under the cubic (0,0) (0,10) (10,10) (10,0) closed by its chord.
constexpr double CubicArea = 60.0;
// Area of the 10 x 10 square grown by 1 mm with round corners: square, four side strips, one full circle.
constexpr double RoundedSquareArea = 100.0 + 40.0 + std::numbers::pi;

constexpr int RotationFixtureCount = 100;
constexpr int RotationFixtureVertices = 20;

// The corners run counter-clockwise from the lower left for positive W and H, which gives a
// positive signed area. TestTopology relies on this when it checks that its hole fixture kept its
// winding.
TPolygonD RectPolygon(double X, double Y, double W, double H) {
    return MakePolygon({MakePointD(X, Y), MakePointD(X + W, Y), MakePointD(X + W, Y + H), MakePointD(X, Y + H)}, true);
}

TPolygonD ClosedPolygon(const std::vector<TPointD>& Points) { return MakePolygon(Points, true); }

TPolygonRegion RegionOf(const TPolygonD& Polygon) { return BuildRegion(TPolygonArray{Polygon}); }

// Evaluates the segment directly with the Bernstein weights, independently of the flattening code
// it is used to judge. The weights sum to 1, so T = 0 gives P0 and T = 1 gives P3. For the cubic
// of TestBezier, T = 0.5 weighs the points 0.125, 0.375, 0.375, 0.125 and yields (5, 7.5).
TPointD CubicPoint(const TCurveSegment& Segment, double T) {
    const double U = 1.0 - T;
    const double B0 = U * U * U;
    const double B1 = 3.0 * U * U * T;
    const double B2 = 3.0 * U * T * T;
    const double B3 = T * T * T;
    return MakePointD(B0 * Segment.P0.X + B1 * Segment.P1.X + B2 * Segment.P2.X + B3 * Segment.P3.X,
                  B0 * Segment.P0.Y + B1 * Segment.P1.Y + B2 * Segment.P2.Y + B3 * Segment.P3.Y);
}

// Distance from P to the nearest edge of a closed polygon, the closing edge included.
// Contour Index of Region, or an empty contour when the region has fewer, so that a missing contour
// fails the check that looks at it instead of reading past the array.
TPolygonContour ContourAt(const TPolygonRegion& Region, size_t Index) {
    return Index < Region.Contours.size() ? Region.Contours[Index] : TPolygonContour{};
}

double DistanceToOutline(const TPointD& P, const TPolygonD& Polygon) {
    const auto& V = Polygon.Points;
    // An empty polygon leaves this start value as the result, so a missing outline fails an upper
    // bound on the distance instead of looking like a perfect match.
    double Best = std::numeric_limits<double>::max();
    for (size_t I = 0; I < V.size(); ++I) {
        // The modulo pairs the last vertex with the first, since the outline does not store its
        // start point a second time.
        const double D = PointSegmentDistance(P, V[I], V[(I + 1) % V.size()]);
        if (D < Best) Best = D;
    }
    return Best;
}

void TestInvalidGeometry() {
    const TPolygonD S10 = RectPolygon(0, 0, 10, 10);
    TPolygonD P;
    // Captures P by reference, so one lambda validates whatever P holds when it is called; every
    // case has to assign P before its check.
    const auto ValidateP = [&P] { ValidateContour(P); };

    P = S10;
    // Only the flag changes. The points still form a valid square, so the flag alone must cause
    // the rejection.
    P.Closed = false;
    CheckRaises("Open polygon rejected", ValidateP);

    // The first edge and the third edge are the two diagonals of the square and cross at (5, 5).
    P = ClosedPolygon({MakePointD(0, 0), MakePointD(10, 10), MakePointD(0, 10), MakePointD(10, 0)});
    CheckRaises("Self-intersection rejected", ValidateP);

    P = ClosedPolygon({MakePointD(0, 0), MakePointD(10, 0), MakePointD(10, 0), MakePointD(0, 10)});
    CheckRaises("Duplicate consecutive vertex rejected", ValidateP);

    // The second edge runs back from x = 10 to x = 5 over the first one. The contour still
    // encloses 50 mm^2, so a zero-area test could not catch this case.
    P = ClosedPolygon({MakePointD(0, 0), MakePointD(10, 0), MakePointD(5, 0), MakePointD(5, 10), MakePointD(0, 10)});
    CheckRaises("Adjacent backtracking edge rejected", ValidateP);

    // All three vertices are distinct but lie on y = 0, so nothing is enclosed.
    P = ClosedPolygon({MakePointD(0, 0), MakePointD(5, 0), MakePointD(10, 0)});
    CheckRaises("Zero area rejected", ValidateP);

    // The start point given again at the end is dropped, leaving 4 of 5 points. This differs from
    // the repeated vertex in the middle of a contour above, which is an error.
    P = ClosedPolygon({MakePointD(0, 0), MakePointD(10, 0), MakePointD(10, 10), MakePointD(0, 10), MakePointD(0, 0)});
    Check(ValidateContour(P).Points.size() == 4, "Repeated closing point normalized");

    // The small rectangle shares the stretch from y = 2 to y = 4 of the square's left edge. Lying
    // inside another contour is legal, as TestTopology shows, so the shared edge is what must be
    // refused.
    CheckRaises("Touching contour topology rejected",
                [&] { BuildRegion(TPolygonArray{S10, RectPolygon(0, 2, 2, 2)}); });
    // The squares cross at (10, 5) and (5, 10), so neither contains the other and no nesting depth
    // could be assigned.
    CheckRaises("Crossing contour topology rejected",
                [&] { BuildRegion(TPolygonArray{S10, RectPolygon(5, 5, 10, 10)}); });

    P = RectPolygon(0, 0, 1, 1);
    // Ordered comparisons with NaN are false, so a range test written as "greater than the limit"
    // would let it pass.
    P.Points[0].X = std::numeric_limits<double>::quiet_NaN();
    CheckRaises("Non-finite coordinate rejected", ValidateP);

    // An ordinary unit square apart from its position, so the size of the coordinate is the one
    // possible reason for refusal.
    P = RectPolygon(1000001, 0, 1, 1);
    CheckRaises("Coordinate overflow range rejected", ValidateP);
}

void TestBezier() {
    // A closed curve of two segments: the arch from (0,0) to (10,0) and the straight way back.
    // Each segment starts where the previous one ends, and the line fills in only P0 and P3.
    std::vector<TCurveSegment> C(2);
    C[0].Kind = skCubic;
    C[0].P0 = MakePointD(0, 0);
    C[0].P1 = MakePointD(0, 10);
    C[0].P2 = MakePointD(10, 10);
    C[0].P3 = MakePointD(10, 0);
    C[1].Kind = skLine;
    C[1].P0 = MakePointD(10, 0);
    C[1].P3 = MakePointD(0, 0);

    const TPolygonD F1 = FlattenCurve(C, FineFlattenMM);
    const TPolygonD F2 = FlattenCurve(C, MediumFlattenMM);
    const TPolygonD F3 = FlattenCurve(C, CoarseFlattenMM);

    // Equal counts pass, because two neighbouring tolerances may lead to the same subdivision; a
    // finer tolerance must just not yield fewer vertices.
    Check(F1.Points.size() >= F2.Points.size() && F2.Points.size() >= F3.Points.size(),
          "Adaptive tolerance changes vertex density");

    // Takes the largest distance over 2001 parameters, both ends included. The bound adds
    // GeometryEpsilon so that rounding in the distance itself does not fail a curve flattened
    // right up to its tolerance.
    double WorstError = 0.0;
    for (int I = 0; I <= CubicSampleSteps; ++I) {
        const double D = DistanceToOutline(CubicPoint(C[0], double(I) / CubicSampleSteps), F1);
        if (D > WorstError) WorstError = D;
    }
    Check(WorstError <= FineFlattenMM + GeometryEpsilon, "Sampled cubic/chord error within 0.05 mm");

    // With x = 10(3T^2 - 2T^3) and y = 30T(1 - T), the integral of y dx is 1800 times the integral
    // of T^2(1 - T)^2, or 1800 / 30 = 60. The absolute value accepts either winding.
    CheckNear(CubicArea, std::fabs(PolygonSignedArea(F1)), CurveAreaToleranceMM2,
              "Cubic enclosed area approaches analytic area");
    // The size test comes first because front() and back() on an empty vector are undefined.
    Check(F1.Points.size() >= 2 && PointDistance(F1.Points.front(), F1.Points.back()) > GeometryEpsilon,
          "Closed curve stores no duplicate closing vertex");

    CheckRaises("Non-positive flatten tolerance rejected", [&] { FlattenCurve(C, 0.0); });
    CheckRaises("Unachievable flatten tolerance rejected", [&] { FlattenCurve(C, UnreachableFlattenMM); });
    // Leaves a 1 mm gap between the end of the line and the start of the cubic. It alters the
    // shared fixture, so it has to follow the checks that need the closed curve.
    C[1].P3 = MakePointD(1, 0);
    CheckRaises("Open/disconnected curve rejected", [&] { FlattenCurve(C, MediumFlattenMM); });
}

// Closed 20-vertex star-like contour around (20N, 0) whose radius cycles through 5, 6 and 7.
TPolygonD IrregularContour(int N) {
    TPolygonD Q;
    Q.Closed = true;
    for (int J = 0; J < RotationFixtureVertices; ++J) {
        // Twenty is not a multiple of three, so the 5, 6, 7 cycle breaks at the seam: vertex 19
        // has radius 6, and vertices 18 and 0 both have 5. The contour therefore has no rotational
        // symmetry that could hide an error.
        const double R = (J % 3) + 5;
        const double A = J * std::numbers::pi / 10.0;
        Q.Points.push_back(MakePointD(R * std::cos(A) + 20.0 * N, R * std::sin(A)));
    }
    return Q;
}

void TestTopology() {
    const TPolygonD S10 = RectPolygon(0, 0, 10, 10);
    const TPolygonD H = RectPolygon(2, 2, 6, 6);
    // The contours go in as hole, island, outer, so the nesting must come from geometry and not
    // from input order. The net area is 100 - 36 + 4 = 68.
    const TPolygonRegion R1 = BuildRegion(TPolygonArray{H, RectPolygon(4, 4, 2, 2), S10});

    CheckNear(68, RegionArea(R1), ExactTolerance, "Net area: outer minus hole plus island");
    // The result keeps the input positions: contour 0 is still the 6 x 6 square, and its parent is
    // the outer square at index 2.
    Check(ContourAt(R1, 0).IsHole && ContourAt(R1, 0).ParentIndex == 2, "Hole found independent of input order");
    Check(ContourAt(R1, 1).Depth == 2 && !ContourAt(R1, 1).IsHole, "Island inside hole classified");
    Check(PolygonSignedArea(ContourAt(R1, 0).Polygon) < 0, "Hole winding normalized clockwise");
    Check(PolygonSignedArea(H) > 0, "Topology normalization does not mutate input");
    // These four points fix the return codes: 1 is material, 0 is empty, and 2 is a point on a
    // contour.
    Check(PointInRegion(MakePointD(1, 1), R1) == 1, "Outer material point");
    Check(PointInRegion(MakePointD(3, 3), R1) == 0, "Hole point is empty");
    Check(PointInRegion(MakePointD(5, 5), R1) == 1, "Island point is material");
    Check(PointInRegion(MakePointD(2, 3), R1) == 2, "Hole boundary classified explicitly");

    // Two separate 6 x 3 holes at the same depth: 100 - 18 - 18 = 64.
    CheckNear(64,
              RegionArea(BuildRegion(TPolygonArray{S10, RectPolygon(2, 1, 6, 3), RectPolygon(2, 6, 6, 3)})),
              ExactTolerance, "B-like two-hole area");

    const TPolygonD L = ClosedPolygon(
        {MakePointD(0, 0), MakePointD(10, 0), MakePointD(10, 4), MakePointD(4, 4), MakePointD(4, 10), MakePointD(0, 10)});
    CheckNear(64, RegionArea(RegionOf(L)), ExactTolerance, "Concave L area");
    // The square starts at (5, 5) and the notch at (4, 4), so it stands 1 mm off both notch walls,
    // twice the clearance asked for.
    Check(!RegionsCollide(RegionOf(L), RegionOf(RectPolygon(5, 5, 3, 3)), 0.5),
          "L notch usable despite overlapping bounding boxes");

    const TPolygonD CShape = ClosedPolygon({MakePointD(0, 0), MakePointD(10, 0), MakePointD(10, 2), MakePointD(2, 2),
                                            MakePointD(2, 8), MakePointD(10, 8), MakePointD(10, 10), MakePointD(0, 10)});
    // The part spans y = 4 to 6 between arms whose inner edges are at 2 and 8, and starts 2 mm
    // from the spine, so the clearance of 1 is met on all three sides.
    Check(!RegionsCollide(RegionOf(CShape), RegionOf(RectPolygon(4, 4, 3, 2)), 1), "C opening usable");

    CheckNear(64, std::fabs(PolygonSignedArea(RotatePolygon(L, 45, MakePointD(0, 0)))), ExactTolerance,
              "45 degree rotation preserves area");
    CheckNear(64, std::fabs(PolygonSignedArea(RotatePolygon(L, 1, MakePointD(0, 0)))), ExactTolerance,
              "1 degree rotation preserves area");
    // Reflection turns the winding round, so the magnitude is compared and not the signed value.
    CheckNear(100, std::fabs(PolygonSignedArea(MirrorPolygon(S10, 0))), ExactTolerance,
              "Mirroring preserves area");
    CheckNear(0, S10.Points[0].X, NoTolerance, "Transform does not mutate source array");
    CheckNear(20, PolygonBounds(TranslatePolygon(S10, 20, -10)).MinX, ExactTolerance, "Translation in mm");

    // Each contour turns about its own centre, which moves out to x = 2000 for the last one, so
    // rounding is tried at growing coordinates. The unrotated contour supplies the expected area.
    for (int N = 1; N <= RotationFixtureCount; ++N) {
        const TPolygonD Q = IrregularContour(N);
        const double Expected = RegionArea(RegionOf(Q));
        const double Actual = RegionArea(RegionOf(RotatePolygon(Q, 45, MakePointD(20.0 * N, 0))));
        CheckNear(Expected, Actual, RotatedAreaToleranceMM2, "Irregular contour rotation " + std::to_string(N));
    }
}

void TestOperations() {
    const TPolygonD S10 = RectPolygon(0, 0, 10, 10);
    const TPolygonRegion Empty;
    const TPolygonRegion A = RegionOf(S10);
    TPolygonRegion B = RegionOf(RectPolygon(5, 0, 10, 10));
    const TPolygonRegion R2 = BuildRegion(TPolygonArray{S10, RectPolygon(2, 2, 6, 6)});

    // The squares overlap in a 5 x 10 strip: 100 + 100 - 50 = 150 for the union, 50 for the common
    // part and 50 for what is left of A.
    CheckNear(150, RegionArea(RegionUnion(A, B)), ClippedAreaToleranceMM2, "Union area");
    CheckNear(50, RegionArea(RegionIntersection(A, B)), ClippedAreaToleranceMM2, "Intersection area");
    CheckNear(50, RegionArea(RegionDifference(A, B)), ClippedAreaToleranceMM2, "Difference area");
    CheckNear(100, RegionArea(RegionUnion(A, Empty)), ClippedAreaToleranceMM2, "Union with empty region");
    Check(!RegionsCollide(A, Empty, 10), "Empty region never collides");

    const TPolygonRegion O1 = OffsetRegion(A, 1, 0.001);
    const TBoundsD O1Bounds = PolygonBounds(ContourAt(O1, 0).Polygon);
    CheckNear(-1, O1Bounds.MinX, OffsetExtentTolerance, "Positive offset min X");
    CheckNear(11, O1Bounds.MaxY, OffsetExtentTolerance, "Positive offset max Y");
    CheckNear(RoundedSquareArea, RegionArea(O1), RoundedOffsetAreaToleranceMM2, "Rounded rectangle offset area");
    // Shrinking a convex square leaves sharp corners, so the result is a plain 8 x 8 square and
    // can be held to a tight tolerance despite the coarser arc tolerance.
    CheckNear(64, RegionArea(OffsetRegion(A, -1, 0.01)), OffsetExtentTolerance, "Negative offset erodes material");
    // The inset of 10 exceeds the half width of 5, so nothing is left. The expected answer is a
    // region with no contours, not an exception.
    Check(OffsetRegion(A, -10, 0.01).Contours.empty(), "Complete erosion produces empty region");

    // Growing the material by 1 mm narrows the hole from 2..8 to 3..7, so x = 2.5 changes from
    // empty to material while the centre stays empty.
    const TPolygonRegion O2 = OffsetRegion(R2, 1, 0.001);
    Check(PointInRegion(MakePointD(2.5, 5), O2) == 1, "Positive offset shrinks hole");
    Check(PointInRegion(MakePointD(5, 5), O2) == 0, "Offset preserves remaining hole");

    B = RegionOf(RectPolygon(3, 3, 1, 1));
    // The part's lower left corner is at (3, 3) and the hole's at (2, 2), so the distance is
    // exactly 1. A clearance met exactly is accepted, and 1.001 is not.
    Check(!RegionsCollide(R2, B, 1), "Part inside true hole with exact clearance accepted");
    Check(RegionsCollide(R2, B, 1.001), "Insufficient hole clearance rejected");
    Check(RegionsCollide(A, B, 0), "Filled containment collides without edge crossing");

    // Snapped to the 1e-6 mm clipping grid, all four corners would fall on one point and the
    // overlap area would vanish. The collision test must therefore find this part without relying
    // on a clipped area.
    B = RegionOf(RectPolygon(5, 5, 4e-7, 4e-7));
    Check(RegionsCollide(A, B, 0), "Sub-clipping-grid containment still collides");

    // The two share part of the edge x = 10. At clearance 0 this contact counts as a collision,
    // whereas a positive clearance met exactly, as in the next case, does not.
    B = RegionOf(RectPolygon(10, 0, 2, 2));
    Check(RegionsCollide(A, B, 0), "Boundary contact treated as collision");

    B = RegionOf(RectPolygon(12, 0, 2, 2));
    CheckNear(2, RegionDistance(A, B), ExactTolerance, "Boundary distance");
    Check(!RegionsCollide(A, B, 2), "Exact positive clearance accepted");
    Check(RegionsCollide(A, B, 2.001), "Too-small clearance rejected");
    CheckRaises("Negative clearance rejected", [&] { RegionsCollide(A, B, -1); });
    CheckRaises("NaN clearance rejected",
                [&] { RegionsCollide(A, B, std::numeric_limits<double>::quiet_NaN()); });
    CheckRaises("Infinite offset rejected",
                [&] { OffsetRegion(A, std::numeric_limits<double>::infinity(), 0.01); });
}

}  // namespace

int RunGeometryTests() {
    // Starts the shared counter afresh, so a second run in the same process reports its own checks
    // alone.
    PassCount = 0;
    TestInvalidGeometry();
    TestBezier();
    TestTopology();
    TestOperations();
    WriteLine("SUCCESS: " + std::to_string(PassCount) + " geometry checks passed.");
    return PassCount;
}

}  // namespace tess
