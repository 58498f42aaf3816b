// The two placement rules every part of the engine asks: how far apart two parts must be
// (RequiredPartSpacing, and RequiredBorderDistance for a part and the sheet edge), and whether two
// placed parts collide (PartsCollide). The audit, the placement pass, the fast fill, the sheet
// search's layout and the contact cache all ask these functions; none works out a pair's spacing
// or verdict itself.
#pragma once

#include <cassert>
#include <cstdint>

#include "geometry/uGeometryTypes.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestModels.h"

namespace tess {

// ---------------------------------------------------------------------------------------------
// Spacing

// Extra inflation of a contact template beyond the clearance and twice the outline tolerance, so
// that translations on a template's boundary are strictly clear (mm).
inline constexpr double TemplateSlackMM = 0.0001;

// What a search adds on top of the exact spacing, and in which order the terms are summed (the
// order is part of the policy: each search has always summed in its own order, and its positions
// follow the last bit of the sum).
enum class TSpacingPolicy : std::uint8_t {
    // Clearance + MarginA + MarginB: the least distance a result must keep; the audit's rule.
    Exact,
    // Clearance + MarginA, + PlacementGapSlackMM when Clearance > FineClearanceMM, + MarginB: the
    // placement pass (A is the part being placed, B the placed one).
    PassSlack,
    // Clearance + MarginA + MarginB, + PlacementGapSlackMM when Clearance > FineClearanceMM: the
    // fast fill (A is the part being placed).
    FillSlack,
    // Clearance + MarginA + MarginB, + PlacementGapSlackMM when that is positive; 0 stays 0, so
    // exact parts may touch: the sheet search's layout.
    LayoutSlack,
    // Clearance + 2 * OutlineToleranceMM + TemplateSlackMM + MarginA + MarginB: the contact
    // cache's templates, built from outlines simplified within OutlineToleranceMM (A is the fixed
    // part, B the moving one).
    TemplateSlack,
};

// The two parts of a spacing question, by their margins (PartSpacingMargin of each part).
struct TPartSpacingInput {
    double ClearanceMM = 0.0;        // the settings' Clearance
    double MarginA = 0.0;            // PartSpacingMargin of the first part
    double MarginB = 0.0;            // PartSpacingMargin of the second part
    double OutlineToleranceMM = 0.0; // TemplateSlack only: the outlines' simplification tolerance
};

// A part's margin on the clearance: how far its polygon may deviate from its true outline.
double PartSpacingMargin(const TNestSettings& Settings, const TNestPart& Part);

// How far apart must two parts be? The free distance their polygons must keep: the clearance plus
// each part's margin, plus what Policy adds. Every spacing of the engine is this function (inline:
// the sheet search asks it for every pair it measures).
inline double RequiredPartSpacing(const TPartSpacingInput& Pair, TSpacingPolicy Policy) {
    const double C = Pair.ClearanceMM;
    // The pass's and the fast fill's slack: none at a fine clearance, where exact parts may touch.
    const auto SlackAboveFine = [C] { return C > FineClearanceMM ? PlacementGapSlackMM : 0.0; };
    switch (Policy) {
        case TSpacingPolicy::Exact: return C + Pair.MarginA + Pair.MarginB;
        case TSpacingPolicy::PassSlack: return C + Pair.MarginA + SlackAboveFine() + Pair.MarginB;
        case TSpacingPolicy::FillSlack: return C + Pair.MarginA + Pair.MarginB + SlackAboveFine();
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

// The same rule asked with the parts themselves.
double RequiredPartSpacing(const TNestSettings& Settings, const TNestPart& A, const TNestPart& B,
                           TSpacingPolicy Policy);

// How far from the sheet edge must a part stay? The border gap plus the part's margin on it;
// every search and the audit keep exactly this (the audit compares it with PositionToleranceMM).
double RequiredBorderDistance(const TNestSettings& Settings, const TNestPart& Part);

// True when the boxes A and B are more than D apart along X or along Y: then two parts in them
// keep the spacing D and PartsCollide need not be asked.
inline bool BoundsApart(const TBoundsD& A, const TBoundsD& B, double D) {
    return B.MinX > A.MaxX + D || A.MinX > B.MaxX + D || B.MinY > A.MaxY + D || A.MinY > B.MaxY + D;
}

// ---------------------------------------------------------------------------------------------
// Collision

// How PartsCollide reaches its verdict. Exhaustive and Indexed give the same answer to the last
// bit; Screened gives it too, except that its caller may answer the area test at spacing 0 its own way.
enum class TCollisionJudge : std::uint8_t {
    // Every edge of one region against every edge of the other, no index: the audit.
    Exhaustive,
    // Through the edge tree over the fixed region: the placement pass, the fast fill.
    Indexed,
    // Through the edge tree with contact forbidden first, which dismisses every pair that does not
    // even touch; a touching pair at spacing 0 then goes to the caller's overlap test (the sheet
    // search's layout answers it from proofs and remembered verdicts): the layout.
    Screened,
};

// Two placed parts in one sheet frame, both valid regions (RebuildRegion).
struct TCollisionPair {
    const TPolygonRegion& Fixed;                      // the part already placed
    const TRegionCollisionIndex* FixedIndex;          // its edge tree (Indexed, Screened), else null
    const TPolygonRegion& Probe;                      // the part being tried
    double SpacingMM;                                 // RequiredPartSpacing of the two, >= 0
};

// Do these two parts collide? They do when their edges come within SpacingMM of each other (with
// GeometryEpsilon of slack; see uPolygonCollision.h) or one lies in the other's material; at
// spacing 0 they may touch, and only an overlap of positive area collides. A part in a true hole
// of another collides only when it comes too close to the hole's edges. Every collision verdict
// of the engine is this function; Judge says only how the answer is found. ZeroSpacingOverlap()
// answers, for Screened only, whether a touching pair at spacing 0 overlaps with positive area
// (the other judges ask RegionsOverlap themselves). Inline: the sheet search asks it for every
// pair whose boxes meet.
template <class TOverlapTest>
bool PartsCollide(const TCollisionPair& Pair, TCollisionJudge Judge, TOverlapTest&& ZeroSpacingOverlap) {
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
            return ZeroSpacingOverlap();
    }
    assert(false && "unknown collision judge");
    return true;
}

// The same verdict with the plain area test for a Screened pair at spacing 0.
inline bool PartsCollide(const TCollisionPair& Pair, TCollisionJudge Judge) {
    return PartsCollide(Pair, Judge, [&Pair] { return RegionsOverlap(Pair.Fixed, Pair.Probe); });
}

}  // namespace tess
