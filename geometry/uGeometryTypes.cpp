/*
 * Builds point and polygon records without checking them; the guards, called separately, throw on
 * non-finite or too large coordinates.
 */
#include "geometry/uGeometryTypes.h"

#include <cmath>

#include "geometry/uGeometryTexts.h"

namespace tess {

TPointD MakePointD(double X, double Y) { return TPointD{X, Y}; }

TPolygonD MakePolygon(const std::vector<TPointD>& Points, bool Closed) {
    TPolygonD Result;
    Result.Points = Points;
    Result.Closed = Closed;
    return Result;
}

void EnsureFinite(double Value, const std::string& Name) {
    if (!std::isfinite(Value)) throw EGeometryError(Name + NotFiniteSuffix);
}

void EnsureCoordinate(const TPointD& P) {
    // Finiteness has to be tested separately: NaN compares false with every limit, so the range
    // test alone would let it through.
    EnsureFinite(P.X, "X");
    EnsureFinite(P.Y, "Y");
    if (std::fabs(P.X) > MaxCoordinateMM || std::fabs(P.Y) > MaxCoordinateMM)
        throw EGeometryError(CoordinateRangeMessage);
}

}  // namespace tess
