/*
 * Keeps two square tables over the items of a layout, one of pairwise losses and one of pair
 * weights, each addressed through Index. Measure writes both halves of the loss table, so lookups
 * work in either item order. Sweeps measure first and call UpdateWeights afterwards, because the
 * weights grow from the losses stored at that moment.
 */
#include "nesting/uNestOverlap.h"

#include <algorithm>

namespace tess {

void TOverlapTracker::Resize(int Count, bool KeepWeights) {
    const std::vector<double> Old = KeepWeights ? FWeight : std::vector<double>();
    const int OldCount = FCount;
    FCount = Count;
    FLoss.assign(static_cast<std::size_t>(Count) * Count, 0.0);
    FWeight.assign(static_cast<std::size_t>(Count) * Count, 1.0);
    // The row length changes with the count, so old weights are read with the old stride: growing
    // from 2 to 3 items moves pair (1, 0) from slot 2 to slot 3. Pairs with a new item keep weight
    // 1.
    if (KeepWeights)
        for (int I = 0; I < std::min(OldCount, Count); ++I)
            for (int J = 0; J < std::min(OldCount, Count); ++J)
                FWeight[Index(I, J)] = Old[static_cast<std::size_t>(I) * OldCount + J];
}

void TOverlapTracker::Measure(const TNestLayout& Layout, int I, int J, TPolygonRegion& Scratch) {
    const TLayoutItem& A = Layout.Item(I);
    const TLayoutItem& B = Layout.Item(J);
    const double L = Layout.Overlap(A, B, Scratch);
    FLoss[Index(I, J)] = L;
    FLoss[Index(J, I)] = L;
}

void TOverlapTracker::Reset(const TNestLayout& Layout, TPolygonRegion& Scratch) {
    Resize(Layout.Count(), false);
    for (int I = 0; I < FCount; ++I)
        for (int J = I + 1; J < FCount; ++J) Measure(Layout, I, J, Scratch);
}

void TOverlapTracker::Remeasure(const TNestLayout& Layout, TPolygonRegion& Scratch) {
    if (Layout.Count() != FCount) Resize(Layout.Count(), true);
    for (int I = 0; I < FCount; ++I)
        for (int J = I + 1; J < FCount; ++J) Measure(Layout, I, J, Scratch);
}

void TOverlapTracker::UpdateItem(const TNestLayout& Layout, int I, TPolygonRegion& Scratch) {
    if (Layout.Count() != FCount) Resize(Layout.Count(), true);
    for (int J = 0; J < FCount; ++J)
        if (J != I) Measure(Layout, I, J, Scratch);
}

void TOverlapTracker::UpdateWeights() {
    double Largest = 0.0;
    for (double L : FLoss) Largest = std::max(Largest, L);
    for (int I = 0; I < FCount; ++I)
        for (int J = I + 1; J < FCount; ++J) {
            const double L = FLoss[Index(I, J)];
            double& W = FWeight[Index(I, J)];
            // A pair with half the largest loss grows by 1.2 + 0.8 * 0.5 = 1.6. L > 0 implies
            // Largest > 0, so the division is defined. A clear pair at 2.0 falls to 1.9.
            if (L > 0)
                W *= OverlapWeightGrowMin + (OverlapWeightGrowMax - OverlapWeightGrowMin) * (L / Largest);
            else
                W = std::max(1.0, W * OverlapWeightDecay);
            FWeight[Index(J, I)] = W;
        }
}

double TOverlapTracker::ItemLoss(int I) const {
    double Sum = 0.0;
    for (int J = 0; J < FCount; ++J) Sum += FLoss[Index(I, J)];
    return Sum;
}

double TOverlapTracker::TotalLoss() const {
    double Sum = 0.0;
    for (int I = 0; I < FCount; ++I)
        for (int J = I + 1; J < FCount; ++J) Sum += FLoss[Index(I, J)];
    return Sum;
}

int TOverlapTracker::CollidingPairs() const {
    int N = 0;
    for (int I = 0; I < FCount; ++I)
        for (int J = I + 1; J < FCount; ++J)
            if (FLoss[Index(I, J)] > 0) ++N;
    return N;
}

}  // namespace tess
