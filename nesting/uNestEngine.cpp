#include "nesting/uNestEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "nesting/uNestCommon.h"
#include "geometry/uRegionSimplify.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestFastFill.h"
#include "nesting/uNestImprove.h"
#include "nesting/uNestJob.h"
#include "nesting/uNestRules.h"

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
// With the job step, the share of its time a later sheet that holds every part left spends
// shortening itself before the step takes over.
constexpr double LastSheetSearchShare = 0.2;
// When the passes ran out of time with parts left over, the fast fill places what still fits,
// with what is left of the limit but at least this long.
constexpr double FastFinishSeconds = 2.0;

// Footprint of a layout measured from the border reference: the bounding area of all placed
// geometry and the spread (sum of the boxes' relative far corners), used to break ties.
struct TFootprint {
    double Area = 0.0;
    double Spread = 0.0;
};

// Both corners start at the border, so an empty result has area 0. With a border of 5 and a
// farthest corner at (105, 55) the area is 100 * 50 = 5000. On a 200 x 100 sheet a box reaching
// (50, 50) adds 0.25 + 0.5 to the spread, so parts nearer the origin score lower.
TFootprint MeasureFootprint(const TNestResult& R, double Border) {
    double MaxX = Border;
    double MaxY = Border;
    TFootprint F;
    for (const auto& P : R.Placements) {
        const TBoundsD B = RegionBounds(P.Geometry);
        MaxX = std::max(MaxX, B.MaxX);
        MaxY = std::max(MaxY, B.MaxY);
        // The sheet size comes from the result's own settings, so the pass must have filled them
        // in before its result is measured.
        F.Spread += B.MaxX / R.Settings.SheetWidth + B.MaxY / R.Settings.SheetHeight;
    }
    F.Area = (MaxX - Border) * (MaxY - Border);
    return F;
}

// Which contact cache serves a pass on inexact work (exact work always takes the fine one).
enum class TContactGrain : std::uint8_t { Coarse, Fine };

// One pass of the sheet search. It runs for Share / SplitInto of the time left, at least one
// second and at most MaxSeconds.
struct TSearchStep {
    TNestPassMode Mode;
    TNestPassStart Start;
    double Share;
    double SplitInto;
    double MaxSeconds;
    TContactGrain Grain;
    TNestStage Stage;
};

constexpr double Uncapped = std::numeric_limits<double>::infinity();

using enum TNestPassMode;
using enum TNestPassStart;
using enum TContactGrain;

// The passes while parts are left over, on the passes' budget; a pass is kept when it places more
// or the same in less (see SearchSheetOn). The first is the quick sweep every later one must beat.
constexpr TSearchStep ConstructiveSteps[] = {
    {QuickOutlineLow, EmptySheet, 1.0, 3.0, 8.0, Coarse, nsInitialSearch},
    {ContactShuffledLow, EmptySheet, 0.6, 1.0, Uncapped, Coarse, nsContourSearch},
    {ContactBoxesLow, EmptySheet, 1.0, 1.0, Uncapped, Coarse, nsContourSearch},
    {ContactBoxesLow, RetryUnplaced, 1.0, 1.0, 12.0, Fine, nsGapFill},
    {ContactBoxesLow, ReopenTop, 1.0, 1.0, 12.0, Coarse, nsImprove},
    {ContactBoxesLow, ReopenRight, 1.0, 1.0, 12.0, Coarse, nsImprove},
    {ContactBoxesLow, ReopenBottom, 1.0, 1.0, 12.0, Coarse, nsImprove},
};

// The footprint refinements once every part is placed, on the refinement limit; each takes an
// even share of the time left to the refinements still to come.
constexpr TSearchStep RefinementSteps[] = {
    {ContactBoxesLow, EmptySheet, 1.0, 4.0, Uncapped, Coarse, nsImprove},
    {ContactShuffledNarrow, EmptySheet, 1.0, 3.0, Uncapped, Coarse, nsImprove},
    {ContactBoxesLow, ReopenTop, 1.0, 2.0, Uncapped, Fine, nsImprove},
    {ContactBoxesLow, ReopenRight, 1.0, 1.0, Uncapped, Fine, nsImprove},
};

double StepSeconds(const TSearchStep& Step, double Left) {
    return std::max(1.0, std::min(Left * Step.Share / Step.SplitInto, Step.MaxSeconds));
}

// Whether the sheet search keeps time back for a fill pass at its end.
enum class TFillReserve : std::uint8_t { None, Kept };

// The search of one sheet over many parts: the fast fill, then the improvement with the time left.
void SearchManyParts(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                     const TNestRunHooks& Hooks, const TNestImproveOptions& Options, const TStopwatch& Clock) {
    const double T = Settings.TimeLimitSeconds;
    if (Hooks.Stage) Hooks.Stage(nsInitialSearch);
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
        FastFillSheet(Fill, Parts, Settings, Hooks.Cancel, Hooks.Progress, nullptr, Left, Order);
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
            ImproveNestSheet(Best, Parts, Settings, Hooks.Cancel, Hooks.Stage, Left, Options);
    }
    Result = std::move(Best);
    Result.Settings = Settings;
    Result.ElapsedSeconds = Clock.Elapsed();
    Result.TimeLimitReached = TimedOut && !Result.Unplaced.empty();
}

// The search of one sheet on the parts as given (see SearchSheet for dense outlines).
void SearchSheetOn(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestRunHooks& Hooks, TFillReserve FillReserve, const TNestImproveOptions& Options,
                   const TStopwatch& Clock) {
    Result = TNestResult();
    const double T = Settings.TimeLimitSeconds;
    if (Parts.size() > FastFillPartCount) {
        SearchManyParts(Result, Parts, Settings, Hooks, Options, Clock);
        return;
    }
    const bool ReserveFill = FillReserve == TFillReserve::Kept;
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

    const int Steps = static_cast<int>(std::size(ConstructiveSteps));
    for (int J = 0; J < Steps; ++J) {
        if (Hooks.Cancel && Hooks.Cancel()) throw ENestCancelled(NestCancelledMessage);
        const bool Refinement = J >= 1 && Best.Unplaced.empty();
        const TSearchStep* Step;
        double R;
        double PassTime;
        if (Refinement) {
            if (Parts.size() < 2 || Refinements == static_cast<int>(std::size(RefinementSteps))) break;
            Step = &RefinementSteps[Refinements];
            ++Refinements;
            R = RefineLimit - Clock.Elapsed();
            PassTime = StepSeconds(*Step, R);
        } else {
            Step = &ConstructiveSteps[J];
            R = Budget - Clock.Elapsed();
            PassTime = std::min(StepSeconds(*Step, R), Budget - Clock.Elapsed());
        }
        if (J >= 1 && R < 1.0) break;

        TNestContactCache* Cache = nullptr;
        if (UsesContactCache(Step->Mode)) {
            if (Exact || Step->Grain == Fine) {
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
        if (Hooks.Stage) Hooks.Stage(Step->Stage);

        TNestSettings PassSettings = Settings;
        PassSettings.TimeLimitSeconds = PassTime;
        TNestResult Pass;
        CalculateNestPass(Pass, {.Parts = Parts,
                                 .Settings = PassSettings,
                                 .Mode = Step->Mode,
                                 .Hooks = Hooks,
                                 .Contacts = Cache,
                                 .Previous = &Best,
                                 .Start = Step->Start,
                                 .Goal = Refinement ? TNestPassGoal::SmallerFootprint : TNestPassGoal::PlaceMore});

        if (Options.SearchLog) {
            Options.SearchLog("Search " + std::to_string(J + 1) + ": " + std::to_string(Pass.Placements.size()) +
                              "/" + std::to_string(Parts.size()) + "; seconds " + FormatFixed3(Pass.ElapsedSeconds));
            if (Cache)
                Options.SearchLog("NFP templates: " + std::to_string(Cache->TemplateCount()) +
                                  "; pairs: " + std::to_string(Cache->PairCount()));
        }

        const TFootprint F = MeasureFootprint(Pass, Border0);
        const double Length = UsedLength(Pass.Placements, Axis);
        bool Replace = J == 0 || Pass.Placements.size() > Best.Placements.size();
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
        if (Hooks.Stage) Hooks.Stage(nsGapFill);
        TNestSettings PassSettings = Settings;
        PassSettings.TimeLimitSeconds = Settings.Improve ? std::max(1.0, std::min(R, Reserve)) : R;
        TNestResult Fill;
        CalculateNestPass(Fill, {.Parts = Parts,
                                 .Settings = PassSettings,
                                 .Mode = QuickOutlineLow,
                                 .Hooks = Hooks,
                                 .Previous = &Best,
                                 .Start = KeepPrevious});
        if (Fill.Placements.size() > Best.Placements.size()) Best = Fill;
    }

    // A sheet is not closed on parts that still fit because the passes ran out of time.
    if (!Best.Unplaced.empty() && (Best.TimeLimitReached || Best.PartBudgetReached)) {
        TNestResult Fill;
        FastFillSheet(Fill, Parts, Settings, Hooks.Cancel, Hooks.Progress, &Best,
                      std::max(T - Clock.Elapsed(), FastFinishSeconds));
        if (Fill.Placements.size() > Best.Placements.size()) Best = std::move(Fill);
    }

    if (Settings.Improve && Best.SheetCount == 1) {
        const double Left = T - Clock.Elapsed();
        if (Left > MinImproveSeconds || Options.MoveBudget > 0)
            ImproveNestSheet(Best, Parts, Settings, Hooks.Cancel, Hooks.Stage, Left, Options);
    }

    Result = Best;
    Result.Settings = Settings;
    Result.ElapsedSeconds = Clock.Elapsed();
    Result.TimeLimitReached = !Result.Unplaced.empty() && Result.ElapsedSeconds >= T;
}

int VertexCount(const TPolygonRegion& Region) {
    std::size_t N = 0;
    for (const auto& C : Region.Contours) N += C.Polygon.Points.size();
    // The sum is capped before the cast, so a huge region counts as dense instead of wrapping to a
    // negative number.
    return static_cast<int>(std::min<std::size_t>(N, std::numeric_limits<int>::max()));
}

// Whether Region, turned by one of the settings' angles, fits an empty sheet within Part's border
// distance: the test the placement pass makes before it tries a turn (the box of the turned
// outline no nearer an edge than RequiredBorderDistance).
bool FitsEmptySheet(const TPolygonRegion& Region, const TNestPart& Part, const TNestSettings& Settings) {
    const double D = RequiredBorderDistance(Settings, Part);
    const int Angles = static_cast<int>(std::ceil(360.0 / Settings.RotationStep));
    for (int K = 0; K < Angles; ++K) {
        const TBoundsD B = RegionBounds(TransformRegion(Region, K * Settings.RotationStep, MakePointD(0, 0)));
        if (B.Valid && D <= Settings.SheetWidth - D - (B.MaxX - B.MinX) &&
            D <= Settings.SheetHeight - D - (B.MaxY - B.MinY))
            return true;
    }
    return false;
}

// The search of one sheet (see CalculateNestSheet), with or without the fill reserve.
void SearchSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                 const TNestRunHooks& Hooks, TFillReserve FillReserve, const TNestImproveOptions& Options) {
    Settings.Validate();
    TStopwatch Clock;
    // Dense outlines are searched as their simplified covers: fewer edges, never less material. The
    // placements found for the covers hold the exact outlines too, since the same rotation and
    // translation put each outline inside its cover; the result carries the exact outlines and is
    // audited on them. A cover reaches up to its growth beyond the outline on every side, and the
    // border distance is kept from the cover: an outline that fits an empty sheet with less than
    // that to spare would never be placed as its cover, so such a part is searched as itself.
    std::vector<TNestPart> Covers;
    for (std::size_t I = 0; I < Parts.size(); ++I) {
        if (VertexCount(Parts[I].Geometry) <= DenseContourVertexCount) continue;
        const double Tolerance = Settings.PartTolerance(Parts[I], Settings.Clearance) > 0
                                     ? Settings.PartTolerance(Parts[I], Settings.Clearance)
                                     : Settings.EffectiveFlattenTolerance();
        const TPolygonRegion Exact = RebuildRegion(Parts[I].Geometry);
        TPolygonRegion Cover = SimplifyRegionOutward(Exact, Tolerance);
        if (!FitsEmptySheet(Cover, Parts[I], Settings) && FitsEmptySheet(Exact, Parts[I], Settings)) continue;
        if (Covers.empty()) Covers = Parts;
        Covers[I].Geometry = std::move(Cover);
    }
    if (Covers.empty()) {
        SearchSheetOn(Result, Parts, Settings, Hooks, FillReserve, Options, Clock);
        return;
    }
    TNestResult Found;
    SearchSheetOn(Found, Covers, Settings, Hooks, FillReserve, Options, Clock);
    double Area = 0.0;
    for (TNestPlacement& P : Found.Placements) {
        const TPolygonRegion Exact = RebuildRegion(Parts[static_cast<std::size_t>(P.PartIndex)].Geometry);
        P.Geometry = TransformRegion(Exact, P.Angle, P.Translation);
        P.CollisionGeometry = Settings.AllowInsideHoles ? P.Geometry : SolidRegion(P.Geometry);
        Area += RegionArea(P.Geometry);
    }
    Found.UsagePercent = 100.0 * Area / (Settings.SheetWidth * Settings.SheetHeight);
    if (Hooks.Stage) Hooks.Stage(nsVerify);
    ValidateNestResult(Parts, Found);
    Found.ElapsedSeconds = Clock.Elapsed();
    Result = std::move(Found);
}

}  // namespace

void CalculateNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                        const TNestRunHooks& Hooks, const TNestImproveOptions& Options) {
    SearchSheet(Result, Parts, Settings, Hooks, TFillReserve::None, Options);
}

void CalculateNest(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestRunHooks& Hooks, const TNestImproveOptions& Options) {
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
    // A cancel keeps the job only when asked to and once a sheet is searched.
    const auto KeepsJobOnCancel = [&] {
        return Options.OnCancel == TNestCancelOutcome::KeepBestJob && Out.SheetCount > 0;
    };
    while (!Remaining.empty()) {
        std::vector<TNestPart> SheetParts;
        SheetParts.reserve(Remaining.size());
        for (int I : Remaining) SheetParts.push_back(Parts[static_cast<std::size_t>(I)]);
        TNestResult Sheet;
        // A sheet after the first that holds every part left is the job's last: the step goes on
        // shortening it, and needs time for the exchanges that change it.
        TNestImproveOptions SheetOptions = JobOptions;
        if (MoveBetweenSheets && Out.SheetCount > 0) SheetOptions.AllPlacedShare = LastSheetSearchShare;
        try {
            SearchSheet(Sheet, SheetParts, Settings, Hooks, TFillReserve::Kept, SheetOptions);
        } catch (const ENestCancelled&) {
            // The sheets searched so far are a job of their own; the parts left stay unplaced.
            if (!KeepsJobOnCancel()) throw;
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
    if (!Out.Cancelled && Hooks.Cancel && Hooks.Cancel()) {
        if (!KeepsJobOnCancel()) throw ENestCancelled(NestCancelledMessage);
        Out.Cancelled = true;
    }
    if (MoveBetweenSheets && !Out.Cancelled && Out.SheetCount >= 2) {
        // The job has sheets x limit in all; what the sheet searches left goes to moving parts
        // between the sheets.
        const double Left = Out.SheetCount * Settings.TimeLimitSeconds - Clock.Elapsed();
        if (Left > MinImproveSeconds || Options.MoveBudget > 0) {
            ImproveNestJob(Out, Parts, Settings, Hooks.Cancel, Hooks.Stage, Left, JobOptions);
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

}  // namespace tess
