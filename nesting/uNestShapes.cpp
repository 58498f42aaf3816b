/*
 * Precomputes, for each distinct outline among the requested parts, its rotated regions, box,
 * collision index and inscribed circles at every allowed angle. The constructor does all the work:
 * it normalises each part, looks its outline up in a map, and appends one block of shapes only
 * when the outline is new. Lookups then go from part to outline number to an entry in that block,
 * so they are valid only for parts listed in Which.
 */
#include "nesting/uNestShapes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "geometry/uAffine.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestTexts.h"

namespace tess {

namespace {

// Outlines are compared point by point; a coarse key sorts them into buckets first.
std::vector<double> OutlineKey(const TPolygonRegion& Region) {
    // Each contour's point count precedes its coordinates, so different splits of the same points
    // into contours give different keys. Matching is exact: a shifted copy or another starting
    // point counts as a new outline.
    std::vector<double> Key;
    for (const auto& C : Region.Contours) {
        Key.push_back(static_cast<double>(C.Polygon.Points.size()));
        for (const auto& P : C.Polygon.Points) {
            Key.push_back(P.X);
            Key.push_back(P.Y);
        }
    }
    return Key;
}

}  // namespace

TNestShapeCache::TNestShapeCache(const std::vector<TNestPart>& Parts, const std::vector<int>& Which,
                                 const TNestSettings& Settings) {
    // Rounding up keeps the last partial step: 100 degrees gives 4 angles (0, 100, 200, 300), and
    // 360 gives only angle 0.
    FAngleCount = static_cast<int>(std::ceil(360.0 / Settings.RotationStep));
    FOutlineOf.assign(Parts.size(), -1);
    FArea.assign(Parts.size(), 0.0);
    FMinSide.assign(Parts.size(), 0.0);
    std::map<std::vector<double>, int> Known;
    int Outlines = 0;
    for (int P : Which) {
        const TNestPart& Part = Parts[static_cast<std::size_t>(P)];
        const TPolygonRegion Prepared = BuildRegion(RegionToPolygons(Part.Geometry));
        if (Prepared.Contours.empty()) throw EGeometryError(EmptyPartMessage);
        const TPolygonRegion Collision = Settings.AllowInsideHoles ? Prepared : SolidRegion(Prepared);
        // Area and smaller side are stored per part, before the lookup, because a repeated outline
        // leaves the loop early.
        FArea[static_cast<std::size_t>(P)] = RegionArea(Prepared);
        const TBoundsD B = RegionBounds(Prepared);
        FMinSide[static_cast<std::size_t>(P)] = std::min(B.MaxX - B.MinX, B.MaxY - B.MinY);

        auto Key = OutlineKey(Prepared);
        Key.push_back(Settings.AllowInsideHoles ? 1.0 : 0.0);
        const auto Found = Known.find(Key);
        if (Found != Known.end()) {
            FOutlineOf[static_cast<std::size_t>(P)] = Found->second;
            continue;
        }
        Known.emplace(std::move(Key), Outlines);
        // Outline numbers must follow the order of the blocks in FShapes: with 4 angles, outline 2
        // at angle index 1 is entry 2 * 4 + 1 = 9.
        FOutlineOf[static_cast<std::size_t>(P)] = Outlines++;

        const std::vector<TCircle> Circles = InscribedCircles(Collision, ShapeCircleCount, ShapeCircleMinShare);
        for (int K = 0; K < FAngleCount; ++K) {
            TNestShape S;
            S.Angle = K * Settings.RotationStep;
            // The same calls the placement pass makes, so that a layout rebuilt from a search is
            // bit for bit the geometry the pass would have produced for the same placement.
            S.Geometry = TransformRegion(Prepared, S.Angle, MakePointD(0, 0));
            S.Collision = TransformRegion(Collision, S.Angle, MakePointD(0, 0));
            S.Box = RegionBounds(S.Collision);
            for (const TCircle& C : Circles) {
                // Rotation keeps radii, so the circles are found once at angle 0 and only their
                // centres turn.
                const TPointD P = TurnPoint(C.C, SinCosDegrees(S.Angle));
                S.CircleX.push_back(P.X);
                S.CircleY.push_back(P.Y);
                S.CircleR.push_back(C.R);
            }
            S.CirclesCenter = MakePointD((S.Box.MinX + S.Box.MaxX) / 2, (S.Box.MinY + S.Box.MaxY) / 2);
            for (std::size_t I = 0; I < S.CircleR.size(); ++I)
                S.CirclesReach = std::max(S.CirclesReach, std::hypot(S.CircleX[I] - S.CirclesCenter.X,
                                                                     S.CircleY[I] - S.CirclesCenter.Y) + S.CircleR[I]);
            S.Index = std::make_shared<const TRegionCollisionIndex>(S.Collision);
            for (const auto& C : S.Collision.Contours) S.EdgeCount += static_cast<int>(C.Polygon.Points.size());
            FShapes.push_back(std::move(S));
        }
    }
    for (int O = 0; O < Outlines; ++O) {
        // Averages over distinct outlines, not parts: larger sides of 100 and 300 add 50 + 150 =
        // 200. Without outlines the loop never divides and the result stays 0.
        const TBoundsD& B = FShapes[static_cast<std::size_t>(O * FAngleCount)].Box;
        FTypicalSide += std::max(B.MaxX - B.MinX, B.MaxY - B.MinY) / Outlines;
    }
}

// Axis 0 measures along X, any other value along Y. A 100 x 40 rectangle allowed at 0 and 90
// degrees gives 40 on either axis.
double TNestShapeCache::MinExtent(int Part, int Axis) const {
    double Best = std::numeric_limits<double>::max();
    for (int K = 0; K < FAngleCount; ++K) {
        const TBoundsD& B = Shape(Part, K).Box;
        Best = std::min(Best, Axis == 0 ? B.MaxX - B.MinX : B.MaxY - B.MinY);
    }
    return Best;
}

}  // namespace tess
