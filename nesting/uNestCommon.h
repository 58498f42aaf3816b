// Internal helpers shared by the placement pass, the audit and the driver: the one position
// tolerance, a stopwatch, region moves and the audit's messages.
#pragma once

#include <chrono>

#include "geometry/uNestTypes.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestTexts.h"

namespace tess {

// Slack of every position, score and border comparison of the pass and the audit (mm).
inline constexpr double PositionTolerance = GeometryEpsilon;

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
