// The shapes an improvement search moves around: for every distinct part outline and every
// allowed angle, the rotated outline, its collision region with a local collision index, its box,
// and a few inscribed circles that stand in for it when overlap is measured. Built once before a
// search starts and read-only afterwards, so one cache serves every search thread.
#pragma once

#include <memory>
#include <vector>

#include "geometry/uInscribedCircles.h"
#include "geometry/uPolygonCollision.h"
#include "nesting/uNestModels.h"

namespace tess {

struct TNestShape {
    double Angle = 0.0;
    TPolygonRegion Geometry;   // the part rotated about (0, 0), holes kept
    TPolygonRegion Collision;  // what collides: Geometry, or its solid outline when holes are closed
    TBoundsD Box;              // of Collision
    // Inscribed circles, largest first, column by column (the overlap measure's inner loop reads
    // them so).
    std::vector<double> CircleX, CircleY, CircleR;
    // A circle around all of them (local frame): a circle farther than their reach from
    // CirclesCenter meets none of them.
    TPointD CirclesCenter;
    double CirclesReach = 0.0;
    std::shared_ptr<const TRegionCollisionIndex> Index;  // over Collision, in this local frame
    int EdgeCount = 0;
};

class TNestShapeCache {
public:
    // Prepares the parts listed in Which (indexes into Parts); parts with equal outlines share
    // their entries. Raises EGeometryError for a part without material.
    TNestShapeCache(const std::vector<TNestPart>& Parts, const std::vector<int>& Which, const TNestSettings& Settings);

    int AngleCount() const { return FAngleCount; }
    const TNestShape& Shape(int Part, int AngleIndex) const {
        return FShapes[static_cast<std::size_t>(FOutlineOf[static_cast<std::size_t>(Part)] * FAngleCount + AngleIndex)];
    }
    double Area(int Part) const { return FArea[static_cast<std::size_t>(Part)]; }
    // Smaller side of the part's box at angle 0: the scale of its moves.
    double MinSide(int Part) const { return FMinSide[static_cast<std::size_t>(Part)]; }
    // Mean of the larger box side of the prepared outlines at angle 0: the scale of a layout's
    // broad phase.
    double TypicalSide() const { return FTypicalSide; }
    // Smallest extent of the part along the length axis over its allowed angles.
    double MinExtent(int Part, int Axis) const;

private:
    int FAngleCount = 1;
    std::vector<int> FOutlineOf;  // per part: its distinct outline, -1 when not prepared
    std::vector<TNestShape> FShapes;
    std::vector<double> FArea;
    std::vector<double> FMinSide;
    double FTypicalSide = 0.0;
};

// Most circles kept per outline, and the smallest circle kept relative to the first.
inline constexpr int ShapeCircleCount = 12;
inline constexpr double ShapeCircleMinShare = 0.12;

}  // namespace tess
