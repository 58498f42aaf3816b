#include "nesting/uNestJob.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "geometry/uTolerances.h"
#include "nesting/uNestAudit.h"
#include "nesting/uNestCommon.h"
#include "nesting/uNestFastFill.h"
#include "nesting/uNestPass.h"
#include "nesting/uNestRules.h"

namespace tess {

namespace {

// A gap-filling pass of the step runs for at most this long (seconds).
constexpr double GapFillPassMaxSeconds = 2.0;
// Share of the step kept back for the last sheet: searching the weakest earlier sheet again,
// exchanges with the earlier sheets, then shortening it.
constexpr double LastSheetShare = 0.8;
// Of that share, what the search again of the weakest earlier sheet may use, and of what it
// leaves, what the exchanges may use.
constexpr double ResearchShare = 0.35;
constexpr double ExchangeShare = 0.6;
// Of the search again's time, what its fill mode may use.
constexpr double ResearchFillShare = 0.75;
// A sheet searched again counts as holding more area only above this relative gain (the same parts
// turned and moved hold the same area up to rounding).
constexpr double AreaGainRelative = 1e-6;
// The parts of the last sheet offered in exchange: those whose far edge lies within this share of
// its used length from the end, at most ExchangeCandidates of them.
constexpr double ExchangeReachShare = 0.2;
constexpr std::size_t ExchangeCandidates = 5;
// An exchange whose last sheet could end at least this share shorter than the job's (by its
// length bound), however long its short search left it, is kept aside for the end of the step:
// those of the TentativeCount lowest bounds.
constexpr double TentativeShare = 0.1;
constexpr std::size_t TentativeCount = 4;
// An exchange takes out at most this many times the area of the part it makes room for.
constexpr double ExchangeAreaRatio = 3.0;
// The grid on which a room for that part is looked for: this many steps over the sheet's length.
constexpr int ExchangeGridSteps = 100;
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
    void Log(const std::string& Line) const {
        if (FOptions.SearchLog) FOptions.SearchLog("Job step at " + FormatFixed3(FClock.Elapsed()) + " s: " + Line);
    }
    TNestJobObjective Objective(const TJobSheets& J) const {
        TNestResult Template;
        Template.Settings = FSettings;
        return MeasureNestJob(JoinJob(J, Template));
    }
    void CheckCancelled() const {
        if (FCancel && FCancel()) throw ENestCancelled(NestCancelledMessage);
    }
    // One quick pass over L: from an empty sheet, or keeping L's layout and trying its unplaced parts.
    TNestResult Pass(const TLocalSheet& L, double Seconds, TNestPassStart Start) const;
    void MoveInto(TJobSheets& J, std::size_t Sheet, double Until);
    bool Exchange(TJobSheets& J, int Part, double Until);
    bool KeepOrSetAside(TJobSheets& J, TJobSheets&& After, const TNestJobObjective& Before);
    void Research(TJobSheets& J, double Until);
    void ExchangeWithLast(TJobSheets& J, double Until);
    std::optional<std::vector<TNestPlacement>> LaidOut(const std::vector<TNestPlacement>& Kept,
                                                       const std::vector<int>& Offered, double Until,
                                                       double PassShare) const;
    std::optional<std::vector<TNestPlacement>> LastSheetOf(const std::vector<TNestPlacement>& Kept,
                                                           const std::vector<int>& Offered, double Until) const;
    void Shorten(std::vector<TNestPlacement>& Sheet, double Seconds) const;
    void ShortenLast(TJobSheets& J);

    // Changes of the job (exchanges, a sheet searched again) whose last sheet their short search
    // left longer than the job's, but whose length bound is well below it: with the time the end
    // of the step has, they may still get shorter.
    struct TTentative {
        TJobSheets Job;
        double Length = 0.0;  // its last sheet's, after the short search
        double Bound = 0.0;   // the lowest its last sheet could reach (LengthBound)
    };
    std::vector<TTentative> FTentatives;  // the lowest bound first, at most TentativeCount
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
            if (Shorter.Unplaced.empty()) {
                const int Axis = SheetLengthAxis(FSettings);
                Log("sheet " + std::to_string(Sheet + 1) + " pushed together from " +
                    FormatFixed3(UsedLength(L.Result.Placements, Axis)) + " to " +
                    FormatFixed3(UsedLength(Shorter.Placements, Axis)) + " mm");
                J.Sheets[Sheet] = ToJob(L, Shorter);
            }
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
        Log("sheet " + std::to_string(Sheet + 1) + " took " + std::to_string(Moved.size()) + " parts in a pass");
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
    Log("sheet " + std::to_string(Sheet + 1) + " fill mode took " + std::to_string(Moved.size()) + ", gave up " +
        std::to_string(Dropped.size()));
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

// The turns at which a part's box is tried: none, or a quarter turn when the rotation step allows one.
std::vector<double> BoxAngles(const TNestSettings& Settings) {
    std::vector<double> Angles{0.0};
    if (Settings.RotationStep < MaxRotationStepDeg && std::fmod(90.0, Settings.RotationStep) == 0.0) Angles.push_back(90.0);
    return Angles;
}

// The shortest used length a sheet of Placed's parts could have: their area over the usable width,
// or the longest of their shortest extents along the length at the turns a box is tried at.
double LengthBound(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const std::vector<TNestPlacement>& Placed, const std::vector<double>& Angles) {
    const int Axis = SheetLengthAxis(Settings);
    double Area = 0.0;
    double Extent = 0.0;
    double Border = 0.0;
    for (const TNestPlacement& Q : Placed) {
        const TNestPart& P = Parts[static_cast<std::size_t>(Q.PartIndex)];
        Area += RegionArea(P.Geometry);
        Border = std::max(Border, RequiredBorderDistance(Settings, P));
        double Shortest = std::numeric_limits<double>::infinity();
        for (double A : Angles) {
            const TBoundsD B = RegionBounds(TransformRegion(P.Geometry, A, MakePointD(0, 0)));
            const double Across = Axis == 0 ? B.Height() : B.Width();
            if (Across <= (Axis == 0 ? Settings.SheetHeight : Settings.SheetWidth) - 2 * RequiredBorderDistance(Settings, P))
                Shortest = std::min(Shortest, Axis == 0 ? B.Width() : B.Height());
        }
        if (std::isfinite(Shortest)) Extent = std::max(Extent, Shortest);
    }
    const double Width = (Axis == 0 ? Settings.SheetHeight : Settings.SheetWidth) - 2 * Border;
    return Border + std::max(Width > 0 ? Area / Width : 0.0, Extent);
}

// The placements of Sheet whose boxes come nearer than the required spacing to the box of Part
// turned by Angle, with its corner at the position of least such area on a grid over the usable
// sheet; empty when no such position takes out less than ExchangeAreaRatio times the part's area.
std::vector<int> RoomFor(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                         const std::vector<TNestPlacement>& Sheet, int Part, double Angle) {
    const TNestPart& P = Parts[static_cast<std::size_t>(Part)];
    const TBoundsD Box = RegionBounds(TransformRegion(P.Geometry, Angle, MakePointD(0, 0)));
    const double Border = RequiredBorderDistance(Settings, P);
    const double FreeX = Settings.SheetWidth - 2 * Border - Box.Width();
    const double FreeY = Settings.SheetHeight - 2 * Border - Box.Height();
    if (!Box.Valid || FreeX < 0 || FreeY < 0) return {};
    std::vector<TBoundsD> Boxes;
    std::vector<double> Areas;
    std::vector<double> Spacings;
    for (const TNestPlacement& Q : Sheet) {
        Boxes.push_back(RegionBounds(Q.Geometry));
        Areas.push_back(RegionArea(Q.Geometry));
        Spacings.push_back(
            RequiredPartSpacing(Settings, P, Parts[static_cast<std::size_t>(Q.PartIndex)], TSpacingPolicy::Exact));
    }
    const double Step = std::max(Settings.SheetWidth, Settings.SheetHeight) / ExchangeGridSteps;
    double BestArea = ExchangeAreaRatio * RegionArea(P.Geometry);
    std::vector<int> Best;
    for (double X = 0; X <= FreeX; X += Step)
        for (double Y = 0; Y <= FreeY; Y += Step) {
            const TBoundsD Slot{Border + X, Border + Y, Border + X + Box.Width(), Border + Y + Box.Height(), true};
            double Area = 0.0;
            std::vector<int> Out;
            for (std::size_t K = 0; K < Boxes.size() && Area < BestArea; ++K)
                if (!BoundsApart(Boxes[K], Slot, Spacings[K])) {
                    Area += Areas[K];
                    Out.push_back(static_cast<int>(K));
                }
            if (Area < BestArea) {
                BestArea = Area;
                Best = std::move(Out);
            }
        }
    return Best;
}

// Makes room on an earlier sheet for Part, a part of the last sheet: the parts that stand where its
// box fits taking out the least area come off, Part goes in, the fill mode puts back what it can
// of them, and the rest go to the last sheet. Kept when the job gets better; true when it was.
bool TJobStep::Exchange(TJobSheets& J, int Part, double Until) {
    const std::size_t Last = J.Sheets.size() - 1;
    const int Axis = SheetLengthAxis(FSettings);
    const TNestJobObjective Before = Objective(J);
    const std::vector<double> Angles = BoxAngles(FSettings);
    for (std::size_t K = 0; K < Last; ++K) {
        if (!FBudgeted && Left(Until) < MinSubStepSeconds) return false;
        CheckCancelled();
        // Making room among thousands of parts pays too little for its time (as in MoveInto).
        if (J.Sheets[K].size() > FastFillPartCount) continue;
        // Each earlier sheet still to try gets an equal share of the time.
        const double TryUntil = FClock.Elapsed() + Left(Until) / static_cast<double>(Last - K);
        std::vector<int> Out;
        for (double A : Angles) {
            std::vector<int> Room = RoomFor(FParts, FSettings, J.Sheets[K], Part, A);
            if (!Room.empty() && (Out.empty() || Room.size() < Out.size())) Out = std::move(Room);
        }
        if (Out.empty()) continue;
        std::vector<TNestPlacement> Kept;
        std::vector<int> Offered{Part};
        for (std::size_t Q = 0; Q < J.Sheets[K].size(); ++Q)
            if (std::find(Out.begin(), Out.end(), static_cast<int>(Q)) == Out.end())
                Kept.push_back(J.Sheets[K][Q]);
            else
                Offered.push_back(J.Sheets[K][Q].PartIndex);
        // The part first, by a pass into the room that is now free, then the fill mode for the rest.
        const TLocalSheet L = MakeLocalSheet(FParts, FSettings, Kept, Offered);
        TNestResult Filled = Pass(L, Left(TryUntil) / 4.0, TNestPassStart::KeepPrevious);
        const auto Holds = [](const TNestResult& R, int Local) {
            return std::any_of(R.Placements.begin(), R.Placements.end(),
                               [Local](const TNestPlacement& P) { return P.PartIndex == Local; });
        };
        const int PartLocal = static_cast<int>(Kept.size());
        if (!Holds(Filled, PartLocal)) continue;
        ValidateNestResult(L.Parts, Filled);
        if (!Filled.Unplaced.empty()) ImproveNestSheet(Filled, L.Parts, FSettings, FCancel, FStage, Left(TryUntil) / 2.0, FOptions);
        if (!Holds(Filled, PartLocal)) continue;
        std::vector<int> Back;
        for (int U : Filled.Unplaced) Back.push_back(L.Global[static_cast<std::size_t>(U)]);

        // The last sheet without the part and with what the earlier one gave up.
        std::vector<TNestPlacement> Rest;
        for (const TNestPlacement& P : J.Sheets[Last])
            if (P.PartIndex != Part) Rest.push_back(P);
        const std::optional<std::vector<TNestPlacement>> NewLast = LastSheetOf(Rest, Back, TryUntil);
        if (!NewLast) continue;

        TJobSheets After = J;
        After.Sheets[K] = ToJob(L, Filled);
        After.Sheets[Last] = *NewLast;
        Log("part " + std::to_string(Part) + " of the last sheet to sheet " + std::to_string(K + 1) + " for " +
            std::to_string(Out.size()) + " parts, " + std::to_string(Back.size()) + " of them to the last sheet: " +
            FormatFixed3(Before.LastSheetLength) + " -> " + FormatFixed3(UsedLength(After.Sheets[Last], Axis)) + " mm");
        if (KeepOrSetAside(J, std::move(After), Before)) return true;
    }
    return false;
}

// After replaces J when BetterNestJob prefers it (true). Otherwise, when its last sheet could end
// well below J's by its length bound, it is kept aside for the end of the step.
bool TJobStep::KeepOrSetAside(TJobSheets& J, TJobSheets&& After, const TNestJobObjective& Before) {
    const TNestJobObjective Now = Objective(After);
    if (BetterNestJob(Now, Before)) {
        J = std::move(After);
        return true;
    }
    const double Bound = LengthBound(FParts, FSettings, After.Sheets.back(), BoxAngles(FSettings));
    if (Now.SheetCount == Before.SheetCount && Now.Placed == Before.Placed &&
        Bound < Before.LastSheetLength * (1 - TentativeShare)) {
        const auto At = std::find_if(FTentatives.begin(), FTentatives.end(),
                                     [Bound](const TTentative& T) { return Bound < T.Bound; });
        FTentatives.insert(At, {std::move(After), Now.LastSheetLength, Bound});
        if (FTentatives.size() > TentativeCount) FTentatives.pop_back();
    }
    return false;
}

// The earlier sheet that holds the least area is searched again from an empty sheet over its own
// parts and the last sheet's, in the fill mode; when it then holds more area, the parts it leaves
// make a new last sheet.
void TJobStep::Research(TJobSheets& J, double Until) {
    const std::size_t Last = J.Sheets.size() - 1;
    if (Last < 1) return;
    std::size_t Weakest = Last;
    for (std::size_t K = 0; K < Last; ++K)
        if (J.Sheets[K].size() <= FastFillPartCount &&
            (Weakest == Last || PlacedArea(J.Sheets[K]) < PlacedArea(J.Sheets[Weakest])))
            Weakest = K;
    if (Weakest == Last) return;
    std::vector<int> Offered = PartsOf(J.Sheets[Weakest]);
    const std::vector<int> LastParts = PartsOf(J.Sheets[Last]);
    Offered.insert(Offered.end(), LastParts.begin(), LastParts.end());
    if (Offered.size() > FastFillPartCount) return;
    CheckCancelled();
    const TNestJobObjective Before = Objective(J);
    const TLocalSheet L = MakeLocalSheet(FParts, FSettings, {}, Offered);
    // A quick sweep first, then the fill mode with most of the time; the rest builds the last sheet.
    TNestResult R = Pass(L, Left(Until) / 8.0, TNestPassStart::EmptySheet);
    if (R.Placements.empty()) return;
    ValidateNestResult(L.Parts, R);
    if (!R.Unplaced.empty()) ImproveNestSheet(R, L.Parts, FSettings, FCancel, FStage, Left(Until) * ResearchFillShare, FOptions);
    const double Was = PlacedArea(J.Sheets[Weakest]);
    const double Now = PlacedArea(R.Placements);
    Log("sheet " + std::to_string(Weakest + 1) + " searched again: " + FormatFixed3(100.0 * Was / SheetArea(FSettings)) +
        " -> " + FormatFixed3(100.0 * Now / SheetArea(FSettings)) + " %");
    if (Now <= Was * (1 + AreaGainRelative)) return;
    TJobSheets After = J;
    After.Sheets[Weakest] = ToJob(L, R);
    if (R.Unplaced.empty()) {
        // The sheet took the last sheet's parts too: the job has a sheet less.
        After.Sheets.pop_back();
    } else {
        std::vector<int> Back;
        for (int U : R.Unplaced) Back.push_back(L.Global[static_cast<std::size_t>(U)]);
        const std::optional<std::vector<TNestPlacement>> NewLast = LastSheetOf({}, Back, Until);
        if (!NewLast) return;
        After.Sheets[Last] = *NewLast;
        Log("its new last sheet: " + FormatFixed3(UsedLength(After.Sheets[Last], SheetLengthAxis(FSettings))) + " mm");
    }
    KeepOrSetAside(J, std::move(After), Before);
}

// The last sheet's length is often held by a part no gap of an earlier sheet takes, such as a strip
// longer than the sheet is wide, which must lie along its length. Such parts, those reaching
// nearest the end first, are offered in exchange to each earlier sheet in turn.
void TJobStep::ExchangeWithLast(TJobSheets& J, double Until) {
    const int Axis = SheetLengthAxis(FSettings);
    std::vector<int> Tried;
    if (J.Sheets.back().size() > FastFillPartCount) return;
    while (Tried.size() < ExchangeCandidates && J.Sheets.size() >= 2) {
        if (!FBudgeted && Left(Until) < MinSubStepSeconds) return;
        const std::vector<TNestPlacement>& Last = J.Sheets.back();
        const double Length = UsedLength(Last, Axis);
        int Pick = -1;
        double Reach = 0.0;
        for (const TNestPlacement& P : Last) {
            if (std::find(Tried.begin(), Tried.end(), P.PartIndex) != Tried.end()) continue;
            const TBoundsD B = RegionBounds(P.Geometry);
            const double Far = Axis == 0 ? B.MaxX : B.MaxY;
            if (Far >= Length * (1 - ExchangeReachShare) && Far > Reach) {
                Pick = P.PartIndex;
                Reach = Far;
            }
        }
        if (Pick < 0) return;
        Tried.push_back(Pick);
        const double Share = Left(Until) / static_cast<double>(ExchangeCandidates - Tried.size() + 1);
        if (Exchange(J, Pick, FClock.Elapsed() + Share)) Tried.clear();
    }
}

// One sheet of the parts of Kept and Offered: Kept's layout with Offered in its gaps, or all of them
// swept afresh, whichever is shorter; none when neither holds them all. Each pass may use PassShare
// of what is left until Until.
std::optional<std::vector<TNestPlacement>> TJobStep::LaidOut(const std::vector<TNestPlacement>& Kept,
                                                             const std::vector<int>& Offered, double Until,
                                                             double PassShare) const {
    const int Axis = SheetLengthAxis(FSettings);
    std::optional<std::vector<TNestPlacement>> Best;
    if (!Kept.empty()) {
        const TLocalSheet L = MakeLocalSheet(FParts, FSettings, Kept, Offered);
        const TNestResult R = Offered.empty() ? L.Result : Pass(L, Left(Until) * PassShare, TNestPassStart::KeepPrevious);
        if (R.Unplaced.empty()) {
            ValidateNestResult(L.Parts, R);
            Best = ToJob(L, R);
        }
    }
    std::vector<int> All = PartsOf(Kept);
    All.insert(All.end(), Offered.begin(), Offered.end());
    const TLocalSheet F = MakeLocalSheet(FParts, FSettings, {}, All);
    const TNestResult R = Pass(F, Left(Until) * PassShare, TNestPassStart::EmptySheet);
    if (R.Unplaced.empty() && (!Best || UsedLength(R.Placements, Axis) < UsedLength(*Best, Axis) - PositionToleranceMM)) {
        ValidateNestResult(F.Parts, R);
        Best = ToJob(F, R);
    }
    return Best;
}

// A last sheet of the parts of Kept and Offered (LaidOut), then shortened in strip mode.
std::optional<std::vector<TNestPlacement>> TJobStep::LastSheetOf(const std::vector<TNestPlacement>& Kept,
                                                                 const std::vector<int>& Offered,
                                                                 double Until) const {
    std::optional<std::vector<TNestPlacement>> Best = LaidOut(Kept, Offered, Until, 0.25);
    if (Best) Shorten(*Best, Left(Until) / 2.0);
    return Best;
}

// Strip mode on one sheet of the job for at most Seconds.
void TJobStep::Shorten(std::vector<TNestPlacement>& Sheet, double Seconds) const {
    if (Sheet.size() < 2 || (!FBudgeted && Seconds < MinSubStepSeconds)) return;
    const TLocalSheet L = MakeLocalSheet(FParts, FSettings, Sheet, {});
    TNestResult Shorter = L.Result;
    ImproveNestSheet(Shorter, L.Parts, FSettings, FCancel, FStage, Seconds, FOptions);
    if (Shorter.Unplaced.empty()) Sheet = ToJob(L, Shorter);
}

// The end of the step: the job's own last sheet, from its layout or a fresh sweep when that is
// shorter, and then each change kept aside, the lowest bound first, get an equal share of what is
// left to show how short their last sheets get; a change whose job is then the better one replaces
// the job.
void TJobStep::ShortenLast(TJobSheets& J) {
    const int Axis = SheetLengthAxis(FSettings);
    const auto ShareOf = [this](std::size_t Waiting) { return Left(FSeconds) / static_cast<double>(Waiting); };
    auto& Last = J.Sheets.back();
    if (Last.size() >= 2) {
        const double Before = UsedLength(Last, Axis);
        if (std::optional<std::vector<TNestPlacement>> Sheet = LaidOut(Last, {}, FSeconds, 0.2)) Last = std::move(*Sheet);
        Shorten(Last, ShareOf(FTentatives.size() + 1));
        Log("last sheet shortened from " + FormatFixed3(Before) + " to " + FormatFixed3(UsedLength(Last, Axis)) + " mm");
    }
    for (std::size_t K = 0; K < FTentatives.size(); ++K) {
        TTentative& T = FTentatives[K];
        Shorten(T.Job.Sheets.back(), ShareOf(FTentatives.size() - K));
        Log("a change kept aside: its last sheet shortened from " + FormatFixed3(T.Length) + " to " +
            FormatFixed3(UsedLength(T.Job.Sheets.back(), Axis)) + " mm");
        if (BetterNestJob(Objective(T.Job), Objective(J))) J = std::move(T.Job);
    }
    FTentatives.clear();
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
    // The last sheet is what the others leave: the weakest of them searched again, then exchanges.
    Research(J, FClock.Elapsed() + ResearchShare * Left(FSeconds));
    ExchangeWithLast(J, FClock.Elapsed() + ExchangeShare * Left(FSeconds));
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
