#include "nesting/uNestFastFill.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <utility>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestAudit.h"
#include "nesting/uNestCommon.h"
#include "nesting/uNestImprove.h"
#include "nesting/uNestRules.h"

namespace tess {

namespace {

// The raster's cell is about this share of the parts' typical smaller side...
constexpr double CellsPerPartSide = 20.0;
// ...but the raster never holds more than this many cells (a sheet of huge parts gets coarser
// cells) and a cell is never finer than MinCellMM.
constexpr double MaxRasterCells = 16.0e6;
constexpr double MinCellMM = 0.05;
// Cells are widened by this share of a cell on every side when a shape is rasterised, so that
// rounding never drops a cell the shape reaches.
constexpr double CellSlack = 1e-6;
// At most this many angles are tried per part (spread evenly over the allowed ones).
constexpr int MaxAngles = 8;
// The exact slide towards the neighbours moves a part at most this many cells, in this many
// halvings of the distance.
constexpr double SlideCells = 3.0;
constexpr int SlideBisections = 6;
// Buckets of the exact broad phase: about this many typical part sides wide.
constexpr double BucketParts = 2.0;
constexpr int MaxBuckets = 1 << 16;

// Free runs of this many lengths are kept per raster row.
constexpr std::size_t RunsPerRow = 12;

// Free squares are measured up to this side (cells).
constexpr int SquareCap = 96;

using TSpan = std::pair<int, int>;  // closed range of cell columns

// The cells a shape reaches, row by row: Rows[r] lies in cell row Row0 + r.
struct TCellMask {
    int Row0 = 0;
    std::vector<std::vector<TSpan>> Rows;
    std::vector<int> Longest;  // per row: length of its longest span
    std::vector<int> Order;    // rows by falling Longest: the likeliest to fail are tested first
    int Lo = 0, Hi = -1;       // lowest and highest column of any span
    int Square = 0;            // FindInscribedSquare: side of the largest square inside it...
    int SquareRow = 0;         // ...its last row (index into Rows)...
    int SquareCol = 0;         // ...and its last column
};

void MergeSpans(std::vector<TSpan>& S) {
    if (S.empty()) return;
    std::sort(S.begin(), S.end());
    std::size_t W = 0;
    for (std::size_t I = 1; I < S.size(); ++I) {
        if (S[I].first <= S[W].second + 1)
            S[W].second = std::max(S[W].second, S[I].second);
        else
            S[++W] = S[I];
    }
    S.resize(W + 1);
}

void FinishMask(TCellMask& M) {
    M.Longest.assign(M.Rows.size(), 0);
    for (std::size_t R = 0; R < M.Rows.size(); ++R) {
        MergeSpans(M.Rows[R]);
        for (const TSpan& S : M.Rows[R]) M.Longest[R] = std::max(M.Longest[R], S.second - S.first + 1);
    }
    M.Lo = std::numeric_limits<int>::max();
    M.Hi = std::numeric_limits<int>::min();
    for (const auto& Row : M.Rows)
        if (!Row.empty()) {
            M.Lo = std::min(M.Lo, Row.front().first);
            M.Hi = std::max(M.Hi, Row.back().second);
        }
    M.Order.resize(M.Rows.size());
    std::iota(M.Order.begin(), M.Order.end(), 0);
    std::stable_sort(M.Order.begin(), M.Order.end(), [&](int A, int B) {
        return M.Longest[static_cast<std::size_t>(A)] > M.Longest[static_cast<std::size_t>(B)];
    });
}

// Every cell (column u, row v: the square [u c, (u+1) c] x [v c, (v+1) c]) that some point of the
// region's material lies in or on. Contours are given in the raster frame. A point of the material
// inside row strip v either sees the strip's lower line inside the material straight below it, or
// an edge between: so the spans of the material on the strip's two lines and the strip's pieces
// of every edge cover the row.
TCellMask CoverCells(const std::vector<std::vector<TPointD>>& Contours, double C) {
    TCellMask M;
    double MinV = std::numeric_limits<double>::max(), MaxV = -MinV;
    for (const auto& P : Contours)
        for (const TPointD& Q : P) {
            MinV = std::min(MinV, Q.Y);
            MaxV = std::max(MaxV, Q.Y);
        }
    if (MinV > MaxV) return M;
    const int R0 = static_cast<int>(std::floor(MinV / C - CellSlack));
    const int R1 = static_cast<int>(std::floor(MaxV / C + CellSlack));
    M.Row0 = R0;
    M.Rows.assign(static_cast<std::size_t>(R1 - R0 + 1), {});
    auto Col = [&](double U, double Side) { return static_cast<int>(std::floor(U / C + Side * CellSlack)); };
    auto Add = [&](int Row, double U0, double U1) {
        if (Row < R0 || Row > R1) return;
        if (U0 > U1) std::swap(U0, U1);
        M.Rows[static_cast<std::size_t>(Row - R0)].push_back(TSpan(Col(U0, -1), Col(U1, 1)));
    };
    // Edges, clipped to the strips they pass.
    for (const auto& P : Contours) {
        const std::size_t N = P.size();
        for (std::size_t I = 0; I < N; ++I) {
            const TPointD& A = P[I];
            const TPointD& B = P[(I + 1) % N];
            const double V0 = std::min(A.Y, B.Y), V1 = std::max(A.Y, B.Y);
            const int J0 = static_cast<int>(std::floor(V0 / C - CellSlack));
            const int J1 = static_cast<int>(std::floor(V1 / C + CellSlack));
            for (int J = J0; J <= J1; ++J) {
                if (V1 == V0) {
                    Add(J, A.X, B.X);
                    continue;
                }
                const double S0 = std::max(V0, J * C), S1 = std::min(V1, (J + 1) * C);
                const double T0 = std::clamp((S0 - A.Y) / (B.Y - A.Y), 0.0, 1.0);
                const double T1 = std::clamp((S1 - A.Y) / (B.Y - A.Y), 0.0, 1.0);
                Add(J, A.X + T0 * (B.X - A.X), A.X + T1 * (B.X - A.X));
            }
        }
    }
    // The material's spans on each row line (even-odd over all contours: holes and islands).
    std::vector<double> Cross;
    for (int J = R0; J <= R1 + 1; ++J) {
        const double V = J * C;
        Cross.clear();
        for (const auto& P : Contours) {
            const std::size_t N = P.size();
            for (std::size_t I = 0; I < N; ++I) {
                const TPointD& A = P[I];
                const TPointD& B = P[(I + 1) % N];
                if ((A.Y > V) != (B.Y > V)) Cross.push_back(A.X + (V - A.Y) * (B.X - A.X) / (B.Y - A.Y));
            }
        }
        std::sort(Cross.begin(), Cross.end());
        for (std::size_t I = 0; I + 1 < Cross.size(); I += 2) {
            Add(J, Cross[I], Cross[I + 1]);
            Add(J - 1, Cross[I], Cross[I + 1]);
        }
    }
    FinishMask(M);
    return M;
}

// Mask grown by a disc of radius D: every cell some point of which lies within D of a point of a
// cell of M. Cells K apart along a row and L apart across are at least C * hypot(K - 1, L - 1)
// apart (for K, L >= 1).
TCellMask Dilate(const TCellMask& M, double D, double C) {
    const double R = D / C;
    const int KMax = 1 + static_cast<int>(std::floor(R));
    TCellMask Out;
    Out.Row0 = M.Row0 - KMax;
    Out.Rows.assign(M.Rows.size() + 2 * static_cast<std::size_t>(KMax), {});
    std::vector<int> Half(static_cast<std::size_t>(KMax) + 1);
    for (int L = 0; L <= KMax; ++L) {
        const double E = std::max(0, L - 1);
        Half[static_cast<std::size_t>(L)] = 1 + static_cast<int>(std::floor(std::sqrt(std::max(0.0, R * R - E * E))));
    }
    for (std::size_t Row = 0; Row < M.Rows.size(); ++Row)
        for (const TSpan& S : M.Rows[Row])
            for (int L = -KMax; L <= KMax; ++L) {
                const int H = Half[static_cast<std::size_t>(std::abs(L))];
                Out.Rows[Row + static_cast<std::size_t>(KMax + L)].push_back(TSpan(S.first - H, S.second + H));
            }
    FinishMask(Out);
    return Out;
}

// The largest square of cells wholly inside the mask (its side, capped at SquareCap), and the row
// and column of its corner with the highest row and column.
void FindInscribedSquare(TCellMask& M) {
    M.Square = 0;
    if (M.Lo > M.Hi) return;
    const std::size_t W = static_cast<std::size_t>(M.Hi - M.Lo + 1);
    std::vector<int> Prev(W + 1, 0), Cur(W + 1, 0);
    for (std::size_t R = 0; R < M.Rows.size(); ++R) {
        std::fill(Cur.begin(), Cur.end(), 0);
        for (const TSpan& S : M.Rows[R])
            for (int X = S.first; X <= S.second; ++X) {
                const std::size_t K = static_cast<std::size_t>(X - M.Lo) + 1;
                Cur[K] = std::min(SquareCap, 1 + std::min({Prev[K], Cur[K - 1], Prev[K - 1]}));
                if (Cur[K] > M.Square) {
                    M.Square = Cur[K];
                    M.SquareRow = static_cast<int>(R);
                    M.SquareCol = X;
                }
            }
        std::swap(Prev, Cur);
    }
}

// The taken cells of the sheet, one bit set per row, with free padding on both sides so that
// masks reaching past the sheet's side need no special case.
class TFreeRaster {
public:
    // Reach: the most cells a mask reaches past its part's box on any side.
    void Setup(int Cols, int Rows, int Reach) {
        FCols = Cols;
        FRows = Rows;
        FReach = Reach;
        FPad = (Reach + 63) / 64 * 64;
        FWords = (FPad + Cols + FPad + 63) / 64;
        FBits.assign(static_cast<std::size_t>(FWords) * static_cast<std::size_t>(Rows), 0);
        FLongest.assign(static_cast<std::size_t>(Rows), Cols);
        FRun.assign(static_cast<std::size_t>(FWords), 0);
        FTmp.assign(static_cast<std::size_t>(FWords), 0);
        FCand.assign(static_cast<std::size_t>(FWords), 0);
        FRuns.assign(static_cast<std::size_t>(Rows), {});
        FSquare.assign(static_cast<std::size_t>(Rows) * static_cast<std::size_t>(Cols), 0);
        FRowSquare.assign(static_cast<std::size_t>(Rows), 0);
        UpdateSquares(0, Rows - 1, 0, Cols - 1);
    }
    int Rows() const { return FRows; }
    int Cols() const { return FCols; }
    int Reach() const { return FReach; }

    // Side of the largest square of free cells anywhere on the sheet (capped at SquareCap).
    int LargestFreeSquare() const { return FRows > 0 ? *std::max_element(FRowSquare.begin(), FRowSquare.end()) : 0; }

    void Stamp(const TCellMask& M, int DU, int DV) {
        int Y0 = FRows, Y1 = -1, X0 = FCols, X1 = -1;
        for (std::size_t R = 0; R < M.Rows.size(); ++R) {
            const int Y = M.Row0 + static_cast<int>(R) + DV;
            if (Y < 0 || Y >= FRows) continue;
            std::uint64_t* Row = RowBits(Y);
            for (const TSpan& S : M.Rows[R]) {
                const int A = std::max(0, S.first + DU), B = std::min(FCols - 1, S.second + DU);
                if (A <= B) {
                    Y0 = std::min(Y0, Y);
                    Y1 = std::max(Y1, Y);
                    X0 = std::min(X0, A);
                    X1 = std::max(X1, B);
                }
                for (int X = A + FPad; X <= B + FPad;) {
                    const int InWord = X & 63;
                    const int N = std::min(64 - InWord, B + FPad - X + 1);
                    Row[X >> 6] |= N == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << N) - 1) << InWord;
                    X += N;
                }
            }
            FLongest[static_cast<std::size_t>(Y)] = LongestFree(Y);
            FRuns[static_cast<std::size_t>(Y)].clear();
        }
        // A cell's square depends only on the cells up to SquareCap below and to the left of it.
        if (Y0 <= Y1) UpdateSquares(Y0, std::min(FRows - 1, Y1 + SquareCap), X0, std::min(FCols - 1, X1 + SquareCap));
    }

    // Positions I in [ILo, IHi] at row J where mask M meets no taken cell, lowest first, written to
    // Out (cleared). With a cap of one, the lowest only.
    bool Find(const TCellMask& M, int J, int ILo, int IHi, int Cap, std::vector<int>& Out) {
        Out.clear();
        if (ILo > IHi) return false;
        // Spans reaching past the sheet's sides need fewer free cells inside it.
        const int Slack = ILo + M.Lo >= 0 && IHi + M.Hi < FCols ? 0 : FReach;
        // The mask's inscribed square needs a free square as large in its last row.
        if (Slack == 0 && M.Square > 0) {
            const int Y = M.Row0 + M.SquareRow + J;
            if (Y - M.Square + 1 >= 0 && Y < FRows && FRowSquare[static_cast<std::size_t>(Y)] < M.Square) return false;
        }
        // A row without a free run as long as the mask's row can never hold it (the sheet's sides
        // are free beyond the columns, so a span reaching past them needs less).
        const int Rows = static_cast<int>(M.Rows.size());
        for (int R = 0; R < Rows; ++R) {
            const int Y = M.Row0 + R + J;
            if (Y < 0 || Y >= FRows) continue;
            if (M.Longest[static_cast<std::size_t>(R)] - 2 * Slack > FLongest[static_cast<std::size_t>(Y)]) return false;
        }
        std::fill(FCand.begin(), FCand.end(), 0);
        SetBits(FCand, ILo + FPad, IHi + FPad);
        for (const int R : M.Order) {
            const int Y = M.Row0 + R + J;
            if (Y < 0 || Y >= FRows) continue;
            for (const TSpan& S : M.Rows[static_cast<std::size_t>(R)]) {
                const std::vector<std::uint64_t>& Run = FreeRuns(Y, S.second - S.first + 1);
                // Position I needs run bit I + first.
                if (S.first >= 0)
                    ShiftDown(Run, FTmp, S.first);
                else
                    ShiftUp(Run, FTmp, -S.first);
                std::uint64_t Any = 0;
                for (int W = 0; W < FWords; ++W) Any |= (FCand[static_cast<std::size_t>(W)] &= FTmp[static_cast<std::size_t>(W)]);
                if (Any == 0) return false;
            }
        }
        for (int W = 0; W < FWords; ++W) {
            std::uint64_t Bits = FCand[static_cast<std::size_t>(W)];
            while (Bits != 0) {
                Out.push_back(W * 64 + std::countr_zero(Bits) - FPad);
                Bits &= Bits - 1;
                if (static_cast<int>(Out.size()) >= Cap) return true;
            }
        }
        return !Out.empty();
    }

private:
    int FCols = 0, FRows = 0, FReach = 0, FPad = 0, FWords = 0;
    // Per cell: side of the largest free square whose corner of highest row and column it is
    // (capped at SquareCap); per row: the largest of them.
    std::vector<std::uint8_t> FSquare;
    std::vector<int> FRowSquare;

    bool Taken(const std::uint64_t* Row, int X) const { return (Row[(X + FPad) >> 6] >> ((X + FPad) & 63)) & 1; }

    void UpdateSquares(int Y0, int Y1, int X0, int X1) {
        const std::size_t C = static_cast<std::size_t>(FCols);
        for (int Y = Y0; Y <= Y1; ++Y) {
            const std::uint64_t* Row = FBits.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(FWords);
            std::uint8_t* Cur = FSquare.data() + static_cast<std::size_t>(Y) * C;
            const std::uint8_t* Below = Y > 0 ? Cur - C : nullptr;
            for (int X = X0; X <= X1; ++X) {
                const std::size_t K = static_cast<std::size_t>(X);
                if (Taken(Row, X)) {
                    Cur[K] = 0;
                    continue;
                }
                const int B = Below ? Below[K] : 0;
                const int L = X > 0 ? Cur[K - 1] : 0;
                const int D = Below && X > 0 ? Below[K - 1] : 0;
                Cur[K] = static_cast<std::uint8_t>(std::min(SquareCap, 1 + std::min({B, L, D})));
            }
            FRowSquare[static_cast<std::size_t>(Y)] = *std::max_element(Cur, Cur + C);
        }
    }
    std::vector<std::uint64_t> FBits;
    std::vector<int> FLongest;  // per row: the longest run of free cells inside the sheet
    std::vector<std::uint64_t> FRun, FTmp, FCand;
    // Per row, the free runs of the lengths asked for since the row last changed (parts of a job
    // share lengths, so most questions find their answer here).
    struct TRuns {
        int Len = 0;
        std::vector<std::uint64_t> Bits;
    };
    std::vector<std::vector<TRuns>> FRuns;

    // Bit X set when the cells X .. X + Len - 1 of row Y are all free.
    const std::vector<std::uint64_t>& FreeRuns(int Y, int Len) {
        std::vector<TRuns>& Cached = FRuns[static_cast<std::size_t>(Y)];
        for (const TRuns& E : Cached)
            if (E.Len == Len) return E.Bits;
        const std::uint64_t* Row = RowBits(Y);
        for (int W = 0; W < FWords; ++W) FRun[static_cast<std::size_t>(W)] = ~Row[W];
        for (int Have = 1; Have < Len;) {
            const int Step = std::min(Have, Len - Have);
            ShiftDown(FRun, FTmp, Step);
            for (int W = 0; W < FWords; ++W) FRun[static_cast<std::size_t>(W)] &= FTmp[static_cast<std::size_t>(W)];
            Have += Step;
        }
        TRuns* E;
        if (Cached.size() < RunsPerRow) {
            E = &Cached.emplace_back();
        } else {
            E = &Cached[static_cast<std::size_t>(Len) % RunsPerRow];
        }
        E->Len = Len;
        E->Bits = FRun;
        return E->Bits;
    }

    static void SetBits(std::vector<std::uint64_t>& V, int A, int B) {
        for (int X = A; X <= B;) {
            const int InWord = X & 63;
            const int N = std::min(64 - InWord, B - X + 1);
            V[static_cast<std::size_t>(X >> 6)] |= N == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << N) - 1) << InWord;
            X += N;
        }
    }

    std::uint64_t* RowBits(int Y) { return FBits.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(FWords); }

    // Out bit X = In bit X + K (zeros shifted in at the top).
    void ShiftDown(const std::vector<std::uint64_t>& In, std::vector<std::uint64_t>& Out, int K) const {
        const int WS = K >> 6, BS = K & 63;
        for (int W = 0; W < FWords; ++W) {
            const int S = W + WS;
            std::uint64_t V = S < FWords ? In[static_cast<std::size_t>(S)] >> BS : 0;
            if (BS != 0 && S + 1 < FWords) V |= In[static_cast<std::size_t>(S + 1)] << (64 - BS);
            Out[static_cast<std::size_t>(W)] = V;
        }
    }
    // Out bit X = In bit X - K (zeros shifted in at the bottom).
    void ShiftUp(const std::vector<std::uint64_t>& In, std::vector<std::uint64_t>& Out, int K) const {
        const int WS = K >> 6, BS = K & 63;
        for (int W = FWords - 1; W >= 0; --W) {
            const int S = W - WS;
            std::uint64_t V = S >= 0 ? In[static_cast<std::size_t>(S)] << BS : 0;
            if (BS != 0 && S - 1 >= 0) V |= In[static_cast<std::size_t>(S - 1)] >> (64 - BS);
            Out[static_cast<std::size_t>(W)] = V;
        }
    }

    int LongestFree(int Y) {
        const std::uint64_t* Row = RowBits(Y);
        int Best = 0, Run = 0;
        for (int X = 0; X < FCols;) {
            const int Bit = X + FPad;
            const std::uint64_t Word = Row[Bit >> 6] >> (Bit & 63);
            const int Avail = std::min(64 - (Bit & 63), FCols - X);
            if (Word == 0) {
                Run += Avail;
                X += Avail;
                continue;
            }
            const int Free = std::countr_zero(Word);
            if (Free >= Avail) {
                Run += Avail;
                X += Avail;
                continue;
            }
            Run += Free;
            Best = std::max(Best, Run);
            Run = 0;
            const int Taken = std::min(Avail - Free, std::countr_one(Word >> Free));
            X += Free + Taken;
        }
        return std::max(Best, Run);
    }
};

// Placed parts' boxes in buckets, for the exact tests near a spot.
class TBucketGrid {
public:
    void Setup(double W, double H, double Side) {
        Side = std::max(Side, std::sqrt(W * H / MaxBuckets));
        FCols = std::max(1, static_cast<int>(std::ceil(W / Side)));
        FRows = std::max(1, static_cast<int>(std::ceil(H / Side)));
        FSide = Side;
        FCells.assign(static_cast<std::size_t>(FCols) * static_cast<std::size_t>(FRows), {});
    }
    void Insert(int Item, const TBoundsD& B) {
        ForCells(B, [&](std::vector<int>& Cell) { Cell.push_back(Item); });
        if (static_cast<std::size_t>(Item) >= FSeen.size()) FSeen.resize(static_cast<std::size_t>(Item) + 1, 0);
    }
    void Near(const TBoundsD& B, std::vector<int>& Out) {
        Out.clear();
        ++FStamp;
        ForCells(B, [&](std::vector<int>& Cell) {
            for (int I : Cell)
                if (FSeen[static_cast<std::size_t>(I)] != FStamp) {
                    FSeen[static_cast<std::size_t>(I)] = FStamp;
                    Out.push_back(I);
                }
        });
    }

private:
    int FCols = 1, FRows = 1;
    double FSide = 1.0;
    std::vector<std::vector<int>> FCells;
    std::vector<std::uint32_t> FSeen;
    std::uint32_t FStamp = 0;

    template <class F>
    void ForCells(const TBoundsD& B, F&& Visit) {
        auto Clamp = [](double V, int N) { return V <= 0 ? 0 : V >= N - 1 ? N - 1 : static_cast<int>(V); };
        const int C0 = Clamp(std::floor(B.MinX / FSide), FCols), C1 = Clamp(std::floor(B.MaxX / FSide), FCols);
        const int R0 = Clamp(std::floor(B.MinY / FSide), FRows), R1 = Clamp(std::floor(B.MaxY / FSide), FRows);
        for (int R = R0; R <= R1; ++R)
            for (int C = C0; C <= C1; ++C) Visit(FCells[static_cast<std::size_t>(R * FCols + C)]);
    }
};

struct TAngleShape {
    int AngleIndex = 0;
    double Angle = 0.0;
    TPolygonRegion Geometry;
    TPolygonRegion Solid;
    TBoundsD Bounds;
    TCellMask Probe;  // its material grown by the spacing, box corner at the raster origin
};

class TFastFill {
public:
    TFastFill(const std::vector<TNestPart>& Parts, const TNestSettings& Settings, const TNestCancel& Cancel,
              const TNestProgress& Progress, double Seconds, TFastFillOrder Order)
        : FParts(Parts), FSettings(Settings), FCancel(Cancel), FProgress(Progress), FSeconds(Seconds),
          FAxis(SheetLengthAxis(Settings)), FOrder(Order) {}

    void Run(TNestResult& Result, const TNestResult* Keep);

private:
    const std::vector<TNestPart>& FParts;
    const TNestSettings& FSettings;
    const TNestCancel& FCancel;
    const TNestProgress& FProgress;
    const double FSeconds;
    const int FAxis;
    const TFastFillOrder FOrder;
    TStopwatch FClock;

    double FCell = 1.0;
    double FMaxMargin = 0.0;
    std::vector<double> FMargins;
    TFreeRaster FRaster;
    TBucketGrid FBuckets;
    std::vector<TNestPlacement> FPlaced;
    std::vector<TBoundsD> FBoxes;
    std::vector<std::unique_ptr<TRegionCollisionIndex>> FIndexes;
    std::vector<int> FNear;
    std::vector<int> FHits;

    void CheckCancelled() const {
        if (FCancel && FCancel()) throw ENestCancelled(NestCancelledMessage);
    }
    // Raster frame: U across the sheet's length, V along it.
    TPointD ToRaster(const TPointD& P) const { return FAxis == 1 ? P : MakePointD(P.Y, P.X); }
    TPointD FromRaster(double U, double V) const { return FAxis == 1 ? MakePointD(U, V) : MakePointD(V, U); }
    std::vector<std::vector<TPointD>> RasterContours(const TPolygonRegion& R, const TPointD& Shift) const {
        std::vector<std::vector<TPointD>> Out;
        for (const auto& C : R.Contours) {
            std::vector<TPointD> P;
            P.reserve(C.Polygon.Points.size());
            for (const TPointD& Q : C.Polygon.Points) P.push_back(ToRaster(Q + Shift));
            if (P.size() >= 2) Out.push_back(std::move(P));
        }
        return Out;
    }

    double Gap(int Moving, int Fixed) const {
        return RequiredPartSpacing(TPartSpacingInput{FSettings.Clearance, FMargins[static_cast<std::size_t>(Moving)],
                                                     FMargins[static_cast<std::size_t>(Fixed)]},
                                   TSpacingPolicy::FillSlack);
    }
    bool Clear(int Part, const TAngleShape& S, const TPointD& Corner);
    void Commit(TNestPlacement P);
    bool Place(int Part, const TPolygonRegion& Prepared, const TPolygonRegion& Collision);
};

bool TFastFill::Clear(int Part, const TAngleShape& S, const TPointD& Corner) {
    const double W = S.Bounds.MaxX - S.Bounds.MinX, H = S.Bounds.MaxY - S.Bounds.MinY;
    const TBoundsD B{Corner.X, Corner.Y, Corner.X + W, Corner.Y + H, true};
    const double Reach = FSettings.Clearance + FMargins[static_cast<std::size_t>(Part)] + FMaxMargin + 1.0;
    FBuckets.Near(B.Grown(Reach), FNear);
    std::unique_ptr<TPolygonRegion> Moved;
    const TPointD T = MakePointD(Corner.X - S.Bounds.MinX, Corner.Y - S.Bounds.MinY);
    for (int I : FNear) {
        const double G = Gap(Part, FPlaced[static_cast<std::size_t>(I)].PartIndex);
        if (BoundsApart(B, FBoxes[static_cast<std::size_t>(I)], G)) continue;
        if (!Moved) Moved = std::make_unique<TPolygonRegion>(TranslateRegion(S.Solid, T));
        const TRegionCollisionIndex& Index = *FIndexes[static_cast<std::size_t>(I)];
        if (PartsCollide(TCollisionPair{Index.Region(), &Index, *Moved, G}, TCollisionJudge::Indexed)) return false;
    }
    return true;
}

void TFastFill::Commit(TNestPlacement P) {
    const TBoundsD Box = RegionBounds(P.CollisionGeometry);
    const int Item = static_cast<int>(FPlaced.size());
    FBuckets.Insert(Item, Box);
    FBoxes.push_back(Box);
    FIndexes.push_back(std::make_unique<TRegionCollisionIndex>(P.CollisionGeometry));
    FRaster.Stamp(CoverCells(RasterContours(P.CollisionGeometry, MakePointD(0, 0)), FCell), 0, 0);
    FPlaced.push_back(std::move(P));
}

bool TFastFill::Place(int Part, const TPolygonRegion& Prepared, const TPolygonRegion& Collision) {
    const std::size_t U = static_cast<std::size_t>(Part);
    const int Angles = static_cast<int>(std::ceil(360.0 / FSettings.RotationStep));
    const int Tried = std::min(Angles, MaxAngles);
    const double Border = RequiredBorderDistance(FSettings, FParts[U]);
    const TPartSpacingInput Widest{FSettings.Clearance, FMargins[U], FMaxMargin};
    const double Grow = RequiredPartSpacing(Widest, TSpacingPolicy::FillSlack) + 2.0 * GeometryEpsilon;
    const double SheetU = FAxis == 1 ? FSettings.SheetWidth : FSettings.SheetHeight;
    const double SheetV = FAxis == 1 ? FSettings.SheetHeight : FSettings.SheetWidth;

    bool Found = false;
    double BestTop = 0.0, BestU = 0.0;
    int BestShape = -1;
    TPointD BestCorner;
    std::vector<TAngleShape> Shapes(static_cast<std::size_t>(Tried));
    for (int M = 0; M < Tried; ++M) {
        TAngleShape& S = Shapes[static_cast<std::size_t>(M)];
        S.AngleIndex = Tried == Angles ? M : static_cast<int>(static_cast<long long>(M) * Angles / Tried);
        S.Angle = S.AngleIndex * FSettings.RotationStep;
        S.Geometry = TransformRegion(Prepared, S.Angle, MakePointD(0, 0));
        S.Solid = TransformRegion(Collision, S.Angle, MakePointD(0, 0));
        S.Bounds = RegionBounds(S.Solid);
        const TPointD Lo = ToRaster(MakePointD(S.Bounds.MinX, S.Bounds.MinY));
        const TPointD Hi = ToRaster(MakePointD(S.Bounds.MaxX, S.Bounds.MaxY));
        const double WU = Hi.X - Lo.X, HV = Hi.Y - Lo.Y;
        // Corner range along both raster axes, in whole cells.
        const int ILo = static_cast<int>(std::ceil(Border / FCell));
        const int IHi = static_cast<int>(std::floor((SheetU - Border - WU) / FCell));
        const int JLo = static_cast<int>(std::ceil(Border / FCell));
        const int JHi = static_cast<int>(std::floor((SheetV - Border - HV) / FCell));
        if (ILo > IHi || JLo > JHi) continue;
        S.Probe = Dilate(CoverCells(RasterContours(S.Solid, MakePointD(-S.Bounds.MinX, -S.Bounds.MinY)), FCell), Grow, FCell);
        // A mask whose inscribed square is larger than any free square fits nowhere.
        FindInscribedSquare(S.Probe);
        if (S.Probe.Square > FRaster.LargestFreeSquare()) continue;
        for (int J = JLo; J <= JHi; ++J) {
            // Positions are ranked by the height of their middle along the length: a lying part
            // is preferred to a standing one only by half its extra height (measured: denser than
            // ranking by the top or by the bottom).
            const double Top = J * FCell + 0.5 * HV;
            if (Found && Top > BestTop + GeometryEpsilon) break;
            int From = ILo;
            bool Done = false;
            while (!Done && FRaster.Find(S.Probe, J, From, IHi, 1, FHits)) {
                const int I = FHits[0];
                const double CU = I * FCell;
                if (Found && Top > BestTop - GeometryEpsilon && CU >= BestU) {
                    Done = true;
                    break;
                }
                const TPointD Corner = FromRaster(CU, J * FCell);
                const TPointD Box = MakePointD(Corner.X, Corner.Y);
                if (Clear(Part, S, Box)) {
                    Found = true;
                    BestTop = Top;
                    BestU = CU;
                    BestShape = M;
                    BestCorner = Box;
                    Done = true;
                } else {
                    From = I + 1;
                }
            }
            if (Done) break;
        }
    }
    if (!Found) return false;

    // Slide the part along the length and then across towards its neighbours, as far as the exact
    // test lets it: the raster's cells cost a little room that this gives back.
    const TAngleShape& S = Shapes[static_cast<std::size_t>(BestShape)];
    TPointD Corner = BestCorner;
    for (int Pass = 0; Pass < 2; ++Pass)
        for (const int Along : {FAxis, 1 - FAxis}) {
            double& Coord = Along == 0 ? Corner.X : Corner.Y;
            const double Lo = std::max(Border, Coord - SlideCells * FCell);
            if (!(Coord > Lo)) continue;
            double Free = Coord, Blocked = Lo;
            TPointD Probe = Corner;
            (Along == 0 ? Probe.X : Probe.Y) = Lo;
            if (Clear(Part, S, Probe)) {
                Coord = Lo;
                continue;
            }
            for (int K = 0; K < SlideBisections; ++K) {
                const double Mid = 0.5 * (Free + Blocked);
                (Along == 0 ? Probe.X : Probe.Y) = Mid;
                if (Clear(Part, S, Probe))
                    Free = Mid;
                else
                    Blocked = Mid;
            }
            // A spot found by bisection lies within a hair of a contact: it keeps the pass's slack.
            const double Kept = std::min(Coord, Free + PlacementGapSlackMM);
            (Along == 0 ? Probe.X : Probe.Y) = Kept;
            if (Kept < Coord && Clear(Part, S, Probe)) Coord = Kept;
        }

    TNestPlacement P;
    P.PartIndex = Part;
    P.SheetIndex = 0;
    P.Angle = S.Angle;
    P.Translation = MakePointD(Corner.X - S.Bounds.MinX, Corner.Y - S.Bounds.MinY);
    P.Geometry = TranslateRegion(S.Geometry, P.Translation);
    P.CollisionGeometry = TranslateRegion(S.Solid, P.Translation);
    Commit(std::move(P));
    return true;
}

void TFastFill::Run(TNestResult& Result, const TNestResult* Keep) {
    const int N = static_cast<int>(FParts.size());
    Result = TNestResult();
    Result.Settings = FSettings;
    Result.TotalCount = N;
    FMargins.resize(FParts.size());
    for (std::size_t I = 0; I < FParts.size(); ++I) {
        FMargins[I] = PartSpacingMargin(FSettings, FParts[I]);
        FMaxMargin = std::max(FMaxMargin, FMargins[I]);
    }

    std::vector<int> Queue;
    if (Keep) {
        for (const auto& P : Keep->Placements)
            if (P.PartIndex < 0 || P.PartIndex >= N) throw EGeometryError(PartIndexMessage);
        for (int U : Keep->Unplaced)
            if (U < 0 || U >= N) throw EGeometryError(UnplacedIndexMessage);
        Queue = Keep->Unplaced;
    } else {
        Queue.resize(FParts.size());
        std::iota(Queue.begin(), Queue.end(), 0);
    }

    // Prepared outlines of the parts to place, and the typical smaller side that sizes the cells.
    std::vector<TPolygonRegion> Prepared(FParts.size()), Collision(FParts.size());
    std::vector<double> Keys(FParts.size(), 0.0);
    std::vector<double> Sides;
    for (int I : Queue) {
        CheckCancelled();
        const std::size_t U = static_cast<std::size_t>(I);
        Prepared[U] = RebuildRegion(FParts[U].Geometry);
        if (Prepared[U].Contours.empty()) throw EGeometryError(EmptyPartMessage);
        Collision[U] = FSettings.AllowInsideHoles ? Prepared[U] : SolidRegion(Prepared[U]);
        const TBoundsD B = RegionBounds(Prepared[U]);
        Keys[U] = FOrder == ffLargestArea ? RegionArea(Prepared[U]) : std::min(B.MaxX - B.MinX, B.MaxY - B.MinY);
        Sides.push_back(std::min(B.MaxX - B.MinX, B.MaxY - B.MinY));
    }
    std::stable_sort(Queue.begin(), Queue.end(),
                     [&](int A, int B) { return Keys[static_cast<std::size_t>(A)] > Keys[static_cast<std::size_t>(B)]; });
    double Side = 10.0;
    if (!Sides.empty()) {
        std::nth_element(Sides.begin(), Sides.begin() + static_cast<std::ptrdiff_t>(Sides.size() / 2), Sides.end());
        Side = Sides[Sides.size() / 2];
    }
    const double SheetU = FAxis == 1 ? FSettings.SheetWidth : FSettings.SheetHeight;
    const double SheetV = FAxis == 1 ? FSettings.SheetHeight : FSettings.SheetWidth;
    FCell = std::max({Side / CellsPerPartSide, std::sqrt(SheetU * SheetV / MaxRasterCells), MinCellMM});
    const int Cols = static_cast<int>(std::ceil(SheetU / FCell));
    const int Rows = static_cast<int>(std::ceil(SheetV / FCell));
    const double Grow = FSettings.Clearance + 2 * FMaxMargin + PlacementGapSlackMM + 2.0 * GeometryEpsilon;
    FRaster.Setup(Cols, Rows, static_cast<int>(std::ceil(Grow / FCell)) + 2);
    FBuckets.Setup(FSettings.SheetWidth, FSettings.SheetHeight, BucketParts * std::max(Side, FCell));

    if (Keep)
        for (const auto& P : Keep->Placements) Commit(P);

    std::vector<int> Unplaced;
    bool TimeUp = false;
    for (std::size_t Q = 0; Q < Queue.size(); ++Q) {
        CheckCancelled();
        const int P = Queue[Q];
        if (FClock.Elapsed() >= FSeconds) {
            TimeUp = true;
            Unplaced.insert(Unplaced.end(), Queue.begin() + static_cast<std::ptrdiff_t>(Q), Queue.end());
            break;
        }
        const std::size_t U = static_cast<std::size_t>(P);
        if (!Place(P, Prepared[U], Collision[U])) Unplaced.push_back(P);
        Prepared[U] = TPolygonRegion();
        Collision[U] = TPolygonRegion();
        if (FProgress) FProgress(static_cast<int>(Q + 1), static_cast<int>(Queue.size()));
    }

    const double Area = PlacedArea(FPlaced);
    Result.Placements = std::move(FPlaced);
    Result.Unplaced = std::move(Unplaced);
    Result.SheetCount = Result.Placements.empty() ? 0 : 1;
    Result.TimeLimitReached = TimeUp;
    Result.UsagePercent = 100.0 * Area / (FSettings.SheetWidth * FSettings.SheetHeight);
    CheckCancelled();
    ValidateNestResult(FParts, Result);
    Result.ElapsedSeconds = FClock.Elapsed();
}

}  // namespace

void FastFillSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestCancel& Cancel, const TNestProgress& Progress, const TNestResult* Keep,
                   double Seconds, TFastFillOrder Order) {
    TNestResult Out;
    TFastFill Fill(Parts, Settings, Cancel, Progress, Seconds, Order);
    Fill.Run(Out, Keep);
    Result = std::move(Out);
}

}  // namespace tess
