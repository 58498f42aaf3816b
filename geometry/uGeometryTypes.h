// Geometry records and the numeric guards every geometry input passes; the exception classes come
// from support/uErrors.h.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/uErrors.h"

namespace tess {

struct TPointD {
    double X = 0.0;
    double Y = 0.0;

    friend TPointD operator+(const TPointD& A, const TPointD& B) { return TPointD{A.X + B.X, A.Y + B.Y}; }
    friend TPointD operator-(const TPointD& A, const TPointD& B) { return TPointD{A.X - B.X, A.Y - B.Y}; }
    friend TPointD operator*(const TPointD& P, double K) { return TPointD{P.X * K, P.Y * K}; }
};

struct TBoundsD {
    double MinX = 0.0;
    double MinY = 0.0;
    double MaxX = 0.0;
    double MaxY = 0.0;
    bool Valid = false;

    double Width() const { return MaxX - MinX; }
    double Height() const { return MaxY - MinY; }
    // No point lies in the closed ranges: Min above Max on either axis (Valid is not consulted).
    bool IsEmpty() const { return MinX > MaxX || MinY > MaxY; }
    // P lies in the closed box (on its sides included).
    bool Contains(const TPointD& P) const { return P.X >= MinX && P.X <= MaxX && P.Y >= MinY && P.Y <= MaxY; }
    // B lies in the closed box (sides may coincide).
    bool Contains(const TBoundsD& B) const {
        return B.MinX >= MinX && B.MinY >= MinY && B.MaxX <= MaxX && B.MaxY <= MaxY;
    }
    // The closed boxes share at least one point (touching sides count).
    bool Overlaps(const TBoundsD& B) const {
        return MinX <= B.MaxX && B.MinX <= MaxX && MinY <= B.MaxY && B.MinY <= MaxY;
    }
    // The box widened by Margin on every side (narrowed for a negative Margin); Valid is kept.
    TBoundsD Grown(double Margin) const {
        return TBoundsD{MinX - Margin, MinY - Margin, MaxX + Margin, MaxY + Margin, Valid};
    }
    // Grows the box to hold P; a box not yet valid becomes P's.
    void Include(const TPointD& P) {
        if (!Valid) {
            *this = TBoundsD{P.X, P.Y, P.X, P.Y, true};
            return;
        }
        MinX = std::min(MinX, P.X);
        MinY = std::min(MinY, P.Y);
        MaxX = std::max(MaxX, P.X);
        MaxY = std::max(MaxY, P.Y);
    }
    // Grows the box to hold B; B not valid changes nothing, a box not yet valid becomes B.
    void Unite(const TBoundsD& B) {
        if (!B.Valid) return;
        if (!Valid) {
            *this = B;
            return;
        }
        MinX = std::min(MinX, B.MinX);
        MinY = std::min(MinY, B.MinY);
        MaxX = std::max(MaxX, B.MaxX);
        MaxY = std::max(MaxY, B.MaxY);
    }
};

struct TPolygonD {
    std::vector<TPointD> Points;
    bool Closed = false;
};

struct TPolygonContour {
    TPolygonD Polygon;
    int ParentIndex = -1;
    int Depth = 0;
    bool IsHole = false;
};

struct TPolygonRegion {
    std::vector<TPolygonContour> Contours;
};

enum TCurveSegmentKind { skLine, skCubic };

struct TCurveSegment {
    TCurveSegmentKind Kind = skLine;
    TPointD P0, P1, P2, P3;
};

using TPolygonArray = std::vector<TPolygonD>;

// Largest accepted absolute value of any coordinate (mm).
inline constexpr double MaxCoordinateMM = 1000000.0;
inline constexpr double DegToRad = 0.017453292519943295;

TPointD MakePointD(double X, double Y);
TPolygonD MakePolygon(const std::vector<TPointD>& Points, bool Closed);

// Raises EGeometryError "<Name>: sonlu bir sayı gerekiyor." for NaN or infinities.
void EnsureFinite(double Value, const std::string& Name);
// Finite X, finite Y, then |X|, |Y| <= MaxCoordinateMM.
void EnsureCoordinate(const TPointD& P);

}  // namespace tess
