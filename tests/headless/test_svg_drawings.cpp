// SVG drawings as drawing programs and CAD conversions write them, through the headless nest: outlines
// drawn as loose strokes, open cuts and engravings, texts and pictures, float noise and small defects on
// filled outlines, and read= forcing one reading. Each drawing is written by the test; the parts are
// measured as the nest imports them, and the written result is read back.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "corel/uCorelConnection.h"
#include "corel/uCorelGeometry.h"
#include "corel/uCorelSelection.h"
#include "headless/uHeadlessNest.h"
#include "geometry/uPolygon.h"
#include "platform/drawhost.h"
#include "platform/registry.h"
#include "support/uText.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

constexpr double Pi = 3.14159265358979323846;

// A stroke without fill: drawn as a cut line.
const std::string Stroke = " fill=\"none\" stroke=\"#000\" stroke-width=\"0.2\"";

// A drawing in millimetres (one user unit is one millimetre).
std::string Page(const std::string& Body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\""
           " xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200mm\" height=\"200mm\" viewBox=\"0 0 200 200\">" +
           Body + "</svg>";
}

std::string Layer(const std::string& Name, const std::string& Body) {
    return "<g inkscape:groupmode=\"layer\" inkscape:label=\"" + Name + "\">" + Body + "</g>";
}

std::string StrokePath(const std::string& D) { return "<path d=\"" + D + "\"" + Stroke + "/>"; }

void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
}

// The parts of a drawing as the headless nest imports them, or the refusal.
struct TImported {
    std::vector<double> Areas;      // mm², smallest first
    std::vector<std::size_t> Contours;  // of each part, in the order of Areas
    TImportSummary Summary;
    std::string Error;
};

// One element of the result layer (a placed part) with what it is drawn with, read back by the host:
// its drawn elements in page millimetres.
struct TPlacedLeaf {
    int Type = 0;
    std::vector<TPolygonD> Paths;
    TBoundsD Box;
};
using TPlaced = std::vector<TPlacedLeaf>;


class SvgDrawingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("tessarant-svg-drawings-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

    // Nests the drawing into out.svg; every run is short and on a 200 x 200 sheet unless Extra says
    // otherwise (a later setting of the same name is refused, so Extra replaces the defaults by name).
    int Nest(const std::string& Svg, const std::vector<std::string>& Extra = {}) {
        WriteFile(Path("in.svg"), Svg);
        fs::remove(Path("out.svg"));
        std::vector<std::string> Params = {"-nest", Path("in.svg"), Path("out.svg")};
        for (const std::string Default : {"sheet=200x200", "time=1", "improve=no"}) {
            const std::string Name = Default.substr(0, Default.find('=') + 1);
            if (std::none_of(Extra.begin(), Extra.end(), [&](const std::string& E) { return E.rfind(Name, 0) == 0; }))
                Params.push_back(Default);
        }
        Params.insert(Params.end(), Extra.begin(), Extra.end());
        Out.str("");
        Err.str("");
        return RunHeadlessNest(Params, Out, Err);
    }

    // The import of the headless nest, on the whole first page.
    TImported Import(const std::string& Svg, TShapeReading Reading = TShapeReading::Auto, bool Repair = false,
                     double Join = DefaultSvgJoinToleranceMM) {
        WriteFile(Path("import.svg"), Svg);
        TImported R;
        TComRuntime Runtime;
        TDrawHost Host;
        Host.Register(Runtime);
        TVariant Document = Host.OpenSvg(Path("import.svg"), Path("import.partial.svg"));
        SelectPageShapes(Host.Application(), Document, "");
        TCorelConnection Connection(Runtime);
        Connection.Connect(false);
        TCorelSelection Selection(Connection);
        Selection.SetReading(Reading);
        Selection.SetTakeFillRuleRegion(Repair);
        Selection.SetJoinTolerance(Join);
        Selection.ReadSelection();
        std::vector<TNestPart> Parts;
        try {
            Parts = Selection.ImportParts(DefaultNestSettings().EffectiveFlattenTolerance(), TNestCancel());
        } catch (const std::exception& E) {
            R.Error = E.what();
            return R;
        }
        std::vector<std::pair<double, std::size_t>> Found;
        for (const TNestPart& P : Parts) Found.push_back({RegionArea(P.Geometry), P.Geometry.Contours.size()});
        std::sort(Found.begin(), Found.end());
        for (const auto& [Area, Contours] : Found) {
            R.Areas.push_back(Area);
            R.Contours.push_back(Contours);
        }
        R.Summary = Selection.ImportSummary();
        return R;
    }

    // The result layer of out.svg as the host reads it again: every placed part (frames left out).
    std::vector<TPlaced> Placed() {
        std::vector<TPlaced> Result;
        TComRuntime Runtime;
        TDrawHost Host;
        Host.Register(Runtime);
        TVariant Document = Host.OpenSvg(Path("out.svg"), Path("again.svg"));
        const TVariant Layers = Document.Get("ActivePage").Get("Layers");
        const TVariant Layer = Layers.Get("Item", {Layers.Get("Count").AsInteger()});
        EXPECT_EQ(Layer.Get("Name").AsString().rfind(ResultLayerPrefix, 0), 0u);
        const TVariant Shapes = Layer.Get("Shapes");
        for (int I = 1; I <= Shapes.Get("Count").AsInteger(); ++I) {
            const TVariant Shape = Shapes.Get("Item", {I});
            if (Shape.Get("Name").AsString().rfind(SheetFramePrefix, 0) == 0) continue;
            std::vector<TShapeLeaf> Leaves;
            ReadShapeLeaves(Shape, Host.Application(), 1.0, 0.01, TNestCancel(), 0, Leaves);
            TPlaced P;
            for (const TShapeLeaf& L : Leaves) P.push_back({L.Type, L.Paths, L.Box});
            Result.push_back(std::move(P));
        }
        return Result;
    }

    // The elements of the result layer in out.svg (frames left out), as written.
    std::vector<pugi::xml_node> ResultElements() {
        std::vector<pugi::xml_node> Found;
        if (!Written.load_file(Path("out.svg").c_str())) {
            ADD_FAILURE() << "out.svg does not read";
            return Found;
        }
        const pugi::xml_node Layer = Written.select_node("//g[starts-with(@inkscape:label,'YERLESTIRME_')]").node();
        for (pugi::xml_node E : Layer.children())
            if (E.type() == pugi::node_element &&
                std::string(E.attribute("inkscape:label").value()).rfind(SheetFramePrefix, 0) != 0)
                Found.push_back(E);
        return Found;
    }

    std::string Summary() const { return Out.str(); }

    fs::path Dir;
    std::ostringstream Out, Err;
    pugi::xml_document Written;
};

// Every point of the leaf's paths inside the closed outline (or on it).
bool LiesInside(const TPlacedLeaf& Leaf, const TPolygonD& Outline) {
    for (const TPolygonD& Path : Leaf.Paths)
        for (const TPointD& P : Path.Points)
            if (PointInPolygon(P, Outline) == plOutside) return false;
    return !Leaf.Paths.empty();
}

std::string Joined(const std::vector<double>& Values) {
    std::string T;
    for (const double V : Values) T += FormatText("%.3f ", V);
    return T;
}

}  // namespace

// ---------------------------------------------------------------- outlines drawn as loose strokes

// Outlines drawn as separate segments, in separate elements or as sub-paths of one element, with ends a
// few hundredths apart, as lines without fill="none", with a shared cut line, and with a hole drawn as
// an element of its own: each drawing nests as the parts its lines enclose, each placed part one
// element of the result layer.
TEST_F(SvgDrawingsTest, OutlinesDrawnAsLooseStrokesNestAsThePartsTheyEnclose) {
    const double Plate = 100 * 60 - Pi * 20 * 20;
    struct TCase {
        const char* What;
        std::string Body;
        int Shapes;  // read as cut lines
        std::vector<double> Areas;
        std::vector<std::size_t> Contours;
        std::vector<std::string> Extra;
    };
    const std::vector<TCase> Cases = {
        {"four line paths",
         StrokePath("M0,0 L40,0") + StrokePath("M40,0 L40,30") + StrokePath("M40,30 L0,30") + StrokePath("M0,30 L0,0"),
         4, {1200}, {1}, {}},
        {"one path of four sub-paths", StrokePath("M0,0 L40,0 M40,0 L40,30 M40,30 L0,30 M0,30 L0,0"), 1, {1200}, {1}, {}},
        {"ends 0.03 mm apart",
         StrokePath("M0,0 L40,0") + StrokePath("M40.03,0 L40,30") + StrokePath("M40,30.03 L0,30") +
             StrokePath("M0,29.97 L0,0.03"),
         4, {1200}, {1}, {}},
        // SVG's default fill is black, but a straight line paints no fill: CAD exports write lines so.
        {"four lines written without fill",
         "<line x2=\"40\" stroke=\"#000\"/><line x1=\"40\" x2=\"40\" y2=\"30\" stroke=\"#000\"/>"
         "<path d=\"M40,30 L0,30\" stroke=\"#000\"/><polyline points=\"0,30 0,15 0,0\" stroke=\"#000\"/>",
         4, {1200}, {1}, {}},
        {"two panels sharing a cut line",
         "<rect width=\"80\" height=\"30\"" + Stroke + "/><line x1=\"40\" y1=\"0\" x2=\"40\" y2=\"30\"" + Stroke + "/>",
         2, {1200, 1200}, {1, 1}, {}},
        // The plate fills the sheet: the small part can only go into its hole.
        {"a plate with a circle hole and a part for the hole",
         "<rect width=\"100\" height=\"60\"" + Stroke + "/><circle cx=\"30\" cy=\"30\" r=\"20\"" + Stroke +
             "/><rect x=\"120\" width=\"12\" height=\"12\"" + Stroke + "/>",
         3, {144, Plate}, {1, 2}, {"sheet=102x62", "border=0", "gap=2"}},
    };
    for (const TCase& C : Cases) {
        const std::string Svg = Page(Layer("Cut", C.Body));
        const TImported I = Import(Svg);
        ASSERT_EQ(I.Error, "") << C.What;
        ASSERT_EQ(I.Areas.size(), C.Areas.size()) << C.What << ": " << Joined(I.Areas);
        for (std::size_t K = 0; K < C.Areas.size(); ++K) {
            EXPECT_NEAR(I.Areas[K], C.Areas[K], C.Areas[K] * 2e-3) << C.What << " part " << K;
            EXPECT_EQ(I.Contours[K], C.Contours[K]) << C.What << " part " << K;
        }

        const int N = static_cast<int>(C.Areas.size());
        ASSERT_EQ(Nest(Svg, C.Extra), NestExitAllPlaced) << C.What << ": " << Err.str();
        EXPECT_NE(Summary().find(FormatText(ReadAsLinesFormat, C.Shapes, N) + "\n"), std::string::npos)
            << C.What << ": " << Summary();
        EXPECT_NE(Summary().find(FormatText("%d / %d parça 1 levhaya yerleşti.", N, N)), std::string::npos)
            << C.What << ": " << Summary();
        // One element per placed part: a group of what it is drawn with, or its outline drawn anew.
        const std::vector<TPlaced> P = Placed();
        ASSERT_EQ(P.size(), C.Areas.size()) << C.What;
        EXPECT_EQ(ResultElements().size(), C.Areas.size()) << C.What;
        if (C.Contours.back() == 2) {
            // The small part lies in the plate's hole: inside the circle's box, which the plate's
            // group holds.
            const TPlaced& Small = P[0].size() == 1 ? P[0] : P[1];
            const TPlaced& Plate = P[0].size() == 1 ? P[1] : P[0];
            ASSERT_EQ(Plate.size(), 2u) << C.What;
            const TBoundsD Hole = Plate[0].Box.Width() < Plate[1].Box.Width() ? Plate[0].Box : Plate[1].Box;
            EXPECT_NEAR(Hole.Width(), 40, 1e-6);
            EXPECT_TRUE(Hole.Contains(TPointD{Small[0].Box.MinX, Small[0].Box.MinY}) &&
                        Hole.Contains(TPointD{Small[0].Box.MaxX, Small[0].Box.MaxY}))
                << C.What << ": the small part is not in the hole";
        }
    }

    // join= sets how far apart ends may be: ends 0.03 mm apart do not meet at 0.01 mm, and lines that
    // enclose nothing are no part.
    ASSERT_EQ(Nest(Page(Layer("Cut", StrokePath("M0,0 L40,0") + StrokePath("M40.03,0 L40,30") +
                                         StrokePath("M40,30.03 L0,30") + StrokePath("M0,29.97 L0,0.03"))),
                   {"join=0.01"}),
              NestExitRefused);
    EXPECT_NE(Err.str().find(std::string("Hata: ") + NoPartsMessage), std::string::npos) << Err.str();
    EXPECT_FALSE(fs::exists(Path("out.svg")));
}

// ---------------------------------------------------------------- open cuts and marks

// A living hinge: open slits inside a panel, with an engraved frame and line on an engraving layer. The
// slits and the engraving do not split the panel or cut holes in it; they are copied with it, in its
// group, and lie inside it in the result. An open line on no part is left out and counted.
TEST_F(SvgDrawingsTest, OpenSlitsAndEngravingsTravelInsideTheirPanel) {
    std::string Cut = "<rect x=\"10\" y=\"10\" width=\"80\" height=\"40\"" + Stroke + "/>";
    for (int X = 20; X <= 80; X += 10) Cut += StrokePath(FormatText("M%d,15 L%d,45", X, X));
    Cut += StrokePath("M150,150 L180,150");
    const std::string Marks = "<rect x=\"12\" y=\"20\" width=\"6\" height=\"10\"" + Stroke + "/>" + StrokePath("M20,12 L80,12");
    const std::string Svg = Page(Layer("Cut", Cut) + Layer("Gravür", Marks));

    const TImported I = Import(Svg);
    ASSERT_EQ(I.Error, "");
    ASSERT_EQ(I.Areas.size(), 1u) << Joined(I.Areas);
    EXPECT_NEAR(I.Areas[0], 80 * 40, 1e-6);
    EXPECT_EQ(I.Contours[0], 1u) << "the engraved frame is no hole";

    ASSERT_EQ(Nest(Svg, {"sheet=120x80", "border=5", "gap=2"}), NestExitAllPlaced) << Err.str();
    EXPECT_NE(Summary().find(FormatText(ReadAsLinesFormat, 1 + 7 + 1 + 2, 1) + "\n"), std::string::npos) << Summary();
    EXPECT_NE(Summary().find(FormatText(LinesLeftOutFormat, 1, "Cut") + "\n"), std::string::npos) << Summary();

    const std::vector<pugi::xml_node> Elements = ResultElements();
    ASSERT_EQ(Elements.size(), 1u);
    EXPECT_EQ(std::string(Elements[0].name()), "g");
    const std::vector<TPlaced> P = Placed();
    ASSERT_EQ(P.size(), 1u);
    // The panel, seven slits, the engraved frame and line; the line on no part stays behind.
    ASSERT_EQ(P[0].size(), 1u + 7u + 2u);
    const auto Panel = std::find_if(P[0].begin(), P[0].end(), [](const TPlacedLeaf& L) { return L.Type == ShapeTypeRectangle && L.Box.Width() > 30; });
    ASSERT_NE(Panel, P[0].end());
    ASSERT_EQ(Panel->Paths.size(), 1u);
    for (const TPlacedLeaf& L : P[0]) {
        if (&L == &*Panel) continue;
        EXPECT_TRUE(LiesInside(L, Panel->Paths[0])) << "a mark left its panel: box " << L.Box.MinX << ", " << L.Box.MinY;
        EXPECT_GT(std::min({L.Box.MinX - Panel->Box.MinX, L.Box.MinY - Panel->Box.MinY, Panel->Box.MaxX - L.Box.MaxX,
                            Panel->Box.MaxY - L.Box.MaxY}),
                  1.0);
    }
}

// ---------------------------------------------------------------- texts and pictures

// A label on a panel travels with it, in its group and under the same motion, whether the panel is
// drawn as cut lines or filled; a text on no part and an embedded picture are left out and counted,
// and refuse nothing.
TEST_F(SvgDrawingsTest, ALabelTravelsWithItsPanelAndTextsOffPartsAndPicturesAreLeftOut) {
    const std::string Png =
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
    const std::string Others = "<text id=\"note\" x=\"120\" y=\"150\" font-size=\"6\">not cut</text>"
                               "<image id=\"photo\" x=\"120\" y=\"100\" width=\"5\" height=\"5\" xlink:href=\"" + Png + "\"/>";
    const std::string Label = "<text id=\"label\" x=\"20\" y=\"28\" font-size=\"6\">A-12</text>";
    struct TCase {
        const char* What;
        std::string Panel;
        std::string Read;  // the summary's line on how the panel was read
    };
    const TCase Cases[] = {
        {"cut lines", "<rect id=\"panel\" x=\"10\" y=\"10\" width=\"60\" height=\"30\"" + Stroke + "/>",
         FormatText(ReadAsLinesFormat, 1, 1)},
        // Filled shapes alone are read as they always were: no line says so.
        {"filled", "<rect id=\"panel\" x=\"10\" y=\"10\" width=\"60\" height=\"30\"/>", ""},
    };
    for (const TCase& C : Cases) {
        ASSERT_EQ(Nest(Page(Layer("Cut", C.Panel + Label + Others)), {"sheet=100x60", "border=5", "gap=2"}), NestExitAllPlaced)
            << C.What << ": " << Err.str();
        for (const std::string& Line : {C.Read, FormatText(TextsCarriedFormat, 1), FormatText(TextsLeftOutFormat, 1, "Cut"),
                                        FormatText(OthersLeftOutFormat, 1)})
            if (!Line.empty()) {
                EXPECT_NE(Summary().find(Line + "\n"), std::string::npos) << C.What << ": " << Line << "\n" << Summary();
            }
        EXPECT_EQ(Summary().find("dolgulu parça olarak okundu"), std::string::npos) << C.What << ": " << Summary();

        const std::vector<pugi::xml_node> Elements = ResultElements();
        ASSERT_EQ(Elements.size(), 1u) << C.What;
        const pugi::xml_node Group = Elements[0];
        ASSERT_EQ(std::string(Group.name()), "g") << C.What;
        const pugi::xml_node Rect = Group.child("rect"), Text = Group.child("text");
        ASSERT_TRUE(Rect && Text) << C.What;
        EXPECT_EQ(std::string(Text.child_value()), "A-12") << C.What;
        // Moved as one: the same transform on both.
        EXPECT_STRNE(Rect.attribute("transform").value(), "") << C.What;
        EXPECT_STREQ(Text.attribute("transform").value(), Rect.attribute("transform").value()) << C.What;
        // What was left out is not in the result.
        const pugi::xml_node Layer = Group.parent();
        EXPECT_FALSE(Layer.find_node([](const pugi::xml_node& N) { return std::string(N.name()) == "image"; })) << C.What;
        EXPECT_FALSE(Layer.find_node([](const pugi::xml_node& N) { return std::string(N.child_value()) == "not cut"; }))
            << C.What;
    }
}

// ---------------------------------------------------------------- float noise and small defects

// Filled (and stroked) outlines with what conversions leave on them: a closing node a hair off the
// start, a tiny overshoot before the close, a burn loop at a corner, a spike. Each nests as the same
// outline drawn clean and the summary says what was repaired. A real figure-eight is refused with its
// place in millimetres, or with repair=yes taken as its fill rule draws it.
TEST_F(SvgDrawingsTest, FloatNoiseAndTinyDefectsAreRepairedAndARealCrossingIsNamed) {
    const std::string Square = "M0,0 L40,0 L40,40 L0,40 Z";
    const std::string Letter = "M10,10 L22,10 C34,10 40,18 40,25 C40,32 34,40 22,40 L10,40 Z";
    const std::string Ell = "M0,0 L40,0 L40,20 L20,20 L20,40 L0,40 Z";
    struct TCase {
        const char* What;
        std::string Element;
        std::string Clean;     // the same outline without the defect
        bool Repaired;         // the summary says a shape was repaired
    };
    auto Filled = [](const std::string& D) { return "<path d=\"" + D + "\"/>"; };
    const std::vector<TCase> Cases = {
        // Its last node lands on its first edge, 0.0004 mm from the start: the outline touches itself.
        {"a square closed 0.0004 mm along its first edge, filled", Filled("M0,0 L40,0 L40,40 L0,40 L0.0004,0 Z"), Square, true},
        {"the same square drawn as a stroke", StrokePath("M0,0 L40,0 L40,40 L0,40 L0.0004,0 Z"), Square, false},
        {"a letter closed by a line to 0.001 from its start",
         Filled("M10,10 L22,10 C34,10 40,18 40,25 C40,32 34,40 22,40 L10,40 L10.0007,9.9993 Z"), Letter, true},
        {"a burn loop of 0.1 mm at an inside corner", Filled("M0,0 L40,0 L40,20 L19.9,20 L19.9,19.9 L20,19.9 L20,40 L0,40 Z"),
         Ell, true},
        {"a spike of 0.7 mm out and back", Filled("M0,0 L40,0 L40,20 L40.7,20 L40,20 L40,40 L0,40 Z"), Square, true},
    };
    for (const TCase& C : Cases) {
        const TImported Clean = Import(Page(Layer("Cut", Filled(C.Clean))));
        ASSERT_EQ(Clean.Areas.size(), 1u) << C.What << ": " << Clean.Error;
        const std::string Svg = Page(Layer("Cut", C.Element));
        const TImported I = Import(Svg);
        ASSERT_EQ(I.Error, "") << C.What;
        ASSERT_EQ(I.Areas.size(), 1u) << C.What;
        EXPECT_NEAR(I.Areas[0], Clean.Areas[0], 0.05) << C.What;
        EXPECT_EQ(I.Contours[0], 1u) << C.What;

        ASSERT_EQ(Nest(Svg), NestExitAllPlaced) << C.What << ": " << Err.str();
        EXPECT_NE(Summary().find("1 / 1 parça"), std::string::npos) << C.What << ": " << Summary();
        EXPECT_EQ(Summary().find(FormatText(ShapesRepairedFormat, 1)) != std::string::npos, C.Repaired)
            << C.What << ": " << Summary();
    }

    // A figure-eight: its crossing at (30, 25) from the top of the page, (30, 175) in the host's
    // axes, which run up from the bottom.
    const std::string Bow = Page(Layer("Cut", "<path id=\"bow\" d=\"M10,10 L50,40 L50,10 L10,40 Z\"/>"));
    EXPECT_EQ(Nest(Bow), NestExitRefused);
    EXPECT_NE(Err.str().find("\"bow\" (katman Cut): " + FormatText(SelfCrossingAtFormat, "30.000", "175.000")),
              std::string::npos)
        << Err.str();
    EXPECT_EQ(Err.str().find("Corel"), std::string::npos) << Err.str();
    EXPECT_FALSE(fs::exists(Path("out.svg")));

    // repair=yes: the two lobes the fill rule draws, 300 mm² each, kept apart at the crossing by a
    // hair (one part of two outlines).
    const TImported I = Import(Bow, TShapeReading::Auto, true);
    ASSERT_EQ(I.Error, "");
    ASSERT_EQ(I.Areas.size(), 1u);
    EXPECT_NEAR(I.Areas[0], 600, 0.05);
    EXPECT_EQ(I.Contours[0], 2u);
    ASSERT_EQ(Nest(Bow, {"repair=yes"}), NestExitAllPlaced) << Err.str();
    EXPECT_NE(Summary().find(FormatText(FillRuleTakenFormat, 1) + "\n"), std::string::npos) << Summary();
}

// ---------------------------------------------------------------- read=

// read=shapes reads every shape as a filled part, as before cut lines were read: a rectangle of four
// loose lines is four open outlines, each named. read=lines reads filled shapes as cut lines: a circle
// drawn over a plate becomes its hole instead of a part of its own.
TEST_F(SvgDrawingsTest, ReadForcesOneReadingOnEveryShape) {
    std::string Loose;
    for (const char* D : {"M0,0 L40,0", "M40,0 L40,30", "M40,30 L0,30", "M0,30 L0,0"})
        Loose += "<path id=\"side" + std::to_string(Loose.size()) + "\" d=\"" + D + "\"" + Stroke + "/>";
    EXPECT_EQ(Nest(Page(Layer("Cut", Loose)), {"read=shapes"}), NestExitRefused);
    EXPECT_NE(Err.str().find("Hata: 4 nesne okunamadı:"), std::string::npos) << Err.str();
    std::size_t Named = 0;
    for (std::size_t At = 0; (At = Err.str().find(std::string("(katman Cut): ") + OpenSubPathMessage, At)) != std::string::npos; ++At)
        ++Named;
    EXPECT_EQ(Named, 4u) << Err.str();
    EXPECT_EQ(Err.str().find("Corel"), std::string::npos) << Err.str();
    EXPECT_EQ(Nest(Page(Layer("Cut", Loose)), {"read=auto"}), NestExitAllPlaced) << Err.str();

    const std::string Plate =
        Page(Layer("Cut", "<rect width=\"100\" height=\"60\"/><circle cx=\"30\" cy=\"30\" r=\"20\" fill=\"red\"/>"));
    struct TCase {
        TShapeReading Reading;
        const char* Setting;
        std::vector<double> Areas;
        std::string Line;
    };
    const TCase Cases[] = {
        {TShapeReading::Auto, "read=auto", {Pi * 400, 6000}, ""},
        {TShapeReading::Lines, "read=lines", {6000 - Pi * 400}, FormatText(ReadAsLinesFormat, 2, 1)},
    };
    for (const TCase& C : Cases) {
        const TImported I = Import(Plate, C.Reading);
        ASSERT_EQ(I.Error, "") << C.Setting;
        ASSERT_EQ(I.Areas.size(), C.Areas.size()) << C.Setting << ": " << Joined(I.Areas);
        for (std::size_t K = 0; K < C.Areas.size(); ++K) EXPECT_NEAR(I.Areas[K], C.Areas[K], C.Areas[K] * 2e-3) << C.Setting;
        ASSERT_EQ(Nest(Plate, {C.Setting}), NestExitAllPlaced) << C.Setting << ": " << Err.str();
        if (!C.Line.empty()) {
            EXPECT_NE(Summary().find(C.Line + "\n"), std::string::npos) << C.Setting << ": " << Summary();
        }
    }
}
