// Exact transforms of DXF entities and their flattening to points.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/uAffine.h"
#include "geometry/uGeometryTypes.h"
#include "platform/dxfentities.h"

namespace tess {

// The entity moved by M, exactly: a line stays a line, an arc an arc (an elliptic arc under unequal
// scaling), a circle a circle (or an ellipse), an ellipse an ellipse, a spline a spline with moved
// control points; a mirror keeps arcs counter-clockwise by swapping their ends. A polyline with bulges
// under unequal scaling becomes its lines and elliptic arcs, hence the list.
std::vector<TDxfEntity> TransformDxfEntity(const TDxfEntity& Entity, const TAffine& M);

// Points every flattening of one drawing may make together. Shop drawings of thousands of entities
// with long splines flatten to some ten thousand points at 0.1 mm; half a million is forty times
// that, and what the linework of a drawing turns into parts in a few seconds.
inline constexpr std::size_t DxfMaxFlattenedPoints = 500000;

// The flattened points one drawing has left. Spend raises EDxfError naming the entity and the budget
// before the points are made.
class TDxfPointBudget {
public:
    explicit TDxfPointBudget(std::size_t Limit = DxfMaxFlattenedPoints) : FLeft(Limit), FLimit(Limit) {}
    void Spend(std::size_t Points, const TDxfEntity& Entity);
    std::size_t Used() const { return FLimit - FLeft; }

private:
    std::size_t FLeft, FLimit;
};

// The entity as points within Tolerance of its curve (drawing units): Closed for circles, full
// ellipses and closed polylines and splines; otherwise the first and last point are its exact ends.
// The points are spent from Budget, or from a budget of this entity alone when none is given.
TPolygonD FlattenDxfEntity(const TDxfEntity& Entity, double Tolerance, TDxfPointBudget* Budget = nullptr);

// True when every piece of the entity is straight (lines and polylines without bulges).
bool DxfEntityIsStraight(const TDxfEntity& Entity);

}  // namespace tess
