// Polygon and region primitives: distances, areas, bounds, point location and rigid transforms.
#pragma once

#include "geometry/uGeometryTypes.h"

namespace tess {

// Point location codes of PointInPolygon / PointInRegion.
enum TPointLocation : int { plOutside = 0, plInside = 1, plOnBoundary = 2 };

double PointDistance(const TPointD& A, const TPointD& B);
double PointSegmentDistance(const TPointD& P, const TPointD& A, const TPointD& B);
double Cross(const TPointD& O, const TPointD& A, const TPointD& B);
double SegmentDistance(const TPointD& A1, const TPointD& A2, const TPointD& B1, const TPointD& B2);
double PolygonSignedArea(const TPolygonD& Polygon);
TBoundsD PolygonBounds(const TPolygonD& Polygon);
// Union of the contours' bounds; Valid false for a region without points.
TBoundsD RegionBounds(const TPolygonRegion& Region);
int PointInPolygon(const TPointD& P, const TPolygonD& Polygon);
int PointInRegion(const TPointD& P, const TPolygonRegion& Region);
double RegionArea(const TPolygonRegion& Region);
TPolygonArray RegionToPolygons(const TPolygonRegion& Region);
TPolygonD TranslatePolygon(const TPolygonD& Polygon, double DX, double DY);
TPolygonD RotatePolygon(const TPolygonD& Polygon, double AngleDeg, const TPointD& Center);
TPolygonD MirrorPolygon(const TPolygonD& Polygon, double AxisX);

// Region rotated about (0, 0) by AngleDeg, then moved by Translation; the contour tree is kept.
TPolygonRegion TransformRegion(const TPolygonRegion& Region, double AngleDeg, const TPointD& Translation);

}  // namespace tess
