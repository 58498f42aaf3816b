#include "nesting/uNestRules.h"

#include <cassert>

namespace tess {

double PartSpacingMargin(const TNestSettings& Settings, const TNestPart& Part) {
    return Settings.PartTolerance(Part, Settings.Clearance);
}

double RequiredPartSpacing(const TNestSettings& Settings, const TNestPart& A, const TNestPart& B,
                           TSpacingPolicy Policy) {
    return RequiredPartSpacing(
        TPartSpacingInput{Settings.Clearance, PartSpacingMargin(Settings, A), PartSpacingMargin(Settings, B)}, Policy);
}

double RequiredBorderDistance(const TNestSettings& Settings, const TNestPart& Part) {
    return Settings.BorderGap + Settings.PartTolerance(Part, Settings.BorderGap);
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
