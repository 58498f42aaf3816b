// Contact candidates of the placement pass: no-fit templates of part pairs, built lazily from the
// Minkowski sums of the parts' convex pieces and shared between identical shapes, and the open
// pockets of a placed part.
#pragma once

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/uGeometryTypes.h"
#include "nesting/uConvexNfp.h"
#include "nesting/uNestModels.h"
#include "nesting/uNestTexts.h"

namespace tess {

// Boxes of the open recesses (convex hull minus outline) of the region's non-hole contours,
// contour by contour; empty when every such contour is convex.
std::vector<TBoundsD> OpenPocketBounds(const TPolygonRegion& Region);

// One cache serves one parts array and one settings record for its whole life (one sheet
// search). Templates are stored under the two parts' content keys and their relative angle, so
// identical shapes, equal relative angles and reversed pairs share one template.
class TNestContactCache {
public:
    // Raises EGeometryError when CandidateToleranceMM is not finite or not positive.
    TNestContactCache(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                      double CandidateToleranceMM);
    ~TNestContactCache();
    TNestContactCache(const TNestContactCache&) = delete;
    TNestContactCache& operator=(const TNestContactCache&) = delete;

    // Number of distinct part content keys.
    int TemplateCount() const;
    // Number of pair templates built so far.
    int PairCount() const;
    // Content key of part i (64 lower-case hexadecimal digits); equal keys mean interchangeable shapes.
    const std::string& PartKey(int PartIndex) const;

    // Positions for the lower-left corner of Bounds (the moving part's collision box after its
    // rotation by AngleIndex * RotationStep, before translation) at which part PartIndex keeps the
    // spacing from every part of Placed and the border distance. Not sorted, not deduplicated.
    // Expired may be absent; when it returns true, template collection stops and the templates
    // gathered so far are used (it may also raise, which propagates).
    std::vector<TPointD> Candidates(int PartIndex, int AngleIndex, const std::vector<TNestPlacement>& Placed,
                                    const TBoundsD& Bounds, const TNestSettings& Settings,
                                    const TNestCancel& Expired);

private:
    void CheckPartIndex(int PartIndex) const;
    // Template of MovingPart around FixedPart, in FixedPart's translation frame after its rotation:
    // a translation difference inside it violates the required spacing. Empty when Expired said
    // stop while the template was being built (nothing is cached then).
    std::optional<Clipper2::PathsD> PairTemplate(int FixedPart, int FixedAngleIndex, int MovingPart,
                                                 int MovingAngleIndex, const TNestCancel& Expired);

    std::vector<std::shared_ptr<const Clipper2::PathsD>> FPaths;  // convex pieces per part, local frame, angle 0
    std::vector<std::string> FKeys;
    std::vector<double> FReserves;        // PartSpacingMargin(part)
    std::vector<double> FBorderDistances; // RequiredBorderDistance(part)
    std::map<std::string, Clipper2::PathsD> FCache;
    double FStep = 0.0;
    double FClearance = 0.0;
    double FBorderGap = 0.0;
    double FCandidateTolerance = 0.0;  // the outlines' simplification tolerance
};

}  // namespace tess
