/*
 * Keeps two square tables, pair losses and pair weights, in step with a layout that the caller
 * changes. Losses are copied from the layout's overlap measure, either for all pairs or for one
 * item's row and column, and the weights are then scaled from those losses. The layout must
 * therefore be changed first, the losses measured next and the weights updated last. Both halves
 * of each table are written together, so sums and counts need to read only one.
 */
#include "nesting/uNestOverlap.h"

#include <algorithm>

#include "support/uInvariant.h"
#include "support/uText.h"

namespace tess {

void TOverlapTracker::Resize(int Count, bool KeepWeights) {
    // The pairs of the items kept keep their overlaps: UpdateItem measures only the pairs of the
    // item appended (or moved), and the others stand as they were.
    const std::vector<double> OldLoss = FLoss;
    const std::vector<double> OldWeight = KeepWeights ? FWeight : std::vector<double>();
    const int OldCount = FCount;
    // Index uses FCount as its row length, so the new count must be set before the copy, while old
    // entries are found with OldCount. Growing from 3 to 4 items moves pair (1, 2) from slot 5 to
    // slot 6.
    FCount = Count;
    FLoss.assign(static_cast<std::size_t>(Count) * Count, 0.0);
    FWeight.assign(static_cast<std::size_t>(Count) * Count, 1.0);
    for (int I = 0; I < std::min(OldCount, Count); ++I)
        for (int J = 0; J < std::min(OldCount, Count); ++J) {
            const std::size_t Old = static_cast<std::size_t>(I) * OldCount + J;
            FLoss[Index(I, J)] = OldLoss[Old];
            if (KeepWeights) FWeight[Index(I, J)] = OldWeight[Old];
        }
}

void TOverlapTracker::Measure(const TNestLayout& Layout, int I, int J, TPolygonRegion& Scratch) {
    const TLayoutItem& A = Layout.Item(I);
    const TLayoutItem& B = Layout.Item(J);
    // No limit is passed, so the sum is finished; an infinity from an early stop would spoil the
    // totals and the scaling of weights.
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
            // A positive L makes Largest positive too, so the division is defined. With a largest
            // loss of 4, a loss of 4 doubles the weight and a loss of 1 multiplies it by 1.4.
            if (L > 0)
                W *= OverlapWeightGrowMin + (OverlapWeightGrowMax - OverlapWeightGrowMin) * (L / Largest);
            else
                W = std::max(1.0, W * OverlapWeightDecay);
            FWeight[Index(J, I)] = W;
        }
}

double TOverlapTracker::ItemLoss(int I) const {
    double Sum = 0.0;
    // The diagonal is never measured and stays 0, so J need not skip I.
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

std::string TrackerMismatch(const TOverlapTracker& Tracker, const TNestLayout& Layout, TPolygonRegion& Scratch) {
    const int N = Tracker.Count();
    if (N != Layout.Count()) return FormatText("the tracker holds %d items, the layout %d", N, Layout.Count());
    for (int I = 0; I < N; ++I) {
        if (Tracker.Loss(I, I) != 0) return FormatText("item %d overlaps itself by %.17g", I, Tracker.Loss(I, I));
        for (int J = I + 1; J < N; ++J) {
            const double Tracked = Tracker.Loss(I, J);
            if (Tracker.Loss(J, I) != Tracked)
                return FormatText("pair %d, %d: overlap %.17g one way, %.17g the other", I, J, Tracked, Tracker.Loss(J, I));
            const double W = Tracker.Weight(I, J);
            // The negated comparison also catches a weight that is not a number.
            if (Tracker.Weight(J, I) != W || !(W >= 1.0))
                return FormatText("pair %d, %d: weight %.17g one way, %.17g the other", I, J, W, Tracker.Weight(J, I));
            const TLayoutItem& A = Layout.Item(I);
            const TLayoutItem& B = Layout.Item(J);
            const double Measured = Layout.Overlap(A, B, Scratch);
            // The reverse order is measured only when the first differs, as rounding may depend on
            // which item comes first.
            if (Measured == Tracked || Layout.Overlap(B, A, Scratch) == Tracked) continue;
            return FormatText("pair %d, %d (parts %d, %d): tracked overlap %.17g, measured %.17g", I, J, A.Part, B.Part,
                              Tracked, Measured);
        }
    }
    return {};
}

// Measures every pair again, some twice, so the cost grows with the square of the item count.
void CheckTracker(const TOverlapTracker& Tracker, const TNestLayout& Layout, TPolygonRegion& Scratch) {
    const std::string Fault = TrackerMismatch(Tracker, Layout, Scratch);
    if (!Fault.empty()) InvariantFailed("the overlap tracker disagrees with its layout: " + Fault);
}

}  // namespace tess
