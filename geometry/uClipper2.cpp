/*
 * Offers polygon booleans, offsets, Minkowski sums, simplification and triangulation for double
 * coordinates, on top of ClipperLib and GEOS. The booleans, offsets, sums and triangulation scale
 * their input by a power of ten, round it onto an integer grid, compute there and multiply back by
 * the inverse, so their results are only as fine as that grid. Simplification, areas, bounds and
 * translation work on the coordinates as given. Bad precision, range and clipping errors are
 * raised as EClipper2Error, while Triangulate reports geometric failures through its result code.
 * No state is kept between calls.
 */
#include "geometry/uClipper2.h"

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <queue>

namespace tess::Clipper2 {

namespace {

namespace CL = ClipperLib;

// Default arc tolerance, in scaled units, for a scaled offset distance when the caller gives none:
// grows slowly with the distance so that large offsets do not produce huge vertex counts.
constexpr double DefaultArcConstant = 0.002;
// Arc tolerances at or below this (scaled units) count as "not given".
constexpr double ArcToleranceFloorScaled = 1e-12;

// The limit holds for both signs, since a negative precision is a legal, coarser grid: -1 rounds
// coordinates to tens.
void CheckPrecision(int Precision) {
    if (Precision < -MaxDecimalPrecision || Precision > MaxDecimalPrecision)
        throw EClipper2Error(PrecisionErrorMessage);
}

// Grid steps per unit. Precision 2 gives 100, so 1.236 becomes 123.6, is rounded to 124 and comes
// back as 1.24.
double ScaleOf(int Precision) { return std::pow(10.0, Precision); }

// The nearest grid integer of one scaled coordinate, halves away from zero.
CL::cInt ToGrid(double Value, double Scale) {
    const double Scaled = Value * Scale;
    // The test stands before the rounding because llround has no defined result for a NaN or a
    // value too large for its type. A value equal to the limit passes.
    if (!std::isfinite(Scaled) || std::fabs(Scaled) > static_cast<double>(MaxCoord))
        throw EClipper2Error(RangeErrorMessage);
    return static_cast<CL::cInt>(std::llround(Scaled));
}

// Keeps the vertex count: neighbours that round to the same grid point stay as duplicates here,
// for the engine or CleanRing to remove.
CL::Path ToGrid(const PathD& Path, double Scale) {
    CL::Path Result;
    Result.reserve(Path.size());
    for (const PointD& P : Path) Result.emplace_back(ToGrid(P.x, Scale), ToGrid(P.y, Scale));
    return Result;
}

CL::Paths ToGrid(const PathsD& Paths, double Scale) {
    CL::Paths Result;
    Result.reserve(Paths.size());
    for (const PathD& P : Paths) Result.push_back(ToGrid(P, Scale));
    return Result;
}

// Back from the grid: multiplied by the inverse scale, as the double-precision calls of Clipper2 do.
PathsD FromGrid(const CL::Paths& Paths, double Scale) {
    const double Inverse = 1.0 / Scale;
    PathsD Result;
    Result.reserve(Paths.size());
    for (const CL::Path& Path : Paths) {
        PathD Out;
        Out.reserve(Path.size());
        for (const CL::IntPoint& P : Path)
            Out.emplace_back(static_cast<double>(P.X) * Inverse, static_cast<double>(P.Y) * Inverse);
        Result.push_back(std::move(Out));
    }
    return Result;
}

CL::PolyFillType ToFillType(FillRule Rule) {
    switch (Rule) {
        case FillRule::EvenOdd: return CL::pftEvenOdd;
        case FillRule::NonZero: return CL::pftNonZero;
        case FillRule::Positive: return CL::pftPositive;
        case FillRule::Negative: return CL::pftNegative;
    }
    return CL::pftEvenOdd;
}

CL::JoinType ToJoinType(JoinType Join) {
    switch (Join) {
        case JoinType::Square: return CL::jtSquare;
        case JoinType::Round: return CL::jtRound;
        case JoinType::Miter: return CL::jtMiter;
    }
    return CL::jtRound;
}

CL::EndType ToEndType(EndType End) {
    switch (End) {
        case EndType::Polygon: return CL::etClosedPolygon;
        case EndType::Joined: return CL::etClosedLine;
        case EndType::Butt: return CL::etOpenButt;
        case EndType::Square: return CL::etOpenSquare;
        case EndType::Round: return CL::etOpenRound;
    }
    return CL::etClosedPolygon;
}

// Runs one boolean operation on grid paths. Collinear vertices that continue straight on are kept
// (Clipper2's default); duplicates and zero-width spikes are removed by the engine.
CL::Paths Execute(CL::ClipType Type, const CL::Paths& Subjects, const CL::Paths& Clips, FillRule Rule) {
    CL::Paths Solution;
    try {
        CL::Clipper Engine;
        Engine.PreserveCollinear(true);
        // The engine also reports "no success" when it received no edge at all; that is an empty
        // result, not a failure.
        bool AnyEdges = false;
        // AddPath stands left of the || so that it runs for every path. The other way round,
        // short-circuiting would skip all paths after the first one that brought an edge.
        for (const CL::Path& P : Subjects) AnyEdges = Engine.AddPath(P, CL::ptSubject, true) || AnyEdges;
        for (const CL::Path& P : Clips) AnyEdges = Engine.AddPath(P, CL::ptClip, true) || AnyEdges;
        if (!AnyEdges) return Solution;
        const CL::PolyFillType Fill = ToFillType(Rule);
        if (!Engine.Execute(Type, Solution, Fill, Fill)) throw EClipper2Error(ClippingErrorMessage);
    } catch (const CL::clipperException&) {
        throw EClipper2Error(RangeErrorMessage);
    }
    return Solution;
}

// The shared route of the boolean calls. Both operands must be scaled by the same factor, or they
// would meet on different grids.
PathsD BooleanOp(CL::ClipType Type, const PathsD& Subjects, const PathsD& Clips, FillRule Rule, int Precision) {
    CheckPrecision(Precision);
    const double Scale = ScaleOf(Precision);
    const CL::Paths Solution = Execute(Type, ToGrid(Subjects, Scale), ToGrid(Clips, Scale), Rule);
    return FromGrid(Solution, Scale);
}

// Squared distance of P from the line through A and B; 0 when A and B coincide.
template <typename TPoint>
double LineDistanceSqr(const TPoint& P, const TPoint& A, const TPoint& B) {
    // Each operand is cast before the subtraction, so the difference of two far-apart integer
    // coordinates cannot overflow.
    const double DX = static_cast<double>(B.x) - static_cast<double>(A.x);
    const double DY = static_cast<double>(B.y) - static_cast<double>(A.y);
    if (DX == 0.0 && DY == 0.0) return 0.0;
    const double PX = static_cast<double>(P.x) - static_cast<double>(A.x);
    const double PY = static_cast<double>(P.y) - static_cast<double>(A.y);
    // The cross product is the distance times the length of AB, hence the division by the squared
    // length. For A (0,0), B (10,0) and P (5,2) it is 5*0 - 2*10 = -20, and 400 / 100 gives 4, the
    // square of 2.
    const double C = PX * DY - PY * DX;
    return C * C / (DX * DX + DY * DY);
}

template <typename TPoint>
std::vector<TPoint> SimplifyPathImpl(const std::vector<TPoint>& Path, double Epsilon, bool IsClosedPath) {
    // Removes vertices greedily, the least distant first, and measures the two neighbours of a
    // removed vertex again against their new lines. Epsilon therefore limits each single removal,
    // not the summed drift from the input. Take the open path (0,0), (5,0.1), (10,0), (10,10) with
    // Epsilon 0.2: the second point has squared distance 0.01, within 0.04, and goes; the third,
    // now measured against the line from (0,0) to (10,10), has 50 and stays.
    const size_t N = Path.size();
    if (N < 4) return Path;
    const double EpsSqr = Epsilon * Epsilon;
    constexpr double Never = std::numeric_limits<double>::infinity();

    // A doubly linked ring (or chain) over the surviving vertices.
    std::vector<size_t> Prev(N), Next(N);
    for (size_t I = 0; I < N; ++I) {
        // N is added first because the index is unsigned: with N = 4, vertex 0 gets (0 + 4 - 1) %
        // 4 = 3 instead of wrapping below zero.
        Prev[I] = (I + N - 1) % N;
        Next[I] = (I + 1) % N;
    }
    std::vector<bool> Removed(N, false);
    std::vector<double> Dist(N);
    const auto Measure = [&](size_t I) {
        // The ends of an open path are linked to each other by the ring as well, but an infinite
        // distance keeps them out of the queue for any finite Epsilon.
        if (!IsClosedPath && (I == 0 || I == N - 1)) return Never;
        return LineDistanceSqr(Path[I], Path[Prev[I]], Path[Next[I]]);
    };

    // Smallest distance first; equal distances by position, so the result is deterministic.
    using TEntry = std::pair<double, size_t>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> Queue;
    for (size_t I = 0; I < N; ++I) {
        Dist[I] = Measure(I);
        if (Dist[I] <= EpsSqr) Queue.emplace(Dist[I], I);
    }

    size_t Remaining = N;
    // Two vertices are left at the least. With three or more still linked, the neighbours P and Q
    // below are different vertices.
    while (!Queue.empty() && Remaining > 2) {
        const auto [D, I] = Queue.top();
        Queue.pop();
        // The queue cannot change an entry, so a vertex measured again gets a further one and the
        // old one stays behind. An entry counts only while its distance is still the current one;
        // the exact comparison works because both are copies of one value. A second entry with the
        // same distance is dropped through Removed.
        if (Removed[I] || D != Dist[I]) continue;  // stale entry
        Removed[I] = true;
        --Remaining;
        const size_t P = Prev[I], Q = Next[I];
        Next[P] = Q;
        Prev[Q] = P;
        for (size_t J : {P, Q}) {
            Dist[J] = Measure(J);
            if (Dist[J] <= EpsSqr) Queue.emplace(Dist[J], J);
        }
    }

    std::vector<TPoint> Result;
    Result.reserve(Remaining);
    // Going through the input again, rather than following the links, keeps the survivors in their
    // original order.
    for (size_t I = 0; I < N; ++I)
        if (!Removed[I]) Result.push_back(Path[I]);
    return Result;
}

// ------------------------------------------------------------------------------------------------
// Triangulation through GEOS.

struct TGeosContext {
    // The reentrant GEOS calls work through this handle, which must outlive the geometries made
    // with it. Triangulate therefore declares the context before its geometry owners, and reverse
    // destruction closes it last.
    GEOSContextHandle_t Handle = GEOS_init_r();
    ~TGeosContext() {
        if (Handle) GEOS_finish_r(Handle);
    }
    TGeosContext() = default;
    TGeosContext(const TGeosContext&) = delete;
    TGeosContext& operator=(const TGeosContext&) = delete;
};

// Owns one geometry, so that each early return of Triangulate releases it. Copies are barred
// because two owners would destroy it twice; a null geometry, the GEOS sign of failure, may be
// held and is skipped at the end.
struct TGeosGeometry {
    GEOSContextHandle_t Handle;
    GEOSGeometry* Geometry;
    TGeosGeometry(GEOSContextHandle_t H, GEOSGeometry* G) : Handle(H), Geometry(G) {}
    ~TGeosGeometry() {
        if (Geometry) GEOSGeom_destroy_r(Handle, Geometry);
    }
    TGeosGeometry(const TGeosGeometry&) = delete;
    TGeosGeometry& operator=(const TGeosGeometry&) = delete;
};

// Cross product of (B - A) and (C - A) in exact 128-bit arithmetic: its sign is the turn A, B, C.
__int128 GridCross(const CL::IntPoint& A, const CL::IntPoint& B, const CL::IntPoint& C) {
    // The differences are still taken in the engine's integer type and rely on the coordinate
    // limit of ToGrid; only the products need the wider type. A (0,0), B (1,0), C (1,1) gives 1*1
    // - 0*1 = 1, a left turn with y pointing up.
    return static_cast<__int128>(B.X - A.X) * (C.Y - A.Y) - static_cast<__int128>(B.Y - A.Y) * (C.X - A.X);
}

// Drops repeated points and zero-width spikes (a vertex where the path turns straight back) from a
// closed grid path; they carry no area and would make the ring invalid.
CL::Path CleanRing(const CL::Path& Path) {
    CL::Path Ring;
    Ring.reserve(Path.size());
    for (const CL::IntPoint& P : Path)
        if (Ring.empty() || Ring.back() != P) Ring.push_back(P);
    while (Ring.size() > 1 && Ring.front() == Ring.back()) Ring.pop_back();
    // Passes repeat until one removes nothing, because taking out a spike can make a spike of its
    // neighbour. After a removal the loop's own step also passes over the vertex that moved into
    // place I, and the next pass looks at it.
    bool Changed = true;
    while (Changed && Ring.size() >= 3) {
        Changed = false;
        for (size_t I = 0; I < Ring.size() && Ring.size() >= 3; ++I) {
            const size_t N = Ring.size();
            const CL::IntPoint& A = Ring[(I + N - 1) % N];
            const CL::IntPoint& B = Ring[I];
            const CL::IntPoint& C = Ring[(I + 1) % N];
            // With the three points in line, the dot product of the two edges tells the cases
            // apart: negative means the path turns back, positive means it runs straight on and
            // the vertex stays. Equal neighbours are a spike without further test.
            const bool Spike = A == C || (GridCross(A, B, C) == 0 &&
                                          static_cast<__int128>(B.X - A.X) * (C.X - B.X) +
                                                  static_cast<__int128>(B.Y - A.Y) * (C.Y - B.Y) < 0);
            if (Spike) {
                // A, B and C refer into Ring and are invalid after this erase, so what follows
                // uses indices only. In (0,0), (4,0), (4,4), (4,8), (4,4), (0,4) the spike is
                // (4,8) at I = 3; without it two points (4,4) meet at positions 2 and 3, and the
                // second goes too, which leaves a square.
                Ring.erase(Ring.begin() + static_cast<std::ptrdiff_t>(I));
                // The neighbours may now be equal; merge them.
                if (Ring.size() >= 2) {
                    const size_t M = Ring.size();
                    const size_t Before = (I + M - 1) % M;
                    // Wraps when the last vertex was erased: with I = 4 and four points left, the
                    // neighbours are 3 and 0.
                    const size_t After = I % M;
                    if (Before != After && Ring[Before] == Ring[After])
                        Ring.erase(Ring.begin() + static_cast<std::ptrdiff_t>(After));
                }
                Changed = true;
            }
        }
    }
    // An empty path tells Triangulate that the ring collapsed and can be left out.
    if (Ring.size() < 3) return {};
    return Ring;
}

// GEOS wants a ring's first point repeated at its end, so N + 1 points are written and I % N leads
// back to the start: for a triangle the indices are 0, 1, 2, 0.
GEOSGeometry* MakeRing(GEOSContextHandle_t H, const CL::Path& Ring) {
    const unsigned int N = static_cast<unsigned int>(Ring.size());
    GEOSCoordSequence* Seq = GEOSCoordSeq_create_r(H, N + 1, 2);
    if (!Seq) return nullptr;
    for (unsigned int I = 0; I <= N; ++I) {
        const CL::IntPoint& P = Ring[I % N];
        GEOSCoordSeq_setXY_r(H, Seq, I, static_cast<double>(P.X), static_cast<double>(P.Y));
    }
    GEOSGeometry* Result = GEOSGeom_createLinearRing_r(H, Seq);
    if (!Result) GEOSCoordSeq_destroy_r(H, Seq);
    return Result;
}

// Drops the library's messages; Triangulate learns of a failure from null pointers and return
// codes instead.
void SilentGeosHandler(const char*, void*) {}

}  // namespace

// ------------------------------------------------------------------------------------------------

PathsD Union(const PathsD& Subjects, FillRule Rule, int Precision) {
    // Without clips the engine still resolves the subjects against each other, so overlapping
    // subjects are merged as the fill rule says.
    return BooleanOp(CL::ctUnion, Subjects, PathsD(), Rule, Precision);
}

PathsD Union(const PathsD& Subjects, const PathsD& Clips, FillRule Rule, int Precision) {
    return BooleanOp(CL::ctUnion, Subjects, Clips, Rule, Precision);
}

PathsD Intersect(const PathsD& Subjects, const PathsD& Clips, FillRule Rule, int Precision) {
    return BooleanOp(CL::ctIntersection, Subjects, Clips, Rule, Precision);
}

PathsD Difference(const PathsD& Subjects, const PathsD& Clips, FillRule Rule, int Precision) {
    return BooleanOp(CL::ctDifference, Subjects, Clips, Rule, Precision);
}

PathsD Xor(const PathsD& Subjects, const PathsD& Clips, FillRule Rule, int Precision) {
    return BooleanOp(CL::ctXor, Subjects, Clips, Rule, Precision);
}

PathsD InflatePaths(const PathsD& Paths, double Delta, JoinType Join, EndType End, double MiterLimit, int Precision,
                    double ArcTolerance) {
    CheckPrecision(Precision);
    // No distance means no work: the paths come back as given, neither rounded to the grid nor
    // merged where they overlap.
    if (Delta == 0.0) return Paths;
    const double Scale = ScaleOf(Precision);
    const double ScaledDelta = Delta * Scale;
    if (!std::isfinite(ScaledDelta) || std::fabs(ScaledDelta) > static_cast<double>(MaxCoord))
        throw EClipper2Error(RangeErrorMessage);
    double ScaledArcTolerance = std::isfinite(ArcTolerance) ? ArcTolerance * Scale : 0.0;
    // The default is in grid units too. A distance of 5 at precision 2 is 500 steps, and
    // log10(502) * 0.002 is about 0.0054. Zero, negative, NaN and infinite tolerances all end up
    // here.
    if (ScaledArcTolerance <= ArcToleranceFloorScaled)
        ScaledArcTolerance = std::log10(2.0 + std::fabs(ScaledDelta)) * DefaultArcConstant;
    const CL::Paths Grid = ToGrid(Paths, Scale);
    CL::Paths Solution;
    try {
        // The miter limit is a multiple of the offset distance and so, unlike the tolerance, needs
        // no scaling.
        CL::ClipperOffset Offset(MiterLimit, ScaledArcTolerance);
        Offset.AddPaths(Grid, ToJoinType(Join), ToEndType(End));
        Offset.Execute(Solution, ScaledDelta);
    } catch (const CL::clipperException&) {
        throw EClipper2Error(RangeErrorMessage);
    }
    return FromGrid(Solution, Scale);
}

// Yields the area swept by the outline of Pattern, always taken as closed, while it moves along
// Path. The pattern's inside is not filled on its own account, so a pattern much larger than the
// path leaves a hole in the result.
PathsD MinkowskiSum(const PathD& Pattern, const PathD& Path, bool IsClosed, int Precision) {
    CheckPrecision(Precision);
    const double Scale = ScaleOf(Precision);
    const CL::Path GridPattern = ToGrid(Pattern, Scale);
    const CL::Path GridPath = ToGrid(Path, Scale);
    const size_t PatternCount = GridPattern.size(), PathCount = GridPath.size();
    if (PatternCount == 0 || PathCount == 0) return {};

    // One copy of the pattern at every vertex of the path. Both operands lie within MaxCoord, so
    // the sums stay inside the engine's range.
    std::vector<CL::Path> Copies(PathCount, CL::Path(PatternCount));
    for (size_t I = 0; I < PathCount; ++I)
        for (size_t J = 0; J < PatternCount; ++J)
            Copies[I][J] = CL::IntPoint(GridPath[I].X + GridPattern[J].X, GridPath[I].Y + GridPattern[J].Y);

    // The quadrilaterals swept by every pattern edge (including the closing one) while the pattern
    // moves along every path edge; each is made positive so that non-zero union fills it.
    CL::Paths Quads;
    Quads.reserve(PathCount * PatternCount);
    // An open path has no edge from its last vertex back to the first, so it starts at vertex 1.
    // An open path of a single point thus makes no quadrilateral, and the result is empty.
    const size_t First = IsClosed ? 0 : 1;
    for (size_t I = First; I < PathCount; ++I) {
        const size_t From = (I == 0) ? PathCount - 1 : I - 1;
        for (size_t J = 0; J < PatternCount; ++J) {
            const size_t PrevJ = (J == 0) ? PatternCount - 1 : J - 1;
            // The corners go around the quadrilateral: the pattern edge's start before and after
            // the step, then its end after and before. Swapping two neighbouring corners would
            // make the sides cross.
            CL::Path Quad{Copies[From][PrevJ], Copies[I][PrevJ], Copies[I][J], Copies[From][J]};
            if (!CL::Orientation(Quad)) CL::ReversePath(Quad);
            Quads.push_back(std::move(Quad));
        }
    }
    return FromGrid(Execute(CL::ctUnion, Quads, CL::Paths(), FillRule::NonZero), Scale);
}

PathD SimplifyPath(const PathD& Path, double Epsilon, bool IsClosedPath) {
    return SimplifyPathImpl(Path, Epsilon, IsClosedPath);
}

Path64 SimplifyPath(const Path64& Path, double Epsilon, bool IsClosedPath) {
    return SimplifyPathImpl(Path, Epsilon, IsClosedPath);
}

PathsD SimplifyPaths(const PathsD& Paths, double Epsilon, bool IsClosedPath) {
    PathsD Result;
    Result.reserve(Paths.size());
    for (const PathD& P : Paths) Result.push_back(SimplifyPath(P, Epsilon, IsClosedPath));
    return Result;
}

double Area(const PathD& Path) {
    const size_t N = Path.size();
    if (N < 3) return 0.0;
    double Sum = 0.0;
    for (size_t I = 0, J = N - 1; I < N; J = I++)
        Sum += (Path[J].y + Path[I].y) * (Path[J].x - Path[I].x);
    return Sum * 0.5;
}

// The areas keep their signs, so a hole wound against its outline is subtracted: 100 and -4 give
// 96.
double Area(const PathsD& Paths) {
    double Sum = 0.0;
    for (const PathD& P : Paths) Sum += Area(P);
    return Sum;
}

// A path without area, such as one of fewer than three points, counts as positive.
bool IsPositive(const PathD& Path) { return Area(Path) >= 0.0; }

RectD GetBounds(const PathsD& Paths) {
    RectD R;
    bool Any = false;
    for (const PathD& Path : Paths)
        for (const PointD& P : Path) {
            // The first point sets all four sides, so the rectangle's initial values never widen
            // the bounds. Without any point the rectangle is returned as constructed. Top is the
            // smallest y and bottom the largest.
            if (!Any) {
                R.left = R.right = P.x;
                R.top = R.bottom = P.y;
                Any = true;
            } else {
                R.left = std::min(R.left, P.x);
                R.right = std::max(R.right, P.x);
                R.top = std::min(R.top, P.y);
                R.bottom = std::max(R.bottom, P.y);
            }
        }
    return R;
}

RectD GetBounds(const PathD& Path) { return GetBounds(PathsD{Path}); }

PathD TranslatePath(const PathD& Path, double DX, double DY) {
    PathD Result;
    Result.reserve(Path.size());
    for (const PointD& P : Path) Result.emplace_back(P.x + DX, P.y + DY);
    return Result;
}

PathsD TranslatePaths(const PathsD& Paths, double DX, double DY) {
    PathsD Result;
    Result.reserve(Paths.size());
    for (const PathD& P : Paths) Result.push_back(TranslatePath(P, DX, DY));
    return Result;
}

TriangulateResult Triangulate(const PathsD& Subject, int Precision, PathsD& Solution, bool /*UseDelaunay*/) {
    // Cleared before Subject is read, so the two must not be the same object.
    Solution.clear();
    CheckPrecision(Precision);
    const double Scale = ScaleOf(Precision);

    // Input winding plays no part: containment alone decides what is solid. Of three squares
    // inside each other, the outer becomes a polygon, the middle its hole and the inner a polygon
    // of its own.
    std::vector<CL::Path> Rings;
    for (const PathD& Path : Subject) {
        CL::Path Ring = CleanRing(ToGrid(Path, Scale));
        if (!Ring.empty()) Rings.push_back(std::move(Ring));
    }
    if (Rings.empty()) return TriangulateResult::no_polygons;

    // Nesting by containment: the rings must not cross, so one vertex that is not on the other
    // ring decides. A ring whose every vertex lies on another ring overlaps it.
    const size_t Count = Rings.size();
    std::vector<double> Areas(Count);
    // Without sign, because the areas only serve to find the smallest ring around another,
    // whichever way it is wound.
    for (size_t I = 0; I < Count; ++I) Areas[I] = std::fabs(CL::Area(Rings[I]));
    std::vector<int> Depth(Count, 0);
    std::vector<std::ptrdiff_t> Parent(Count, -1);
    for (size_t I = 0; I < Count; ++I)
        for (size_t J = 0; J < Count; ++J) {
            if (I == J) continue;
            int Location = -1;
            for (const CL::IntPoint& P : Rings[I]) {
                // The engine answers 1 for inside, 0 for outside and -1 for on the edge, so the
                // search goes on past edge points to the first vertex that decides.
                Location = CL::PointInPolygon(P, Rings[J]);
                if (Location != -1) break;
            }
            if (Location == -1) return TriangulateResult::paths_intersect;
            if (Location == 1) {
                // Depth counts the rings around ring I, and Parent settles on the smallest of
                // them. With squares of side 100, 50 and 10 inside each other, the innermost gets
                // depth 2, and the area 2500 wins over 10000 as its parent.
                ++Depth[I];
                if (Parent[I] < 0 || Areas[J] < Areas[static_cast<size_t>(Parent[I])])
                    Parent[I] = static_cast<std::ptrdiff_t>(J);
            }
        }

    TGeosContext Context;
    const GEOSContextHandle_t H = Context.Handle;
    if (!H) return TriangulateResult::fail;
    GEOSContext_setNoticeMessageHandler_r(H, SilentGeosHandler, nullptr);
    GEOSContext_setErrorMessageHandler_r(H, SilentGeosHandler, nullptr);

    std::vector<GEOSGeometry*> Polygons;
    const auto DestroyAll = [&]() {
        for (GEOSGeometry* G : Polygons) GEOSGeom_destroy_r(H, G);
        Polygons.clear();
    };
    for (size_t I = 0; I < Count; ++I) {
        // Rings at odd depth are holes and are picked up below by the ring directly around them.
        if (Depth[I] % 2 != 0) continue;
        GEOSGeometry* Shell = MakeRing(H, Rings[I]);
        std::vector<GEOSGeometry*> Holes;
        bool Ok = Shell != nullptr;
        for (size_t J = 0; J < Count && Ok; ++J)
            if (Depth[J] % 2 != 0 && Parent[J] == static_cast<std::ptrdiff_t>(I)) {
                GEOSGeometry* Hole = MakeRing(H, Rings[J]);
                if (!Hole) Ok = false;
                else Holes.push_back(Hole);
            }
        GEOSGeometry* Polygon =
            Ok ? GEOSGeom_createPolygon_r(H, Shell, Holes.data(), static_cast<unsigned int>(Holes.size())) : nullptr;
        if (!Polygon) {
            if (Shell) GEOSGeom_destroy_r(H, Shell);
            for (GEOSGeometry* G : Holes) GEOSGeom_destroy_r(H, G);
            DestroyAll();
            return TriangulateResult::fail;
        }
        Polygons.push_back(Polygon);
    }
    TGeosGeometry Multi(H, GEOSGeom_createCollection_r(H, GEOS_MULTIPOLYGON, Polygons.data(),
                                                       static_cast<unsigned int>(Polygons.size())));
    if (!Multi.Geometry) {
        DestroyAll();
        return TriangulateResult::fail;
    }
    Polygons.clear();  // owned by the collection now

    // One vertex decided the nesting above, so rings that cross elsewhere get this far; the
    // validity test finds them and answers 0. An exception inside GEOS gives 2, which counts as a
    // failure.
    const char Valid = GEOSisValid_r(H, Multi.Geometry);
    if (Valid == 0) return TriangulateResult::paths_intersect;
    if (Valid != 1) return TriangulateResult::fail;

    TGeosGeometry Triangles(H, GEOSConstrainedDelaunayTriangulation_r(H, Multi.Geometry));
    if (!Triangles.Geometry) return TriangulateResult::fail;
    const int TriangleCount = GEOSGetNumGeometries_r(H, Triangles.Geometry);
    if (TriangleCount <= 0) return TriangulateResult::fail;

    const double Inverse = 1.0 / Scale;
    PathsD Result;
    Result.reserve(static_cast<size_t>(TriangleCount));
    for (int I = 0; I < TriangleCount; ++I) {
        const GEOSGeometry* Triangle = GEOSGetGeometryN_r(H, Triangles.Geometry, I);
        const GEOSGeometry* Ring = Triangle ? GEOSGetExteriorRing_r(H, Triangle) : nullptr;
        const GEOSCoordSequence* Seq = Ring ? GEOSGeom_getCoordSeq_r(H, Ring) : nullptr;
        unsigned int Size = 0;
        // A triangle's ring repeats its first corner and so has four points, of which the loop
        // reads three.
        if (!Seq || !GEOSCoordSeq_getSize_r(H, Seq, &Size) || Size != 4) return TriangulateResult::fail;
        PathD Path;
        for (unsigned int K = 0; K < 3; ++K) {
            double X = 0.0, Y = 0.0;
            if (!GEOSCoordSeq_getXY_r(H, Seq, K, &X, &Y)) return TriangulateResult::fail;
            // The triangle corners are input vertices, that is grid points; snap away any residue.
            Path.emplace_back(std::round(X) * Inverse, std::round(Y) * Inverse);
        }
        // Gives the triangles one common winding, with positive area, however GEOS ordered the
        // corners.
        if (Area(Path) < 0.0) std::reverse(Path.begin(), Path.end());
        Result.push_back(std::move(Path));
    }
    // Handed over only when every triangle was read, so a failure on the way leaves Solution empty
    // instead of partly filled.
    Solution = std::move(Result);
    return TriangulateResult::success;
}

}  // namespace tess::Clipper2
