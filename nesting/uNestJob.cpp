#include "nesting/uNestJob.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/uTolerances.h"
#include "nesting/uNestAudit.h"
#include "nesting/uNestCommon.h"
#include "nesting/uNestFastFill.h"
#include "nesting/uNestPass.h"

namespace tess {

namespace {

// A gap-filling pass of the step runs for at most this long (seconds).
constexpr double GapFillPassMaxSeconds = 2.0;
// Share of the step kept back for shortening the last sheet.
constexpr double LastSheetShare = 0.35;
// Share of a sheet's turn spent pushing its own parts together before the others are offered.
constexpr double CompactShare = 0.45;
// A sub-step with less time than this is not started (seconds).
constexpr double MinSubStepSeconds = 0.2;
// Placement pass mode of the gap fill and of the fresh start of the last sheet: the quick
// bottom-left sweep by area.
constexpr TNestPassMode QuickPassMode = TNestPassMode::QuickOutlineLow;

double SheetArea(const TNestSettings& S) { return S.SheetWidth * S.SheetHeight; }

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
    // One quick pass over L: from an empty sheet, or keeping L's layout and trying its unplaced parts.
    TNestResult Pass(const TLocalSheet& L, double Seconds, TNestPassStart Start) const;
    void MoveInto(TJobSheets& J, std::size_t Sheet, double Until);
    void ShortenLast(TJobSheets& J);
};

TNestResult TJobStep::Pass(const TLocalSheet& L, double Seconds, TNestPassStart Start) const {
    TNestSettings S = FSettings;
    S.TimeLimitSeconds = std::clamp(Seconds, MinTimeLimitSeconds, GapFillPassMaxSeconds);
    TNestResult Out;
    if (L.Parts.size() > FastFillPartCount)
        FastFillSheet(Out, L.Parts, S, FCancel, {}, Start == TNestPassStart::KeepPrevious ? &L.Result : nullptr,
                      S.TimeLimitSeconds);
    else
        CalculateNestPass(Out, {.Parts = L.Parts,
                                .Settings = S,
                                .Mode = QuickPassMode,
                                .Hooks = {.Cancel = FCancel, .Stage = FStage},
                                .Previous = &L.Result,
                                .Start = Start});
    Out.Settings = FSettings;
    return Out;
}

// The parts on the sheets after Sheet, the order they stand in.
std::vector<int> LaterParts(const TJobSheets& J, std::size_t Sheet) {
    std::vector<int> Out;
    for (std::size_t K = Sheet + 1; K < J.Sheets.size(); ++K)
        for (const TNestPlacement& P : J.Sheets[K]) Out.push_back(P.PartIndex);
    return Out;
}

void RemoveFromLater(TJobSheets& J, std::size_t Sheet, const std::vector<int>& Moved) {
    for (std::size_t K = Sheet + 1; K < J.Sheets.size(); ++K)
        std::erase_if(J.Sheets[K], [&Moved](const TNestPlacement& P) {
            return std::find(Moved.begin(), Moved.end(), P.PartIndex) != Moved.end();
        });
}

// Offers the parts of the later sheets to sheet Sheet until the step's clock reads Until.
void TJobStep::MoveInto(TJobSheets& J, std::size_t Sheet, double Until) {
    // The sheet's own parts are pushed together along its length, which opens a full-width band
    // at its far end; a pass then keeps them and tries the later sheets' parts in the band and the
    // gaps. This repeats while it moves parts and time is left.
    for (;;) {
        CheckCancelled();
        if (J.Sheets[Sheet].size() >= 2 && J.Sheets[Sheet].size() <= FastFillPartCount) {
            const TLocalSheet L = MakeLocalSheet(FParts, FSettings, J.Sheets[Sheet], {});
            TNestResult Shorter = L.Result;
            ImproveNestSheet(Shorter, L.Parts, FSettings, FCancel, FStage, Left(Until) * CompactShare, FOptions);
            if (Shorter.Unplaced.empty()) J.Sheets[Sheet] = ToJob(L, Shorter);
        }
        const TLocalSheet L = MakeLocalSheet(FParts, FSettings, J.Sheets[Sheet], LaterParts(J, Sheet));
        if (L.Result.Unplaced.empty()) return;
        const TNestResult Fill = Pass(L, Left(Until) / 4.0, TNestPassStart::KeepPrevious);
        if (Fill.Placements.size() <= L.Result.Placements.size()) break;
        ValidateNestResult(L.Parts, Fill);
        const std::size_t Own = J.Sheets[Sheet].size();
        std::vector<int> Moved;
        for (const TNestPlacement& P : Fill.Placements)
            if (static_cast<std::size_t>(P.PartIndex) >= Own) Moved.push_back(L.Global[static_cast<std::size_t>(P.PartIndex)]);
        J.Sheets[Sheet] = ToJob(L, Fill);
        RemoveFromLater(J, Sheet, Moved);
        if (FBudgeted || Left(Until) < MinSubStepSeconds) return;
    }
    if (!FBudgeted && Left(Until) < MinSubStepSeconds) return;
    // Separating thousands of parts to make room for one more pays too little for its time.
    if (J.Sheets[Sheet].size() + LaterParts(J, Sheet).size() > FastFillPartCount) return;

    // Then the fill mode of the improvement, which makes room by separating the sheet's parts.
    CheckCancelled();
    const TLocalSheet L = MakeLocalSheet(FParts, FSettings, J.Sheets[Sheet], LaterParts(J, Sheet));
    TNestResult Filled = L.Result;
    ImproveNestSheet(Filled, L.Parts, FSettings, FCancel, FStage, Left(Until), FOptions);
    const std::size_t Own = J.Sheets[Sheet].size();
    std::vector<bool> Placed(L.Global.size(), false);
    for (const TNestPlacement& P : Filled.Placements) Placed[static_cast<std::size_t>(P.PartIndex)] = true;
    std::vector<int> Dropped;  // the sheet's own parts it gave up for larger ones
    for (std::size_t K = 0; K < Own; ++K)
        if (!Placed[K]) Dropped.push_back(L.Global[K]);
    std::vector<int> Moved;
    for (std::size_t K = Own; K < L.Global.size(); ++K)
        if (Placed[K]) Moved.push_back(L.Global[K]);
    if (Moved.empty()) return;

    TJobSheets After = J;
    After.Sheets[Sheet] = ToJob(L, Filled);
    RemoveFromLater(After, Sheet, Moved);
    if (!Dropped.empty()) {
        // The parts given up go to the last sheet; when they do not all fit there, nothing moves.
        const TLocalSheet Back = MakeLocalSheet(FParts, FSettings, After.Sheets.back(), Dropped);
        const TNestResult Taken = Pass(Back, GapFillPassMaxSeconds, TNestPassStart::KeepPrevious);
        if (!Taken.Unplaced.empty()) return;
        ValidateNestResult(Back.Parts, Taken);
        After.Sheets.back() = ToJob(Back, Taken);
    }
    J = std::move(After);
}

// Strip mode on the last sheet, from its layout or from a fresh sweep when that is shorter.
void TJobStep::ShortenLast(TJobSheets& J) {
    auto& Last = J.Sheets.back();
    if (Last.size() < 2) return;
    const int Axis = SheetLengthAxis(FSettings);
    TLocalSheet L = MakeLocalSheet(FParts, FSettings, Last, {});
    {
        TLocalSheet Fresh = MakeLocalSheet(FParts, FSettings, {}, PartsOf(Last));
        Fresh.Result = Pass(Fresh, std::min(Left(FSeconds) * 0.2, GapFillPassMaxSeconds), TNestPassStart::EmptySheet);
        if (Fresh.Result.Unplaced.empty() &&
            UsedLength(Fresh.Result.Placements, Axis) < UsedLength(L.Result.Placements, Axis) - PositionToleranceMM) {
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
    // Each earlier sheet in turn, the first first, takes what it can of the parts on the sheets
    // after it; the last sheet is what is left. A sheet that empties is dropped.
    const std::size_t Turns = J.Sheets.size() - 1;
    for (std::size_t K = 0; K + 1 < J.Sheets.size(); ++K) {
        CheckCancelled();
        const double Share = Left(MoveUntil) / static_cast<double>(std::max<std::size_t>(1, Turns - K));
        if (!FBudgeted && Share < MinSubStepSeconds) break;
        MoveInto(J, K, FClock.Elapsed() + Share);
        std::erase_if(J.Sheets, [](const std::vector<TNestPlacement>& Sheet) { return Sheet.empty(); });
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
    // Every change the step makes to J leaves a whole job, so a cancel can keep J as it stands.
    bool Cancelled = false;
    try {
        Step.Run(J);
    } catch (const ENestCancelled&) {
        if (Options.OnCancel != TNestCancelOutcome::KeepBestJob) throw;
        Cancelled = true;
    }
    TNestResult Candidate = JoinJob(J, Job);
    Job.Cancelled = Job.Cancelled || Cancelled;
    if (!BetterNestJob(MeasureNestJob(Candidate), MeasureNestJob(Job))) return;
    if (Stage && !Cancelled) Stage(nsVerify);
    ValidateNestResult(Parts, Candidate);
    Candidate.Cancelled = Job.Cancelled;
    Job = std::move(Candidate);
}

}  // namespace tess
