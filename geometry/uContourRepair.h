// Repair of drawn outlines below the tolerance: what CAD conversions and laser generators leave on a
// closed outline that is no part of its shape. Pure functions; lengths in millimetres.
#pragma once

#include "geometry/uGeometryTypes.h"

namespace tess {

struct TContourRepair {
    TPolygonD Contour;  // closed
    int Removed = 0;    // nodes merged, spikes and loops cut out
};

// The closed contour with nodes closer than JoinTolerance merged (also the last node onto the
// first), spikes cut out (the outline running out and straight back, of any length: it encloses no
// area) and loops no larger than DefectSize across cut out at the point where the outline crosses or
// meets itself (a burn-correction loop at an inside corner, an overshoot before the close).
TContourRepair RepairContour(const TPolygonD& Contour, double JoinTolerance, double DefectSize);

// A point where the closed contour crosses or touches itself (two edges that are not neighbours);
// false when there is none.
bool FindSelfCrossing(const TPolygonD& Contour, TPointD& Where);

}  // namespace tess
