// Bookkeeping of the overlaps in a layout while a search separates it: for every pair of items
// the proxy of their overlap (0 when the exact test finds them clear) and a weight that grows
// while the pair keeps colliding, so that a search led by the weighted sum attends to the
// overlaps it could not remove so far (guided local search).
#pragma once

#include <string>
#include <vector>

#include "nesting/uNestLayout.h"

namespace tess {

class TOverlapTracker {
public:
    // Measures every pair of the layout from scratch; weights start at 1.
    void Reset(const TNestLayout& Layout, TPolygonRegion& Scratch);
    // Measures again every pair of the layout, keeping the weights.
    void Remeasure(const TNestLayout& Layout, TPolygonRegion& Scratch);
    // Item I has moved (or was appended as the last item): measures its pairs again.
    void UpdateItem(const TNestLayout& Layout, int I, TPolygonRegion& Scratch);
    // After a sweep: colliding pairs gain weight by their loss relative to the largest, clear
    // pairs lose some, never below 1.
    void UpdateWeights();

    double Loss(int I, int J) const { return FLoss[Index(I, J)]; }
    double Weight(int I, int J) const { return FWeight[Index(I, J)]; }
    double ItemLoss(int I) const;  // unweighted
    double TotalLoss() const;      // unweighted, each pair once
    int CollidingPairs() const;
    int Count() const { return FCount; }

private:
    int FCount = 0;
    std::vector<double> FLoss;    // FCount x FCount, symmetric
    std::vector<double> FWeight;  // FCount x FCount, symmetric

    std::size_t Index(int I, int J) const {
        return static_cast<std::size_t>(I) * static_cast<std::size_t>(FCount) + static_cast<std::size_t>(J);
    }
    void Resize(int Count, bool KeepWeights);
    void Measure(const TNestLayout& Layout, int I, int J, TPolygonRegion& Scratch);
};

// Where Tracker no longer tells the truth about Layout: empty when it tracks as many items, every
// pair's overlap equals a fresh measure of the layout (the tracker measures a moved item's pairs
// from that item's side, so either order of a pair will do, to the last bit: the measure is the
// same function of the same positions) and the tables are symmetric with weights of at least 1;
// otherwise the first fault found. The tracker keeps no running sums (ItemLoss, TotalLoss and
// CollidingPairs add up the pair table when asked), so the pairs are all there is to compare.
// Measuring goes through the layout's own exact test and its memory of contact verdicts.
std::string TrackerMismatch(const TOverlapTracker& Tracker, const TNestLayout& Layout, TPolygonRegion& Scratch);
// InvariantFailed when TrackerMismatch finds a fault.
void CheckTracker(const TOverlapTracker& Tracker, const TNestLayout& Layout, TPolygonRegion& Scratch);

// Weight factors of the guided search.
inline constexpr double OverlapWeightGrowMin = 1.2;
inline constexpr double OverlapWeightGrowMax = 2.0;
inline constexpr double OverlapWeightDecay = 0.95;

}  // namespace tess
