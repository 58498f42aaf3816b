#include "nesting/uNestRules.h"

#include <cassert>

#include "geometry/uTolerances.h"

namespace tess {

namespace {

// The slack the pass and the fast fill add: none at a fine clearance, where exact parts may touch.
double PlacementSlackAbove(double ClearanceMM) { return ClearanceMM > FineClearanceMM ? PlacementGapSlackMM : 0.0; }

}  // namespace

double PartSpacingMargin(const TNestSettings& Settings, const TNestPart& Part) {
    return Settings.PartTolerance(Part, Settings.Clearance);
}

double RequiredPartSpacing(const TPartSpacingInput& Pair, TSpacingPolicy Policy) {
    const double C = Pair.ClearanceMM;
    switch (Policy) {
        case TSpacingPolicy::Exact: return C + Pair.MarginA + Pair.MarginB;
        case TSpacingPolicy::PassSlack: return C + Pair.MarginA + PlacementSlackAbove(C) + Pair.MarginB;
        case TSpacingPolicy::FillSlack: return C + Pair.MarginA + Pair.MarginB + PlacementSlackAbove(C);
        case TSpacingPolicy::LayoutSlack: {
            const double S = C + Pair.MarginA + Pair.MarginB;
            return S > 0 ? S + PlacementGapSlackMM : 0.0;
        }
        case TSpacingPolicy::TemplateSlack:
            return C + 2.0 * Pair.OutlineToleranceMM + TemplateSlackMM + Pair.MarginA + Pair.MarginB;
    }
    assert(false && "unknown spacing policy");
    return C + Pair.MarginA + Pair.MarginB;
}

double RequiredPartSpacing(const TNestSettings& Settings, const TNestPart& A, const TNestPart& B,
                           TSpacingPolicy Policy) {
    return RequiredPartSpacing(
        TPartSpacingInput{Settings.Clearance, PartSpacingMargin(Settings, A), PartSpacingMargin(Settings, B)}, Policy);
}

double RequiredBorderDistance(const TNestSettings& Settings, const TNestPart& Part) {
    return Settings.BorderGap + Settings.PartTolerance(Part, Settings.BorderGap);
}

bool BoundsApart(const TBoundsD& A, const TBoundsD& B, double D) {
    return B.MinX > A.MaxX + D || A.MinX > B.MaxX + D || B.MinY > A.MaxY + D || A.MinY > B.MaxY + D;
}

bool PartsCollide(const TCollisionPair& Pair, TCollisionJudge Judge, const TOverlapTest& Overlap) {
    switch (Judge) {
        case TCollisionJudge::Exhaustive:
            return RegionsCollideExhaustive(Pair.Fixed, Pair.Probe, Pair.SpacingMM, TContact::Allowed);
        case TCollisionJudge::Indexed:
            assert(Pair.FixedIndex != nullptr);
            return Pair.FixedIndex->Collides(Pair.Probe, Pair.SpacingMM, TContact::Allowed);
        case TCollisionJudge::Screened:
            assert(Pair.FixedIndex != nullptr);
            if (!Pair.FixedIndex->Collides(Pair.Probe, Pair.SpacingMM, TContact::Forbidden)) return false;
            if (Pair.SpacingMM > 0) return true;
            return Overlap ? Overlap() : RegionsOverlap(Pair.Fixed, Pair.Probe);
    }
    assert(false && "unknown collision judge");
    return true;
}

}  // namespace tess
