// The job as a whole: its objective, the step that moves parts between sheets (a part goes back to
// an earlier sheet, the last sheet empties or gets shorter, nothing is lost) and the multi-sheet
// run that calls it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestJob.h"
#include "nesting/uNestRules.h"

using namespace tess;

namespace {

TNestPart Rect(double W, double H) {
    TNestPart P;
    P.Geometry = BuildRegion({MakePolygon({MakePointD(0, 0), MakePointD(W, 0), MakePointD(W, H), MakePointD(0, H)}, true)});
    P.LinearContours = true;
    return P;
}

TNestSettings Sheet(double W, double H) {
    TNestSettings S;
    S.SheetWidth = W;
    S.SheetHeight = H;
    S.Clearance = 2.0;
    S.BorderGap = 2.0;
    S.RotationStep = 90.0;
    S.TimeLimitSeconds = 2.0;
    S.Improve = true;
    return S;
}

TNestPlacement Put(const std::vector<TNestPart>& Parts, int Part, int SheetIndex, double X, double Y) {
    TNestPlacement P;
    P.PartIndex = Part;
    P.SheetIndex = SheetIndex;
    P.Translation = MakePointD(X, Y);
    P.Geometry = TransformRegion(Parts[static_cast<std::size_t>(Part)].Geometry, 0.0, P.Translation);
    P.CollisionGeometry = P.Geometry;
    return P;
}

TNestResult JobOf(const std::vector<TNestPart>& Parts, const TNestSettings& S, std::vector<TNestPlacement> Placed) {
    TNestResult R;
    R.Settings = S;
    R.TotalCount = static_cast<int>(Parts.size());
    R.Placements = std::move(Placed);
    for (const TNestPlacement& P : R.Placements) R.SheetCount = std::max(R.SheetCount, P.SheetIndex + 1);
    return R;
}

int SheetOf(const TNestResult& R, int Part) {
    for (const TNestPlacement& P : R.Placements)
        if (P.PartIndex == Part) return P.SheetIndex;
    return -1;
}

TNestImproveOptions Seeded() {
    TNestImproveOptions O;
    O.MoveBudget = 20000;
    O.Seed = 7;
    return O;
}

TEST(NestJobObjective, MeasuresSheetsUsageAndTheLastSheetsLengthAlongTheLongerSide) {
    const std::vector<TNestPart> Parts = {Rect(40, 20), Rect(10, 10), Rect(30, 30)};
    // 100 wide, 200 long: the length runs along Y.
    const TNestSettings S = Sheet(100, 200);
    const TNestResult R = JobOf(Parts, S, {Put(Parts, 0, 0, 2, 2), Put(Parts, 1, 0, 50, 2), Put(Parts, 2, 1, 2, 40)});
    const TNestJobObjective O = MeasureNestJob(R);
    EXPECT_EQ(O.Placed, 3);
    EXPECT_EQ(O.SheetCount, 2);
    ASSERT_EQ(O.SheetUsagePercent.size(), 2u);
    EXPECT_NEAR(O.SheetUsagePercent[0], 100.0 * 900 / 20000, 1e-9);
    EXPECT_NEAR(O.SheetUsagePercent[1], 100.0 * 900 / 20000, 1e-9);
    EXPECT_NEAR(O.LastSheetLength, 70.0, 1e-9);
    EXPECT_NEAR(O.SheetLength, 200.0, 1e-9);
    EXPECT_NEAR(O.EarlierUsagePercent, O.SheetUsagePercent[0], 1e-9);
    // A wide sheet measures along X.
    const TNestResult Wide = JobOf(Parts, Sheet(300, 100), {Put(Parts, 2, 0, 120, 2)});
    EXPECT_NEAR(MeasureNestJob(Wide).LastSheetLength, 150.0, 1e-9);
    EXPECT_NEAR(MeasureNestJob(Wide).SheetLength, 300.0, 1e-9);
}

TEST(NestJobObjective, OrdersJobsByPartsThenSheetsThenLastLengthThenEarlierUsage) {
    const auto Job = [](int Placed, int Sheets, double Last, double Earlier) {
        TNestJobObjective O;
        O.Placed = Placed;
        O.SheetCount = Sheets;
        O.LastSheetLength = Last;
        O.EarlierUsagePercent = Earlier;
        return O;
    };
    struct TCase {
        TNestJobObjective A, B;
        bool ABetter;
    } Cases[] = {
        {Job(10, 3, 900, 50), Job(9, 1, 10, 90), true},     // more parts first, whatever the sheets
        {Job(10, 2, 900, 50), Job(10, 3, 10, 90), true},    // then fewer sheets
        {Job(10, 3, 300, 50), Job(10, 3, 488, 90), true},   // then the shorter last sheet
        {Job(10, 3, 300, 70), Job(10, 3, 300, 60), true},   // then fuller earlier sheets
        {Job(10, 3, 300, 60), Job(10, 3, 300, 60), false},  // a tie is no gain
        {Job(10, 3, 300 + 1e-12, 60), Job(10, 3, 300, 50), true},  // lengths within the tolerance tie
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(BetterNestJob(C.A, C.B), C.ABetter) << C.A.SheetCount << " " << C.A.LastSheetLength;
        if (C.ABetter) {
            EXPECT_FALSE(BetterNestJob(C.B, C.A));
        }
    }
}

// Sheet 1 holds two plates with room beside them; sheet 2 holds a block that fits that room.
TEST(NestJobStep, APartMovesBackToAnEarlierSheetAndTheEmptiedSheetIsDropped) {
    const std::vector<TNestPart> Parts = {Rect(60, 60), Rect(60, 60), Rect(30, 30)};
    const TNestSettings S = Sheet(100, 200);
    TNestResult Job = JobOf(Parts, S, {Put(Parts, 0, 0, 3, 3), Put(Parts, 1, 0, 3, 70), Put(Parts, 2, 1, 3, 3)});
    ValidateNestResult(Parts, Job);
    ImproveNestJob(Job, Parts, S, {}, {}, 0.0, Seeded());
    ValidateNestResult(Parts, Job);
    EXPECT_EQ(Job.SheetCount, 1);
    EXPECT_EQ(SheetOf(Job, 2), 0);
    EXPECT_EQ(Job.Placements.size(), 3u);
}

// Sheet 1 is full; the last sheet's parts stand far along its length with nothing in front.
TEST(NestJobStep, TheLastSheetGetsShorterWhenNothingCanMoveBack) {
    const std::vector<TNestPart> Parts = {Rect(94, 194), Rect(30, 20), Rect(30, 20), Rect(20, 20)};
    const TNestSettings S = Sheet(100, 200);
    TNestResult Job = JobOf(Parts, S,
                            {Put(Parts, 0, 0, 3, 3), Put(Parts, 1, 1, 3, 120), Put(Parts, 2, 1, 50, 150),
                             Put(Parts, 3, 1, 10, 170)});
    ValidateNestResult(Parts, Job);
    const double Before = MeasureNestJob(Job).LastSheetLength;
    ImproveNestJob(Job, Parts, S, {}, {}, 0.0, Seeded());
    ValidateNestResult(Parts, Job);
    EXPECT_EQ(Job.SheetCount, 2);
    EXPECT_EQ(SheetOf(Job, 0), 0);
    const double After = MeasureNestJob(Job).LastSheetLength;
    EXPECT_LT(After, Before - 50.0) << Before << " -> " << After;
    // The three small parts fit in one row: 30 + 30 + 20 and two gaps of 2.2 mm (the clearance and
    // the parts' curve tolerance) in the 95.8 mm between the borders.
    EXPECT_LE(After, 2.1 + 20.0 + 0.1);
}

// The last sheet's length is held by a strip longer than the sheet is wide, which no gap of sheet 1
// takes: beside sheet 1's plate stands a column of squares. The strip goes up in exchange for the
// squares where it fits, and the squares, which fit across the last sheet, leave it short.
TEST(NestJobStep, ALongPartGoesUpInExchangeForSmallerOnes) {
    std::vector<TNestPart> Parts = {Rect(60, 194), Rect(10, 150)};
    for (int K = 0; K < 6; ++K) Parts.push_back(Rect(25, 25));
    const TNestSettings S = Sheet(100, 200);
    std::vector<TNestPlacement> Placed = {Put(Parts, 0, 0, 3, 3), Put(Parts, 1, 1, 3, 3)};
    for (int K = 0; K < 6; ++K) Placed.push_back(Put(Parts, 2 + K, 0, 68, 3 + 30.0 * K));
    TNestResult Job = JobOf(Parts, S, Placed);
    ValidateNestResult(Parts, Job);
    const double Before = MeasureNestJob(Job).LastSheetLength;
    ImproveNestJob(Job, Parts, S, {}, {}, 0.0, Seeded());
    ValidateNestResult(Parts, Job);
    EXPECT_EQ(Job.SheetCount, 2);
    EXPECT_EQ(SheetOf(Job, 1), 0) << "the strip stays on the last sheet";
    const double After = MeasureNestJob(Job).LastSheetLength;
    // Squares that went down fit three to a row across the last sheet: two rows at most.
    EXPECT_LT(After, 2.0 + 2 * 25.0 + 2.5 + 0.5) << Before << " -> " << After;
}

// Nothing can be gained: one part per sheet, each as large as its sheet and as near its origin as
// the border lets it stand. The job stays as it is.
TEST(NestJobStep, AJobWithNothingToGainIsKept) {
    const std::vector<TNestPart> Parts = {Rect(94, 194), Rect(94, 194)};
    const TNestSettings S = Sheet(100, 200);
    const double D = RequiredBorderDistance(S, Parts[0]);
    TNestResult Job = JobOf(Parts, S, {Put(Parts, 0, 0, D, D), Put(Parts, 1, 1, D, D)});
    const TNestResult Before = Job;
    ImproveNestJob(Job, Parts, S, {}, {}, 1.0, TNestImproveOptions());
    ASSERT_EQ(Job.Placements.size(), 2u);
    EXPECT_EQ(Job.SheetCount, 2);
    for (std::size_t I = 0; I < 2; ++I) {
        EXPECT_EQ(Job.Placements[I].PartIndex, Before.Placements[I].PartIndex);
        EXPECT_EQ(Job.Placements[I].SheetIndex, Before.Placements[I].SheetIndex);
    }
}

TEST(NestJobStep, ACancelEndsTheStepWithAnException) {
    const std::vector<TNestPart> Parts = {Rect(60, 60), Rect(60, 60), Rect(30, 30)};
    const TNestSettings S = Sheet(100, 200);
    TNestResult Job = JobOf(Parts, S, {Put(Parts, 0, 0, 3, 3), Put(Parts, 1, 0, 3, 70), Put(Parts, 2, 1, 3, 3)});
    std::atomic<int> Asked{0};
    const TNestCancel Cancel = [&Asked] { return ++Asked > 1; };
    EXPECT_THROW(ImproveNestJob(Job, Parts, S, Cancel, {}, 5.0, TNestImproveOptions()), ENestCancelled);
    EXPECT_EQ(Job.SheetCount, 2);  // left as it was
}

// Asked to keep the best job, a cancel at any point of the step leaves a whole audited job: every
// part placed once, the job no worse than it came in.
TEST(NestJobStep, ACancelKeepsTheBestJobFoundWhenAskedTo) {
    const std::vector<TNestPart> Parts = {Rect(60, 60), Rect(60, 60), Rect(30, 30), Rect(20, 40)};
    const TNestSettings S = Sheet(100, 200);
    const TNestResult Start = JobOf(Parts, S,
                                    {Put(Parts, 0, 0, 3, 3), Put(Parts, 1, 0, 3, 70), Put(Parts, 2, 1, 3, 3),
                                     Put(Parts, 3, 2, 3, 3)});
    ValidateNestResult(Parts, Start);
    TNestImproveOptions Keep;
    Keep.OnCancel = TNestCancelOutcome::KeepBestJob;
    for (const int CancelAt : {1, 2, 3, 5, 10, 40}) {
        TNestResult Job = Start;
        std::atomic<int> Asked{0};
        const TNestCancel Cancel = [&Asked, CancelAt] { return ++Asked > CancelAt; };
        ASSERT_NO_THROW(ImproveNestJob(Job, Parts, S, Cancel, {}, 5.0, Keep)) << CancelAt;
        EXPECT_EQ(Job.Cancelled, Asked > CancelAt) << CancelAt;
        ValidateNestResult(Parts, Job);
        EXPECT_EQ(Job.Placements.size(), Parts.size()) << CancelAt;
        EXPECT_TRUE(Job.Unplaced.empty()) << CancelAt;
        EXPECT_FALSE(BetterNestJob(MeasureNestJob(Start), MeasureNestJob(Job))) << CancelAt;
    }
}

// The whole run: a cancel in the first sheet's search always raises; after it, the run raises by
// default and keeps the sheets searched so far when asked to, the other parts unplaced.
TEST(NestJobRun, ACancelAfterTheFirstSheetKeepsItsSheetsWhenAskedTo) {
    const std::vector<TNestPart> Parts = {Rect(90, 90), Rect(90, 90), Rect(90, 90)};
    TNestSettings S = Sheet(100, 100);
    S.TimeLimitSeconds = 1.0;
    struct TCase {
        int CancelAtSheet;  // the cancel is set as this sheet's search starts (1 = the first)
        TNestCancelOutcome Outcome;
        bool Raises;
        int Sheets;
    };
    const TCase Cases[] = {
        {1, TNestCancelOutcome::KeepBestJob, true, 0},
        {2, TNestCancelOutcome::Raise, true, 0},
        {2, TNestCancelOutcome::KeepBestJob, false, 1},
        {3, TNestCancelOutcome::KeepBestJob, false, 2},
    };
    for (const TCase& C : Cases) {
        std::atomic<bool> Stop{false};
        int Searches = 0;
        const TNestStageNotify Stage = [&](TNestStage Value) {
            if (Value == nsInitialSearch && ++Searches == C.CancelAtSheet) Stop = true;
        };
        const TNestCancel Cancel = [&Stop] { return Stop.load(); };
        TNestImproveOptions O = Seeded();
        O.OnCancel = C.Outcome;
        const TNestRunHooks Hooks{.Cancel = Cancel, .Stage = Stage};
        TNestResult R;
        if (C.Raises) {
            EXPECT_THROW(CalculateNest(R, Parts, S, Hooks, O), ENestCancelled) << C.CancelAtSheet;
            continue;
        }
        ASSERT_NO_THROW(CalculateNest(R, Parts, S, Hooks, O)) << C.CancelAtSheet;
        EXPECT_TRUE(R.Cancelled);
        EXPECT_EQ(R.SheetCount, C.Sheets);
        EXPECT_EQ(R.Placements.size(), static_cast<std::size_t>(C.Sheets));
        EXPECT_EQ(R.Unplaced.size(), Parts.size() - static_cast<std::size_t>(C.Sheets));
        ValidateNestResult(Parts, R);
    }
}

// The whole run: many parts over several sheets; with the job step the result is never worse by
// the job's objective than the sheets searched one by one, and both pass the audit.
TEST(NestJobRun, TheJobStepIsNeverWorseThanSheetBySheet) {
    std::vector<TNestPart> Parts;
    for (int K = 0; K < 14; ++K) Parts.push_back(Rect(30 + 7 * (K % 5), 20 + 9 * (K % 3)));
    TNestSettings S = Sheet(120, 100);
    // The move budget fixes the improvement; the limit must leave the passes their whole schedule
    // even on a loaded machine, so that both runs start from the same sheets.
    S.TimeLimitSeconds = 5.0;
    TNestImproveOptions Off = Seeded();
    Off.MoveBetweenSheets = false;
    TNestResult A;
    CalculateNest(A, Parts, S, {}, Off);
    ValidateNestResult(Parts, A);
    TNestResult B;
    CalculateNest(B, Parts, S, {}, Seeded());
    ValidateNestResult(Parts, B);
    ASSERT_GE(A.SheetCount, 2);
    const TNestJobObjective OA = MeasureNestJob(A);
    const TNestJobObjective OB = MeasureNestJob(B);
    EXPECT_FALSE(BetterNestJob(OA, OB)) << OA.SheetCount << "/" << OA.LastSheetLength << " vs " << OB.SheetCount << "/"
                                        << OB.LastSheetLength;
    EXPECT_EQ(B.Placements.size() + B.Unplaced.size(), Parts.size());
}

}  // namespace
