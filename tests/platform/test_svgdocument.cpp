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

// Inkscape before 0.92 drew 90 px to the inch: a drawing it wrote in pixels is read so; 0.92 and later,
// and a drawing that says no version or one that cannot be read, are 96 px to the inch. A 90 x 90 px
// square is one inch wide at 90 px to the inch.
TEST(SvgDocument, OldInkscapePixelsAreNinetyToTheInch) {
    struct TCase {
        const char* Root;
        double SquareMM;      // width of a 90 x 90 px square
        double PageMM;        // width of the page
        const char* Version;  // LegacyInkscapeVersion
    };
    const double Old = 25.4, Now = 90 * 25.4 / 96;  // 23.8125
    const TCase Cases[] = {
        {"inkscape:version='0.48.4 r9939' width='400' height='300'", Old, 400 * 25.4 / 90, "0.48"},
        {"inkscape:version='0.91 r13725' width='400px' height='300px'", Old, 400 * 25.4 / 90, "0.91"},
        {"inkscape:version='0.46' viewBox='0 0 400 300'", Old, 400 * 25.4 / 90, "0.46"},
        {"inkscape:version='0.48.4 r9939' width='400' height='300' viewBox='0 0 400 300'", Old, 400 * 25.4 / 90, "0.48"},
        // A page in millimetres without a viewBox: the content is still in the old pixels.
        {"inkscape:version='0.48.4 r9939' width='200mm' height='100mm'", Old, 200, "0.48"},
        // A viewBox onto a page in millimetres fixes the scale whatever the pixel: not an old reading.
        {"inkscape:version='0.48.4 r9939' width='200mm' height='150mm' viewBox='0 0 400 300'", 45, 200, ""},
        {"inkscape:version='0.92.3 (2405546, 2018-03-11)' width='400' height='300'", Now, 400 * 25.4 / 96, ""},
        {"inkscape:version='1.2.2 (b0a8486541, 2022-12-01)' width='400' height='300'", Now, 400 * 25.4 / 96, ""},
        {"inkscape:version='0.100' width='400' height='300'", Now, 400 * 25.4 / 96, ""},
        {"width='400' height='300'", Now, 400 * 25.4 / 96, ""},
        {"inkscape:version='' width='400' height='300'", Now, 400 * 25.4 / 96, ""},
        {"inkscape:version='r9939' width='400' height='300'", Now, 400 * 25.4 / 96, ""},
        {"inkscape:version='0.x' width='400' height='300'", Now, 400 * 25.4 / 96, ""},
    };
    for (const TCase& C : Cases) {
        const TSvgDrawing D = ReadSvgText(Svg("<rect x='10' y='10' width='90' height='90'/>", C.Root));
        const TBoundsD Box = ShapeBounds(Only(D));
        EXPECT_NEAR(Box.MaxX - Box.MinX, C.SquareMM, Tol) << C.Root;
        EXPECT_NEAR(Box.MaxY - Box.MinY, C.SquareMM, Tol) << C.Root;
        EXPECT_NEAR(D.Page.Width, C.PageMM, Tol) << C.Root;
        EXPECT_EQ(D.LegacyInkscapeVersion, C.Version) << C.Root;
    }
    // Lengths in a physical unit inside an old drawing are that unit: Inkscape turned them into its
    // pixels at 90 to the inch as well.
    const TSvgDrawing D = ReadSvgText(
        Svg("<rect x='0' y='0' width='10mm' height='1in'/>", "inkscape:version='0.48.4 r9939' width='400' height='300'"));
    ExpectBounds(Only(D), 0, 300 * 25.4 / 90 - 25.4, 10, 300 * 25.4 / 90, "old drawing, lengths in mm and in");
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

    // The reader speaks the program's language.
    const std::pair<std::string, std::string> Turkish[] = {
        {"<html/>", "SVG: belgenin kök öğesi <svg> değil."},
        {Svg("<path d='M 0 0 X 1 1'/>"), "bilinmeyen yol komutu 'X'"},
        {Svg("<rect width='5furlong' height='1'/>"), "bilinmeyen birim \"furlong\""},
        {Svg("<polygon points='0,0 1,1 2'/>"), "tek sayıda koordinat"},
        {Svg("<rect x='1e12' y='0' width='1' height='1'/>"), "desteklenen ±10000000 mm aralığının dışında"},
    };
    for (const auto& [Text, Message] : Turkish) {
        try {
            ReadSvgText(Text);
            ADD_FAILURE() << Message;
        } catch (const ESvgError& E) {
            EXPECT_NE(E.Message().find(Message), std::string::npos) << E.Message();
        }
    }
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
    // The references stay as written; nothing was fetched or expanded.
    EXPECT_EQ(WriteSvgText(D.Page, D.Unit, D.Extras), Text);
    // Also when the text is moved and written anew.
    TransformShape(D.Page.Layers[0].Shapes[0], TAffine::Translate(1, 0));
    const std::string Out = WriteSvgText(D.Page, D.Unit, D.Extras);
    const std::string Element = Out.substr(Out.find("<text"));
    EXPECT_EQ(Element.find("aaaaaaaaaa"), std::string::npos) << Out;
    EXPECT_NE(Element.find("xxe;"), std::string::npos) << Out;
}

// A drawing the host made itself: a result layer beside the page must be visible in any viewer, and
// reading the file again must give back the page itself, not the widened canvas.
TEST(SvgDocument, CanvasGrowsToShowContentBesideThePageAndThePageSurvives) {
    TSvgDrawing First = ReadSvgText(
        "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='50mm' viewBox='0 0 100 50'>"
        "<g id='l1'><rect id='r' x='10' y='10' width='20' height='10'/></g></svg>");
    const TSvgExtras Made;  // as if the host had drawn it: no source text
    const std::string Inside = WriteSvgText(First.Page, First.Unit, Made);
    EXPECT_NE(Inside.find("viewBox=\"0 0 100 50\""), std::string::npos) << Inside;
    EXPECT_EQ(Inside.find("data-tessarant-page"), std::string::npos);

    THostLayer Result;
    Result.Name = "YERLESTIRME_1";
    double Radius[4] = {0, 0, 0, 0};
    THostShape Frame = MakeRectangleShape(120, 0, 100, 300, Radius);  // right of the page, taller than it
    Frame.Name = "LEVHA_1";
    Result.Shapes.push_back(Frame);
    First.Page.Layers.push_back(Result);
    const std::string Text = WriteSvgText(First.Page, First.Unit, Made);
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

    // The user's own drawing keeps its root as it was, whatever is drawn beside the page.
    const std::string Kept = WriteSvgText(First.Page, First.Unit, First.Extras);
    EXPECT_NE(Kept.find("<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='50mm' viewBox='0 0 100 50'>"),
              std::string::npos)
        << Kept;

    // A broken page attribute is refused like any other bad length.
    std::string Bad = Text;
    Bad.replace(Bad.find("data-tessarant-page=\"100 50\""), 28, "data-tessarant-page=\"-1 50\"");
    EXPECT_THROW(ReadSvgText(Bad), ESvgError);
}

// ---------------------------------------------------------------- styles as SVG resolves them

namespace {

const THostShape* FindShape(const std::vector<THostShape>& Shapes, const std::string& Name) {
    for (const THostShape& S : Shapes) {
        if (S.Name == Name) return &S;
        if (const THostShape* C = FindShape(S.Children, Name)) return C;
    }
    return nullptr;
}

const THostShape* FindShape(const TSvgDrawing& D, const std::string& Name) {
    for (const THostLayer& L : D.Page.Layers)
        if (const THostShape* S = FindShape(L.Shapes, Name)) return S;
    return nullptr;
}

std::string StyleValue(const THostShape& S, const std::string& Name) {
    for (const TStyleProperty& P : S.Style)
        if (P.first == Name) return P.second;
    return "";
}

}  // namespace

TEST(SvgDocument, StylesResolveThroughSheetsAttributesAndInheritance) {
    const TSvgDrawing D = ReadSvgText(Svg(
        "<style>/* a comment { fill: red } */"
        "  rect { fill: #111111 }"
        "  .a { fill: #222222 } .b.c { fill: #333333 } #i { fill: #444444 }"
        "  g.grp > path { fill: #555555 } g.grp path.deep { fill: #666666 }"
        "  .imp { fill: #777777 !important } [data-x] { fill: #888888 } a:hover { fill: #999999 }"
        "  @media print { .a { fill: #aaaaaa } }"
        "  .rule { fill-rule: evenodd }</style>"
        "<g id='L' style='stroke:#0000ff;stroke-width:2' fill-rule='evenodd'>"
        "<rect id='type' width='1' height='1'/>"
        "<rect id='cls' class='a' width='1' height='1'/>"
        "<rect id='two' class='c b' width='1' height='1'/>"
        "<rect id='i' class='a' width='1' height='1'/>"
        "<rect id='attr' class='a' fill='#bbbbbb' width='1' height='1'/>"
        "<rect id='inline' class='a' style='fill:#cccccc' width='1' height='1'/>"
        "<rect id='imp' class='imp' style='fill:#cccccc' width='1' height='1'/>"
        "<path id='unsupported' data-x='1' fill='#dddddd' d='M0 0H1V1Z'/>"
        "<g class='grp'><path id='child' d='M0 0H1V1Z'/><g><path id='grandchild' d='M0 0H1V1Z'/>"
        "<path id='deep' class='deep' d='M0 0H1V1Z'/></g></g>"
        "<path id='inherited' d='M0 0H1V1Z'/>"
        "<path id='nonzero' fill-rule='nonzero' d='M0 0H1V1Z'/>"
        "<g fill='#123456'><path id='fromgroup' d='M0 0H1V1Z'/><path id='explicit' fill='inherit' d='M0 0H1V1Z'/></g>"
        "<g style='color:#00ff00'><path id='current' fill='currentColor' d='M0 0H1V1Z'/></g>"
        "<path id='byclass' class='rule' fill-rule='nonzero' d='M0 0H1V1Z'/>"
        "</g>"));
    struct TCase {
        const char* Id;
        const char* Fill;
        bool Winding;
    };
    const TCase Cases[] = {
        {"type", "#111111", false},       {"cls", "#222222", false},       {"two", "#333333", false},
        {"i", "#444444", false},          {"attr", "#222222", false},      {"inline", "#cccccc", false},
        {"imp", "#777777", false},        {"unsupported", "#dddddd", false}, {"child", "#555555", false},
        {"grandchild", "#000000", false}, {"deep", "#666666", false},      {"inherited", "#000000", false},
        {"nonzero", "#000000", true},     {"fromgroup", "#123456", false}, {"explicit", "#123456", false},
        {"current", "#00ff00", false},    {"byclass", "#000000", false},
    };
    for (const TCase& C : Cases) {
        const THostShape* S = FindShape(D, C.Id);
        ASSERT_NE(S, nullptr) << C.Id;
        EXPECT_EQ(StyleValue(*S, "fill"), C.Fill) << C.Id;
        EXPECT_EQ(S->WindingFill, C.Winding) << C.Id;
        // The layer's stroke reaches every shape.
        EXPECT_EQ(StyleValue(*S, "stroke"), "#0000ff") << C.Id;
        EXPECT_EQ(StyleValue(*S, "stroke-width"), "2") << C.Id;
    }
}

TEST(SvgDocument, HiddenContentIsNotPartOfThePage) {
    const TSvgDrawing D = ReadSvgText(Svg(
        "<g id='shown' inkscape:groupmode='layer'>"
        "<rect id='a' width='1' height='1'/>"
        "<rect id='none' display='none' width='1' height='1'/>"
        "<rect id='hidden' style='visibility:hidden' width='1' height='1'/>"
        "<rect id='collapsed' visibility='collapse' width='1' height='1'/>"
        "<text id='hiddentext' style='display:none' x='1' y='1'>draft</text>"
        "<g id='gone' style='display:none'><rect id='inside' width='1' height='1'/></g>"
        "<g id='veiled' visibility='hidden'><rect id='veiledchild' width='1' height='1'/>"
        "<rect id='shows' visibility='visible' width='1' height='1'/></g>"
        "<g id='allveiled' visibility='hidden'><rect id='v2' width='1' height='1'/></g>"
        "</g>"
        "<g id='off' inkscape:groupmode='layer' style='display:none'><rect id='b' width='1' height='1'/></g>"));
    for (const char* Gone : {"none", "hidden", "collapsed", "hiddentext", "gone", "inside", "veiledchild", "allveiled",
                             "v2", "off", "b"})
        EXPECT_EQ(FindShape(D, Gone), nullptr) << Gone;
    for (const char* Kept : {"a", "veiled", "shows"}) EXPECT_NE(FindShape(D, Kept), nullptr) << Kept;
    ASSERT_EQ(D.Page.Layers.size(), 1u);
    EXPECT_EQ(D.Page.Layers[0].Name, "shown");
    // Hidden content stays in the file as it was.
    const std::string Out = WriteSvgText(D.Page, D.Unit, D.Extras);
    EXPECT_NE(Out.find("<text id='hiddentext' style='display:none' x='1' y='1'>draft</text>"), std::string::npos);
    EXPECT_NE(Out.find("<g id='off' inkscape:groupmode='layer' style='display:none'>"), std::string::npos);
}

TEST(SvgDocument, LayersAreMarkedGroupsOrEveryTopLevelGroupWhenNoneIsMarked) {
    struct TCase {
        const char* What;
        std::string Body;
        std::vector<std::string> Layers;  // names, in order, with the shape count in brackets
    };
    const TCase Cases[] = {
        {"marked layers and a plain group",
         "<g id='L1' inkscape:groupmode='layer'><rect width='1' height='1'/></g>"
         "<g id='plain'><rect width='1' height='1'/><rect width='1' height='1'/></g>"
         "<g id='L2' inkscape:groupmode='layer'><rect width='1' height='1'/></g>",
         {"L1(1)", "Layer 2(1)", "L2(1)"}},
        {"no marks: every group a layer",
         "<g id='A'><rect width='1' height='1'/></g><g id='B'><rect width='1' height='1'/><rect width='1' height='1'/></g>",
         {"A(1)", "B(2)"}},
        {"loose shapes beside layers", "<rect width='1' height='1'/><g id='A'><rect width='1' height='1'/></g>",
         {"Layer 1(1)", "A(1)"}},
    };
    for (const TCase& C : Cases) {
        const TSvgDrawing D = ReadSvgText(Svg(C.Body));
        std::vector<std::string> Got;
        for (const THostLayer& L : D.Page.Layers) Got.push_back(L.Name + "(" + std::to_string(L.Shapes.size()) + ")");
        EXPECT_EQ(Got, C.Layers) << C.What;
    }
    // The plain group is one shape: a group of its two members.
    const TSvgDrawing D = ReadSvgText(Svg(Cases[0].Body));
    EXPECT_EQ(D.Page.Layers[1].Shapes[0].Type, hstGroup);
    EXPECT_EQ(D.Page.Layers[1].Shapes[0].Children.size(), 2u);
}

TEST(SvgDocument, OnlyWhatChangedIsWrittenAnewInTheFrameOfItsParent) {
    const std::string Text =
        "<?xml version='1.0'?>\n<!-- kept -->\n"
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd'"
        " width='100mm' height='50mm' viewBox='0 0 400 200' id='root'>\n"
        "  <unknown-thing a='1'/>\n"
        "  <g id='L' transform='translate(40,0) scale(2)'>\n"
        "    <path id='arc' sodipodi:type='arc' d='M 20,10 A 10,10 0 0 1 10,20 L 10.000 10 Z'/>\n"
        "    <rect id='moved' x='1e1' y='10' width='20' height='19.999999999999975' style='fill:red'/>\n"
        "    <rect id='gone' x='50' y='10' width='5' height='5'/>\n"
        "  </g>\n"
        "</svg>\n";
    TSvgDrawing D = ReadSvgText(Text);
    EXPECT_EQ(WriteSvgText(D.Page, D.Unit, D.Extras), Text);  // nothing changed: the same bytes

    ASSERT_EQ(D.Page.Layers.size(), 2u);  // the unknown element on a layer of its own, then L
    THostLayer& L = D.Page.Layers[1];
    ASSERT_EQ(L.Shapes.size(), 3u);
    const TBoundsD Before = ShapeBounds(L.Shapes[1]);
    TransformShape(L.Shapes[1], TAffine::Translate(5, 0));
    L.Shapes.pop_back();
    const std::string Out = WriteSvgText(D.Page, D.Unit, D.Extras);
    // Untouched: prolog, root, unknown element, layer tag, the arc with its editor data and spelling.
    EXPECT_EQ(Out.substr(0, Out.find("    <rect")), Text.substr(0, Text.find("    <rect"))) << Out;
    EXPECT_EQ(Out.find("id='gone'"), std::string::npos) << Out;
    EXPECT_EQ(Out.substr(Out.size() - 14), "  </g>\n</svg>\n");
    // The moved rectangle is written anew inside the layer and comes back 5 mm to the right.
    const TSvgDrawing Again = ReadSvgText(Out);
    ASSERT_EQ(Again.Page.Layers.size(), 2u);
    ASSERT_EQ(Again.Page.Layers[1].Shapes.size(), 2u);
    const THostShape& Moved = Again.Page.Layers[1].Shapes[1];
    EXPECT_EQ(Moved.Name, "moved");
    EXPECT_EQ(StyleValue(Moved, "fill"), "red");
    const TBoundsD After = ShapeBounds(Moved);
    EXPECT_NEAR(After.MinX, Before.MinX + 5, Tol);
    EXPECT_NEAR(After.MaxX, Before.MaxX + 5, Tol);
    EXPECT_NEAR(After.MinY, Before.MinY, Tol);
    EXPECT_NEAR(After.MaxY, Before.MaxY, Tol);
}

// Files as they come: byte order mark, CR LF, a document type, CDATA style sheets, an empty layer
// written as <g/>. Unchanged they come back byte for byte; with a shape added to the empty layer and
// a new layer they stay well-formed and read back with the new content where it was put.
TEST(SvgDocument, FilesAsTheyComeRoundTripAndTakeNewContent) {
    const std::string Cases[] = {
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" "
        "height=\"50mm\" viewBox=\"0 0 100 50\">\r\n  <g id=\"A\"><rect width=\"5\" height=\"5\"/></g>\r\n  <g id=\"E\"/>\r\n</svg>\r\n",
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" "
        "[<!ENTITY w \"5\">]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"50mm\" "
        "viewBox=\"0 0 100 50\"><style><![CDATA[ .r > x, .r { fill: #123456 } ]]></style>"
        "<g id=\"A\"><rect class=\"r\" width=\"5\" height=\"5\" data-note=\"a > b\"/></g><g id=\"E\"></g></svg>",
    };
    for (const std::string& Text : Cases) {
        TSvgDrawing D = ReadSvgText(Text);
        EXPECT_EQ(WriteSvgText(D.Page, D.Unit, D.Extras), Text);
        ASSERT_EQ(D.Page.Layers.size(), 2u) << Text;
        EXPECT_EQ(D.Page.Layers[1].Name, "E");
        if (Text.find("CDATA") != std::string::npos) {
            EXPECT_EQ(StyleValue(D.Page.Layers[0].Shapes[0], "fill"), "#123456");
        }
        THostShape Copy = D.Page.Layers[0].Shapes[0];
        Copy.Source.reset();
        Copy.SvgId.clear();
        TransformShape(Copy, TAffine::Translate(10, 0));
        D.Page.Layers[1].Shapes.push_back(Copy);
        THostLayer Result;
        Result.Name = "YERLESTIRME_1";
        Result.Shapes.push_back(Copy);
        D.Page.Layers.push_back(Result);
        const std::string Out = WriteSvgText(D.Page, D.Unit, D.Extras);
        const TSvgDrawing Again = ReadSvgText(Out);
        ASSERT_EQ(Again.Page.Layers.size(), 3u) << Out;
        ASSERT_EQ(Again.Page.Layers[1].Shapes.size(), 1u) << Out;
        ASSERT_EQ(Again.Page.Layers[2].Shapes.size(), 1u) << Out;
        for (int L : {1, 2}) {
            const TBoundsD B = ShapeBounds(Again.Page.Layers[static_cast<std::size_t>(L)].Shapes[0]);
            EXPECT_NEAR(B.MinX, 10, Tol) << Out;
            EXPECT_NEAR(B.MaxX, 15, Tol) << Out;
        }
        EXPECT_EQ(Out.substr(0, Text.find("<g id=\"A\"")), Text.substr(0, Text.find("<g id=\"A\"")));
    }
}

// Quoted text never ends a piece of markup: brackets and '>' inside the document type's quoted values,
// '>' and the other kind of quote inside an attribute value, ';' inside a quoted style value. The file
// comes back byte for byte, and a moved shape is written anew where it stood.
TEST(SvgDocument, QuotedTextDoesNotEndMarkupOrDeclarations) {
    const std::string Text =
        "<!DOCTYPE svg [<!ENTITY q \"]>\"><!ENTITY r '\"['>]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "width=\"100mm\" height=\"50mm\" viewBox=\"0 0 100 50\"><g id=\"A\"><rect width=\"5\" height=\"5\" "
        "style=\"font-family:'a;b';fill:#123456\" data-note='x > \"y/\"'/></g><g id=\"E\"/></svg>";
    TSvgDrawing D = ReadSvgText(Text);
    ASSERT_EQ(D.Page.Layers.size(), 2u);
    ASSERT_EQ(D.Page.Layers[0].Shapes.size(), 1u);
    EXPECT_EQ(StyleValue(D.Page.Layers[0].Shapes[0], "fill"), "#123456");
    EXPECT_EQ(StyleValue(D.Page.Layers[0].Shapes[0], "font-family"), "'a;b'");
    EXPECT_EQ(WriteSvgText(D.Page, D.Unit, D.Extras), Text);

    TransformShape(D.Page.Layers[0].Shapes[0], TAffine::Translate(10, 0));
    const std::string Out = WriteSvgText(D.Page, D.Unit, D.Extras);
    EXPECT_EQ(Out.substr(0, Out.find("<g id=\"A\">")), Text.substr(0, Text.find("<g id=\"A\">")));
    EXPECT_NE(Out.find("<g id=\"E\"/></svg>"), std::string::npos) << Out;
    const TSvgDrawing Again = ReadSvgText(Out);
    ASSERT_EQ(Again.Page.Layers.size(), 2u) << Out;
    ASSERT_EQ(Again.Page.Layers[0].Shapes.size(), 1u) << Out;
    EXPECT_NEAR(ShapeBounds(Again.Page.Layers[0].Shapes[0]).MinX, 10, Tol) << Out;
    EXPECT_TRUE(Again.Page.Layers[1].Shapes.empty()) << Out;
}
