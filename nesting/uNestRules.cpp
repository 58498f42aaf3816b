/*
 * Derives the distances to keep between parts and to the sheet border from the settings and each
 * part's own tolerance.
 */
#include "nesting/uNestRules.h"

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
    // The tolerance is evaluated for the border gap here, not for the clearance between parts.
    return Settings.BorderGap + Settings.PartTolerance(Part, Settings.BorderGap);
}

}  // namespace tess
