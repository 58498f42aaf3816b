// Import of one drawing-host shape as a polygon region in millimetres: the outline the host displays,
// read sub-path by sub-path and segment by segment, each closed sub-path flattened within a tolerance,
// the sub-paths united under the shape's fill rule, groups merged member by member, and the result
// checked against the host's own bounding box.
#pragma once

#include <cstddef>

#include <string>
#include <vector>

#include "corel/uCorelTexts.h"
#include "geometry/uGeometryTypes.h"
#include "nesting/uNestModels.h"
#include "platform/automation.h"

namespace tess {

// Deepest group nesting level read; the shape handed in is level 0.
inline constexpr int MaxGroupDepth = 32;

// The host's segment type codes.
inline constexpr int SegmentTypeLine = 0;
inline constexpr int SegmentTypeCubic = 1;

// How an outline is read: millimetres per document unit, the curve tolerance (mm), the distance within
// which nodes merge (mm), and whether an outline crossing itself beyond repair is taken as the region
// its fill rule draws instead of being refused.
// Flattened outline points one import takes for all its shapes: two hundred and fifty parts of a
// thousand points each, read and validated in a few seconds (the real drawings of hundreds of paths
// have some ten thousand). Each point is counted as its outline is flattened, before the outline is
// validated or united.
inline constexpr std::size_t MaxImportPoints = 250000;

struct TShapeReadOptions {
    double ScaleToMM = 1.0;
    double Tolerance = 0.1;
    double JoinTolerance = 0.0;
    bool TakeFillRuleRegion = false;
    std::size_t MaxPoints = MaxImportPoints;       // what is left of the import's points for this shape
    std::size_t MaxPointsNamed = MaxImportPoints;  // the import's limit, as the refusal names it
};

// What reading one shape found besides its region.
struct TShapeReadReport {
    bool LinearContours = true;  // no cubic segment
    int Repairs = 0;             // nodes merged, spikes and loops cut out below the tolerances
    bool FillRuleTaken = false;  // an outline crossed itself; the fill rule's region was taken
    std::size_t Points = 0;      // flattened outline points, spent from Options.MaxPoints
};

// The region of Shape in millimetres with repairs below the tolerances (geometry/uContourRepair.h).
// Text, bitmap and other elements inside a group are no outline: they are passed over (they travel
// with the group). An outline that still crosses itself is refused with the place in millimetres,
// unless Options.TakeFillRuleRegion.
TPolygonRegion ReadShapeRegion(const TVariant& Shape, const TVariant& Application, const TShapeReadOptions& Options,
                               TShapeReadReport& Report, const TNestCancel& Cancel, int Depth);

// One drawn element under a selected shape (the shape itself, or a member of its groups), as the
// cut-line reading uses it: its sub-paths flattened as they are drawn, open ones keeping their ends.
struct TShapeLeaf {
    TVariant Shape;
    int Type = 0;
    bool Filled = false;
    bool Linear = true;
    std::vector<TPolygonD> Paths;  // mm; empty for texts, bitmaps and other elements
    TBoundsD Box;                  // mm, the host's box
};

// Appends the drawn elements of Shape, groups opened, in drawing order. Raises EGeometryError for an
// element with effects or an unsupported segment, EComError as ReadShapeRegion.
void ReadShapeLeaves(const TVariant& Shape, const TVariant& Application, double ScaleToMM, double Tolerance,
                     const TNestCancel& Cancel, int Depth, std::vector<TShapeLeaf>& Out);

// The region of Shape in millimetres (the document's own axes, y up), ScaleToMM being millimetres per
// document unit. LinearContours becomes false as soon as one cubic segment is read. Cancel (may be
// empty) is asked at every shape and group member and before every sub-path. Depth is 0 for a
// selected shape. Refusals raise EGeometryError (or ENestCancelled); a failed automation call raises
// EComError with the step under way in front of the host's text, one step per group level.
TPolygonRegion ReadShapeRegion(const TVariant& Shape, const TVariant& Application, double ScaleToMM,
                               double Tolerance, bool& LinearContours, const TNestCancel& Cancel, int Depth);
// The same without the linear-contours flag.
TPolygonRegion ReadShapeRegion(const TVariant& Shape, const TVariant& Application, double ScaleToMM,
                               double Tolerance, const TNestCancel& Cancel, int Depth);

}  // namespace tess
