#include "nesting/uNestEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "nesting/uNestCommon.h"
#include "geometry/uRegionSimplify.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestFastFill.h"
#include "nesting/uNestImprove.h"
#include "nesting/uNestJob.h"

namespace tess {

namespace {

// The largest finite double: "no best footprint yet".
constexpr double NoScore = std::numeric_limits<double>::max();
// Candidate tolerances of the fine caches (exact and approximated work) and of the coarse cache (mm).
constexpr double FineExactCandidateToleranceMM = 0.025;
constexpr double FineCandidateToleranceMM = 0.1;
constexpr double CoarseCandidateToleranceMM = 0.5;
// After a complete layout, inexact work stops refining at most this many seconds later.
constexpr double InexactRefinementSeconds = 8.0;
// With a fill reserve, this share of the time limit, at most FillReserveMaxSeconds, is kept back.
constexpr double FillReserveShare = 0.25;
constexpr double FillReserveMaxSeconds = 5.0;
// With the improvement on, the passes stop after this share of the limit; the improvement needs
// at least MinImproveSeconds to be worth starting.
constexpr double ConstructiveShare = 0.2;
constexpr double MinImproveSeconds = 0.2;
// When the passes ran out of time with parts left over, the fast fill places what still fits,
// with what is left of the limit but at least this long.
constexpr double FastFinishSeconds = 2.0;

// geometry and the spread (sum of the boxes' relative far corners), used to break ties.
struct TFootprint {
    double Area = 0.0;
    double Spread = 0.0;
};

TFootprint MeasureFootprint(const TNestResult& R, double Border) {
    double MaxX = Border;
    double MaxY = Border;
    TFootprint F;
    for (const auto& P : R.Placements) {
        const TBoundsD B = RegionBounds(P.Geometry);
        MaxX = std::max(MaxX, B.MaxX);
        MaxY = std::max(MaxY, B.MaxY);
        F.Spread += B.MaxX / R.Settings.SheetWidth + B.MaxY / R.Settings.SheetHeight;
    }
    F.Area = (MaxX - Border) * (MaxY - Border);
    return F;
}

std::string FormatFixed3(double Seconds) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.3f", Seconds);
    return Buffer;
}


struct TSearchStep {
    int Mode = 0;
    int Variant = 0;
    double PassTime = 0.0;
    TNestStage Stage = nsInitialSearch;
};

}  // namespace

void SearchNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                     const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                     bool ReserveFill) {
    SearchNestSheet(Result, Parts, Settings, Cancel, Progress, Stage, ReserveFill, TNestImproveOptions());
}

namespace {

// The search of one sheet over many parts: the fast fill, then the improvement with the time left.
void SearchManyParts(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                     const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                     const TNestImproveOptions& Options, const TStopwatch& Clock) {
    const double T = Settings.TimeLimitSeconds;
    if (Stage) Stage(nsInitialSearch);
    const int Axis = SheetLengthAxis(Settings);
    // Two orders of the parts, the better layout kept: more part area on the sheet, else the
    // shorter used length. Neither order wins everywhere (measured on small-part jobs: about 2 %
    // more area on a full sheet from either).
    TNestResult Best;
    double BestArea = 0.0;
    for (const TFastFillOrder Order : {ffLargestArea, ffLargestSmallerSide}) {
        const double Left = T - Clock.Elapsed();
        if (Order != ffLargestArea && Left < MinImproveSeconds) break;
        TNestResult Fill;
        FastFillSheet(Fill, Parts, Settings, Cancel, Progress, nullptr, Left, Order);
        if (Options.SearchLog)
            Options.SearchLog("Fast fill " + std::to_string(static_cast<int>(Order) + 1) + ": " +
                              std::to_string(Fill.Placements.size()) + "/" + std::to_string(Parts.size()) +
                              "; seconds " + FormatFixed3(Fill.ElapsedSeconds));
        const double A = PlacedArea(Fill.Placements);
        const bool Replace = Order == ffLargestArea || A > BestArea * (1 + 1e-9) ||
                             (A >= BestArea * (1 - 1e-9) && Fill.Unplaced.size() == Best.Unplaced.size() &&
                              UsedLength(Fill.Placements, Axis) < UsedLength(Best.Placements, Axis) - PositionToleranceMM);
        if (Replace) {
            Best = std::move(Fill);
            BestArea = A;
        }
    }
    // The improvement shortens a sheet that holds every part. A sheet the fast fill found full
    // stays as it is: inserting one more part among thousands by separating them pays too little
    // for the time (measured: one part more in 30 s on 2000), which the job then keeps.
    const bool TimedOut = Best.TimeLimitReached;
    if (Settings.Improve && Best.SheetCount == 1 && Best.Unplaced.empty()) {
        const double Left = T - Clock.Elapsed();
        if (Left > MinImproveSeconds || Options.MoveBudget > 0)
            ImproveNestSheet(Best, Parts, Settings, Cancel, Stage, Left, Options);
    }
    Result = std::move(Best);
    Result.Settings = Settings;
    Result.ElapsedSeconds = Clock.Elapsed();
    Result.TimeLimitReached = TimedOut && !Result.Unplaced.empty();
}

// The search of one sheet on the parts as given (see SearchNestSheet for dense outlines).
void SearchSheetOn(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                   bool ReserveFill, const TNestImproveOptions& Options, const TStopwatch& Clock) {
    Result = TNestResult();
    const double T = Settings.TimeLimitSeconds;
    if (Parts.size() > FastFillPartCount) {
        SearchManyParts(Result, Parts, Settings, Cancel, Progress, Stage, Options, Clock);
        return;
    }
    const bool Exact = Settings.Clearance <= FineClearanceMM || Settings.SearchStep == 0;
    const double Border0 = Settings.BorderGap + (Exact ? 0.0 : Settings.EffectiveFlattenTolerance());
    const double Reserve = ReserveFill ? std::min(FillReserveShare * T, FillReserveMaxSeconds) : 0.0;
    // With the improvement, the passes get a share of the limit and the improvement the rest.
    const double Budget = Settings.Improve ? std::min(T - Reserve, ConstructiveShare * T) : T - Reserve;
    double RefineLimit = Settings.Improve ? Budget : T;
    const int Axis = SheetLengthAxis(Settings);
    double BestLength = NoScore;
    std::unique_ptr<TNestContactCache> FineCache;
    std::unique_ptr<TNestContactCache> CoarseCache;

    TNestResult Best;
    double BestArea = NoScore;
    double BestSpread = NoScore;
    int Refinements = 0;

    for (int J = 0; J <= 6; ++J) {
        if (Cancel && Cancel()) throw ENestCancelled(NestCancelledMessage);
        const bool Refinement = J >= 1 && Best.Unplaced.empty();
        TSearchStep Step;
        double R;
        if (Refinement) {
            if (Parts.size() < 2 || Refinements == 4) break;
            ++Refinements;
            R = RefineLimit - Clock.Elapsed();
            Step.Stage = nsImprove;
            switch (Refinements) {
                case 1: Step.Mode = 6; Step.Variant = 0; Step.PassTime = std::max(1.0, R / 4.0); break;
                case 2: Step.Mode = 5; Step.Variant = 0; Step.PassTime = std::max(1.0, R / 3.0); break;
                case 3: Step.Mode = 6; Step.Variant = 2; Step.PassTime = std::max(1.0, R / 2.0); break;
                default: Step.Mode = 6; Step.Variant = 3; Step.PassTime = std::max(1.0, R / 1.0); break;
            }
        } else {
            R = Budget - Clock.Elapsed();
            switch (J) {
                case 0: Step = {0, 0, std::max(1.0, std::min(R / 3.0, 8.0)), nsInitialSearch}; break;
                case 1: Step = {4, 0, std::max(1.0, R * 0.6), nsContourSearch}; break;
                case 2: Step = {6, 0, std::max(1.0, R), nsContourSearch}; break;
                case 3: Step = {6, 1, std::max(1.0, std::min(R, 12.0)), nsGapFill}; break;
                case 4: Step = {6, 2, std::max(1.0, std::min(R, 12.0)), nsImprove}; break;
                case 5: Step = {6, 3, std::max(1.0, std::min(R, 12.0)), nsImprove}; break;
                default: Step = {6, 4, std::max(1.0, std::min(R, 12.0)), nsImprove}; break;
            }
            Step.PassTime = std::min(Step.PassTime, Budget - Clock.Elapsed());
        }
        if (J >= 1 && R < 1.0) break;

        TNestContactCache* Cache = nullptr;
        if (Step.Mode >= 4) {
            if (Exact || Step.Variant == 1 || (Refinement && Step.Variant > 0)) {
                if (!FineCache)
                    FineCache = std::make_unique<TNestContactCache>(
                        Parts, Settings, Exact ? FineExactCandidateToleranceMM : FineCandidateToleranceMM);
                Cache = FineCache.get();
            } else {
                if (!CoarseCache)
                    CoarseCache = std::make_unique<TNestContactCache>(Parts, Settings, CoarseCandidateToleranceMM);
                Cache = CoarseCache.get();
            }
        }
        if (Stage) Stage(Step.Stage);

        TNestSettings PassSettings = Settings;
        PassSettings.TimeLimitSeconds = Step.PassTime;
        TNestResult Pass;
        CalculateNestPass(Pass, Parts, PassSettings, Cancel, Progress, Step.Mode, Cache, Step.Variant, Best, Stage,
                          Refinement, false);

        if (Options.SearchLog) {
            Options.SearchLog("Search " + std::to_string(J + 1) + ": " + std::to_string(Pass.Placements.size()) +
                              "/" + std::to_string(Parts.size()) + "; seconds " + FormatFixed3(Pass.ElapsedSeconds));
            if (Cache)
                Options.SearchLog("NFP templates: " + std::to_string(Cache->TemplateCount()) +
                                  "; pairs: " + std::to_string(Cache->PairCount()));
        }

        const TFootprint F = MeasureFootprint(Pass, Border0);
        const double Length = UsedLength(Pass.Placements, Axis);
        bool Replace = Step.Mode == 0 || Pass.Placements.size() > Best.Placements.size();
        if (!Replace && Pass.Placements.size() == Best.Placements.size()) {
            const double DUsage = Pass.UsagePercent - Best.UsagePercent;
            if (DUsage > PositionToleranceMM)
                Replace = true;
            else if (std::fabs(DUsage) <= PositionToleranceMM) {
                // An improving search keeps the shorter layout: its offcut is one full-width piece.
                if (Settings.Improve && Length < BestLength - PositionToleranceMM)
                    Replace = true;
                else if (Settings.Improve && Length > BestLength + PositionToleranceMM)
                    Replace = false;
                else if (F.Area < BestArea - PositionToleranceMM)
                    Replace = true;
                else if (std::fabs(F.Area - BestArea) <= PositionToleranceMM && F.Spread < BestSpread)
                    Replace = true;
            }
        }
        if (Replace) {
            Best = Pass;
            BestArea = F.Area;
            BestSpread = F.Spread;
            BestLength = Length;
        }
        if (!Refinement && Best.Unplaced.empty() && !Settings.Improve)
            RefineLimit = Exact ? T : std::min(T, Clock.Elapsed() + InexactRefinementSeconds);
        if (J == 0 && Pass.Placements.empty() && !Pass.TimeLimitReached) break;
    }

    const double R = T - Clock.Elapsed();
    if (ReserveFill && !Best.Unplaced.empty() && R > 0 && (!Best.Placements.empty() || Best.TimeLimitReached)) {
        if (Stage) Stage(nsGapFill);
        TNestSettings PassSettings = Settings;
        PassSettings.TimeLimitSeconds = Settings.Improve ? std::max(1.0, std::min(R, Reserve)) : R;
        TNestResult Fill;
        CalculateNestPass(Fill, Parts, PassSettings, Cancel, Progress, 0, nullptr, 0, Best, Stage, false, true);
        if (Fill.Placements.size() > Best.Placements.size()) Best = Fill;
    }

    // A sheet is not closed on parts that still fit because the passes ran out of time.
    if (!Best.Unplaced.empty() && (Best.TimeLimitReached || Best.PartBudgetReached)) {
        TNestResult Fill;
        FastFillSheet(Fill, Parts, Settings, Cancel, Progress, &Best,
                      std::max(T - Clock.Elapsed(), FastFinishSeconds));
        if (Fill.Placements.size() > Best.Placements.size()) Best = std::move(Fill);
    }

    if (Settings.Improve && Best.SheetCount == 1) {
        const double Left = T - Clock.Elapsed();
        if (Left > MinImproveSeconds || Options.MoveBudget > 0)
            ImproveNestSheet(Best, Parts, Settings, Cancel, Stage, Left, Options);
    }

    Result = Best;
    Result.Settings = Settings;
    Result.ElapsedSeconds = Clock.Elapsed();
    Result.TimeLimitReached = !Result.Unplaced.empty() && Result.ElapsedSeconds >= T;
}

int VertexCount(const TPolygonRegion& Region) {
    std::size_t N = 0;
    for (const auto& C : Region.Contours) N += C.Polygon.Points.size();
    return static_cast<int>(std::min<std::size_t>(N, std::numeric_limits<int>::max()));
}

}  // namespace

void SearchNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                     const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                     bool ReserveFill, const TNestImproveOptions& Options) {
    Settings.Validate();
    TStopwatch Clock;
    // Dense outlines are searched as their simplified covers: fewer edges, never less material. The
    // placements found for the covers hold the exact outlines too, since the same rotation and
    // translation put each outline inside its cover; the result carries the exact outlines and is
    // audited on them.
    std::vector<TNestPart> Covers;
    for (std::size_t I = 0; I < Parts.size(); ++I) {
        if (VertexCount(Parts[I].Geometry) <= DenseContourVertexCount) continue;
        if (Covers.empty()) Covers = Parts;
        const double Tolerance = Settings.PartTolerance(Parts[I], Settings.Clearance) > 0
                                     ? Settings.PartTolerance(Parts[I], Settings.Clearance)
                                     : Settings.EffectiveFlattenTolerance();
        Covers[I].Geometry = SimplifyRegionOutward(RebuildRegion(Parts[I].Geometry), Tolerance);
    }
    if (Covers.empty()) {
        SearchSheetOn(Result, Parts, Settings, Cancel, Progress, Stage, ReserveFill, Options, Clock);
        return;
    }
    TNestResult Found;
    SearchSheetOn(Found, Covers, Settings, Cancel, Progress, Stage, ReserveFill, Options, Clock);
    double Area = 0.0;
    for (TNestPlacement& P : Found.Placements) {
        const TPolygonRegion Exact = RebuildRegion(Parts[static_cast<std::size_t>(P.PartIndex)].Geometry);
        P.Geometry = TransformRegion(Exact, P.Angle, P.Translation);
        P.CollisionGeometry = Settings.AllowInsideHoles ? P.Geometry : SolidRegion(P.Geometry);
        Area += RegionArea(P.Geometry);
    }
    Found.UsagePercent = 100.0 * Area / (Settings.SheetWidth * Settings.SheetHeight);
    if (Stage) Stage(nsVerify);
    ValidateNestResult(Parts, Found);
    Found.ElapsedSeconds = Clock.Elapsed();
    Result = std::move(Found);
}

void CalculateNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                        const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage) {
    SearchNestSheet(Result, Parts, Settings, Cancel, Progress, Stage, false);
}

void CalculateNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                        const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                        const TNestImproveOptions& Options) {
    SearchNestSheet(Result, Parts, Settings, Cancel, Progress, Stage, false, Options);
}

void CalculateNest(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage) {
    CalculateNest(Result, Parts, Settings, Cancel, Progress, Stage, TNestImproveOptions());
}

void CalculateNest(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                   const TNestImproveOptions& Options) {
    Settings.Validate();
    TStopwatch Clock;
    TNestResult Out;
    Out.Settings = Settings;
    Out.TotalCount = static_cast<int>(Parts.size());
    std::vector<int> Remaining(Parts.size());
    for (std::size_t I = 0; I < Parts.size(); ++I) Remaining[I] = static_cast<int>(I);

    const bool MoveBetweenSheets = Settings.Improve && Options.MoveBetweenSheets;
    // Every sheet gets the whole limit. With the job step, a sheet that leaves parts over ends its
    // search when its fill ends: shortening what it placed pays nothing to the job, and the step
    // gets what the job has left of its sheets x limit.
    TNestImproveOptions JobOptions = Options;
    JobOptions.StopAfterFill = MoveBetweenSheets;
    while (!Remaining.empty()) {
        std::vector<TNestPart> SheetParts;
        SheetParts.reserve(Remaining.size());
        for (int I : Remaining) SheetParts.push_back(Parts[static_cast<std::size_t>(I)]);
        TNestResult Sheet;
        try {
            SearchNestSheet(Sheet, SheetParts, Settings, Cancel, Progress, Stage, true, JobOptions);
        } catch (const ENestCancelled&) {
            // The sheets searched so far are a job of their own; the parts left stay unplaced.
            if (Options.OnCancel != TNestCancelOutcome::KeepBestJob || Out.SheetCount == 0) throw;
            Out.Cancelled = true;
            break;
        }
        Out.TimeLimitReached = Out.TimeLimitReached || Sheet.TimeLimitReached;
        if (Sheet.Placements.empty()) {
            Out.PartBudgetReached = Sheet.PartBudgetReached;
            break;
        }
        for (TNestPlacement P : Sheet.Placements) {
            P.PartIndex = Remaining[static_cast<std::size_t>(P.PartIndex)];
            P.SheetIndex = Out.SheetCount;
            Out.Placements.push_back(std::move(P));
        }
        ++Out.SheetCount;
        Out.UsagePercent += Sheet.UsagePercent;
        std::vector<int> Next;
        Next.reserve(Sheet.Unplaced.size());
        for (int U : Sheet.Unplaced) Next.push_back(Remaining[static_cast<std::size_t>(U)]);
        Remaining = std::move(Next);
    }
    Out.Unplaced = Remaining;
    if (Out.SheetCount > 0) Out.UsagePercent /= Out.SheetCount;
    if (!Out.Cancelled && Cancel && Cancel()) {
        if (Options.OnCancel != TNestCancelOutcome::KeepBestJob || Out.SheetCount == 0)
            throw ENestCancelled(NestCancelledMessage);
        Out.Cancelled = true;
    }
    if (MoveBetweenSheets && !Out.Cancelled && Out.SheetCount >= 2) {
        // The job has sheets x limit in all; what the sheet searches left goes to moving parts
        // between the sheets.
        const double Left = Out.SheetCount * Settings.TimeLimitSeconds - Clock.Elapsed();
        if (Left > MinImproveSeconds || Options.MoveBudget > 0) {
            ImproveNestJob(Out, Parts, Settings, Cancel, Stage, Left, JobOptions);
            if (Options.SearchLog) {
                const TNestJobObjective O = MeasureNestJob(Out);
                Options.SearchLog("Job: sheets " + std::to_string(O.SheetCount) + "; last sheet length " +
                                  FormatFixed3(O.LastSheetLength));
            }
        }
    }
    Out.ElapsedSeconds = Clock.Elapsed();
    Result = std::move(Out);
}

TNestResult CalculateNestSheet(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                               const TNestCancel& Cancel, const TNestProgress& Progress,
                               const TNestStageNotify& Stage) {
    TNestResult Result;
    CalculateNestSheet(Result, Parts, Settings, Cancel, Progress, Stage);
    return Result;
}

TNestResult CalculateNest(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                          const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage) {
    TNestResult Result;
    CalculateNest(Result, Parts, Settings, Cancel, Progress, Stage);
    return Result;
}

}  // namespace tess
