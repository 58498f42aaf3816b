// Removes the overlaps from a layout by moving one colliding item at a time to the spot of least
// weighted overlap: wide random samples over the usable area and near the item, the best few
// refined by coordinate descent. The overlap proxy only steers; whether two items collide is
// always the layout's exact answer.
#pragma once

#include <cstdint>
#include <functional>

#include "nesting/uNestOverlap.h"
#include "nesting/uNestRandom.h"

namespace tess {

// Returns true when the search must stop now (deadline, cancel, budget); called between moves.
using TSearchStop = std::function<bool()>;

struct TSeparatorConfig {
    int WideSamples = 48;       // uniform over the usable area, random angle
    int NearSamples = 24;       // around the item's current spot, its current angle
    int Refined = 3;            // best distinct samples that go through coordinate descent
    int SweepsPerStrike = 50;   // sweeps without a gain of StrikeGain before a strike
    int Strikes = 3;            // strikes before the separation gives up
};

// Share of the total loss a run of sweeps must remove to count as progress.
inline constexpr double SeparatorStrikeGain = 0.02;

class TNestSeparator {
public:
    TNestSeparator(TNestLayout& Layout, TNestRandom& Random, const TSearchStop& Stop);

    // True when no pair of items collides any more; false when it gave up or was stopped, with
    // the layout of least overlap found left in place. The pair weights are those the last
    // separation left when the layout has as many items, otherwise they start at 1 (see Reset).
    bool Separate(const TSeparatorConfig& Config);
    // Moves item I to the spot of least weighted overlap (the tracker must be current).
    void MoveItem(int I, const TSeparatorConfig& Config);
    // Measures every pair again with every weight back at 1 (after the layout was changed from
    // outside).
    void Reset() { FTracker.Reset(FLayout, FScratch); }

    const TOverlapTracker& Tracker() const { return FTracker; }
    std::int64_t Evaluations() const { return FEvaluations; }
    std::int64_t Moves() const { return FMoves; }

private:
    TNestLayout& FLayout;
    TNestRandom& FRandom;
    const TSearchStop& FStop;
    TOverlapTracker FTracker;
    TPolygonRegion FScratch;
    std::vector<int> FNear;      // Evaluate's neighbours
    std::vector<int> FSnapNear;  // Snap's
    std::int64_t FEvaluations = 0;
    std::int64_t FMoves = 0;

    // Weighted overlap of Candidate (standing in for item Self) with every other item; stops
    // adding once the sum reaches Bound, and then answers some value at or above Bound (maybe
    // infinity) rather than the full sum.
    double Evaluate(const TLayoutItem& Candidate, int Self, double Bound);
    void Descend(TLayoutItem& Item, double& Loss, int Self, double StartShare, double EndShare);
    template <typename TOffer>
    void Snap(const TLayoutItem& Item, int Self, double Bound, const TOffer& Offer);
};

}  // namespace tess
