#include "geometry/uContourRepair.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "geometry/uPolygon.h"
#include "geometry/uTolerances.h"

namespace tess {

namespace {

// The segments AB and CD meet (crossing, touching or overlapping); Where receives a common point.
bool SegmentsMeet(const TPointD& A, const TPointD& B, const TPointD& C, const TPointD& D, TPointD& Where) {
    const double D1 = Cross(A, B, C), D2 = Cross(A, B, D), D3 = Cross(C, D, A), D4 = Cross(C, D, B);
    if (((D1 > 0 && D2 < 0) || (D1 < 0 && D2 > 0)) && ((D3 > 0 && D4 < 0) || (D3 < 0 && D4 > 0))) {
        const double T = D3 / (D3 - D4);
        Where = A + (B - A) * T;
        return true;
    }
    const double Eps = SamePointToleranceMM;
    if (PointSegmentDistance(C, A, B) <= Eps) return Where = C, true;
    if (PointSegmentDistance(D, A, B) <= Eps) return Where = D, true;
    if (PointSegmentDistance(A, C, D) <= Eps) return Where = A, true;
    if (PointSegmentDistance(B, C, D) <= Eps) return Where = B, true;
    return false;
}

// B is the tip of a spike: the outline comes from A and goes straight back towards A.
bool IsSpike(const TPointD& A, const TPointD& B, const TPointD& C, double Width) {
    const TPointD U = B - A, V = C - B;
    if (U.X * V.X + U.Y * V.Y >= 0) return false;
    const double L = std::max(PointDistance(A, B), PointDistance(B, C));
    return L > 0 && std::fabs(Cross(A, B, C)) / L <= Width;
}

std::vector<TPointD> MergeNodes(const std::vector<TPointD>& In, double Tol, int& Removed) {
    std::vector<TPointD> Out;
    for (const TPointD& P : In) {
        if (!Out.empty() && PointDistance(Out.back(), P) <= Tol) {
            if (PointDistance(Out.back(), P) > RepeatedNodeToleranceMM) ++Removed;
            continue;
        }
        Out.push_back(P);
    }
    while (Out.size() > 1 && PointDistance(Out.back(), Out.front()) <= Tol) {
        if (PointDistance(Out.back(), Out.front()) > RepeatedNodeToleranceMM) ++Removed;
        Out.pop_back();
    }
    return Out;
}

std::vector<TPointD> CutSpikes(std::vector<TPointD> P, double Width, int& Removed) {
    bool Changed = true;
    while (Changed && P.size() >= 3) {
        Changed = false;
        std::vector<TPointD> Out;
        for (const TPointD& Q : P) {
            Out.push_back(Q);
            while (Out.size() >= 3 && IsSpike(Out[Out.size() - 3], Out[Out.size() - 2], Out.back(), Width)) {
                Out.erase(Out.end() - 2);
                ++Removed;
                Changed = true;
            }
        }
        // Across the start: the last, first and second nodes, and the last two with the first.
        while (Out.size() >= 3) {
            const std::size_t N = Out.size();
            if (IsSpike(Out[N - 1], Out[0], Out[1], Width)) {
                Out.erase(Out.begin());
            } else if (IsSpike(Out[N - 2], Out[N - 1], Out[0], Width)) {
                Out.pop_back();
            } else {
                break;
            }
            ++Removed;
            Changed = true;
        }
        P = std::move(Out);
    }
    return P;
}

// Cuts out one loop no larger than Size across; false when there is none.
bool CutOneLoop(std::vector<TPointD>& P, double Size) {
    const std::size_t N = P.size();
    if (N < 4) return false;
    for (std::size_t I = 0; I < N; ++I) {
        const TPointD& A = P[I];
        const TPointD& B = P[(I + 1) % N];
        TBoundsD Box;
        for (std::size_t K = 2; K + 1 < N; ++K) {
            const std::size_t J = (I + K) % N;
            Box.Include(P[(I + K - 1) % N]);
            // The loop runs from the meeting point through nodes I+1 .. J back to it: all of it
            // must be small, its last node too (a figure-eight of four nodes is two lobes, no loop).
            // Float noise on a loop of exactly Size does not make it larger.
            TBoundsD Loop = Box;
            Loop.Include(P[J]);
            if (std::max(Loop.Width(), Loop.Height()) > Size + GeometryEpsilon) break;
            TPointD Where;
            if (!SegmentsMeet(A, B, P[J], P[(J + 1) % N], Where)) continue;
            Loop.Include(Where);
            if (std::max(Loop.Width(), Loop.Height()) > Size + GeometryEpsilon) continue;
            // Nodes I+1 .. J form the loop: they give way to the meeting point.
            std::vector<TPointD> Out;
            for (std::size_t M = 0; M < N; ++M) {
                const std::size_t Offset = (M + N - I) % N;  // 0 at I
                if (Offset >= 1 && Offset <= K) {
                    if (Offset == 1) Out.push_back(Where);
                    continue;
                }
                Out.push_back(P[M]);
            }
            P = std::move(Out);
            return true;
        }
    }
    return false;
}

}  // namespace

TContourRepair RepairContour(const TPolygonD& Contour, double JoinTolerance, double DefectSize) {
    TContourRepair R;
    std::vector<TPointD> P = MergeNodes(Contour.Points, JoinTolerance, R.Removed);
    const double SpikeWidth = std::max(DefectSize * 0.01, SamePointToleranceMM);
    P = CutSpikes(std::move(P), SpikeWidth, R.Removed);
    for (int Guard = 0; Guard < 100000 && CutOneLoop(P, DefectSize); ++Guard) {
        ++R.Removed;
        P = CutSpikes(MergeNodes(P, JoinTolerance, R.Removed), SpikeWidth, R.Removed);
    }
    R.Contour = MakePolygon(P, true);
    return R;
}

bool FindSelfCrossing(const TPolygonD& Contour, TPointD& Where) {
    const auto& P = Contour.Points;
    const std::size_t N = P.size();
    if (N < 3) return false;
    struct TEdge {
        double MinX, MaxX, MinY, MaxY;
        std::size_t I;
    };
    std::vector<TEdge> E(N);
    for (std::size_t I = 0; I < N; ++I) {
        const TPointD& A = P[I];
        const TPointD& B = P[(I + 1) % N];
        E[I] = {std::min(A.X, B.X), std::max(A.X, B.X), std::min(A.Y, B.Y), std::max(A.Y, B.Y), I};
    }
    std::sort(E.begin(), E.end(), [](const TEdge& A, const TEdge& B) { return A.MinX < B.MinX; });
    for (std::size_t K = 0; K < N; ++K)
        for (std::size_t L = K + 1; L < N && E[L].MinX <= E[K].MaxX; ++L) {
            const std::size_t I = E[K].I, J = E[L].I;
            if (E[L].MinY > E[K].MaxY || E[L].MaxY < E[K].MinY) continue;
            if ((I + 1) % N == J || (J + 1) % N == I) continue;
            if (SegmentsMeet(P[I], P[(I + 1) % N], P[J], P[(J + 1) % N], Where)) return true;
        }
    return false;
}

}  // namespace tess
