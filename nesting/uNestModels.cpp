/*
 * Checks a job's settings and derives from them the flattening tolerance and the margin kept for
 * inexact outlines. Validation changes nothing: the first broken rule raises an error, so the
 * order of the checks decides which message is seen. The tolerance methods check nothing
 * themselves and read 0 as automatic.
 */
#include "nesting/uNestModels.h"

#include <algorithm>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"

namespace tess {

TNestSettings DefaultNestSettings() { return TNestSettings{}; }

void TNestSettings::Validate() const {
    EnsureFinite(SheetWidth, SheetWidthCaption);
    EnsureFinite(SheetHeight, SheetHeightCaption);
    EnsureFinite(Clearance, ClearanceCaption);
    EnsureFinite(BorderGap, BorderGapCaption);
    EnsureFinite(RotationStep, RotationStepCaption);
    EnsureFinite(SearchStep, SearchStepCaption);
    EnsureFinite(TimeLimitSeconds, TimeLimitCaption);
    EnsureFinite(FlattenTolerance, FlattenToleranceCaption);

    if (!(SheetWidth > 0.0 && SheetWidth <= MaxSheetSideMM && SheetHeight > 0.0 && SheetHeight <= MaxSheetSideMM))
        throw EGeometryError(SheetSizeMessage);
    // The gap is needed at both edges, so twice its width must stay below the shorter side: on a
    // 1000 x 2000 sheet 499 passes and 500 fails.
    if (!(Clearance >= 0.0 && Clearance <= MaxClearanceMM && BorderGap >= 0.0 &&
          2.0 * BorderGap < std::min(SheetWidth, SheetHeight)))
        throw EGeometryError(GapMessage);
    if (!(RotationStep >= MinRotationStepDeg && RotationStep <= MaxRotationStepDeg))
        throw EGeometryError(RotationStepMessage);
    if (!(SearchStep == 0.0 || (SearchStep >= MinSearchStepMM && SearchStep <= MaxSearchStepMM)))
        throw EGeometryError(SearchStepMessage);
    if (!(TimeLimitSeconds >= MinTimeLimitSeconds && TimeLimitSeconds <= MaxTimeLimitSeconds))
        throw EGeometryError(TimeLimitMessage);
    if (!(FlattenTolerance == 0.0 ||
          (FlattenTolerance >= MinFlattenToleranceMM && FlattenTolerance <= MaxFlattenToleranceMM)))
        throw EGeometryError(FlattenToleranceMessage);
}

// With a tolerance of 0.1, a clearance of 9 gives 0.1 and one of 0.05 gives 0.01; a setting of 0
// gives 0.005 whatever the clearance.
double TNestSettings::EffectiveFlattenTolerance() const {
    if (FlattenTolerance == 0.0) return AutoFlattenToleranceMM;
    if (Clearance <= FineClearanceMM) return std::min(FlattenTolerance, FineFlattenToleranceMM);
    return FlattenTolerance;
}

double TNestSettings::PartTolerance(const TNestPart& Part, double Distance) const {
    // An exact polygon needs no margin when the required distance is this small; any other part
    // may deviate from its true outline by the tolerance it was flattened with.
    if (Part.LinearContours && Distance <= FineClearanceMM) return 0.0;
    // The tolerance recorded with the part goes before the job's setting, which only stands in
    // when none was recorded.
    if (Part.ContourTolerance > 0.0) return Part.ContourTolerance;
    if (FlattenTolerance > 0.0) return FlattenTolerance;
    return EffectiveFlattenTolerance();
}

}  // namespace tess
