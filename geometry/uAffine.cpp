/*
 * Builds, chains and inverts plane maps held as six coefficients. Rotations take their sine and
 * cosine from the degree routine, which snaps near quarter turns to exact values before any
 * radians are involved. Chaining and inversion are closed-form arithmetic on the coefficients, and
 * no state is kept between calls.
 */
#include "geometry/uAffine.h"

#include <cmath>

#include "geometry/uTolerances.h"

namespace tess {

namespace {

constexpr double QuarterTurnDegrees = 90.0;
// Beyond this many quarter turns an angle's double no longer tells which quarter it lies in.
constexpr double MaxExactQuarterTurns = 1e15;

}  // namespace

TSinCos SinCosDegrees(double Degrees) {
    const double Turns = Degrees / QuarterTurnDegrees;
    if (std::isfinite(Turns) && std::fabs(Turns) < MaxExactQuarterTurns) {
        const double Whole = std::round(Turns);
        if (std::fabs(Turns - Whole) < RoundingRelativeEpsilon) {
            // The remainder keeps the sign of Whole, so negative turns are shifted into 0..3
            // before indexing: -90 degrees gives -1, then 3, hence sine -1 and cosine 0.
            long long Q = static_cast<long long>(Whole) % 4;
            if (Q < 0) Q += 4;
            static constexpr double S[4] = {0, 1, 0, -1};
            static constexpr double C[4] = {1, 0, -1, 0};
            return TSinCos{S[Q], C[Q]};
        }
    }
    const double R = Degrees * DegToRad;
    return TSinCos{std::sin(R), std::cos(R)};
}

bool TAffine::IsFinite() const {
    return std::isfinite(A) && std::isfinite(B) && std::isfinite(C) && std::isfinite(D) && std::isfinite(E) &&
           std::isfinite(F);
}

TAffine TAffine::Then(const TAffine& Next) const { return Compose(Next, *this); }

TAffine TAffine::Translate(double DX, double DY) { return TAffine{1, 0, 0, 1, DX, DY}; }

TAffine TAffine::Scale(double SX, double SY) { return TAffine{SX, 0, 0, SY, 0, 0}; }

TAffine TAffine::Rotate(double Degrees, double CX, double CY) {
    const TSinCos T = SinCosDegrees(Degrees);
    const double S = T.Sin, C = T.Cos;
    // Rotation about (CX, CY): translate to the origin, turn, translate back.
    return TAffine{C, S, -S, C, CX - C * CX + S * CY, CY - S * CX - C * CY};
}

// Inner's translation passes through Outer's linear part before Outer's own is added, so swapping
// the arguments generally changes the result.
TAffine Compose(const TAffine& O, const TAffine& I) {
    return TAffine{O.A * I.A + O.C * I.B, O.B * I.A + O.D * I.B, O.A * I.C + O.C * I.D,
                   O.B * I.C + O.D * I.D, O.A * I.E + O.C * I.F + O.E, O.B * I.E + O.D * I.F + O.F};
}

TAffine Invert(const TAffine& M) {
    const double Det = M.Determinant();
    // Only an exactly zero or non-finite determinant is refused; a tiny one still divides and
    // gives very large coefficients.
    if (!std::isfinite(Det) || Det == 0.0) throw EGeometryError("Matrix cannot be inverted.");
    TAffine R;
    R.A = M.D / Det;
    R.B = -M.B / Det;
    R.C = -M.C / Det;
    R.D = M.A / Det;
    // Uses the inverse linear part computed above, so these two lines must come last: scale 2 with
    // shift 6 gives 0.5 and -3.
    R.E = -(R.A * M.E + R.C * M.F);
    R.F = -(R.B * M.E + R.D * M.F);
    return R;
}

}  // namespace tess
