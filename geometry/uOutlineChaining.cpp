/*
 * Turns loose drawn pieces into closed outlines and tells from their nesting which are parts and
 * which are holes. ChainOutlines drops pieces covered by others, clusters the ends of the open
 * ones and walks the paired ends into contours and open chains. NestOutlines sorts contours by
 * area, finds the nearest container of each and derives depths, parts, holes and path owners.
 * HoleShapeOwners runs a similar search between whole regions. Results refer to the inputs by
 * index. Junctions end the chaining early and crossings end the nesting early, so check those
 * lists before using contours or parts.
 */
#include "geometry/uOutlineChaining.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include "geometry/uPolygon.h"
#include "geometry/uTolerances.h"

namespace tess {

namespace {

// Smallest side of the grid cells that bucket chain ends for joining (mm).
constexpr double MinEndCellMM = 10.0 * GeometryEpsilon;

double PathLength(const TPolygonD& P) {
    double L = 0.0;
    for (std::size_t I = 1; I < P.Points.size(); ++I) L += PointDistance(P.Points[I - 1], P.Points[I]);
    // The closing edge is implied by the flag and not stored: a 10 by 10 square given as four
    // points measures 40, not 30.
    if (P.Closed && P.Points.size() > 1) L += PointDistance(P.Points.back(), P.Points.front());
    return L;
}

// Distance from P to the polyline (or closed ring) Path.
double DistanceToPath(const TPointD& P, const TPolygonD& Path) {
    const auto& V = Path.Points;
    // An infinite distance fails every tolerance test, so a path without points covers nothing.
    if (V.empty()) return INFINITY;
    if (V.size() == 1) return PointDistance(P, V[0]);
    double Best = INFINITY;
    for (std::size_t I = 1; I < V.size(); ++I) Best = std::min(Best, PointSegmentDistance(P, V[I - 1], V[I]));
    if (Path.Closed) Best = std::min(Best, PointSegmentDistance(P, V.back(), V.front()));
    return Best;
}

// Every vertex of Inner and the middle of every edge of Inner lie within Tolerance of Outer.
bool Covers(const TPolygonD& Outer, const TPolygonD& Inner, double Tolerance) {
    const auto& V = Inner.Points;
    for (std::size_t I = 0; I < V.size(); ++I) {
        if (DistanceToPath(V[I], Outer) > Tolerance) return false;
        const std::size_t N = I + 1 < V.size() ? I + 1 : (Inner.Closed ? 0 : V.size());
        if (N < V.size()) {
            // Vertices alone are not enough. With Outer a U through (0,0), (0,10), (10,10), (10,0)
            // and Inner the line (0,0)-(10,0), both ends lie on Outer, but the middle (5,0) is 5
            // away from it.
            const TPointD M{(V[I].X + V[N].X) / 2, (V[I].Y + V[N].Y) / 2};
            if (DistanceToPath(M, Outer) > Tolerance) return false;
        }
    }
    // The loop passes trivially for an empty Inner; this makes it count as not covered.
    return !V.empty();
}

// Disjoint sets of the numbers 0 to N-1. A root is its own Up entry, and two numbers are in one
// set when Find returns the same root for both.
struct TUnionFind {
    std::vector<int> Up;
    explicit TUnionFind(int N) : Up(static_cast<std::size_t>(N)) { std::iota(Up.begin(), Up.end(), 0); }
    int Find(int X) {
        while (Up[static_cast<std::size_t>(X)] != X) {
            // Points X at its grandparent on the way up, which shortens later searches without
            // changing any root.
            Up[static_cast<std::size_t>(X)] = Up[static_cast<std::size_t>(Up[static_cast<std::size_t>(X)])];
            X = Up[static_cast<std::size_t>(X)];
        }
        return X;
    }
    // Links root to root, so joining two members of one set again changes nothing.
    void Join(int A, int B) { Up[static_cast<std::size_t>(Find(A))] = Find(B); }
};

// X fills the high half and Y the low half; the mask keeps the sign bits of a negative Y out of X.
// Cells that wrap onto one key only add candidates, since the caller measures the real distance.
std::int64_t CellKey(std::int64_t X, std::int64_t Y) { return (X << 32) ^ (Y & 0xffffffffLL); }

// The signs must be strictly opposite on both segments, so a touch at an end or a collinear
// overlap gives a zero and is no crossing. (0,0)-(10,0) and (5,-5)-(5,5) cross; with the second
// one ending at (5,0) they do not.
bool SegmentsCross(const TPointD& A, const TPointD& B, const TPointD& C, const TPointD& D) {
    const double D1 = Cross(A, B, C), D2 = Cross(A, B, D), D3 = Cross(C, D, A), D4 = Cross(C, D, B);
    return ((D1 > 0 && D2 < 0) || (D1 < 0 && D2 > 0)) && ((D3 > 0 && D4 < 0) || (D3 < 0 && D4 > 0));
}

// A proper crossing of an edge of A with an edge of B; Where receives a point near it.
bool EdgesCross(const TPolygonD& A, const TPolygonD& B, TPointD& Where) {
    const auto& P = A.Points;
    const auto& Q = B.Points;
    const TBoundsD BB = PolygonBounds(B);
    for (std::size_t I = 0; I < P.size(); ++I) {
        const TPointD& A1 = P[I];
        const TPointD& A2 = P[(I + 1) % P.size()];
        // Both outlines are taken as closed rings. An edge of A wholly to one side of B's box
        // cannot cross B, which spares the inner loop.
        if (std::max(A1.X, A2.X) < BB.MinX || std::min(A1.X, A2.X) > BB.MaxX || std::max(A1.Y, A2.Y) < BB.MinY ||
            std::min(A1.Y, A2.Y) > BB.MaxY)
            continue;
        for (std::size_t J = 0; J < Q.size(); ++J) {
            const TPointD& B1 = Q[J];
            const TPointD& B2 = Q[(J + 1) % Q.size()];
            if (SegmentsCross(A1, A2, B1, B2)) {
                Where = A1;
                return true;
            }
        }
    }
    return false;
}

// Outcome of Relate. Inside allows vertices on the other's boundary. The smaller contour must be
// passed first: a Big lying within Small is reported as crossing, not as inside.
enum TRelation { rnApart, rnInside, rnCrossing };

// Where the smaller contour Small lies relative to Big.
TRelation Relate(const TPolygonD& Small, const TBoundsD& SmallBox, const TPolygonD& Big, const TBoundsD& BigBox,
                 TPointD& Where) {
    if (!SmallBox.Overlaps(BigBox)) return rnApart;
    int In = 0, Out = 0;
    TPointD OutPoint, InPoint;
    // Vertices on Big's boundary count for neither side, so contours that merely touch are judged
    // by their remaining vertices.
    for (const TPointD& P : Small.Points) {
        const int L = PointInPolygon(P, Big);
        if (L == plInside) {
            if (In++ == 0) InPoint = P;
        } else if (L == plOutside) {
            if (Out++ == 0) OutPoint = P;
        }
    }
    if (In > 0 && Out > 0) {
        Where = OutPoint;
        return rnCrossing;
    }
    if (In == 0 && Out == 0) {  // every vertex on the other's boundary: the same outline twice
        Where = Small.Points.front();
        return rnCrossing;
    }
    if (Out == 0) {
        // No vertex outside does not yet mean inside. If Big is a U with arms at X 0 to 2 and 8 to
        // 10, a Small with vertices in both arms has an edge from (1,9) to (9,9) that leaves
        // through the walls.
        if (EdgesCross(Small, Big, Where)) return rnCrossing;
        return rnInside;
    }
    // No vertex of Small is inside Big here, yet they may still overlap: Big can push a corner
    // into Small.
    for (const TPointD& P : Big.Points)
        if (PointInPolygon(P, Small) == plInside) {
            Where = P;
            return rnCrossing;
        }
    // Two long bars laid as a plus sign have no vertex inside each other, so only the edge test
    // finds them.
    if (EdgesCross(Small, Big, Where)) return rnCrossing;
    return rnApart;
}

}  // namespace

// Duplicates must go before ends are clustered: a square of four lines with one side drawn twice
// would have three ends at two of its corners and be reported as junctions. A cluster of one end
// is dangling, two ends are a joint, three or more a junction. With a junction the result holds no
// contours and no open chains, but the duplicates stay listed.
TChainResult ChainOutlines(const std::vector<TOutlinePiece>& Pieces, double JoinTolerance) {
    if (!std::isfinite(JoinTolerance) || JoinTolerance < 0)
        throw EGeometryError("Birleştirme toleransı sıfır veya pozitif bir sayı olmalıdır.");
    TChainResult R;
    const int N = static_cast<int>(Pieces.size());
    auto Piece = [&](int I) -> const TPolygonD& { return Pieces[static_cast<std::size_t>(I)].Path; };

    // Duplicates: the longer piece is kept, of equal ones the first.
    std::vector<int> Order(static_cast<std::size_t>(N));
    std::iota(Order.begin(), Order.end(), 0);
    std::vector<double> Length(static_cast<std::size_t>(N));
    std::vector<TBoundsD> Box(static_cast<std::size_t>(N));
    for (int I = 0; I < N; ++I) {
        Length[static_cast<std::size_t>(I)] = PathLength(Piece(I));
        Box[static_cast<std::size_t>(I)] = PolygonBounds(Piece(I));
    }
    // The floor lets duplicates and repeated closing points be recognized despite rounding when
    // JoinTolerance is zero. The joining of ends below uses JoinTolerance itself.
    const double Slack = std::max(JoinTolerance, GeometryEpsilon);
    std::stable_sort(Order.begin(), Order.end(), [&](int A, int B) {
        const double LA = Length[static_cast<std::size_t>(A)], LB = Length[static_cast<std::size_t>(B)];
        if (std::fabs(LA - LB) > 2 * Slack) return LA > LB;
        return false;
    });
    std::vector<bool> Dropped(static_cast<std::size_t>(N), false);
    std::vector<int> Kept;
    for (const int I : Order) {
        // An empty piece is dropped without being listed as a duplicate. The steps below read the
        // front and back point of open pieces, so it must not reach them.
        if (Piece(I).Points.empty()) {
            Dropped[static_cast<std::size_t>(I)] = true;
            continue;
        }
        int Cover = -1;
        for (const int K : Kept) {
            // A covered piece cannot reach more than Slack beyond its cover's box, so this cheap
            // test rules out most pairs without measuring distances.
            if (!Box[static_cast<std::size_t>(K)].Grown(Slack).Contains(Box[static_cast<std::size_t>(I)])) continue;
            if (Covers(Piece(K), Piece(I), Slack)) {
                Cover = K;
                break;
            }
        }
        if (Cover >= 0) {
            Dropped[static_cast<std::size_t>(I)] = true;
            // The two lists grow together, so equal positions belong to the same pair.
            R.Duplicates.push_back(I);
            R.DuplicateOf.push_back(Cover);
        } else {
            Kept.push_back(I);
        }
    }

    // Closed pieces are contours by themselves; the ends of the open ones are clustered.
    std::vector<int> Open;
    for (int I = 0; I < N; ++I) {
        if (Dropped[static_cast<std::size_t>(I)]) continue;
        const TPolygonD& P = Piece(I);
        if (P.Closed) {
            TOutlineChain C;
            C.Path = P;
            // Closed already implies the last edge; a repeated first point would add an edge of
            // almost no length.
            if (C.Path.Points.size() > 1 && PointDistance(C.Path.Points.front(), C.Path.Points.back()) <= Slack)
                C.Path.Points.pop_back();
            C.Pieces = {I};
            C.Reversed = {false};
            R.Contours.push_back(std::move(C));
        } else {
            Open.push_back(I);
        }
    }
    // Ends are numbered by position in Open, not in Pieces: entry K has its front as 2K and its
    // back as 2K+1. So E / 2 gives the entry, E ^ 1 the opposite end, and an odd E a back end;
    // Open[3] has ends 6 and 7.
    const int Ends = 2 * static_cast<int>(Open.size());
    auto EndPoint = [&](int E) -> const TPointD& {
        const TPolygonD& P = Piece(Open[static_cast<std::size_t>(E / 2)]);
        return (E % 2 == 0) ? P.Points.front() : P.Points.back();
    };
    TUnionFind Clusters(Ends);
    // A cell is at least as wide as the tolerance, so ends that meet lie in the same or adjoining
    // cells and the 3 by 3 search finds them.
    const double Cell = std::max(Slack, MinEndCellMM);
    std::unordered_map<std::int64_t, std::vector<int>> Grid;
    auto CellOf = [&](double V) { return static_cast<std::int64_t>(std::floor(V / Cell)); };
    for (int E = 0; E < Ends; ++E) {
        const TPointD& P = EndPoint(E);
        const std::int64_t CX = CellOf(P.X), CY = CellOf(P.Y);
        for (std::int64_t DX = -1; DX <= 1; ++DX)
            for (std::int64_t DY = -1; DY <= 1; ++DY) {
                auto It = Grid.find(CellKey(CX + DX, CY + DY));
                if (It == Grid.end()) continue;
                // Only ends entered earlier are in the grid. Meeting carries over: at tolerance
                // 0.01, ends at X 0, 0.009 and 0.018 form one cluster although the outer two are
                // 0.018 apart.
                for (const int O : It->second)
                    if (PointDistance(P, EndPoint(O)) <= JoinTolerance) Clusters.Join(E, O);
            }
        Grid[CellKey(CX, CY)].push_back(E);
    }
    std::unordered_map<int, std::vector<int>> Members;
    for (int E = 0; E < Ends; ++E) Members[Clusters.Find(E)].push_back(E);
    std::vector<int> Partner(static_cast<std::size_t>(Ends), -1);
    for (auto& [Root, List] : Members) {
        if (List.size() >= 3) {
            TOutlineJunction J;
            J.Point = EndPoint(List.front());
            std::sort(List.begin(), List.end());
            // A piece with both ends in the cluster is listed twice.
            for (const int E : List) J.Pieces.push_back(Open[static_cast<std::size_t>(E / 2)]);
            R.Junctions.push_back(std::move(J));
        } else if (List.size() == 2) {
            // The two ends may belong to one piece, which then becomes a contour by itself.
            Partner[static_cast<std::size_t>(List[0])] = List[1];
            Partner[static_cast<std::size_t>(List[1])] = List[0];
        }
    }
    if (!R.Junctions.empty()) {
        // The map yields clusters in no fixed order, so the junctions are sorted by their piece
        // lists.
        std::sort(R.Junctions.begin(), R.Junctions.end(),
                  [](const TOutlineJunction& A, const TOutlineJunction& B) { return A.Pieces < B.Pieces; });
        // Closed pieces were stored above; clearing them leaves no partial set of contours beside
        // the junctions.
        R.Contours.clear();
        return R;
    }

    // Walk every chain from one of its dangling ends, or around its cycle.
    std::vector<bool> Visited(Open.size(), false);
    // Each round yields one whole chain. The first inner loop goes backward from the front of
    // Start to find where to enter; the second goes forward and collects the points.
    for (std::size_t Start = 0; Start < Open.size(); ++Start) {
        if (Visited[Start]) continue;
        int Entry = static_cast<int>(2 * Start);
        bool Cycle = false;
        for (int Cur = Entry;;) {
            const int O = Partner[static_cast<std::size_t>(Cur)];
            if (O < 0) {
                Entry = Cur;
                break;
            }
            if (static_cast<std::size_t>(O / 2) == Start) {
                Cycle = true;
                Entry = static_cast<int>(2 * Start);
                break;
            }
            // Crosses the neighbour to its other end. If end 0 meets end 3, O is 3 and Cur becomes
            // 2; if 2 has no partner, the chain is entered there, at the front of entry 1.
            Cur = O ^ 1;
        }
        TOutlineChain C;
        for (int In = Entry;;) {
            const std::size_t K = static_cast<std::size_t>(In / 2);
            Visited[K] = true;
            // Entering at an odd end means running the piece from back to front.
            const bool Reversed = (In % 2) == 1;
            const TPolygonD& P = Piece(Open[K]);
            std::vector<TPointD> Pts = P.Points;
            if (Reversed) std::reverse(Pts.begin(), Pts.end());
            // Later pieces lose their first point, which meets the previous last one. At tolerance
            // 0.01, (0,0)-(5,0) and (5.004,0)-(9,0) become (0,0), (5,0), (9,0).
            C.Path.Points.insert(C.Path.Points.end(), Pts.begin() + (C.Pieces.empty() ? 0 : 1), Pts.end());
            C.Pieces.push_back(Open[K]);
            C.Reversed.push_back(Reversed);
            const int Next = Partner[static_cast<std::size_t>(In ^ 1)];
            // A visited partner means the walk around a cycle is back at its start.
            if (Next < 0 || Visited[static_cast<std::size_t>(Next / 2)]) break;
            In = Next;
        }
        if (Cycle) {
            C.Path.Closed = true;
            if (C.Path.Points.size() > 1) C.Path.Points.pop_back();  // the start again, within the tolerance
            R.Contours.push_back(std::move(C));
        } else {
            R.OpenChains.push_back(std::move(C));
        }
    }
    return R;
}

// Even depth is a part and odd depth a hole of its parent, so of three nested squares the outer is
// a part, the middle its hole and the inner a part of its own. After a crossing only Parent, Depth
// and Crossings are filled.
TContainmentResult NestOutlines(const std::vector<TPolygonD>& Contours, const std::vector<TPolygonD>& OpenPaths) {
    TContainmentResult R;
    const int N = static_cast<int>(Contours.size());
    std::vector<double> Area(static_cast<std::size_t>(N));
    std::vector<TBoundsD> Box(static_cast<std::size_t>(N));
    for (int I = 0; I < N; ++I) {
        Area[static_cast<std::size_t>(I)] = std::fabs(PolygonSignedArea(Contours[static_cast<std::size_t>(I)]));
        Box[static_cast<std::size_t>(I)] = PolygonBounds(Contours[static_cast<std::size_t>(I)]);
    }
    std::vector<int> Order(static_cast<std::size_t>(N));
    std::iota(Order.begin(), Order.end(), 0);
    std::stable_sort(Order.begin(), Order.end(),
                     [&](int A, int B) { return Area[static_cast<std::size_t>(A)] > Area[static_cast<std::size_t>(B)]; });
    R.Depth.assign(static_cast<std::size_t>(N), 0);
    R.Parent.assign(static_cast<std::size_t>(N), -1);
    for (std::size_t OI = 0; OI < Order.size(); ++OI) {
        const int I = Order[OI];
        int Parent = -1;
        // Only contours earlier in the order, larger or equal in area, can hold this one, and they
        // come first in Relate's terms as Big.
        for (std::size_t OJ = 0; OJ < OI; ++OJ) {
            const int J = Order[OJ];
            TPointD Where;
            const TRelation Rel = Relate(Contours[static_cast<std::size_t>(I)], Box[static_cast<std::size_t>(I)],
                                         Contours[static_cast<std::size_t>(J)], Box[static_cast<std::size_t>(J)], Where);
            if (Rel == rnCrossing) {
                R.Crossings.push_back({I, J, Where});
            } else if (Rel == rnInside) {
                // Several contours may hold this one; the smallest of them is the direct parent.
                if (Parent < 0 || Area[static_cast<std::size_t>(J)] < Area[static_cast<std::size_t>(Parent)]) Parent = J;
            }
        }
        R.Parent[static_cast<std::size_t>(I)] = Parent;
        // The parent stands earlier in the order, so its depth is already final.
        R.Depth[static_cast<std::size_t>(I)] = Parent < 0 ? 0 : R.Depth[static_cast<std::size_t>(Parent)] + 1;
    }
    if (!R.Crossings.empty()) return R;

    std::vector<int> PartOf(static_cast<std::size_t>(N), -1);
    for (const int I : Order)
        if (R.Depth[static_cast<std::size_t>(I)] % 2 == 0) {
            PartOf[static_cast<std::size_t>(I)] = static_cast<int>(R.Parts.size());
            R.Parts.push_back({I, {}});
        }
    // An odd contour's parent has even depth, so the pass above has given it a part number.
    for (const int I : Order)
        if (R.Depth[static_cast<std::size_t>(I)] % 2 == 1)
            R.Parts[static_cast<std::size_t>(PartOf[static_cast<std::size_t>(R.Parent[static_cast<std::size_t>(I)])])]
                .Holes.push_back(I);

    // An open path goes with the part whose material holds all of it.
    for (const TPolygonD& Path : OpenPaths) {
        int Owner = -1;
        if (!Path.Points.empty()) {
            int Deepest = -1;
            const TBoundsD PB = PolygonBounds(Path);
            for (int I = 0; I < N; ++I) {
                if (!Box[static_cast<std::size_t>(I)].Grown(GeometryEpsilon).Contains(PB)) continue;
                bool All = true;
                for (const TPointD& P : Path.Points)
                    if (PointInPolygon(P, Contours[static_cast<std::size_t>(I)]) == plOutside) {
                        All = false;
                        break;
                    }
                // The deepest contour holding the path decides: at odd depth the path lies in a
                // hole and gets no owner.
                if (All && (Deepest < 0 || R.Depth[static_cast<std::size_t>(I)] > R.Depth[static_cast<std::size_t>(Deepest)]))
                    Deepest = I;
            }
            if (Deepest >= 0 && R.Depth[static_cast<std::size_t>(Deepest)] % 2 == 0) {
                Owner = PartOf[static_cast<std::size_t>(Deepest)];
                // A path that starts in the material and ends in a hole still has the outline as
                // its deepest holder, so the holes are checked too. The list is bound when the
                // loop starts; setting Owner to -1 does not change what is walked.
                for (const int H : R.Parts[static_cast<std::size_t>(Owner)].Holes)
                    for (const TPointD& P : Path.Points)
                        if (PointInPolygon(P, Contours[static_cast<std::size_t>(H)]) == plInside) Owner = -1;
            }
        }
        // One entry per open path, in input order, with -1 for no owner.
        R.PathOwner.push_back(Owner);
    }
    return R;
}

// A shape's owner is the smallest larger shape around it, provided that one has no owner itself
// and its holes are clear of the shape. For nested solid squares of side 100, 50 and 20, the
// second is owned by the first; the third finds the second, which is owned, and keeps -1.
std::vector<int> HoleShapeOwners(const std::vector<TPolygonRegion>& Shapes) {
    const std::size_t N = Shapes.size();
    struct TShapeOutline {
        std::vector<TPolygonD> Outlines;  // depth 0
        std::vector<TPolygonD> Holes;     // odd depths
        std::vector<TBoundsD> OutlineBoxes, HoleBoxes;
        double Area = 0.0;
    };
    std::vector<TShapeOutline> S(N);
    for (std::size_t I = 0; I < N; ++I)
        for (const TPolygonContour& C : Shapes[I].Contours) {
            if (C.Depth == 0) {
                S[I].Outlines.push_back(C.Polygon);
                S[I].OutlineBoxes.push_back(PolygonBounds(C.Polygon));
                // Holes are not subtracted, so the order by size depends on the outer outlines
                // alone.
                S[I].Area += std::fabs(PolygonSignedArea(C.Polygon));
            } else if (C.Depth % 2 == 1) {
                S[I].Holes.push_back(C.Polygon);
                S[I].HoleBoxes.push_back(PolygonBounds(C.Polygon));
            }
        }
    // Every outline of Inner inside some outline of Outer.
    auto Inside = [&](std::size_t Inner, std::size_t Outer) {
        // Without this a shape with no outline would pass the loop and count as inside every
        // other.
        if (S[Inner].Outlines.empty()) return false;
        for (std::size_t A = 0; A < S[Inner].Outlines.size(); ++A) {
            bool Held = false;
            for (std::size_t B = 0; B < S[Outer].Outlines.size() && !Held; ++B) {
                TPointD Where;
                Held = Relate(S[Inner].Outlines[A], S[Inner].OutlineBoxes[A], S[Outer].Outlines[B],
                              S[Outer].OutlineBoxes[B], Where) == rnInside;
            }
            if (!Held) return false;
        }
        return true;
    };
    // Every outline of Inner apart from every hole of Outer: neither inside the other nor crossing.
    auto ClearOfHoles = [&](std::size_t Inner, std::size_t Outer) {
        for (std::size_t A = 0; A < S[Inner].Outlines.size(); ++A)
            for (std::size_t H = 0; H < S[Outer].Holes.size(); ++H) {
                const TPolygonD& O = S[Inner].Outlines[A];
                const TPolygonD& Hole = S[Outer].Holes[H];
                // Relate wants the smaller contour first. Swapping by area lets it report inside
                // whether the outline lies in the hole or the hole in the outline, and both are
                // refused below.
                const bool OSmaller = std::fabs(PolygonSignedArea(O)) <= std::fabs(PolygonSignedArea(Hole));
                TPointD Where;
                const TRelation Rel = OSmaller ? Relate(O, S[Inner].OutlineBoxes[A], Hole, S[Outer].HoleBoxes[H], Where)
                                               : Relate(Hole, S[Outer].HoleBoxes[H], O, S[Inner].OutlineBoxes[A], Where);
                if (Rel != rnApart) return false;
            }
        return true;
    };

    std::vector<std::size_t> Order(N);
    std::iota(Order.begin(), Order.end(), std::size_t{0});
    std::stable_sort(Order.begin(), Order.end(), [&](std::size_t A, std::size_t B) { return S[A].Area > S[B].Area; });
    std::vector<int> Owner(N, -1);
    for (std::size_t OI = 0; OI < N; ++OI) {
        const std::size_t J = Order[OI];
        int Parent = -1;
        for (std::size_t OP = 0; OP < OI; ++OP) {
            const std::size_t I = Order[OP];
            // The strict comparison keeps shapes of equal area from owning each other.
            if (!(S[I].Area > S[J].Area) || !Inside(J, I)) continue;
            if (Parent < 0 || S[I].Area < S[static_cast<std::size_t>(Parent)].Area) Parent = static_cast<int>(I);
        }
        // Larger shapes come first, so the parent's own entry is already settled. If the nearest
        // container fails here, no wider one is tried.
        if (Parent >= 0 && Owner[static_cast<std::size_t>(Parent)] < 0 && ClearOfHoles(J, static_cast<std::size_t>(Parent)))
            Owner[J] = Parent;
    }
    return Owner;
}

}  // namespace tess
