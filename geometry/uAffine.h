// Plane affine maps and turns by angles in degrees: the one rotation rule of the kernel, the nesting,
// the file readers and writers and the drawing host. A quarter turn (a multiple of 90 degrees, or an
// angle within rounding noise of one) uses exact sines and cosines, so a part turned by 90 degrees
// keeps exact coordinates wherever it is turned.
#pragma once

#include "geometry/uGeometryTypes.h"

namespace tess {

struct TSinCos {
    double Sin = 0.0;
    double Cos = 1.0;
};

// Sine and cosine of an angle in degrees. Within RoundingRelativeEpsilon of a quarter turn (measured
// in quarter turns) they are exactly 0, 1 or -1; any other angle, and one too large to tell its
// quarter, takes std::sin and std::cos of its radians.
TSinCos SinCosDegrees(double Degrees);

// P turned counter-clockwise about the origin (y up): (X cos - Y sin, X sin + Y cos).
inline TPointD TurnPoint(const TPointD& P, const TSinCos& T) {
    return TPointD{P.X * T.Cos - P.Y * T.Sin, P.X * T.Sin + P.Y * T.Cos};
}

// x' = A x + C y + E, y' = B x + D y + F (the order of an SVG matrix(a b c d e f)).
struct TAffine {
    double A = 1.0, B = 0.0, C = 0.0, D = 1.0, E = 0.0, F = 0.0;

    TPointD Apply(const TPointD& P) const { return TPointD{A * P.X + C * P.Y + E, B * P.X + D * P.Y + F}; }
    // The linear part alone, for directions and axis vectors.
    TPointD ApplyVector(const TPointD& V) const { return TPointD{A * V.X + C * V.Y, B * V.X + D * V.Y}; }
    double Determinant() const { return A * D - B * C; }
    bool IsFinite() const;
    bool IsIdentity() const { return A == 1 && B == 0 && C == 0 && D == 1 && E == 0 && F == 0; }
    // First this map, then Next: Compose(Next, *this), for chains read in the order they apply.
    TAffine Then(const TAffine& Next) const;

    static TAffine Translate(double DX, double DY);
    static TAffine Scale(double SX, double SY);
    // Counter-clockwise by Degrees about (CX, CY) in a y-up frame, with the sines of SinCosDegrees.
    static TAffine Rotate(double Degrees, double CX = 0.0, double CY = 0.0);
};

// Outer applied after Inner.
TAffine Compose(const TAffine& Outer, const TAffine& Inner);
// Raises EGeometryError when the matrix cannot be inverted.
TAffine Invert(const TAffine& M);

}  // namespace tess
