/*
 * Measures, moves and builds the outlines of drawing shapes, all stored as cubic or straight
 * segments. Bounds are gathered upwards, from segment to curve to shape, with groups uniting their
 * members. Rectangles and ellipses are assembled from straight sides and elliptic arcs, and the
 * shape builders keep the parameters beside the finished outline. A later transform has to reach
 * the outline and the frame of those parameters together, or the two drift apart. Apart from a
 * constant unit table nothing is shared between calls, so results depend on the arguments alone.
 */
#include "platform/drawmodel.h"

#include <algorithm>
#include <cmath>

#include "geometry/uTolerances.h"

namespace tess {

namespace {

// Four-thirds of tan(a/4) for a quarter turn: the handle length of a cubic quarter circle.
constexpr double QuarterTurnDegrees = 90.0;
constexpr double FullTurnDegrees = 360.0;
// Sweeps shorter than this (degrees) are treated as none when splitting arcs into quarter turns.
constexpr double ArcSplitSlackDegrees = 1e-9;

// Bernstein form for one coordinate; at T = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
double CubicAt(double P0, double P1, double P2, double P3, double T) {
    double U = 1.0 - T;
    return U * U * U * P0 + 3.0 * U * U * T * P1 + 3.0 * U * T * T * P2 + T * T * T * P3;
}

// Parameters in (0, 1) where one coordinate of the cubic has a zero derivative.
void CubicExtrema(double P0, double P1, double P2, double P3, double Roots[2], int& Count) {
    Count = 0;
    // Derivative / 3 = A t^2 + B t + C with a = P1-P0, b = P2-P1, c = P3-P2.
    double Ad = P1 - P0, Bd = P2 - P1, Cd = P3 - P2;
    // For coordinates 0, 1, 1, 0 this gives A = 0, B = -2, C = 1: one root at 0.5, where the cubic
    // reaches 0.75 although its controls lie at 1.
    double A = Ad - 2.0 * Bd + Cd;
    double B = 2.0 * (Bd - Ad);
    double C = Ad;
    // The ends are left out because CubicBounds includes both end nodes itself; the count check
    // protects the two-element array.
    auto Keep = [&](double T) {
        if (T > 0.0 && T < 1.0 && Count < 2) Roots[Count++] = T;
    };
    double Scale = std::max({std::fabs(A), std::fabs(B), std::fabs(C)});
    // All three are zero only when the four coordinates are equal, so there is no extremum to look
    // for.
    if (Scale == 0.0) return;
    // Measured against the largest coefficient, so the test works at any drawing size. A
    // negligible A would make the quadratic formula divide by almost nothing; the linear root is
    // used instead.
    if (std::fabs(A) <= RoundingRelativeEpsilon * Scale) {
        if (B != 0.0) Keep(-C / B);
        return;
    }
    double Disc = B * B - 4.0 * A * C;
    // No real root: this coordinate runs in one direction from end to end.
    if (Disc < 0.0) return;
    double Sq = std::sqrt(Disc);
    // The numerically stable pair of roots.
    double Q = -0.5 * (B + (B >= 0.0 ? Sq : -Sq));
    // B and the root are added with the same sign, so they cannot cancel. Q is therefore zero only
    // when both are, and C / Q would then divide by zero.
    if (Q != 0.0) {
        Keep(Q / A);
        Keep(C / Q);
    } else {
        Keep(-B / (2.0 * A));
    }
}

}  // namespace

TBoundsD CubicBounds(const TPointD& P0, const TPointD& P1, const TPointD& P2, const TPointD& P3) {
    TBoundsD B;
    // The end nodes go in first, so the box has limits before the extrema widen them directly.
    B.Include(P0);
    B.Include(P3);
    double Roots[2];
    int Count = 0;
    CubicExtrema(P0.X, P1.X, P2.X, P3.X, Roots, Count);
    for (int I = 0; I < Count; ++I) {
        double X = CubicAt(P0.X, P1.X, P2.X, P3.X, Roots[I]);
        B.MinX = std::min(B.MinX, X);
        B.MaxX = std::max(B.MaxX, X);
    }
    CubicExtrema(P0.Y, P1.Y, P2.Y, P3.Y, Roots, Count);
    for (int I = 0; I < Count; ++I) {
        double Y = CubicAt(P0.Y, P1.Y, P2.Y, P3.Y, Roots[I]);
        B.MinY = std::min(B.MinY, Y);
        B.MaxY = std::max(B.MaxY, Y);
    }
    return B;
}

TBoundsD SegmentBounds(const THostSegment& S) {
    if (S.Type == hsgCurve) return CubicBounds(S.P0, S.P1, S.P2, S.P3);
    // The controls of a line are ignored; only its end nodes count.
    TBoundsD B;
    B.Include(S.P0);
    B.Include(S.P3);
    return B;
}

TBoundsD CurveBounds(const THostCurve& C) {
    TBoundsD B;
    for (const THostSubPath& P : C.SubPaths)
        for (const THostSegment& S : P.Segments) B.Unite(SegmentBounds(S));
    return B;
}

TBoundsD ShapeBounds(const THostShape& S) {
    TBoundsD B;
    // Tested first, so a group's own Curve never contributes to its box.
    if (S.Type == hstGroup) {
        for (const THostShape& Child : S.Children) B.Unite(ShapeBounds(Child));
        return B;
    }
    if (S.Foreign) {
        if (!S.ForeignBox.Valid) return B;
        const TBoundsD& F = S.ForeignBox;
        // After a turn any corner can be the outermost. A box of 10 by 2 at the origin turned 45
        // degrees spans X from -1.41 to 7.07, while its lower-left and upper-right corners alone
        // would give 0 to 5.66.
        for (TPointD P : {TPointD{F.MinX, F.MinY}, TPointD{F.MaxX, F.MinY}, TPointD{F.MaxX, F.MaxY},
                          TPointD{F.MinX, F.MaxY}}) {
            TPointD Q = S.Matrix.Apply(P);
            B.Include(Q);
        }
        return B;
    }
    return CurveBounds(S.Curve);
}

std::size_t CurveNodeCount(const THostCurve& C) {
    std::size_t N = 0;
    for (const THostSubPath& P : C.SubPaths) {
        if (P.Segments.empty()) continue;
        // Three segments make three nodes when closed, since the last ends on the first node, but
        // four when open.
        N += P.Segments.size() + (P.Closed ? 0 : 1);
    }
    return N;
}

void TransformCurve(THostCurve& C, const TAffine& M) {
    for (THostSubPath& P : C.SubPaths)
        for (THostSegment& S : P.Segments) {
            S.P0 = M.Apply(S.P0);
            S.P1 = M.Apply(S.P1);
            S.P2 = M.Apply(S.P2);
            S.P3 = M.Apply(S.P3);
        }
}

bool UnitToMM(int Unit, double& MM) {
    // Indexed directly by THostUnit, so the order of the entries must match the codes.
    static const double Table[] = {
        0.0001,              // tenth micron
        25.4,                // inch
        304.8,               // foot
        1.0,                 // millimetre
        10.0,                // centimetre
        25.4 / 96.0,         // pixel
        1609344.0,           // mile
        1000.0,              // metre
        1000000.0,           // kilometre
        0.376065,            // didot point
        25.4 / 14.0,         // agate
        914.4,               // yard
        25.4 / 6.0,          // pica
        12.0 * 0.376065,     // cicero
        25.4 / 72.0,         // point
    };
    // An unknown code leaves MM as the caller set it.
    if (Unit < 0 || Unit >= static_cast<int>(sizeof Table / sizeof Table[0])) return false;
    MM = Table[Unit];
    return true;
}

double NormalizeDegrees(double Degrees) {
    if (!std::isfinite(Degrees)) return 0.0;
    double R = std::fmod(Degrees, 360.0);
    // fmod keeps the sign of its argument: -90 stays -90 and becomes 270 here.
    if (R < 0.0) R += 360.0;
    // A tiny negative remainder plus 360 rounds to exactly 360, which lies outside the range.
    if (R >= 360.0) R = 0.0;
    return R;
}

void TransformShape(THostShape& S, const TAffine& M, double TurnDegrees) {
    TransformCurve(S.Curve, M);
    // Curve is already in page millimetres while Matrix leads into them, so M goes onto the
    // outline directly and in front of the frame. Primitive itself stays unchanged.
    S.Matrix = Compose(M, S.Matrix);
    if (S.CopyXml) S.CopyFrame = Compose(M, S.CopyFrame);
    S.RotationAngle = NormalizeDegrees(S.RotationAngle + TurnDegrees);
    // Members hold page coordinates of their own, not ones relative to the group, so each takes
    // the full M.
    for (THostShape& Child : S.Children) TransformShape(Child, M, TurnDegrees);
}

namespace {

// The controls sit on the end nodes, so the same four points read as a cubic still trace the
// straight line.
THostSegment Line(const TPointD& A, const TPointD& B) {
    THostSegment S;
    S.Type = hsgLine;
    S.P0 = A;
    S.P1 = A;
    S.P2 = B;
    S.P3 = B;
    return S;
}

}  // namespace

void AppendEllipticArc(std::vector<THostSegment>& Out, double CX, double CY, double RX, double RY, double A0,
                       double A1, const TAffine& M) {
    double Sweep = A1 - A0;
    // Nothing can be drawn from a non-finite value; converting one to a piece count is undefined.
    for (double V : {CX, CY, RX, RY, A0, A1})
        if (!std::isfinite(V)) return;
    // More than a full turn draws the same outline as one turn (and would overflow the piece count).
    if (std::fabs(Sweep) > FullTurnDegrees) {
        Sweep = std::copysign(FullTurnDegrees, Sweep);
        // The last piece ends on A1 itself, so it has to follow the shortened sweep.
        A1 = A0 + Sweep;
    }
    // The slack comes off the quotient before rounding up, so 90 degrees plus rounding noise stays
    // one piece instead of two. A zero sweep still yields one piece, which keeps the division
    // below defined.
    int Pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(Sweep) / QuarterTurnDegrees - ArcSplitSlackDegrees)));
    // Negative for a clockwise sweep; the handle length then turns negative too, so the same point
    // formulas serve both directions.
    double Step = Sweep / Pieces;
    // Handle length of a cubic approximating an arc of Step degrees on the unit circle.
    double K = 4.0 / 3.0 * std::tan(Step * DegToRad / 4.0);
    for (int I = 0; I < Pieces; ++I) {
        double Ta = A0 + Step * I;
        // Neighbouring pieces compute their shared angle with the same expression, so their nodes
        // meet; the last takes A1 to avoid accumulated rounding.
        double Tb = (I + 1 == Pieces) ? A1 : A0 + Step * (I + 1);
        const TSinCos TurnA = SinCosDegrees(Ta), TurnB = SinCosDegrees(Tb);
        const double Sa = TurnA.Sin, Ca = TurnA.Cos, Sb = TurnB.Sin, Cb = TurnB.Cos;
        THostSegment S;
        S.Type = hsgCurve;
        S.P0 = M.Apply(TPointD{CX + RX * Ca, CY + RY * Sa});
        // Handles follow the tangent at each end. For 0 to 90 degrees on the unit circle K is
        // about 0.5523, giving controls (1, 0.5523) and (0.5523, 1).
        S.P1 = M.Apply(TPointD{CX + RX * (Ca - K * Sa), CY + RY * (Sa + K * Ca)});
        S.P2 = M.Apply(TPointD{CX + RX * (Cb + K * Sb), CY + RY * (Sb - K * Cb)});
        S.P3 = M.Apply(TPointD{CX + RX * Cb, CY + RY * Sb});
        Out.push_back(S);
    }
}

THostCurve RectangleCurve(double X, double Y, double Width, double Height, const double Radius[4], double RadiusY) {
    // A negative size is turned into the same area with a lower-left origin: X = 10, Width = -4
    // becomes X = 6, Width = 4.
    if (Width < 0) {
        X += Width;
        Width = -Width;
    }
    if (Height < 0) {
        Y += Height;
        Height = -Height;
    }
    double Half = std::min(Width, Height) / 2.0;
    // Corner radii: [0] upper-left, [1] upper-right, [2] lower-right, [3] lower-left.
    double RX[4], RY[4];
    for (int I = 0; I < 4; ++I) {
        double R = std::isfinite(Radius[I]) ? std::max(0.0, Radius[I]) : 0.0;
        // With a separate vertical radius each axis is clamped to its own half side, and a zero on
        // either axis makes the corner square. Otherwise one radius serves both: 3 on a 10 by 4
        // rectangle becomes 2.
        if (RadiusY >= 0.0) {
            RX[I] = std::min(R, Width / 2.0);
            RY[I] = std::min(RadiusY, Height / 2.0);
            if (RX[I] == 0.0 || RY[I] == 0.0) RX[I] = RY[I] = 0.0;
        } else {
            RX[I] = RY[I] = std::min(R, Half);
        }
    }
    THostSubPath P;
    P.Closed = true;
    const TAffine Id;
    const double L = X, R = X + Width, B = Y, T = Y + Height;
    // Drops sides that the rounding has used up, such as the short sides of a 10 by 4 rectangle
    // with radius 2.
    auto AddLine = [&](TPointD A, TPointD E) {
        if (A.X != E.X || A.Y != E.Y) P.Segments.push_back(Line(A, E));
    };
    // A rounded corner whose end nodes are exactly the ends of the neighbouring straight sides.
    auto AddCorner = [&](double CX, double CY, int I, double A0, double A1, TPointD From, TPointD To) {
        if (RX[I] <= 0) return;
        std::size_t First = P.Segments.size();
        AppendEllipticArc(P.Segments, CX, CY, RX[I], RY[I], A0, A1, Id);
        // Overwrites the computed ends, whose sine and cosine rounding could leave a tiny gap to
        // the sides.
        P.Segments[First].P0 = From;
        P.Segments.back().P3 = To;
    };
    // Counter-clockwise from the lower-left corner (or the end of its rounding).
    TPointD Start{L + RX[3], B};
    // The path runs counter-clockwise while radii are listed clockwise from the upper left, hence
    // the index order 2, 1, 0 with 3 at the start.
    AddLine(Start, TPointD{R - RX[2], B});
    AddCorner(R - RX[2], B + RY[2], 2, 270, 360, TPointD{R - RX[2], B}, TPointD{R, B + RY[2]});
    AddLine(TPointD{R, B + RY[2]}, TPointD{R, T - RY[1]});
    AddCorner(R - RX[1], T - RY[1], 1, 0, 90, TPointD{R, T - RY[1]}, TPointD{R - RX[1], T});
    AddLine(TPointD{R - RX[1], T}, TPointD{L + RX[0], T});
    AddCorner(L + RX[0], T - RY[0], 0, 90, 180, TPointD{L + RX[0], T}, TPointD{L, T - RY[0]});
    AddLine(TPointD{L, T - RY[0]}, TPointD{L, B + RY[3]});
    AddCorner(L + RX[3], B + RY[3], 3, 180, 270, TPointD{L, B + RY[3]}, Start);
    if (P.Segments.empty()) P.Segments.push_back(Line(Start, Start));  // a zero-size rectangle
    THostCurve C;
    C.SubPaths.push_back(std::move(P));
    return C;
}

THostCurve EllipseCurve(double CX, double CY, double RX, double RY, double StartAngle, double EndAngle, bool Pie) {
    THostSubPath P;
    double A0 = NormalizeDegrees(StartAngle), A1 = NormalizeDegrees(EndAngle);
    const TAffine Id;
    // Compared after normalizing, so 0 to 360 also counts as a full ellipse.
    if (A0 == A1) {
        AppendEllipticArc(P.Segments, CX, CY, RX, RY, 0, 360, Id);
        P.Closed = true;
    } else {
        // Keeps the arc counter-clockwise through zero: 270 to 90 becomes 270 to 450, a half turn.
        if (A1 < A0) A1 += 360.0;
        AppendEllipticArc(P.Segments, CX, CY, RX, RY, A0, A1, Id);
        if (Pie) {
            TPointD Centre{CX, CY};
            // Arc end to centre, then centre to arc start; without Pie the arc stays open.
            P.Segments.push_back(Line(P.Segments.back().P3, Centre));
            P.Segments.push_back(Line(Centre, P.Segments.front().P0));
            P.Closed = true;
        }
    }
    THostCurve C;
    C.SubPaths.push_back(std::move(P));
    return C;
}

THostShape MakeRectangleShape(double X, double Y, double Width, double Height, const double Radius[4]) {
    THostShape S;
    S.Type = hstRectangle;
    // Repeated here although RectangleCurve does the same, because Primitive must hold the
    // positive size too.
    if (Width < 0) {
        X += Width;
        Width = -Width;
    }
    if (Height < 0) {
        Y += Height;
        Height = -Height;
    }
    S.Primitive.X = X;
    S.Primitive.Y = Y;
    S.Primitive.Width = Width;
    S.Primitive.Height = Height;
    // Stored as requested; only the outline gets the clamped radii.
    for (int I = 0; I < 4; ++I) S.Primitive.Radius[I] = Radius[I];
    S.Curve = RectangleCurve(X, Y, Width, Height, Radius);
    return S;
}

THostShape MakeEllipseShape(double CX, double CY, double RX, double RY, double StartAngle, double EndAngle, bool Pie) {
    THostShape S;
    S.Type = hstEllipse;
    S.Primitive.CX = CX;
    S.Primitive.CY = CY;
    S.Primitive.RX = std::fabs(RX);
    S.Primitive.RY = std::fabs(RY);
    // The angles are kept as given and normalized only for the outline, whereas the radii lose
    // their sign in both.
    S.Primitive.StartAngle = StartAngle;
    S.Primitive.EndAngle = EndAngle;
    S.Primitive.Pie = Pie;
    S.Curve = EllipseCurve(CX, CY, std::fabs(RX), std::fabs(RY), StartAngle, EndAngle, Pie);
    return S;
}

void AssignStaticIDs(THostShape& S, std::int32_t& Next) {
    // Parent before members, depth first: a group with two plain members and Next = 5 gets 5, 6
    // and 7, and leaves Next at 8 for the caller.
    S.StaticID = Next++;
    for (THostShape& Child : S.Children) AssignStaticIDs(Child, Next);
}

}  // namespace tess
