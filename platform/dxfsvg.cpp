/*
 * Draws a DXF drawing as SVG text in millimetres, with one group per layer. A first pass flattens
 * every entity to find the extent, which fixes the page size and the shift and flip of all
 * coordinates. A second pass writes the entities layer by layer, as native SVG shapes where SVG
 * has them and as short straight segments for splines. Both passes draw on one point budget, so a
 * drawing that is too heavy ends in EDxfError instead of a huge text.
 */
#include "platform/dxfsvg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "geometry/uPolygon.h"
#include "geometry/uTolerances.h"
#include "platform/dxfgeometry.h"

namespace tess {

namespace {

// An ellipse parameter span at or below this is taken one turn further, so a zero span is the whole
// ellipse (radians).
constexpr double EmptySpanToleranceRad = 1e-12;

std::string N(double V) {
    char B[64];
    std::snprintf(B, sizeof B, "%.6f", std::fabs(V) < 5e-7 ? 0.0 : V);
    std::string S = B;
    while (!S.empty() && S.back() == '0') S.pop_back();
    if (!S.empty() && S.back() == '.') S.pop_back();
    return S;
}

// Works in one pass, so the ampersand of a replacement is not replaced again. Covers both uses
// here: layer names inside double-quoted attributes, and the content of text elements.
std::string Escape(const std::string& T) {
    std::string O;
    for (char C : T) {
        if (C == '&') O += "&amp;";
        else if (C == '<') O += "&lt;";
        else if (C == '>') O += "&gt;";
        else if (C == '"') O += "&quot;";
        else O += C;
    }
    return O;
}

// A few AutoCAD colour indexes; the rest are drawn black.
std::string Colour(int Aci) {
    static const std::map<int, std::string> Colours = {{1, "#ff0000"}, {2, "#cccc00"}, {3, "#00aa00"},
                                                       {4, "#00aaaa"}, {5, "#0000ff"}, {6, "#aa00aa"},
                                                       {8, "#808080"}, {9, "#c0c0c0"}};
    auto It = Colours.find(Aci);
    return It == Colours.end() ? "#000000" : It->second;
}

}  // namespace

// K is the number of millimetres in one drawing unit and must not be zero. Tolerance is in
// millimetres, so it is divided by K before flattening, which works in drawing units; for inches,
// 0.1 mm becomes about 0.0039.
std::string DxfToSvgText(const TDxfDrawing& D, double K, double Tolerance) {
    // Extent of everything drawn, in millimetres.
    TBoundsD B;
    // Ellipses and splines are flattened again when they are written, so their points are spent
    // twice.
    TDxfPointBudget Budget;  // the drawing's flattened points, for its extent and its curves together
    for (const TDxfEntity& E : D.Entities)
        for (const TPointD& P : FlattenDxfEntity(E, Tolerance / K, &Budget).Points) B.Include(TPointD{P.X * K, P.Y * K});
    // A drawing without points gets a box of 1 by 1 mm, so the size and the coordinates below stay
    // defined.
    if (!B.Valid) B = {0, 0, 1, 1, true};
    const double W = B.MaxX - B.MinX, H = B.MaxY - B.MinY;
    // Drawing units to SVG user units (mm, y downwards, the extent's corner at the origin).
    auto X = [&](double V) { return N(V * K - B.MinX); };
    // SVG counts y downwards, so the top of the extent becomes 0: with an extent from 10 to 30 mm,
    // a point at 30 is written as 0 and one at 10 as 20.
    auto Y = [&](double V) { return N(B.MaxY - V * K); };
    auto Pt = [&](const TPointD& P) { return X(P.X) + "," + Y(P.Y); };

    // Layers come in the order of the layer table, then those that only entities name, in order of
    // first use. The set lets a repeated name through once, so no entity is written twice.
    std::vector<std::string> Order;
    std::set<std::string> Seen;
    for (const TDxfLayer& L : D.Layers)
        if (Seen.insert(L.Name).second) Order.push_back(L.Name);
    for (const TDxfEntity& E : D.Entities)
        if (Seen.insert(E.Layer).second) Order.push_back(E.Layer);
    std::map<std::string, int> LayerColour;
    for (const TDxfLayer& L : D.Layers) LayerColour[L.Name] = L.Color;

    std::string S = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    S += "<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" width=\"" + N(W) + "mm\" height=\"" + N(H) +
         "mm\" viewBox=\"0 0 " + N(W) + " " + N(H) + "\">\n";
    // One counter serves groups and entities, which keeps all ids different: layer1, e2, e3, then
    // layer4.
    int Id = 0;
    for (const std::string& Layer : Order) {
        // The colour is the layer's, not the entity's own. A layer missing from the table counts
        // as 7, which Colour draws black.
        const std::string Stroke = Colour(LayerColour.count(Layer) ? LayerColour[Layer] : 7);
        S += " <g inkscape:groupmode=\"layer\" inkscape:label=\"" + Escape(Layer) + "\" id=\"layer" +
             std::to_string(++Id) + "\" fill=\"none\" stroke=\"" + Stroke + "\" stroke-width=\"0.2\">\n";
        for (const TDxfEntity& E : D.Entities) {
            if (E.Layer != Layer) continue;
            std::string Shape;
            const std::string IdText = "e" + std::to_string(++Id);
            switch (E.Kind) {
            case dkLine:
                Shape = "<path d=\"M " + Pt(E.P1) + " L " + Pt(E.P2) + "\"";
                break;
            case dkCircle:
                // The radius is a length, so it is only scaled; X and Y would also shift it by the
                // extent.
                Shape = "<circle cx=\"" + X(E.Center.X) + "\" cy=\"" + Y(E.Center.Y) + "\" r=\"" + N(E.Radius * K) + "\"";
                break;
            case dkArc: {
                const double A0 = E.StartAngle * DegToRad;
                double Sweep = std::fmod(E.EndAngle - E.StartAngle, 360.0);
                // The same rule as for flattening: 350 to 10 degrees gives -340, then a sweep of
                // 20, so the end angle is 370, the same point as 10.
                if (Sweep <= 0) Sweep += 360.0;
                const double A1 = A0 + Sweep * DegToRad;
                const TPointD P0{E.Center.X + E.Radius * std::cos(A0), E.Center.Y + E.Radius * std::sin(A0)};
                const TPointD P1{E.Center.X + E.Radius * std::cos(A1), E.Center.Y + E.Radius * std::sin(A1)};
                // Counter-clockwise with y upwards is the negative direction with y downwards.
                Shape = "<path d=\"M " + Pt(P0) + " A " + N(E.Radius * K) + " " + N(E.Radius * K) + " 0 " +
                        (Sweep > 180 ? "1" : "0") + " 0 " + Pt(P1) + "\"";
                break;
            }
            case dkEllipse: {
                const double Major = std::hypot(E.MajorAxis.X, E.MajorAxis.Y);
                // Negated because flipping y also reverses the direction in which angles grow.
                const double Rot = -std::atan2(E.MajorAxis.Y, E.MajorAxis.X) / DegToRad;
                // Only the closed flag and the two end points are used; the curve itself is
                // written as a true elliptic arc.
                const TPolygonD F = FlattenDxfEntity(E, Tolerance / K, &Budget);
                double Span = std::fmod(E.EndParam - E.StartParam, 2 * M_PI);
                if (Span <= EmptySpanToleranceRad) Span += 2 * M_PI;
                const std::string R = N(Major * K) + " " + N(Major * E.Ratio * K) + " " + N(Rot);
                if (F.Closed) {
                    // A full ellipse as two half arcs.
                    const TPointD A = E.Center + E.MajorAxis;
                    const TPointD C = E.Center - E.MajorAxis;
                    // An SVG arc whose two ends coincide draws nothing, so the path goes to the
                    // opposite end of the major axis and back.
                    Shape = "<path d=\"M " + Pt(A) + " A " + R + " 0 0 " + Pt(C) + " A " + R + " 0 0 " + Pt(A) + " Z\"";
                } else {
                    Shape = "<path d=\"M " + Pt(F.Points.front()) + " A " + R + " " + (Span > M_PI ? "1" : "0") +
                            " 0 " + Pt(F.Points.back()) + "\"";
                }
                break;
            }
            case dkPolyline: {
                // Besides having nothing to draw, an empty polyline would make Count - 1 wrap
                // round to a huge number of edges.
                if (E.Vertices.empty()) continue;
                Shape = "<path d=\"M " + Pt(E.Vertices[0].P);
                const std::size_t Count = E.Vertices.size();
                const std::size_t Edges = E.Closed ? Count : Count - 1;
                for (std::size_t I = 0; I < Edges; ++I) {
                    const TDxfVertex& V0 = E.Vertices[I];
                    const TDxfVertex& V1 = E.Vertices[(I + 1) % Count];
                    const double Chord = PointDistance(V0.P, V1.P);
                    // A zero bulge would divide by zero in the radius below, and a zero chord
                    // would give a radius of 0.
                    if (V0.Bulge == 0.0 || Chord == 0.0) {
                        Shape += " L " + Pt(V1.P);
                        continue;
                    }
                    const double Angle = 4 * std::atan(V0.Bulge);
                    // Half the chord is R times the sine of half the angle. With chord 2 and bulge
                    // 1 the angle is pi and R is 1. The large-arc flag below is set once the angle
                    // passes pi, that is, for a bulge beyond 1 in size.
                    const double R = Chord / (2 * std::fabs(std::sin(Angle / 2)));
                    Shape += " A " + N(R * K) + " " + N(R * K) + " 0 " + (std::fabs(Angle) > M_PI ? "1" : "0") + " " +
                             (V0.Bulge > 0 ? "0" : "1") + " " + Pt(V1.P);
                }
                // The closing edge has been drawn already; Z joins its end to the start as a
                // corner instead of two loose line ends.
                if (E.Closed) Shape += " Z";
                Shape += "\"";
                break;
            }
            case dkSpline: {
                // SVG paths have no B-splines, so the curve is written as the straight segments of
                // its flattening, at the same tolerance as the extent.
                const TPolygonD F = FlattenDxfEntity(E, Tolerance / K, &Budget);
                Shape = "<path d=\"M " + Pt(F.Points.front());
                for (std::size_t I = 1; I < F.Points.size(); ++I) Shape += " L " + Pt(F.Points[I]);
                if (F.Closed) Shape += " Z";
                Shape += "\"";
                break;
            }
            case dkText:
                // Sets its own fill and removes the stroke, because the group has no fill and
                // strokes its shapes. The text turns about its insertion point, with the angle
                // negated for the downward y.
                Shape = "<text x=\"" + X(E.P1.X) + "\" y=\"" + Y(E.P1.Y) + "\" font-size=\"" + N(E.Height * K * 1.4) +
                        "\" font-family=\"sans-serif\" fill=\"" + Stroke + "\" stroke=\"none\" transform=\"rotate(" +
                        N(-E.TextAngle) + " " + X(E.P1.X) + " " + Y(E.P1.Y) + ")\"";
                S += "  " + Shape + " id=\"" + IdText + "\">" + Escape(E.Text) + "</text>\n";
                // A text element has content and its own closing tag, so it must not reach the
                // line below, which ends a shape as an empty element.
                continue;
            }
            S += "  " + Shape + " id=\"" + IdText + "\"/>\n";
        }
        S += " </g>\n";
    }
    S += "</svg>\n";
    return S;
}

}  // namespace tess
