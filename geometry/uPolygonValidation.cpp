#include "geometry/uPolygonValidation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>

#include "geometry/uPolygon.h"

namespace tess {

namespace {

// Two edges whose bounding boxes are farther apart than this cannot be within GeometryEpsilon of each
// other, even after the rounding of the distance computation: with every coordinate inside
// +-MaxCoordinateMM that rounding stays below 2e-9 mm. Such pairs skip the four point-to-segment
// distances; they still run the sign test below, which is what SegmentDistance would report for them.
constexpr double EdgeBoxSeparation = 2.0 * GeometryEpsilon;

struct TEdgeBox {
    double MinX, MinY, MaxX, MaxY;
};

TEdgeBox EdgeBox(const TPointD& A, const TPointD& B) {
    return TEdgeBox{std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

bool BoxesSeparated(const TEdgeBox& A, const TEdgeBox& B) {
    return B.MinX - A.MaxX > EdgeBoxSeparation || A.MinX - B.MaxX > EdgeBoxSeparation ||
           B.MinY - A.MaxY > EdgeBoxSeparation || A.MinY - B.MaxY > EdgeBoxSeparation;
}

// The proper-crossing branch of SegmentDistance, evaluated with the same Cross calls so that it
// answers bit for bit as SegmentDistance would.
bool StrictCrossing(const TPointD& A1, const TPointD& A2, const TPointD& B1, const TPointD& B2) {
    const auto Opposite = [](double U, double V) { return (U > 0 && V < 0) || (U < 0 && V > 0); };
    if (!Opposite(Cross(A1, A2, B1), Cross(A1, A2, B2))) return false;
    return Opposite(Cross(B1, B2, A1), Cross(B1, B2, A2));
}

// SegmentDistance(A1, A2, B1, B2) <= GeometryEpsilon, with the distance work skipped for far pairs.
bool EdgesTouch(const TPointD& A1, const TPointD& A2, const TEdgeBox& BoxA, const TPointD& B1, const TPointD& B2,
                const TEdgeBox& BoxB) {
    if (BoxesSeparated(BoxA, BoxB)) return StrictCrossing(A1, A2, B1, B2);
    return SegmentDistance(A1, A2, B1, B2) <= GeometryEpsilon;
}

std::vector<TEdgeBox> EdgeBoxes(const std::vector<TPointD>& V) {
    const size_t N = V.size();
    std::vector<TEdgeBox> Boxes;
    Boxes.reserve(N);
    for (size_t I = 0; I < N; ++I) Boxes.push_back(EdgeBox(V[I], V[(I + 1) % N]));
    return Boxes;
}

}  // namespace

TPolygonD ValidateContour(const TPolygonD& Polygon) {
    if (!Polygon.Closed) throw EGeometryError("Açık eğri kapalı bir parça olarak kullanılamaz.");

    TPolygonD Result;
    Result.Points = Polygon.Points;
    Result.Closed = true;
    auto& V = Result.Points;

    for (const TPointD& P : V) EnsureCoordinate(P);

    // A closing vertex that repeats the first one is dropped once; a second repetition stays and
    // is reported by the edge tests below.
    if (V.size() > 1 && PointDistance(V.front(), V.back()) <= GeometryEpsilon) V.pop_back();

    if (V.size() < 3) throw EGeometryError("Kontur en az üç köşe içermelidir.");

    const int N = static_cast<int>(V.size());
    const std::vector<TEdgeBox> Boxes = EdgeBoxes(V);
    for (int I = 0; I < N; ++I) {
        const TPointD& A = V[I];
        const TPointD& B = V[(I + 1) % N];
        const TPointD& C = V[(I + 2) % N];

        const double LA = PointDistance(A, B);
        if (LA <= GeometryEpsilon) throw EGeometryError("Sıfır uzunluklu kenar: " + std::to_string(I) + ".");

        // The path turns back on itself at B when both edges lie on one line (the shorter edge
        // deviating by about GeometryEpsilon at most) and point in opposite directions.
        const double LB = PointDistance(B, C);
        const double CrossABC = (B.X - A.X) * (C.Y - B.Y) - (B.Y - A.Y) * (C.X - B.X);
        const double DotABC = (B.X - A.X) * (C.X - B.X) + (B.Y - A.Y) * (C.Y - B.Y);
        if (std::fabs(CrossABC) <= std::max(LA, LB) * GeometryEpsilon && DotABC < 0)
            throw EGeometryError("Konturda geriye katlanan kenar var.");

        for (int J = I + 1; J < N; ++J) {
            if (J == I + 1) continue;            // the next edge shares vertex B
            if ((J + 1) % N == I) continue;      // the previous edge shares vertex A
            const TPointD& D = V[J];
            const TPointD& E = V[(J + 1) % N];
            if (EdgesTouch(A, B, Boxes[I], D, E, Boxes[J]))
                throw EGeometryError("Kontur kendiyle kesişiyor veya temas ediyor: kenar " + std::to_string(I) +
                                     " / " + std::to_string(J) + ".");
        }
    }

    if (std::fabs(PolygonSignedArea(Result)) <= GeometryAreaTolerance)
        throw EGeometryError("Konturun alanı sıfır veya sayısal toleransın altında.");
    return Result;
}

TPolygonRegion BuildRegion(const TPolygonArray& Polygons) {
    TPolygonRegion Region;
    const int Count = static_cast<int>(Polygons.size());
    Region.Contours.reserve(Polygons.size());
    std::vector<double> Areas;
    Areas.reserve(Polygons.size());
    for (const TPolygonD& P : Polygons) {
        TPolygonContour C;
        C.Polygon = ValidateContour(P);
        C.ParentIndex = -1;
        C.Depth = 0;
        C.IsHole = false;
        Areas.push_back(std::fabs(PolygonSignedArea(C.Polygon)));
        Region.Contours.push_back(std::move(C));
    }

    // No two outlines of one part may share even a single point.
    std::vector<std::vector<TEdgeBox>> Boxes;
    Boxes.reserve(Polygons.size());
    for (const auto& C : Region.Contours) Boxes.push_back(EdgeBoxes(C.Polygon.Points));
    for (int J = 0; J < Count; ++J) {
        const auto& VJ = Region.Contours[J].Polygon.Points;
        const size_t NJ = VJ.size();
        for (int K = J + 1; K < Count; ++K) {
            const auto& VK = Region.Contours[K].Polygon.Points;
            const size_t NK = VK.size();
            for (size_t EJ = 0; EJ < NJ; ++EJ) {
                const TPointD& A1 = VJ[EJ];
                const TPointD& A2 = VJ[(EJ + 1) % NJ];
                for (size_t EK = 0; EK < NK; ++EK) {
                    if (EdgesTouch(A1, A2, Boxes[J][EJ], VK[EK], VK[(EK + 1) % NK], Boxes[K][EK]))
                        throw EGeometryError("Konturlar kesişiyor veya temas ediyor: " + std::to_string(J) + " / " +
                                             std::to_string(K) + ".");
                }
            }
        }
    }

    // The parent of a contour is the smallest larger contour that holds it. Contours no longer touch,
    // so the first vertex alone decides on which side of another contour a contour lies.
    for (int K = 0; K < Count; ++K) {
        double Best = DBL_MAX;
        const TPointD& Probe = Region.Contours[K].Polygon.Points.front();
        for (int L = 0; L < Count; ++L) {
            if (L == K) continue;
            if (Areas[L] > Areas[K] && Areas[L] < Best &&
                PointInPolygon(Probe, Region.Contours[L].Polygon) == plInside) {
                Region.Contours[K].ParentIndex = L;
                Best = Areas[L];
            }
        }
    }

    for (int K = 0; K < Count; ++K) {
        TPolygonContour& C = Region.Contours[K];
        int Depth = 0;
        for (int P = C.ParentIndex; P >= 0; P = Region.Contours[P].ParentIndex) {
            ++Depth;
            if (Depth > Count) throw EGeometryError("Döngüsel kontur topolojisi.");
        }
        C.Depth = Depth;
        C.IsHole = (Depth % 2) != 0;
        // Outer contours and islands run counter-clockwise, holes clockwise.
        if ((PolygonSignedArea(C.Polygon) > 0) == C.IsHole) std::reverse(C.Polygon.Points.begin(), C.Polygon.Points.end());
    }
    return Region;
}

}  // namespace tess
