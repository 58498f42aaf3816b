#include "geometry/uPolygonValidation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>
#include <string>
#include <utility>

#include "geometry/uGeometryTexts.h"
#include "geometry/uPolygon.h"
#include "geometry/uTolerances.h"
#include "support/uText.h"

namespace tess {

namespace {

// Two edges whose bounding boxes are farther apart than this cannot be within GeometryEpsilon of each
// other, even after the rounding of the distance computation: with every coordinate inside
// +-MaxCoordinateMM that rounding stays below 2e-9 mm. Such pairs skip the four point-to-segment
// distances; they still run the sign test below, which is what SegmentDistance would report for them.
constexpr double EdgeBoxSeparationMM = 2.0 * GeometryEpsilon;

struct TEdgeBox {
    double MinX, MinY, MaxX, MaxY;
};

TEdgeBox EdgeBox(const TPointD& A, const TPointD& B) {
    return TEdgeBox{std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

bool BoxesSeparated(const TEdgeBox& A, const TEdgeBox& B) {
    return B.MinX - A.MaxX > EdgeBoxSeparationMM || A.MinX - B.MaxX > EdgeBoxSeparationMM ||
           B.MinY - A.MaxY > EdgeBoxSeparationMM || A.MinY - B.MaxY > EdgeBoxSeparationMM;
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

// Pairs of edges that may touch, found on a grid instead of by trying every pair. Every edge is
// registered in the cells of points sampled along it at most a quarter cell apart (its ends included),
// so every point of an edge lies within a quarter cell of one of its samples. Two edges closer than
// GeometryEpsilon (far below a quarter cell) then have samples less than a cell apart, in the same or
// in neighbouring cells, and each cell is paired with itself and its neighbours. The cell is twice
// the median edge length (the dense parts of a contour decide it) but at least a quarter of the mean,
// which bounds the samples by about 17 N. Pairs whose boxes lie apart can still be a crossing for
// EdgesTouch only through the rounding of almost collinear points, which the grid does not look for.
struct TGridEdge {
    TPointD A, B;
    TEdgeBox Box;
};

struct TCellEntry {
    std::uint64_t Cell;  // column in the high half, row in the low half
    int Edge;
    bool operator<(const TCellEntry& O) const { return Cell != O.Cell ? Cell < O.Cell : Edge < O.Edge; }
};

// Grid columns and rows fit in 31 bits, so a cell never needs to be smaller than the extent over this.
constexpr double MaxGridCells = 1u << 30;

// Calls Visit(I, J), I < J, for every pair of edges that may touch; a pair may come more than once.
template <typename TVisit>
void ForEachNearPair(const std::vector<TGridEdge>& Edges, TVisit&& Visit) {
    const std::size_t N = Edges.size();
    if (N < 2) return;
    std::vector<double> Lengths(N);
    double MinX = DBL_MAX, MinY = DBL_MAX, MaxX = -DBL_MAX, MaxY = -DBL_MAX, Total = 0.0;
    for (std::size_t I = 0; I < N; ++I) {
        Lengths[I] = PointDistance(Edges[I].A, Edges[I].B);
        Total += Lengths[I];
        MinX = std::min(MinX, Edges[I].Box.MinX);
        MinY = std::min(MinY, Edges[I].Box.MinY);
        MaxX = std::max(MaxX, Edges[I].Box.MaxX);
        MaxY = std::max(MaxY, Edges[I].Box.MaxY);
    }
    std::vector<double> Sorted = Lengths;
    std::nth_element(Sorted.begin(), Sorted.begin() + static_cast<std::ptrdiff_t>(N / 2), Sorted.end());
    const double Cell = std::max({2.0 * Sorted[N / 2], Total / static_cast<double>(N) / 4.0, 16.0 * GeometryEpsilon,
                                  std::max(MaxX - MinX, MaxY - MinY) / MaxGridCells});
    const double Quarter = Cell / 4.0;

    std::vector<TCellEntry> Entries;
    Entries.reserve(N * 3);
    for (std::size_t I = 0; I < N; ++I) {
        const TGridEdge& E = Edges[I];
        const auto Steps = static_cast<std::uint64_t>(std::max(1.0, std::ceil(Lengths[I] / Quarter)));
        std::uint64_t Last = ~std::uint64_t{0};
        for (std::uint64_t K = 0; K <= Steps; ++K) {
            const double T = static_cast<double>(K) / static_cast<double>(Steps);
            const double X = E.A.X + (E.B.X - E.A.X) * T, Y = E.A.Y + (E.B.Y - E.A.Y) * T;
            const auto CX = static_cast<std::uint64_t>(std::max(0.0, std::floor((X - MinX) / Cell)));
            const auto CY = static_cast<std::uint64_t>(std::max(0.0, std::floor((Y - MinY) / Cell)));
            const std::uint64_t Key = (CX << 32) | CY;
            if (Key != Last) Entries.push_back(TCellEntry{Key, static_cast<int>(I)});
            Last = Key;
        }
    }
    std::sort(Entries.begin(), Entries.end());
    Entries.erase(std::unique(Entries.begin(), Entries.end(),
                              [](const TCellEntry& A, const TCellEntry& B) { return A.Cell == B.Cell && A.Edge == B.Edge; }),
                  Entries.end());

    // Where each occupied cell's run of entries starts.
    std::vector<std::size_t> Starts;
    for (std::size_t K = 0; K < Entries.size(); ++K)
        if (K == 0 || Entries[K].Cell != Entries[K - 1].Cell) Starts.push_back(K);
    Starts.push_back(Entries.size());
    const std::size_t Cells = Starts.size() - 1;
    auto FindCell = [&](std::uint64_t Key) -> std::size_t {
        std::size_t Lo = 0, Hi = Cells;
        while (Lo < Hi) {
            const std::size_t Mid = (Lo + Hi) / 2;
            if (Entries[Starts[Mid]].Cell < Key) Lo = Mid + 1;
            else Hi = Mid;
        }
        return (Lo < Cells && Entries[Starts[Lo]].Cell == Key) ? Lo : Cells;
    };
    auto VisitPair = [&](int P, int Q) {
        if (P < Q) Visit(P, Q);
        else if (Q < P) Visit(Q, P);
    };
    for (std::size_t C = 0; C < Cells; ++C) {
        const std::size_t B = Starts[C], E = Starts[C + 1];
        for (std::size_t P = B; P < E; ++P)
            for (std::size_t Q = P + 1; Q < E; ++Q) Visit(Entries[P].Edge, Entries[Q].Edge);
        // The neighbours after this cell in key order; the others pair with it from their side.
        const std::uint64_t CX = Entries[B].Cell >> 32, CY = Entries[B].Cell & 0xffffffffu;
        const std::uint64_t Next[4][2] = {{CX, CY + 1}, {CX + 1, CY - 1}, {CX + 1, CY}, {CX + 1, CY + 1}};
        for (const auto& NB : Next) {
            if (NB[1] > 0xffffffffu) continue;  // below row 0
            const std::size_t D = FindCell((NB[0] << 32) | NB[1]);
            if (D == Cells) continue;
            for (std::size_t P = B; P < E; ++P)
                for (std::size_t Q = Starts[D]; Q < Starts[D + 1]; ++Q) VisitPair(Entries[P].Edge, Entries[Q].Edge);
        }
    }
}

}  // namespace

namespace {

// The checks before the edge pairs, shared by both forms: closed, finite, the repeated closing vertex
// dropped, three vertices at least.
TPolygonD PrepareContour(const TPolygonD& Polygon) {
    if (!Polygon.Closed) throw EGeometryError(OpenContourMessage);
    TPolygonD Result;
    Result.Points = Polygon.Points;
    Result.Closed = true;
    auto& V = Result.Points;
    for (const TPointD& P : V) EnsureCoordinate(P);
    // A closing vertex that repeats the first one is dropped once; a second repetition stays and
    // is reported by the edge tests below.
    if (V.size() > 1 && PointDistance(V.front(), V.back()) <= GeometryEpsilon) V.pop_back();
    if (V.size() < 3) throw EGeometryError(TooFewVerticesMessage);
    return Result;
}

enum TVertexFault { vfNone, vfZeroLength, vfFold };

// The faults found at vertex I alone: a zero-length edge I, or the path turning back on itself at
// vertex I + 1 (both edges on one line, the shorter deviating by about GeometryEpsilon at most, and
// pointing in opposite directions).
TVertexFault VertexFault(const std::vector<TPointD>& V, int I) {
    const int N = static_cast<int>(V.size());
    const TPointD& A = V[I];
    const TPointD& B = V[(I + 1) % N];
    const TPointD& C = V[(I + 2) % N];
    const double LA = PointDistance(A, B);
    if (LA <= GeometryEpsilon) return vfZeroLength;
    const double LB = PointDistance(B, C);
    const double CrossABC = (B.X - A.X) * (C.Y - B.Y) - (B.Y - A.Y) * (C.X - B.X);
    const double DotABC = (B.X - A.X) * (C.X - B.X) + (B.Y - A.Y) * (C.Y - B.Y);
    if (std::fabs(CrossABC) <= std::max(LA, LB) * GeometryEpsilon && DotABC < 0) return vfFold;
    return vfNone;
}

[[noreturn]] void ThrowVertexFault(TVertexFault F, int I) {
    if (F == vfZeroLength) throw EGeometryError(FormatText(ZeroLengthEdgeFormat, I));
    throw EGeometryError(FoldedEdgeMessage);
}

[[noreturn]] void ThrowSelfContact(int I, int J) {
    throw EGeometryError(FormatText(SelfContactFormat, I, J));
}

void CheckArea(const TPolygonD& P) {
    if (std::fabs(PolygonSignedArea(P)) <= GeometryAreaToleranceMM2)
        throw EGeometryError(ZeroAreaMessage);
}

// For every contour K, the other contours whose inside holds K's first vertex, in increasing order: a
// ray from the vertex to the right crosses such a contour an odd number of times. The vertices are
// sorted by height, so each edge meets only the vertices level with it: the work is the edges plus
// the crossings, not every contour against every other (hundreds of rings one inside the other, each
// of thousands of points, would take minutes). The contours must not touch one another.
std::vector<std::vector<int>> HoldingContours(const TPolygonRegion& Region) {
    const int Count = static_cast<int>(Region.Contours.size());
    std::vector<int> ByY(static_cast<std::size_t>(Count));
    for (int K = 0; K < Count; ++K) ByY[static_cast<std::size_t>(K)] = K;
    auto Probe = [&](int K) -> const TPointD& { return Region.Contours[static_cast<std::size_t>(K)].Polygon.Points.front(); };
    std::sort(ByY.begin(), ByY.end(), [&](int A, int B) { return Probe(A).Y < Probe(B).Y; });
    std::vector<double> Ys;
    Ys.reserve(ByY.size());
    for (const int K : ByY) Ys.push_back(Probe(K).Y);

    std::vector<std::vector<int>> Holders(static_cast<std::size_t>(Count));
    std::vector<char> Odd(static_cast<std::size_t>(Count), 0);  // K's ray has crossed L an odd number of times
    std::vector<int> Touched;
    for (int L = 0; L < Count; ++L) {
        const auto& V = Region.Contours[static_cast<std::size_t>(L)].Polygon.Points;
        const std::size_t N = V.size();
        Touched.clear();
        for (std::size_t E = 0; E < N; ++E) {
            const TPointD& A = V[E];
            const TPointD& B = V[(E + 1) % N];
            if (A.Y == B.Y) continue;
            // Half-open in height, so a ray through a vertex counts one of its two edges.
            const double Low = std::min(A.Y, B.Y), High = std::max(A.Y, B.Y);
            const auto First = std::lower_bound(Ys.begin(), Ys.end(), Low);
            const auto Last = std::lower_bound(First, Ys.end(), High);
            for (auto It = First; It != Last; ++It) {
                const int K = ByY[static_cast<std::size_t>(It - Ys.begin())];
                if (K == L) continue;
                const TPointD& P = Probe(K);
                const double X = A.X + (P.Y - A.Y) * (B.X - A.X) / (B.Y - A.Y);
                if (X <= P.X) continue;
                char& Flag = Odd[static_cast<std::size_t>(K)];
                if (Flag == 0) Touched.push_back(K);
                Flag ^= 2;  // bit 1: the parity; any value but 0 marks K touched
                Flag |= 1;
            }
        }
        for (const int K : Touched) {
            char& Flag = Odd[static_cast<std::size_t>(K)];
            if (Flag & 2) Holders[static_cast<std::size_t>(K)].push_back(L);
            Flag = 0;
        }
    }
    return Holders;
}

}  // namespace

// Reports what the quadratic walk below reports: the faults come in the order of that walk (vertex
// faults of I, then I's contacts with the later edges J), so the first of them is the one with the
// smallest (I, kind, J). The vertex faults take one pass; the contacts come from the grid.
TPolygonD ValidateContour(const TPolygonD& Polygon) {
    TPolygonD Result = PrepareContour(Polygon);
    const auto& V = Result.Points;
    const int N = static_cast<int>(V.size());

    int FaultVertex = N;
    TVertexFault Fault = vfNone;
    for (int I = 0; I < N && Fault == vfNone; ++I)
        if ((Fault = VertexFault(V, I)) != vfNone) FaultVertex = I;

    std::vector<TGridEdge> Edges;
    Edges.reserve(V.size());
    for (int I = 0; I < N; ++I) Edges.push_back(TGridEdge{V[I], V[(I + 1) % N], EdgeBox(V[I], V[(I + 1) % N])});
    int BestI = N, BestJ = N;
    ForEachNearPair(Edges, [&](int I, int J) {
        if (I >= FaultVertex) return;  // the vertex fault at or before I comes first
        if (J == I + 1 || (J + 1) % N == I) return;  // neighbours share a vertex
        if (I > BestI || (I == BestI && J >= BestJ)) return;
        if (EdgesTouch(Edges[I].A, Edges[I].B, Edges[I].Box, Edges[J].A, Edges[J].B, Edges[J].Box)) {
            BestI = I;
            BestJ = J;
        }
    });
    if (BestI < N) ThrowSelfContact(BestI, BestJ);
    if (Fault != vfNone) ThrowVertexFault(Fault, FaultVertex);
    CheckArea(Result);
    return Result;
}

TPolygonD ValidateContourQuadratic(const TPolygonD& Polygon) {
    TPolygonD Result = PrepareContour(Polygon);
    const auto& V = Result.Points;
    const int N = static_cast<int>(V.size());
    const std::vector<TEdgeBox> Boxes = EdgeBoxes(V);
    for (int I = 0; I < N; ++I) {
        if (const TVertexFault F = VertexFault(V, I); F != vfNone) ThrowVertexFault(F, I);
        for (int J = I + 1; J < N; ++J) {
            if (J == I + 1) continue;        // the next edge shares vertex B
            if ((J + 1) % N == I) continue;  // the previous edge shares vertex A
            if (EdgesTouch(V[I], V[(I + 1) % N], Boxes[I], V[J], V[(J + 1) % N], Boxes[J])) ThrowSelfContact(I, J);
        }
    }
    CheckArea(Result);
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

    // No two outlines of one part may share even a single point. The first pair of contours (J, K) in
    // order with a contact is reported.
    std::vector<TGridEdge> Edges;
    std::vector<int> ContourOf;
    for (int K = 0; K < Count; ++K) {
        const auto& VK = Region.Contours[K].Polygon.Points;
        const size_t NK = VK.size();
        for (size_t E = 0; E < NK; ++E) {
            Edges.push_back(TGridEdge{VK[E], VK[(E + 1) % NK], EdgeBox(VK[E], VK[(E + 1) % NK])});
            ContourOf.push_back(K);
        }
    }
    int BestJ = Count, BestK = Count;
    if (Count > 1)
        ForEachNearPair(Edges, [&](int P, int Q) {
            const int J = ContourOf[P], K = ContourOf[Q];  // J <= K, as P < Q
            if (J == K || J > BestJ || (J == BestJ && K >= BestK)) return;
            if (EdgesTouch(Edges[P].A, Edges[P].B, Edges[P].Box, Edges[Q].A, Edges[Q].B, Edges[Q].Box)) {
                BestJ = J;
                BestK = K;
            }
        });
    if (BestJ < Count)
        throw EGeometryError(FormatText(ContoursContactFormat, BestJ, BestK));

    // The parent of a contour is the smallest larger contour that holds it. Contours no longer touch,
    // so the first vertex alone decides on which side of another contour a contour lies.
    const std::vector<std::vector<int>> Holders = HoldingContours(Region);
    for (int K = 0; K < Count; ++K) {
        double Best = DBL_MAX;
        for (const int L : Holders[K])
            if (Areas[L] > Areas[K] && Areas[L] < Best) {
                Region.Contours[K].ParentIndex = L;
                Best = Areas[L];
            }
    }

    for (int K = 0; K < Count; ++K) {
        TPolygonContour& C = Region.Contours[K];
        int Depth = 0;
        for (int P = C.ParentIndex; P >= 0; P = Region.Contours[P].ParentIndex) {
            ++Depth;
            if (Depth > Count) throw EGeometryError(CyclicTopologyMessage);
        }
        C.Depth = Depth;
        C.IsHole = (Depth % 2) != 0;
        // Outer contours and islands run counter-clockwise, holes clockwise.
        if ((PolygonSignedArea(C.Polygon) > 0) == C.IsHole) std::reverse(C.Polygon.Points.begin(), C.Polygon.Points.end());
    }
    return Region;
}

TPolygonRegion SolidRegion(const TPolygonRegion& Region) {
    TPolygonArray Outer;
    for (const auto& C : Region.Contours)
        if (C.Depth == 0) Outer.push_back(C.Polygon);
    return BuildRegion(Outer);
}

}  // namespace tess
