#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/svgdocument.h"

using namespace tess;

namespace {

constexpr double Tol = 1e-9;

const THostShape& Only(const TSvgDrawing& D, std::size_t Layer = 0) {
    EXPECT_GT(D.Page.Layers.size(), Layer);
    EXPECT_EQ(D.Page.Layers[Layer].Shapes.size(), 1u);
    return D.Page.Layers[Layer].Shapes.front();
}

void ExpectBounds(const THostShape& S, double L, double B, double R, double T, const std::string& What) {
    TBoundsD Box = ShapeBounds(S);
    ASSERT_TRUE(Box.Valid) << What;
    EXPECT_NEAR(Box.MinX, L, Tol) << What;
    EXPECT_NEAR(Box.MinY, B, Tol) << What;
    EXPECT_NEAR(Box.MaxX, R, Tol) << What;
    EXPECT_NEAR(Box.MaxY, T, Tol) << What;
}

std::string Svg(const std::string& Body, const std::string& Root = "width='100mm' height='50mm' viewBox='0 0 100 50'") {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' " +
           Root + ">" + Body + "</svg>";
}

void ExpectSameShape(const THostShape& A, const THostShape& B, const std::string& Where) {
    EXPECT_EQ(A.Type, B.Type) << Where;
    EXPECT_EQ(A.Name, B.Name) << Where;
    EXPECT_EQ(A.WindingFill, B.WindingFill) << Where;
    EXPECT_EQ(A.EffectCount, B.EffectCount) << Where;
    EXPECT_EQ(static_cast<bool>(A.Foreign), static_cast<bool>(B.Foreign)) << Where;
    TBoundsD BA = ShapeBounds(A), BB = ShapeBounds(B);
    EXPECT_EQ(BA.Valid, BB.Valid) << Where;
    if (BA.Valid && BB.Valid) {
        EXPECT_NEAR(BA.MinX, BB.MinX, Tol) << Where;
        EXPECT_NEAR(BA.MinY, BB.MinY, Tol) << Where;
        EXPECT_NEAR(BA.MaxX, BB.MaxX, Tol) << Where;
        EXPECT_NEAR(BA.MaxY, BB.MaxY, Tol) << Where;
    }
    ASSERT_EQ(A.Curve.SubPaths.size(), B.Curve.SubPaths.size()) << Where;
    for (std::size_t I = 0; I < A.Curve.SubPaths.size(); ++I) {
        const THostSubPath &PA = A.Curve.SubPaths[I], &PB = B.Curve.SubPaths[I];
        EXPECT_EQ(PA.Closed, PB.Closed) << Where << " sub-path " << I;
        ASSERT_EQ(PA.Segments.size(), PB.Segments.size()) << Where << " sub-path " << I;
        for (std::size_t J = 0; J < PA.Segments.size(); ++J) {
            const THostSegment &SA = PA.Segments[J], &SB = PB.Segments[J];
            EXPECT_EQ(SA.Type, SB.Type) << Where;
            for (auto [P, Q] : {std::pair{SA.P0, SB.P0}, {SA.P1, SB.P1}, {SA.P2, SB.P2}, {SA.P3, SB.P3}}) {
                EXPECT_NEAR(P.X, Q.X, Tol) << Where << " segment " << J;
                EXPECT_NEAR(P.Y, Q.Y, Tol) << Where << " segment " << J;
            }
        }
    }
    ASSERT_EQ(A.Children.size(), B.Children.size()) << Where;
    for (std::size_t I = 0; I < A.Children.size(); ++I) ExpectSameShape(A.Children[I], B.Children[I], Where + "/" + std::to_string(I));
}

// Every kind of element the reader knows, with transforms, inherited fill rules and kept extras.
const std::string Drawing = Svg(
    "<defs><linearGradient id='grad'><stop offset='0'/></linearGradient></defs>"
    "<title>Sample</title>"
    "<g id='layer1' inkscape:label='Parts' transform='translate(5,0)'>"
    "  <rect id='r1' x='10' y='10' width='20' height='10' style='fill:#ff0000;stroke:#000;stroke-width:0.5'/>"
    "  <rect id='r2' x='40' y='5' width='10' height='10' rx='2' transform='rotate(30 45 10)'/>"
    "  <circle id='c1' cx='70' cy='25' r='5'/>"
    "  <ellipse id='e1' cx='85' cy='25' rx='6' ry='3' fill-rule='evenodd'/>"
    "  <polygon id='p1' points='0,40 10,40 5,48'/>"
    "  <polyline id='open' points='20,40 30,40 25,48'/>"
    "  <polyline id='shut' points='40,40 50,40 45,48 40,40'/>"
    "  <line id='l1' x1='60' y1='45' x2='70' y2='48'/>"
    "  <g id='grp' fill-rule='evenodd' transform='scale(0.5)'>"
    "    <path id='frame' d='M 100 60 h 20 v 20 h -20 z M 105 65 v 10 h 10 v -10 Z'/>"
    "    <path id='curvy' d='M0,0 C 5,-5 10,5 15,0 S 25,-5 30,0 Q 35 10 40 0 T 50 0 A 5 5 0 0 1 60 0 a 5 3 30 1 0 10 0 L 0 0 z'"
    "          transform='translate(100 30) skewX(10)'/>"
    "  </g>"
    "</g>"
    "<g id='layer2'>"
    "  <text id='t1' x='10' y='45' font-size='4'>Label</text>"
    "  <image id='i1' x='60' y='30' width='10' height='10' href='data:,'/>"
    "  <use id='u1' href='#r1' x='1' y='1'/>"
    "  <rect id='fx' x='1' y='1' width='3' height='3' filter='url(#blur)' clip-path='url(#c)'/>"
    "  <rect id='zero' x='1' y='1' width='0' height='3'/>"
    "</g>");

}  // namespace

TEST(SvgDocument, ReadsLayersShapesTransformsAndUnits) {
    TSvgDrawing D = ReadSvgText(Drawing);
    EXPECT_EQ(D.Unit, huMillimeter);
    EXPECT_DOUBLE_EQ(D.Page.Width, 100);
    EXPECT_DOUBLE_EQ(D.Page.Height, 50);
    ASSERT_EQ(D.Page.Layers.size(), 2u);
    EXPECT_EQ(D.Page.Layers[0].Name, "Parts");
    EXPECT_EQ(D.Page.Layers[1].Name, "layer2");
    const auto& S = D.Page.Layers[0].Shapes;
    ASSERT_EQ(S.size(), 9u);

    // y turned upwards from the page's lower edge; the layer's translation applied.
    EXPECT_EQ(S[0].Type, hstRectangle);
    EXPECT_EQ(S[0].Name, "r1");
    ExpectBounds(S[0], 15, 30, 35, 40, "rect");
    EXPECT_EQ(S[1].Type, hstRectangle);
    EXPECT_EQ(S[2].Type, hstEllipse);
    ExpectBounds(S[2], 70, 20, 80, 30, "circle");
    EXPECT_TRUE(S[2].WindingFill);
    EXPECT_FALSE(S[3].WindingFill);
    ExpectBounds(S[3], 84, 22, 96, 28, "ellipse");
    EXPECT_EQ(S[4].Type, hstPolygon);
    EXPECT_TRUE(S[4].Curve.SubPaths[0].Closed);
    EXPECT_EQ(S[4].Curve.SubPaths[0].Segments.size(), 3u);
    // A polyline is closed only when it comes back to its start.
    EXPECT_EQ(S[5].Type, hstCurve);
    EXPECT_FALSE(S[5].Curve.SubPaths[0].Closed);
    EXPECT_TRUE(S[6].Curve.SubPaths[0].Closed);
    EXPECT_EQ(S[6].Curve.SubPaths[0].Segments.size(), 3u);
    EXPECT_FALSE(S[7].Curve.SubPaths[0].Closed);

    const THostShape& G = S[8];
    EXPECT_EQ(G.Type, hstGroup);
    ASSERT_EQ(G.Children.size(), 2u);
    const THostShape& Frame = G.Children[0];
    EXPECT_FALSE(Frame.WindingFill);  // inherited from the group
    ASSERT_EQ(Frame.Curve.SubPaths.size(), 2u);
    EXPECT_TRUE(Frame.Curve.SubPaths[0].Closed);
    EXPECT_EQ(Frame.Curve.SubPaths[0].Segments.size(), 4u);  // z adds the closing side
    ExpectBounds(Frame, 55, 10, 65, 20, "scaled path");
    const THostShape& Curvy = G.Children[1];
    ASSERT_EQ(Curvy.Curve.SubPaths.size(), 1u);
    for (const THostSegment& Seg : Curvy.Curve.SubPaths[0].Segments)
        EXPECT_TRUE(Seg.Type == hsgLine || Seg.Type == hsgCurve);

    const auto& P = D.Page.Layers[1].Shapes;
    ASSERT_EQ(P.size(), 5u);
    EXPECT_EQ(P[0].Type, hstText);
    EXPECT_EQ(P[1].Type, hstBitmap);
    ExpectBounds(P[1], 60, 10, 70, 20, "image placeholder");
    EXPECT_EQ(P[2].Type, hstCustom);
    EXPECT_EQ(P[3].EffectCount, 2);
    EXPECT_EQ(P[4].Type, hstCustom);  // draws nothing, but is kept
    for (const THostShape& X : P) EXPECT_TRUE(X.Foreign || X.Type == hstRectangle);
}

TEST(SvgDocument, PathCommandsGiveExactOutlines) {
    struct TCase {
        const char* D;
        double L, B, R, T;  // in the 100 x 50 page, y up
    };
    const TCase Cases[] = {
        {"M 10 10 L 20 10 L 20 20 Z", 10, 30, 20, 40},
        {"m 10 10 h 10 v 10 h -10 z", 10, 30, 20, 40},
        // A half circle above the chord (sweep 1 in y-down space), radius 10.
        {"M 0 20 A 10 10 0 0 1 20 20", 0, 30, 20, 40},
        // Quadratic with its top at half its control point's height.
        {"M 0 40 Q 10 20 20 40", 0, 10, 20, 20},
        // Arc radii too small are scaled up until they reach.
        {"M 0 20 A 1 1 0 0 0 20 20", 0, 20, 20, 30},
        // Flags written without separators.
        {"M0 20a10 10 0 1020 0", 0, 20, 20, 30},
        // Implicit line-tos after a moveto, numbers run together, a relative moveto after z.
        {"M10 10 20 10 20 20z", 10, 30, 20, 40},
        {"M10,10h10v10h-10Z m 5 5 h 2 v 2 h -2 z", 10, 30, 20, 40},
        {"M.5.5L10.5.5", 0.5, 49.5, 10.5, 49.5},
        {"M1e1-1e1l-5-5", 5, 60, 10, 65},  // above the page: y = -10 and -15 in the file
        // A zero radius is a straight line.
        {"M 0 20 A 0 5 0 0 1 20 20", 0, 30, 20, 30},
    };
    for (const TCase& C : Cases) {
        TSvgDrawing D = ReadSvgText(Svg(std::string("<path d='") + C.D + "'/>"));
        ExpectBounds(Only(D), C.L, C.B, C.R, C.T, C.D);
    }
}

TEST(SvgDocument, PageSizeAndUnitsFromWidthHeightViewBox) {
    struct TCase {
        const char* Root;
        double W, H;
        int Unit;
        double RectRight;  // right edge of a rect x=0 width=10 (user units)
    };
    const TCase Cases[] = {
        {"width='200mm' height='100mm' viewBox='0 0 100 50'", 200, 100, huMillimeter, 20},
        {"width='2in' height='1in'", 50.8, 25.4, huInch, 10 * 25.4 / 96},
        {"width='72pt' height='72pt' viewBox='0 0 10 10'", 25.4, 25.4, huPoint, 25.4},
        {"width='96' height='48'", 25.4, 12.7, huPixel, 10 * 25.4 / 96},
        {"viewBox='0 0 96 96'", 25.4, 25.4, huPixel, 10 * 25.4 / 96},
        // Uniform scale, centred (xMidYMid meet): 100 x 100 units into 200 x 100 mm.
        {"width='200mm' height='100mm' viewBox='0 0 100 100'", 200, 100, huMillimeter, 60},
        {"width='200mm' height='100mm' viewBox='0 0 100 100' preserveAspectRatio='none'", 200, 100, huMillimeter, 20},
        {"width='200mm' height='100mm' viewBox='0 0 100 100' preserveAspectRatio='xMinYMin'", 200, 100, huMillimeter, 10},
    };
    for (const TCase& C : Cases) {
        TSvgDrawing D = ReadSvgText(Svg("<rect x='0' y='0' width='10' height='10'/>", C.Root));
        EXPECT_NEAR(D.Page.Width, C.W, Tol) << C.Root;
        EXPECT_NEAR(D.Page.Height, C.H, Tol) << C.Root;
        EXPECT_EQ(D.Unit, C.Unit) << C.Root;
        EXPECT_NEAR(ShapeBounds(Only(D)).MaxX, C.RectRight, Tol) << C.Root;
        EXPECT_NEAR(ShapeBounds(Only(D)).MaxY, C.H, Tol) << C.Root << " (top edge of the page)";
    }
    // No size at all: the page spans the drawing.
    TSvgDrawing D = ReadSvgText("<svg xmlns='http://www.w3.org/2000/svg'><rect x='0' y='0' width='96' height='48'/></svg>");
    EXPECT_NEAR(D.Page.Width, 25.4, Tol);
    EXPECT_NEAR(D.Page.Height, 12.7, Tol);
    ExpectBounds(Only(D), 0, 0, 25.4, 12.7, "page from content");
}

TEST(SvgDocument, SavedDrawingReadsBackAsTheSameShapes) {
    TSvgDrawing First = ReadSvgText(Drawing);
    // Change the drawing the way the host does: a new layer with a copy turned and moved.
    THostLayer Result;
    Result.Name = "YERLESTIRME_1";
    THostShape Copy = First.Page.Layers[0].Shapes[8];
    TransformShape(Copy, Compose(TAffine::Translate(130, 0), TAffine::Rotate(90, 0, 0)), 90);
    Copy.Name = "moved group";
    Result.Shapes.push_back(Copy);
    double Radius[4] = {0, 0, 0, 0};
    THostShape Frame = MakeRectangleShape(120, 0, 100, 50, Radius);
    Frame.Name = "LEVHA_1";
    Result.Shapes.push_back(Frame);
    First.Page.Layers.push_back(Result);

    std::string Text = WriteSvgText(First.Page, First.Unit, First.Extras);
    TSvgDrawing Second = ReadSvgText(Text);
    EXPECT_EQ(Second.Unit, First.Unit);
    EXPECT_NEAR(Second.Page.Width, First.Page.Width, Tol);
    EXPECT_NEAR(Second.Page.Height, First.Page.Height, Tol);
    ASSERT_EQ(Second.Page.Layers.size(), First.Page.Layers.size());
    for (std::size_t L = 0; L < First.Page.Layers.size(); ++L) {
        const THostLayer &A = First.Page.Layers[L], &B = Second.Page.Layers[L];
        EXPECT_EQ(A.Name, B.Name);
        ASSERT_EQ(A.Shapes.size(), B.Shapes.size()) << A.Name;
        for (std::size_t I = 0; I < A.Shapes.size(); ++I) ExpectSameShape(A.Shapes[I], B.Shapes[I], A.Name + "/" + std::to_string(I));
    }
    // What the reader kept aside goes back out too.
    EXPECT_NE(Text.find("linearGradient"), std::string::npos);
    EXPECT_NE(Text.find("<title>Sample</title>"), std::string::npos);
    EXPECT_NE(Text.find(">Label</text>"), std::string::npos);
    EXPECT_NE(Text.find("#ff0000"), std::string::npos);
    // Writing what was read back gives the same file again.
    EXPECT_EQ(WriteSvgText(Second.Page, Second.Unit, Second.Extras), Text);
}

TEST(SvgDocument, HostileDrawingsAreRefusedClearly) {
    std::string Deep;
    for (int I = 0; I < 5000; ++I) Deep += "<g>";
    for (int I = 0; I < 5000; ++I) Deep += "</g>";
    std::string Million = "<polygon points='";
    for (int I = 0; I < 1000001; ++I) Million += "1 2 ";
    Million += "'/>";
    std::string Many;
    for (int I = 0; I < 200001; ++I) Many += "<g/>";
    std::string LongPath = "<path d='M0 0";
    for (int I = 0; I < 600000; ++I) LongPath += "l1 0";
    LongPath += "'/>";

    struct TCase {
        const char* What;
        std::string Text;
    };
    const TCase Cases[] = {
        {"empty", ""},
        {"truncated XML", "<svg xmlns='http://www.w3.org/2000/svg'><g><rect x='1'"},
        {"unclosed elements", "<svg xmlns='http://www.w3.org/2000/svg'><g><rect/>"},
        {"not SVG", "<html><body/></html>"},
        {"huge number", Svg("<rect x='0' y='0' width='1e400' height='1'/>")},
        {"coordinate out of range", Svg("<rect x='1e12' y='0' width='1' height='1'/>")},
        {"transform blows up", Svg("<g transform='scale(1e300)'><g transform='scale(1e300)'><rect width='1' height='1'/></g></g>")},
        {"NaN in path", Svg("<path d='M 0 0 L NaN 5'/>")},
        {"infinity in points", Svg("<polygon points='0,0 inf,0 1,1'/>")},
        {"NaN length", Svg("<circle cx='nan' cy='0' r='1'/>")},
        {"path without moveto", Svg("<path d='L 10 10'/>")},
        {"bad path command", Svg("<path d='M 0 0 X 1 1'/>")},
        {"bad arc flag", Svg("<path d='M 0 0 A 1 1 0 2 1 5 5'/>")},
        // Ends 1e250 apart overflow the radii to infinity and the angles to NaN.
        {"arc ends too far apart", "<svg><path d=\"M0 7A5 2 3 011e250 7\"/></svg>"},
        {"odd coordinate count", Svg("<polygon points='0,0 1,1 2'/>")},
        {"bad transform", Svg("<g transform='rotate(abc)'><rect width='1' height='1'/></g>")},
        {"unknown transform", Svg("<g transform='warp(1)'><rect width='1' height='1'/></g>")},
        {"zero viewBox", Svg("", "viewBox='0 0 0 10'")},
        {"negative width", Svg("", "width='-5mm' height='5mm'")},
        {"unknown unit", Svg("<rect width='5furlong' height='1'/>")},
        {"deep nesting", Svg(Deep)},
        {"a million points", Svg(Million)},
        {"too many nodes in one path", Svg(LongPath)},
        {"too many elements", Svg(Many)},
        {"entity in a number", "<!DOCTYPE svg [<!ENTITY w '10'>]>" + Svg("<rect width='&w;' height='1'/>")},
    };
    for (const TCase& C : Cases) {
        try {
            ReadSvgText(C.Text);
            ADD_FAILURE() << C.What << ": accepted";
        } catch (const ESvgError& E) {
            EXPECT_EQ(E.Message().rfind("SVG: ", 0), 0u) << C.What << ": " << E.Message();
        } catch (const std::exception& E) {
            ADD_FAILURE() << C.What << ": " << E.what();
        }
    }
    TSvgLimits Small;
    Small.MaxFileBytes = 100;
    EXPECT_THROW(ReadSvgText(Drawing, Small), ESvgError);
}

// The root's fill rule reaches the shapes below it, whatever else the root declares (the rule was read
// from a list freed before use).
TEST(SvgDocument, TheRootsFillRuleIsInherited) {
    std::string Many;
    for (int I = 0; I < 64; ++I) Many += "stroke-width:" + std::to_string(I) + ";";
    struct TCase {
        std::string Root;
        bool Winding;
    };
    const TCase Cases[] = {
        {"fill-rule=''", true},
        {"fill-rule='evenodd'", false},
        {"style='" + Many + "fill-rule:evenodd;" + Many + "'", false},
        {"style='" + Many + "' fill-rule='nonzero'", true},
    };
    for (const TCase& C : Cases) {
        const TSvgDrawing D = ReadSvgText("<svg " + C.Root + "><path d='M0 0 L10 0 L10 10 Z'/></svg>");
        ASSERT_EQ(D.Page.Layers.size(), 1u) << C.Root;
        ASSERT_EQ(D.Page.Layers[0].Shapes.size(), 1u) << C.Root;
        EXPECT_EQ(D.Page.Layers[0].Shapes[0].WindingFill, C.Winding) << C.Root;
    }
    EXPECT_NO_THROW(ReadSvgText("<svg fill-rule=\"\"/>"));
}

TEST(SvgDocument, ExternalEntitiesAreNeverResolved) {
    const std::string Text =
        "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY xxe SYSTEM 'file:///etc/hostname'>"
        "<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>" +
        Svg("<g><text x='1' y='1'>&xxe;&b;</text></g>");
    TSvgDrawing D = ReadSvgText(Text);
    const THostShape& T = Only(D);
    EXPECT_EQ(T.Type, hstText);
    std::string Out = WriteSvgText(D.Page, D.Unit, D.Extras);
    // The references stay as written; nothing was fetched or expanded.
    EXPECT_EQ(Out.find("aaaaaaaaaa"), std::string::npos);
    EXPECT_NE(Out.find("xxe;"), std::string::npos);
}

// A result layer beside the page must be visible in any viewer, and reading the file again must
// give back the page itself, not the widened canvas.
TEST(SvgDocument, CanvasGrowsToShowContentBesideThePageAndThePageSurvives) {
    TSvgDrawing First = ReadSvgText(
        "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='50mm' viewBox='0 0 100 50'>"
        "<g id='l1'><rect id='r' x='10' y='10' width='20' height='10'/></g></svg>");
    const std::string Inside = WriteSvgText(First.Page, First.Unit, First.Extras);
    EXPECT_NE(Inside.find("viewBox=\"0 0 100 50\""), std::string::npos) << Inside;
    EXPECT_EQ(Inside.find("data-tessarant-page"), std::string::npos);

    THostLayer Result;
    Result.Name = "YERLESTIRME_1";
    double Radius[4] = {0, 0, 0, 0};
    THostShape Frame = MakeRectangleShape(120, 0, 100, 300, Radius);  // right of the page, taller than it
    Frame.Name = "LEVHA_1";
    Result.Shapes.push_back(Frame);
    First.Page.Layers.push_back(Result);
    const std::string Text = WriteSvgText(First.Page, First.Unit, First.Extras);
    // Canvas: x 0..220, host y 0..300, so the top edge lies 250 mm above the page's top.
    EXPECT_NE(Text.find("viewBox=\"0 -250 220 300\""), std::string::npos) << Text;
    EXPECT_NE(Text.find("width=\"220mm\""), std::string::npos);
    EXPECT_NE(Text.find("data-tessarant-page=\"100 50\""), std::string::npos);

    TSvgDrawing Second = ReadSvgText(Text);
    EXPECT_NEAR(Second.Page.Width, 100.0, Tol);
    EXPECT_NEAR(Second.Page.Height, 50.0, Tol);
    ASSERT_EQ(Second.Page.Layers.size(), 2u);
    ExpectSameShape(First.Page.Layers[0].Shapes[0], Second.Page.Layers[0].Shapes[0], "source");
    ExpectSameShape(Frame, Second.Page.Layers[1].Shapes[0], "frame");
    EXPECT_EQ(WriteSvgText(Second.Page, Second.Unit, Second.Extras), Text);

    // A broken page attribute is refused like any other bad length.
    std::string Bad = Text;
    Bad.replace(Bad.find("data-tessarant-page=\"100 50\""), 28, "data-tessarant-page=\"-1 50\"");
    EXPECT_THROW(ReadSvgText(Bad), ESvgError);
}
