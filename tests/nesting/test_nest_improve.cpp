// The improvement search: shorter strips, parts filled in that the passes left out, audits,
// cancellation from any point, helper threads, the layout's exact answers and the separator's
// weights.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestCompaction.h"
#include "nesting/uNestLayout.h"
#include "nesting/uNestOverlap.h"
#include "nesting/uNestRandom.h"
#include "nesting/uNestRules.h"
#include "nesting/uNestSeparator.h"

using namespace tess;

namespace {

TNestPart PartOf(const std::vector<TPointD>& Points) {
    TNestPart P;
    P.Geometry = BuildRegion({MakePolygon(Points, true)});
    P.LinearContours = true;
    return P;
}

TNestPart Rect(double W, double H) { return PartOf({MakePointD(0, 0), MakePointD(W, 0), MakePointD(W, H), MakePointD(0, H)}); }

TNestPart Triangle(double W, double H) { return PartOf({MakePointD(0, 0), MakePointD(W, 0), MakePointD(0, H)}); }

TNestPart LShape(double W, double H, double T) {
    return PartOf({MakePointD(0, 0), MakePointD(W, 0), MakePointD(W, T), MakePointD(T, T), MakePointD(T, H), MakePointD(0, H)});
}

double LengthOf(const TNestResult& R, int Axis) {
    double L = 0.0;
    for (const auto& P : R.Placements) {
        const TBoundsD B = RegionBounds(P.Geometry);
        L = std::max(L, Axis == 0 ? B.MaxX : B.MaxY);
    }
    return L;
}

int ThreadCount() {
    int N = 0;
    if (DIR* D = opendir("/proc/self/task")) {
        while (dirent* E = readdir(D))
            if (E->d_name[0] != '.') ++N;
        closedir(D);
    }
    return N;
}

// A sheet W x H with no gap and no border, quarter turns, contact candidates only and 30 s.
TNestSettings TightSheet(double W, double H) {
    TNestSettings S;
    S.SheetWidth = W;
    S.SheetHeight = H;
    S.Clearance = 0;
    S.BorderGap = 0;
    S.RotationStep = 90;
    S.SearchStep = 0;
    S.TimeLimitSeconds = 30;
    return S;
}

// A strip of width 60, triangles and small rectangles: the passes leave length on the table.
std::vector<TNestPart> StripParts() {
    std::vector<TNestPart> Parts;
    for (int K = 0; K < 5; ++K) Parts.push_back(Triangle(30, 24));
    for (int K = 0; K < 4; ++K) Parts.push_back(Rect(13, 7));
    return Parts;
}


TNestImproveOptions Budgeted(std::int64_t Moves, std::uint64_t Seed = 7) {
    TNestImproveOptions O;
    O.MoveBudget = Moves;
    O.Seed = Seed;
    return O;
}

// A one-sheet result holding part K of Parts, unturned, at At[K], the parts from At.size() on left
// over.
TNestResult OneSheet(const std::vector<TNestPart>& Parts, const TNestSettings& S, const std::vector<TPointD>& At) {
    TNestResult Sheet;
    Sheet.Settings = S;
    Sheet.TotalCount = static_cast<std::int32_t>(Parts.size());
    Sheet.SheetCount = 1;
    double Area = 0.0;
    for (std::size_t K = 0; K < At.size(); ++K) {
        TNestPlacement P;
        P.PartIndex = static_cast<std::int32_t>(K);
        P.Translation = At[K];
        P.Geometry = TransformRegion(Parts[K].Geometry, 0.0, P.Translation);
        P.CollisionGeometry = P.Geometry;
        Area += RegionArea(P.Geometry);
        Sheet.Placements.push_back(P);
    }
    for (std::size_t K = At.size(); K < Parts.size(); ++K) Sheet.Unplaced.push_back(static_cast<std::int32_t>(K));
    Sheet.UsagePercent = 100.0 * Area / (S.SheetWidth * S.SheetHeight);
    return Sheet;
}

TNestSettings StripSettings() { return TightSheet(60, 400); }

// One sheet nested with the improvement on a move budget; what the improvement did goes to Figures.
TNestResult ImprovedSheet(const std::vector<TNestPart>& Parts, const TNestSettings& S, std::int64_t Moves,
                          TNestImproveFigures& Figures) {
    TNestResult R;
    TNestImproveOptions O = Budgeted(Moves);
    O.Figures = &Figures;
    CalculateNestSheet(R, Parts, S, {}, O);
    return R;
}

}  // namespace

TEST(NestImprove, ShortensTheStripThePassesLeftAndPassesTheAudit) {
    const auto Parts = StripParts();
    TNestSettings S = StripSettings();
    TNestResult Plain;
    CalculateNestSheet(Plain, Parts, S);
    ASSERT_TRUE(Plain.Unplaced.empty());
    S.Improve = true;
    TNestImproveFigures Figures;
    const TNestResult Better = ImprovedSheet(Parts, S, 4000, Figures);
    ASSERT_TRUE(Better.Unplaced.empty());
    EXPECT_NO_THROW(ValidateNestResult(Parts, Better));
    // Without the improvement the passes keep their smallest footprint, a column here; with it the
    // shortest pass layout is the start, and separations shorten it further.
    EXPECT_LT(LengthOf(Better, 1), 0.5 * LengthOf(Plain, 1));
    EXPECT_GT(Figures.SeparationsWon, 0);
    EXPECT_EQ(Figures.AuditRejections, 0);
    // The result carries the caller's settings, not the passes' or the improvement's own.
    EXPECT_EQ(Better.Settings.TimeLimitSeconds, S.TimeLimitSeconds);
    EXPECT_TRUE(Better.Settings.Improve);
}

TEST(NestImprove, SameSeedSameLayout) {
    const auto Parts = StripParts();
    TNestSettings S = StripSettings();
    S.Improve = true;
    TNestResult A, B;
    CalculateNestSheet(A, Parts, S, {}, Budgeted(1500, 3));
    CalculateNestSheet(B, Parts, S, {}, Budgeted(1500, 3));
    ASSERT_EQ(A.Placements.size(), B.Placements.size());
    for (std::size_t I = 0; I < A.Placements.size(); ++I) {
        EXPECT_EQ(A.Placements[I].PartIndex, B.Placements[I].PartIndex);
        EXPECT_EQ(A.Placements[I].Angle, B.Placements[I].Angle);
        EXPECT_EQ(A.Placements[I].Translation.X, B.Placements[I].Translation.X);
        EXPECT_EQ(A.Placements[I].Translation.Y, B.Placements[I].Translation.Y);
    }
}

// Four 3 x 1 bars and a 2 x 2 square fill a 4.1 x 4.1 sheet only as a pinwheel, which no greedy
// pass builds: the fill mode places the part the passes left out.
TEST(NestImprove, FillsInAPartThePassesLeftOut) {
    std::vector<TNestPart> Parts = {Rect(3, 1), Rect(3, 1), Rect(3, 1), Rect(3, 1), Rect(2, 2)};
    TNestSettings S = TightSheet(4.1, 4.1);
    TNestResult Plain;
    CalculateNestSheet(Plain, Parts, S);
    ASSERT_FALSE(Plain.Unplaced.empty()) << "the passes found the pinwheel; the fixture no longer shows the gap";
    S.Improve = true;
    TNestResult Filled;
    CalculateNestSheet(Filled, Parts, S, {}, Budgeted(20000, 1));
    EXPECT_NO_THROW(ValidateNestResult(Parts, Filled));
    EXPECT_GT(Filled.Placements.size(), Plain.Placements.size());
}

// The sheet holds one of two squares and no gap takes the other, which is larger: the larger one
// takes the smaller one's place, and the sheet holds more area (the smaller goes to the next sheet).
TEST(NestImprove, ALargerPartLeftOverTakesASmallerOnesPlace) {
    const std::vector<TNestPart> Parts = {Rect(45, 45), Rect(48, 48)};
    TNestSettings S = TightSheet(80, 50);
    S.Improve = true;
    TNestResult Sheet = OneSheet(Parts, S, {MakePointD(30, 2)});
    ASSERT_NO_THROW(ValidateNestResult(Parts, Sheet));
    TNestImproveFigures Figures;
    TNestImproveOptions O = Budgeted(20000);
    O.Figures = &Figures;
    // The fill mode has its share of the seconds; the move budget ends the search.
    ImproveNestSheet(Sheet, Parts, S, {}, {}, 30.0, O);
    EXPECT_NO_THROW(ValidateNestResult(Parts, Sheet));
    ASSERT_EQ(Sheet.Placements.size(), 1u);
    EXPECT_EQ(Sheet.Placements[0].PartIndex, 1);
    EXPECT_EQ(Sheet.Unplaced, std::vector<std::int32_t>{0});
    EXPECT_GE(Figures.Swaps, 1);
}

// A part that fits the sheet in no turn stays left over; the parts that are placed are still
// shortened to what they need, not to a bound that counts the part left over.
TEST(NestImprove, PartsThatFitAreShortenedBesideAPartThatNeverFits) {
    std::vector<TNestPart> Parts = {Rect(20, 20), Rect(20, 20), Rect(20, 20), Rect(20, 20), Rect(400, 10)};
    TNestSettings S = TightSheet(300, 100);
    S.Improve = true;
    // The squares spread over the sheet's length, as a pass that places parts one by one may leave them.
    std::vector<TPointD> At;
    for (int K = 0; K < 4; ++K) At.push_back(MakePointD(90.0 * K, 10.0 * K));
    TNestResult Sheet = OneSheet(Parts, S, At);
    ASSERT_NO_THROW(ValidateNestResult(Parts, Sheet));
    ImproveNestSheet(Sheet, Parts, S, {}, {}, 0.0, Budgeted(20000));
    EXPECT_NO_THROW(ValidateNestResult(Parts, Sheet));
    EXPECT_EQ(Sheet.Placements.size(), 4u);
    // The bound with the bar counted is (4 * 400 + 4000) / 100 = 56; the squares need 20 to 40.
    EXPECT_LT(LengthOf(Sheet, 0), 45.0);
}

// Three 10 x 10 squares on a strip 15 wide lie one after the other, 30 long, whatever the search
// does (the area bound says 20): it stalls, starts trajectories of its own from scattered
// squares, and those longer layouts never replace the best one.
TEST(NestImprove, AStalledSearchRestartsButReturnsItsBest) {
    const std::vector<TNestPart> Parts{Rect(10, 10), Rect(10, 10), Rect(10, 10)};
    TNestSettings S = StripSettings();
    S.SheetWidth = 15;
    S.Improve = true;
    TNestImproveFigures Figures;
    const TNestResult R = ImprovedSheet(Parts, S, 150000, Figures);
    ASSERT_TRUE(R.Unplaced.empty());
    EXPECT_NO_THROW(ValidateNestResult(Parts, R));
    EXPECT_GT(Figures.Restarts, 0);
    EXPECT_NEAR(LengthOf(R, 1), 30.0, 1e-6);
}

TEST(NestImprove, EveryResultOfAMultiSheetJobPassesTheAudit) {
    // More parts than one sheet holds (their area is 86 % of the usable area, with a clearance of
    // 3 between them), with clearance and curves' margins in play.
    std::vector<TNestPart> Parts;
    for (int K = 0; K < 10; ++K) Parts.push_back(LShape(40, 30, 12));
    for (int K = 0; K < 6; ++K) Parts.push_back(Triangle(35, 25));
    for (auto& P : Parts) {
        P.LinearContours = false;
        P.ContourTolerance = 0.1;
    }
    TNestSettings S;
    S.SheetWidth = 100;
    S.SheetHeight = 120;
    S.Clearance = 3;
    S.BorderGap = 2;
    S.RotationStep = 90;
    S.TimeLimitSeconds = 30;
    S.Improve = true;
    TNestResult R;
    CalculateNest(R, Parts, S, {}, Budgeted(1500));
    EXPECT_NO_THROW(ValidateNestResult(Parts, R));
    EXPECT_GE(R.SheetCount, 2);
    EXPECT_TRUE(R.Unplaced.empty());
}

TEST(NestImprove, CancelFromAnyPointRaisesAndLeavesNoThread) {
    const auto Parts = StripParts();
    TNestSettings S = StripSettings();
    S.Improve = true;
    S.TimeLimitSeconds = 3;
    // A thread started and joined first, so that a runtime's own helper thread (ThreadSanitizer
    // starts one with the process's first thread) is already counted.
    std::thread([] {}).join();
    const int Before = ThreadCount();
    // Cancel on the n-th question: during the passes, at the improvement's start and deep in it.
    for (int N : {1, 5, 40, 200, 400, 1000, 3000}) {
        int Calls = 0;
        const TNestCancel Cancel = [&]() { return ++Calls >= N; };
        TNestImproveOptions O;
        O.Threads = 2;
        try {
            TNestResult R;
            CalculateNestSheet(R, Parts, S, {.Cancel = Cancel}, O);
            // A run may end before it asks often enough; then it is a complete, valid result.
            EXPECT_LT(Calls, N) << "N = " << N;
            EXPECT_NO_THROW(ValidateNestResult(Parts, R));
        } catch (const ENestCancelled& E) {
            EXPECT_EQ(E.Message(), NestCancelledMessage);
        }
        EXPECT_EQ(ThreadCount(), Before) << "N = " << N;
    }
    // Cancel once the improvement runs, on its first question and later ones: it always raises,
    // since the improvement asks until the limit.
    for (int N : {1, 2, 10, 30}) {
        bool Improving = false;
        int Calls = 0;
        const TNestStageNotify Stage = [&](TNestStage St) { Improving = Improving || St == nsImprove; };
        const TNestCancel Cancel = [&]() { return Improving && ++Calls >= N; };
        TNestImproveOptions O;
        O.Threads = 2;
        TNestResult R;
        try {
            CalculateNestSheet(R, Parts, S, {.Cancel = Cancel, .Stage = Stage}, O);
            ADD_FAILURE() << "not cancelled, N = " << N;
        } catch (const ENestCancelled& E) {
            EXPECT_EQ(E.Message(), NestCancelledMessage);
        }
        EXPECT_TRUE(Improving);
        EXPECT_EQ(ThreadCount(), Before) << "N = " << N;
    }
}

TEST(NestImprove, TwoThreadsReportOnTheCallingThreadAndPassTheAudit) {
    const auto Parts = StripParts();
    TNestSettings S = StripSettings();
    S.Improve = true;
    S.TimeLimitSeconds = 2;
    TNestImproveOptions O;
    O.Threads = 2;
    const auto Caller = std::this_thread::get_id();
    std::atomic<int> Foreign{0};
    int Reports = 0;
    double Shortest = 1e300;
    O.Report = [&](const TNestImproveStatus& St) {
        if (std::this_thread::get_id() != Caller) ++Foreign;
        ++Reports;
        EXPECT_TRUE(St.StripMode);
        EXPECT_EQ(St.Total, static_cast<int>(Parts.size()));
        EXPECT_LE(St.UsedLength, Shortest + 1e-9);  // the best so far never gets longer
        Shortest = St.UsedLength;
    };
    const TNestCancel Cancel = [&]() {
        if (std::this_thread::get_id() != Caller) ++Foreign;
        return false;
    };
    const TNestStageNotify Stage = [&](TNestStage) {
        if (std::this_thread::get_id() != Caller) ++Foreign;
    };
    TNestResult R;
    CalculateNestSheet(R, Parts, S, {.Cancel = Cancel, .Stage = Stage}, O);
    EXPECT_NO_THROW(ValidateNestResult(Parts, R));
    EXPECT_TRUE(R.Unplaced.empty());
    EXPECT_EQ(Foreign.load(), 0);
    EXPECT_GT(Reports, 0);
}

TEST(NestImprove, OffByDefaultAndForSingleParts) {
    EXPECT_FALSE(DefaultNestSettings().Improve);
    // One part: nothing to improve, the passes' result comes back as it is.
    std::vector<TNestPart> Parts = {Rect(10, 10)};
    TNestSettings S = StripSettings();
    TNestResult Plain;
    CalculateNestSheet(Plain, Parts, S);
    S.Improve = true;
    TNestResult R;
    CalculateNestSheet(R, Parts, S, {}, Budgeted(100));
    ASSERT_EQ(R.Placements.size(), 1u);
    EXPECT_EQ(R.Placements[0].Translation.X, Plain.Placements[0].Translation.X);
    EXPECT_EQ(R.Placements[0].Translation.Y, Plain.Placements[0].Translation.Y);
}

// The layout's exact test against the audit's own, on random pairs of a concave part with a hole
// at several spacings, touching and crossing cases included.
TEST(NestLayout, CollideAgreesWithTheAuditsTest) {
    TNestPart Frame;
    Frame.Geometry = BuildRegion({MakePolygon({MakePointD(0, 0), MakePointD(20, 0), MakePointD(20, 20), MakePointD(0, 20)}, true),
                                  MakePolygon({MakePointD(5, 5), MakePointD(15, 5), MakePointD(15, 15), MakePointD(5, 15)}, true)});
    Frame.LinearContours = true;
    const std::vector<TNestPart> Parts = {Frame, LShape(12, 9, 3), Rect(4, 4)};
    TNestRandom Random(11);
    for (double Clearance : {0.0, 0.5, 2.0}) {
        TNestSettings S = StripSettings();
        S.Clearance = Clearance;
        const TNestShapeCache Shapes(Parts, {0, 1, 2}, S);
        TNestLayout Layout(Parts, S, Shapes, 1);
        TPolygonRegion Scratch;
        int Collisions = 0, Clear = 0, CutShort = 0;
        for (int K = 0; K < 3000; ++K) {
            const int PA = Random.Below(3), PB = Random.Below(3);
            const int AA = Random.Below(4), AB = Random.Below(4);
            // Positions on a coarse grid so that exact contacts occur often.
            const TLayoutItem A = Layout.MakeItem(PA, AA, MakePointD(20, 40));
            const TLayoutItem B = Layout.MakeItem(
                PB, AB, MakePointD(20 + 0.5 * Random.Below(60) - 15, 40 + 0.5 * Random.Below(60) - 15));
            const TNestResult R = [&]() {
                TNestLayout Two(Parts, S, Shapes, 1);
                Two.Add(A);
                Two.Add(B);
                return Two.ToResult({});
            }();
            const double Need = RequiredPartSpacing(S, Parts[PA], Parts[PB], TSpacingPolicy::Exact);
            const TCollisionPair Pair{R.Placements[0].Geometry, nullptr, R.Placements[1].Geometry, Need};
            const bool Audit = PartsCollide(Pair, TCollisionJudge::Exhaustive);
            const bool Search = Layout.Collide(A, B, Scratch);
            // The search may be stricter than the audit (its slack), never more lenient.
            if (Audit) {
                EXPECT_TRUE(Search) << "clearance " << Clearance << " case " << K;
            }
            if (Clearance == 0.0) {
                EXPECT_EQ(Search, Audit) << "case " << K;
            }
            (Search ? Collisions : Clear)++;
            if (Search) {
                EXPECT_GT(Layout.OverlapProxy(A, B), 0.0);
            }
            // The search's combined answer is the same: 0 when clear, the proxy when colliding.
            const double Full = Search ? Layout.OverlapProxy(A, B) : 0.0;
            EXPECT_EQ(Layout.Overlap(A, B, Scratch), Full) << "case " << K;
            // Asked against a limit, it is the same answer below the limit and may be infinity
            // only when the full proxy reaches the limit; the collision verdict never changes.
            for (double Share : {0.3, 0.999, 1.001, 3.0}) {
                const double Limited = Layout.Overlap(A, B, Scratch, Share * Full + (Search ? 0.0 : 1.0));
                if (std::isinf(Limited)) {
                    ++CutShort;
                    EXPECT_GE(Full, Share * Full) << "case " << K << ", share " << Share;
                } else {
                    EXPECT_EQ(Limited, Full) << "case " << K << ", share " << Share;
                }
            }
        }
        EXPECT_GT(Collisions, 100);
        EXPECT_GT(Clear, 100);
        EXPECT_GT(CutShort, 100);
    }
}

// A shallow overlap between corners or arms, where no inscribed circles meet, must still cost less
// the shallower it is: otherwise the separator sees a plateau and cannot find the way out.
TEST(NestLayout, OverlapCostFallsAsTheOverlapGetsShallower) {
    struct TCase {
        const char* Name;
        TNestPart A, B;
        int AngleB;
        TPointD Along;  // B moves out of A along this direction
    };
    const std::vector<TCase> Cases = {
        {"square corners", Rect(10, 10), Rect(10, 10), 0, MakePointD(1, 1)},
        {"triangle tip into a square's side", Rect(10, 10), Triangle(8, 8), 0, MakePointD(-1, 0)},
        {"thin arm over a square", LShape(12, 12, 1.5), Rect(6, 6), 0, MakePointD(0, 1)},
    };
    for (const TCase& C : Cases) {
        const std::vector<TNestPart> Parts = {C.A, C.B};
        const TNestSettings S = StripSettings();
        const TNestShapeCache Shapes(Parts, {0, 1}, S);
        TNestLayout Layout(Parts, S, Shapes, 1);
        TPolygonRegion Scratch;
        const TLayoutItem A = Layout.MakeItem(0, 0, MakePointD(20, 40));
        // Start with B's box inside A's box corner by 2 and move it out in steps.
        const TLayoutItem Start = Layout.MakeItem(1, C.AngleB, MakePointD(0, 0));
        const double BW = Start.Box.MaxX - Start.Box.MinX, BH = Start.Box.MaxY - Start.Box.MinY;
        const TPointD Base = MakePointD(C.Along.X > 0 ? A.Box.MaxX - 2 : C.Along.X < 0 ? A.Box.MinX - BW + 2 : A.Box.MinX + 1,
                                    C.Along.Y > 0 ? A.Box.MaxY - 2 : C.Along.Y < 0 ? A.Box.MinY - BH + 2 : A.Box.MinY + 1);
        double Previous = std::numeric_limits<double>::max();
        for (double Out : {0.0, 0.5, 1.0, 1.5, 1.8, 1.95}) {
            const TLayoutItem B = Layout.MakeItem(1, C.AngleB, MakePointD(Base.X + Out * C.Along.X, Base.Y + Out * C.Along.Y));
            const double Cost = Layout.Overlap(A, B, Scratch);
            EXPECT_GT(Cost, 0.0) << C.Name << ", moved out by " << Out;
            EXPECT_LT(Cost, Previous) << C.Name << ", moved out by " << Out;
            Previous = Cost;
        }
    }
}

// Two squares that cannot both fit below the limit stay colliding, and their pair's weight keeps
// growing from one separation to the next; Reset starts it at 1 again.
TEST(NestSeparator, PairWeightsCarryOverToTheNextSeparation) {
    const std::vector<TNestPart> Parts = {Rect(10, 10), Rect(10, 10)};
    TNestSettings S = StripSettings();
    S.SheetWidth = 10;
    const TNestShapeCache Shapes(Parts, {0, 1}, S);
    TNestLayout Layout(Parts, S, Shapes, 1);
    Layout.SetLimit(15);
    Layout.Add(Layout.MakeItem(0, 0, MakePointD(0, 0)));
    Layout.Add(Layout.MakeItem(1, 0, MakePointD(0, 5)));
    TNestRandom Random(3);
    const TSearchStop Never = [] { return false; };
    TNestSeparator Separator(Layout, Random, Never);
    TSeparatorConfig Config;
    Config.SweepsPerStrike = 2;
    Config.Strikes = 1;

    ASSERT_FALSE(Separator.Separate(Config));
    const double First = Separator.Tracker().Weight(0, 1);
    EXPECT_GT(First, 1.0);
    ASSERT_FALSE(Separator.Separate(Config));
    EXPECT_GT(Separator.Tracker().Weight(0, 1), First);
    Separator.Reset();
    EXPECT_EQ(Separator.Tracker().Weight(0, 1), 1.0);
}

// The tracker's check finds a layout changed behind the tracker's back: an item moved into an
// overlap, out of one or deeper into one, or added, without its pairs measured again; once they
// are, it agrees again. A separator's tracker agrees with its layout after a separation, and a
// tracker out of date stops the program with the pair at fault.
TEST(NestOverlapTracker, CheckFindsALayoutChangedBehindItsBack) {
    const std::vector<TNestPart> Parts = {Rect(10, 10), Rect(10, 10), Rect(10, 10), Rect(10, 10)};
    const TNestSettings S = StripSettings();
    const TNestShapeCache Shapes(Parts, {0, 1, 2, 3}, S);
    struct TCase {
        const char* Name;
        int Item;           // the item changed (appended when it is the last part)
        TPointD Position;
        const char* Fault;  // what the check names
    };
    const TCase Cases[] = {
        {"moved into an overlap", 2, MakePointD(12, 0), "pair 1, 2 (parts 1, 2): tracked overlap 0, measured "},
        {"moved out of its overlap", 1, MakePointD(40, 20), "pair 0, 1 (parts 0, 1): tracked overlap "},
        {"moved deeper into its overlap", 1, MakePointD(3, 3), "pair 0, 1 (parts 0, 1): tracked overlap "},
        {"added", 3, MakePointD(45, 30), "the tracker holds 3 items, the layout 4"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TNestLayout Layout(Parts, S, Shapes, 1);
        Layout.Add(Layout.MakeItem(0, 0, MakePointD(0, 0)));
        Layout.Add(Layout.MakeItem(1, 0, MakePointD(5, 5)));  // overlaps item 0
        Layout.Add(Layout.MakeItem(2, 0, MakePointD(30, 0)));
        TOverlapTracker Tracker;
        TPolygonRegion Scratch;
        Tracker.Reset(Layout, Scratch);
        ASSERT_GT(Tracker.Loss(0, 1), 0.0);
        ASSERT_EQ(TrackerMismatch(Tracker, Layout, Scratch), "");

        const TLayoutItem Moved = Layout.MakeItem(C.Item, 0, C.Position);
        if (C.Item < Layout.Count())
            Layout.Set(C.Item, Moved);
        else
            Layout.Add(Moved);
        const std::string Fault = TrackerMismatch(Tracker, Layout, Scratch);
        EXPECT_EQ(Fault.rfind(C.Fault, 0), 0u) << Fault;
        Tracker.UpdateItem(Layout, C.Item, Scratch);
        EXPECT_EQ(TrackerMismatch(Tracker, Layout, Scratch), "");
    }

    TNestLayout Layout(Parts, S, Shapes, 1);
    Layout.SetLimit(30);
    for (int I = 0; I < 4; ++I) Layout.Add(Layout.MakeItem(I, 0, MakePointD(2.0 * I, 3.0 * I)));
    TNestRandom Random(5);
    const TSearchStop Never = [] { return false; };
    TNestSeparator Separator(Layout, Random, Never);
    EXPECT_TRUE(Separator.Separate(TSeparatorConfig()));
    TPolygonRegion Scratch;
    EXPECT_EQ(TrackerMismatch(Separator.Tracker(), Layout, Scratch), "");

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TOverlapTracker Stale;
    Stale.Reset(Layout, Scratch);
    Layout.Set(1, Layout.MakeItem(1, 0, Layout.Item(0).Position));
    EXPECT_DEATH(CheckTracker(Stale, Layout, Scratch),
                 "Tessarant internal check failed: the overlap tracker disagrees with its layout: pair 0, 1 ");
}

// Compaction closes the gaps of a layout without overlaps: a turned triangle drops onto its twin
// into an exact contact along the slope, the rectangles settle into the space left, and the layout
// still passes the audit, at spacing 0 and with a clearance.
TEST(NestCompaction, SlidesItemsIntoContactAndKeepsTheLayoutClear) {
    const std::vector<TNestPart> Parts = {Triangle(30, 24), Triangle(30, 24), Rect(13, 7), Rect(13, 7), Rect(13, 7),
                                          LShape(12, 9, 3)};
    for (double Clearance : {0.0, 2.0}) {
        SCOPED_TRACE(Clearance);
        TNestSettings S = StripSettings();
        S.Clearance = Clearance;
        const TNestShapeCache Shapes(Parts, {0, 1, 2, 3, 4, 5}, S);
        TNestLayout Layout(Parts, S, Shapes, 1);
        Layout.SetLimit(S.SheetHeight);
        const std::vector<std::pair<int, TPointD>> Spots = {{0, MakePointD(0, 0)},    {2, MakePointD(0, 60)},
                                                            {0, MakePointD(40, 100)}, {1, MakePointD(5, 140)},
                                                            {0, MakePointD(30, 180)}, {3, MakePointD(20, 220)}};
        for (std::size_t I = 0; I < Parts.size(); ++I)
            Layout.Add(Layout.MakeItem(static_cast<int>(I), Spots[I].first, Spots[I].second));
        TPolygonRegion Scratch;
        auto Clear = [&] {
            for (int A = 0; A < Layout.Count(); ++A)
                for (int B = A + 1; B < Layout.Count(); ++B)
                    if (Layout.Collide(Layout.Item(A), Layout.Item(B), Scratch)) return false;
            return true;
        };
        ASSERT_TRUE(Clear());
        const double Before = Layout.UsedLength();

        EXPECT_TRUE(CompactLayout(Layout, TSearchStop()));
        EXPECT_LT(Layout.UsedLength(), Before - 100);
        EXPECT_TRUE(Clear());
        for (const TLayoutItem& Item : Layout.Items()) EXPECT_TRUE(Layout.Inside(Item));
        EXPECT_NO_THROW(ValidateNestResult(Parts, Layout.ToResult({})));
        if (Clearance == 0.0) {
            // The two triangles make one 30 x 24 rectangle.
            EXPECT_NEAR(Layout.Item(1).Box.MinY, 0.0, 1e-9);
        }
    }
}
