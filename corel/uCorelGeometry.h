// Import of one drawing-host shape as a polygon region in millimetres: the outline the host displays,
// read sub-path by sub-path and segment by segment, each closed sub-path flattened within a tolerance,
// the sub-paths united under the shape's fill rule, groups merged member by member, and the result
// checked against the host's own bounding box.
#pragma once

#include <string>

#include "corel/uCorelTexts.h"
#include "geometry/uNestTypes.h"
#include "nesting/uNestModels.h"
#include "platform/automation.h"

namespace tess {

// Deepest group nesting level read; the shape handed in is level 0.
inline constexpr int MaxGroupDepth = 32;

// The host's segment type codes.
inline constexpr int SegmentTypeLine = 0;
inline constexpr int SegmentTypeCubic = 1;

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
