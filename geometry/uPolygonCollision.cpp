#include "geometry/uPolygonCollision.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "geometry/uGeometryTexts.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"

namespace tess {

namespace {

// Largest clearance RegionsCollide accepts (mm): any distance within the coordinate range. This is a
// geometric check, not the nesting settings, whose clearance stops at 10,000 mm (uNestModels).
constexpr double MaxCollisionClearanceMM = MaxCoordinateMM;

// Distance reported when there is no pair of edges to measure.
constexpr double NoDistance = DBL_MAX;

// Slack of the box pre-tests that stand in front of the exact point-location code: a contour or
// edge farther than this from a point cannot put it on a boundary or change its crossing parity.
// The rounding of that code stays below 1e-9 mm for coordinates up to MaxCoordinateMM, so the
// pre-tests never change an answer.
constexpr double PointLocationSlackMM = 10.0 * GeometryEpsilon;
// Relative band around the squared conflict distance inside which a point-segment test takes the
// root to decide; outside it the squared comparison already gives the same answer.
constexpr double SquaredLimitMarginRelative = 1e-6;
// Most bands the vertex test of RegionsOverlap sorts the edges into.
constexpr int MaxVertexBands = 1024;

TBoundsD EdgeBounds(const TPointD& P, const TPointD& Q) {
    return TBoundsD{std::min(P.X, Q.X), std::min(P.Y, Q.Y), std::max(P.X, Q.X), std::max(P.Y, Q.Y), true};
}

// The probe margin: the clearance, but never less than the contact distance (also for NaN).
double ProbeMargin(double ClearanceMM) { return ClearanceMM > GeometryEpsilon ? ClearanceMM : GeometryEpsilon; }

// Touching or crossing, or closer than the clearance allows.
bool EdgesConflict(double Distance, double ClearanceMM) {
    return Distance <= GeometryEpsilon || ClearanceMM > Distance + GeometryEpsilon;
}

// Whether P lies within the conflict distance of segment AB: EdgesConflict (PointSegmentDistance
// (P, A, B), ClearanceMM), with the root taken only when the squared distance is too close to the
// threshold to tell. The same answer to the last bit.
bool PointSegmentConflict(const TPointD& P, const TPointD& A, const TPointD& B, double ClearanceMM) {
    const double DX = B.X - A.X;
    const double DY = B.Y - A.Y;
    const double L2 = DX * DX + DY * DY;
    double T = L2 == 0.0 ? 0.0 : ((P.X - A.X) * DX + (P.Y - A.Y) * DY) / L2;
    T = std::clamp(T, 0.0, 1.0);
    const double EX = P.X - A.X - T * DX;
    const double EY = P.Y - A.Y - T * DY;
    const double D2 = EX * EX + EY * EY;
    // EdgesConflict holds for distances below Limit and fails above it.
    const double Limit = std::max(GeometryEpsilon, ClearanceMM - GeometryEpsilon);
    const double L2Limit = Limit * Limit;
    if (D2 > L2Limit * (1 + SquaredLimitMarginRelative)) return false;
    if (D2 < L2Limit * (1 - SquaredLimitMarginRelative)) return true;
    return EdgesConflict(PointSegmentDistance(P, A, B), ClearanceMM);
}

// EdgesConflict (SegmentDistance (A1, A2, B1, B2), ClearanceMM): the test holds for the smallest of
// the four point-segment distances exactly when it holds for one of them.
bool SegmentsConflict(const TPointD& A1, const TPointD& A2, const TPointD& B1, const TPointD& B2,
                      double ClearanceMM) {
    const double D1 = Cross(A1, A2, B1);
    const double D2 = Cross(A1, A2, B2);
    const double D3 = Cross(B1, B2, A1);
    const double D4 = Cross(B1, B2, A2);
    const auto Opposite = [](double U, double V) { return (U > 0 && V < 0) || (U < 0 && V > 0); };
    if (Opposite(D1, D2) && Opposite(D3, D4)) return EdgesConflict(0.0, ClearanceMM);
    return PointSegmentConflict(A1, B1, B2, ClearanceMM) || PointSegmentConflict(A2, B1, B2, ClearanceMM) ||
           PointSegmentConflict(B1, A1, A2, ClearanceMM) || PointSegmentConflict(B2, A1, A2, ClearanceMM);
}

struct TFlatEdge {
    TPointD P, Q;
    TBoundsD Bounds;
};

std::vector<TFlatEdge> FlatEdges(const TPolygonRegion& Region) {
    size_t Total = 0;
    for (const auto& C : Region.Contours) Total += C.Polygon.Points.size();
    std::vector<TFlatEdge> Result;
    Result.reserve(Total);
    for (const auto& C : Region.Contours) {
        const auto& V = C.Polygon.Points;
        const size_t N = V.size();
        for (size_t I = 0; I < N; ++I) {
            const TPointD& P = V[I];
            const TPointD& Q = V[(I + 1) % N];
            Result.push_back(TFlatEdge{P, Q, EdgeBounds(P, Q)});
        }
    }
    return Result;
}

// Calls Visit (P, Q) for every edge of Region in contour order and edge order until it returns true.
template <typename TVisit>
bool AnyEdge(const TPolygonRegion& Region, TVisit Visit) {
    for (const auto& C : Region.Contours) {
        const auto& V = C.Polygon.Points;
        const size_t N = V.size();
        for (size_t I = 0; I < N; ++I)
            if (Visit(V[I], V[(I + 1) % N])) return true;
    }
    return false;
}

TPolygonRegion Rebuilt(const TPolygonRegion& Region) { return BuildRegion(RegionToPolygons(Region)); }

// Whether some vertex of A lies inside B's material farther than GeometryEpsilon from every edge of
// B: PointInRegion (P, B) == plInside for a vertex P of A, with the arithmetic of PointInPolygon.
// Only the vertices in Zone (where the two boxes meet) can be; B's edges that can come near one of
// them or cross its ray towards +X are sorted into bands across Zone first, so that each vertex
// meets only the edges of its band. This test runs for every touching pair at gap 0.
bool VertexInside(const TPolygonRegion& A, const TPolygonRegion& B, const TBoundsD& Zone) {
    std::vector<TPointD> Asked;
    for (const auto& C : A.Contours)
        for (const TPointD& P : C.Polygon.Points)
            if (Zone.Contains(P)) Asked.push_back(P);
    if (Asked.empty()) return false;
    const double Lo = Zone.MinY - PointLocationSlackMM, Hi = Zone.MaxY + PointLocationSlackMM;
    const double Left = Zone.MinX - PointLocationSlackMM;
    std::vector<TFlatEdge> Edges;
    double Heights = 0.0;
    AnyEdge(B, [&](const TPointD& P, const TPointD& Q) {
        const TBoundsD Box = EdgeBounds(P, Q);
        if (Box.MaxY < Lo || Box.MinY > Hi || Box.MaxX < Left) return false;
        Edges.push_back(TFlatEdge{P, Q, Box});
        Heights += std::min(Box.MaxY, Hi) - std::max(Box.MinY, Lo);
        return false;
    });
    if (Edges.empty()) return false;
    // About four edges a band, and no more than about five entries an edge where the edges are long.
    const double Span = Hi - Lo;
    const double Count = static_cast<double>(Edges.size());
    const int Bands = static_cast<int>(std::clamp(std::min(Count / 4, 4 * Count * Span / std::max(Heights, Span)), 1.0,
                                                  static_cast<double>(MaxVertexBands)));
    const double Height = Span / Bands;
    const auto Band = [&](double Y) {
        const double K = std::floor((Y - Lo) / Height);
        return K <= 0 ? 0 : K >= Bands - 1 ? Bands - 1 : static_cast<int>(K);
    };
    std::vector<int> Start(static_cast<std::size_t>(Bands) + 1, 0);
    for (const TFlatEdge& E : Edges)
        for (int K = Band(E.Bounds.MinY - PointLocationSlackMM); K <= Band(E.Bounds.MaxY + PointLocationSlackMM); ++K)
            ++Start[static_cast<std::size_t>(K) + 1];
    for (int K = 0; K < Bands; ++K) Start[static_cast<std::size_t>(K) + 1] += Start[static_cast<std::size_t>(K)];
    std::vector<int> Items(static_cast<std::size_t>(Start.back()));
    std::vector<int> Next(Start.begin(), Start.end() - 1);
    for (std::size_t I = 0; I < Edges.size(); ++I)
        for (int K = Band(Edges[I].Bounds.MinY - PointLocationSlackMM);
             K <= Band(Edges[I].Bounds.MaxY + PointLocationSlackMM); ++K)
            Items[static_cast<std::size_t>(Next[static_cast<std::size_t>(K)]++)] = static_cast<int>(I);
    for (const TPointD& P : Asked) {
        const std::size_t K = static_cast<std::size_t>(Band(P.Y));
        bool Inside = false;
        bool OnEdge = false;
        for (int J = Start[K]; J < Start[K + 1] && !OnEdge; ++J) {
            const TFlatEdge& E = Edges[static_cast<std::size_t>(Items[static_cast<std::size_t>(J)])];
            if (E.Bounds.Grown(PointLocationSlackMM).Contains(P) && PointSegmentDistance(P, E.P, E.Q) <= GeometryEpsilon) {
                OnEdge = true;
            } else if ((E.P.Y > P.Y) != (E.Q.Y > P.Y)) {
                const double Xc = (E.Q.X - E.P.X) * (P.Y - E.P.Y) / (E.Q.Y - E.P.Y) + E.P.X;
                if (Xc > P.X) Inside = !Inside;
            }
        }
        if (Inside && !OnEdge) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TRegionCollisionIndex

TRegionCollisionIndex::TRegionCollisionIndex(const TPolygonRegion& Region) : FRegion(Region) {
    size_t Total = 0;
    for (const auto& C : FRegion.Contours) Total += C.Polygon.Points.size();
    FEdges.reserve(Total);
    for (const auto& C : FRegion.Contours) {
        const auto& V = C.Polygon.Points;
        const size_t N = V.size();
        for (size_t I = 0; I < N; ++I) {
            const TPointD& P = V[I];
            const TPointD& Q = V[(I + 1) % N];
            FEdges.push_back(TEdge{P, Q, EdgeBounds(P, Q)});
        }
    }
    // A binary tree whose leaves cover at least one edge each never has more than 2n - 1 nodes, so
    // the array's capacity is reserved once and the build allocates nothing per node. Nodes are
    // appended in pre-order, so FNodes.size() always equals FNext.
    FNodes.reserve(FEdges.size() * 2);
    FNext = 0;
    if (!FEdges.empty()) BuildNode(0, static_cast<int>(FEdges.size()));
}

TRegionCollisionIndex TRegionCollisionIndex::CreateValidated(const TPolygonRegion& Region) {
    // The region passes BuildRegion here (EGeometryError for a fault), and the rebuilt region is indexed.
    return TRegionCollisionIndex(Rebuilt(Region));
}

int TRegionCollisionIndex::BuildNode(int First, int Count) {
    const int Index = FNext++;
    TBoundsD Box;  // every edge box is valid, so the union is too
    for (int I = First; I < First + Count; ++I) Box.Unite(FEdges[I].Bounds);
    FNodes.push_back(TNode{Box, First, Count, -1, -1});
    if (Count <= LeafEdgeCount) return Index;

    const bool AxisY = (Box.MaxY - Box.MinY) > (Box.MaxX - Box.MinX);
    SortEdges(First, First + Count - 1, AxisY);
    const int Half = Count / 2;
    const int Left = BuildNode(First, Half);
    const int Right = BuildNode(First + Half, Count - Half);
    FNodes[Index].Left = Left;
    FNodes[Index].Right = Right;
    return Index;
}

void TRegionCollisionIndex::SortEdges(int Lo, int Hi, bool AxisY) {
    const auto Key = [this, AxisY](int I) {
        const TBoundsD& B = FEdges[I].Bounds;
        return AxisY ? B.MinY + B.MaxY : B.MinX + B.MaxX;
    };
    while (Lo < Hi) {
        const double Pivot = Key((Lo + Hi) / 2);
        int I = Lo;
        int J = Hi;
        do {
            while (Key(I) < Pivot) ++I;
            while (Key(J) > Pivot) --J;
            if (I <= J) {
                std::swap(FEdges[I], FEdges[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        // [Lo, J] and [I, Hi] are disjoint, so the order in which they are sorted does not change
        // the result; recursing into the smaller one keeps the stack logarithmic.
        if (J - Lo < Hi - I) {
            if (Lo < J) SortEdges(Lo, J, AxisY);
            Lo = I;
        } else {
            if (I < Hi) SortEdges(I, Hi, AxisY);
            Hi = J;
        }
    }
}

bool TRegionCollisionIndex::QueryNode(int Node, const TPointD& A, const TPointD& B, const TBoundsD& ProbeBox,
                                      double Clearance) const {
    const TNode& N = FNodes[Node];
    if (!ProbeBox.Overlaps(N.Bounds)) return false;
    if (N.Left >= 0) return QueryNode(N.Left, A, B, ProbeBox, Clearance) || QueryNode(N.Right, A, B, ProbeBox, Clearance);
    for (int I = N.First; I < N.First + N.Count; ++I) {
        const TEdge& E = FEdges[I];
        if (!ProbeBox.Overlaps(E.Bounds)) continue;
        if (SegmentsConflict(A, B, E.P, E.Q, Clearance)) return true;
    }
    return false;
}

template <class TVisit>
TRegionCollisionIndex::TWalk TRegionCollisionIndex::VisitEdgesNear(const TBoundsD& Probe, TVisit&& Visit) const {
    // Explicit stack: the tree is split in halves, so its depth is at most log2 of the edge count and
    // the stack never holds more than that plus one; the check only guards against a broken tree.
    constexpr int StackSize = 128;
    int Stack[StackSize];
    int Top = 0;
    Stack[Top++] = 0;
    while (Top > 0) {
        const TNode& N = FNodes[Stack[--Top]];
        if (!Probe.Overlaps(N.Bounds)) continue;
        if (N.Left >= 0) {
            if (Top + 2 > StackSize) return TWalk::TooDeep;
            Stack[Top++] = N.Right;
            Stack[Top++] = N.Left;
            continue;
        }
        for (int I = N.First; I < N.First + N.Count; ++I)
            if (Probe.Overlaps(FEdges[I].Bounds) && Visit(FEdges[I])) return TWalk::Stopped;
    }
    return TWalk::Done;
}

// PointInRegion (P, FRegion) == inside, answered through the tree: P is on the boundary when some
// edge lies within GeometryEpsilon, and otherwise inside when an odd number of edges cross the ray
// from P towards +X. Only edges whose boxes reach the band around that ray can do either; each of
// them is tested with exactly the arithmetic of PointInPolygon, so the answer is the same.
bool TRegionCollisionIndex::PointInsideMaterial(const TPointD& P) const {
    if (FEdges.empty()) return false;
    const TBoundsD Band{P.X - PointLocationSlackMM, P.Y - PointLocationSlackMM, std::numeric_limits<double>::infinity(),
                        P.Y + PointLocationSlackMM, true};
    bool Inside = false;
    bool OnEdge = false;
    const TWalk Walk = VisitEdgesNear(Band, [&](const TEdge& E) {
        if (PointSegmentDistance(P, E.P, E.Q) <= GeometryEpsilon) return OnEdge = true;
        if ((E.P.Y > P.Y) != (E.Q.Y > P.Y)) {
            const double Xc = (E.Q.X - E.P.X) * (P.Y - E.P.Y) / (E.Q.Y - E.P.Y) + E.P.X;
            if (Xc > P.X) Inside = !Inside;
        }
        return false;
    });
    if (Walk == TWalk::TooDeep) throw EGeometryError(CollisionTreeDepthMessage);
    return !OnEdge && Inside;
}

// True when some edge passes within Depth of P (or the tree is too deep to tell).
bool TRegionCollisionIndex::EdgeWithin(const TPointD& P, double Depth) const {
    const TBoundsD Near{P.X - Depth, P.Y - Depth, P.X + Depth, P.Y + Depth, true};
    const double Depth2 = Depth * Depth;
    return VisitEdgesNear(Near, [&](const TEdge& E) {
               const double DX = E.Q.X - E.P.X, DY = E.Q.Y - E.P.Y;
               const double L2 = DX * DX + DY * DY;
               double T = L2 > 0 ? ((P.X - E.P.X) * DX + (P.Y - E.P.Y) * DY) / L2 : 0.0;
               T = std::clamp(T, 0.0, 1.0);
               const double EX = P.X - E.P.X - T * DX, EY = P.Y - E.P.Y - T * DY;
               return EX * EX + EY * EY <= Depth2;
           }) != TWalk::Done;
}

bool TRegionCollisionIndex::HasVertexDeepInside(const TPolygonRegion& Region, const TPointD& Shift,
                                                double Depth) const {
    if (FEdges.empty() || !(Depth > 0)) return false;
    const TBoundsD& Root = FNodes[0].Bounds;
    for (const auto& C : Region.Contours)
        for (const TPointD& V : C.Polygon.Points) {
            const TPointD P = V + Shift;
            // Outside the material's box shrunk by Depth a point is never deep inside.
            if (P.X <= Root.MinX + Depth || P.X >= Root.MaxX - Depth || P.Y <= Root.MinY + Depth ||
                P.Y >= Root.MaxY - Depth)
                continue;
            if (!EdgeWithin(P, Depth) && PointInsideMaterial(P)) return true;
        }
    return false;
}

bool TRegionCollisionIndex::Collides(const TPolygonRegion& Region, double ClearanceMM, TContact Contact) const {
    if (FEdges.empty() || Region.Contours.empty()) return false;
    if (Contact == TContact::Allowed && ClearanceMM == 0.0) return RegionsOverlap(FRegion, Region);

    const double Margin = ProbeMargin(ClearanceMM);
    for (const auto& C : Region.Contours) {
        const auto& V = C.Polygon.Points;
        const size_t N = V.size();
        for (size_t I = 0; I < N; ++I) {
            const TPointD& A = V[I];
            const TPointD& B = V[(I + 1) % N];
            if (QueryNode(0, A, B, EdgeBounds(A, B).Grown(Margin), ClearanceMM)) return true;
        }
    }

    for (const auto& C : Region.Contours)
        if (!C.IsHole && !C.Polygon.Points.empty() && PointInsideMaterial(C.Polygon.Points[0])) return true;

    // A vertex outside the probe's box (by more than the slack) is never strictly inside the
    // probe's material: its ray crosses every closed contour of the probe an even number of times
    // or not at all. Only vertices within the box need the full point location.
    const TBoundsD ProbeBox = RegionBounds(Region).Grown(PointLocationSlackMM);
    for (const auto& C : FRegion.Contours) {
        if (C.IsHole || C.Polygon.Points.empty()) continue;
        const TPointD& P = C.Polygon.Points[0];
        if (!ProbeBox.Contains(P)) continue;
        if (PointInRegion(P, Region) == plInside) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Free functions

bool RegionsOverlap(const TPolygonRegion& A, const TPolygonRegion& B) {
    const TBoundsD BA = RegionBounds(A);
    const TBoundsD BB = RegionBounds(B);
    const double Width = std::min(BA.MaxX, BB.MaxX) - std::max(BA.MinX, BB.MinX);
    if (Width <= GeometryEpsilon) return false;
    const double Height = std::min(BA.MaxY, BB.MaxY) - std::max(BA.MinY, BB.MinY);
    if (Height <= GeometryEpsilon) return false;
    if (RegionsIntersect(A, B)) return true;
    // The clipper works on a grid of 10^-RegionIntersectPrecision mm and loses a sliver narrower
    // than that: a sharp tip (a needle) may reach far into a neighbour, 7e-5 mm for a tip opening
    // 1.5e-4 rad and more for sharper ones, before its sliver shows. A vertex of either inside the
    // other's material beyond the contact distance overlaps with positive area, however sharp.
    const TBoundsD Zone{std::max(BA.MinX, BB.MinX), std::max(BA.MinY, BB.MinY), std::min(BA.MaxX, BB.MaxX),
                        std::min(BA.MaxY, BB.MaxY), true};
    return VertexInside(A, B, Zone) || VertexInside(B, A, Zone);
}

bool RegionsCollideExhaustive(const TPolygonRegion& A, const TPolygonRegion& B, double ClearanceMM,
                              TContact Contact) {
    if (A.Contours.empty() || B.Contours.empty()) return false;
    if (Contact == TContact::Allowed && ClearanceMM == 0.0) return RegionsOverlap(A, B);

    const double Margin = ProbeMargin(ClearanceMM);
    // The margin goes onto B's boxes, as the index puts it onto the probe's, so that both give the
    // same answer to the last bit (growing either box is the same test in exact arithmetic).
    std::vector<TFlatEdge> EdgesB = FlatEdges(B);
    for (auto& E : EdgesB) E.Bounds = E.Bounds.Grown(Margin);
    const bool EdgeConflict = AnyEdge(A, [&](const TPointD& P, const TPointD& Q) {
        const TBoundsD Box = EdgeBounds(P, Q);
        for (const auto& EB : EdgesB) {
            if (!EB.Bounds.Overlaps(Box)) continue;
            if (EdgesConflict(SegmentDistance(P, Q, EB.P, EB.Q), ClearanceMM)) return true;
        }
        return false;
    });
    if (EdgeConflict) return true;

    for (const auto& C : A.Contours)
        if (!C.IsHole && !C.Polygon.Points.empty() && PointInRegion(C.Polygon.Points[0], B) == plInside) return true;
    for (const auto& C : B.Contours)
        if (!C.IsHole && !C.Polygon.Points.empty() && PointInRegion(C.Polygon.Points[0], A) == plInside) return true;
    return false;
}

bool RegionsCollide(const TPolygonRegion& A, const TPolygonRegion& B, double ClearanceMM) {
    EnsureFinite(ClearanceMM, CollisionClearanceCaption);
    if (ClearanceMM < 0.0 || ClearanceMM > MaxCollisionClearanceMM)
        throw EGeometryError(CollisionClearanceRangeMessage);
    const TPolygonRegion RA = Rebuilt(A);
    const TPolygonRegion RB = Rebuilt(B);
    return RegionsCollideExhaustive(RA, RB, ClearanceMM, TContact::Forbidden);
}

double RegionDistance(const TPolygonRegion& A, const TPolygonRegion& B) {
    const TPolygonRegion RA = Rebuilt(A);
    const TPolygonRegion RB = Rebuilt(B);
    const std::vector<TFlatEdge> EdgesB = FlatEdges(RB);
    double Result = NoDistance;
    const bool Touching = AnyEdge(RA, [&](const TPointD& P, const TPointD& Q) {
        for (const auto& EB : EdgesB) {
            Result = std::min(Result, SegmentDistance(P, Q, EB.P, EB.Q));
            if (Result <= GeometryEpsilon) return true;
        }
        return false;
    });
    if (Touching) return 0.0;
    return Result;
}

}  // namespace tess
