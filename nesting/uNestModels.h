// Nesting records, settings with their defaults and validation, the engine's callbacks and the
// region-level transforms.
//
// Frame of a sheet: the rectangle (0, 0)..(SheetWidth, SheetHeight), X to the right, Y upwards.
// Lengths are millimetres, angles degrees (counter-clockwise), times seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "geometry/uGeometryTypes.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestTexts.h"

namespace tess {

// ---------------------------------------------------------------------------------------------
// Defaults of the settings a new job starts from.
inline constexpr double DefaultSheetWidthMM = 1000.0;
inline constexpr double DefaultSheetHeightMM = 2000.0;
inline constexpr double DefaultClearanceMM = 9.0;
inline constexpr double DefaultBorderGapMM = 9.0;
inline constexpr double DefaultRotationStepDeg = 90.0;
inline constexpr double DefaultSearchStepMM = 10.0;
inline constexpr double DefaultTimeLimitSeconds = 30.0;
inline constexpr double DefaultFlattenToleranceMM = 0.1;
inline constexpr bool DefaultAllowInsideHoles = true;

// Accepted ranges (all ends inclusive; the sheet sides must also be strictly positive).
inline constexpr double MaxSheetSideMM = 100000.0;
inline constexpr double MaxClearanceMM = 10000.0;
inline constexpr double MinRotationStepDeg = 1.0;
inline constexpr double MaxRotationStepDeg = 360.0;
inline constexpr double MinSearchStepMM = 0.01;
inline constexpr double MaxSearchStepMM = 1000.0;
inline constexpr double MinTimeLimitSeconds = 1.0;
inline constexpr double MaxTimeLimitSeconds = 3600.0;
inline constexpr double MinFlattenToleranceMM = 0.005;
inline constexpr double MaxFlattenToleranceMM = 0.25;

// Flattening tolerance used when FlattenTolerance is 0 ("automatic fine").
inline constexpr double AutoFlattenToleranceMM = 0.005;
// A clearance at or below this is "fine": flattening is tightened to FineFlattenToleranceMM, and
// exact (straight-edged) parts need no extra margin for a required distance this small.
inline constexpr double FineClearanceMM = 0.1;
inline constexpr double FineFlattenToleranceMM = 0.01;

// ---------------------------------------------------------------------------------------------
// A part whose contours hold more vertices than this is searched as its outline simplified within
// its flattening tolerance and grown by it, so that collision tests stay fast (unless that growth
// alone keeps it off an empty sheet); the exact outline still goes into the result, the audit and
// the export.
inline constexpr int DenseContourVertexCount = 2000;

// ---------------------------------------------------------------------------------------------
struct TNestPart;

// Settings of one nesting job; a plain value record.
struct TNestSettings {
    double SheetWidth = DefaultSheetWidthMM;
    double SheetHeight = DefaultSheetHeightMM;
    double Clearance = DefaultClearanceMM;        // free distance between two parts
    double BorderGap = DefaultBorderGapMM;        // free distance between a part and the sheet edge
    double RotationStep = DefaultRotationStepDeg; // angles 0, step, 2*step, ... below 360; 360 = no rotation
    double SearchStep = DefaultSearchStepMM;      // grid scan step; 0 = contact candidates only
    double TimeLimitSeconds = DefaultTimeLimitSeconds;  // per sheet search
    double FlattenTolerance = DefaultFlattenToleranceMM; // 0 = automatic fine tolerance
    bool AllowInsideHoles = DefaultAllowInsideHoles;
    // Spend the time each sheet search leaves unused on a tighter layout (see uNestImprove). Off
    // unless a caller asks for it, so the passes alone decide every result by default.
    bool Improve = false;

    // Raises EGeometryError with the first failing rule: finiteness of the eight numbers in field
    // order, then sheet size, gaps, rotation step, search step, time limit, flatten tolerance.
    void Validate() const;
    // Tolerance with which curves are flattened when shapes are imported for nesting.
    double EffectiveFlattenTolerance() const;
    // Extra margin on the part's side of a required distance (the clearance or the border gap),
    // because the part's polygon may deviate from its true outline. The distances themselves are
    // RequiredPartSpacing and RequiredBorderDistance (uNestRules.h).
    double PartTolerance(const TNestPart& Part, double Distance) const;
};

TNestSettings DefaultNestSettings();

// One copy of a shape to be nested.
struct TNestPart {
    std::int32_t SourceIndex = 0;     // position of the source shape in the imported selection
    std::int32_t SourceShapeID = 0;   // the host's static identifier of the source shape
    std::string Name;                 // display only
    TPointD OriginMM;                 // page position of the box's lower-left corner before localising
    TPolygonRegion Geometry;          // part-local outline with holes and islands, box corner at (0, 0)
    bool LinearContours = false;      // every contour came from straight segments: the polygon is exact
    double ContourTolerance = 0.0;    // flattening tolerance used for this part; 0 = not recorded
};

// One placed part. A local point q lands at R(Angle) * q + Translation on sheet SheetIndex.
struct TNestPlacement {
    std::int32_t PartIndex = 0;       // index into the parts array of the engine call
    std::int32_t SheetIndex = 0;      // 0-based
    double Angle = 0.0;               // k * RotationStep, below 360
    TPointD Translation;              // applied after the rotation
    TPolygonRegion Geometry;          // the part with its holes, in the sheet frame
    TPolygonRegion CollisionGeometry; // region used for collision tests (solid when holes are closed)
};

struct TNestResult {
    TNestSettings Settings;
    std::vector<TNestPlacement> Placements;  // in the order they were made
    std::vector<std::int32_t> Unplaced;      // part indices, in the order they were last tried
    std::int32_t TotalCount = 0;
    std::int32_t SheetCount = 0;
    double UsagePercent = 0.0;               // mean over the used sheets for multi-sheet results
    double ElapsedSeconds = 0.0;
    bool TimeLimitReached = false;
    bool PartBudgetReached = false;
    // A cancel stopped the run and this is the best job it had found (only when the caller asked
    // for that, see TNestImproveOptions::OnCancel).
    bool Cancelled = false;
};

// ---------------------------------------------------------------------------------------------
// Callbacks; an empty std::function means "absent". All are called synchronously on the thread
// that runs the engine.

// Returns true to stop the run at once.
using TNestCancel = std::function<bool()>;
// Done entries of the current pass's queue of Total have been processed.
using TNestProgress = std::function<void(std::int32_t Done, std::int32_t Total)>;

enum TNestStage : std::uint8_t {
    nsInitialSearch = 0,  // before the first search of a sheet
    nsContourSearch = 1,  // before the second and third search
    nsGapFill = 2,        // before the fourth search and before a fill pass
    nsImprove = 3,        // before the fifth to seventh search and every footprint refinement
    nsVerify = 4          // at the end of every pass, before its result is audited
};

using TNestStageNotify = std::function<void(TNestStage Stage)>;

// The callbacks of one run, each of which may be empty.
struct TNestRunHooks {
    TNestCancel Cancel{};
    TNestProgress Progress{};
    TNestStageNotify Stage{};
};

// Raised whenever a TNestCancel asks to stop (the engine uses NestCancelledMessage; shape import
// raises the same class with its own text).
class ENestCancelled : public ECancelled {
public:
    explicit ENestCancelled(std::string message = NestCancelledMessage) : ECancelled(std::move(message)) {}
    std::string ClassName() const override { return "ENestCancelled"; }
};


}  // namespace tess
