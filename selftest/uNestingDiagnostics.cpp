/*
 * Exercises the nesting engine and its helpers on small jobs whose outcome can be worked out by
 * hand. Most checks set up a sheet and parts, run the single-sheet or multi-sheet calculation and
 * inspect the placements; others call the contact cache, the collision index and the convex sum
 * directly and compare them with a slower reference. The first failed check throws, which ends the
 * suite, and later statements rely on this when they index placements whose count was just
 * checked. Stage, progress and cancel callbacks record what they see in shared state objects that
 * the checks read afterwards.
 */
#include "selftest/uNestingDiagnostics.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <locale>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "selftest/uCheckHarness.h"
#include "selftest/uTextOutput.h"
#include "geometry/uClipper2.h"
#include "geometry/uGeometryTypes.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uConvexNfp.h"
#include "nesting/uNestContacts.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestModels.h"

namespace tess {

namespace {

using Clipper2::PathD;
using Clipper2::PathsD;

// Passed checks of the nesting suite; separate from the geometry suite's counter.
std::int32_t NestPassCount = 0;

// Tolerances of the suite's comparisons.
constexpr double UsageTolerancePercent = 1e-8;
constexpr double HoleUsageTolerancePercent = 1e-7;
constexpr double AngleToleranceDeg = 1e-8;
constexpr double FineAngleToleranceDeg = 1e-7;
constexpr double FillAreaToleranceMM2 = 1e-6;
constexpr double MinkowskiAreaToleranceMM2 = 1e-6;
constexpr double MinkowskiXorToleranceMM2 = 1e-5;
constexpr double GapToleranceMM = 1e-7;
constexpr double ContourToleranceToleranceMM = 1e-7;
// Decimal places of the Clipper calls the convex checks make.
constexpr int ClipperPrecision = 6;
// Tolerance of the contact cache the contact checks create.
constexpr double ContactCandidateToleranceMM = 0.5;
// The counting cancel says "stop" from this many calls on.
constexpr int CancelAfterCalls = 8;
// How long the sheet-completion check's first progress report blocks the engine.
constexpr int CompletionPauseMilliseconds = 3010;

// Throws on failure, so code after a check may depend on its condition. Many tests read
// Placements[1] straight after checking that two parts were placed.
void Check(bool Condition, const std::string& Name) {
    if (!Condition) throw Exception("FAIL: " + Name);
    ++NestPassCount;
    WriteLine("PASS: " + Name);
}


// ---------------------------------------------------------------------------------------------
// Fixtures

TPolygonD OriginRect(double W, double H) {
    return MakePolygon({MakePointD(0, 0), MakePointD(W, 0), MakePointD(W, H), MakePointD(0, H)}, true);
}

// OriginRect(W, H) moved by (X, Y).
TPolygonD RectAt(double W, double H, double X, double Y) { return TranslatePolygon(OriginRect(W, H), X, Y); }

// All fixture parts get the same source numbers; the checks tell parts apart by PartIndex, their
// position in the vector. LinearContours = false marks the outline as an approximated curve, for
// which the engine holds back a reserve. RunZeroGapTests switches it on where an exact fit is
// needed.
TNestPart PartWithGeometry(const TPolygonRegion& Geometry) {
    TNestPart Part;
    Part.SourceIndex = 0;
    Part.SourceShapeID = 0;
    Part.Name.clear();
    Part.OriginMM = MakePointD(0, 0);
    Part.LinearContours = false;
    Part.ContourTolerance = 0;
    Part.Geometry = Geometry;
    return Part;
}

TNestPart PartOf(const TPolygonD& Polygon) { return PartWithGeometry(BuildRegion({Polygon})); }

TNestPart RectPart(double W, double H) { return PartOf(OriginRect(W, H)); }

// A 10 x 10 square with a 6 x 6 notch taken out of its upper right corner (area 64).
TPolygonD LShape() {
    return MakePolygon({MakePointD(0, 0), MakePointD(10, 0), MakePointD(10, 4), MakePointD(4, 4), MakePointD(4, 10), MakePointD(0, 10)},
                       true);
}

// A frame: the outer rectangle with the inner ones as holes (and islands inside holes).
TPolygonRegion Frame(const TPolygonD& Outer, const TPolygonArray& Inner) {
    // The outer rectangle goes in first, but hole or island status comes from how the contours lie
    // within each other in BuildRegion.
    TPolygonArray All{Outer};
    All.insert(All.end(), Inner.begin(), Inner.end());
    return BuildRegion(All);
}

std::vector<TNestPart> Copies(const TNestPart& Part, int Count) { return std::vector<TNestPart>(Count, Part); }

// Nests on a single sheet, leaving what does not fit in Unplaced. Exceptions from the engine pass
// through, which the cancellation and bad-settings checks depend on.
TNestResult Run(const std::vector<TNestPart>& Parts, const TNestSettings& Settings, const TNestCancel& Cancel = {},
                const TNestProgress& Progress = {}, const TNestStageNotify& Stage = {}) {
    TNestResult Result;
    CalculateNestSheet(Result, Parts, Settings, Cancel, Progress, Stage);
    return Result;
}

// The multi-sheet counterpart of Run. It passes an empty cancel callback, so the time limit in the
// settings is what bounds the search.
TNestResult RunMulti(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                     const TNestProgress& Progress = {}, const TNestStageNotify& Stage = {}) {
    TNestResult Result;
    CalculateNest(Result, Parts, Settings, TNestCancel(), Progress, Stage);
    return Result;
}

// True when Proc raises EGeometryError; any other exception passes through.
bool RaisesGeometryError(const std::function<void()>& Proc) {
    try {
        Proc();
    } catch (const EGeometryError&) {
        return true;
    }
    return false;
}

// A normal return gives false, so a search that ignores the cancel request fails the check that
// calls this.
bool RaisesCancelled(const std::function<void()>& Proc) {
    try {
        Proc();
    } catch (const ENestCancelled&) {
        return true;
    }
    return false;
}

// The comparisons are strict: boxes that merely share an edge, such as 0..10 and 10..20, do not
// overlap.
bool BoundsOverlapStrictly(const TBoundsD& A, const TBoundsD& B) {
    return A.MaxX > B.MinX && B.MaxX > A.MinX && A.MaxY > B.MinY && B.MaxY > A.MinY;
}

std::size_t Placed(const TNestResult& Result) { return Result.Placements.size(); }

// ---------------------------------------------------------------------------------------------
// Shared callback state of RunTests.
struct TRunTestsState {
    bool SawValidation = false;
    bool SawFast = false;
    int Count = 0;
};

void RunHoleTests() {
    TNestSettings Settings = DefaultNestSettings();
    // Beside the 20 x 20 host only 0.1 mm remains in each direction, too little for any filler
    // used below.
    Settings.SheetWidth = 20.1;
    Settings.SheetHeight = 20.1;
    Settings.BorderGap = 0;
    Settings.Clearance = 1;
    Settings.FlattenTolerance = 0.01;
    Settings.SearchStep = 1;
    // The 20 x 20 host fills the sheet, so a filler can only go into its hole.
    const TPolygonRegion Frame20 = Frame(OriginRect(20, 20), {RectAt(16, 16, 2, 2)});

    std::vector<TNestPart> Parts{PartWithGeometry(Frame20), RectPart(4, 4)};
    TNestResult Result = Run(Parts, Settings);
    Check(Placed(Result) == 2, "Hole enabled accepts an inner filler");
    Check(!RegionsCollide(Result.Placements[0].Geometry, Result.Placements[1].Geometry, 1),
          "Hole filler retains physical clearance");
    // 100 * (144 + 16) / (20.1 * 20.1): the frame counts with its net area.
    Check(std::fabs(Result.UsagePercent - 39.602980124254344) < HoleUsageTolerancePercent,
          "Hole usage counts only actual material");
    {
        // The placements stay as they were and were valid a moment ago; only the recorded setting
        // changes. The audit must therefore read the settings stored in the result and notice that
        // a part lies in a hole.
        TNestResult Copy = Result;
        Copy.Settings.AllowInsideHoles = false;
        Check(RaisesGeometryError([&] { ValidateNestResult(Parts, Copy); }),
              "Result audit enforces disabled hole setting");
    }

    Settings.AllowInsideHoles = false;
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 1, "Hole disabled rejects inner filler");

    Settings.AllowInsideHoles = true;
    Parts = {PartWithGeometry(Frame20)};
    // Four 4 x 4 fillers need 1 + 4 + 1 + 4 + 1 = 11 mm each way in a 2 x 2 arrangement, well
    // within the 16 mm hole.
    for (int I = 0; I < 4; ++I) Parts.push_back(RectPart(4, 4));
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 5, "Multiple fillers can share a hole");
    // Compares all ten pairs, host included, and throws directly on a collision, so the whole
    // comparison adds one passed check and not ten.
    for (std::size_t I = 0; I < Result.Placements.size(); ++I)
        for (std::size_t J = I + 1; J < Result.Placements.size(); ++J)
            if (RegionsCollide(Result.Placements[I].Geometry, Result.Placements[J].Geometry, 1))
                throw Exception("FAIL: Hole fillers overlap");
    Check(true, "Hole fillers keep distance from host and each other");

    // Net area 39 against 64: the thin host still goes first.
    Parts = {RectPart(8, 8), PartWithGeometry(Frame(OriginRect(20, 20), {RectAt(19, 19, 0.5, 0.5)}))};
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 2 && Result.Placements[0].PartIndex == 1, "Thin host precedes larger-net-area filler");

    Parts[0].Geometry = Frame20;
    // A 15 mm part in the 16 mm hole leaves 1 mm in total, while a clearance of 1 on both sides
    // needs 2.
    Parts[1] = RectPart(15, 15);
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 1, "Hole rejects insufficient wall clearance");

    // The 8 x 8 island stands in the middle of the hole and leaves a ring 4 mm wide. The 12 x 12
    // part would fit the hole if the island were ignored, so placing it would show that the
    // island's material had been lost.
    Parts[0].Geometry = Frame(OriginRect(20, 20), {RectAt(16, 16, 2, 2), RectAt(8, 8, 6, 6)});
    Parts[1] = RectPart(12, 12);
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 1, "Material island inside a hole remains an obstacle");

    // The hole is 8 wide and 16 high. Lying flat the filler needs 12 + 2 = 14 mm of width; turned
    // by 90 degrees it needs 6 x 14 and fits.
    Parts[0].Geometry = Frame(OriginRect(20, 20), {RectAt(8, 16, 6, 2)});
    Parts[1] = RectPart(12, 4);
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 2 && std::fabs(Result.Placements[1].Angle - 90) <= FineAngleToleranceDeg,
          "Filler rotates to enter a narrow hole");
}

void RunContactTests() {
    const TNestCancel AlwaysStop = [] { return true; };
    TNestSettings Settings = DefaultNestSettings();
    Settings.SheetWidth = 10.2;
    Settings.SheetHeight = 10.2;
    Settings.BorderGap = 0;
    Settings.Clearance = 0.1;
    Settings.FlattenTolerance = 0.01;
    const std::vector<TNestPart> Parts{PartOf(LShape()), RectPart(3, 3)};

    // The placement is built by hand, so Angle, Translation and Geometry must be changed together
    // in each block below. The validity test measures against Geometry, which would otherwise
    // describe another position than the one given to the cache.
    std::vector<TNestPlacement> PlacedParts(1);
    PlacedParts[0].PartIndex = 0;
    PlacedParts[0].SheetIndex = 0;
    PlacedParts[0].Angle = 0;
    PlacedParts[0].Translation = MakePointD(0.01, 0.01);
    PlacedParts[0].Geometry = TransformRegion(Parts[0].Geometry, 0, MakePointD(0.01, 0.01));

    // One cache serves all the blocks. The PairCount check further down needs the entries left by
    // the earlier blocks, so the blocks must neither be reordered nor given caches of their own.
    TNestContactCache Cache(Parts, Settings, ContactCandidateToleranceMM);

    // Every candidate is tested, so a fault that shows only on a later candidate still runs.
    const auto AnyValid = [&](const std::vector<TPointD>& Candidates,
                              const std::function<TPolygonRegion(const TPointD&)>& Moved) {
        // One collision-free candidate is enough, since contact positions against one part of the
        // outline may well hit another part of it.
        bool Valid = false;
        for (const TPointD& P : Candidates)
            if (!RegionsCollide(Moved(P), PlacedParts[0].Geometry, Settings.Clearance)) Valid = true;
        return Valid;
    };

    {
        const std::vector<TPointD> Candidates =
            Cache.Candidates(1, 0, PlacedParts, RegionBounds(Parts[1].Geometry), Settings, TNestCancel());
        Check(AnyValid(Candidates, [&](const TPointD& P) { return TransformRegion(Parts[1].Geometry, 0, P); }),
              "NFP candidates expose a valid concave notch contact");
    }
    {
        PlacedParts[0].Angle = 90;
        // Turning the L by 90 degrees about the origin puts it at x = -10..0. Shifting it by 10.01
        // brings it back onto the sheet at 0.01..10.01.
        PlacedParts[0].Translation = MakePointD(10.01, 0.01);
        PlacedParts[0].Geometry = TransformRegion(Parts[0].Geometry, 90, MakePointD(10.01, 0.01));
        // Both parts are now turned by 90 degrees, so their angle relative to each other is still
        // 0, as in the first block.
        const TPolygonRegion M = TransformRegion(Parts[1].Geometry, 90, MakePointD(0, 0));
        const TBoundsD B = RegionBounds(M);
        const std::vector<TPointD> Candidates = Cache.Candidates(1, 1, PlacedParts, B, Settings, TNestCancel());
        // A candidate is the position of the lower left corner of the bounds. The turned square
        // spans x = -3..0, so its minimum has to be subtracted first: a candidate at P.X moves it
        // by P.X + 3. The unturned parts start at (0, 0) and need no such correction.
        Check(AnyValid(Candidates,
                       [&](const TPointD& P) { return TransformRegion(M, 0, MakePointD(P.X - B.MinX, P.Y - B.MinY)); }),
              "Relative-angle NFP cache preserves rotated concave contacts");
    }
    {
        // Swaps the roles: the small square is now the placed part and the L is the one being
        // moved.
        PlacedParts[0].PartIndex = 1;
        PlacedParts[0].Angle = 0;
        PlacedParts[0].Translation = MakePointD(6.01, 6.01);
        PlacedParts[0].Geometry = TransformRegion(Parts[1].Geometry, 0, MakePointD(6.01, 6.01));
        const std::vector<TPointD> Candidates =
            Cache.Candidates(0, 0, PlacedParts, RegionBounds(Parts[0].Geometry), Settings, TNestCancel());
        const bool Valid =
            AnyValid(Candidates, [&](const TPointD& P) { return TransformRegion(Parts[0].Geometry, 0, P); });
        // After three queries a single pair is stored. The relative angle was 0 each time, and the
        // last query asks for the same two parts the other way round, so the stored geometry has
        // to serve all of them.
        Check(Valid && Cache.PairCount() == 1, "Reversed NFP pair reuses the cached contact geometry");
    }
    {
        // A stop request here gives an empty list, not an exception, in contrast to the full
        // search, which raises ENestCancelled.
        const std::vector<TPointD> Candidates =
            Cache.Candidates(1, 0, PlacedParts, RegionBounds(Parts[1].Geometry), Settings, AlwaysStop);
        Check(Candidates.empty(), "NFP candidate generation observes cancellation deadline");
    }
}

void RunCollisionIndexTest() {
    // A 10 x 10 square with a hole from 2 to 8 and an island from 4 to 6, handed over in mixed
    // order. The grid of positions below reaches 5 mm past it on every side, so the probe meets
    // open space, wall, hole and island.
    const TPolygonRegion G = BuildRegion({OriginRect(10, 10), RectAt(6, 6, 2, 2), RectAt(2, 2, 4, 4)});
    const TRegionCollisionIndex Index = TRegionCollisionIndex::CreateValidated(G);
    const TPolygonRegion Probe = BuildRegion({OriginRect(1.5, 2.5)});
    // 21 x 21 positions times 4 gaps make the 1764 cases. The 45 degree turn makes the probe's
    // edges cross the axis-parallel ones at an angle.
    for (int I = -5; I <= 15; ++I)
        for (int J = -5; J <= 15; ++J)
            for (int K = 0; K <= 3; ++K) {
                const double Gap = 0.5 * K;
                const TPolygonRegion Moved = TransformRegion(Probe, 45, MakePointD(I, J));
                // The exhaustive test is the reference. Any difference throws with position and
                // gap, so a failing case can be repeated by itself.
                if (Index.Collides(Moved, Gap, TContact::Forbidden) !=
                    RegionsCollideExhaustive(Moved, G, Gap, TContact::Forbidden))
                    throw Exception("Indexed collision differs at " + std::to_string(I) + "," + std::to_string(J) +
                                    " gap " + FormatFixed(Gap, 2));
            }
    Check(true, "Spatial edge index matches exhaustive collision in 1764 hole/island cases");
}

// Clipper gives outer paths and holes opposite signs, so the plain sum is the net area. Taking
// absolute values would count holes as material.
double SignedAreaSum(const PathsD& Paths) {
    double Sum = 0;
    for (const PathD& P : Paths) Sum += Clipper2::Area(P);
    return Sum;
}

void RunConvexNfpTests() {
    PathD L;
    for (const TPointD& P : LShape().Points) L.push_back(Clipper2::PointD(P.X, P.Y));
    // The L has one concave corner, at (4, 4), so a correct partition has at least two pieces.
    const PathsD Pieces = ConvexPartition(PathsD{L});
    bool AllConvex = true;
    double AreaSum = 0;
    for (const PathD& Piece : Pieces) {
        AllConvex = AllConvex && IsConvexPath(Piece);
        AreaSum += std::fabs(Clipper2::Area(Piece));
    }
    Check(Pieces.size() >= 2 && AllConvex && std::fabs(AreaSum - 64) < FillAreaToleranceMM2,
          "Convex partition retains concave material area");

    // The area sum above would also come out right if an overlap made up for a gap. Uniting the
    // pieces and taking the symmetric difference with the original exposes both, since any
    // misplaced area is left over.
    const PathsD U = Clipper2::Union(Pieces, Clipper2::FillRule::NonZero, ClipperPrecision);
    const PathsD X = Clipper2::Xor(PathsD{L}, U, Clipper2::FillRule::NonZero, ClipperPrecision);
    Check(std::fabs(SignedAreaSum(X)) < FillAreaToleranceMM2, "Convex pieces cover the original region without gaps");

    const double Pi = 3.14159265358979323846;
    // Each step turns the pentagon by 17.5 degrees and the 4 x 1 rectangle by 47, so their
    // relative angle moves on by 29.5. The order in which the edge directions interleave changes
    // along with it.
    for (int R = 0; R <= 23; ++R) {
        PathD A;
        for (int I = 0; I < 5; ++I) {
            const double Theta = 2 * Pi * I / 5 + 17.5 * R * DegToRad;
            A.push_back(Clipper2::PointD(3 * std::cos(Theta), 3 * std::sin(Theta)));
        }
        const double Beta = 47.0 * R * DegToRad;
        const double C = std::cos(Beta), S = std::sin(Beta);
        PathD B;
        for (const auto& [X0, Y0] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 1.0}, {0.0, 1.0}})
            B.push_back(Clipper2::PointD(X0 * C - Y0 * S, X0 * S + Y0 * C));
        const PathD M = ConvexMinkowskiSum(A, B);
        // The reference: the Minkowski sum of two convex polygons is the convex hull of all sums
        // of their vertices, here 5 x 4 = 20 points. It is slower than merging edges but does not
        // depend on edge order.
        PathD Sums;
        for (const auto& Pa : A)
            for (const auto& Pb : B) Sums.push_back(Clipper2::PointD(Pa.x + Pb.x, Pa.y + Pb.y));
        const PathD H = ConvexHullPath(Sums);
        // Equal areas alone would accept a sum that is shaped properly but shifted, so the
        // symmetric difference is tested as well.
        if (std::fabs(Clipper2::Area(M) - Clipper2::Area(H)) > MinkowskiAreaToleranceMM2)
            throw Exception("Linear Minkowski differs at rotation " + std::to_string(R));
        if (std::fabs(SignedAreaSum(Clipper2::Xor(PathsD{M}, PathsD{H}, Clipper2::FillRule::NonZero, ClipperPrecision))) >
            MinkowskiXorToleranceMM2)
            throw Exception("Minkowski boundary mismatch");
    }
    Check(true, "Linear convex Minkowski matches the vertex-sum hull for 24 rotations");
}

// A half ring of width 5 below (30, 30), open upwards, with no hole: 66 points.
TPolygonD Cup() {
    const double Pi = 3.14159265358979323846;
    std::vector<TPointD> Points(66);
    for (int I = 0; I <= 32; ++I) {
        const double A = Pi + I * Pi / 32;
        // The outer arc fills indices 0 to 32 from left to right, and the inner arc fills 65 down
        // to 33, so following the indices leads back along the inside. At I = 0 the points are (0,
        // 30) and (5, 30), at I = 32 they are (60, 30) and (55, 30); these pairs form the two 5 mm
        // rims.
        Points[I] = MakePointD(30 + 30 * std::cos(A), 30 + 30 * std::sin(A));
        Points[65 - I] = MakePointD(30 + 25 * std::cos(A), 30 + 25 * std::sin(A));
    }
    return MakePolygon(Points, true);
}

void RunOpenPocketTests() {
    struct TState {
        bool SawCompaction = false;
    };
    // Callbacks are copied when passed on. The shared pointer makes every copy write to the one
    // state object that the checks read.
    const auto State = std::make_shared<TState>();
    const TNestStageNotify Stage = [State](TNestStage S) {
        if (S == nsImprove) State->SawCompaction = true;
    };
    TNestSettings Settings = DefaultNestSettings();
    Settings.SheetWidth = 100;
    Settings.SheetHeight = 70;
    Settings.BorderGap = 0;
    Settings.Clearance = 1;
    Settings.FlattenTolerance = 0.01;
    Settings.RotationStep = 360;
    Settings.TimeLimitSeconds = 4;
    // Switched off to show that an open recess does not count as a hole: the cup is a single
    // contour, so the fillers may still use it.
    Settings.AllowInsideHoles = false;
    const std::vector<TNestPart> Parts{PartOf(Cup()), RectPart(10, 10), RectPart(10, 10)};
    State->SawCompaction = false;
    const TNestResult Result = Run(Parts, Settings, TNestCancel(), TNestProgress(), Stage);
    ValidateNestResult(Parts, Result);

    Check(Placed(Result) == 3, "Open curved recess test places all parts");
    // The cup is looked up by PartIndex, so the check does not depend on the order in which the
    // parts were placed.
    TBoundsD CupBounds;
    for (const TNestPlacement& P : Result.Placements)
        if (P.PartIndex == 0) CupBounds = RegionBounds(P.Geometry);
    int Inside = 0;
    // Lying within the cup's bounding box is enough to prove that a filler is in the recess. In a
    // lower corner of the box, outside the curve, a 10 x 10 square would reach to 28.3 mm or less
    // from the centre, and the cup's outer radius is 30, so it would collide and fail the
    // validation above.
    for (const TNestPlacement& P : Result.Placements)
        if (P.PartIndex != 0 && CupBounds.Valid && CupBounds.Contains(RegionBounds(P.Geometry))) ++Inside;
    Check(Inside == 2, "Two fillers share an open curved recess with clearance");
    Check(State->SawCompaction, "Search refines the footprint after all parts fit");
}

void RunSheetCompletionTest() {
    struct TState {
        bool Completing = false;
        bool Paused = false;
    };
    const auto State = std::make_shared<TState>();
    const TNestStageNotify Stage = [State](TNestStage S) {
        if (S == nsGapFill) State->Completing = true;
    };
    // The first report blocks long enough to use up the time of the ordinary searches.
    const TNestProgress Progress = [State](std::int32_t, std::int32_t) {
        // Only the first report sleeps. Without this guard every later report would block too, and
        // the time limit would be gone before any part could be fitted.
        if (State->Paused) return;
        State->Paused = true;
        // Slightly over 3 of the 4 seconds allowed pass here, so what remains is the time left for
        // completing the sheet.
        std::this_thread::sleep_for(std::chrono::milliseconds(CompletionPauseMilliseconds));
    };
    TNestSettings Settings = DefaultNestSettings();
    Settings.SheetWidth = 1350;
    Settings.SheetHeight = 2000;
    Settings.BorderGap = 9;
    Settings.Clearance = 3;
    Settings.RotationStep = 10;
    Settings.TimeLimitSeconds = 4;
    // The large part leaves a strip above it of about 1332 x 829 mm inside the borders. At 73 x 78
    // mm per small part including clearance, that takes 18 columns of 10 rows, far more than the
    // 79 needed, so a second sheet would mean space was left unused.
    std::vector<TNestPart> Parts{RectPart(1250, 1150)};
    for (int I = 0; I < 79; ++I) Parts.push_back(RectPart(70, 75));
    State->Completing = false;
    State->Paused = false;
    const TNestResult Result = RunMulti(Parts, Settings, Progress, Stage);
    ValidateNestResult(Parts, Result);
    Check(State->Completing, "Multi-sheet search reserves a pass to fill the current sheet");
    Check(Result.SheetCount == 1 && Placed(Result) == 80,
          "Remaining parts use free space before a second sheet is opened");
}

void RunMultiSheetTests() {
    TNestSettings Settings = DefaultNestSettings();
    Settings.SheetWidth = 10;
    Settings.SheetHeight = 10;
    Settings.BorderGap = 0;
    Settings.Clearance = 0;
    Settings.RotationStep = 360;
    Settings.FlattenTolerance = 0.01;
    Settings.TimeLimitSeconds = 1;
    // A 10 x 10 sheet holds one 8 x 8 part, which gives three sheets. The 11 x 11 part fits none
    // and sits second in the list, so its reported index shows whether original numbering
    // survives.
    std::vector<TNestPart> Parts{RectPart(8, 8), RectPart(11, 11), RectPart(8, 8), RectPart(8, 8)};
    const TNestResult Result = RunMulti(Parts, Settings);
    ValidateNestResult(Parts, Result);

    Check(Result.SheetCount == 3 && Placed(Result) == 3, "Overflow uses three identical sheets");
    // With one part per sheet, the placements must come in sheet order: 0, 1, 2.
    for (std::size_t K = 0; K < Result.Placements.size(); ++K)
        Check(Result.Placements[K].SheetIndex == static_cast<std::int32_t>(K),
              "Placement has the expected sheet index");
    Check(Result.Unplaced == std::vector<std::int32_t>{1}, "Oversized part retains its original index");
    // 3 x 64 mm^2 of parts on 3 x 100 mm^2 of sheets. Dividing by one sheet instead would give
    // 192.
    Check(std::fabs(Result.UsagePercent - 64) < UsageTolerancePercent, "Usage includes the area of all used sheets");
    {
        TNestResult Copy = Result;
        // Coordinates are relative to each sheet, so parts on different sheets may have the same
        // ones. Two 8 x 8 squares within 10 x 10 overlap by at least 6 x 6, so moving one onto the
        // other's sheet must be refused.
        Copy.Placements[1].SheetIndex = 0;
        Check(RaisesGeometryError([&] { ValidateNestResult(Parts, Copy); }),
              "Overlapping sheet-local positions are rejected on the same sheet");
    }

    Parts = {RectPart(11, 11)};
    const TNestResult Oversized = RunMulti(Parts, Settings);
    ValidateNestResult(Parts, Oversized);
    Check(Oversized.SheetCount == 0 && Oversized.Unplaced.size() == 1, "Oversized-only selection creates no sheet");
}

void RunZeroGapTests() {
    TNestSettings Settings = DefaultNestSettings();
    Settings.SheetWidth = 20;
    Settings.SheetHeight = 10;
    Settings.BorderGap = 0;
    Settings.Clearance = 0;
    Settings.RotationStep = 360;
    Settings.SearchStep = 0;
    Settings.FlattenTolerance = 0;
    Settings.TimeLimitSeconds = 1;
    TNestPart Square = RectPart(10, 10);
    // Declares the outline exact, so no reserve is held back. Two 10 mm squares on a 20 mm sheet
    // leave no slack at all, and any reserve would push the second one off.
    Square.LinearContours = true;
    std::vector<TNestPart> Parts{Square, Square};

    TNestResult Result = Run(Parts, Settings);
    Check(Placed(Result) == 2, "Zero settings fit two touching rectangles on an exact-size sheet");
    // Compared with exactly 0: the shared edge must come out without any rounding gap.
    Check(RegionDistance(Result.Placements[0].Geometry, Result.Placements[1].Geometry) == 0,
          "Zero clearance accepts a shared edge");
    // Moves the second placement 0.1 micrometre-thousandths aside, 1e-4 mm to the left, into the
    // first one. Only its geometry is altered, so the audit has to look at the actual outline.
    Result.Placements[1].Geometry = TransformRegion(Result.Placements[1].Geometry, 0, MakePointD(-1e-4, 0));
    Check(RaisesGeometryError([&] { ValidateNestResult(Parts, Result); }),
          "Zero clearance rejects overlapping interiors");

    // Two triangles that split the square along the line from (10, 0) to (0, 10). Their bounding
    // boxes coincide, so only the slanted edges can tell contact from overlap.
    const TPolygonRegion T1 = BuildRegion({MakePolygon({MakePointD(0, 0), MakePointD(10, 0), MakePointD(0, 10)}, true)});
    TPolygonRegion T2 = BuildRegion({MakePolygon({MakePointD(10, 10), MakePointD(0, 10), MakePointD(10, 0)}, true)});
    Check(!RegionsCollideExhaustive(T1, T2, 0, TContact::Allowed), "A shared diagonal is accepted");
    // Moving 1e-4 mm sideways makes an overlap about 7e-5 mm wide, measured across the diagonal.
    T2 = TransformRegion(T2, 0, MakePointD(-1e-4, 0));
    Check(RegionsCollideExhaustive(T1, T2, 0, TContact::Allowed), "A narrow diagonal overlap is rejected");

    // Again an exact fit, now with the gap included: 10 + 0.1 + 10 = 20.1.
    Settings.SheetWidth = 20.1;
    Settings.Clearance = 0.1;
    Settings.SearchStep = 0.1;
    Settings.FlattenTolerance = 0.1;
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 2, "Two straight pieces fit with a 0.1 mm gap");
    Check(std::fabs(RegionBounds(Result.Placements[1].Geometry).MinX -
                    RegionBounds(Result.Placements[0].Geometry).MaxX - 0.1) <= GapToleranceMM,
          "Straight pieces keep the requested 0.1 mm gap");

    Parts[0].LinearContours = false;
    // Has to be read while Clearance is still 0.1. The settings ask for a flatten tolerance of
    // 0.1, yet the effective value is expected to be 0.01, because a tolerance as large as the gap
    // could use the gap up entirely.
    Parts[0].ContourTolerance = Settings.EffectiveFlattenTolerance();
    Check(std::fabs(Parts[0].ContourTolerance - 0.01) <= ContourToleranceToleranceMM, "Small gaps trigger finer curve import");

    // The approximated square keeps a 0.01 mm reserve, which no longer leaves room for both.
    Settings.Clearance = 0;
    Settings.SheetWidth = 20;
    // The height has 0.02 mm to spare and the width has none, so it is the width that decides
    // whether the second part fits.
    Settings.SheetHeight = 10.02;
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 1, "Approximated contours retain their clearance reserve");
}

// 64 points around the origin, alternating radius 90 and 100.
TPolygonD DenseStar() {
    const double Pi = 3.14159265358979323846;
    std::vector<TPointD> Points;
    for (int J = 0; J < 64; ++J) {
        const double A = J * Pi / 32;
        // The points at radius 90 lie inside the chord between their neighbours at 100, whose
        // middle is at about 99.5. Every second vertex is therefore concave, 32 in all, which
        // makes the contour costly to test.
        const double R = (J % 2 == 0) ? 90 : 100;
        Points.push_back(MakePointD(R * std::cos(A), R * std::sin(A)));
    }
    return MakePolygon(Points, true);
}

void RunTests() {
    const auto State = std::make_shared<TRunTestsState>();
    const TNestStageNotify StageNotify = [State](TNestStage S) {
        if (S == nsInitialSearch) State->SawFast = true;
        if (S == nsVerify) State->SawValidation = true;
    };
    // Returns false for the first eight calls and true from the ninth on, so the search is under
    // way when it is stopped. Count must be reset before each use.
    const TNestCancel CountingCancel = [State] {
        ++State->Count;
        return State->Count > CancelAfterCalls;
    };
    const TNestCancel AlwaysStop = [] { return true; };

    TNestSettings Settings = DefaultNestSettings();
    Settings.SheetWidth = 100;
    Settings.SheetHeight = 60;
    Settings.Clearance = 2;
    Settings.BorderGap = 2;
    Settings.FlattenTolerance = 0.01;
    Settings.TimeLimitSeconds = 20;

    std::vector<TNestPart> Parts = Copies(RectPart(20, 10), 10);
    TNestResult Result = Run(Parts, Settings);
    ValidateNestResult(Parts, Result);
    Check(Placed(Result) == 10, "Ten rectangles placed with real clearance");
    Check(Result.Unplaced.empty(), "No missing rectangles");
    // 2000 mm^2 of parts on the whole 100 x 60 sheet.
    Check(std::fabs(Result.UsagePercent - 33.333333333333336) < UsageTolerancePercent, "Usage uses net part area");
    Check(Parts[0].Geometry.Contours[0].Polygon.Points[0].X == 0, "Input geometry preserved");

    // Inside the 1 mm border 6 x 14 mm are usable. The 12 x 4 part is too wide lying flat and fits
    // upright as 4 x 12.
    Settings.SheetWidth = 8;
    Settings.SheetHeight = 16;
    Settings.BorderGap = 1;
    Parts = {RectPart(12, 4)};
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 1 && std::fabs(Result.Placements[0].Angle - 90) <= AngleToleranceDeg,
          "Rotation required to fit");

    // A step of a full turn leaves 0 degrees as the one angle to try, so the part that fitted a
    // moment ago must now be reported as unplaced.
    Settings.RotationStep = 360;
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 0 && Result.Unplaced.size() == 1, "Rotation disabled reports unplaced");

    Settings.RotationStep = 90;
    // The L takes up the sheet except for 0.1 mm, so the 3 x 3 square has no place but the 6 x 6
    // notch.
    Settings.SheetWidth = 10.1;
    Settings.SheetHeight = 10.1;
    Settings.BorderGap = 0;
    Settings.Clearance = 0.1;
    Settings.SearchStep = 1;
    Parts = {PartOf(LShape()), RectPart(3, 3)};
    Result = Run(Parts, Settings);
    ValidateNestResult(Parts, Result);
    Check(Placed(Result) == 2, "Concave L notch accepts another part");
    // Overlapping boxes with separate contours show that the notch was really used; a search
    // working with bounding boxes could not give this result.
    Check(BoundsOverlapStrictly(RegionBounds(Result.Placements[0].Geometry),
                                RegionBounds(Result.Placements[1].Geometry)),
          "True shape placement overlaps bounding boxes");
    Check(!RegionsCollide(Result.Placements[0].Geometry, Result.Placements[1].Geometry, 0.1),
          "Placed contours maintain clearance");

    // The hole is 8 x 8 and the filler needs 3.2 mm each way, so the setting is what keeps it out
    // and not a lack of room. The setting stays off until the defaults are restored further down.
    Parts[0].Geometry = Frame(OriginRect(10, 10), {RectAt(8, 8, 1, 1)});
    Settings.AllowInsideHoles = false;
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 1 && Result.Unplaced.size() == 1, "Hole nesting disabled when requested");

    Parts = {RectPart(3, 3), RectPart(3, 3)};
    Settings.SheetWidth = 30;
    Settings.SheetHeight = 30;
    Result = Run(Parts, Settings);
    {
        // A result with fewer than two placements cannot be made to overlap: that counts as a failure.
        bool Rejected = false;
        if (Result.Placements.size() >= 2) {
            TNestResult Copy = Result;
            // Both outlines are copied so that the two parts coincide whichever of them is
            // compared.
            Copy.Placements[1].Geometry = Copy.Placements[0].Geometry;
            Copy.Placements[1].CollisionGeometry = Copy.Placements[0].CollisionGeometry;
            Rejected = RaisesGeometryError([&] { ValidateNestResult(Parts, Copy); });
        }
        Check(Rejected, "Result audit rejects overlap");
    }

    Check(RaisesCancelled([&] { Run(Parts, Settings, AlwaysStop); }), "Immediate cancellation");
    State->Count = 0;
    Check(RaisesCancelled([&] { Run(Parts, Settings, CountingCancel); }), "Cancellation during search");

    Settings.Clearance = -1;
    Check(RaisesGeometryError([&] { Run(Parts, Settings); }), "Invalid clearance rejected");

    // Starts from the defaults again, so the negative clearance set just before cannot be the
    // reason for the next rejection.
    Settings = DefaultNestSettings();
    Settings.RotationStep = std::nan("");
    Check(RaisesGeometryError([&] { Run(Parts, Settings); }), "Non-finite settings rejected");

    Parts.clear();
    Settings = DefaultNestSettings();
    // With no parts the calculation must return normally with zero counts instead of raising.
    Result = Run(Parts, Settings);
    Check(Result.TotalCount == 0 && Placed(Result) == 0, "Empty job handled");

    // The part also fits upright; lying flat it reaches less high on the sheet.
    Parts = {RectPart(4, 12)};
    Settings.SheetWidth = 100;
    Settings.SheetHeight = 100;
    Settings.Clearance = 1;
    Settings.BorderGap = 1;
    Result = Run(Parts, Settings);
    Check(Placed(Result) == 1 && std::fabs(Result.Placements[0].Angle - 90) <= FineAngleToleranceDeg,
          "All angles compared even when zero degrees already fits");

    State->SawFast = false;
    State->SawValidation = false;
    // The result is dropped; this run is there for the stage notifications. Both flags are cleared
    // just before, so they can only have been set here.
    Run(Parts, Settings, TNestCancel(), TNestProgress(), StageNotify);
    Check(State->SawFast && State->SawValidation, "Progress reports placement and final validation phases");

    // The inner square lies within the outer one and winds the same way. Even-odd filling turns it
    // into a hole, 100 - 64 = 36, while non-zero filling sees a winding of 2 there and keeps all
    // 100.
    Check(std::fabs(RegionArea(UnionPolygons({OriginRect(10, 10), RectAt(8, 8, 1, 1)}, false)) - 36) <
              FillAreaToleranceMM2,
          "EvenOdd fill resolved");
    Check(std::fabs(RegionArea(UnionPolygons({OriginRect(10, 10), RectAt(8, 8, 1, 1)}, true)) - 100) <
              FillAreaToleranceMM2,
          "NonZero fill resolved");

    RunHoleTests();
    RunContactTests();
    RunCollisionIndexTest();
    RunConvexNfpTests();
    RunOpenPocketTests();
    RunSheetCompletionTest();
    RunMultiSheetTests();
    RunZeroGapTests();

    // Nineteen 64-vertex stars within the default time limit; the elapsed time is reported.
    Settings = DefaultNestSettings();
    // Each star measures at most 200 mm across, so nineteen need far less than the sheet offers.
    // What can make this check fail is running out of time on the many concave vertices.
    Settings.SheetWidth = 1350;
    Settings.SheetHeight = 2000;
    Parts = Copies(PartOf(DenseStar()), 19);
    Result = Run(Parts, Settings);
    WriteLine("Dense contour job elapsed seconds: " + FormatFixed(Result.ElapsedSeconds, 3));
    Check(Placed(Result) == 19, "Nineteen dense contours placed within search budget");
}

}  // namespace

int RunNestingTests() {
    // Cleared here so that each call reports its own count. A failed check leaves as an exception,
    // so the SUCCESS line is written only after all of them have passed.
    NestPassCount = 0;
    RunTests();
    WriteLine("SUCCESS: " + std::to_string(NestPassCount) + " nesting checks passed.");
    return NestPassCount;
}

}  // namespace tess
