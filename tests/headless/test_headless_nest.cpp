/*
 * Runs the headless nest from a list of command line parameters through to the saved SVG and
 * checks both ends. Settings tests compare what the parser returns or throws; whole runs go
 * through the fixture's Run, which captures exit code, standard output and standard error. Out and
 * Err hold one run at a time, so a test must read them before it calls Run again. Placement is
 * checked on the written file, by opening it in TDrawHost and measuring the copies, because the
 * messages alone would not show an overlap. The later tests cover partial results, repeated runs,
 * kinds of output path, a full disk and drawn holes.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "corel/uCorelGeometry.h"
#include "headless/uHeadlessNest.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "nesting/uNestModels.h"
#include "platform/drawhost.h"
#include "tests/support/file_fixtures.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

// The build must define TESSARANT_SOURCE_DIR as a string literal. Wrapping it in std::string makes
// + join text, since two literals cannot be added. Tests read this drawing in place and must not
// write to it.
const std::string SamplePath = std::string(TESSARANT_SOURCE_DIR) + "/samples/brackets.svg";

// Binary mode keeps the bytes as they are on disk, which the byte for byte comparisons rely on. A
// file that cannot be opened gives an empty string, so existence has to be checked separately.
std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

// Replaces whatever the file held. The stream is closed when the function returns, so a run
// started right afterwards reads the complete text.
void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
}

// A final newline adds no empty entry: "a\nb\n" gives two lines, so sizes equal the number of
// lines printed. Empty text gives an empty vector, hence the size checks before several of the
// indexed reads.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> Out;
    std::stringstream S(Text);
    for (std::string L; std::getline(S, L);) Out.push_back(L);
    return Out;
}

// A temporary folder of the test's own.
class HeadlessNestTest : public ::testing::Test {
protected:
    // The folder name joins process id and test name, so tests running in parallel processes do
    // not share files.
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("tessarant-headless-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by an earlier process is cleared
        // first. Removing a folder that is not there is no error.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    // GoogleTest calls this after a failed ASSERT too. Symbolic links are removed as links and not
    // followed, so a link made by a test cannot take its target outside the folder with it.
    void TearDown() override { fs::remove_all(Dir); }

    // Only builds the name and creates nothing, so a test can also use it for a file that must
    // stay absent.
    std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

    // Emptying both streams first makes their text belong to this run alone, which tests with
    // several runs depend on. Returns the exit code.
    int Run(const std::vector<std::string>& Params) {
        Out.str("");
        Err.str("");
        return RunHeadlessNest(Params, Out, Err);
    }

    fs::path Dir;
    // Kept apart because the tests check which of the two streams a message goes to, and that the
    // other one stays empty where it should.
    std::ostringstream Out, Err;
};

// Puts the exception's class in front of its message, so one string comparison checks both the
// kind of refusal and its wording. Accepted parameters give "no error". An exception not derived
// from Exception passes through and fails the test.
std::string SettingsError(const std::vector<std::string>& Params) {
    try {
        ParseHeadlessNestCommandLine(Params);
    } catch (const Exception& E) {
        return E.ClassName() + ": " + E.Message();
    }
    return "no error";
}

}  // namespace

// ---------------------------------------------------------------- settings on the command line

TEST(HeadlessNestSettings, ShortNamesSetTheirFieldsAndTheRestKeepsTheWindowsDefaults) {
    // Args follow the two paths on the command line. Want is the complete settings record, so a
    // case also fails when an argument changes a field it should leave alone. An empty Layer means
    // that no layer was chosen.
    struct TCase {
        std::vector<std::string> Args;
        TNestSettings Want;
        std::string Layer;
    };
    // The headless nest starts from the engine's defaults with the improvement on.
    auto With = [](auto Change) {
        // Each expectation starts from the same base and changes just the fields its arguments
        // name. Improve is set before Change runs, so that a case can still turn it off.
        TNestSettings S = DefaultNestSettings();
        S.Improve = true;
        Change(S);
        return S;
    };
    // The cases mix decimal comma and point, upper and lower case, Turkish and English yes and no,
    // and spaces around sheet sizes: " 1200,5 X 2400.25 " reads as 1200.5 by 2400.25.
    const std::vector<TCase> Cases = {
        {{}, With([](TNestSettings&) {}), ""},
        {{"improve=no"}, With([](TNestSettings& S) { S.Improve = false; }), ""},
        {{"IMPROVE=evet"}, With([](TNestSettings& S) { S.Improve = true; }), ""},
        {{"sheet=1200x2400"}, With([](TNestSettings& S) { S.SheetWidth = 1200, S.SheetHeight = 2400; }), ""},
        {{"sheet= 1200,5 X 2400.25 "}, With([](TNestSettings& S) { S.SheetWidth = 1200.5, S.SheetHeight = 2400.25; }), ""},
        {{"gap=4,5"}, With([](TNestSettings& S) { S.Clearance = 4.5; }), ""},
        {{"GAP=13"}, With([](TNestSettings& S) { S.Clearance = 13; }), ""},
        {{"gap=+2"}, With([](TNestSettings& S) { S.Clearance = 2; }), ""},
        {{"gap=1e1"}, With([](TNestSettings& S) { S.Clearance = 10; }), ""},
        {{"gap=.5"}, With([](TNestSettings& S) { S.Clearance = 0.5; }), ""},
        {{"border=0,5", "rotation=45", "search=0", "time=2", "tolerance=0"},
         With([](TNestSettings& S) {
             // Zero is a value of its own for search and tolerance. It is accepted here, while
             // small positive values such as search=0.005 and tolerance=0.004 are refused in the
             // next test.
             S.BorderGap = 0.5, S.RotationStep = 45, S.SearchStep = 0, S.TimeLimitSeconds = 2, S.FlattenTolerance = 0;
         }),
         ""},
        {{"holes=no"}, With([](TNestSettings& S) { S.AllowInsideHoles = false; }), ""},
        {{"holes=YES"}, With([](TNestSettings& S) { S.AllowInsideHoles = true; }), ""},
        {{"holes=hayır"}, With([](TNestSettings& S) { S.AllowInsideHoles = false; }), ""},
        {{"layer=flanges", "time=1"}, With([](TNestSettings& S) { S.TimeLimitSeconds = 1; }), "flanges"},
        // Range ends are accepted as the window accepts them.
        {{"sheet=100000x100000", "gap=10000", "rotation=360", "search=1000", "time=3600", "tolerance=0,25"},
         With([](TNestSettings& S) {
             // One step beyond is refused in the next test: 100000.01 for a sheet side, 10000.01
             // for the gap and 3601 for the time.
             S.SheetWidth = 100000, S.SheetHeight = 100000, S.Clearance = 10000, S.RotationStep = 360;
             S.SearchStep = 1000, S.TimeLimitSeconds = 3600, S.FlattenTolerance = 0.25;
         }),
         ""},
    };
    for (const TCase& C : Cases) {
        std::vector<std::string> Params = {"-nest", "in.svg", "out.svg"};
        Params.insert(Params.end(), C.Args.begin(), C.Args.end());
        // Names the failing case by its arguments; it is empty for the case that checks the
        // defaults.
        std::string Label;
        for (const std::string& A : C.Args) Label += A + " ";
        const THeadlessNestOptions O = ParseHeadlessNestCommandLine(Params);
        EXPECT_EQ(O.InputPath, "in.svg") << Label;
        EXPECT_EQ(O.OutputPath, "out.svg") << Label;
        EXPECT_EQ(O.LayerName, C.Layer) << Label;
        // Plain equality is enough for the numbers: expected values such as 1200.5, 4.5 and 0.25
        // have exact binary forms, so reading them involves no rounding.
        EXPECT_EQ(O.Settings.SheetWidth, C.Want.SheetWidth) << Label;
        EXPECT_EQ(O.Settings.SheetHeight, C.Want.SheetHeight) << Label;
        EXPECT_EQ(O.Settings.Clearance, C.Want.Clearance) << Label;
        EXPECT_EQ(O.Settings.BorderGap, C.Want.BorderGap) << Label;
        EXPECT_EQ(O.Settings.RotationStep, C.Want.RotationStep) << Label;
        EXPECT_EQ(O.Settings.SearchStep, C.Want.SearchStep) << Label;
        EXPECT_EQ(O.Settings.TimeLimitSeconds, C.Want.TimeLimitSeconds) << Label;
        EXPECT_EQ(O.Settings.FlattenTolerance, C.Want.FlattenTolerance) << Label;
        EXPECT_EQ(O.Settings.AllowInsideHoles, C.Want.AllowInsideHoles) << Label;
        EXPECT_EQ(O.Settings.Improve, C.Want.Improve) << Label;
    }
}

TEST(HeadlessNestSettings, BadValuesAndNamesAreRefusedWithTheWindowsMessages) {
    // The class name shows which stage refused: reading a number, checking the ranges, or taking
    // the command line apart. A change that moves a check to another stage therefore fails here
    // even if the message stays the same.
    const std::string Number = "ESettingsError: ";
    const std::string Range = "EGeometryError: ";
    const std::string Usage = std::string("EHeadlessNestError: ") + HeadlessUsageMessage;
    // Some cases fix the order of the checks. In {time=0, gap=x} the gap is reported, because 0 is
    // readable and its range is looked at only after the whole line was read. sheet=0x100 is split
    // at the x into 0 and 100 and fails on range, whereas gap=0x10 is no number at all. GAP=2
    // repeats gap=1, since names ignore case.
    const std::vector<std::pair<std::vector<std::string>, std::string>> Cases = {
        // Unreadable numbers: the field's label, as the window reports an unreadable field.
        {{"gap=abc"}, Number + "Toplam aralık (mm): geçerli bir sayı girin."},
        {{"gap="}, Number + "Toplam aralık (mm): geçerli bir sayı girin."},
        {{"gap=1.000,5"}, Number + "Toplam aralık (mm): geçerli bir sayı girin."},
        {{"gap=1 000"}, Number + "Toplam aralık (mm): geçerli bir sayı girin."},
        {{"gap=inf"}, Number + "Toplam aralık (mm): geçerli bir sayı girin."},
        {{"gap=nan"}, Number + "Toplam aralık (mm): geçerli bir sayı girin."},
        {{"gap=0x10"}, Number + "Toplam aralık (mm): geçerli bir sayı girin."},
        {{"gap=1e999"}, Number + "Toplam aralık (mm): geçerli bir sayı girin."},
        {{"gap=12mm"}, Number + "Toplam aralık (mm): geçerli bir sayı girin."},
        {{"border=-"}, Number + "Kenar boşluğu (mm): geçerli bir sayı girin."},
        {{"rotation=e5"}, Number + "Dönüş adımı (°): geçerli bir sayı girin."},
        {{"search=1e"}, Number + "Arama adımı (mm): geçerli bir sayı girin."},
        {{"time=."}, Number + "Levha süresi (sn): geçerli bir sayı girin."},
        {{"tolerance=0..1"}, Number + "Eğri toleransı (mm): geçerli bir sayı girin."},
        {{"sheet=abcx100"}, Number + "Levha eni (mm): geçerli bir sayı girin."},
        {{"sheet=100x"}, Number + "Levha boyu (mm): geçerli bir sayı girin."},
        // Readable but out of range: the settings validation, after every argument was read.
        {{"sheet=0x100"}, Range + SheetSizeMessage},
        {{"sheet=100000.01x100"}, Range + SheetSizeMessage},
        {{"border=500"}, Range + GapMessage},
        {{"gap=10000.01"}, Range + GapMessage},
        {{"rotation=0,5"}, Range + RotationStepMessage},
        {{"search=0.005"}, Range + SearchStepMessage},
        {{"time=0"}, Range + TimeLimitMessage},
        {{"time=3601"}, Range + TimeLimitMessage},
        {{"tolerance=0.004"}, Range + FlattenToleranceMessage},
        {{"time=0", "gap=x"}, Number + "Toplam aralık (mm): geçerli bir sayı girin."},
        // Names, forms and the command line itself.
        {{"sheet=1000"}, "EHeadlessNestError: Levha ölçüsü GENİŞLİKxYÜKSEKLİK biçiminde verilmelidir (örnek: sheet=1000x2000)."},
        {{"sheet=1x2x3"}, "EHeadlessNestError: Levha ölçüsü GENİŞLİKxYÜKSEKLİK biçiminde verilmelidir (örnek: sheet=1000x2000)."},
        {{"holes=maybe"}, "EHeadlessNestError: Delik içine yerleştir: yes, no veya auto girin."},
        {{"layer="}, "EHeadlessNestError: layer için bir katman adı gerekiyor."},
        {{"per-sheet=yes"}, std::string("EHeadlessNestError: ") + PerSheetSvgMessage},
        {{"speed=3"}, "EHeadlessNestError: Bilinmeyen ayar: speed. Geçerli adlar: sheet, gap, border, rotation, search, time, tolerance, holes, improve, layer, copies, join, read, repair, per-sheet, report."},
        {{"gap=1", "GAP=2"}, "EHeadlessNestError: Ayar iki kez verildi: gap."},
        {{"extra"}, "EHeadlessNestError: Ayar ad=değer biçiminde verilmelidir: extra. Geçerli adlar: sheet, gap, border, rotation, search, time, tolerance, holes, improve, layer, copies, join, read, repair, per-sheet, report."},
        {{"-verbose"}, "EHeadlessNestError: Bilinmeyen seçenek: -verbose. " + std::string(HeadlessUsageMessage)},
    };
    for (const auto& [Args, Want] : Cases) {
        std::vector<std::string> Params = {"-nest", "in.svg", "out.svg"};
        Params.insert(Params.end(), Args.begin(), Args.end());
        // The label is the first argument alone, so a case needs at least one; front() on an empty
        // list is undefined.
        EXPECT_EQ(SettingsError(Params), Want) << Args.front();
    }
    // These stand outside the table because the loop puts both paths in front of its arguments.
    EXPECT_EQ(SettingsError({"-nest"}), Usage);
    EXPECT_EQ(SettingsError({"-nest", "in.svg"}), Usage);
    // A word of the form name=value is not taken for a path, so gap=3 leaves the output path
    // missing.
    EXPECT_EQ(SettingsError({"-nest", "in.svg", "gap=3"}), Usage);
}

// A leading slash marks a switch in /NEST but not in /tmp/in.svg. Treating every leading slash as
// a switch would lose both paths. The switch stands between the paths here, and their order alone
// decides which is input and which is output.
TEST(HeadlessNestSettings, TheSwitchMayStandAnywhereAndAbsolutePathsAreNotSwitches) {
    const THeadlessNestOptions O = ParseHeadlessNestCommandLine({"/tmp/in.svg", "/NEST", "/tmp/out.svg", "gap=3"});
    EXPECT_EQ(O.InputPath, "/tmp/in.svg");
    EXPECT_EQ(O.OutputPath, "/tmp/out.svg");
    EXPECT_EQ(O.Settings.Clearance, 3.0);
}

TEST_F(HeadlessNestTest, OutputNamingTheInputIsRefusedInEverySpelling) {
    const std::string In = Path("in.svg");
    WriteFile(In, "<svg/>");
    fs::create_symlink(In, Dir / "link.svg");
    // The folder has to exist for sub/../in.svg to lead to the input on disk.
    fs::create_directories(Dir / "sub");
    const std::string Refused = std::string("EHeadlessNestError: ") + SameOutputMessage;
    // Out is a path in this loop and hides the fixture's stream of the same name.
    for (const std::string& Out : {In, (Dir / "sub" / ".." / "in.svg").string(), Path("link.svg")})
        EXPECT_EQ(SettingsError({"-nest", In, Out}), Refused) << Out;
    // Another name in the same folder is accepted, even though no such file exists yet: what
    // counts is the file, not the folder.
    EXPECT_EQ(SettingsError({"-nest", In, Path("in.nested.svg")}), "no error");
}

// ---------------------------------------------------------------- whole runs

TEST_F(HeadlessNestTest, SampleIsNestedExportedAndSavedToOutOnly) {
    const std::string OutPath = Path("nested.svg");
    // Taken before the run, to be compared with the bytes on disk afterwards.
    const std::string Before = ReadFile(SamplePath);
    const auto SampleFolder = fs::path(SamplePath).parent_path();
    // A fatal check, since what follows reads the output of a successful run. The time setting
    // bounds how long the test searches.
    ASSERT_EQ(Run({"-nest", SamplePath, OutPath, "time=2"}), 0) << Err.str();

    // Standard output: the worker's nest message, the job's figures, its export message, then OUT.
    const std::vector<std::string> L = Lines(Out.str());
    ASSERT_EQ(L.size(), 4u) << Out.str();
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The rest of the line holds figures that differ from run to run. The same form is used
    // throughout these tests.
    EXPECT_EQ(L[0].rfind("10 / 10 parça 1 levhaya yerleşti. Yerleşmeyen: 0. Ortalama doluluk: ", 0), 0u) << L[0];
    EXPECT_NE(L[0].find(" sn. Toplam: "), std::string::npos) << L[0];
    EXPECT_EQ(L[1].rfind("Levha doluluğu: ", 0), 0u) << L[1];
    EXPECT_NE(L[1].find(" / 2000 mm."), std::string::npos) << L[1];
    EXPECT_EQ(L[2].rfind("10 vektör kopyası 1 levhayla YERLESTIRME_", 0), 0u) << L[2];
    EXPECT_EQ(L[3], OutPath);
    // Standard error: the selection count first, then stage lines.
    const std::vector<std::string> E = Lines(Err.str());
    // Only the first two lines are looked at. How many stage lines follow is left open.
    ASSERT_GE(E.size(), 3u);
    EXPECT_EQ(E[0], "10 nesne okundu.");
    // The text stops before the last digit of the elapsed time, so a slower start does not fail
    // the test.
    EXPECT_EQ(E[1].rfind("Geometri okunuyor | Geçen: 00:0", 0), 0u) << E[1];

    // The input is untouched and nothing was written beside it; no working copy is left beside OUT.
    EXPECT_EQ(ReadFile(SamplePath), Before);
    EXPECT_FALSE(fs::exists(SampleFolder / "brackets.nested.svg"));
    EXPECT_FALSE(fs::exists(OutPath + ".partial"));

    // OUT opens again: the two source layers, then the result layer with one frame and ten copies,
    // each copy inside its frame, clear of the others by the clearance, with its holes and islands.
    TDrawHost Host;
    TVariant Doc = Host.OpenSvg(OutPath, Path("again.svg"));
    TVariant Page = Doc.Get("ActivePage");
    TVariant Layers = Page.Get("Layers");
    ASSERT_EQ(Layers.Get("Count").AsInteger(), 3);
    // Items are counted from 1, so with three layers Item 3 is the last one, added by the run.
    EXPECT_EQ(Layers.Get("Item", {1}).Get("Name").AsString(), "brackets");
    EXPECT_EQ(Layers.Get("Item", {2}).Get("Name").AsString(), "flanges");
    TVariant Result = Layers.Get("Item", {3});
    EXPECT_EQ(Result.Get("Name").AsString().rfind("YERLESTIRME_", 0), 0u);
    ASSERT_EQ(Result.Get("Shapes").Get("Count").AsInteger(), 11);
    // The source layers keep their 5 shapes each; together they are the 10 parts reported as
    // placed.
    EXPECT_EQ(Layers.Get("Item", {1}).Get("Shapes").Get("Count").AsInteger(), 5);
    EXPECT_EQ(Layers.Get("Item", {2}).Get("Shapes").Get("Count").AsInteger(), 5);

    // The run was given nothing but a time, so sheet, border, clearance and tolerance are the
    // defaults and can serve as the expected values.
    const TNestSettings S = DefaultNestSettings();
    TVariant Frame = Result.Call("FindShape", {"LEVHA_1"});
    // FindShape looks the frame up by name, and IsDispatch tells whether there is an object to
    // read. It must be fatal, as the next lines take the frame's position.
    ASSERT_TRUE(IsDispatch(Frame));
    const double Left = Frame.Get("LeftX").AsDouble(), Bottom = Frame.Get("BottomY").AsDouble();
    // The first sheet stands 20 to the right of the page, level with its bottom edge, so the
    // results do not cover the drawing.
    EXPECT_NEAR(Left, Page.Get("RightX").AsDouble() + 20, 1e-6);
    EXPECT_NEAR(Bottom, Page.Get("BottomY").AsDouble(), 1e-6);
    EXPECT_NEAR(Frame.Get("SizeWidth").AsDouble(), S.SheetWidth, 1e-6);
    EXPECT_NEAR(Frame.Get("SizeHeight").AsDouble(), S.SheetHeight, 1e-6);

    // Each name comes with the number of contours its copy must keep, outlines, holes and islands
    // counted together. A copy that lost a hole would still lie inside its sheet, so only this
    // count reveals it.
    const std::vector<std::pair<std::string, std::size_t>> Parts = {
        {"bracket-L", 4}, {"bracket-U", 1}, {"gusset", 2}, {"slot-plate", 2}, {"tab-pair", 2},
        {"flange-round", 8}, {"flange-square", 6}, {"ring-with-washer", 4}, {"washer", 1}, {"oval-plate", 1}};
    std::vector<TPolygonRegion> Placed;
    for (const auto& [Name, Contours] : Parts) {
        TVariant Copy = Result.Call("FindShape", {Name});
        ASSERT_TRUE(IsDispatch(Copy)) << Name;
        // Moves the copy so that the frame's lower left corner becomes the origin. The borders can
        // then be checked against plain sheet coordinates: with a frame at Left 230, a point at x
        // 240 becomes 10.
        const TPolygonRegion R = TransformRegion(
            ReadShapeRegion(Copy, Host.Application(), 1.0, S.FlattenTolerance, TNestCancel(), 0), 0,
            TPointD{-Left, -Bottom});
        EXPECT_EQ(R.Contours.size(), Contours) << Name;
        const TBoundsD B = RegionBounds(R);
        // The 1e-6 allows for rounding in the saved coordinates; it is not extra room for a part.
        EXPECT_GE(B.MinX, S.BorderGap - 1e-6) << Name;
        EXPECT_GE(B.MinY, S.BorderGap - 1e-6) << Name;
        EXPECT_LE(B.MaxX, S.SheetWidth - S.BorderGap + 1e-6) << Name;
        EXPECT_LE(B.MaxY, S.SheetHeight - S.BorderGap + 1e-6) << Name;
        Placed.push_back(R);
    }
    // Re-flattening each copy may bring it up to one tolerance closer on either side.
    for (std::size_t I = 0; I < Placed.size(); ++I)
        for (std::size_t J = I + 1; J < Placed.size(); ++J)
            EXPECT_FALSE(RegionsCollide(Placed[I], Placed[J], S.Clearance - 2 * S.FlattenTolerance))
                << Parts[I].first << " / " << Parts[J].first;
}

TEST_F(HeadlessNestTest, OneLayerAndTheSettingsReachTheRun) {
    // Each setting differs from a plain run in something that can be seen in the output: the layer
    // in the part count, the sheet in the frame's size, holes and gap in the distances.
    ASSERT_EQ(Run({"-nest", SamplePath, Path("flanges.svg"), "layer=flanges", "holes=no", "sheet=400x300",
                   "gap=4", "border=3", "rotation=90", "time=1"}),
              0)
        << Err.str();
    EXPECT_EQ(Lines(Out.str())[0].rfind("5 / 5 parça 1 levhaya yerleşti.", 0), 0u) << Out.str();
    TDrawHost Host;
    TVariant Doc = Host.OpenSvg(Path("flanges.svg"), Path("again.svg"));
    // The result is still the third layer: choosing one layer to nest does not remove the other
    // from the saved drawing.
    TVariant Result = Doc.Get("ActivePage").Get("Layers").Get("Item", {3});
    ASSERT_EQ(Result.Get("Shapes").Get("Count").AsInteger(), 1 + 5);
    TVariant Frame = Result.Call("FindShape", {"LEVHA_1"});
    ASSERT_TRUE(IsDispatch(Frame));
    EXPECT_NEAR(Frame.Get("SizeWidth").AsDouble(), 400, 1e-6);
    EXPECT_NEAR(Frame.Get("SizeHeight").AsDouble(), 300, 1e-6);
    // With holes closed no part may sit in another's bore: the solid outlines keep the 4 mm gap.
    std::vector<TPolygonRegion> Solid;
    for (const char* Name : {"flange-round", "flange-square", "ring-with-washer", "washer", "oval-plate"}) {
        TVariant Copy = Result.Call("FindShape", {Name});
        ASSERT_TRUE(IsDispatch(Copy)) << Name;
        // The hole contours are left out, so a part lying in a bore counts as a collision. No
        // shift to the frame is needed, because only distances between the parts are compared. The
        // 0.1 is the flattening tolerance that the check below allows for.
        Solid.push_back(SolidRegion(ReadShapeRegion(Copy, Host.Application(), 1.0, 0.1, TNestCancel(), 0)));
    }
    // With gap=4 and 0.1 lost at most on each side by flattening, the outlines must stay 4 - 0.2 =
    // 3.8 apart.
    for (std::size_t I = 0; I < Solid.size(); ++I)
        for (std::size_t J = I + 1; J < Solid.size(); ++J)
            EXPECT_FALSE(RegionsCollide(Solid[I], Solid[J], 4 - 2 * 0.1)) << I << " / " << J;
}

TEST_F(HeadlessNestTest, FailuresEndWithExitCodeOneTheWindowsMessageAndNoOutput) {
    struct TCase {
        const char* Name;
        std::string Svg;         // written to in.svg; empty: the file is not created
        std::vector<std::string> Extra;
        std::string Message;     // expected start of the last line of standard error
    };
    // A width of 200 mm over a viewBox of 200 makes one drawing unit one millimetre, so the sizes
    // in the cases compare directly with the sheet and gap settings.
    auto Page = [](const std::string& Body) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"200mm\" viewBox=\"0 0 200 200\">" +
               Body + "</svg>";
    };
    // The expected texts also fix how shapes and layers are named: a shape outside any group
    // belongs to "Layer 1", a group gives its id as the layer name, and a shape without an id is
    // called by its number. In "nothing fits" a 50 mm square meets a 40 mm sheet.
    const std::vector<TCase> Cases = {
        {"missing", "", {}, "bulunamadı."},
        {"not xml", "this is not a drawing <<<", {}, "Hata: SVG"},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>" +
             Page("<rect width=\"&b;\" height=\"10\"/>"),
         {},
         "Hata: SVG"},
        {"huge coordinate", Page("<rect x=\"1e300\" y=\"0\" width=\"10\" height=\"10\"/>"), {}, "Hata: SVG"},
        {"empty page", Page(""), {}, "Hata: Çizimin ilk sayfasında nesne yok."},
        // A text never refuses a job, but a drawing of texts alone has nothing to nest.
        {"only a text", Page("<g id=\"l\"><text x=\"50\" y=\"50\">A</text></g>"), {},
         std::string("Hata: ") + NoPartsMessage},
        {"open path", Page("<path id=\"p\" d=\"M 10 10 L 50 10 L 50 50\"/>"), {},
         "Hata: 1 nesne okunamadı:\n  \"p\" (katman Layer 1): Açık alt kontur var; çizim programında kapatın."},
        {"filter", Page("<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" filter=\"url(#f)\"/>"), {},
         "Hata: 1 nesne okunamadı:\n  adsız nesne 1 (katman Layer 1): Efektli nesneler desteklenmiyor"},
        {"nothing fits", Page("<rect id=\"big\" x=\"0\" y=\"0\" width=\"50\" height=\"50\"/>"), {"sheet=40x40", "time=1"},
         "Hata: Aktarılabilir nesting sonucu yok.\nYerleşmeyen parçalar (1):\n  \"big\" (katman Layer 1)\n"},
        {"no such layer", Page("<g id=\"one\"><rect width=\"5\" height=\"5\"/></g>"), {"layer=two"},
         "Hata: Katman bulunamadı: two. Çizimin katmanları: one."},
        {"bad setting", Page("<rect width=\"5\" height=\"5\"/>"), {"gap=x"},
         "Hata: Toplam aralık (mm): geçerli bir sayı girin."},
    };
    for (const TCase& C : Cases) {
        const std::string In = Path("in.svg"), OutPath = Path("out.svg");
        // Takes away the file of the case before, so that an empty Svg really means a missing
        // input. Removing a file that is not there only returns false.
        fs::remove(In);
        if (!C.Svg.empty()) WriteFile(In, C.Svg);
        // An OUT left from an earlier run stays as it was when this one fails.
        WriteFile(OutPath, "earlier");
        std::vector<std::string> Params = {"-nest", In, OutPath};
        Params.insert(Params.end(), C.Extra.begin(), C.Extra.end());
        // The checks in this loop are not fatal, so one failing case does not hide the ones after
        // it.
        EXPECT_EQ(Run(Params), 1) << C.Name;
        // Progress lines may come first; the failure closes standard error.
        EXPECT_NE(Err.str().find(C.Message), std::string::npos) << C.Name << ": " << Err.str();
        // Checked apart from the message because not every expected text contains the prefix: the
        // "missing" case looks for "bulunamadı." alone.
        EXPECT_NE(Err.str().find("Hata: "), std::string::npos) << C.Name << ": " << Err.str();
        // The drawing may come from any program: no refusal sends the user to CorelDRAW.
        EXPECT_EQ(Err.str().find("Corel"), std::string::npos) << C.Name << ": " << Err.str();
        EXPECT_EQ(ReadFile(OutPath), "earlier") << C.Name;
        EXPECT_FALSE(fs::exists(OutPath + ".partial")) << C.Name;
        EXPECT_FALSE(fs::exists(Path("in.nested.svg"))) << C.Name;
    }
}

TEST_F(HeadlessNestTest, OutputIntoAMissingFolderOrOntoTheInputIsRefusedBeforeAnythingRuns) {
    EXPECT_EQ(Run({"-nest", SamplePath, Path("no/such/out.svg"), "time=1"}), 1);
    EXPECT_EQ(Err.str().rfind("Hata: Çıktı klasörü bulunamadı: ", 0), 0u) << Err.str();
    // An empty standard output shows that the refusal came before any result was reported.
    EXPECT_EQ(Out.str(), "");
    EXPECT_EQ(Run({"-nest", SamplePath, SamplePath}), 1);
    // The whole text is compared, so a progress line in front of the refusal would fail the test
    // as well.
    EXPECT_EQ(Err.str(), std::string("Hata: ") + SameOutputMessage + "\n");
    EXPECT_EQ(Run({"-nest", SamplePath, Dir.string()}), 1);
    EXPECT_EQ(Err.str().rfind("Hata: Çıktı yolu bir klasör", 0), 0u) << Err.str();
}

// ---------------------------------------------------------------- exit codes, leftovers and reports

namespace {

// Declares the inkscape prefix, which the bodies below need for their labels and layer marks. One
// drawing unit is again one millimetre, and the page is 200 high.
std::string Page(const std::string& Body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\""
           " width=\"200mm\" height=\"200mm\" viewBox=\"0 0 200 200\">" +
           Body + "</svg>";
}

}  // namespace

// Of the three shapes only the 10 x 10 square is placed on the 100 x 100 sheet. The plate measures
// 150 each way and the strip is 120 long, so two are left over and the exit code lies between
// success and refusal.
TEST_F(HeadlessNestTest, APartialResultExitsTwoWritesOutAndNamesEveryLeftover) {
    const std::string In = Path("in.svg"), OutPath = Path("out.svg");
    WriteFile(In, Page("<g id=\"Cut\"><rect id=\"small\" width=\"10\" height=\"10\"/>"
                       "<rect id=\"b1\" inkscape:label=\"Büyük plaka\" x=\"20\" width=\"150\" height=\"150\"/>"
                       "<rect x=\"20\" y=\"160\" width=\"120\" height=\"20\"/></g>"));
    EXPECT_EQ(Run({"-nest", In, OutPath, "sheet=100x100", "time=1"}), NestExitPartial) << Err.str();
    EXPECT_TRUE(fs::exists(OutPath));
    // The summary, the job's figures, a count per shape left over, the export, OUT.
    const std::vector<std::string> L = Lines(Out.str());
    // One summary, one line of figures, two leftovers, one export message and the output path make
    // six lines, which is why OUT is expected at index 5.
    ASSERT_EQ(L.size(), 6u) << Out.str();
    EXPECT_EQ(L[0].rfind("1 / 3 parça 1 levhaya yerleşti. Yerleşmeyen: 2.", 0), 0u) << L[0];
    EXPECT_EQ(L[1].rfind("Levha doluluğu: ", 0), 0u) << L[1];
    // The inkscape label is preferred to the id, so b1 does not appear. The strip in the next line
    // has neither and is named by its place in the drawing, 3.
    EXPECT_EQ(L[2], "  \"Büyük plaka\" (katman Cut): 0 / 1 adet yerleşti, 1 adet yerleşmedi.");
    EXPECT_EQ(L[3], "  adsız nesne 3 (katman Cut): 0 / 1 adet yerleşti, 1 adet yerleşmedi.");
    EXPECT_EQ(L[5], OutPath);
    const std::string E = Err.str();
    EXPECT_NE(E.find("Yerleşmeyen parçalar (2):\n"), std::string::npos) << E;
    EXPECT_NE(E.find("\n  \"Büyük plaka\" (katman Cut)\n"), std::string::npos) << E;
    EXPECT_NE(E.find("\n  adsız nesne 3 (katman Cut)\n"), std::string::npos) << E;
    // The quotes keep the search to the shape's name. A placed part must not be listed among the
    // leftovers.
    EXPECT_EQ(E.find("\"small\""), std::string::npos) << E;
    // A partial result is not an error: its list of leftovers comes without the error prefix.
    EXPECT_EQ(E.find("Hata"), std::string::npos) << E;

    // Every part placed: 0.
    EXPECT_EQ(Run({"-nest", In, Path("all.svg"), "sheet=400x400", "time=1"}), NestExitAllPlaced) << Err.str();
    EXPECT_EQ(Err.str().find("Yerleşmeyen parçalar"), std::string::npos) << Err.str();
}

TEST_F(HeadlessNestTest, EveryShapeThatDoesNotImportIsNamedWithItsLayerUpToALimit) {
    struct TCase {
        // Named is how many of the open paths must be listed one by one. More is the closing line
        // about the rest, or null when the list is complete.
        int Open;  // open paths among good rectangles
        int Named;
        const char* More;
    };
    // Below the limit all 3 are named. With MaxReportedShapes + 5 the first MaxReportedShapes are
    // named and the last line counts the remaining 5.
    const TCase Cases[] = {{3, 3, nullptr}, {MaxReportedShapes + 5, MaxReportedShapes, "  … ve 5 nesne daha."}};
    for (const TCase& C : Cases) {
        std::string Body = "<g id=\"Cut\"><rect id=\"good\" width=\"5\" height=\"5\"/>";
        for (int I = 0; I < C.Open; ++I)
            Body += "<path id=\"open" + std::to_string(I) + "\" d=\"M 10 10 L 50 10 L 50 50\"/>";
        Body += "</g>";
        const std::string In = Path("in.svg"), OutPath = Path("out.svg");
        WriteFile(In, Page(Body));
        // One good rectangle does not rescue the run. A single unreadable shape refuses the whole
        // drawing, so that no incomplete set of parts is cut by mistake.
        EXPECT_EQ(Run({"-nest", In, OutPath, "time=1"}), NestExitRefused);
        const std::string E = Err.str();
        EXPECT_NE(E.find("Hata: " + std::to_string(C.Open) + " nesne okunamadı:\n"), std::string::npos) << E;
        for (int I = 0; I < C.Open; ++I) {
            // The quote after the number matters: without it, a search for open1 would also find
            // open10.
            const std::string Line = "\n  \"open" + std::to_string(I) + "\" (katman Cut): Açık alt kontur var";
            // Comparing two truth values checks both directions: shapes below the limit must be
            // listed, and those from it on must not.
            EXPECT_EQ(E.find(Line) != std::string::npos, I < C.Named) << I << "\n" << E;
        }
        EXPECT_EQ(E.find("\"good\""), std::string::npos) << E;
        if (C.More) {
            EXPECT_NE(E.find(C.More), std::string::npos) << E;
        }
        EXPECT_FALSE(fs::exists(OutPath));
    }
}

// Nesting a drawing that holds a result: the earlier copies and frames are not parts, and the new
// sheets stand to the right of the earlier ones; what was there stays byte for byte.
TEST_F(HeadlessNestTest, ARepeatedRunLeavesEarlierResultsAloneAndPlacesItsOwnBesideThem) {
    const std::string First = Path("first.svg"), Second = Path("second.svg");
    ASSERT_EQ(Run({"-nest", SamplePath, First, "sheet=500x300", "time=1"}), 0) << Err.str();
    ASSERT_EQ(Run({"-nest", First, Second, "sheet=500x300", "time=1"}), 0) << Err.str();
    // The first output holds 21 shapes, 10 originals and 11 of the result, and still 10 are read.
    EXPECT_EQ(Lines(Err.str())[0], "10 nesne okundu.");
    EXPECT_EQ(Lines(Out.str())[0].rfind("10 / 10 parça", 0), 0u) << Out.str();

    const std::string A = ReadFile(First), B = ReadFile(Second);
    // Guards the steps below: B must be the longer one, or the unsigned difference would wrap and
    // B[Prefix] could run past the end.
    ASSERT_GT(B.size(), A.size());
    // Finds where the two files part, skips as many bytes in B as it has more, and expects the
    // rest of A. For A "abcd" and B "abNNcd", Prefix is 2 and the difference 2, so "cd" meets
    // "cd". It also holds when the inserted text begins like the text it was put in front of.
    std::size_t Prefix = 0;
    while (Prefix < A.size() && A[Prefix] == B[Prefix]) ++Prefix;
    EXPECT_EQ(B.substr(Prefix + (B.size() - A.size())), A.substr(Prefix)) << "OUT is not the earlier drawing plus one insertion";

    TDrawHost Host;
    TVariant Doc = Host.OpenSvg(Second, Path("again.svg"));
    TVariant Layers = Doc.Get("ActivePage").Get("Layers");
    ASSERT_EQ(Layers.Get("Count").AsInteger(), 4);
    TVariant Earlier = Layers.Get("Item", {3}), Later = Layers.Get("Item", {4});
    EXPECT_EQ(Later.Get("Name").AsString().rfind("YERLESTIRME_", 0), 0u);
    // Becomes the rightmost edge of the earlier layer, frame and copies alike. The new frame must
    // keep the same distance of 20 from it as a first result keeps from the page.
    double EarlierRight = 0;
    TVariant Shapes = Earlier.Get("Shapes");
    for (int I = 1; I <= Shapes.Get("Count").AsInteger(); ++I)
        EarlierRight = std::max(EarlierRight, Shapes.Get("Item", {I}).Get("RightX").AsDouble());
    TVariant Frame = Later.Call("FindShape", {"LEVHA_1"});
    ASSERT_TRUE(IsDispatch(Frame));
    EXPECT_NEAR(Frame.Get("LeftX").AsDouble(), EarlierRight + 20, 1e-6);
    // One frame and ten copies again: the copies of the first run were not nested a second time.
    EXPECT_EQ(Later.Get("Shapes").Get("Count").AsInteger(), 11);
}

TEST_F(HeadlessNestTest, AFolderAsInputAndTheUsageAreReportedPlainly) {
    const std::string Folder = Path("drawings");
    fs::create_directories(Folder);
    EXPECT_EQ(Run({"-nest", Folder, Path("out.svg")}), NestExitRefused);
    EXPECT_EQ(Err.str(), "Hata: SVG: \"" + Folder + "\" bir klasör; bir SVG dosyası verin.\n");

    for (const char* Switch : {"--help", "-h", "-HELP", "/?"}) {
        // Asking for help is a success: exit code 0, the text on standard output and nothing on
        // standard error. A command line without its paths is an error that carries the usage
        // message instead.
        EXPECT_EQ(Run({Switch}), 0) << Switch;
        const std::string U = Out.str();
        // Looks for the pieces a user depends on, setting names and their ranges, and leaves the
        // wording between them free.
        for (const char* Piece : {"Kullanım:", "tessarant -nest GİRİŞ.svg ÇIKIŞ.svg", "sheet=ENxBOY", "1000x2000",
                                  "gap=", "0..10000", "rotation=", "1..360", "time=", "1..3600", "tolerance=",
                                  "0.005..0.25", "holes=yes|no|auto", "improve=yes|no", "layer=KATMAN", "copies=ADET",
                                  "copies=KİMLİK:ADET", "data-copies", "join=", "per-sheet=yes|no",
                                  "--inkscape-effect=true", "Çıkış kodları"})
            EXPECT_NE(U.find(Piece), std::string::npos) << Switch << ": " << Piece;
        EXPECT_EQ(Err.str(), "") << Switch;
    }
    // The tests of the name ignore case and accept a number after TESSARANT_PHASE1, but not
    // another word. A layer called TESSARANT_PHASE1_parts therefore stays an ordinary layer.
    EXPECT_TRUE(IsResultOrCopyLayer("YERLESTIRME_20261215_101010_123"));
    EXPECT_TRUE(IsResultOrCopyLayer("TESSARANT_PHASE1"));
    EXPECT_TRUE(IsResultOrCopyLayer("tessarant_phase1_2"));
    EXPECT_FALSE(IsResultOrCopyLayer("TESSARANT_PHASE1_parts"));
    EXPECT_FALSE(IsResultOrCopyLayer("Cut"));
}

// CAD conversions repeat nodes or leave them a hair apart; such a node is one node, not a self-intersection.
TEST_F(HeadlessNestTest, RepeatedNodesAreMergedBeforeTheOutlineIsChecked) {
    struct TCase {
        const char* What;
        const char* D;
        int Exit;
    };
    // The near misses are 1e-7 and 5e-8 apart, far below any cutting size. Left in, such nodes
    // give edges of almost no length, which a check for crossings can take for an intersection.
    // The last case makes sure that merging does not let a true crossing through.
    const TCase Cases[] = {
        {"repeated node", "M 10 10 L 50 10 L 50 40 L 50 40 L 10 40 Z", NestExitAllPlaced},
        {"nodes 1e-7 apart", "M 10 10 L 50 10 L 50 40 L 50.0000001 40 L 10 40 Z", NestExitAllPlaced},
        {"repeated first node", "M 10 10 L 10 10 L 50 10 L 50 40 L 10 40 Z", NestExitAllPlaced},
        {"closing node repeated", "M 10 10 L 50 10 L 50 40 L 10 40 L 10 10.00000005 Z", NestExitAllPlaced},
        {"curve that does not move", "M 10 10 L 50 10 C 50 10 50 10 50 10 L 50 40 L 10 40 Z", NestExitAllPlaced},
        {"a real self-intersection", "M 10 10 L 50 40 L 50 10 L 10 40 Z", NestExitRefused},
    };
    for (const TCase& C : Cases) {
        const std::string In = Path("in.svg"), OutPath = Path("out.svg");
        // Each case starts without an output file, so none can lean on the one before.
        fs::remove(OutPath);
        WriteFile(In, Page(std::string("<path id=\"p\" d=\"") + C.D + "\"/>"));
        EXPECT_EQ(Run({"-nest", In, OutPath, "sheet=100x100", "time=1"}), C.Exit) << C.What << ": " << Err.str();
        // In the refused outline the edges from (10, 10) to (50, 40) and from (50, 10) to (10, 40)
        // cross at (30, 25). SVG counts y downwards and the message upwards, so on a page 200 high
        // the place is reported as 30; 175.
        if (C.Exit == NestExitAllPlaced)
            EXPECT_EQ(Lines(Out.str())[0].rfind("1 / 1 parça", 0), 0u) << C.What << ": " << Out.str();
        else
            EXPECT_NE(Err.str().find("\"p\" (katman Layer 1): Kontur kendini kesiyor (30.000; 175.000 mm)"), std::string::npos)
                << C.What << ": " << Err.str();
    }
}

// ---------------------------------------------------------------- what OUT may be

// OUT as every kind of path: a file or a link to one is written (the file keeps its mode, the link
// stays a link), anything else is refused before the drawing is read. Nothing else in the folder
// changes either way, and no working copy or temporary file is left.
TEST_F(HeadlessNestTest, EveryKindOfOutputPathIsWrittenOrRefusedAndNothingElseChanges) {
    using filetest::MakeDevice;
    using filetest::ModeOf;
    using filetest::Snapshot;
    struct TCase {
        std::string Name;
        // Runs after in.svg is in place and before the folder is recorded, so what it makes
        // belongs to the expected state.
        std::function<bool()> Make;  // false: this kind cannot be made here
        std::string OutName;
        std::string Written;  // the file that then holds the nested drawing; empty: refused
        std::string Message;  // the start of the last line on standard error when refused
        // The permission bits the written file must still have afterwards; not used when the case
        // expects a refusal.
        mode_t Mode = 0;
    };
    // %OUT and %DIR in the messages stand for the output path and the test's folder, which Fill
    // puts in before the comparison.
    const std::string Refused = "Hata: Dosya yazılamaz: ";
    const std::vector<TCase> Cases = {
        {"regular 0600", [this] {
             WriteFile(Path("out.svg"), "earlier");
             return ::chmod(Path("out.svg").c_str(), 0600) == 0;
         }, "out.svg", "out.svg", "", 0600},
        {"symlink", [this] {
             fs::create_directories(Path("keep"));
             WriteFile(Path("keep/drawing.svg"), "earlier");
             ::chmod(Path("keep/drawing.svg").c_str(), 0640);
             // A relative target is resolved from the link's own folder, so this reaches
             // keep/drawing.svg. The mode was set on that file and must survive the run there.
             fs::create_symlink("keep/drawing.svg", Path("out.svg"));
             return true;
         }, "out.svg", "keep/drawing.svg", "", 0640},
        {"FIFO", [this] { return ::mkfifo(Path("out.svg").c_str(), 0644) == 0; }, "out.svg", "",
         Refused + "%OUT sıradan bir dosya değil, bir adlandırılmış boru (FIFO)", 0},
        {"null device", [this] { return MakeDevice(Path("null"), 1, 3); }, "null", "",
         Refused + "%OUT sıradan bir dosya değil, bir karakter aygıtı", 0},
        {"full device behind a link", [this] {
             // A link may be made before its target exists. The message must name the device
             // behind the link as well as the path that was given.
             fs::create_symlink("full", Path("out.svg"));
             return MakeDevice(Path("full"), 1, 7);
         }, "out.svg", "", Refused + "%OUT (bağlantının hedefi: %DIR/full) sıradan bir dosya değil, bir karakter aygıtı", 0},
        {"folder", [this] { return fs::create_directory(Path("folder")); }, "folder", "",
         "Hata: Çıktı yolu bir klasör; bir dosya adı verin: %OUT", 0},
        {"missing folder", [] { return true; }, "no/out.svg", "",
         "Hata: Çıktı klasörü bulunamadı: %DIR/no", 0},
        {"OUT is IN", [] { return true; }, "in.svg", "", std::string("Hata: ") + SameOutputMessage, 0},
        {"OUT links to IN", [this] {
             fs::create_symlink("in.svg", Path("out.svg"));
             return true;
         }, "out.svg", "", std::string("Hata: ") + SameOutputMessage, 0},
    };
    // Replaces every occurrence in its own copy of the text. The search starts again from the
    // beginning each time, so a value must not contain its own key, or the loop would not end.
    auto Fill = [&](std::string Text, const std::string& OutPath) {
        for (auto [Key, Value] : {std::pair<std::string, std::string>{"%OUT", OutPath}, {"%DIR", Dir.string()}})
            for (std::size_t P; (P = Text.find(Key)) != std::string::npos;) Text.replace(P, Key.size(), Value);
        return Text;
    };
    // The mask belongs to the whole process. It is fixed here so that modes do not depend on the
    // shell running the tests, and restored after the loop. The checks in between are not fatal,
    // so a failed one still reaches that line.
    const mode_t OldMask = ::umask(022);
    for (const TCase& C : Cases) {
        for (const auto& E : fs::directory_iterator(Dir)) fs::remove_all(E.path());
        // Each case gets a fresh input inside the folder, so the comparison at the end covers the
        // input too.
        fs::copy_file(SamplePath, Path("in.svg"));
        if (!C.Make()) {
            // Some systems do not let an ordinary user make device files. Such a case is noted and
            // passed over, not failed.
            std::printf("[ note ] %s: cannot be made here, not checked\n", C.Name.c_str());
            continue;
        }
        // Recorded after Make and before the run. For a refusal it stays the expected state as it
        // is.
        auto Expected = Snapshot(Dir);
        const std::string OutPath = Path(C.OutName);
        const int Code = Run({"-nest", Path("in.svg"), OutPath, "time=1"});
        if (C.Written.empty()) {
            EXPECT_EQ(Code, 1) << C.Name;
            EXPECT_EQ(Err.str().rfind(Fill(C.Message, OutPath), 0), 0u) << C.Name << ": " << Err.str();
            // A single line means that no progress line came first, so the path was refused before
            // the drawing was read.
            EXPECT_EQ(Lines(Err.str()).size(), 1u) << C.Name << ": the drawing was read: " << Err.str();
            EXPECT_EQ(Out.str(), "") << C.Name;
        } else {
            EXPECT_EQ(Code, 0) << C.Name << ": " << Err.str();
            const std::string Text = ReadFile(Path(C.Written));
            EXPECT_NE(Text.find("inkscape:label=\"LEVHA_1\""), std::string::npos) << C.Name;
            EXPECT_EQ(ModeOf(Path(C.Written)), S_IFREG | C.Mode) << C.Name;
            // Only the file that was written may differ. Its entry is built in the form Snapshot
            // uses, so the two must change together. With a link, out.svg keeps its recorded
            // entry, and replacing the link by a file would show up in the comparison.
            Expected[C.Written] = std::to_string(S_IFREG | C.Mode) + ":0:" + Text;
        }
        EXPECT_EQ(Snapshot(Dir), Expected) << C.Name;
    }
    ::umask(OldMask);
}

// A disk that fills up during the run fails it with the disk's message; the earlier OUT stays whole and
// neither the working copy nor a temporary file is left on the disk.
TEST_F(HeadlessNestTest, AFullDiskFailsTheRunAndKeepsTheEarlierOutput) {
    using filetest::Snapshot;
    const fs::path Disk = Dir / "disk";
    // A local object, so it is destroyed when the test body ends, before TearDown removes the
    // folder around it.
    filetest::TFullDisk Full(Disk, 4096);
    WriteFile((Disk / "out.svg").string(), "earlier");
    // The earlier output is written first, while there is still room for it.
    Full.Fill();
    // Recorded after the disk was filled, so whatever fills it is part of the expected state.
    const auto Before = Snapshot(Disk);
    EXPECT_EQ(Run({"-nest", SamplePath, (Disk / "out.svg").string(), "time=1"}), 1);
    const std::string Last = Lines(Err.str()).back();
    EXPECT_EQ(Last.rfind("Hata: Dosya yazılamadı: ", 0), 0u) << Last;
    // Mounted() decides which limit the run meets: a disk without space or a limit on the file
    // size. The system reports them differently, so the expected message differs as well.
    EXPECT_NE(Last.find(Full.Mounted() ? "diskte yer kalmadı (disk dolu)" : "dosya boyutu sınırı aşıldı"), std::string::npos)
        << Last;
    EXPECT_EQ(ReadFile((Disk / "out.svg").string()), "earlier");
    EXPECT_EQ(Snapshot(Disk), Before);
}

TEST_F(HeadlessNestTest, WithHolesAutoShapesDrawnOverAPartTravelAsItsHoles) {
    const std::string In = Path("in.svg"), OutPath = Path("out.svg");
    // A plate wanted twice with a circle drawn over it, a key inside the circle, a tab beside it.
    WriteFile(In, Page("<g id=\"Cut\" inkscape:groupmode=\"layer\">"
                       "<rect id=\"plate\" data-copies=\"2\" width=\"100\" height=\"60\"/>"
                       "<circle id=\"hole\" cx=\"30\" cy=\"30\" r=\"20\"/>"
                       "<rect id=\"key\" x=\"25\" y=\"25\" width=\"10\" height=\"10\"/>"
                       "<rect id=\"tab\" x=\"120\" width=\"20\" height=\"20\"/></g>"));
    // Shared by the runs below. Nest adds Extra after these, and a setting given twice is refused,
    // so Extra must not repeat a name from this list.
    const std::vector<std::string> Settings = {"sheet=300x200", "time=1", "improve=no"};
    auto Nest = [&](const std::string& Source, const std::string& Target, std::vector<std::string> Extra) {
        std::vector<std::string> P = {"-nest", Source, Target};
        P.insert(P.end(), Settings.begin(), Settings.end());
        P.insert(P.end(), Extra.begin(), Extra.end());
        return Run(P);
    };

    // Without auto the circle is a part of its own.
    ASSERT_EQ(Nest(In, Path("yes.svg"), {"holes=yes"}), NestExitAllPlaced) << Err.str();
    // Two plates, the circle, the key and the tab make 5.
    EXPECT_EQ(Out.str().rfind("5 / 5 parça", 0), 0u) << Out.str();

    ASSERT_EQ(Nest(In, OutPath, {"holes=auto"}), NestExitAllPlaced) << Err.str();
    const std::vector<std::string> L = Lines(Out.str());
    ASSERT_GE(L.size(), 3u) << Out.str();
    // The circle is no longer a part, which leaves two plates, the key and the tab. With a circle
    // travelling along with each plate, 4 parts give the 6 copies of the export message.
    EXPECT_EQ(L[0].rfind("4 / 4 parça", 0), 0u) << L[0];
    // Two plates with a circle each, the key and the tab.
    EXPECT_EQ(L[2].rfind("6 vektör kopyası", 0), 0u) << L[2];
    // Each copied circle moved exactly as one plate copy did: the same transform, a plate each.
    pugi::xml_document Result;
    ASSERT_TRUE(Result.load_file(OutPath.c_str()));
    const pugi::xml_node Layer =
        Result.select_node("//g[starts-with(@inkscape:label,'YERLESTIRME_')]").node();
    ASSERT_TRUE(Layer);
    // Multisets ignore the order of the elements but keep repeated values, so two plates need two
    // circles with the same transforms, not just one that matches.
    std::multiset<std::string> Plates, Circles;
    // A relative path without a leading slash selects direct children of the result layer, so the
    // originals in the source layer are not counted.
    for (pugi::xpath_node X : Layer.select_nodes("rect[@inkscape:label='plate']"))
        Plates.insert(X.node().attribute("transform").value());
    for (pugi::xpath_node X : Layer.select_nodes("circle"))
        Circles.insert(X.node().attribute("transform").value());
    EXPECT_EQ(Plates.size(), 2u);
    EXPECT_EQ(Circles, Plates) << "a drawn hole is copied as its own element with its plate's motion";

    // The plate's quantity counts; the circle has none of its own.
    ASSERT_EQ(Nest(In, Path("three.svg"), {"holes=auto", "copies=plate:3"}), NestExitAllPlaced) << Err.str();
    EXPECT_EQ(Out.str().rfind("5 / 5 parça", 0), 0u) << Out.str();

    // A circle that touches the plate's edge cannot be cut as its hole: refused, nothing written.
    const std::string Touching = Path("touching.svg");
    // With its centre at x 20 and a radius of 20, the circle reaches x 0, exactly the plate's left
    // edge. It is neither clearly inside nor clearly outside.
    WriteFile(Touching, Page("<rect id=\"plate\" width=\"100\" height=\"60\"/><circle id=\"edge\" cx=\"20\" cy=\"30\" r=\"20\"/>"));
    EXPECT_EQ(Nest(Touching, Path("touching-out.svg"), {"holes=auto"}), NestExitRefused);
    EXPECT_NE(Err.str().find("Nesne 2 (ID "), std::string::npos) << Err.str();
    EXPECT_NE(Err.str().find("Delik olarak çizilen nesne, parçanın (nesne 1) sınırına"), std::string::npos) << Err.str();
    EXPECT_FALSE(fs::exists(Path("touching-out.svg")));
    // Without auto the same drawing nests as two parts.
    EXPECT_EQ(Nest(Touching, Path("touching-yes.svg"), {}), NestExitAllPlaced) << Err.str();
}
