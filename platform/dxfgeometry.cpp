/*
 * Moves drawing entities through affine maps without turning curves into points, and separately
 * turns an entity into points within a tolerance. A transform first classifies the map: with equal
 * scaling circles, arcs and bulges survive, while under other maps they go through one ellipse
 * routine that finds the new axes. Flattening takes its step from the tolerance, or halves spline
 * pieces until they fit, and pays for points from a budget before storing them. One budget passed
 * to many calls limits a whole drawing. Arc and text angles are in degrees, ellipse parameters in
 * radians, so an arc's angles are converted when it becomes an ellipse.
 */
#include "platform/dxfgeometry.h"

#include <algorithm>
#include <cmath>

#include "geometry/uTolerances.h"
#include "platform/dxfdocument.h"
#include "platform/dxftexts.h"
#include "support/uText.h"

namespace tess {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2 * Pi;
// Finest angular step an arc is divided into, whatever the tolerance (radians).
constexpr double MinArcStepRad = 1e-6;

double Len(const TPointD& V) { return std::hypot(V.X, V.Y); }
double CrossV(const TPointD& A, const TPointD& B) { return A.X * B.Y - A.Y * B.X; }
TPointD Sub(const TPointD& A, const TPointD& B) { return {A.X - B.X, A.Y - B.Y}; }

// An angle span, counter-clockwise from Start to End, in (0, Full].
double Sweep(double Start, double End, double Full) {
    // fmod keeps the sign of End - Start, so a span across zero needs one turn added: 350 to 10
    // degrees gives -340, then 20. Equal angles give 0 and become a full turn, not an empty span.
    double S = std::fmod(End - Start, Full);
    if (S <= 0) S += Full;
    return S;
}

// Compares with a relative tolerance, since ends that mean one whole turn carry rounding. The
// second test looks for several whole turns. A zero span is not full here, although Sweep returns
// Full for it.
bool IsFullSweep(double Start, double End, double Full) {
    const double D = std::fabs(End - Start);
    return std::fabs(D - Full) < RelativeEpsilon * Full ||
           (D > Full && std::fabs(std::fmod(D, Full)) < RelativeEpsilon * Full);
}

// Segments for an arc of radius R over Angle radians within Tolerance.
int ArcSteps(double R, double Angle, double Tolerance, int Minimum) {
    double Step = Pi / 2;
    // A chord over the angle Step lies R * (1 - cos(Step / 2)) from its arc at most; setting that
    // equal to Tolerance gives this step. For R = 100 and Tolerance = 0.1 the step is about 0.0895
    // radians, so a whole circle takes 71 segments. A radius within the tolerance keeps the
    // quarter turn, which also keeps the argument of acos in range.
    if (R > Tolerance) Step = std::min(Step, 2 * std::acos(1 - Tolerance / R));
    const double N = std::ceil(std::fabs(Angle) / std::max(Step, MinArcStepRad));
    // Minimum lets a caller keep small closed shapes recognisable, and the upper bound of 1048576
    // limits the loops that run over the result.
    return std::clamp(static_cast<int>(N), Minimum, 1 << 20);
}

// Kind of M: 1 rotation with equal scaling, -1 a mirror with equal scaling, 0 otherwise.
int Similarity(const TAffine& M, double& Scale, double& Theta) {
    const double Norm = std::max({std::fabs(M.A), std::fabs(M.B), std::fabs(M.C), std::fabs(M.D), 1e-300});
    // The tolerance grows with the largest coefficient, so a very small or very large scale is
    // classified by its shape and not by its size.
    const double Eps = RoundingRelativeEpsilon * Norm;
    // The direction and length of the mapped x axis. Both are set whatever is returned, but they
    // describe the whole map only when the result is not 0.
    Theta = std::atan2(M.B, M.A) / DegToRad;
    Scale = std::hypot(M.A, M.B);
    if (std::fabs(M.A - M.D) <= Eps && std::fabs(M.B + M.C) <= Eps) return 1;
    if (std::fabs(M.A + M.D) <= Eps && std::fabs(M.B - M.C) <= Eps) return -1;
    return 0;
}

struct TBulgeArc {
    TPointD Center;
    double Radius = 0.0;
    double Start = 0.0;  // radians, angle of the first vertex
    double Angle = 0.0;  // signed: positive counter-clockwise
};

// Finds the circle through both vertices from the chord and the bulge. It divides by the chord
// length and by the bulge, so callers must handle a zero of either as a straight edge first.
TBulgeArc BulgeArc(const TPointD& P1, const TPointD& P2, double Bulge) {
    const TPointD D = Sub(P2, P1);
    const double C = Len(D);
    // Signed distance from the chord's midpoint to the centre, positive to the left of P1 to P2. A
    // bulge of 1 gives 0, a half circle centred on the chord; beyond 1 the sign turns and the
    // centre crosses the chord.
    const double H = C * (1 - Bulge * Bulge) / (4 * Bulge);
    const TPointD N{-D.Y / C, D.X / C};
    TBulgeArc A;
    A.Center = {(P1.X + P2.X) / 2 + N.X * H, (P1.Y + P2.Y) / 2 + N.Y * H};
    A.Radius = Len(Sub(P1, A.Center));
    A.Start = std::atan2(P1.Y - A.Center.Y, P1.X - A.Center.X);
    A.Angle = 4 * std::atan(Bulge);
    return A;
}

// Starts from a copy so that the layer, colour, block and type name stay with the converted shape;
// callers fill in the axes and parameters.
TDxfEntity EllipseLike(const TDxfEntity& Source) {
    TDxfEntity E = Source;
    E.Kind = dkEllipse;
    E.Vertices.clear();
    return E;
}

// An ellipse (or circular arc as an ellipse) under a general affine map.
TDxfEntity TransformEllipse(const TDxfEntity& Source, const TAffine& M) {
    const bool Full = IsFullSweep(Source.StartParam, Source.EndParam, TwoPi);
    const TPointD Major = Source.MajorAxis;
    const TPointD Minor{-Major.Y * Source.Ratio, Major.X * Source.Ratio};
    // The mapped axes are in general no longer perpendicular, but the curve is still Center + U
    // cos t + V sin t. What follows finds the perpendicular axes of that same curve.
    const TPointD U = M.ApplyVector(Major), V = M.ApplyVector(Minor);
    const double UV = U.X * V.X + U.Y * V.Y;
    // Shifting the parameter by T0 makes A and B perpendicular, with A the longer. A unit circle
    // stretched by 2 in y has U = (1, 0) and V = (0, 2), so T0 is pi / 2, A is (0, 2), B is (-1,
    // 0) and Ratio is 0.5.
    const double T0 = 0.5 * std::atan2(2 * UV, (U.X * U.X + U.Y * U.Y) - (V.X * V.X + V.Y * V.Y));
    const TPointD A{U.X * std::cos(T0) + V.X * std::sin(T0), U.Y * std::cos(T0) + V.Y * std::sin(T0)};
    const TPointD B{-U.X * std::sin(T0) + V.X * std::cos(T0), -U.Y * std::sin(T0) + V.Y * std::cos(T0)};
    TDxfEntity E = EllipseLike(Source);
    E.Center = M.Apply(Source.Center);
    E.MajorAxis = A;
    const double LA = Len(A);
    E.Ratio = LA > 0 ? Len(B) / LA : 0.0;
    // Only rounding can bring the ratio above 1, because T0 already chose the longer axis as A.
    if (E.Ratio > 1.0) E.Ratio = 1.0;
    // A whole ellipse gets plain ends again, so that IsFullSweep still recognises it after any
    // number of transforms.
    if (Full) {
        E.StartParam = 0.0;
        E.EndParam = TwoPi;
    } else if (CrossV(A, B) >= 0) {
        E.StartParam = Source.StartParam - T0;
        E.EndParam = Source.EndParam - T0;
    } else {
        // B lies clockwise from A after a mirror, while the model's minor axis is
        // counter-clockwise. The parameter therefore changes sign, and start and end swap to keep
        // the arc counter-clockwise.
        E.StartParam = -(Source.EndParam - T0);
        E.EndParam = -(Source.StartParam - T0);
    }
    if (!Full) {
        E.StartParam = std::fmod(E.StartParam, TwoPi);
        if (E.StartParam < 0) E.StartParam += TwoPi;
        // The end is rebuilt from the source's span, so bringing the start into one turn cannot
        // change the arc's length. The end may then be smaller than the start, which Sweep reads
        // correctly.
        E.EndParam = E.StartParam + Sweep(Source.StartParam, Source.EndParam, TwoPi);
        if (E.EndParam > TwoPi) E.EndParam -= TwoPi;
    }
    return E;
}

// With the major axis along x and a ratio of 1, the ellipse parameter equals the arc's angle, so
// only the unit changes. EndParam may pass 2 pi here; TransformEllipse brings it back.
TDxfEntity ArcAsEllipse(const TDxfEntity& Arc) {
    TDxfEntity E = EllipseLike(Arc);
    E.MajorAxis = {Arc.Radius, 0.0};
    E.Ratio = 1.0;
    if (Arc.Kind == dkCircle) {
        E.StartParam = 0.0;
        E.EndParam = TwoPi;
    } else {
        E.StartParam = Arc.StartAngle * DegToRad;
        E.EndParam = E.StartParam + Sweep(Arc.StartAngle, Arc.EndAngle, 360.0) * DegToRad;
    }
    return E;
}

void AppendArcPoints(std::vector<TPointD>& Out, const TPointD& C, double R, double Start, double Angle,
                     double Tolerance, bool IncludeFirst, TDxfPointBudget& Budget, const TDxfEntity& E) {
    // Angle may be negative for a clockwise bulge; ArcSteps takes its absolute value and the loop
    // then walks backwards from Start.
    const int N = ArcSteps(R, Angle, Tolerance, 1);
    Budget.Spend(static_cast<std::size_t>(N) + 1, E);
    for (int I = IncludeFirst ? 0 : 1; I <= N; ++I) {
        const double T = Start + Angle * I / N;
        Out.push_back({C.X + R * std::cos(T), C.Y + R * std::sin(T)});
    }
}

TPointD EllipsePoint(const TDxfEntity& E, double T) {
    const TPointD Minor{-E.MajorAxis.Y * E.Ratio, E.MajorAxis.X * E.Ratio};
    return {E.Center.X + E.MajorAxis.X * std::cos(T) + Minor.X * std::sin(T),
            E.Center.Y + E.MajorAxis.Y * std::cos(T) + Minor.Y * std::sin(T)};
}

// A point of a (rational) B-spline by de Boor's algorithm in homogeneous coordinates.
TPointD SplinePoint(const TDxfEntity& S, double U) {
    const int P = S.Degree;
    const int N = static_cast<int>(S.ControlPoints.size());
    // Finds the knot span holding U. K stops at N - 1, so the end of the curve is evaluated in the
    // last span and not past it. There must be more control points than Degree, or the indexes
    // below leave the array.
    int K = P;
    while (K < N - 1 && U >= S.Knots[static_cast<std::size_t>(K + 1)]) ++K;
    std::vector<double> X(static_cast<std::size_t>(P + 1)), Y(X.size()), W(X.size());
    for (int J = 0; J <= P; ++J) {
        const std::size_t I = static_cast<std::size_t>(K - P + J);
        const double Wt = S.Weights.empty() ? 1.0 : S.Weights[I];
        // Points are multiplied by their weights before blending and divided by the blended weight
        // at the end, which makes the rational curve exact. Without weights each counts 1.
        X[static_cast<std::size_t>(J)] = S.ControlPoints[I].X * Wt;
        Y[static_cast<std::size_t>(J)] = S.ControlPoints[I].Y * Wt;
        W[static_cast<std::size_t>(J)] = Wt;
    }
    // J runs downwards because entry J needs entry J - 1 from the previous round; upwards it would
    // already be overwritten.
    for (int R = 1; R <= P; ++R)
        for (int J = P; J >= R; --J) {
            const double KL = S.Knots[static_cast<std::size_t>(J + K - P)];
            const double KR = S.Knots[static_cast<std::size_t>(J + 1 + K - R)];
            // Repeated knots make the interval empty; 0 is used there instead of dividing by zero.
            const double A = KR - KL > 0 ? (U - KL) / (KR - KL) : 0.0;
            const std::size_t Jj = static_cast<std::size_t>(J);
            X[Jj] = (1 - A) * X[Jj - 1] + A * X[Jj];
            Y[Jj] = (1 - A) * Y[Jj - 1] + A * Y[Jj];
            W[Jj] = (1 - A) * W[Jj - 1] + A * W[Jj];
        }
    const std::size_t Pp = static_cast<std::size_t>(P);
    return {X[Pp] / W[Pp], Y[Pp] / W[Pp]};
}

// Halvings of one piece of a spline at most: a piece is never cut finer than 2^-MaxSplineDepth of it.
constexpr int MaxSplineDepth = 18;

// Appends the points after A up to and including B, so the caller must have stored A already. The
// first half is done before the second, which keeps the points in curve order.
void FlattenSplineSpan(const TDxfEntity& S, double U0, const TPointD& A, double U1, const TPointD& B,
                       double Tolerance, int Depth, std::vector<TPointD>& Out, TDxfPointBudget& Budget) {
    const double Um = (U0 + U1) / 2;
    const TPointD M = SplinePoint(S, Um);
    // The midpoint alone is not enough: on an S-shaped piece it can lie on the chord while the
    // quarter points are far from it.
    const TPointD Q1 = SplinePoint(S, U0 + (U1 - U0) / 4), Q3 = SplinePoint(S, U0 + 3 * (U1 - U0) / 4);
    auto Dev = [&](const TPointD& P) {
        const TPointD D = Sub(B, A);
        const double L = Len(D);
        // A piece that returns to its start has no chord direction, so the distance from that
        // point is measured instead.
        if (L <= 0) return Len(Sub(P, A));
        return std::fabs(CrossV(D, Sub(P, A))) / L;
    };
    if (Depth >= MaxSplineDepth || (Dev(M) <= Tolerance && Dev(Q1) <= Tolerance && Dev(Q3) <= Tolerance)) {
        Budget.Spend(1, S);
        Out.push_back(B);
        return;
    }
    FlattenSplineSpan(S, U0, A, Um, M, Tolerance, Depth + 1, Out, Budget);
    FlattenSplineSpan(S, Um, M, U1, B, Tolerance, Depth + 1, Out, Budget);
}

}  // namespace

void TDxfPointBudget::Spend(std::size_t Points, const TDxfEntity& Entity) {
    // Spending exactly what is left is allowed. After a failure nothing is left, so a later
    // request for even one point from this budget fails too.
    if (Points > FLeft) {
        FLeft = 0;
        throw EDxfError(DxfEntityDescription(Entity) + ": " +
                        FormatText(DxfPointBudgetFormat, DxfCountText(FLimit).c_str()));
    }
    FLeft -= Points;
}

std::vector<TDxfEntity> TransformDxfEntity(const TDxfEntity& Entity, const TAffine& M) {
    double Scale = 1.0, Theta = 0.0;
    const int Kind = Similarity(M, Scale, Theta);
    TDxfEntity E = Entity;
    switch (Entity.Kind) {
    case dkLine:
        E.P1 = M.Apply(Entity.P1);
        E.P2 = M.Apply(Entity.P2);
        return {E};
    case dkCircle:
        // Under unequal scaling a circle is no longer a circle, so it is rewritten as an ellipse
        // before the map is applied.
        if (Kind == 0) return {TransformEllipse(ArcAsEllipse(Entity), M)};
        E.Center = M.Apply(Entity.Center);
        E.Radius = Entity.Radius * Scale;
        return {E};
    case dkArc:
        if (Kind == 0) return {TransformEllipse(ArcAsEllipse(Entity), M)};
        E.Center = M.Apply(Entity.Center);
        E.Radius = Entity.Radius * Scale;
        if (Kind > 0) {
            E.StartAngle = Entity.StartAngle + Theta;
            E.EndAngle = Entity.EndAngle + Theta;
        } else {
            // A mirror sends the angle a to Theta - a, which reverses the direction, so the ends
            // swap. Mirroring left to right has Theta = 180 and turns the arc 0 to 90 into 90 to
            // 180.
            E.StartAngle = Theta - Entity.EndAngle;
            E.EndAngle = Theta - Entity.StartAngle;
        }
        // Kept in [0, 360) for the start, and the sweep unchanged.
        {
            // The span comes from the source because the turned ends may pass 360: an arc from 300
            // to 350 turned by 30 starts at 330, and 330 + 50 = 380 is stored as 20.
            const double Span = Sweep(Entity.StartAngle, Entity.EndAngle, 360.0);
            E.StartAngle = std::fmod(E.StartAngle, 360.0);
            if (E.StartAngle < 0) E.StartAngle += 360.0;
            E.EndAngle = E.StartAngle + Span;
            if (E.EndAngle >= 360.0) E.EndAngle -= 360.0;
        }
        return {E};
    case dkEllipse:
        return {TransformEllipse(Entity, M)};
    case dkSpline:
        // An affine map of the control points maps the whole curve exactly, so knots and weights
        // stay as they are.
        for (TPointD& P : E.ControlPoints) P = M.Apply(P);
        return {E};
    case dkText: {
        // The baseline turns with the map; a mirror cannot mirror letters and keeps them readable.
        E.P1 = M.Apply(Entity.P1);
        E.P2 = M.Apply(Entity.P2);
        const TSinCos Turn = SinCosDegrees(Entity.TextAngle);
        const TPointD Dir = M.ApplyVector({Turn.Cos, Turn.Sin});
        const TPointD Up = M.ApplyVector({-Turn.Sin, Turn.Cos});
        E.TextAngle = std::atan2(Dir.Y, Dir.X) / DegToRad;
        if (E.TextAngle < 0) E.TextAngle += 360.0;
        // Height follows the scaling across the baseline, and the width factor takes the rest:
        // stretching level text by 2 along x leaves Height alone and doubles WidthFactor.
        E.Height = Entity.Height * Len(Up);
        E.WidthFactor = Entity.WidthFactor * Len(Dir) / std::max(Len(Up), 1e-300);
        return {E};
    }
    case dkPolyline: {
        bool Bulged = false;
        for (const TDxfVertex& V : Entity.Vertices) Bulged = Bulged || V.Bulge != 0.0;
        // Straight edges survive any affine map, and bulges survive equal scaling because they
        // hold an angle, not a length. A mirror turns that angle round, hence the sign change
        // below.
        if (Kind != 0 || !Bulged) {
            for (TDxfVertex& V : E.Vertices) {
                V.P = M.Apply(V.P);
                if (M.Determinant() < 0) V.Bulge = -V.Bulge;
            }
            return {E};
        }
        // Unequal scaling: the bulges become elliptic arcs.
        std::vector<TDxfEntity> Out;
        const std::size_t N = Entity.Vertices.size();
        // A closed polyline has one more edge, from the last vertex to the first. An open one with
        // fewer than two vertices has none and gives an empty list.
        const std::size_t Edges = Entity.Closed ? N : (N > 0 ? N - 1 : 0);
        for (std::size_t I = 0; I < Edges; ++I) {
            const TDxfVertex& V0 = Entity.Vertices[I];
            const TDxfVertex& V1 = Entity.Vertices[(I + 1) % N];
            TDxfEntity Piece = Entity;
            Piece.Vertices.clear();
            Piece.Closed = false;
            // BulgeArc cannot take a zero bulge or a zero chord, so both become lines.
            if (V0.Bulge == 0.0 || Len(Sub(V1.P, V0.P)) == 0.0) {
                Piece.Kind = dkLine;
                Piece.P1 = V0.P;
                Piece.P2 = V1.P;
                Out.push_back(Piece);
                auto T = TransformDxfEntity(Piece, M);
                Out.back() = T.front();
                continue;
            }
            const TBulgeArc A = BulgeArc(V0.P, V1.P, V0.Bulge);
            Piece.Kind = dkArc;
            Piece.Center = A.Center;
            Piece.Radius = A.Radius;
            // Arcs run counter-clockwise in this model, so a negative bulge swaps its ends. From
            // (0, 0) to (2, 0) with bulge -1, the start is 180 and the angle -180 degrees, giving
            // the arc 0 to 180.
            if (A.Angle > 0) {
                Piece.StartAngle = A.Start / DegToRad;
                Piece.EndAngle = (A.Start + A.Angle) / DegToRad;
            } else {
                Piece.StartAngle = (A.Start + A.Angle) / DegToRad;
                Piece.EndAngle = A.Start / DegToRad;
            }
            Out.push_back(TransformEllipse(ArcAsEllipse(Piece), M));
        }
        return Out;
    }
    }
    return {E};
}

// Judges by kind and bulges, not by shape: a spline whose control points lie on one line still
// counts as curved.
bool DxfEntityIsStraight(const TDxfEntity& Entity) {
    if (Entity.Kind == dkLine) return true;
    if (Entity.Kind != dkPolyline) return false;
    for (const TDxfVertex& V : Entity.Vertices)
        if (V.Bulge != 0.0) return false;
    return true;
}

TPolygonD FlattenDxfEntity(const TDxfEntity& E, double Tolerance, TDxfPointBudget* Given) {
    TDxfPointBudget Own;
    // Without a shared budget each call has the full default limit to itself.
    TDxfPointBudget& Budget = Given ? *Given : Own;
    TPolygonD P;
    switch (E.Kind) {
    case dkLine:
        Budget.Spend(2, E);
        P.Points = {E.P1, E.P2};
        break;
    case dkCircle: {
        // At least eight segments, because a circle no larger than the tolerance would otherwise
        // come out as a square.
        const int N = ArcSteps(E.Radius, TwoPi, Tolerance, 8);
        Budget.Spend(static_cast<std::size_t>(N), E);
        for (int I = 0; I < N; ++I) {
            const double T = TwoPi * I / N;
            P.Points.push_back({E.Center.X + E.Radius * std::cos(T), E.Center.Y + E.Radius * std::sin(T)});
        }
        P.Closed = true;
        break;
    }
    case dkArc: {
        const double Start = E.StartAngle * DegToRad;
        const double Angle = Sweep(E.StartAngle, E.EndAngle, 360.0) * DegToRad;
        AppendArcPoints(P.Points, E.Center, E.Radius, Start, Angle, Tolerance, true, Budget, E);
        break;
    }
    case dkEllipse: {
        const bool Full = IsFullSweep(E.StartParam, E.EndParam, TwoPi);
        const double Angle = Full ? TwoPi : Sweep(E.StartParam, E.EndParam, TwoPi);
        // Uses the step of a circle with the major radius. The ellipse is that circle squeezed
        // along one axis, which can only bring the chords closer to the curve.
        const int N = ArcSteps(Len(E.MajorAxis), Angle, Tolerance, Full ? 8 : 1);
        Budget.Spend(static_cast<std::size_t>(N) + 1, E);
        for (int I = 0; I < (Full ? N : N + 1); ++I) P.Points.push_back(EllipsePoint(E, E.StartParam + Angle * I / N));
        P.Closed = Full;
        break;
    }
    case dkPolyline: {
        const std::size_t N = E.Vertices.size();
        if (N == 0) break;
        // Pays for the vertices only; each bulged edge pays for its own arc points as it is made.
        Budget.Spend(N + 1, E);
        P.Points.push_back(E.Vertices[0].P);
        const std::size_t Edges = E.Closed ? N : N - 1;
        for (std::size_t I = 0; I < Edges; ++I) {
            const TDxfVertex& V0 = E.Vertices[I];
            const TDxfVertex& V1 = E.Vertices[(I + 1) % N];
            if (V0.Bulge != 0.0 && Len(Sub(V1.P, V0.P)) > 0.0) {
                const TBulgeArc A = BulgeArc(V0.P, V1.P, V0.Bulge);
                AppendArcPoints(P.Points, A.Center, A.Radius, A.Start, A.Angle, Tolerance, false, Budget, E);
                P.Points.back() = V1.P;  // the vertex itself, exactly
            } else {
                P.Points.push_back(V1.P);
            }
        }
        if (E.Closed) {
            P.Points.pop_back();  // the first vertex again
            P.Closed = true;
        }
        break;
    }
    case dkText:
        Budget.Spend(1, E);
        P.Points = {E.P1};  // where it stands; it has no outline of its own
        break;
    case dkSpline: {
        const int Pd = E.Degree;
        const int N = static_cast<int>(E.ControlPoints.size());
        // The curve exists only from knot Degree to knot N, N being the number of control points;
        // the knots outside only shape its ends.
        const double U0 = E.Knots[static_cast<std::size_t>(Pd)], U1 = E.Knots[static_cast<std::size_t>(N)];
        std::vector<double> Breaks;
        for (int K = Pd; K <= N; ++K) {
            const double U = E.Knots[static_cast<std::size_t>(K)];
            // Repeated knots are kept once, so no empty span is divided. A cubic with five control
            // points and knots 0 0 0 0 1 2 2 2 2 gives breaks 0, 1, 2, hence at least eight
            // pieces.
            if (Breaks.empty() || U > Breaks.back()) Breaks.push_back(U);
        }
        if (Breaks.size() < 2) Breaks = {U0, U1};
        TPointD Prev = SplinePoint(E, Breaks.front());
        Budget.Spend(1, E);
        P.Points.push_back(Prev);
        for (std::size_t I = 1; I < Breaks.size(); ++I) {
            // Four pieces per knot span at least, then halved until within the tolerance.
            for (int J = 1; J <= 4; ++J) {
                const double Ua = Breaks[I - 1] + (Breaks[I] - Breaks[I - 1]) * (J - 1) / 4;
                const double Ub = Breaks[I - 1] + (Breaks[I] - Breaks[I - 1]) * J / 4;
                const TPointD B = SplinePoint(E, Ub);
                FlattenSplineSpan(E, Ua, Prev, Ub, B, Tolerance, 0, P.Points, Budget);
                Prev = B;
            }
        }
        // The last point of a closed spline is taken as the first again and dropped, since Closed
        // already joins them.
        if (E.Closed && P.Points.size() > 2) {
            P.Points.pop_back();
            P.Closed = true;
        }
        break;
    }
    }
    return P;
}

}  // namespace tess
