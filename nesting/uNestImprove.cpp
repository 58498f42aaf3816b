#include "nesting/uNestImprove.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "geometry/uTolerances.h"
#include "nesting/uNestAudit.h"
#include "nesting/uNestCompaction.h"
#include "nesting/uNestLayout.h"
#include "nesting/uNestSeparator.h"

namespace tess {

namespace {

using TClock = std::chrono::steady_clock;

// How often the calling thread asks Cancel and reports progress (seconds).
constexpr double CancelIntervalSeconds = 0.02;
constexpr double ReportIntervalSeconds = 0.1;
// Strip mode: the first cut is at most FirstShrinkMax of the length (and a third of the gap to
// the lower bound); each success grows the cut by ShrinkGrow up to ShrinkMax, and every
// FailuresBeforeHalving failures in a row halve it down to ShrinkMin.
constexpr double FirstShrinkMax = 0.005;
constexpr double ShrinkMax = 0.03;
constexpr double ShrinkMin = 0.0005;
constexpr double ShrinkGrow = 1.5;
constexpr int FailuresBeforeHalving = 3;
// A search whose best has not improved for RestartAfterMoves item moves starts a trajectory of its
// own: every item at a random spot, separated within RestartSlack (then twice, three times that)
// above the shared best length, with RestartStrikes strikes of RestartSweepsPerStrike sweeps (the
// patience strip mode had before its own grew; the longer one was measured on shortened layouts
// only), and shortened from there as before. It takes nothing from the other searches while on
// such a trajectory; when that stalls too, it goes back to the shared best, and so on in turn.
// Every search, on every thread, alternates so. Layouts found on a trajectory that beat the shared
// best are shared as always.
constexpr std::int64_t RestartAfterMoves = 40000;
constexpr double RestartSlack = 0.04;
constexpr int RestartTries = 3;
constexpr int RestartStrikes = 3;
constexpr int RestartSweepsPerStrike = 25;
// Fill mode gives a part one strike of FillSweepsPerStrike sweeps to find its room.
constexpr int FillSweepsPerStrike = 25;
// A swap puts a part left over in a placed one's place only when it is larger by this share.
constexpr double SwapAreaGain = 1e-6;
// A search whose own best is longer than the shared best by this share takes the shared one.
constexpr double AdoptShare = 0.005;
// The search ends once the length is within this share of the lower bound, or when no search
// has found anything better for StaleShare of the budget (at least StaleSecondsMin).
constexpr double LowerBoundShare = 1e-4;
constexpr double StaleShare = 0.9;
constexpr double StaleSecondsMin = 5.0;
// Fill mode may use this share of the budget before shortening takes over.
constexpr double FillShare = 0.7;
// Lengths and areas closer than these count as equal.
constexpr double LengthSlackMM = 10.0 * GeometryEpsilon;
constexpr double AreaSlackRelative = 1e-6;

double Since(TClock::time_point Start) { return std::chrono::duration<double>(TClock::now() - Start).count(); }

// The shortest used length that the parts of Which could have on the sheet: their area over the
// usable width, or the largest of their smallest extents along the length.
double LowerBound(const std::vector<TNestPart>& Parts, const std::vector<int>& Which, const TNestSettings& Settings,
                  const TNestShapeCache& Shapes, int Axis) {
    double Area = 0.0;
    double Extent = 0.0;
    double Border = std::numeric_limits<double>::max();
    for (int P : Which) {
        Area += Shapes.Area(P);
        Extent = std::max(Extent, Shapes.MinExtent(P, Axis));
        Border = std::min(Border, RequiredBorderDistance(Settings, Parts[static_cast<std::size_t>(P)]));
    }
    const double Width = (Axis == 0 ? Settings.SheetHeight : Settings.SheetWidth) - 2 * Border;
    return Border + std::max(Width > 0 ? Area / Width : 0.0, Extent);
}

// The best audited layout, shared by the search threads.
struct TIncumbent {
    std::mutex Lock;
    std::vector<TLayoutItem> Items;
    std::vector<int> Unplaced;
    double Area = 0.0;
    double Length = 0.0;
    std::int64_t Version = 0;
    TNestResult Result;
    double LastGain = 0.0;  // seconds since the start at the last improvement
};

bool Better(double AreaA, double LengthA, double AreaB, double LengthB) {
    if (AreaA > AreaB * (1 + AreaSlackRelative)) return true;
    if (AreaA < AreaB * (1 - AreaSlackRelative)) return false;
    return LengthA < LengthB - LengthSlackMM;
}

// The searches' shared state and stop rules.
struct TImproveControl {
    TIncumbent Incumbent;
    std::atomic<bool> Stop{false};
    TClock::time_point Start = TClock::now();
    double Budget = 0.0;
    double LowerBound = 0.0;  // of every part of the sheet, placed or not
    std::int64_t MoveBudget = 0;
    bool StopAfterFill = false;
    double AllPlacedShare = 1.0;
    std::atomic<int> Filling{0};  // searches still in their fill mode
};

class TImproveSearch {
public:
    TImproveSearch(const std::vector<TNestPart>& Parts, const TNestSettings& Settings, const TNestShapeCache& Shapes,
                   TImproveControl& Control, std::uint64_t Seed, const TSearchStop& Stop)
        : FParts(Parts), FControl(Control), FRandom(Seed), FWork(Parts, Settings, Shapes, SheetLengthAxis(Settings)),
          FSeparator(FWork, FRandom, Stop), FStop(Stop) {
        std::lock_guard<std::mutex> Guard(FControl.Incumbent.Lock);
        TakeIncumbent();
    }

    void Run() {
        const double FillUntil = FillShare * FControl.Budget;
        ++FControl.Filling;
        while (!FUnplaced.empty() && !FStop() && Since(FControl.Start) < FillUntil) {
            // Insertions and swaps take turns.
            const bool More = FillStep();
            if (!FUnplaced.empty() && !FStop()) SwapStep();
            if (More) continue;
            // A search that stops after its fill ends only when every search's fill has: until
            // then it tries its parts again, as it would while the others filled on beside its
            // shortening.
            if (!FControl.StopAfterFill || FControl.Filling.load() <= 1) break;
            FFillFailures = 0;
            std::fill(FTabu.begin(), FTabu.end(), 0);
        }
        --FControl.Filling;
        if (!FStop()) CompactBest();
        if (FControl.StopAfterFill && !FUnplaced.empty()) return;
        FShrink = std::min(FirstShrinkMax, std::max(ShrinkMin, (FLength - StripBound()) / FLength / 3));
        const double StripUntil = FControl.MoveBudget > 0 || FControl.AllPlacedShare >= 1.0
                                      ? std::numeric_limits<double>::infinity()
                                      : FControl.AllPlacedShare * FControl.Budget;
        while (!FStop() && Since(FControl.Start) < StripUntil)
            if (!StripStep()) break;
    }

    TNestImproveFigures Figures() const {
        TNestImproveFigures F = FFigures;
        F.Evaluations = FSeparator.Evaluations();
        F.Moves = FSeparator.Moves();
        return F;
    }

private:
    const std::vector<TNestPart>& FParts;
    TImproveControl& FControl;
    TNestRandom FRandom;
    TNestLayout FWork;
    TNestSeparator FSeparator;
    const TSearchStop& FStop;
    TNestImproveFigures FFigures;

    // This search's best audited layout.
    std::vector<TLayoutItem> FItems;
    std::vector<int> FUnplaced;
    double FArea = 0.0;
    double FLength = 0.0;
    std::int64_t FVersion = -1;

    double FShrink = FirstShrinkMax;
    int FFailures = 0;
    std::int64_t FLastGainMoves = 0;  // the separator's move count at this search's last gain
    bool FOwnTrack = false;           // on a restarted trajectory
    std::vector<int> FTabu;  // per part: fill attempts left before it may be tried again
    int FFillFailures = 0;

    void TakeIncumbent() {
        const TIncumbent& I = FControl.Incumbent;
        FItems = I.Items;
        FUnplaced = I.Unplaced;
        FArea = I.Area;
        FLength = I.Length;
        FVersion = I.Version;
    }

    // Takes the shared best when it is clearly better than this search's own.
    void Adopt() {
        std::lock_guard<std::mutex> Guard(FControl.Incumbent.Lock);
        const TIncumbent& I = FControl.Incumbent;
        if (I.Version == FVersion || FOwnTrack) return;
        if (I.Area > FArea * (1 + AreaSlackRelative) || I.Length < FLength * (1 - AdoptShare))
            if (Better(I.Area, I.Length, FArea, FLength)) TakeIncumbent();
    }

    // Audits the work layout; when it passes, it becomes this search's best and, if better, the
    // shared one.
    bool Accept(const std::vector<int>& Unplaced) {
        TNestResult R = FWork.ToResult(Unplaced);
        try {
            ValidateNestResult(FParts, R);
        } catch (const EGeometryError&) {
            ++FFigures.AuditRejections;
            return false;
        }
        FItems = FWork.Items();
        FUnplaced = Unplaced;
        FLastGainMoves = FSeparator.Moves();
        FArea = FWork.PlacedArea();
        FLength = FWork.UsedLength();
        std::lock_guard<std::mutex> Guard(FControl.Incumbent.Lock);
        TIncumbent& I = FControl.Incumbent;
        if (Better(FArea, FLength, I.Area, I.Length)) {
            I.Items = FItems;
            I.Unplaced = FUnplaced;
            I.Area = FArea;
            I.Length = FLength;
            I.Result = std::move(R);
            I.LastGain = Since(FControl.Start);
            ++I.Version;
            FVersion = I.Version;
        }
        return true;
    }

    // The lower bound of the length of what this search's best holds. Parts left over (that fit no
    // more) do not count: the placed ones are shortened all the same.
    double StripBound() const {
        if (FUnplaced.empty()) return FControl.LowerBound;
        std::vector<int> Which;
        for (const TLayoutItem& I : FItems) Which.push_back(I.Part);
        return LowerBound(FParts, Which, FWork.Settings(), FWork.Shapes(), FWork.Axis());
    }

    double SheetLength() const {
        return FWork.Axis() == 0 ? FWork.Settings().SheetWidth : FWork.Settings().SheetHeight;
    }

    void LoadBest(double Limit) {
        FWork.SetLimit(Limit);
        while (FWork.Count() > 0) FWork.RemoveLast();
        for (const TLayoutItem& I : FItems) FWork.Add(I);
    }

    // Cuts the layout to Target: the items past a random cut slide back by the amount removed,
    // and any item still reaching past Target is pushed back inside (turned where it must be).
    void ShrinkTo(double Target) {
        const int Axis = FWork.Axis();
        const double Cut = FRandom.Uniform(0.0, FLength);
        const double Delta = FLength - Target;
        for (int I = 0; I < FWork.Count(); ++I) {
            TLayoutItem Item = FWork.Item(I);
            TPointD P = Item.Position;
            if (BoxLo(Item.Box, Axis) >= Cut) Coord(P, Axis) -= Delta;
            int Angle = Item.AngleIndex;
            TBoundsD R = FWork.PositionRange(Item.Part, Angle);
            for (int K = 0; K < FWork.Shapes().AngleCount() && BoxHi(R, Axis) < BoxLo(R, Axis); ++K) {
                Angle = K;
                R = FWork.PositionRange(Item.Part, Angle);
            }
            P.X = std::clamp(P.X, R.MinX, std::max(R.MinX, R.MaxX));
            P.Y = std::clamp(P.Y, R.MinY, std::max(R.MinY, R.MaxY));
            FWork.Set(I, FWork.MakeItem(Item.Part, Angle, P));
        }
    }

    // Slides the best layout together; a shorter one that passes the audit is the new best.
    void CompactBest() {
        if (FItems.empty()) return;
        LoadBest(FLength);
        if (CompactLayout(FWork, FStop) && FWork.UsedLength() < FLength - LengthSlackMM) Accept(FUnplaced);
    }

    // After a stall: a new trajectory from scattered items, or back to the shared best from one.
    void Restart() {
        FLastGainMoves = FSeparator.Moves();
        if (FOwnTrack) {
            FOwnTrack = false;
            std::lock_guard<std::mutex> Guard(FControl.Incumbent.Lock);
            if (Better(FControl.Incumbent.Area, FControl.Incumbent.Length, FArea, FLength)) TakeIncumbent();
            return;
        }
        double Base = 0.0;
        {
            std::lock_guard<std::mutex> Guard(FControl.Incumbent.Lock);
            Base = FControl.Incumbent.Length;
        }
        TSeparatorConfig Config;
        Config.SweepsPerStrike = RestartSweepsPerStrike;
        Config.Strikes = RestartStrikes;
        for (int T = 1; T <= RestartTries && !FStop(); ++T) {
            LoadBest(std::min(SheetLength(), Base * (1 + T * RestartSlack)));
            for (int I = 0; I < FWork.Count(); ++I) {
                const int Part = FWork.Item(I).Part;
                const int Angle = FRandom.Below(FWork.Shapes().AngleCount());
                const TBoundsD R = FWork.PositionRange(Part, Angle);
                if (R.IsEmpty()) continue;
                FWork.Set(I, FWork.MakeItem(Part, Angle, MakePointD(FRandom.Uniform(R.MinX, R.MaxX), FRandom.Uniform(R.MinY, R.MaxY))));
            }
            ++FFigures.Separations;
            ++FFigures.Restarts;
            if (!FSeparator.Separate(Config) || !Accept(FUnplaced)) continue;
            ++FFigures.SeparationsWon;
            FOwnTrack = true;
            FShrink = FirstShrinkMax;
            FFailures = 0;
            CompactBest();
            return;
        }
    }

    bool StripStep() {
        if (FSeparator.Moves() - FLastGainMoves > RestartAfterMoves) Restart();
        Adopt();
        if (FItems.empty()) return false;
        const double Bound = StripBound();
        if (FLength <= Bound * (1 + LowerBoundShare)) return false;
        const double Target = std::max(Bound, FLength * (1 - FShrink));
        LoadBest(Target);
        ShrinkTo(Target);
        ++FFigures.Separations;
        TSeparatorConfig Config;
        if (FSeparator.Separate(Config) && FWork.UsedLength() < FLength - LengthSlackMM && Accept(FUnplaced)) {
            ++FFigures.SeparationsWon;
            FShrink = std::min(ShrinkMax, FShrink * ShrinkGrow);
            FFailures = 0;
            CompactBest();
        } else if (++FFailures >= FailuresBeforeHalving) {
            FShrink = std::max(ShrinkMin, FShrink / 2);
            FFailures = 0;
        }
        return true;
    }

    // One swap attempt: a part left over, larger than a placed one picked at random, takes that
    // one's place (turned as it was where it can be), the others are separated around it, and the
    // smaller part is left over instead. A sheet whose gaps take no more part still gains area so:
    // its smaller parts give way to larger ones, and go to the sheets after it.
    void SwapStep() {
        Adopt();
        if (FItems.empty() || FUnplaced.empty()) return;
        const double Free = FWork.Settings().SheetWidth * FWork.Settings().SheetHeight - FArea;
        LoadBest(SheetLength());
        const int I = FRandom.Below(FWork.Count());
        const TLayoutItem Old = FWork.Item(I);
        const double Area = FWork.Shapes().Area(Old.Part);
        std::vector<int> Larger;
        for (int U : FUnplaced) {
            const double A = FWork.Shapes().Area(U);
            if (A > Area * (1 + SwapAreaGain) && A - Area <= Free) Larger.push_back(U);
        }
        if (Larger.empty()) return;
        const int Pick = Larger[static_cast<std::size_t>(FRandom.Below(static_cast<int>(Larger.size())))];
        const int Angle = FittingAngle(Pick, Old.AngleIndex);
        if (Angle < 0) return;
        const TBoundsD R = FWork.PositionRange(Pick, Angle);
        TPointD P = Old.Position;
        P.X = std::clamp(P.X, R.MinX, std::max(R.MinX, R.MaxX));
        P.Y = std::clamp(P.Y, R.MinY, std::max(R.MinY, R.MaxY));
        FWork.Set(I, FWork.MakeItem(Pick, Angle, P));
        FSeparator.Reset();
        TSeparatorConfig Config = InsertionConfig();
        FSeparator.MoveItem(I, Config);
        ++FFigures.Separations;
        std::vector<int> Rest;
        for (int U : FUnplaced)
            if (U != Pick) Rest.push_back(U);
        Rest.push_back(Old.Part);
        if (FSeparator.Separate(SeparationConfig(Config)) && Accept(Rest)) {
            ++FFigures.SeparationsWon;
            ++FFigures.Swaps;
            FFillFailures = 0;
        }
    }

    // The first turn, counting on from From, at which Part fits the sheet; -1 when none does.
    int FittingAngle(int Part, int From) const {
        const int Angles = FWork.Shapes().AngleCount();
        for (int K = 0; K < Angles; ++K)
            if (!FWork.PositionRange(Part, (From + K) % Angles).IsEmpty()) return (From + K) % Angles;
        return -1;
    }

    // The sampling with which a newcomer is first put down in fill mode, and the patience with
    // which the others are then separated around it.
    static TSeparatorConfig InsertionConfig() {
        // Fill mode keeps its narrower sampling: with strip mode's, fewer seeds found the one
        // arrangement that takes a left-over part in a tight test sheet (6 of 12 against 8 of 12).
        TSeparatorConfig Config;
        Config.WideSamples = 64;
        Config.NearSamples = 12;
        return Config;
    }
    static TSeparatorConfig SeparationConfig(TSeparatorConfig Config) {
        Config.WideSamples = 24;
        Config.SweepsPerStrike = FillSweepsPerStrike;
        Config.Strikes = 1;
        return Config;
    }

    // One insertion attempt of the largest part left over that may still fit; false when none is
    // left to try.
    bool FillStep() {
        Adopt();
        if (FTabu.size() != FParts.size()) FTabu.assign(FParts.size(), 0);
        const double Free = FWork.Settings().SheetWidth * FWork.Settings().SheetHeight - FArea;
        int Pick = -1;
        for (int U : FUnplaced) {
            const std::size_t UU = static_cast<std::size_t>(U);
            if (FTabu[UU] > 0) continue;
            if (FWork.Shapes().Area(U) > Free) continue;
            if (Pick < 0 || FWork.Shapes().Area(U) > FWork.Shapes().Area(Pick)) Pick = U;
        }
        for (int& T : FTabu) T = std::max(0, T - 1);
        if (Pick < 0) return ++FFillFailures < 2 * static_cast<int>(FUnplaced.size()) + 2;
        LoadBest(SheetLength());
        // Any angle at which the part fits the sheet, at a random spot; the first move finds it a
        // good one.
        const int Angle = FittingAngle(Pick, FRandom.Below(FWork.Shapes().AngleCount()));
        if (Angle < 0) {
            FTabu[static_cast<std::size_t>(Pick)] = std::numeric_limits<int>::max();
            return true;
        }
        const TBoundsD R = FWork.PositionRange(Pick, Angle);
        FWork.Add(FWork.MakeItem(Pick, Angle, MakePointD(FRandom.Uniform(R.MinX, R.MaxX), FRandom.Uniform(R.MinY, R.MaxY))));
        FSeparator.Reset();
        const TSeparatorConfig Config = InsertionConfig();
        FSeparator.MoveItem(FWork.Count() - 1, Config);
        ++FFigures.Separations;
        std::vector<int> Rest;
        for (int U : FUnplaced)
            if (U != Pick) Rest.push_back(U);
        if (FSeparator.Separate(SeparationConfig(Config)) && Accept(Rest)) {
            ++FFigures.SeparationsWon;
            FFillFailures = 0;
        } else {
            FTabu[static_cast<std::size_t>(Pick)] = static_cast<int>(FUnplaced.size());
            ++FFillFailures;
        }
        return FFillFailures < 2 * static_cast<int>(FUnplaced.size()) + 2;
    }
};

// Joins a helper thread on every way out, after telling it to stop.
struct TJoinGuard {
    std::atomic<bool>& Stop;
    std::vector<std::thread>& Threads;
    ~TJoinGuard() {
        Stop = true;
        for (auto& T : Threads)
            if (T.joinable()) T.join();
    }
};

}  // namespace

int SheetLengthAxis(const TNestSettings& Settings) { return Settings.SheetWidth > Settings.SheetHeight ? 0 : 1; }

void ImproveNestSheet(TNestResult& Sheet, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                      const TNestCancel& Cancel, const TNestStageNotify& Stage,
                      double Seconds, const TNestImproveOptions& Options) {
    if (Sheet.Placements.empty() || Sheet.SheetCount != 1) return;
    if (Sheet.Placements.size() < 2 && Sheet.Unplaced.empty()) return;
    if (Seconds <= 0 && Options.MoveBudget <= 0) return;

    TImproveControl Control;
    Control.Budget = Seconds;
    Control.MoveBudget = Options.MoveBudget;
    Control.StopAfterFill = Options.StopAfterFill;
    Control.AllPlacedShare = Options.AllPlacedShare;
    const int Axis = SheetLengthAxis(Settings);
    std::vector<int> Which;
    for (const auto& P : Sheet.Placements) Which.push_back(P.PartIndex);
    for (int U : Sheet.Unplaced) Which.push_back(U);
    const TNestShapeCache Shapes(Parts, Which, Settings);
    Control.LowerBound = LowerBound(Parts, Which, Settings, Shapes, Axis);
    {
        TNestLayout Start(Parts, Settings, Shapes, Axis);
        if (!Start.FromResult(Sheet)) return;
        TIncumbent& I = Control.Incumbent;
        I.Items = Start.Items();
        I.Unplaced = Sheet.Unplaced;
        I.Area = Start.PlacedArea();
        I.Length = Start.UsedLength();
        I.Result = Sheet;
    }
    if (Stage) Stage(nsImprove);

    const bool Budgeted = Options.MoveBudget > 0;
    int Threads = Budgeted ? 1 : Options.Threads;
    if (Threads <= 0) Threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    // The calling thread's stop rule: it alone asks Cancel and reports.
    bool Cancelled = false;
    double NextCancel = 0.0;
    double NextReport = 0.0;
    std::int64_t Moves = 0;
    const double StaleLimit = std::max(StaleSecondsMin, StaleShare * Seconds);
    const TSearchStop MainStop = [&]() {
        if (Control.Stop) return true;
        if (Budgeted) {
            if (++Moves > Options.MoveBudget) Control.Stop = true;
            if (Cancel && Cancel()) Cancelled = Control.Stop = true;
            return Control.Stop.load();
        }
        const double T = Since(Control.Start);
        if (T >= Seconds) Control.Stop = true;
        if (T >= NextCancel) {
            NextCancel = T + CancelIntervalSeconds;
            if (Cancel && Cancel()) Cancelled = Control.Stop = true;
        }
        if (!Control.Stop && T >= NextReport) {
            NextReport = T + ReportIntervalSeconds;
            TNestImproveStatus S;
            {
                std::lock_guard<std::mutex> Guard(Control.Incumbent.Lock);
                S.StripMode = Control.Incumbent.Unplaced.empty();
                S.UsedLength = Control.Incumbent.Length;
                S.UsagePercent = Control.Incumbent.Result.UsagePercent;
                S.Placed = static_cast<std::int32_t>(Control.Incumbent.Items.size());
                S.Total = S.Placed + static_cast<std::int32_t>(Control.Incumbent.Unplaced.size());
                if (T - Control.Incumbent.LastGain > StaleLimit) Control.Stop = true;
            }
            if (Options.Report) Options.Report(S);
        }
        return Control.Stop.load();
    };
    const TSearchStop HelperStop = [&]() { return Control.Stop.load() || Since(Control.Start) >= Seconds; };

    std::vector<std::thread> Helpers;
    std::vector<std::exception_ptr> Errors(static_cast<std::size_t>(Threads));
    std::vector<TNestImproveFigures> HelperFigures(static_cast<std::size_t>(Threads));
    TNestImproveFigures MainFigures;
    {
        TJoinGuard Guard{Control.Stop, Helpers};
        for (int K = 1; K < Threads; ++K)
            Helpers.emplace_back([&, K]() {
                try {
                    TImproveSearch Search(Parts, Settings, Shapes, Control, Options.Seed + 0x9E37u * K, HelperStop);
                    Search.Run();
                    HelperFigures[static_cast<std::size_t>(K)] = Search.Figures();
                } catch (...) {
                    Errors[static_cast<std::size_t>(K)] = std::current_exception();
                    Control.Stop = true;
                }
            });
        TImproveSearch Search(Parts, Settings, Shapes, Control, Options.Seed, MainStop);
        Search.Run();
        MainFigures = Search.Figures();
    }
    if (Cancelled) throw ENestCancelled(NestCancelledMessage);
    for (const auto& E : Errors)
        if (E) std::rethrow_exception(E);

    if (TNestImproveFigures* Figures = Options.Figures) {
        HelperFigures[0] = MainFigures;
        for (const auto& F : HelperFigures) {
            Figures->Evaluations += F.Evaluations;
            Figures->Moves += F.Moves;
            Figures->Separations += F.Separations;
            Figures->SeparationsWon += F.SeparationsWon;
            Figures->AuditRejections += F.AuditRejections;
            Figures->Restarts += F.Restarts;
            Figures->Swaps += F.Swaps;
        }
        Figures->Seconds += Since(Control.Start);
    }
    if (Control.Incumbent.Version == 0) return;
    TNestResult Best = std::move(Control.Incumbent.Result);
    if (Stage) Stage(nsVerify);
    ValidateNestResult(Parts, Best);
    Best.ElapsedSeconds = Sheet.ElapsedSeconds;
    Best.TimeLimitReached = Sheet.TimeLimitReached;
    Best.PartBudgetReached = Sheet.PartBudgetReached && !Best.Unplaced.empty();
    Sheet = std::move(Best);
}

}  // namespace tess
