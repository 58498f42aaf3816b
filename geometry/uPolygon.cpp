/*
 * Measures distances and areas, locates points and moves shapes rigidly, for single polygons and
 * for regions of outlines and holes. The region functions apply the polygon ones contour by
 * contour and combine the results by parity, by signed sum or by uniting boxes. The functions
 * share no state and return new values, leaving their arguments untouched. The transforms check
 * each point before and after moving it, whereas the distance and area functions check nothing, so
 * their callers must pass usable coordinates.
 */
#include "geometry/uPolygon.h"

#include <algorithm>
#include <cmath>

#include "geometry/uAffine.h"
#include "geometry/uGeometryTexts.h"
#include "geometry/uTolerances.h"

namespace tess {

double PointDistance(const TPointD& A, const TPointD& B) { return std::hypot(A.X - B.X, A.Y - B.Y); }

double PointSegmentDistance(const TPointD& P, const TPointD& A, const TPointD& B) {
    const double DX = B.X - A.X;
    const double DY = B.Y - A.Y;
    const double L2 = DX * DX + DY * DY;
    // A segment of zero length has no direction; dividing by L2 would give NaN.
    if (L2 == 0.0) return PointDistance(P, A);
    double T = ((P.X - A.X) * DX + (P.Y - A.Y) * DY) / L2;
    // Keeps the foot of the perpendicular on the segment: for A (0,0), B (10,0), P (13,4), T goes
    // from 1.3 to 1 and the distance is 5.
    T = std::clamp(T, 0.0, 1.0);
    return std::hypot(P.X - A.X - T * DX, P.Y - A.Y - T * DY);
}

// Twice the signed area of triangle O, A, B: positive when B lies left of the direction O to A
// with Y up, zero when the three are collinear.
double Cross(const TPointD& O, const TPointD& A, const TPointD& B) {
    return (A.X - O.X) * (B.Y - O.Y) - (A.Y - O.Y) * (B.X - O.X);
}

double SegmentDistance(const TPointD& A1, const TPointD& A2, const TPointD& B1, const TPointD& B2) {
    const double D1 = Cross(A1, A2, B1);
    const double D2 = Cross(A1, A2, B2);
    const double D3 = Cross(B1, B2, A1);
    const double D4 = Cross(B1, B2, A2);
    // Strict signs leave touching and collinear segments to the end-point distances below, which
    // also hold the minimum for segments that do not cross.
    const auto Opposite = [](double U, double V) { return (U > 0 && V < 0) || (U < 0 && V > 0); };
    if (Opposite(D1, D2) && Opposite(D3, D4)) return 0.0;
    return std::min({PointSegmentDistance(A1, B1, B2), PointSegmentDistance(A2, B1, B2),
                     PointSegmentDistance(B1, A1, A2), PointSegmentDistance(B2, A1, A2)});
}

double PolygonSignedArea(const TPolygonD& Polygon) {
    const auto& P = Polygon.Points;
    const size_t N = P.size();
    if (N < 3) return 0.0;
    double Sum = 0.0;
    // A fan of triangles from P[0]; working with differences keeps precision for small shapes far
    // from the origin. Counter-clockwise rings come out positive with Y up.
    for (size_t I = 1; I + 1 < N; ++I)
        Sum += (P[I].X - P[0].X) * (P[I + 1].Y - P[0].Y) - (P[I].Y - P[0].Y) * (P[I + 1].X - P[0].X);
    return Sum * 0.5;
}

TBoundsD PolygonBounds(const TPolygonD& Polygon) {
    TBoundsD B;
    for (const TPointD& P : Polygon.Points) {
        EnsureCoordinate(P);
        B.Include(P);
    }
    return B;
}

TBoundsD RegionBounds(const TPolygonRegion& Region) {
    TBoundsD Result;
    for (const auto& C : Region.Contours) Result.Unite(PolygonBounds(C.Polygon));
    return Result;
}

int PointInPolygon(const TPointD& P, const TPolygonD& Polygon) {
    EnsureCoordinate(P);
    const auto& V = Polygon.Points;
    const size_t N = V.size();
    bool Inside = false;
    for (size_t I = 0; I < N; ++I) {
        const TPointD& A = V[I];
        const TPointD& B = V[(I + 1) % N];
        // Nearness to an edge decides at once, whatever the parity so far.
        if (PointSegmentDistance(P, A, B) <= GeometryEpsilon) return plOnBoundary;
        // The half-open test counts a vertex level with P once: at Y = 5, edges 0 to 5 and 5 to 10
        // give one crossing. Horizontal edges never pass, so the division is by a nonzero height.
        if ((A.Y > P.Y) != (B.Y > P.Y)) {
            const double Xc = (B.X - A.X) * (P.Y - A.Y) / (B.Y - A.Y) + A.X;
            if (Xc > P.X) Inside = !Inside;
        }
    }
    return Inside ? plInside : plOutside;
}

int PointInRegion(const TPointD& P, const TPolygonRegion& Region) {
    EnsureCoordinate(P);
    bool Inside = false;
    for (const auto& C : Region.Contours) {
        const int Code = PointInPolygon(P, C.Polygon);
        if (Code == plOnBoundary) return plOnBoundary;
        // Parity alone decides, without IsHole: a point in an outline and its hole flips twice and
        // ends outside.
        if (Code == plInside) Inside = !Inside;
    }
    return Inside ? plInside : plOutside;
}

double RegionArea(const TPolygonRegion& Region) {
    double Sum = 0.0;
    for (const auto& C : Region.Contours) {
        // The absolute value makes winding irrelevant; only IsHole sets the sign.
        const double A = std::fabs(PolygonSignedArea(C.Polygon));
        Sum += C.IsHole ? -A : A;
    }
    return Sum;
}

TPolygonArray RegionToPolygons(const TPolygonRegion& Region) {
    TPolygonArray Result;
    Result.reserve(Region.Contours.size());
    // Hole flags are not carried over, so the nesting must be worked out again from the points.
    for (const auto& C : Region.Contours) Result.push_back(MakePolygon(C.Polygon.Points, true));
    return Result;
}

TPolygonD TranslatePolygon(const TPolygonD& Polygon, double DX, double DY) {
    EnsureFinite(DX, "DX");
    EnsureFinite(DY, "DY");
    TPolygonD Result;
    Result.Closed = Polygon.Closed;
    Result.Points.reserve(Polygon.Points.size());
    for (const TPointD& P : Polygon.Points) {
        EnsureCoordinate(P);
        const TPointD Q{P.X + DX, P.Y + DY};
        // A valid point plus a finite shift can still leave the coordinate range.
        EnsureCoordinate(Q);
        Result.Points.push_back(Q);
    }
    return Result;
}

TPolygonD RotatePolygon(const TPolygonD& Polygon, double AngleDeg, const TPointD& Center) {
    EnsureFinite(AngleDeg, AngleCaption);
    EnsureCoordinate(Center);
    const TSinCos T = SinCosDegrees(AngleDeg);
    const double S = T.Sin;
    const double C = T.Cos;
    TPolygonD Result;
    Result.Closed = Polygon.Closed;
    Result.Points.reserve(Polygon.Points.size());
    for (const TPointD& P : Polygon.Points) {
        EnsureCoordinate(P);
        const double DX = P.X - Center.X;
        const double DY = P.Y - Center.Y;
        const TPointD Q{Center.X + C * DX - S * DY, Center.Y + S * DX + C * DY};
        EnsureCoordinate(Q);
        Result.Points.push_back(Q);
    }
    return Result;
}

TPolygonD MirrorPolygon(const TPolygonD& Polygon, double AxisX) {
    EnsureFinite(AxisX, "Aynalama ekseni");
    TPolygonD Result;
    Result.Closed = Polygon.Closed;
    Result.Points.reserve(Polygon.Points.size());
    for (const TPointD& P : Polygon.Points) {
        EnsureCoordinate(P);
        // Point order is kept, so mirroring reverses the winding and the sign of
        // PolygonSignedArea.
        const TPointD Q{2.0 * AxisX - P.X, P.Y};
        EnsureCoordinate(Q);
        Result.Points.push_back(Q);
    }
    return Result;
}

TPolygonRegion TransformRegion(const TPolygonRegion& Region, double AngleDeg, const TPointD& Translation) {
    TPolygonRegion Result = Region;
    // The order matters: (1,0) turned by 90 degrees and moved by (10,0) lands on (10,1), but moved
    // first on (0,11). The rotated points must be in range even before the move.
    for (auto& C : Result.Contours)
        C.Polygon = TranslatePolygon(RotatePolygon(C.Polygon, AngleDeg, MakePointD(0, 0)), Translation.X, Translation.Y);
    return Result;
}

}  // namespace tess
