// Internal helpers shared by the placement pass, the audit and the driver: a stopwatch and region
// moves (the audit's messages are in nesting/uNestTexts.h, the position tolerance is
// PositionToleranceMM of geometry/uTolerances.h).
#pragma once

#include <chrono>

#include "geometry/uNestTypes.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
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

inline TPolygonRegion RebuildRegion(const TPolygonRegion& Region) { return BuildRegion(RegionToPolygons(Region)); }

}  // namespace tess
