// Drawings as users bring them (written by Inkscape, by a CSS-styled editor, by hand) go through the
// headless nest; OUT must be IN byte for byte plus one new layer, whose copies look like their sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>
#include <unistd.h>

#include "headless/uHeadlessNest.h"
#include "platform/svgdocument.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

const std::string FixtureDir = std::string(TESSARANT_SOURCE_DIR) + "/tests/headless/roundtrip/";

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
}

// What OUT holds beyond IN: IN must be OUT with one run of text taken out.
bool InsertedText(const std::string& In, const std::string& Out, std::string& Inserted) {
    if (Out.size() < In.size()) return false;
    std::size_t Prefix = 0;
    while (Prefix < In.size() && In[Prefix] == Out[Prefix]) ++Prefix;
    std::size_t Suffix = 0;
    while (Suffix < In.size() - Prefix && In[In.size() - 1 - Suffix] == Out[Out.size() - 1 - Suffix]) ++Suffix;
    if (Prefix + Suffix != In.size()) return false;
    // The insertion may be found shifted where it starts with what ends it; take it at element bounds.
    const std::size_t Length = Out.size() - In.size();
    while (true) {
        Inserted = Out.substr(Prefix, Length);
        const std::size_t First = Inserted.find_first_not_of(" \t\r\n"), Last = Inserted.find_last_not_of(" \t\r\n");
        if (First != std::string::npos && Inserted[First] == '<' && Inserted[Last] == '>') return true;
        if (Prefix == 0 || Out[Prefix - 1] != Out[Prefix + Length - 1]) return true;
        --Prefix;
    }
}

std::map<std::string, std::string> StyleOf(const pugi::xml_node& E) {
    std::map<std::string, std::string> Out;
    std::string Text = E.attribute("style").value();
    std::stringstream S(Text);
    for (std::string Decl; std::getline(S, Decl, ';');) {
        const std::size_t Colon = Decl.find(':');
        if (Colon != std::string::npos) Out[Decl.substr(0, Colon)] = Decl.substr(Colon + 1);
    }
    return Out;
}

class RoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("tessarant-roundtrip-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

    int Nest(const std::string& In, const std::string& OutPath, std::vector<std::string> Settings) {
        std::vector<std::string> Params{"-nest", In, OutPath};
        Params.insert(Params.end(), Settings.begin(), Settings.end());
        Out.str("");
        Err.str("");
        return RunHeadlessNest(Params, Out, Err);
    }

    fs::path Dir;
    std::ostringstream Out, Err;
};

struct TExpectedCopy {
    const char* Label;  // the copy's label: the source's label, else its id
    const char* Fill;
    const char* Stroke;
    const char* FillRule;
    double StrokeWidth;  // < 0: not checked
};

struct TRoundTripCase {
    const char* File;
    int Parts;
    std::vector<TExpectedCopy> Copies;
};

}  // namespace

TEST_F(RoundTripTest, OutIsInPlusOneLayerWhoseCopiesLookLikeTheirSources) {
    const TRoundTripCase Cases[] = {
        {"inkscape.svg",
         5,
         {{"path101", "#ff0000", "#800000", "evenodd", 0.264583},
          {"rect102", "#00ff00", "#800000", "nonzero", 0.264583},
          {"Tab", "#ff0000", "#800000", "nonzero", 0.264583},
          {"circle301", "#0000ff", "none", "nonzero", -1},
          {"rect402", "#ffa500", "none", "nonzero", -1},
          {"rect403", "#ffa500", "none", "nonzero", -1}}},
        {"css.svg",
         5,
         {{"", "#E30613", "none", "evenodd", -1},
          {"", "#3AAA35", "none", "nonzero", -1},
          {"", "none", "#1D1D1B", "nonzero", 0.75},
          {"", "#009FE3", "none", "nonzero", -1},
          {"", "#FFED00", "none", "nonzero", -1}}},
        {"hand.svg",
         5,
         {{"plate", "#c0c0c0", "black", "nonzero", 0.5},
          {"left", "teal", "#333", "nonzero", 0.3},
          {"right", "teal", "#333", "nonzero", 0.3},
          {"wedge", "#aa00ff", "none", "nonzero", -1},
          {"dup", "#804000", "none", "nonzero", -1}}},
    };
    for (const TRoundTripCase& C : Cases) {
        SCOPED_TRACE(C.File);
        const std::string In = Path(C.File);
        fs::copy_file(FixtureDir + C.File, In);
        const std::string OutPath = Path(std::string("out-") + C.File);
        ASSERT_EQ(Nest(In, OutPath, {"sheet=600x400", "gap=2", "border=2", "time=1"}), 0) << Err.str();
        EXPECT_NE(Err.str().find(std::to_string(C.Parts) + " nesne okundu."), std::string::npos) << Err.str();

        const std::string Source = ReadFile(In);
        const std::string Result = ReadFile(OutPath);
        std::string Inserted;
        ASSERT_TRUE(InsertedText(Source, Result, Inserted)) << "OUT is not IN plus one insertion:\n" << Result;

        // The insertion is one layer element, with what its prefixes need declared.
        pugi::xml_document Fragment;
        ASSERT_TRUE(Fragment.load_string(Inserted.c_str())) << Inserted;
        int Elements = 0;
        pugi::xml_node Layer;
        for (pugi::xml_node N : Fragment.children())
            if (N.type() == pugi::node_element) {
                ++Elements;
                Layer = N;
            }
        ASSERT_EQ(Elements, 1) << Inserted;
        EXPECT_STREQ(Layer.name(), "g");
        EXPECT_EQ(std::string(Layer.attribute("inkscape:label").value()).rfind("YERLESTIRME_", 0), 0u) << Inserted;

        // Every copy carries its source's resolved paint and fill rule.
        pugi::xml_document Whole;
        ASSERT_TRUE(Whole.load_string(Result.c_str()));
        std::vector<pugi::xml_node> Leaves;
        for (pugi::xpath_node X : Whole.select_nodes("//*[starts-with(@inkscape:label,'YERLESTIRME_')]//*"))
            if (!X.node().first_child() && std::string(X.node().attribute("inkscape:label").value()).rfind("LEVHA_", 0) != 0)
                Leaves.push_back(X.node());
        ASSERT_EQ(Leaves.size(), C.Copies.size()) << Inserted;
        std::vector<bool> Used(Leaves.size(), false);
        for (const TExpectedCopy& E : C.Copies) {
            bool Found = false;
            for (std::size_t I = 0; I < Leaves.size() && !Found; ++I) {
                if (Used[I]) continue;
                std::map<std::string, std::string> S = StyleOf(Leaves[I]);
                if (*E.Label && std::string(Leaves[I].attribute("inkscape:label").value()) != E.Label) continue;
                if (S["fill"] != E.Fill || S["stroke"] != E.Stroke || S["fill-rule"] != E.FillRule) continue;
                if (E.StrokeWidth >= 0 && !(std::fabs(std::atof(S["stroke-width"].c_str()) - E.StrokeWidth) < 1e-6))
                    continue;
                Used[I] = true;
                Found = true;
            }
            EXPECT_TRUE(Found) << "no copy " << E.Label << " with fill " << E.Fill << ", stroke " << E.Stroke << ", "
                               << E.FillRule << " in\n"
                               << Inserted;
        }

    }
}

// The frame's class says even-odd: its window stays open in the copy and a part fits into it.
TEST_F(RoundTripTest, CssEvenOddFrameKeepsItsWindowAndTakesAPartInside) {
    const std::string In = Path("frame.svg");
    WriteFile(In,
              "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='100mm' viewBox='0 0 100 100'>"
              "<style>.frame{fill:#E30613;fill-rule:evenodd}</style>"
              "<g id='Cut'><path id='frame' class='frame' d='M0 0H80V80H0Z M10 10V70H70V10Z'/>"
              "<rect id='part' x='85' y='0' width='40' height='40' fill='#3AAA35'/></g></svg>");
    // 84 x 84 holds the 80 x 80 frame and nothing beside it: the part must go into the window.
    ASSERT_EQ(Nest(In, Path("out.svg"), {"sheet=84x84", "gap=1", "border=1", "time=2", "holes=yes"}), 0) << Err.str();
    const TSvgDrawing D = ReadSvgText(ReadFile(Path("out.svg")));
    const THostLayer* Result = nullptr;
    for (const THostLayer& L : D.Page.Layers)
        if (L.Name.rfind("YERLESTIRME_", 0) == 0) Result = &L;
    ASSERT_NE(Result, nullptr);
    const THostShape *Frame = nullptr, *Part = nullptr;
    for (const THostShape& S : Result->Shapes) {
        if (S.Name == "frame") Frame = &S;
        if (S.Name == "part") Part = &S;
    }
    ASSERT_NE(Frame, nullptr);
    ASSERT_NE(Part, nullptr);
    EXPECT_FALSE(Frame->WindingFill);
    const TBoundsD F = ShapeBounds(*Frame), P = ShapeBounds(*Part);
    EXPECT_GE(P.MinX, F.MinX + 10 - 1e-6);
    EXPECT_GE(P.MinY, F.MinY + 10 - 1e-6);
    EXPECT_LE(P.MaxX, F.MaxX - 10 + 1e-6);
    EXPECT_LE(P.MaxY, F.MaxY - 10 + 1e-6);
}

// Inkscape 0.48 wrote its pixels at 90 to the inch and gave the page no unit: its 90 px square is an
// inch wide, the summary says how the drawing was read, OUT is IN plus one layer, and that layer's
// frame and copies are drawn in the drawing's own 90 px to the inch. Inkscape 0.92 wrote 96.
TEST_F(RoundTripTest, OldInkscapeDrawingIsReadAndWrittenAtNinetyPixelsToTheInch) {
    struct TCase {
        const char* Version;
        double PxPerInch;
        const char* Note;  // the first line of standard output, or none
    };
    const TCase Cases[] = {
        {"0.48.4 r9939", 90, "Çizim Inkscape 0.48 ile yazılmış ve birimi yok; 90 piksel/inç okundu.\n"},
        {"0.91 r13725", 90, "Çizim Inkscape 0.91 ile yazılmış ve birimi yok; 90 piksel/inç okundu.\n"},
        {"0.92.3 (2405546, 2018-03-11)", 96, nullptr},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Version);
        std::string Source = ReadFile(FixtureDir + "inkscape048.svg");
        const std::string Old = "inkscape:version=\"0.48.4 r9939\"";
        ASSERT_NE(Source.find(Old), std::string::npos);
        Source.replace(Source.find(Old), Old.size(), std::string("inkscape:version=\"") + C.Version + "\"");
        const std::string In = Path("square.svg"), OutPath = Path("out.svg");
        WriteFile(In, Source);
        ASSERT_EQ(Nest(In, OutPath, {"sheet=200x100", "gap=2", "border=2", "time=1", "improve=no"}), 0) << Err.str();
        if (C.Note) {
            EXPECT_EQ(Out.str().rfind(C.Note, 0), 0u) << Out.str();
        } else {
            EXPECT_EQ(Out.str().find("piksel/inç"), std::string::npos) << Out.str();
        }
        const std::string Result = ReadFile(OutPath);
        std::string Inserted;
        ASSERT_TRUE(InsertedText(Source, Result, Inserted)) << "OUT is not IN plus one insertion:\n" << Result;

        // The frame is the 200 mm sheet in the drawing's pixels: its transform scales millimetres by
        // PxPerInch / 25.4.
        pugi::xml_document Fragment;
        ASSERT_TRUE(Fragment.load_string(Inserted.c_str())) << Inserted;
        const pugi::xml_node Frame = Fragment.select_node("//*[@inkscape:label='LEVHA_1']").node();
        ASSERT_TRUE(Frame) << Inserted;
        double A = 0;
        ASSERT_EQ(std::sscanf(Frame.attribute("transform").value(), "matrix(%lf", &A), 1) << Inserted;
        EXPECT_NEAR(A, C.PxPerInch / 25.4, 1e-9) << Inserted;

        // Read again, the square and the disc (90 px across) and their copies are one inch wide at 90
        // px to the inch, and the copies lie on the sheet inside its border.
        const double Across = 90 * 25.4 / C.PxPerInch;
        const TSvgDrawing D = ReadSvgText(Result);
        ASSERT_EQ(D.Page.Layers.size(), 2u);
        for (const THostShape& S : D.Page.Layers[0].Shapes) {
            const TBoundsD B = ShapeBounds(S);
            EXPECT_NEAR(B.MaxX - B.MinX, Across, 1e-6) << S.Name;
        }
        const THostLayer& Result2 = D.Page.Layers[1];
        EXPECT_EQ(Result2.Name.rfind("YERLESTIRME_", 0), 0u);
        const THostShape* Sheet = nullptr;
        for (const THostShape& S : Result2.Shapes)
            if (S.Name == "LEVHA_1") Sheet = &S;
        ASSERT_NE(Sheet, nullptr);
        const TBoundsD F = ShapeBounds(*Sheet);
        EXPECT_NEAR(F.MaxX - F.MinX, 200, 1e-6);
        EXPECT_NEAR(F.MaxY - F.MinY, 100, 1e-6);
        int Copies = 0;
        for (const THostShape& S : Result2.Shapes) {
            if (&S == Sheet) continue;
            ++Copies;
            const TBoundsD B = ShapeBounds(S);
            EXPECT_NEAR(B.MaxX - B.MinX, Across, 1e-6) << S.Name;
            EXPECT_NEAR(B.MaxY - B.MinY, Across, 1e-6) << S.Name;
            EXPECT_GE(B.MinX, F.MinX + 2 - 1e-6) << S.Name;
            EXPECT_GE(B.MinY, F.MinY + 2 - 1e-6) << S.Name;
            EXPECT_LE(B.MaxX, F.MaxX - 2 + 1e-6) << S.Name;
            EXPECT_LE(B.MaxY, F.MaxY - 2 + 1e-6) << S.Name;
        }
        EXPECT_EQ(Copies, 2);
    }
}
