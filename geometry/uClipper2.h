// Double-precision polygon clipping, offsetting, Minkowski sums, simplification and triangulation
// with the calling conventions of the Clipper2 library, built on Clipper 6 (integer clipping and
// offsetting) and GEOS (constrained Delaunay triangulation).
//
// Coordinates are doubles. Every call that clips, offsets or sums scales them by 10^precision and
// rounds them to the nearest 64-bit integer (halves away from zero), works on that integer grid and
// scales the result back by 1 / 10^precision. A precision must lie in -8..8; the scaled values must
// stay within +-MaxCoord (2^61 - 1, about 2.3e18), which keeps every intermediate of the integer
// engine (sums of two coordinates included) inside its 64-bit range. At the largest precision, 8,
// that allows coordinates up to about 2.3e10. For millimetre coordinates of +-1,000,000 (and sums
// or offsets of twice that) the integer range would last up to precision 12, and the scaled values
// stay exactly representable as doubles (below 2^53) up to precision 9; precision 8 is safe.
//
// Areas follow the usual convention: positive for counter-clockwise paths when the y axis points
// up. Paths are implicitly closed (the first point is not repeated at the end).
//
// All functions are pure: they create their own working objects and share no state, so they may
// run on several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/uGeometryTexts.h"
#include "geometry/uGeometryTypes.h"

namespace tess::Clipper2 {

struct PointD {
    double x = 0.0;
    double y = 0.0;
    PointD() = default;
    PointD(double X, double Y) : x(X), y(Y) {}
    friend bool operator==(const PointD& A, const PointD& B) { return A.x == B.x && A.y == B.y; }
    friend bool operator!=(const PointD& A, const PointD& B) { return !(A == B); }
};

struct Point64 {
    std::int64_t x = 0;
    std::int64_t y = 0;
    Point64() = default;
    Point64(std::int64_t X, std::int64_t Y) : x(X), y(Y) {}
    friend bool operator==(const Point64& A, const Point64& B) { return A.x == B.x && A.y == B.y; }
    friend bool operator!=(const Point64& A, const Point64& B) { return !(A == B); }
};

using PathD = std::vector<PointD>;
using PathsD = std::vector<PathD>;
using Path64 = std::vector<Point64>;
using Paths64 = std::vector<Path64>;

// Bounding rectangle; top is the smallest y and bottom the largest (Clipper2's naming).
struct RectD {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    bool IsEmpty() const { return bottom <= top || right <= left; }
};

// Which regions count as filled, by winding number: odd (EvenOdd), non-zero (NonZero), positive
// (Positive: counter-clockwise paths add +1) or negative (Negative).
enum class FillRule { EvenOdd, NonZero, Positive, Negative };
enum class JoinType { Square, Round, Miter };
// Polygon: closed paths offset as areas. Joined: closed paths offset as lines. Butt, Square,
// Round: open paths offset as lines with that kind of end cap.
enum class EndType { Polygon, Joined, Butt, Square, Round };
enum class TriangulateResult { success, fail, no_polygons, paths_intersect };

inline constexpr int MaxDecimalPrecision = 8;
inline constexpr int DefaultDecimalPrecision = 2;
// Largest magnitude of a scaled coordinate.
inline constexpr std::int64_t MaxCoord = INT64_MAX >> 2;

// Raised for a precision outside -8..8, a coordinate that is not finite or exceeds MaxCoord after
// scaling, and a clipping operation that the integer engine could not complete. Callers rely on a
// result being either correct or an exception, never an empty list that hides a failure. It is a
// geometry failure, so handlers of EGeometryError see it too.
class EClipper2Error : public EGeometryError {
public:
    using EGeometryError::EGeometryError;
    std::string ClassName() const override { return "EClipper2Error"; }
};

// Boolean operations on closed paths.
PathsD Union(const PathsD& Subjects, FillRule Rule, int Precision = DefaultDecimalPrecision);
PathsD Union(const PathsD& Subjects, const PathsD& Clips, FillRule Rule, int Precision = DefaultDecimalPrecision);
PathsD Intersect(const PathsD& Subjects, const PathsD& Clips, FillRule Rule, int Precision = DefaultDecimalPrecision);
PathsD Difference(const PathsD& Subjects, const PathsD& Clips, FillRule Rule, int Precision = DefaultDecimalPrecision);
PathsD Xor(const PathsD& Subjects, const PathsD& Clips, FillRule Rule, int Precision = DefaultDecimalPrecision);

// Grows (Delta > 0) or shrinks (Delta < 0) the paths. Delta and ArcTolerance are in the paths'
// units and are scaled like the coordinates. ArcTolerance is the largest deviation of a rounded
// join from the true arc; 0 or less chooses a default from Delta. A zero Delta returns the paths
// unchanged.
PathsD InflatePaths(const PathsD& Paths, double Delta, JoinType Join, EndType End, double MiterLimit = 2.0,
                    int Precision = DefaultDecimalPrecision, double ArcTolerance = 0.0);

// The union (non-zero fill) of the quadrilaterals swept when Pattern is moved along Path. For a
// closed Path the sweep also runs along the closing edge. The interior enclosed by the swept band
// is not filled.
PathsD MinkowskiSum(const PathD& Pattern, const PathD& Path, bool IsClosed, int Precision = DefaultDecimalPrecision);

// Removes, smallest first, the vertices whose perpendicular distance from the line through their
// two remaining neighbours is at most Epsilon (a vertex whose neighbours coincide has distance 0).
// Paths of fewer than 4 points come back unchanged; a closed path may shrink to 2 points; the end
// points of an open path always stay. No rounding to a grid takes place.
PathD SimplifyPath(const PathD& Path, double Epsilon, bool IsClosedPath = true);
Path64 SimplifyPath(const Path64& Path, double Epsilon, bool IsClosedPath = true);
PathsD SimplifyPaths(const PathsD& Paths, double Epsilon, bool IsClosedPath = true);

double Area(const PathD& Path);
double Area(const PathsD& Paths);  // sum of the signed areas
bool IsPositive(const PathD& Path);  // Area >= 0

// Smallest rectangle holding all points; an empty input gives the zero rectangle.
RectD GetBounds(const PathD& Path);
RectD GetBounds(const PathsD& Paths);

PathD TranslatePath(const PathD& Path, double DX, double DY);
PathsD TranslatePaths(const PathsD& Paths, double DX, double DY);

// Constrained Delaunay triangulation of the area the paths enclose (even-odd nesting: a path inside
// another is a hole, a path inside a hole an island). The paths are first rounded to the grid of
// Precision; they must not cross or overlap each other or themselves (paths_intersect otherwise).
// Solution receives counter-clockwise triangles of three points each on success and is emptied
// otherwise. Triangles always satisfy the Delaunay condition; UseDelaunay is accepted for call
// compatibility. Precision and range errors raise EClipper2Error like the other calls.
TriangulateResult Triangulate(const PathsD& Subject, int Precision, PathsD& Solution, bool UseDelaunay = true);

}  // namespace tess::Clipper2
