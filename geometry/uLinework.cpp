#define GEOS_USE_ONLY_R_API
#include "geometry/uLinework.h"

#include <geos_c.h>

#include <algorithm>
#include <random>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "geometry/uGeometryTexts.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"

namespace tess {

namespace {

// ------------------------------------------------------------------------------------------------
// GEOS handles that free themselves.

void SilentHandler(const char*, void*) {}

struct TGeos {
    GEOSContextHandle_t H = GEOS_init_r();
    TGeos() {
        if (!H) throw EGeometryError(GeosStartFailedMessage);
        GEOSContext_setNoticeMessageHandler_r(H, SilentHandler, nullptr);
        GEOSContext_setErrorMessageHandler_r(H, SilentHandler, nullptr);
    }
    ~TGeos() { GEOS_finish_r(H); }
    TGeos(const TGeos&) = delete;
    TGeos& operator=(const TGeos&) = delete;
};

struct TGeomDeleter {
    GEOSContextHandle_t H;
    void operator()(GEOSGeometry* G) const {
        if (G) GEOSGeom_destroy_r(H, G);
    }
};
using TGeom = std::unique_ptr<GEOSGeometry, TGeomDeleter>;

TGeom Own(const TGeos& G, GEOSGeometry* P) {
    if (!P) throw EGeometryError(PolygonizeFailedMessage);
    return TGeom(P, TGeomDeleter{G.H});
}

std::vector<TPointD> RingPoints(const TGeos& G, const GEOSGeometry* Ring) {
    std::vector<TPointD> Out;
    const GEOSCoordSequence* Seq = GEOSGeom_getCoordSeq_r(G.H, Ring);
    unsigned int Size = 0;
    if (!Seq || !GEOSCoordSeq_getSize_r(G.H, Seq, &Size)) return Out;
    Out.reserve(Size);
    for (unsigned int I = 0; I < Size; ++I) {
        double X = 0, Y = 0;
        GEOSCoordSeq_getXY_r(G.H, Seq, I, &X, &Y);
        if (Out.empty() || Out.back().X != X || Out.back().Y != Y) Out.push_back({X, Y});
    }
    while (Out.size() > 1 && Out.front().X == Out.back().X && Out.front().Y == Out.back().Y) Out.pop_back();
    return Out;
}

// ------------------------------------------------------------------------------------------------
// A hash grid of segments: every segment is entered in the cells within one cell of its points, so a
// query for a point finds every segment closer than one cell side in the point's own cell.

std::int64_t CellKey(std::int64_t X, std::int64_t Y) { return (X << 32) ^ (Y & 0xffffffffLL); }

struct TSegmentRef {
    int Owner;  // piece or part
    int Index;  // first point of the segment in the owner's path
};

class TSegmentGrid {
public:
    explicit TSegmentGrid(double Cell) : FCell(Cell) {}
    void Add(const TPointD& A, const TPointD& B, TSegmentRef Ref) {
        const double L = PointDistance(A, B);
        const int Steps = std::max(1, static_cast<int>(std::ceil(L / FCell)));
        std::int64_t LastX = INT64_MIN, LastY = INT64_MIN;
        for (int S = 0; S <= Steps; ++S) {
            const double T = static_cast<double>(S) / Steps;
            const std::int64_t CX = Cell(A.X + (B.X - A.X) * T), CY = Cell(A.Y + (B.Y - A.Y) * T);
            if (CX == LastX && CY == LastY) continue;
            LastX = CX;
            LastY = CY;
            for (std::int64_t DX = -1; DX <= 1; ++DX)
                for (std::int64_t DY = -1; DY <= 1; ++DY) {
                    std::vector<TSegmentRef>& Bucket = FCells[CellKey(CX + DX, CY + DY)];
                    if (Bucket.empty() || Bucket.back().Owner != Ref.Owner || Bucket.back().Index != Ref.Index)
                        Bucket.push_back(Ref);
                }
        }
    }
    const std::vector<TSegmentRef>& Near(const TPointD& P) const {
        static const std::vector<TSegmentRef> None;
        const auto It = FCells.find(CellKey(Cell(P.X), Cell(P.Y)));
        return It == FCells.end() ? None : It->second;
    }

private:
    std::int64_t Cell(double V) const { return static_cast<std::int64_t>(std::floor(V / FCell)); }
    double FCell;
    std::unordered_map<std::int64_t, std::vector<TSegmentRef>> FCells;
};

// Side of the grid cells: about the spacing of the segments, never below the query distance.
double GridCell(const TBoundsD& Box, std::size_t Segments, double QueryDistance) {
    const double Area = std::max(Box.Width() * Box.Height(), 1.0);
    const double Spacing = std::sqrt(Area / static_cast<double>(std::max<std::size_t>(Segments, 1)));
    return std::max({Spacing, QueryDistance, 10.0 * GeometryEpsilon});
}

struct TUnionFind {
    std::vector<int> Up;
    explicit TUnionFind(std::size_t N) : Up(N) { std::iota(Up.begin(), Up.end(), 0); }
    int Find(int X) {
        while (Up[static_cast<std::size_t>(X)] != X) {
            Up[static_cast<std::size_t>(X)] = Up[static_cast<std::size_t>(Up[static_cast<std::size_t>(X)])];
            X = Up[static_cast<std::size_t>(X)];
        }
        return X;
    }
    void Join(int A, int B) {
        A = Find(A);
        B = Find(B);
        if (A != B) Up[static_cast<std::size_t>(std::max(A, B))] = std::min(A, B);
    }
};

std::size_t SegmentCount(const TPolygonD& P) {
    if (P.Points.size() < 2) return 0;
    return P.Closed ? P.Points.size() : P.Points.size() - 1;
}
const TPointD& SegEnd(const TPolygonD& P, std::size_t I) { return P.Points[(I + 1) % P.Points.size()]; }

// The piece without repeated points; Closed rings lose a last point equal to the first.
TPolygonD CleanPiece(const TPolygonD& In) {
    TPolygonD Out;
    Out.Closed = In.Closed;
    for (const TPointD& P : In.Points) {
        EnsureCoordinate(P);
        if (Out.Points.empty() || PointDistance(Out.Points.back(), P) > SamePointToleranceMM) Out.Points.push_back(P);
    }
    if (Out.Closed)
        while (Out.Points.size() > 1 && PointDistance(Out.Points.back(), Out.Points.front()) <= SamePointToleranceMM)
            Out.Points.pop_back();
    if (Out.Closed && Out.Points.size() < 3) Out.Closed = false;
    return Out;
}

double DistanceToPath(const TPointD& P, const TPolygonD& Path) {
    double Best = INFINITY;
    for (std::size_t I = 0; I < SegmentCount(Path); ++I)
        Best = std::min(Best, PointSegmentDistance(P, Path.Points[I], SegEnd(Path, I)));
    return Best;
}

// Every vertex of Inner and points along every side of it lie within Tolerance of Outer.
bool CoversAlongLength(const TPolygonD& Outer, const TPolygonD& Inner, double Tolerance) {
    for (std::size_t I = 0; I < SegmentCount(Inner); ++I) {
        const TPointD& A = Inner.Points[I];
        const TPointD& B = SegEnd(Inner, I);
        for (const double T : {0.0, 0.25, 0.5, 0.75, 1.0})
            if (DistanceToPath(A + (B - A) * T, Outer) > Tolerance) return false;
    }
    return SegmentCount(Inner) > 0;
}

double PathLength(const TPolygonD& P) {
    double L = 0;
    for (std::size_t I = 0; I < SegmentCount(P); ++I) L += PointDistance(P.Points[I], SegEnd(P, I));
    return L;
}

// Pieces lying along another piece over their whole length: a line drawn twice, or a short line on a
// longer one. The longer one stays (the first of two equal ones).
void FindDuplicates(const std::vector<TPolygonD>& P, const std::vector<bool>& Usable, const std::vector<bool>& Mark,
                    TLineworkResult& R, std::vector<bool>& Dropped) {
    const std::size_t N = P.size();
    std::vector<TBoundsD> Box(N);
    std::vector<double> Length(N);
    for (std::size_t I = 0; I < N; ++I) {
        Box[I] = PolygonBounds(P[I]);
        Length[I] = PathLength(P[I]);
    }
    std::vector<std::size_t> Order;
    for (std::size_t I = 0; I < N; ++I)
        if (Usable[I]) Order.push_back(I);
    std::sort(Order.begin(), Order.end(), [&](std::size_t A, std::size_t B) { return Box[A].MinX < Box[B].MinX; });
    const double Tol = DuplicateLineToleranceMM;
    for (std::size_t OI = 0; OI < Order.size(); ++OI) {
        const std::size_t A = Order[OI];
        for (std::size_t OJ = OI + 1; OJ < Order.size(); ++OJ) {
            const std::size_t B = Order[OJ];
            if (Box[B].MinX > Box[A].MaxX + Tol) break;
            if (Dropped[A]) break;
            if (Dropped[B] || Mark[A] != Mark[B] || !Box[A].Grown(Tol).Overlaps(Box[B])) continue;
            // The shorter one (the later of two equal ones) is the candidate.
            const bool AShorter = Length[A] < Length[B] || (Length[A] == Length[B] && A > B);
            const std::size_t Short = AShorter ? A : B, Long = AShorter ? B : A;
            if (!Box[Long].Grown(Tol).Contains(Box[Short])) continue;
            if (!CoversAlongLength(P[Long], P[Short], Tol)) continue;
            Dropped[Short] = true;
            R.Duplicates.push_back(static_cast<int>(Short));
            R.DuplicateOf.push_back(static_cast<int>(Long));
        }
    }
}

// Ends within the join tolerance meet at the first of them; an end that meets no other end but lies
// within the tolerance of another piece's side moves onto that side.
void JoinEnds(std::vector<TPolygonD>& P, const std::vector<bool>& Live, double Tol) {
    if (Tol <= 0) return;
    std::vector<std::pair<int, int>> Ends;  // piece, 0 start / 1 end
    TBoundsD All;
    std::size_t Segments = 0;
    for (std::size_t I = 0; I < P.size(); ++I) {
        if (!Live[I]) continue;
        for (const TPointD& Q : P[I].Points) All.Include(Q);
        Segments += SegmentCount(P[I]);
        if (P[I].Closed) continue;
        Ends.push_back({static_cast<int>(I), 0});
        Ends.push_back({static_cast<int>(I), 1});
    }
    auto EndPoint = [&](std::size_t E) -> TPointD& {
        TPolygonD& Path = P[static_cast<std::size_t>(Ends[E].first)];
        return Ends[E].second == 0 ? Path.Points.front() : Path.Points.back();
    };
    const double Cell = std::max(Tol, 10.0 * GeometryEpsilon);
    std::unordered_map<std::int64_t, std::vector<int>> Grid;
    auto C = [&](double V) { return static_cast<std::int64_t>(std::floor(V / Cell)); };
    for (std::size_t E = 0; E < Ends.size(); ++E) Grid[CellKey(C(EndPoint(E).X), C(EndPoint(E).Y))].push_back(static_cast<int>(E));
    TUnionFind Clusters(Ends.size());
    for (std::size_t E = 0; E < Ends.size(); ++E) {
        const TPointD Q = EndPoint(E);
        for (std::int64_t DX = -1; DX <= 1; ++DX)
            for (std::int64_t DY = -1; DY <= 1; ++DY) {
                const auto It = Grid.find(CellKey(C(Q.X) + DX, C(Q.Y) + DY));
                if (It == Grid.end()) continue;
                for (const int F : It->second)
                    if (static_cast<std::size_t>(F) > E && PointDistance(Q, EndPoint(static_cast<std::size_t>(F))) <= Tol)
                        Clusters.Join(static_cast<int>(E), F);
            }
    }
    std::vector<int> Size(Ends.size(), 0);
    for (std::size_t E = 0; E < Ends.size(); ++E) ++Size[static_cast<std::size_t>(Clusters.Find(static_cast<int>(E)))];
    std::vector<TPointD> Root(Ends.size());
    for (std::size_t E = 0; E < Ends.size(); ++E) Root[E] = EndPoint(E);
    for (std::size_t E = 0; E < Ends.size(); ++E) EndPoint(E) = Root[static_cast<std::size_t>(Clusters.Find(static_cast<int>(E)))];

    // Free ends onto a side within the tolerance (a T-junction drawn a little short).
    TSegmentGrid Sides(GridCell(All, Segments, Tol));
    for (std::size_t I = 0; I < P.size(); ++I)
        if (Live[I])
            for (std::size_t S = 0; S < SegmentCount(P[I]); ++S)
                Sides.Add(P[I].Points[S], SegEnd(P[I], S), {static_cast<int>(I), static_cast<int>(S)});
    for (std::size_t E = 0; E < Ends.size(); ++E) {
        if (Size[static_cast<std::size_t>(Clusters.Find(static_cast<int>(E)))] > 1) continue;
        TPointD& Q = EndPoint(E);
        const int Own = Ends[E].first;
        const std::size_t OwnSegments = SegmentCount(P[static_cast<std::size_t>(Own)]);
        const int Adjacent = Ends[E].second == 0 ? 0 : static_cast<int>(OwnSegments) - 1;
        double Best = Tol;
        TPointD Target = Q;
        bool Found = false;
        for (const TSegmentRef& Ref : Sides.Near(Q)) {
            if (Ref.Owner == Own && std::abs(Ref.Index - Adjacent) <= 1) continue;
            const TPolygonD& Path = P[static_cast<std::size_t>(Ref.Owner)];
            const TPointD& A = Path.Points[static_cast<std::size_t>(Ref.Index)];
            const TPointD& B = SegEnd(Path, static_cast<std::size_t>(Ref.Index));
            const double D = PointSegmentDistance(Q, A, B);
            if (D <= Best && D > 0) {
                const TPointD AB = B - A;
                const double L2 = AB.X * AB.X + AB.Y * AB.Y;
                const double T = L2 > 0 ? std::clamp(((Q.X - A.X) * AB.X + (Q.Y - A.Y) * AB.Y) / L2, 0.0, 1.0) : 0.0;
                Best = D;
                Target = A + AB * T;
                Found = true;
            }
        }
        if (Found) Q = Target;
    }
}

struct TFace {
    std::vector<TPointD> Shell;
    std::vector<std::vector<TPointD>> Holes;
    TBoundsD Box;
    double Area = 0;
    TPointD Inside;
    bool Defect = false;
    int Depth = 0;
};

double RingLength(const std::vector<TPointD>& R) {
    double L = 0;
    for (std::size_t I = 0; I < R.size(); ++I) L += PointDistance(R[I], R[(I + 1) % R.size()]);
    return L;
}

// A ring no larger than Size across, or whose mean width (twice its area over its length) is below a
// quarter of Size: a burn loop, a sliver of float noise.
bool IsDefectRing(const std::vector<TPointD>& R, double Size) {
    const TPolygonD P = MakePolygon(R, true);
    const TBoundsD B = PolygonBounds(P);
    if (std::max(B.Width(), B.Height()) <= Size) return true;
    const double L = RingLength(R);
    return L > 0 && 2.0 * std::fabs(PolygonSignedArea(P)) / L < Size / 4.0;
}

// Where the rings of a face that BuildRegion refuses touch: a vertex two rings share, or one ring
// passes twice (the noded rings meet in identical points); else the outline's first point.
TPointD TouchPoint(const TPolygonArray& Rings) {
    std::vector<std::pair<TPointD, std::size_t>> Seen;
    for (std::size_t R = 0; R < Rings.size(); ++R)
        for (const TPointD& Q : Rings[R].Points) Seen.push_back({Q, R});
    std::sort(Seen.begin(), Seen.end(), [](const auto& A, const auto& B) {
        return A.first.X != B.first.X ? A.first.X < B.first.X : A.first.Y < B.first.Y;
    });
    for (std::size_t I = 1; I < Seen.size(); ++I)
        if (Seen[I].first.X == Seen[I - 1].first.X && Seen[I].first.Y == Seen[I - 1].first.Y) return Seen[I].first;
    return Rings.front().Points.front();
}

}  // namespace

bool IsMarkLayer(const std::string& LayerName) {
    std::string Name;
    for (const char C : LayerName) Name += static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
    static const char* const Words[] = {"engrav", "grav", "etch", "score", "scoring", "mark", "scribe", "text",
                                        "kazı", "kazi", "yazı", "yazi", "işaret", "isaret"};
    // A word counts where a word of the name begins ("Engraving", "laser_mark", "Score lines"), not
    // inside another ("Landmark", "context").
    for (const char* W : Words)
        for (std::size_t At = Name.find(W); At != std::string::npos; At = Name.find(W, At + 1)) {
            const unsigned char Before = At == 0 ? ' ' : static_cast<unsigned char>(Name[At - 1]);
            if (At == 0 || !(std::isalnum(Before) || Before >= 0x80)) return true;
        }
    return false;
}

TLineworkResult BuildLinework(const std::vector<TLinePiece>& Pieces, const TLineworkOptions& Options) {
    const double Tol = Options.JoinTolerance;
    if (!std::isfinite(Tol) || Tol < MinJoinToleranceMM || Tol > MaxJoinToleranceMM)
        throw EGeometryError(LineworkJoinToleranceMessage);
    if (!std::isfinite(Options.DefectSize) || Options.DefectSize < 0)
        throw EGeometryError(DefectSizeMessage);
    TLineworkResult R;
    const std::size_t N = Pieces.size();
    std::vector<TPolygonD> P(N);
    std::vector<bool> Live(N, false);
    for (std::size_t I = 0; I < N; ++I) {
        P[I] = CleanPiece(Pieces[I].Path);
        Live[I] = P[I].Points.size() >= 2;
    }
    std::vector<bool> Mark(N), Cut(N);
    for (std::size_t I = 0; I < N; ++I) {
        Mark[I] = Pieces[I].Mark;
        Cut[I] = Live[I] && !Mark[I];
    }
    JoinEnds(P, Cut, Tol);
    for (std::size_t I = 0; I < N; ++I) {
        if (!Live[I]) continue;
        P[I] = CleanPiece(P[I]);
        Live[I] = P[I].Points.size() >= 2;
    }
    // Duplicates once the ends have met: a line drawn again a little off lies on the first one now.
    std::vector<bool> Dropped(N, false);
    FindDuplicates(P, Live, Mark, R, Dropped);
    for (std::size_t I = 0; I < N; ++I) Live[I] = Live[I] && !Dropped[I];

    // Node the linework on a fine grid (coincident sides become one, crossings and touches become
    // nodes) and polygonize it.
    TGeos G;
    std::vector<GEOSGeometry*> Lines;
    auto FreeLines = [&] {
        for (GEOSGeometry* L : Lines) GEOSGeom_destroy_r(G.H, L);
        Lines.clear();
    };
    // The pieces go to the noder in a fixed shuffled order: its index of vertices is a k-d tree, which
    // drawings of regular arrays (parts in rows and columns, read in order) would otherwise build as a
    // list, at a cost that grows with the square of the vertices.
    std::vector<std::size_t> Order(N);
    for (std::size_t I = 0; I < N; ++I) Order[I] = I;
    std::mt19937_64 Shuffle(0x7e55a7a9);
    for (std::size_t I = N; I > 1; --I) std::swap(Order[I - 1], Order[Shuffle() % I]);
    for (const std::size_t I : Order) {
        if (!Live[I] || Pieces[I].Mark) continue;
        const std::size_t Count = P[I].Points.size() + (P[I].Closed ? 1 : 0);
        GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(G.H, static_cast<unsigned int>(Count), 2);
        for (std::size_t K = 0; K < Count; ++K) {
            const TPointD& Q = P[I].Points[K % P[I].Points.size()];
            GEOSCoordSeq_setXY_r(G.H, Seq, static_cast<unsigned int>(K), Q.X, Q.Y);
        }
        GEOSGeometry* L = Seq ? GEOSGeom_createLineString_r(G.H, Seq) : nullptr;
        if (!L) {
            FreeLines();
            throw EGeometryError(PolygonizeFailedMessage);
        }
        Lines.push_back(L);
    }
    std::vector<TFace> Faces;
    std::vector<std::vector<TPointD>> Edges;  // the noded linework: each edge lies along its pieces
    if (!Lines.empty()) {
        TGeom Multi = Own(G, GEOSGeom_createCollection_r(G.H, GEOS_MULTILINESTRING, Lines.data(),
                                                         static_cast<unsigned int>(Lines.size())));
        Lines.clear();
        TGeom Noded = Own(G, GEOSUnaryUnionPrec_r(G.H, Multi.get(), NodingGridMM));
        for (int I = 0, Count = GEOSGetNumGeometries_r(G.H, Noded.get()); I < Count; ++I) {
            std::vector<TPointD> Edge = RingPoints(G, GEOSGetGeometryN_r(G.H, Noded.get(), I));
            if (Edge.size() >= 2) Edges.push_back(std::move(Edge));
        }
        GEOSGeometry *Cuts = nullptr, *Dangles = nullptr, *Invalid = nullptr;
        TGeom Polygons = Own(G, GEOSPolygonize_full_r(G.H, Noded.get(), &Cuts, &Dangles, &Invalid));
        TGeom OwnCuts(Cuts, TGeomDeleter{G.H}), OwnDangles(Dangles, TGeomDeleter{G.H}), OwnInvalid(Invalid, TGeomDeleter{G.H});
        const int Count = GEOSGetNumGeometries_r(G.H, Polygons.get());
        for (int I = 0; I < Count; ++I) {
            const GEOSGeometry* Poly = GEOSGetGeometryN_r(G.H, Polygons.get(), I);
            TFace F;
            F.Shell = RingPoints(G, GEOSGetExteriorRing_r(G.H, Poly));
            if (F.Shell.size() < 3) continue;
            const int Holes = GEOSGetNumInteriorRings_r(G.H, Poly);
            for (int K = 0; K < Holes; ++K) F.Holes.push_back(RingPoints(G, GEOSGetInteriorRingN_r(G.H, Poly, K)));
            F.Box = PolygonBounds(MakePolygon(F.Shell, true));
            F.Area = std::fabs(PolygonSignedArea(MakePolygon(F.Shell, true)));
            F.Defect = IsDefectRing(F.Shell, Options.DefectSize);
            TGeom Where = Own(G, GEOSPointOnSurface_r(G.H, Poly));
            GEOSGeomGetX_r(G.H, Where.get(), &F.Inside.X);
            GEOSGeomGetY_r(G.H, Where.get(), &F.Inside.Y);
            Faces.push_back(std::move(F));
        }
    }

    // Depth: the number of other faces whose outline holds the face's inner point. Candidates are the
    // faces whose box holds the point, from an R-tree of the boxes (a sheet of parts in rows and
    // columns has a hundred thousand faces; trying every pair would take hours).
    std::vector<std::size_t> ByMinX;
    for (std::size_t I = 0; I < Faces.size(); ++I)
        if (!Faces[I].Defect) ByMinX.push_back(I);
        else ++R.DefectsRemoved;
    std::sort(ByMinX.begin(), ByMinX.end(), [&](std::size_t A, std::size_t B) { return Faces[A].Box.MinX < Faces[B].Box.MinX; });
    std::vector<TPolygonD> Shells(Faces.size());
    for (std::size_t I = 0; I < Faces.size(); ++I) Shells[I] = MakePolygon(Faces[I].Shell, true);
    if (!ByMinX.empty()) {
        struct TTreeDeleter {
            GEOSContextHandle_t H;
            void operator()(GEOSSTRtree* T) const { GEOSSTRtree_destroy_r(H, T); }
        };
        std::unique_ptr<GEOSSTRtree, TTreeDeleter> Tree(GEOSSTRtree_create_r(G.H, 10), TTreeDeleter{G.H});
        if (!Tree) throw EGeometryError(PolygonizeFailedMessage);
        std::vector<TGeom> Boxes;
        Boxes.reserve(ByMinX.size());
        for (std::size_t& I : ByMinX) {
            const TBoundsD& B = Faces[I].Box;
            Boxes.push_back(Own(G, GEOSGeom_createRectangle_r(G.H, B.MinX, B.MinY, B.MaxX, B.MaxY)));
            GEOSSTRtree_insert_r(G.H, Tree.get(), Boxes.back().get(), &I);
        }
        std::vector<std::size_t> Found;
        auto Collect = [](void* Item, void* Into) {
            static_cast<std::vector<std::size_t>*>(Into)->push_back(*static_cast<std::size_t*>(Item));
        };
        for (const std::size_t I : ByMinX) {
            const TPointD Q = Faces[I].Inside;
            TGeom Probe = Own(G, GEOSGeom_createPointFromXY_r(G.H, Q.X, Q.Y));
            Found.clear();
            GEOSSTRtree_query_r(G.H, Tree.get(), Probe.get(), Collect, &Found);
            for (const std::size_t J : Found) {
                if (J == I || !Faces[J].Box.Contains(Q) || Faces[J].Area <= Faces[I].Area) continue;
                if (PointInPolygon(Q, Shells[J]) == plInside) ++Faces[I].Depth;
            }
        }
    }

    // Parts: faces at even depth, without their defect holes.
    std::vector<int> FaceOfPart;
    for (const std::size_t I : ByMinX) {
        const TFace& F = Faces[I];
        if (F.Depth % 2 != 0) continue;
        TPolygonArray Rings = {MakePolygon(F.Shell, true)};
        bool Repaired = false;
        for (const std::vector<TPointD>& H : F.Holes) {
            if (H.size() < 3 || IsDefectRing(H, Options.DefectSize)) {
                Repaired = true;
                ++R.DefectsRemoved;
                continue;
            }
            Rings.push_back(MakePolygon(H, true));
        }
        TLineworkPart Part;
        Part.Position = F.Shell.front();
        try {
            Part.Region = BuildRegion(Rings);
        } catch (const EGeometryError&) {
            // Outlines touching at a point (a hole meeting the edge at a corner): the region shrunk by
            // a hair, far below any tolerance, keeps them apart.
            try {
                Part.Region = ErodedRegion(Rings, TouchSeparationMM);
                Repaired = true;
            } catch (const EGeometryError&) {
                R.Faults.push_back({TouchPoint(Rings), {}});
                continue;
            }
        }
        if (Repaired) R.RepairedParts.push_back(static_cast<int>(R.Parts.size()));
        R.Parts.push_back(std::move(Part));
        FaceOfPart.push_back(static_cast<int>(I));
    }
    // Parts in reading order: top to bottom, left to right, as a person lists them.
    {
        std::vector<std::size_t> Order(R.Parts.size());
        std::iota(Order.begin(), Order.end(), std::size_t{0});
        std::vector<TBoundsD> Boxes(R.Parts.size());
        for (std::size_t I = 0; I < R.Parts.size(); ++I) Boxes[I] = RegionBounds(R.Parts[I].Region);
        std::stable_sort(Order.begin(), Order.end(), [&](std::size_t A, std::size_t B) {
            if (Boxes[A].MaxY != Boxes[B].MaxY) return Boxes[A].MaxY > Boxes[B].MaxY;
            return Boxes[A].MinX < Boxes[B].MinX;
        });
        std::vector<TLineworkPart> Sorted;
        std::vector<int> NewIndex(R.Parts.size());
        for (std::size_t K = 0; K < Order.size(); ++K) {
            NewIndex[Order[K]] = static_cast<int>(K);
            Sorted.push_back(std::move(R.Parts[Order[K]]));
        }
        R.Parts = std::move(Sorted);
        for (int& Index : R.RepairedParts) Index = NewIndex[static_cast<std::size_t>(Index)];
        std::sort(R.RepairedParts.begin(), R.RepairedParts.end());
    }

    // Pieces to parts: a piece with a side on a part's boundary bounds it; a piece bounding none that
    // lies in a part's material is a mark of that part.
    const double Near = Tol + 2.0 * NodingGridMM + SamePointToleranceMM;
    TBoundsD All;
    std::size_t Segments = 0;
    std::vector<TBoundsD> PartBox(R.Parts.size());
    for (std::size_t K = 0; K < R.Parts.size(); ++K) {
        PartBox[K] = RegionBounds(R.Parts[K].Region);
        All.Unite(PartBox[K]);
        for (const TPolygonContour& C : R.Parts[K].Region.Contours) Segments += SegmentCount(C.Polygon);
    }
    struct TBoundarySide {
        TPointD A, B;
        int Part;
        int Contour;
    };
    std::vector<TBoundarySide> Sides;
    Sides.reserve(Segments);
    TSegmentGrid Boundary(GridCell(All, Segments, Near));
    for (std::size_t K = 0; K < R.Parts.size(); ++K)
        for (std::size_t CI = 0; CI < R.Parts[K].Region.Contours.size(); ++CI) {
            const TPolygonD& C = R.Parts[K].Region.Contours[CI].Polygon;
            for (std::size_t S = 0; S < SegmentCount(C); ++S) {
                Sides.push_back({C.Points[S], SegEnd(C, S), static_cast<int>(K), static_cast<int>(CI)});
                Boundary.Add(Sides.back().A, Sides.back().B, {static_cast<int>(K), static_cast<int>(Sides.size() - 1)});
            }
        }
    auto OnBoundaryOf = [&](const TPointD& Q, std::vector<int>& Parts) {
        Parts.clear();
        for (const TSegmentRef& Ref : Boundary.Near(Q)) {
            const TBoundarySide& Side = Sides[static_cast<std::size_t>(Ref.Index)];
            if (std::find(Parts.begin(), Parts.end(), Side.Part) != Parts.end()) continue;
            if (PointSegmentDistance(Q, Side.A, Side.B) <= Near) Parts.push_back(Side.Part);
        }
    };
    auto Holds = [&](std::size_t K, const TPointD& Q) {
        if (!PartBox[K].Grown(Near).Contains(Q)) return false;
        // On the boundary is the common answer for drawn lines, and the grid gives it at once.
        std::vector<int> On;
        OnBoundaryOf(Q, On);
        if (std::find(On.begin(), On.end(), static_cast<int>(K)) != On.end()) return true;
        return PointInRegion(Q, R.Parts[K].Region) != plOutside;
    };
    // The contours each cut piece runs along, edge by edge of the noded linework: an edge lies along
    // the pieces it came from and on the contours that pass through its middle (noding made a node
    // wherever anything else meets it, so nothing else passes there). A drawn segment may run along
    // several parts one after another (a side of a panel cut in four by a cross), so the test is
    // made on the edges, not on the drawn segments.
    std::vector<std::vector<std::pair<int, int>>> PieceContours(N);  // part, contour
    {
        // Within the noding grid, and the hair a face with touching outlines was shrunk by.
        const double OnEdge = 10.0 * NodingGridMM + 2.0 * TouchSeparationMM;
        std::size_t PieceSegments = 0;
        for (std::size_t I = 0; I < N; ++I)
            if (Live[I] && !Pieces[I].Mark) PieceSegments += SegmentCount(P[I]);
        TSegmentGrid Drawn(GridCell(All, PieceSegments, OnEdge));
        for (std::size_t I = 0; I < N; ++I)
            if (Live[I] && !Pieces[I].Mark)
                for (std::size_t S = 0; S < SegmentCount(P[I]); ++S)
                    Drawn.Add(P[I].Points[S], SegEnd(P[I], S), {static_cast<int>(I), static_cast<int>(S)});
        for (const std::vector<TPointD>& Edge : Edges) {
            double Half = 0;
            for (std::size_t K = 1; K < Edge.size(); ++K) Half += PointDistance(Edge[K - 1], Edge[K]);
            Half /= 2;
            TPointD Middle = Edge.front();
            for (std::size_t K = 1; K < Edge.size(); ++K) {
                const double L = PointDistance(Edge[K - 1], Edge[K]);
                if (L >= Half && L > 0) {
                    Middle = Edge[K - 1] + (Edge[K] - Edge[K - 1]) * (Half / L);
                    break;
                }
                Half -= L;
            }
            std::vector<std::pair<int, int>> On;
            for (const TSegmentRef& Ref : Boundary.Near(Middle)) {
                const TBoundarySide& Side = Sides[static_cast<std::size_t>(Ref.Index)];
                if (PointSegmentDistance(Middle, Side.A, Side.B) <= OnEdge) On.push_back({Side.Part, Side.Contour});
            }
            if (On.empty()) continue;
            for (const TSegmentRef& Ref : Drawn.Near(Middle)) {
                const TPolygonD& Path = P[static_cast<std::size_t>(Ref.Owner)];
                const std::size_t S = static_cast<std::size_t>(Ref.Index);
                if (PointSegmentDistance(Middle, Path.Points[S], SegEnd(Path, S)) > OnEdge) continue;
                auto& Mine = PieceContours[static_cast<std::size_t>(Ref.Owner)];
                for (const auto& C : On)
                    if (std::find(Mine.begin(), Mine.end(), C) == Mine.end()) Mine.push_back(C);
            }
        }
    }

    for (std::size_t I = 0; I < N; ++I) {
        if (Dropped[I]) continue;
        if (P[I].Points.empty()) {
            R.LeftOut.push_back(static_cast<int>(I));
            continue;
        }
        // A piece shrunk to a point bounds nothing; it goes with the part it lies on, like a mark.
        const TPolygonD& Path = P[I];
        std::vector<int> Bounds;
        for (const auto& [K, C] : PieceContours[I])
            if (std::find(Bounds.begin(), Bounds.end(), K) == Bounds.end()) Bounds.push_back(K);
        if (!Bounds.empty()) {
            for (const int K : Bounds) R.Parts[static_cast<std::size_t>(K)].Boundary.push_back(static_cast<int>(I));
            continue;
        }
        int Owner = -1;
        const TBoundsD B = PolygonBounds(Path);
        for (std::size_t K = 0; K < R.Parts.size() && Owner < 0; ++K) {
            if (!PartBox[K].Grown(Near).Contains(B)) continue;
            bool All = true;
            for (std::size_t S = 0; S < Path.Points.size() && All; ++S) All = Holds(K, Path.Points[S]);
            for (std::size_t S = 0; S < SegmentCount(Path) && All; ++S) All = Holds(K, (Path.Points[S] + SegEnd(Path, S)) * 0.5);
            if (All) Owner = static_cast<int>(K);
        }
        if (Owner >= 0) R.Parts[static_cast<std::size_t>(Owner)].Marks.push_back(static_cast<int>(I));
        else R.LeftOut.push_back(static_cast<int>(I));
    }
    // A part can be drawn by copying the pieces lying wholly on it (on its boundary, in its material,
    // or within a defect of its boundary) when they cover its contours; a contour they leave uncovered
    // (a line shared with another part, drawn as part of a longer one) is drawn as an outline.
    auto LiesOn = [&](std::size_t K, const TPointD& Q) {
        if (Holds(K, Q)) return true;
        for (const TPolygonContour& C : R.Parts[K].Region.Contours)
            if (DistanceToPath(Q, C.Polygon) <= Options.DefectSize + Near) return true;
        return false;
    };
    TSegmentGrid PieceSides(GridCell(All, Segments, Near));
    for (std::size_t I = 0; I < N; ++I)
        if (Live[I] && !Dropped[I])
            for (std::size_t S = 0; S < SegmentCount(P[I]); ++S)
                PieceSides.Add(P[I].Points[S], SegEnd(P[I], S), {static_cast<int>(I), static_cast<int>(S)});
    for (std::size_t K = 0; K < R.Parts.size(); ++K) {
        TLineworkPart& Part = R.Parts[K];
        std::vector<int> Whole;
        for (const int Piece : Part.Boundary) {
            const TPolygonD& Path = P[static_cast<std::size_t>(Piece)];
            bool On = true;
            for (std::size_t S = 0; S < Path.Points.size() && On; ++S) On = LiesOn(K, Path.Points[S]);
            for (std::size_t S = 0; S < SegmentCount(Path) && On; ++S) On = LiesOn(K, (Path.Points[S] + SegEnd(Path, S)) * 0.5);
            if (On) Whole.push_back(Piece);
        }
        std::sort(Whole.begin(), Whole.end());
        auto Covered = [&](const TPointD& Q) {
            for (const TSegmentRef& Ref : PieceSides.Near(Q))
                if (std::binary_search(Whole.begin(), Whole.end(), Ref.Owner)) {
                    const TPolygonD& Path = P[static_cast<std::size_t>(Ref.Owner)];
                    if (PointSegmentDistance(Q, Path.Points[static_cast<std::size_t>(Ref.Index)],
                                             SegEnd(Path, static_cast<std::size_t>(Ref.Index))) <= Near)
                        return true;
                }
            return false;
        };
        for (std::size_t C = 0; C < Part.Region.Contours.size(); ++C) {
            const TPolygonD& Ring = Part.Region.Contours[C].Polygon;
            bool Drawn = true;
            for (std::size_t S = 0; S < SegmentCount(Ring) && Drawn; ++S)
                Drawn = Covered(Ring.Points[S]) && Covered((Ring.Points[S] + SegEnd(Ring, S)) * 0.5);
            if (!Drawn) Part.SharedContours.push_back(static_cast<int>(C));
        }
        Part.SharesPieces = !Part.SharedContours.empty();
        // Whole pieces on the covered contours are the part's own: the contours each piece runs
        // along are known from the noded edges.
        for (const int Piece : Whole) {
            bool Own = true;
            for (const auto& [On, C] : PieceContours[static_cast<std::size_t>(Piece)])
                Own = Own && !(On == static_cast<int>(K) &&
                               std::binary_search(Part.SharedContours.begin(), Part.SharedContours.end(), C));
            if (Own) Part.OwnPieces.push_back(Piece);
        }
    }
    // A fault names the pieces near its outline.
    for (TLineworkFault& F : R.Faults)
        for (std::size_t I = 0; I < N; ++I)
            if (Live[I] && DistanceToPath(F.Position, P[I]) <= Near) F.Pieces.push_back(static_cast<int>(I));
    return R;
}

}  // namespace tess
