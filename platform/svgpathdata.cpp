// The path data parser: the d attribute of <path> as a curve of lines and cubics.
#include "platform/svgpathdata.h"

#include <cmath>
#include <vector>

#include "geometry/uAffine.h"
#include "platform/svgshared.h"
#include "platform/svgtexts.h"
#include "support/uText.h"

namespace tess {

// Turns the text of a d attribute into sub-paths of line and cubic segments, and counts their
// nodes on the way. The loop takes a command letter, or repeats the last command when a number
// comes instead, and the switch reads one set of its arguments. Segments gather in Current through
// AddSeg, and Flush hands them to the result at a moveto, a closepath and the end of the text.
// Current point, sub-path start, last control point and last command carry over between commands.
// The counter belongs to the caller, so several paths can share one limit.
void TSvgNodeCounter::Add(std::size_t Nodes) {
    FCount += Nodes;
    if (FCount > FMax) throw ESvgError(FormatText(SvgTooManyNodesFormat, FMax));
}

THostCurve ParseSvgPathData(const std::string& Data, const std::string& Where, TSvgNodeCounter& Nodes) {
    using SvgInternal::LineSeg;
    using SvgInternal::TScanner;
    THostCurve C;
    TScanner S(Data.c_str(), Where + " yol verisi (d)");
    THostSubPath Current;
    TPointD Cur{0, 0}, Start{0, 0}, LastControl{0, 0};
    char Cmd = 0, Prev = 0;
    bool Open = false;  // a sub-path has been started (by M or by drawing after Z)
    // A sub-path without segments is dropped, so "M 0 0 M 5 5 L 6 6" gives one sub-path, though
    // both starts count as nodes. Current is assigned anew because it may have been moved from.
    auto Flush = [&] {
        if (!Current.Segments.empty()) C.SubPaths.push_back(std::move(Current));
        Current = THostSubPath();
        Open = false;
    };
    // Counts the start node once per sub-path: M gets here at once, drawing after Z through
    // AddSeg.
    auto Begin = [&] {
        if (!Open) {
            Current = THostSubPath();
            Open = true;
            Nodes.Add(1);
        }
    };
    auto AddSeg = [&](const THostSegment& G) {
        Begin();
        Current.Segments.push_back(G);
        Nodes.Add(1);
    };
    auto Cubic = [&](TPointD P1, TPointD P2, TPointD P3) {
        THostSegment G;
        G.Type = hsgCurve;
        G.P0 = Cur;
        G.P1 = P1;
        G.P2 = P2;
        G.P3 = P3;
        AddSeg(G);
    };
    while (!S.AtEnd()) {
        char Ch = S.Peek();
        if ((Ch >= 'a' && Ch <= 'z') || (Ch >= 'A' && Ch <= 'Z')) {
            Cmd = Ch;
            S.Advance();
        } else if (Cmd == 0) {
            S.Fail(ScanMoveToFirst);
        } else if (Cmd == 'M') {
            // Further pairs after a moveto are lines: "M 0 0 10 0 10 10" is one moveto and two
            // line-tos.
            Cmd = 'L';
        } else if (Cmd == 'm') {
            Cmd = 'l';
        } else if (Cmd == 'Z' || Cmd == 'z') {
            // Z takes no arguments, so repeating it for a number would consume nothing and the
            // loop would not end.
            S.Fail(ScanCommandExpected);
        }
        if (Prev == 0 && Cmd != 'M' && Cmd != 'm') S.Fail(ScanMoveToFirst);
        bool Rel = Cmd >= 'a' && Cmd <= 'z';
        char Up = static_cast<char>(Rel ? Cmd - 32 : Cmd);
        // Fixed before the arguments are read, so all three points of a "c" are measured from
        // where the command began.
        TPointD Base = Rel ? Cur : TPointD{0, 0};
        auto Pt = [&] {
            double X = S.Number();
            S.SkipCommaWsp();
            double Y = S.Number();
            S.SkipCommaWsp();
            return TPointD{Base.X + X, Base.Y + Y};
        };
        TPointD NewControl = Cur;
        bool KeepsControl = false;
        switch (Up) {
            case 'M': {
                Flush();
                Cur = Start = Pt();
                Begin();
                break;
            }
            case 'Z': {
                if (Open && !Current.Segments.empty()) {
                    // The closing line is left out when the pen is exactly back at the start: "M0
                    // 0 L1 0 L0 0 Z" has two segments, not a third of no length.
                    if (Cur.X != Start.X || Cur.Y != Start.Y) AddSeg(LineSeg(Cur, Start));
                    Current.Closed = true;
                }
                Flush();
                // Drawing may go on after Z without a moveto, and then begins at this point.
                Cur = Start;
                S.SkipCommaWsp();
                break;
            }
            case 'L': {
                if (!Open) Start = Cur;
                TPointD P = Pt();
                AddSeg(LineSeg(Cur, P));
                Cur = P;
                break;
            }
            case 'H':
            case 'V': {
                if (!Open) Start = Cur;
                double V = S.Number();
                S.SkipCommaWsp();
                TPointD P = Up == 'H' ? TPointD{(Rel ? Cur.X : 0) + V, Cur.Y} : TPointD{Cur.X, (Rel ? Cur.Y : 0) + V};
                AddSeg(LineSeg(Cur, P));
                Cur = P;
                break;
            }
            case 'C':
            case 'S': {
                if (!Open) Start = Cur;
                TPointD P1;
                if (Up == 'C') {
                    P1 = Pt();
                } else {
                    bool Smooth = Prev == 'C' || Prev == 'c' || Prev == 'S' || Prev == 's';
                    // The last control mirrored in the current point: with Cur (10, 0) and
                    // LastControl (8, 3) it is (12, -3). After any other kind of command it is the
                    // current point itself.
                    P1 = Smooth ? Cur * 2.0 - LastControl : Cur;
                }
                TPointD P2 = Pt();
                TPointD P3 = Pt();
                Cubic(P1, P2, P3);
                NewControl = P2;
                KeepsControl = true;
                Cur = P3;
                break;
            }
            case 'Q':
            case 'T': {
                if (!Open) Start = Cur;
                TPointD Q;
                if (Up == 'Q') {
                    Q = Pt();
                } else {
                    bool Smooth = Prev == 'Q' || Prev == 'q' || Prev == 'T' || Prev == 't';
                    Q = Smooth ? Cur * 2.0 - LastControl : Cur;
                }
                TPointD P3 = Pt();
                // The same curve as a cubic: controls two thirds of the way to the quadratic control.
                TPointD P1{Cur.X + 2.0 / 3.0 * (Q.X - Cur.X), Cur.Y + 2.0 / 3.0 * (Q.Y - Cur.Y)};
                // From (0, 0) to (6, 0) with control (3, 3), P1 is (2, 2) and P2 is (4, 2).
                TPointD P2{P3.X + 2.0 / 3.0 * (Q.X - P3.X), P3.Y + 2.0 / 3.0 * (Q.Y - P3.Y)};
                Cubic(P1, P2, P3);
                // T mirrors the quadratic's own control, so Q is kept and not the cubic's P2.
                NewControl = Q;
                KeepsControl = true;
                Cur = P3;
                break;
            }
            case 'A': {
                if (!Open) Start = Cur;
                double RX = std::fabs(S.Number());
                S.SkipCommaWsp();
                double RY = std::fabs(S.Number());
                S.SkipCommaWsp();
                double Phi = S.Number();
                S.SkipCommaWsp();
                // The grammar lets a flag touch what follows it, as in "0150" for flags 0 and 1
                // and the number 50, so Number cannot read it.
                bool Large = S.Flag();
                S.SkipCommaWsp();
                bool Sweep = S.Flag();
                S.SkipCommaWsp();
                TPointD P = Pt();
                if (P.X == Cur.X && P.Y == Cur.Y) break;  // no arc at all
                if (RX == 0 || RY == 0) {
                    AddSeg(LineSeg(Cur, P));
                    Cur = P;
                    break;
                }
                // Endpoint to centre parameterisation.
                const TSinCos Turn = SinCosDegrees(Phi);
                const double Sn = Turn.Sin, Cs = Turn.Cos;
                double DX = (Cur.X - P.X) / 2, DY = (Cur.Y - P.Y) / 2;
                // Half the chord, turned into the frame of the ellipse's own axes.
                double X1 = Cs * DX + Sn * DY, Y1 = -Sn * DX + Cs * DY;
                double Lambda = (X1 * X1) / (RX * RX) + (Y1 * Y1) / (RY * RY);
                // Radii too short to span the chord grow until they just do: for radii 1 from (0,
                // 0) to (4, 0), Lambda is 4, K is 2 and both radii become 2.
                if (Lambda > 1) {
                    double K = std::sqrt(Lambda);
                    RX *= K;
                    RY *= K;
                }
                double Num = RX * RX * RY * RY - RX * RX * Y1 * Y1 - RY * RY * X1 * X1;
                double Den = RX * RX * Y1 * Y1 + RY * RY * X1 * X1;
                // Num can fall to zero or just below it by rounding once the radii were stretched;
                // the centre is then the middle of the chord.
                double Coef = (Den > 0 && Num > 0) ? std::sqrt(Num / Den) : 0.0;
                // Two ellipses pass through both ends; the sign picks the centre that suits the
                // flags.
                if (Large == Sweep) Coef = -Coef;
                double CXp = Coef * RX * Y1 / RY, CYp = -Coef * RY * X1 / RX;
                double CX = Cs * CXp - Sn * CYp + (Cur.X + P.X) / 2;
                double CY = Sn * CXp + Cs * CYp + (Cur.Y + P.Y) / 2;
                double Theta1 = std::atan2((Y1 - CYp) / RY, (X1 - CXp) / RX) / DegToRad;
                double Theta2 = std::atan2((-Y1 - CYp) / RY, (-X1 - CXp) / RX) / DegToRad;
                double Delta = Theta2 - Theta1;
                // Brings the turn into the direction Sweep asks for: from 170 to -170 degrees
                // Delta is -340, which becomes 20 with Sweep and stays -340 without.
                if (Sweep && Delta < 0) Delta += 360;
                if (!Sweep && Delta > 0) Delta -= 360;
                // Ends too far apart overflow the radii; such an arc is out of any coordinate range.
                if (!std::isfinite(RX) || !std::isfinite(RY) || !std::isfinite(CX) || !std::isfinite(CY) ||
                    !std::isfinite(Theta1) || !std::isfinite(Delta))
                    S.Fail(ScanNumberRange);
                std::vector<THostSegment> Arc;
                // The arc is made around the origin with upright axes, then turned by Phi and
                // moved to its centre.
                AppendEllipticArc(Arc, 0, 0, RX, RY, Theta1, Theta1 + Delta,
                                  Compose(TAffine::Translate(CX, CY), TAffine::Rotate(Phi)));
                if (Arc.empty()) break;
                // The arc's ends are exactly the path's points, so sub-paths stay joined.
                Arc.front().P0 = Cur;
                Arc.back().P3 = P;
                for (const THostSegment& G : Arc) AddSeg(G);
                Cur = P;
                break;
            }
            default:
                S.Fail(FormatText(ScanUnknownCommandFormat, Cmd));
        }
        LastControl = KeepsControl ? NewControl : Cur;
        Prev = Cmd;
    }
    Flush();
    return C;
}

}  // namespace tess
