#include "nesting/uNestSeparator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/uTolerances.h"

namespace tess {

namespace {

constexpr double NoLoss = std::numeric_limits<double>::max();
// Relative margin on the proxy limit of a pair, so that rounding never lets a pair stop short whose
// full weighted proxy would have kept the sum below the bound.
constexpr double LimitMargin = 1.0 + RoundingRelativeEpsilon;
// Coordinate descent steps, as shares of the part's smaller side: coarse for the sampled spots,
// fine for the winner.
constexpr double CoarseStartShare = 0.25;
constexpr double CoarseEndShare = 0.02;
constexpr double FineStartShare = 0.01;
constexpr double FineEndShare = 0.001;
constexpr double DescentGrow = 1.1;
constexpr double DescentShrink = 0.5;
// Near samples stay within this share of the part's larger side around its spot.
constexpr double NearShare = 0.5;
// Neighbours within this share of the item's larger side offer contact spots.
constexpr double SnapReachShare = 0.5;

struct TScored {
    double Loss = NoLoss;
    TLayoutItem Item;
};

TPointD Clamped(const TPointD& P, const TBoundsD& R) {
    return MakePointD(std::clamp(P.X, R.MinX, std::max(R.MinX, R.MaxX)), std::clamp(P.Y, R.MinY, std::max(R.MinY, R.MaxY)));
}

}  // namespace

TNestSeparator::TNestSeparator(TNestLayout& Layout, TNestRandom& Random, const TSearchStop& Stop)
    : FLayout(Layout), FRandom(Random), FStop(Stop) {}

double TNestSeparator::Evaluate(const TLayoutItem& Candidate, int Self, double Bound) {
    ++FEvaluations;
    double Sum = 0.0;
    FLayout.Near(Candidate.Box, Self, FNear);
    for (int J : FNear) {
        const TLayoutItem& Other = FLayout.Item(J);
        const double W = FTracker.Weight(Self, J);
        // Past this proxy the sum reaches Bound whatever the rest adds; the measure may then stop
        // short and answer infinity, which the callers treat as any loss at or above Bound.
        const double L = FLayout.Overlap(Candidate, Other, FScratch, (Bound - Sum) / W * LimitMargin);
        if (L == 0) continue;
        Sum += W * L;
        if (Sum >= Bound) return Sum;
    }
    return Sum;
}

void TNestSeparator::Descend(TLayoutItem& Item, double& Loss, int Self, double StartShare, double EndShare) {
    const double Side = std::max(FLayout.Shapes().MinSide(Item.Part), GeometryEpsilon);
    const TBoundsD Range = FLayout.PositionRange(Item.Part, Item.AngleIndex);
    double Step = StartShare * Side;
    int Direction = FRandom.Below(4);
    while (Step >= EndShare * Side && Loss > 0) {
        bool Improved = false;
        for (int K = 0; K < 4 && !Improved; ++K) {
            const int D = (Direction + K) % 4;
            TPointD P = Item.Position;
            if (D == 0) P.X += Step;
            if (D == 1) P.X -= Step;
            if (D == 2) P.Y += Step;
            if (D == 3) P.Y -= Step;
            P = Clamped(P, Range);
            if (P.X == Item.Position.X && P.Y == Item.Position.Y) continue;
            const TLayoutItem C = FLayout.MakeItem(Item.Part, Item.AngleIndex, P);
            const double L = Evaluate(C, Self, Loss);
            if (L < Loss) {
                Item = C;
                Loss = L;
                Improved = true;
                Direction = D;
            }
        }
        Step *= Improved ? DescentGrow : DescentShrink;
    }
}

template <typename TOffer>
void TNestSeparator::Snap(const TLayoutItem& Item, int Self, double Bound, const TOffer& Offer) {
    // Continuous moves never reach an exact contact, and parts with straight sides often fit only
    // in one: the spots where the item's box meets a neighbour's box side, along either axis.
    const TBoundsD Range = FLayout.PositionRange(Item.Part, Item.AngleIndex);
    if (Range.IsEmpty()) return;
    const double W = Item.Box.MaxX - Item.Box.MinX;
    const double H = Item.Box.MaxY - Item.Box.MinY;
    const double Reach = SnapReachShare * std::max(W, H);
    // Evaluate below lists neighbours of its own, so the list of this loop is kept apart.
    FLayout.Within(Item.Box, Reach, Self, FSnapNear);
    for (int J : FSnapNear) {
        const TLayoutItem& O = FLayout.Item(J);
        if (O.Box.MinX > Item.Box.MaxX + Reach || Item.Box.MinX > O.Box.MaxX + Reach || O.Box.MinY > Item.Box.MaxY + Reach ||
            Item.Box.MinY > O.Box.MaxY + Reach)
            continue;
        const double G = FLayout.Spacing(Item.Part, O.Part);
        const TPointD Spots[4] = {MakePointD(O.Box.MaxX + G, Item.Position.Y), MakePointD(O.Box.MinX - G - W, Item.Position.Y),
                                  MakePointD(Item.Position.X, O.Box.MaxY + G), MakePointD(Item.Position.X, O.Box.MinY - G - H)};
        for (const TPointD& P : Spots) {
            if (!Range.Contains(P)) continue;
            const TLayoutItem C = FLayout.MakeItem(Item.Part, Item.AngleIndex, P);
            Offer(C, Evaluate(C, Self, Bound));
        }
    }
}

void TNestSeparator::MoveItem(int I, const TSeparatorConfig& Config) {
    ++FMoves;
    const TLayoutItem Current = FLayout.Item(I);
    std::vector<TScored> Best;  // at most Config.Refined, ascending by loss
    const auto Offer = [&](const TLayoutItem& C, double L) {
        if (static_cast<int>(Best.size()) == Config.Refined && L >= Best.back().Loss) return;
        for (const TScored& S : Best)
            if (S.Item.AngleIndex == C.AngleIndex && S.Item.Position.X == C.Position.X &&
                S.Item.Position.Y == C.Position.Y)
                return;
        Best.push_back(TScored{L, C});
        std::sort(Best.begin(), Best.end(), [](const TScored& A, const TScored& B) { return A.Loss < B.Loss; });
        if (static_cast<int>(Best.size()) > Config.Refined) Best.pop_back();
    };
    const auto BoundNow = [&]() {
        return static_cast<int>(Best.size()) == Config.Refined ? Best.back().Loss : NoLoss;
    };

    Offer(Current, Evaluate(Current, I, NoLoss));
    const int Angles = FLayout.Shapes().AngleCount();
    for (int K = 0; K < Config.WideSamples && Best.front().Loss > 0; ++K) {
        const int A = FRandom.Below(Angles);
        const TBoundsD R = FLayout.PositionRange(Current.Part, A);
        if (R.IsEmpty()) continue;
        const TLayoutItem C =
            FLayout.MakeItem(Current.Part, A, MakePointD(FRandom.Uniform(R.MinX, R.MaxX), FRandom.Uniform(R.MinY, R.MaxY)));
        Offer(C, Evaluate(C, I, BoundNow()));
    }
    const TBoundsD Here = FLayout.PositionRange(Current.Part, Current.AngleIndex);
    const double Reach = NearShare * std::max(Current.Box.MaxX - Current.Box.MinX, Current.Box.MaxY - Current.Box.MinY);
    for (int K = 0; K < Config.NearSamples && Best.front().Loss > 0; ++K) {
        if (Here.IsEmpty()) break;
        const TPointD P = Clamped(MakePointD(Current.Position.X + FRandom.Uniform(-Reach, Reach),
                                         Current.Position.Y + FRandom.Uniform(-Reach, Reach)),
                                  Here);
        const TLayoutItem C = FLayout.MakeItem(Current.Part, Current.AngleIndex, P);
        Offer(C, Evaluate(C, I, BoundNow()));
    }
    if (Best.front().Loss > 0) {
        const TLayoutItem Top = Best.front().Item;  // Offer reorders Best
        Snap(Top, I, BoundNow(), Offer);
    }
    for (TScored& S : Best) Descend(S.Item, S.Loss, I, CoarseStartShare, CoarseEndShare);
    TScored Winner = *std::min_element(Best.begin(), Best.end(),
                                       [](const TScored& A, const TScored& B) { return A.Loss < B.Loss; });
    Descend(Winner.Item, Winner.Loss, I, FineStartShare, FineEndShare);
    if (Winner.Loss > 0) {
        const TLayoutItem Settled = Winner.Item;
        Snap(Settled, I, Winner.Loss, [&](const TLayoutItem& C, double L) {
            if (L < Winner.Loss) Winner = TScored{L, C};
        });
    }
    FLayout.Set(I, Winner.Item);
    FTracker.UpdateItem(FLayout, I, FScratch);
}

bool TNestSeparator::Separate(const TSeparatorConfig& Config) {
    // The weights carry over from the previous separation of as many items: pairs that kept
    // colliding there are steered apart from the first sweep. A new set of items starts afresh.
    if (FTracker.Count() == FLayout.Count())
        FTracker.Remeasure(FLayout, FScratch);
    else
        FTracker.Reset(FLayout, FScratch);
    if (FTracker.CollidingPairs() == 0) return true;
    double BestTotal = FTracker.TotalLoss();
    std::vector<TLayoutItem> BestItems = FLayout.Items();
    int Strikes = 0;
    int Stale = 0;
    std::vector<int> Order;
    while (true) {
        Order.clear();
        for (int I = 0; I < FLayout.Count(); ++I)
            if (FTracker.ItemLoss(I) > 0) Order.push_back(I);
        for (int K = static_cast<int>(Order.size()) - 1; K > 0; --K) std::swap(Order[K], Order[FRandom.Below(K + 1)]);
        for (int I : Order) {
            if (FStop()) return false;
            if (FTracker.ItemLoss(I) > 0) MoveItem(I, Config);
        }
        if (FTracker.CollidingPairs() == 0) return true;
        const double Total = FTracker.TotalLoss();
        FTracker.UpdateWeights();
        if (Total < BestTotal * (1.0 - SeparatorStrikeGain)) {
            BestTotal = Total;
            BestItems = FLayout.Items();
            Stale = 0;
        } else if (++Stale >= Config.SweepsPerStrike) {
            Stale = 0;
            for (int I = 0; I < FLayout.Count(); ++I) FLayout.Set(I, BestItems[static_cast<std::size_t>(I)]);
            FTracker.Remeasure(FLayout, FScratch);
            if (++Strikes >= Config.Strikes) return false;
        }
        if (FStop()) return false;
    }
}

}  // namespace tess
