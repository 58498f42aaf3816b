// Internal helpers shared by the placement pass, the audit and the driver: a stopwatch, region
// moves, the placed area and used length, and the search log's number format (the audit's messages are in nesting/uNestTexts.h, the position tolerance is
// PositionToleranceMM of geometry/uTolerances.h).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/uGeometryTypes.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestModels.h"
#include "nesting/uNestTexts.h"

namespace tess {

class TStopwatch {
public:
    TStopwatch() : FStart(std::chrono::steady_clock::now()) {}
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    }

private:
    std::chrono::steady_clock::time_point FStart;
};

inline TPolygonRegion TranslateRegion(const TPolygonRegion& Region, const TPointD& Shift) {
    TPolygonRegion Result = Region;
    for (auto& C : Result.Contours)
        for (auto& P : C.Polygon.Points) {
            P.X += Shift.X;
            P.Y += Shift.Y;
        }
    return Result;
}

// Area of the placed parts (their holes left out).
inline double PlacedArea(const std::vector<TNestPlacement>& Placements) {
    double Sum = 0.0;
    for (const TNestPlacement& P : Placements) Sum += RegionArea(P.Geometry);
    return Sum;
}

// Far edge of the placed parts along axis Axis (0: X, 1: Y), from the sheet's origin.
inline double UsedLength(const std::vector<TNestPlacement>& Placements, int Axis) {
    double L = 0.0;
    for (const TNestPlacement& P : Placements) {
        const TBoundsD B = RegionBounds(P.Geometry);
        if (B.Valid) L = std::max(L, Axis == 0 ? B.MaxX : B.MaxY);
    }
    return L;
}

// A figure of the search log, with three decimals.
inline std::string FormatFixed3(double Value) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.3f", Value);
    return Buffer;
}

inline TPolygonRegion RebuildRegion(const TPolygonRegion& Region) { return BuildRegion(RegionToPolygons(Region)); }

}  // namespace tess
