// The path data parser on its own: every command of the grammar, the shorthand forms a drawing may use,
// arcs, node counting and the messages for data it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>

#include "platform/svgpathdata.h"

using namespace tess;

namespace {

constexpr std::size_t NoLimit = std::numeric_limits<std::size_t>::max();

std::string Number(double V) {
    V = std::round(V * 1e9) / 1e9;
    if (V == 0) V = 0;  // no "-0"
    std::ostringstream S;
    S << std::setprecision(12) << V;
    return S.str();
}

std::string Point(const TPointD& P) { return Number(P.X) + "," + Number(P.Y); }

bool Same(const TPointD& A, const TPointD& B) { return std::fabs(A.X - B.X) < 1e-9 && std::fabs(A.Y - B.Y) < 1e-9; }

// The curve as absolute M, L, C and Z, numbers rounded to 1e-9. A segment that does not start where the
// one before it ended shows as "gap", a line whose controls are not its ends as "bent".
std::string Describe(const THostCurve& C) {
    std::string Out;
    for (const THostSubPath& P : C.SubPaths) {
        if (!Out.empty()) Out += " ";
        if (P.Segments.empty()) {
            Out += "(empty)";
            continue;
        }
        Out += "M" + Point(P.Segments.front().P0);
        TPointD End = P.Segments.front().P0;
        for (const THostSegment& G : P.Segments) {
            if (!Same(G.P0, End)) Out += " gap";
            if (G.Type == hsgLine) {
                Out += " L" + Point(G.P3);
                if (!Same(G.P1, G.P0) || !Same(G.P2, G.P3)) Out += " bent";
            } else {
                Out += " C" + Point(G.P1) + " " + Point(G.P2) + " " + Point(G.P3);
            }
            End = G.P3;
        }
        if (P.Closed) Out += " Z";
    }
    return Out;
}

TPointD CubicAt(const THostSegment& G, double T) {
    const double U = 1 - T;
    const double A = U * U * U, B = 3 * U * U * T, C = 3 * U * T * T, D = T * T * T;
    return TPointD{A * G.P0.X + B * G.P1.X + C * G.P2.X + D * G.P3.X,
                   A * G.P0.Y + B * G.P1.Y + C * G.P2.Y + D * G.P3.Y};
}

// How near the curve comes to P, sampled along every segment.
double Distance(const THostCurve& C, const TPointD& P) {
    double Best = std::numeric_limits<double>::infinity();
    for (const THostSubPath& Sp : C.SubPaths)
        for (const THostSegment& G : Sp.Segments)
            for (int I = 0; I <= 256; ++I) {
                const TPointD Q = CubicAt(G, I / 256.0);
                Best = std::min(Best, std::hypot(Q.X - P.X, Q.Y - P.Y));
            }
    return Best;
}

}  // namespace

// Each case: the data, the curve it draws and the nodes it counts (a sub-path's start and each segment).
TEST(SvgPathData, EveryCommandAndShorthandGivesItsCurve) {
    struct TCase {
        const char* Data;
        const char* Curve;
        std::size_t Nodes;
    };
    const TCase Cases[] = {
        // Lines, absolute and relative.
        {"M 10 20 L 30 40", "M10,20 L30,40", 2},
        {"m 10 20 l 5 5 l 5 -5", "M10,20 L15,25 L20,20", 3},
        {"M0 0 H 10 V 5 h -4 v -1", "M0,0 L10,0 L10,5 L6,5 L6,4", 5},
        // Z draws the closing line only when the sub-path is not back at its start.
        {"M0 0 L10 0 L10 10 Z", "M0,0 L10,0 L10,10 L0,0 Z", 4},
        {"M0 0 L10 0 L0 0 z", "M0,0 L10,0 L0,0 Z", 3},
        // Implicit line-tos after a moveto, absolute and relative.
        {"M0 0 10 0 10 10", "M0,0 L10,0 L10,10", 3},
        {"m1 1 2 0 0 2", "M1,1 L3,1 L3,3", 3},
        // Arguments repeated without repeating the command.
        {"M0 0 L1 1 2 2 3 3", "M0,0 L1,1 L2,2 L3,3", 4},
        {"M0 0 h1 2 3", "M0,0 L1,0 L3,0 L6,0", 4},
        {"M0 0 V1 3", "M0,0 L0,1 L0,3", 3},
        {"M0 0 C 1 2 3 4 5 6 7 8 9 10 11 12", "M0,0 C1,2 3,4 5,6 C7,8 9,10 11,12", 3},
        // Cubics: relative ones measure every point from the segment's start.
        {"M0 0 C 1 2 3 4 5 6", "M0,0 C1,2 3,4 5,6", 2},
        {"M1 1 c 1 2 3 4 5 6", "M1,1 C2,3 4,5 6,7", 2},
        // Smooth cubics mirror the last control after a cubic, start at the current point otherwise.
        {"M0 0 C 0 1 2 1 2 0 S 4 -1 4 0", "M0,0 C0,1 2,1 2,0 C2,-1 4,-1 4,0", 3},
        {"M0 0 c 0 1 2 1 2 0 s 2 -1 2 0", "M0,0 C0,1 2,1 2,0 C2,-1 4,-1 4,0", 3},
        {"M0 0 S 1 1 2 0", "M0,0 C0,0 1,1 2,0", 2},
        {"M0 0 Q 3 3 6 0 S 7 1 8 0", "M0,0 C2,2 4,2 6,0 C6,0 7,1 8,0", 3},
        // Quadratics become cubics with controls two thirds of the way to the quadratic control.
        {"M0 0 Q 3 3 6 0", "M0,0 C2,2 4,2 6,0", 2},
        {"M3 0 q 3 3 6 0", "M3,0 C5,2 7,2 9,0", 2},
        // Smooth quadratics mirror the last quadratic control, after a cubic they start at the point.
        {"M0 0 Q 3 3 6 0 T 12 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0", 3},
        {"M0 0 q 3 3 6 0 t 6 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0", 3},
        {"M0 0 T 6 0", "M0,0 C0,0 2,0 6,0", 2},
        {"M0 0 C 0 1 2 1 2 0 T 8 0", "M0,0 C0,1 2,1 2,0 C2,0 4,0 8,0", 3},
        // Arcs that are no curve: a zero radius draws a line, an arc to its own start draws nothing.
        {"M0 0 A 0 1 0 0 1 2 0", "M0,0 L2,0", 2},
        {"M1 1 A 1 1 0 0 1 1 1", "", 1},
        // Number forms: exponents, a second point starting a new number, signs as separators, a
        // leading point, an explicit plus.
        {"M1e1 2E-1 L 1e+1 0", "M10,0.2 L10,0", 2},
        {"M1.5.5L2.5.5", "M1.5,0.5 L2.5,0.5", 2},
        {"M-1-2L3-4", "M-1,-2 L3,-4", 2},
        {"M.5 .25l.5-.25", "M0.5,0.25 L1,0", 2},
        {"M+1,+2 L+3,+4", "M1,2 L3,4", 2},
        {"M1,2,3,4", "M1,2 L3,4", 2},
        // Sub-paths: a relative moveto after z starts from the closed sub-path's start, drawing after
        // z without a moveto starts a new sub-path there, a moveto with nothing drawn leaves no sub-path.
        {"M0 0 h2 v2 z m 1 1 h1", "M0,0 L2,0 L2,2 L0,0 Z M1,1 L2,1", 6},
        {"M0 0 h2 v2 z l 1 1", "M0,0 L2,0 L2,2 L0,0 Z M0,0 L1,1", 6},
        {"M0 0 M5 5 L6 6", "M5,5 L6,6", 3},
        {"M 1 2", "", 1},
        {"", "", 0},
        {" \t\r\n", "", 0},
    };
    for (const TCase& C : Cases) {
        TSvgNodeCounter Nodes(NoLimit);
        try {
            const THostCurve Curve = ParseSvgPathData(C.Data, "<path>", Nodes);
            EXPECT_EQ(Describe(Curve), C.Curve) << "d=\"" << C.Data << "\"";
            EXPECT_EQ(Nodes.Count(), C.Nodes) << "d=\"" << C.Data << "\"";
        } catch (const ESvgError& E) {
            ADD_FAILURE() << "d=\"" << C.Data << "\": " << E.Message();
        }
    }
}

// Arcs become cubics on the ellipse: every segment ends on it, the curve runs from the current point to
// the end point and passes the point that the flags choose.
TEST(SvgPathData, ArcsFollowTheirEllipseAndFlags) {
    struct TCase {
        const char* What;
        const char* Data;
        TPointD Start, End;
        TPointD Centre;
        double RX, RY, PhiDegrees;
        TPointD Through;  // a point of the arc that the flags decide
    };
    const double H = std::sqrt(0.5);
    const TCase Cases[] = {
        {"half circle, sweep 1", "M0 0 A 1 1 0 0 1 2 0", {0, 0}, {2, 0}, {1, 0}, 1, 1, 0, {1, -1}},
        {"half circle, sweep 0", "M0 0 A 1 1 0 0 0 2 0", {0, 0}, {2, 0}, {1, 0}, 1, 1, 0, {1, 1}},
        {"negative radii count as positive", "M0 0 A -1 -1 0 0 1 2 0", {0, 0}, {2, 0}, {1, 0}, 1, 1, 0, {1, -1}},
        {"flags without separators", "M0 0 a1 1 0 011 1", {0, 0}, {1, 1}, {0, 1}, 1, 1, 0, {H, 1 - H}},
        {"large arc", "M0 0a1 1 0 1 0 1 1", {0, 0}, {1, 1}, {0, 1}, 1, 1, 0, {-H, 1 + H}},
        {"large arc, sweep 1", "M0 0 A1 1 0 1 1 1 1", {0, 0}, {1, 1}, {1, 0}, 1, 1, 0, {1 + H, -H}},
        {"radii too small grow until they reach", "M0 0 A 0.5 0.5 0 0 1 4 0", {0, 0}, {4, 0}, {2, 0}, 2, 2, 0, {2, -2}},
        {"rotated ellipse", "M0 0 A 2 1 90 0 1 0 4", {0, 0}, {0, 4}, {0, 2}, 2, 1, 90, {1, 2}},
        // Two quarters of one circle, the second from repeated arguments.
        {"repeated arguments", "M0 0 a1 1 0 011 1 1 1 0 01-1 1", {0, 0}, {0, 2}, {0, 1}, 1, 1, 0, {H, 1 + H}},
    };
    for (const TCase& C : Cases) {
        TSvgNodeCounter Nodes(NoLimit);
        const THostCurve Curve = ParseSvgPathData(C.Data, "<path>", Nodes);
        ASSERT_EQ(Curve.SubPaths.size(), 1u) << C.What;
        const THostSubPath& P = Curve.SubPaths[0];
        ASSERT_FALSE(P.Segments.empty()) << C.What;
        EXPECT_FALSE(P.Closed) << C.What;
        EXPECT_EQ(Describe(Curve).find("gap"), std::string::npos) << C.What << ": " << Describe(Curve);
        for (const THostSegment& G : P.Segments) EXPECT_EQ(G.Type, hsgCurve) << C.What;
        EXPECT_EQ(Point(P.Segments.front().P0), Point(C.Start)) << C.What;
        EXPECT_EQ(Point(P.Segments.back().P3), Point(C.End)) << C.What;
        EXPECT_EQ(Nodes.Count(), 1 + P.Segments.size()) << C.What;
        const double Phi = C.PhiDegrees * std::numbers::pi / 180, Sin = std::sin(Phi), Cos = std::cos(Phi);
        for (const THostSegment& G : P.Segments) {
            const double DX = G.P3.X - C.Centre.X, DY = G.P3.Y - C.Centre.Y;
            const double X = Cos * DX + Sin * DY, Y = -Sin * DX + Cos * DY;
            EXPECT_NEAR(X * X / (C.RX * C.RX) + Y * Y / (C.RY * C.RY), 1.0, 1e-9) << C.What << " at " << Point(G.P3);
        }
        EXPECT_LT(Distance(Curve, C.Through), 1e-3 * C.RX) << C.What << ": " << Describe(Curve);
    }
}

TEST(SvgPathData, DataOutOfTheGrammarIsRefusedWithWhereItStopped) {
    struct TCase {
        const char* Data;
        const char* Message;
    };
    const TCase Cases[] = {
        {"10 10", "yol verisi bir moveto (M) komutuyla başlamalıdır (\"10 10\" yakınında)"},
        {"L 10 10", "yol verisi bir moveto (M) komutuyla başlamalıdır (\" 10 10\" yakınında)"},
        {"M 0 0 X 1 1", "bilinmeyen yol komutu 'X' (\" 1 1\" yakınında)"},
        {"M 0 0 L 1", "sayı bekleniyordu (metnin sonunda)"},
        {"M 0 0 L 1 2 3", "sayı bekleniyordu (metnin sonunda)"},
        {"M 0 0 L - 1", "sayı bekleniyordu (\"- 1\" yakınında)"},
        {"M 0 0 L 1 NaN", "sayı bekleniyordu (\"NaN\" yakınında)"},
        // An exponent needs digits: "2e" is the number 2 and then a command e.
        {"M 0 0 L 1 2e", "bilinmeyen yol komutu 'e' (metnin sonunda)"},
        {"M 1e400 0", "sayı aralık dışında (\"1e400 0\" yakınında)"},
        {"M 0 0 z 5 5", "komut bekleniyordu (\"5 5\" yakınında)"},
        {"M 0 0 A 1 1 0 2 1 5 5", "yay bayrağı (0 ya da 1) bekleniyordu (\"2 1 5 5\" yakınında)"},
        {"M 0 0 A 1 1 0 01", "sayı bekleniyordu (metnin sonunda)"},
        // Ends this far apart overflow the radii.
        {"M0 7A5 2 3 011e250 7", "sayı aralık dışında (metnin sonunda)"},
        // The text quoted is at most twenty characters.
        {"M 0 0 L 1 ! 2 3 4 5 6 7 8 9 10 11 12", "sayı bekleniyordu (\"! 2 3 4 5 6 7 8 9 10\" yakınında)"},
    };
    for (const TCase& C : Cases) {
        TSvgNodeCounter Nodes(NoLimit);
        try {
            ParseSvgPathData(C.Data, "<path id=\"p\">", Nodes);
            ADD_FAILURE() << "d=\"" << C.Data << "\": accepted";
        } catch (const ESvgError& E) {
            EXPECT_EQ(E.Message(), "SVG: <path id=\"p\"> yol verisi (d): " + std::string(C.Message) + ".")
                << "d=\"" << C.Data << "\"";
        }
    }
}

// The count goes on over every path of a drawing, and the path that passes the limit is refused.
TEST(SvgPathData, NodesAreCountedAcrossPathsAgainstTheLimit) {
    TSvgNodeCounter Nodes(5);
    ParseSvgPathData("M0 0 L1 0 L1 1", "<path>", Nodes);
    EXPECT_EQ(Nodes.Count(), 3u);
    ParseSvgPathData("M0 0 L1 0", "<path>", Nodes);
    EXPECT_EQ(Nodes.Count(), 5u);
    try {
        ParseSvgPathData("M0 0", "<path>", Nodes);
        ADD_FAILURE() << "a sixth node was accepted";
    } catch (const ESvgError& E) {
        EXPECT_EQ(E.Message(), "SVG: çizimde 5 eğri düğümünden fazlası var.");
    }
}

// The reader hands each path's data to the parser with the element named in messages.
TEST(SvgPathData, TheReaderNamesThePathElementInMessages) {
    try {
        ReadSvgText("<svg xmlns='http://www.w3.org/2000/svg'><path id='outline' d='M 0 0 X 1 1'/></svg>");
        ADD_FAILURE() << "accepted";
    } catch (const ESvgError& E) {
        EXPECT_EQ(E.Message(),
                  "SVG: <path id=\"outline\"> yol verisi (d): bilinmeyen yol komutu 'X' (\" 1 1\" yakınında).");
    }
    TSvgLimits Limits;
    Limits.MaxNodes = 4;
    const std::string Two = "<svg xmlns='http://www.w3.org/2000/svg'><path d='M0 0 L1 0'/><path d='M0 0 L1 0'/>";
    EXPECT_NO_THROW(ReadSvgText(Two + "</svg>", Limits));
    EXPECT_THROW(ReadSvgText(Two + "<path d='M0 0'/></svg>", Limits), ESvgError);
}
