#include "geometry/uBezierFlatten.h"

#include <algorithm>

#include "geometry/uGeometryTexts.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"

namespace tess {

namespace {

// The working state of one flattening: the tolerance and the points collected so far, in path order.
struct TFlattener {
    double Tolerance = 0.0;
    std::vector<TPointD> Points;

    void Add(const TPointD& P) {
        if (Points.size() >= static_cast<size_t>(MaxFlattenPoints))
            throw EGeometryError(FlattenVertexLimitMessage);
        Points.push_back(P);
    }

    static TPointD Mid(const TPointD& P, const TPointD& Q) { return TPointD{(P.X + Q.X) * 0.5, (P.Y + Q.Y) * 0.5}; }

    // The cubic piece A-D with control points B, C lies inside the hull of its control points, so no
    // point of it is farther from the chord AD than the farther control point. A is already collected.
    void Subdivide(const TPointD& A, const TPointD& B, const TPointD& C, const TPointD& D, int Depth) {
        const double Deviation = std::max(PointSegmentDistance(B, A, D), PointSegmentDistance(C, A, D));
        if (Tolerance >= Deviation) {
            Add(D);
            return;
        }
        if (Depth >= MaxFlattenDepth)
            throw EGeometryError(FlattenDepthLimitMessage);
        const TPointD AB = Mid(A, B);
        const TPointD BC = Mid(B, C);
        const TPointD CD = Mid(C, D);
        const TPointD ABC = Mid(AB, BC);
        const TPointD BCD = Mid(BC, CD);
        const TPointD M = Mid(ABC, BCD);
        Subdivide(A, AB, ABC, M, Depth + 1);
        Subdivide(M, BCD, CD, D, Depth + 1);
    }
};

}  // namespace

TPolygonD FlattenPath(const std::vector<TCurveSegment>& Segments, double Tolerance, bool Closed) {
    EnsureFinite(Tolerance, BezierToleranceCaption);
    if (Tolerance <= 0) throw EGeometryError(BezierToleranceMessage);
    if (Segments.empty()) throw EGeometryError(EmptyCurveMessage);

    TFlattener F;
    F.Tolerance = Tolerance;
    const size_t N = Segments.size();
    for (size_t I = 0; I < N; ++I) {
        const TCurveSegment& S = Segments[I];
        EnsureCoordinate(S.P0);
        EnsureCoordinate(S.P3);
        if ((Closed || I + 1 < N) && PointDistance(S.P3, Segments[(I + 1) % N].P0) > GeometryEpsilon)
            throw EGeometryError(CurveNotJoinedMessage);
        if (I == 0) F.Add(S.P0);
        if (S.Kind == skLine) {
            F.Add(S.P3);
        } else {
            EnsureCoordinate(S.P1);
            EnsureCoordinate(S.P2);
            F.Subdivide(S.P0, S.P1, S.P2, S.P3, 0);
        }
    }
    // A closed path's last segment ends on the first point: that repeat goes.
    if (Closed && F.Points.size() > 1) F.Points.pop_back();
    return MakePolygon(F.Points, Closed);
}

TPolygonD FlattenCurve(const std::vector<TCurveSegment>& Segments, double Tolerance) {
    return ValidateContour(FlattenPath(Segments, Tolerance, true));
}

}  // namespace tess
