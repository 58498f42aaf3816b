// The Inkscape effect as Inkscape drives it: the tessarant executable with --id per selected object,
// the dialog's settings and a temporary copy of the document (its name does not end in .svg) last;
// the new document is read from standard output, messages from standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "corel/uCorelConnection.h"
#include "corel/uCorelSelection.h"
#include "headless/uInkscapeEffect.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonOperations.h"
#include "nesting/uNestModels.h"
#include "platform/drawhost.h"
#include "platform/drawhostdispatch.h"
#include "platform/registry.h"

extern char** environ;

using namespace tess;
namespace fs = std::filesystem;

namespace {

const std::string Executable = std::string(TESSARANT_BINARY_DIR) + "/tessarant";
const std::string Drawing = std::string(TESSARANT_SOURCE_DIR) + "/tests/headless/inkscape/drawing.svg";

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

struct TRun {
    int Code = -1;
    std::string Out, Err;
};

// Runs a program with its standard output and standard error in files of the test's folder.
TRun RunProgram(const std::vector<std::string>& Argv, const fs::path& Dir, const std::vector<std::string>& Env = {}) {
    const std::string OutPath = (Dir / "stdout").string(), ErrPath = (Dir / "stderr").string();
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> Args;
    for (const std::string& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
    Args.push_back(nullptr);
    std::vector<std::string> EnvText;
    for (char** E = environ; *E; ++E) EnvText.emplace_back(*E);
    for (const std::string& E : Env) EnvText.push_back(E);
    std::vector<char*> EnvPtr;
    for (std::string& E : EnvText) EnvPtr.push_back(E.data());
    EnvPtr.push_back(nullptr);
    pid_t Pid = 0;
    TRun R;
    const int Spawned = posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), EnvPtr.data());
    posix_spawn_file_actions_destroy(&Actions);
    if (Spawned != 0) return R;
    int Status = 0;
    waitpid(Pid, &Status, 0);
    R.Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    R.Out = ReadFile(OutPath);
    R.Err = ReadFile(ErrPath);
    return R;
}

bool InkscapeInstalled() {
    for (const char* Dir : {"/usr/bin/inkscape", "/usr/local/bin/inkscape"})
        if (::access(Dir, X_OK) == 0) return true;
    return false;
}

// What OUT holds beyond IN, when IN is OUT with one run of text taken out.
bool InsertedText(const std::string& In, const std::string& Out, std::string& Inserted) {
    if (Out.size() < In.size()) return false;
    std::size_t Prefix = 0;
    while (Prefix < In.size() && In[Prefix] == Out[Prefix]) ++Prefix;
    std::size_t Suffix = 0;
    while (Suffix < In.size() - Prefix && In[In.size() - 1 - Suffix] == Out[Out.size() - 1 - Suffix]) ++Suffix;
    if (Prefix + Suffix != In.size()) return false;
    Inserted = Out.substr(Prefix, Out.size() - In.size());
    return true;
}

class InkscapeEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("tessarant-inkscape-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        // Inkscape's temporary copy of the document: no .svg at the end.
        Document = (Dir / "ink_ext_XXXXXX.svgK3Q9ZT").string();
        fs::copy_file(Drawing, Document);
    }
    void TearDown() override { fs::remove_all(Dir); }

    // Inkscape's order: the ids, then every parameter (the hidden switch among them), the document last.
    TRun Effect(const std::vector<std::string>& Ids, const std::vector<std::string>& Settings,
                const std::string& Path) {
        std::vector<std::string> Argv{Executable};
        for (const std::string& Id : Ids) Argv.push_back("--id=" + Id);
        Argv.push_back("--inkscape-effect=true");
        Argv.insert(Argv.end(), Settings.begin(), Settings.end());
        if (!Path.empty()) Argv.push_back(Path);
        return RunProgram(Argv, Dir);
    }

    fs::path Dir;
    std::string Document;
};

// A refusal: what the user reads in Inkscape's message box; standard output stays empty so that
// Inkscape keeps the document as it was.
struct TRefusal {
    const char* Case;
    std::vector<std::string> Ids;
    std::vector<std::string> Settings;
    const char* Document;  // "" the drawing; "-" none; else the text of the document
    std::vector<std::string> Expected;  // parts of the message
};

}  // namespace

TEST_F(InkscapeEffectTest, EveryRefusalIsOneTurkishMessageAndNoDocument) {
    const TRefusal Cases[] = {
        {"empty selection", {}, {}, "", {EffectNoSelectionMessage}},
        {"nothing fits",
         {"plate", "dee"},
         {"--sheet_width=40", "--sheet_height=30", "--border=1"},
         "",
         {EffectNothingFitsMessage, "\"Ön levha\" (katman Parçalar)", "\"dee\" (katman Parçalar)"}},
        {"not a number", {"tab"}, {"--gap=iki"}, "", {"Toplam aralık (mm): geçerli bir sayı girin."}},
        {"out of range", {"tab"}, {"--rotation=0"}, "", {RotationStepMessage}},
        {"border eats the sheet", {"tab"}, {"--sheet_width=100", "--border=50"}, "", {GapMessage}},
        {"unknown setting", {"tab"}, {"--speed=3"}, "", {"Bilinmeyen ayar: speed"}},
        {"setting twice", {"tab"}, {"--gap=1", "--gap=2"}, "", {"Ayar iki kez verildi: gap."}},
        {"drawn holes not a switch", {"tab"}, {"--drawn_holes=yes"}, "", {"drawn_holes: true veya false girin."}},
        {"no document", {"tab"}, {}, "-", {EffectNoDocumentMessage}},
        {"document is not SVG", {"tab"}, {}, "PNG\x89 not a drawing", {"SVG"}},
        {"empty document", {"tab"}, {}, " ", {"SVG"}},
        // Texts, pictures and open cut lines never refuse a job; alone they leave nothing to nest.
        {"text, image and open line only", {"label", "photo", "cutline"}, {}, "", {NoPartsMessage}},
        {"only hidden and unknown ids", {"hidden", "layer2", "nosuch"}, {}, "", {"hidden, layer2, nosuch"}},
    };
    for (const TRefusal& C : Cases) {
        SCOPED_TRACE(C.Case);
        std::string Path = Document;
        if (std::string(C.Document) == "-") {
            Path.clear();
        } else if (*C.Document) {
            Path = (Dir / "ink_ext_other").string();
            WriteFile(Path, C.Document);
        }
        const std::string Before = ReadFile(Document);
        const TRun R = Effect(C.Ids, C.Settings, Path);
        EXPECT_EQ(R.Code, EffectExitRefused);
        EXPECT_EQ(R.Out, "");
        EXPECT_EQ(R.Err.rfind(EffectMessagePrefix, 0), 0u) << R.Err;
        for (const std::string& Part : C.Expected) EXPECT_NE(R.Err.find(Part), std::string::npos) << R.Err;
        // Inkscape is the drawing program here: no refusal sends the user to CorelDRAW.
        EXPECT_EQ(R.Err.find("Corel"), std::string::npos) << R.Err;
        // One message, no progress lines in front of it.
        EXPECT_EQ(R.Err.find(EffectMessagePrefix, 1), std::string::npos) << R.Err;
        EXPECT_EQ(ReadFile(Document), Before);
    }
    // Nothing was written beside Inkscape's temporary file.
    std::set<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.insert(E.path().filename().string());
    EXPECT_EQ(Names, (std::set<std::string>{"ink_ext_XXXXXX.svgK3Q9ZT", "ink_ext_other", "stdout", "stderr"}));
}

// A success that leaves parts over says so, and still returns the document.
TEST_F(InkscapeEffectTest, UnplacedPartsAndSkippedIdsAreTheOnlyMessagesOfASuccess) {
    const TRun R = Effect({"dee", "tab", "hidden"}, {"--sheet_width=30", "--sheet_height=30", "--border=1",
                                                     "--gap=1", "--time=1", "--improve=false"},
                          Document);
    ASSERT_EQ(R.Code, EffectExitDone) << R.Err;
    EXPECT_NE(R.Out.find("YERLESTIRME_"), std::string::npos);
    EXPECT_NE(R.Err.find("atlanan seçim (1): hidden"), std::string::npos) << R.Err;
    EXPECT_NE(R.Err.find("Yerleşmeyen parçalar (1):\n  \"dee\" (katman Parçalar)"), std::string::npos) << R.Err;
    // The new document went to standard output only: nothing was written beside Inkscape's copy.
    std::set<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.insert(E.path().filename().string());
    EXPECT_EQ(Names, (std::set<std::string>{"ink_ext_XXXXXX.svgK3Q9ZT", "stdout", "stderr"}));
}

// A drawing in inches whose groups are not marked as layers still gets its result as an Inkscape layer.
TEST_F(InkscapeEffectTest, ADrawingWithoutLayersGetsALayer) {
    WriteFile(Document,
              "<svg xmlns='http://www.w3.org/2000/svg' width='8in' height='6in' viewBox='0 0 768 576'>"
              "<g id='l'><rect id='a' x='10' y='10' width='96' height='48'/><circle id='c' cx='300' cy='300' r='48'/>"
              "</g></svg>");
    const TRun R = Effect({"a", "c"}, {"--sheet_width=100", "--sheet_height=100", "--time=1", "--improve=false"},
                          Document);
    ASSERT_EQ(R.Code, EffectExitDone) << R.Err;
    pugi::xml_document Whole;
    ASSERT_TRUE(Whole.load_string(R.Out.c_str())) << R.Out;
    const pugi::xml_node Layer = Whole.select_node("/svg/g[starts-with(@inkscape:label,'YERLESTIRME_')]").node();
    ASSERT_TRUE(Layer) << R.Out;
    EXPECT_STREQ(Layer.attribute("inkscape:groupmode").value(), "layer");
    EXPECT_STREQ(Layer.attribute("xmlns:inkscape").value(), "http://www.inkscape.org/namespaces/inkscape");
    EXPECT_EQ(Layer.select_nodes("*").size(), 3u) << R.Out;
}

// With the dialog's "drawn holes" switch, a circle drawn over a plate is the plate's hole: both fit one
// sheet that holds the plate alone, and the circle's copy is written with the plate's.
TEST_F(InkscapeEffectTest, DrawnHolesTravelWithTheirPlate) {
    WriteFile(Document,
              "<svg xmlns='http://www.w3.org/2000/svg' width='200mm' height='200mm' viewBox='0 0 200 200'>"
              "<g id='l'><rect id='plate' width='100' height='60'/><circle id='hole' cx='30' cy='30' r='20'/>"
              "</g></svg>");
    const std::vector<std::string> Settings{"--sheet_width=104", "--sheet_height=64", "--border=1", "--gap=1",
                                            "--time=1", "--improve=false"};
    std::vector<std::string> Drawn = Settings;
    Drawn.push_back("--drawn_holes=true");
    const TRun R = Effect({"plate", "hole"}, Drawn, Document);
    ASSERT_EQ(R.Code, EffectExitDone) << R.Err;
    EXPECT_EQ(R.Err, "");
    pugi::xml_document Whole;
    ASSERT_TRUE(Whole.load_string(R.Out.c_str())) << R.Out;
    const pugi::xml_node Layer = Whole.select_node("/svg/g[starts-with(@inkscape:label,'YERLESTIRME_')]").node();
    ASSERT_TRUE(Layer) << R.Out;
    EXPECT_EQ(Layer.select_nodes(".//circle").size(), 1u) << R.Out;
    EXPECT_EQ(Layer.select_nodes(".//rect").size(), 2u) << R.Out;  // the frame and the plate

    auto Sheets = [](const pugi::xml_document& D) {
        return D.select_nodes("//rect[starts-with(@inkscape:label,'LEVHA_')]").size();
    };
    EXPECT_EQ(Sheets(Whole), 1u);

    // Without it the circle is a part of its own that needs a second sheet.
    const TRun Apart = Effect({"plate", "hole"}, Settings, Document);
    ASSERT_EQ(Apart.Code, EffectExitDone) << Apart.Err;
    pugi::xml_document Two;
    ASSERT_TRUE(Two.load_string(Apart.Out.c_str())) << Apart.Out;
    EXPECT_EQ(Sheets(Two), 2u) << Apart.Out;
}

namespace {

constexpr double ImportTolerance = 0.01;

// The output opened in the built-in host: every named shape's region in page millimetres.
struct TOpened {
    std::map<std::string, TPolygonRegion> Regions;
    std::map<std::string, TBoundsD> Frames;  // frame id -> box
    std::string LayerId;
    std::vector<std::string> CopyIds;
    double PageHeight = 0;
};

TOpened OpenResult(const std::string& Path, const std::vector<std::string>& Sources, const fs::path& Dir) {
    TOpened O;
    TComRuntime Runtime;
    TDrawHost Host;
    Host.Register(Runtime);
    TVariant Document = Host.OpenSvg(Path, (Dir / "reopened.svg").string());
    THostDocumentRef Doc = DocumentOf(Document);
    std::vector<std::string> Ids = Sources;
    std::vector<std::int32_t> StaticIDs;
    {
        std::lock_guard<std::recursive_mutex> Guard(Host.State()->Lock);
        const THostPage& Page = Doc->Content.Pages.front();
        O.PageHeight = Page.Height;
        std::map<std::string, std::int32_t> ById;
        for (const THostLayer& L : Page.Layers) {
            for (const THostShape& S : L.Shapes) ById[S.SvgId] = S.StaticID;
            if (L.Name.rfind(ResultLayerPrefix, 0) != 0) continue;
            O.LayerId = L.SvgId;
            for (const THostShape& S : L.Shapes) {
                if (S.Name.rfind(SheetFramePrefix, 0) == 0) {
                    O.Frames[S.SvgId] = ShapeBounds(S);
                } else {
                    O.CopyIds.push_back(S.SvgId);
                    Ids.push_back(S.SvgId);
                }
            }
        }
        for (const std::string& Id : Ids) {
            // A group member is found among its group's children.
            std::int32_t ID = 0;
            std::function<void(const std::vector<THostShape>&)> Find = [&](const std::vector<THostShape>& List) {
                for (const THostShape& S : List) {
                    if (S.SvgId == Id) ID = S.StaticID;
                    Find(S.Children);
                }
            };
            for (const THostLayer& L : Page.Layers) Find(L.Shapes);
            StaticIDs.push_back(ID);
        }
    }
    TVariant Page = Document.Get("Pages").Get("Item", {1});
    TVariant Range = InvokeMethod(Host.Application(), "CreateShapeRange");
    for (const std::int32_t ID : StaticIDs)
        Range.Call("Add", {Page.Call("FindShape", {TVariant(""), TVariant(0), TVariant(ID), TVariant(true)})});
    Range.Call("CreateSelection");
    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    TCorelSelection Selection(Connection);
    Selection.ReadSelection();
    std::vector<TNestPart> Parts;
    try {
        Parts = Selection.ImportParts(ImportTolerance, TNestCancel());
    } catch (const std::exception&) {
        for (const TShapeImportFailure& F : Selection.ImportFailures(ImportTolerance, TNestCancel()))
            ADD_FAILURE() << F.Name << ": " << F.Message;
        throw;
    }
    for (std::size_t I = 0; I < Parts.size(); ++I)
        O.Regions[Ids[I]] = TransformRegion(Parts[I].Geometry, 0.0, Parts[I].OriginMM);
    return O;
}

// Length of every contour: how far two flattenings of one outline (within the import tolerance) may
// differ in area is at most this times the tolerance.
double Perimeter(const TPolygonRegion& R) {
    double L = 0;
    for (const TPolygonContour& C : R.Contours)
        for (std::size_t I = 0; I < C.Polygon.Points.size(); ++I)
            L += PointDistance(C.Polygon.Points[I], C.Polygon.Points[(I + 1) % C.Polygon.Points.size()]);
    return L;
}

// How far the outline of A strays from the outline of B: the largest distance of a vertex of A from
// the nearest edge of B, both ways.
double OutlineDistance(const TPolygonRegion& A, const TPolygonRegion& B) {
    auto OneWay = [](const TPolygonRegion& From, const TPolygonRegion& To) {
        double Worst = 0;
        for (const TPolygonContour& C : From.Contours)
            for (const TPointD& P : C.Polygon.Points) {
                double Best = 1e300;
                for (const TPolygonContour& D : To.Contours)
                    for (std::size_t I = 0; I < D.Polygon.Points.size(); ++I)
                        Best = std::min(Best, PointSegmentDistance(P, D.Polygon.Points[I],
                                                                   D.Polygon.Points[(I + 1) % D.Polygon.Points.size()]));
                Worst = std::max(Worst, Best);
            }
        return Worst;
    };
    return std::max(OneWay(A, B), OneWay(B, A));
}

TPolygonRegion AtOrigin(const TPolygonRegion& R, double Angle) {
    const TPolygonRegion T = TransformRegion(R, Angle, TPointD{0, 0});
    const TBoundsD B = RegionBounds(T);
    return TransformRegion(T, 0.0, TPointD{-B.MinX, -B.MinY});
}

}  // namespace

TEST_F(InkscapeEffectTest, ResultIsTheDocumentPlusOneLayerOfTrueCopies) {
    const std::vector<std::string> Sources{"tab", "plate", "bracket", "dee"};
    const double Gap = 2.0, Border = 3.0;
    const TRun R = Effect(Sources,
                          {"--sheet_width=150", "--sheet_height=100", "--gap=2", "--border=3", "--rotation=90",
                           "--search=10", "--time=2", "--tolerance=0.05", "--holes=true", "--improve=false"},
                          Document);
    ASSERT_EQ(R.Code, EffectExitDone) << R.Err;
    EXPECT_EQ(R.Err, "");

    // Everything of the drawing comes back byte for byte (the sources, the unselected objects, the
    // editor's data, the foreign namespace, the comment); the one insertion is the result layer.
    const std::string In = ReadFile(Drawing);
    std::string Inserted;
    ASSERT_TRUE(InsertedText(In, R.Out, Inserted)) << R.Out;
    pugi::xml_document Fragment;
    ASSERT_TRUE(Fragment.load_string(Inserted.c_str())) << Inserted;
    int Elements = 0;
    for (pugi::xml_node N : Fragment.children()) Elements += N.type() == pugi::node_element;
    EXPECT_EQ(Elements, 1) << Inserted;

    // Every id of the new document is unique.
    pugi::xml_document Whole;
    ASSERT_TRUE(Whole.load_string(R.Out.c_str()));
    std::set<std::string> Ids;
    for (pugi::xpath_node X : Whole.select_nodes("//*[@id]"))
        EXPECT_TRUE(Ids.insert(X.node().attribute("id").value()).second) << X.node().attribute("id").value();

    // A copy of a drawing element is that element's own markup (its curves and arcs as written, the
    // attributes of any namespace) with one transform, an id of its own, a label and its style.
    for (const char* Source : {"plate", "dee", "tab"}) {
        SCOPED_TRACE(Source);
        const pugi::xml_node S = Whole.select_node(("//*[@id='" + std::string(Source) + "']").c_str()).node();
        const pugi::xml_node C =
            Whole.select_node(("//*[@id='" + std::string(Source) + "-yerlesim1']").c_str()).node();
        ASSERT_TRUE(S && C);
        EXPECT_STREQ(C.name(), S.name());
        std::map<std::string, std::string> Own, Copied;
        for (pugi::xml_attribute A : S.attributes()) Own[A.name()] = A.value();
        for (pugi::xml_attribute A : C.attributes()) Copied[A.name()] = A.value();
        for (const char* Changed : {"id", "style", "transform", "inkscape:label"}) {
            Own.erase(Changed);
            Copied.erase(Changed);
        }
        EXPECT_EQ(Copied, Own);
        EXPECT_FALSE(std::string(C.attribute("transform").value()).empty());
        const std::string Label = S.attribute("inkscape:label") ? S.attribute("inkscape:label").value() : Source;
        EXPECT_EQ(C.attribute("inkscape:label").value(), Label);
    }

    const std::string OutPath = (Dir / "result.svg").string();
    WriteFile(OutPath, R.Out);
    const TOpened O = OpenResult(OutPath, Sources, Dir);
    ASSERT_FALSE(O.LayerId.empty());
    ASSERT_EQ(O.CopyIds.size(), Sources.size());
    ASSERT_GE(O.Frames.size(), 1u);
    for (const auto& [Id, Box] : O.Frames) {
        EXPECT_NEAR(Box.MaxX - Box.MinX, 150.0, 1e-6) << Id;
        EXPECT_NEAR(Box.MaxY - Box.MinY, 100.0, 1e-6) << Id;
        EXPECT_GT(Box.MinX, 300.0) << "the sheets lie right of the page";
    }

    for (const std::string& Copy : O.CopyIds) {
        SCOPED_TRACE(Copy);
        const std::string Source = Copy.substr(0, Copy.find("-yerlesim"));
        ASSERT_TRUE(O.Regions.count(Source)) << "a copy of no selected object";
        const TPolygonRegion& S = O.Regions.at(Source);
        const TPolygonRegion& C = O.Regions.at(Copy);
        const double Slack = ImportTolerance * Perimeter(S);
        EXPECT_NEAR(RegionArea(C), RegionArea(S), Slack);
        // The same outline, turned by a multiple of the rotation step.
        double Best = 1e300;
        for (double Angle : {0.0, 90.0, 180.0, 270.0})
            Best = std::min(Best, OutlineDistance(AtOrigin(S, Angle), AtOrigin(C, 0)));
        // Both are flattenings of one outline within the import tolerance.
        EXPECT_LT(Best, 2 * ImportTolerance) << "the copy's outline differs from its source's";

        // Inside a frame, the border kept.
        const TBoundsD B = RegionBounds(C);
        bool InFrame = false;
        for (const auto& [Id, F] : O.Frames)
            InFrame |= B.MinX >= F.MinX + Border - 1e-3 && B.MaxX <= F.MaxX - Border + 1e-3 &&
                       B.MinY >= F.MinY + Border - 1e-3 && B.MaxY <= F.MaxY - Border + 1e-3;
        EXPECT_TRUE(InFrame) << B.MinX << " " << B.MinY << " " << B.MaxX << " " << B.MaxY;
    }
    // The gap between every two copies: grown by half the gap each (less a rounding margin), they
    // still do not meet (a part inside a window of the plate keeps the gap to the window's edges too).
    for (std::size_t I = 0; I < O.CopyIds.size(); ++I)
        for (std::size_t J = I + 1; J < O.CopyIds.size(); ++J) {
            const TPolygonRegion A = OffsetRegion(O.Regions.at(O.CopyIds[I]), Gap / 2 - 0.01, 0.001);
            const TPolygonRegion B = OffsetRegion(O.Regions.at(O.CopyIds[J]), Gap / 2 - 0.01, 0.001);
            EXPECT_FALSE(RegionsIntersect(A, B)) << O.CopyIds[I] << " and " << O.CopyIds[J];
        }

    // Inkscape itself opens the result and finds the layer, every frame and every copy where we drew them.
    if (!InkscapeInstalled()) {
        std::cout << "[  SKIPPED ] inkscape is not installed (scripts/install-deps installs it); the check of "
                     "the result in Inkscape did not run."
                  << std::endl;
        return;
    }
    fs::create_directories(Dir / "home");
    const TRun Q = RunProgram({"inkscape", "--query-all", OutPath}, Dir, {"HOME=" + (Dir / "home").string()});
    ASSERT_EQ(Q.Code, 0) << Q.Err;
    std::map<std::string, TBoundsD> Seen;  // millimetres, y down from the page's top
    std::stringstream Lines(Q.Out);
    for (std::string Line; std::getline(Lines, Line);) {
        std::stringstream F(Line);
        std::string Id, X, Y, W, H;
        if (!std::getline(F, Id, ',') || !std::getline(F, X, ',') || !std::getline(F, Y, ',') ||
            !std::getline(F, W, ',') || !std::getline(F, H))
            continue;
        const double PX = 25.4 / 96.0;
        const double MX = std::stod(X) * PX, MY = std::stod(Y) * PX;
        Seen[Id] = TBoundsD{MX, MY, MX + std::stod(W) * PX, MY + std::stod(H) * PX, true};
    }
    // Frames are drawn with a stroke: Inkscape's box is the visual one, half the stroke wider.
    auto Expect = [&](const std::string& Id, TBoundsD B, double Grow) {
        SCOPED_TRACE(Id);
        ASSERT_TRUE(Seen.count(Id)) << Q.Out;
        const TBoundsD& S = Seen.at(Id);
        EXPECT_NEAR(S.MinX, B.MinX - Grow, 0.01);
        EXPECT_NEAR(S.MaxX, B.MaxX + Grow, 0.01);
        EXPECT_NEAR(S.MinY, O.PageHeight - B.MaxY - Grow, 0.01);
        EXPECT_NEAR(S.MaxY, O.PageHeight - B.MinY + Grow, 0.01);
    };
    TBoundsD Layer;
    for (const auto& [Id, F] : O.Frames) {
        const pugi::xml_node E = Whole.select_node(("//*[@id='" + Id + "']").c_str()).node();
        // The stroke width is in the frame's own units: its transform's scale, then the drawing's
        // 0.5 mm per user unit (300 mm over a viewBox 600 wide).
        const std::string Style = E.attribute("style").value(), Transform = E.attribute("transform").value();
        double Stroke = 0, Scale = 1, A = 1, B = 0;
        if (const std::size_t P = Style.find("stroke-width:"); P != std::string::npos)
            Stroke = std::atof(Style.c_str() + P + 13);
        if (std::sscanf(Transform.c_str(), "matrix(%lf %lf", &A, &B) == 2) Scale = std::hypot(A, B);
        Stroke *= Scale * 0.5;
        Expect(Id, F, Stroke / 2);
        Layer.Unite(TBoundsD{F.MinX - Stroke / 2, F.MinY - Stroke / 2, F.MaxX + Stroke / 2, F.MaxY + Stroke / 2, true});
    }
    for (const std::string& Copy : O.CopyIds) {
        const TBoundsD B = RegionBounds(O.Regions.at(Copy));
        Expect(Copy, B, 0.0);
        Layer.Unite(B);
    }
    Expect(O.LayerId, Layer, 0.0);
}
