#include "geometry/uInscribedCircles.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "geometry/uPolygon.h"
#include "geometry/uTolerances.h"

namespace tess {

namespace {

// Best-first subdivision of squares over the region's box, as a pole-of-inaccessibility search
// does: a square's value bounds what any point in it can reach, so squares that cannot beat the
// best point found are dropped. Subdivision ends at this share of the box's larger side.
constexpr double CellPrecisionShare = 0.002;
// Upper bound on square evaluations per circle, so that dense outlines stay cheap.
constexpr int MaxCellsPerCircle = 4000;

struct TCell {
    TPointD C;
    double Half = 0.0;  // half the side
    double Value = 0.0; // clearance at the centre
    double Bound = 0.0; // largest clearance any point of the square can have
};

struct TCellOrder {
    bool operator()(const TCell& A, const TCell& B) const { return A.Bound < B.Bound; }
};

// Clearance of P for the next circle: its distance to the boundary, limited by how far it keeps
// from the centres of the circles already found (a centre inside an earlier circle scores < 0).
double Clearance(const TPointD& P, const TPolygonRegion& Region, const std::vector<TCircle>& Found) {
    double D = SignedBoundaryDistance(P, Region);
    for (const TCircle& F : Found) D = std::min(D, std::hypot(P.X - F.C.X, P.Y - F.C.Y) - F.R);
    return D;
}

TCell MakeCell(const TPointD& C, double Half, const TPolygonRegion& Region, const std::vector<TCircle>& Found) {
    TCell Cell;
    Cell.C = C;
    Cell.Half = Half;
    Cell.Value = Clearance(C, Region, Found);
    Cell.Bound = Cell.Value + Half * std::sqrt(2.0);
    return Cell;
}

}  // namespace

double SignedBoundaryDistance(const TPointD& P, const TPolygonRegion& Region) {
    double D = std::numeric_limits<double>::max();
    for (const auto& C : Region.Contours) {
        const auto& V = C.Polygon.Points;
        for (std::size_t I = 0, N = V.size(); I < N; ++I) D = std::min(D, PointSegmentDistance(P, V[I], V[(I + 1) % N]));
    }
    return PointInRegion(P, Region) == plInside ? D : -D;
}

std::vector<TCircle> InscribedCircles(const TPolygonRegion& Region, int MaxCount, double MinRadiusShare) {
    std::vector<TCircle> Found;
    TBoundsD Box;
    for (const auto& C : Region.Contours)
        for (const auto& P : C.Polygon.Points) Box.Include(P);
    if (!Box.Valid) return Found;
    const double Side = std::max(Box.MaxX - Box.MinX, Box.MaxY - Box.MinY);
    if (Side <= 0) return Found;
    const double Precision = Side * CellPrecisionShare;

    while (static_cast<int>(Found.size()) < MaxCount) {
        // Start squares: a grid of squares no larger than the box's smaller side.
        const double W = Box.MaxX - Box.MinX;
        const double H = Box.MaxY - Box.MinY;
        const double Cell = std::max(std::min(W, H), Precision);
        const double Half = Cell / 2.0;
        std::priority_queue<TCell, std::vector<TCell>, TCellOrder> Queue;
        for (double X = Box.MinX; X < Box.MaxX; X += Cell)
            for (double Y = Box.MinY; Y < Box.MaxY; Y += Cell)
                Queue.push(MakeCell(MakePointD(X + Half, Y + Half), Half, Region, Found));
        TCell Best = MakeCell(MakePointD((Box.MinX + Box.MaxX) / 2, (Box.MinY + Box.MaxY) / 2), 0, Region, Found);
        int Evaluated = 0;
        while (!Queue.empty() && Evaluated < MaxCellsPerCircle) {
            const TCell C = Queue.top();
            Queue.pop();
            if (C.Value > Best.Value) Best = C;
            if (C.Bound - Best.Value <= Precision) continue;
            const double Q = C.Half / 2.0;
            for (int K = 0; K < 4; ++K) {
                const TPointD P = MakePointD(C.C.X + (K % 2 ? Q : -Q), C.C.Y + (K / 2 ? Q : -Q));
                Queue.push(MakeCell(P, Q, Region, Found));
                ++Evaluated;
            }
        }
        if (Best.Value <= 0) break;
        // The radius is the full boundary clearance of the chosen centre (it may reach into earlier
        // circles, but never out of the material).
        const double R = SignedBoundaryDistance(Best.C, Region) * (1.0 - InscribedRadiusShrinkRelative);
        if (R <= 0) break;
        if (!Found.empty() && R < MinRadiusShare * Found.front().R) break;
        Found.push_back(TCircle{Best.C, R});
    }
    return Found;
}

}  // namespace tess
