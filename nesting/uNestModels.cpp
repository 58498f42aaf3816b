#include "nesting/uNestModels.h"

#include <algorithm>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"

namespace tess {

TPolygonRegion TransformRegion(const TPolygonRegion& Region, double AngleDeg, const TPointD& Translation) {
    TPolygonRegion Result = Region;
    for (auto& C : Result.Contours)
        C.Polygon = TranslatePolygon(RotatePolygon(C.Polygon, AngleDeg, PointD(0, 0)), Translation.X, Translation.Y);
    return Result;
}

TBoundsD RegionBounds(const TPolygonRegion& Region) {
    TBoundsD Result;
    for (const auto& C : Region.Contours) {
        const TBoundsD B = PolygonBounds(C.Polygon);
        if (!B.Valid) continue;
        if (!Result.Valid) {
            Result = B;
        } else {
            Result.MinX = std::min(Result.MinX, B.MinX);
            Result.MinY = std::min(Result.MinY, B.MinY);
            Result.MaxX = std::max(Result.MaxX, B.MaxX);
            Result.MaxY = std::max(Result.MaxY, B.MaxY);
        }
    }
    return Result;
}

TPolygonRegion SolidRegion(const TPolygonRegion& Region) {
    TPolygonArray Outer;
    for (const auto& C : Region.Contours)
        if (C.Depth == 0) Outer.push_back(C.Polygon);
    return BuildRegion(Outer);
}

}  // namespace tess
