#include "nesting/uNestJob.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/uTolerances.h"
#include "nesting/uNestAudit.h"
#include "nesting/uNestCommon.h"
#include "nesting/uNestPass.h"

namespace tess {

namespace {

// A gap-filling pass of the step runs for at most this long (seconds).
constexpr double GapFillPassMaxSeconds = 2.0;
// Share of the step kept back for shortening the last sheet.
constexpr double LastSheetShare = 0.35;
// A sub-step with less time than this is not started (seconds).
constexpr double MinSubStepSeconds = 0.2;
// Placement pass mode of the gap fill and of the fresh start of the last sheet: the quick
// bottom-left sweep by area.
constexpr int QuickPassMode = 0;

double SheetArea(const TNestSettings& S) { return S.SheetWidth * S.SheetHeight; }

double PlacedArea(const std::vector<TNestPlacement>& Placements) {
    double Sum = 0.0;
    for (const TNestPlacement& P : Placements) Sum += RegionArea(P.Geometry);
    return Sum;
}

double FarEdge(const std::vector<TNestPlacement>& Placements, int Axis) {
    double L = 0.0;
    for (const TNestPlacement& P : Placements) {
        const TBoundsD B = RegionBounds(P.Geometry);
        if (B.Valid) L = std::max(L, Axis == 0 ? B.MaxX : B.MaxY);
    }
    return L;
}

// One sheet seen on its own: the parts it holds and those offered to it, under local indexes, as
// a one-sheet result over them.
struct TLocalSheet {
    std::vector<int> Global;  // local index -> job part index
    std::vector<TNestPart> Parts;
    TNestResult Result;
};

TLocalSheet MakeLocalSheet(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                           const std::vector<TNestPlacement>& Placed, const std::vector<int>& Offered) {
    TLocalSheet L;
    for (const TNestPlacement& P : Placed) {
        TNestPlacement Q = P;
        Q.PartIndex = static_cast<std::int32_t>(L.Global.size());
        Q.SheetIndex = 0;
        L.Global.push_back(P.PartIndex);
        L.Parts.push_back(Parts[static_cast<std::size_t>(P.PartIndex)]);
        L.Result.Placements.push_back(std::move(Q));
    }
    for (int G : Offered) {
        L.Result.Unplaced.push_back(static_cast<std::int32_t>(L.Global.size()));
        L.Global.push_back(G);
        L.Parts.push_back(Parts[static_cast<std::size_t>(G)]);
    }
    L.Result.Settings = Settings;
    L.Result.TotalCount = static_cast<std::int32_t>(L.Parts.size());
    L.Result.SheetCount = L.Result.Placements.empty() ? 0 : 1;
    L.Result.UsagePercent = 100.0 * PlacedArea(L.Result.Placements) / SheetArea(Settings);
    return L;
}

// The placements of a local result under job part indexes.
std::vector<TNestPlacement> ToJob(const TLocalSheet& L, const TNestResult& Local) {
    std::vector<TNestPlacement> Out;
    Out.reserve(Local.Placements.size());
    for (TNestPlacement P : Local.Placements) {
        P.PartIndex = L.Global[static_cast<std::size_t>(P.PartIndex)];
        Out.push_back(std::move(P));
    }
    return Out;
}

// The job's sheets as lists of placements under job part indexes, and the parts no sheet took.
struct TJobSheets {
    std::vector<std::vector<TNestPlacement>> Sheets;
    std::vector<std::int32_t> Unplaced;
};

TJobSheets SplitJob(const TNestResult& Job) {
    TJobSheets J;
    J.Sheets.resize(static_cast<std::size_t>(Job.SheetCount));
    for (const TNestPlacement& P : Job.Placements) J.Sheets[static_cast<std::size_t>(P.SheetIndex)].push_back(P);
    J.Unplaced = Job.Unplaced;
    return J;
}

TNestResult JoinJob(const TJobSheets& J, const TNestResult& Template) {
    TNestResult R;
    R.Settings = Template.Settings;
    R.TotalCount = Template.TotalCount;
    R.Unplaced = J.Unplaced;
    R.ElapsedSeconds = Template.ElapsedSeconds;
    R.TimeLimitReached = Template.TimeLimitReached;
    R.PartBudgetReached = Template.PartBudgetReached;
    for (const auto& Sheet : J.Sheets) {
        if (Sheet.empty()) continue;
        for (TNestPlacement P : Sheet) {
            P.SheetIndex = R.SheetCount;
            R.Placements.push_back(std::move(P));
        }
        R.UsagePercent += 100.0 * PlacedArea(Sheet) / SheetArea(R.Settings);
        ++R.SheetCount;
    }
    if (R.SheetCount > 0) R.UsagePercent /= R.SheetCount;
    return R;
}

std::vector<int> PartsOf(const std::vector<TNestPlacement>& Sheet) {
    std::vector<int> Out;
    Out.reserve(Sheet.size());
    for (const TNestPlacement& P : Sheet) Out.push_back(P.PartIndex);
    return Out;
}

// The step's clock, its deadlines and its stop rule.
class TJobStep {
public:
    TJobStep(const std::vector<TNestPart>& Parts, const TNestSettings& Settings, const TNestCancel& Cancel,
             const TNestStageNotify& Stage, double Seconds, const TNestImproveOptions& Options)
        : FParts(Parts), FSettings(Settings), FCancel(Cancel), FStage(Stage), FSeconds(Seconds), FOptions(Options),
          FBudgeted(Options.MoveBudget > 0) {}

    void Run(TJobSheets& J);

private:
    const std::vector<TNestPart>& FParts;
    const TNestSettings& FSettings;
    const TNestCancel& FCancel;
    const TNestStageNotify& FStage;
    const double FSeconds;
    const TNestImproveOptions& FOptions;
    // With a move budget every sub-step runs to its own end, so that a seeded run repeats.
    const bool FBudgeted;
    TStopwatch FClock;

    double Left(double Until) const { return FBudgeted ? GapFillPassMaxSeconds : Until - FClock.Elapsed(); }
    void CheckCancelled() const {
        if (FCancel && FCancel()) throw ENestCancelled(NestCancelledMessage);
    }
    TNestResult Pass(const TLocalSheet& L, double Seconds, bool Refine) const;
    bool MoveInto(TJobSheets& J, std::size_t Sheet, double Until);
    void ShortenLast(TJobSheets& J);
};

TNestResult TJobStep::Pass(const TLocalSheet& L, double Seconds, bool Refine) const {
    TNestSettings S = FSettings;
    S.TimeLimitSeconds = std::clamp(Seconds, MinTimeLimitSeconds, GapFillPassMaxSeconds);
    TNestResult Out;
    CalculateNestPass(Out, L.Parts, S, FCancel, {}, QuickPassMode, nullptr, 0, L.Result, FStage, false, Refine);
    Out.Settings = FSettings;
    return Out;
}

// Offers the last sheet's parts to sheet Sheet until the step's clock reads Until; true when some
// of them moved there.
bool TJobStep::MoveInto(TJobSheets& J, std::size_t Sheet, double Until) {
    auto& Last = J.Sheets.back();
    const std::size_t Before = Last.size();
    const auto MoveOut = [&Last](const std::vector<bool>& Moved, const std::vector<int>& Global) {
        std::vector<TNestPlacement> Kept;
        for (TNestPlacement& P : Last) {
            const auto It = std::find(Global.begin(), Global.end(), P.PartIndex);
            if (It == Global.end() || !Moved[static_cast<std::size_t>(It - Global.begin())]) Kept.push_back(std::move(P));
        }
        Last = std::move(Kept);
    };

    // First the free space as it is: a pass that keeps the sheet's parts and tries the others.
    {
        const TLocalSheet L = MakeLocalSheet(FParts, FSettings, J.Sheets[Sheet], PartsOf(Last));
        const TNestResult Fill = Pass(L, Left(Until) / 4.0, true);
        if (Fill.Placements.size() > L.Result.Placements.size()) {
            ValidateNestResult(L.Parts, Fill);
            std::vector<bool> Moved(L.Global.size(), false);
            for (const TNestPlacement& P : Fill.Placements)
                if (static_cast<std::size_t>(P.PartIndex) >= J.Sheets[Sheet].size())
                    Moved[static_cast<std::size_t>(P.PartIndex)] = true;
            J.Sheets[Sheet] = ToJob(L, Fill);
            MoveOut(Moved, L.Global);
        }
    }
    if (Last.empty() || (!FBudgeted && Left(Until) < MinSubStepSeconds)) return Last.size() < Before;

    // Then the fill mode of the improvement, which makes room by separating the sheet's parts.
    CheckCancelled();
    const TLocalSheet L = MakeLocalSheet(FParts, FSettings, J.Sheets[Sheet], PartsOf(Last));
    TNestResult Filled = L.Result;
    ImproveNestSheet(Filled, L.Parts, FSettings, FCancel, FStage, Left(Until), FOptions);
    const std::size_t Own = J.Sheets[Sheet].size();
    std::vector<bool> Placed(L.Global.size(), false);
    for (const TNestPlacement& P : Filled.Placements) Placed[static_cast<std::size_t>(P.PartIndex)] = true;
    std::vector<int> Dropped;  // the sheet's own parts it gave up for larger ones
    for (std::size_t K = 0; K < Own; ++K)
        if (!Placed[K]) Dropped.push_back(L.Global[K]);
    std::vector<bool> Moved(L.Global.size(), false);
    bool Any = false;
    for (std::size_t K = Own; K < L.Global.size(); ++K) Any = Any || (Moved[K] = Placed[K]);
    if (!Any) return Last.size() < Before;

    std::vector<TNestPlacement> NewLast;
    for (const TNestPlacement& P : Last) {
        const auto It = std::find(L.Global.begin(), L.Global.end(), P.PartIndex);
        if (!Moved[static_cast<std::size_t>(It - L.Global.begin())]) NewLast.push_back(P);
    }
    if (!Dropped.empty()) {
        // The parts given up go to the last sheet; when they do not all fit there, nothing moves.
        const TLocalSheet Back = MakeLocalSheet(FParts, FSettings, NewLast, Dropped);
        const TNestResult Taken = Pass(Back, GapFillPassMaxSeconds, true);
        if (!Taken.Unplaced.empty()) return Last.size() < Before;
        ValidateNestResult(Back.Parts, Taken);
        NewLast = ToJob(Back, Taken);
    }
    J.Sheets[Sheet] = ToJob(L, Filled);
    Last = std::move(NewLast);
    return true;
}

// Strip mode on the last sheet, from its layout or from a fresh sweep when that is shorter.
void TJobStep::ShortenLast(TJobSheets& J) {
    auto& Last = J.Sheets.back();
    if (Last.size() < 2) return;
    const int Axis = SheetLengthAxis(FSettings);
    TLocalSheet L = MakeLocalSheet(FParts, FSettings, Last, {});
    {
        TLocalSheet Fresh = MakeLocalSheet(FParts, FSettings, {}, PartsOf(Last));
        Fresh.Result = Pass(Fresh, std::min(Left(FSeconds) * 0.2, GapFillPassMaxSeconds), false);
        if (Fresh.Result.Unplaced.empty() &&
            FarEdge(Fresh.Result.Placements, Axis) < FarEdge(L.Result.Placements, Axis) - PositionToleranceMM) {
            Last = ToJob(Fresh, Fresh.Result);
            L = MakeLocalSheet(FParts, FSettings, Last, {});
        }
    }
    const double Seconds = Left(FSeconds);
    if (!FBudgeted && Seconds < MinSubStepSeconds) return;
    TNestResult Shorter = L.Result;
    ImproveNestSheet(Shorter, L.Parts, FSettings, FCancel, FStage, Seconds, FOptions);
    if (Shorter.Unplaced.empty()) Last = ToJob(L, Shorter);
}

void TJobStep::Run(TJobSheets& J) {
    const double MoveUntil = FSeconds * (1.0 - LastSheetShare);
    // Each round offers the last sheet's parts to the earlier sheets, the emptiest first; a round
    // that empties the last sheet starts another on the sheet before it.
    for (std::size_t Round = 0; J.Sheets.size() >= 2 && Round < J.Sheets.size(); ++Round) {
        std::vector<std::size_t> Order(J.Sheets.size() - 1);
        for (std::size_t K = 0; K < Order.size(); ++K) Order[K] = K;
        std::vector<double> Area(Order.size());
        for (std::size_t K = 0; K < Order.size(); ++K) Area[K] = PlacedArea(J.Sheets[K]);
        std::stable_sort(Order.begin(), Order.end(), [&Area](std::size_t A, std::size_t B) { return Area[A] < Area[B]; });
        for (std::size_t I = 0; I < Order.size() && !J.Sheets.back().empty(); ++I) {
            CheckCancelled();
            const double Share = Left(MoveUntil) / static_cast<double>(Order.size() - I);
            if (!FBudgeted && Share < MinSubStepSeconds) break;
            MoveInto(J, Order[I], FClock.Elapsed() + Share);
        }
        if (!J.Sheets.back().empty()) break;
        J.Sheets.pop_back();
    }
    if (FStage) FStage(nsImprove);
    ShortenLast(J);
}

}  // namespace

TNestJobObjective MeasureNestJob(const TNestResult& Result) {
    TNestJobObjective O;
    const TNestSettings& S = Result.Settings;
    const int Axis = SheetLengthAxis(S);
    O.Placed = static_cast<std::int32_t>(Result.Placements.size());
    O.SheetCount = Result.SheetCount;
    O.SheetLength = Axis == 0 ? S.SheetWidth : S.SheetHeight;
    O.SheetUsagePercent.assign(static_cast<std::size_t>(std::max(0, Result.SheetCount)), 0.0);
    for (const TNestPlacement& P : Result.Placements) {
        if (P.SheetIndex < 0 || P.SheetIndex >= Result.SheetCount) continue;
        O.SheetUsagePercent[static_cast<std::size_t>(P.SheetIndex)] += 100.0 * RegionArea(P.Geometry) / SheetArea(S);
        if (P.SheetIndex == Result.SheetCount - 1) {
            const TBoundsD B = RegionBounds(P.Geometry);
            if (B.Valid) O.LastSheetLength = std::max(O.LastSheetLength, Axis == 0 ? B.MaxX : B.MaxY);
        }
    }
    if (O.SheetCount > 1) {
        for (int K = 0; K + 1 < O.SheetCount; ++K) O.EarlierUsagePercent += O.SheetUsagePercent[static_cast<std::size_t>(K)];
        O.EarlierUsagePercent /= O.SheetCount - 1;
    }
    return O;
}

bool BetterNestJob(const TNestJobObjective& A, const TNestJobObjective& B) {
    if (A.Placed != B.Placed) return A.Placed > B.Placed;
    if (A.SheetCount != B.SheetCount) return A.SheetCount < B.SheetCount;
    if (std::fabs(A.LastSheetLength - B.LastSheetLength) > PositionToleranceMM)
        return A.LastSheetLength < B.LastSheetLength;
    return A.EarlierUsagePercent > B.EarlierUsagePercent + PositionToleranceMM;
}

void ImproveNestJob(TNestResult& Job, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                    const TNestCancel& Cancel, const TNestStageNotify& Stage, double Seconds,
                    const TNestImproveOptions& Options) {
    if (Job.SheetCount < 2) return;
    if (Seconds <= 0 && Options.MoveBudget <= 0) return;
    TJobSheets J = SplitJob(Job);
    TJobStep Step(Parts, Settings, Cancel, Stage, Seconds, Options);
    Step.Run(J);
    TNestResult Candidate = JoinJob(J, Job);
    if (!BetterNestJob(MeasureNestJob(Candidate), MeasureNestJob(Job))) return;
    if (Stage) Stage(nsVerify);
    ValidateNestResult(Parts, Candidate);
    Job = std::move(Candidate);
}

}  // namespace tess
