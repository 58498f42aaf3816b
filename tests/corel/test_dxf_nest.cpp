/*
 * Tests that turn drawings into parts, nest them on sheets and check what gets written and what
 * gets reported. Small helpers build DXF entities in memory; these are either handed straight to
 * BuildDxfParts or saved to a temporary directory and passed through RunHeadlessNest as a user
 * would pass command-line arguments. Results are then read back with ReadDxfFile, while exit
 * codes, message texts and the directory listing show whether a run succeeded, placed part of the
 * drawing or refused it. The fixture holds the directory and the two message streams, and a run
 * clears the streams first, so messages must be checked before the next run. Expected message
 * texts are Turkish and compared literally.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "corel/uDxfNest.h"
#include "corel/uHeadlessNest.h"
#include "geometry/uPolygon.h"
#include "platform/dxfdocument.h"
#include "platform/dxfgeometry.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

// The order of the end points matters beyond the geometry: messages name a line by its layer and
// first point, so swapping the ends changes the expected text.
TDxfEntity Line(const std::string& Layer, double X1, double Y1, double X2, double Y2) {
    TDxfEntity E;
    E.Kind = dkLine;
    E.TypeName = "LINE";
    E.Layer = Layer;
    E.P1 = {X1, Y1};
    E.P2 = {X2, Y2};
    return E;
}

TDxfEntity Circle(const std::string& Layer, double X, double Y, double R) {
    TDxfEntity E;
    E.Kind = dkCircle;
    E.TypeName = "CIRCLE";
    E.Layer = Layer;
    E.Center = {X, Y};
    E.Radius = R;
    return E;
}

// Angles are in degrees and run counterclockwise, so 270 to 0 is the quarter turn from the bottom
// of the circle to its right side.
TDxfEntity Arc(const std::string& Layer, double X, double Y, double R, double A0, double A1) {
    // Reuses the circle for layer, centre and radius; kind and type name must then both be
    // overwritten, or the entity would still count as a full circle.
    TDxfEntity E = Circle(Layer, X, Y, R);
    E.Kind = dkArc;
    E.TypeName = "ARC";
    E.StartAngle = A0;
    E.EndAngle = A1;
    return E;
}

TDxfEntity Polyline(const std::string& Layer, std::vector<TPointD> Points, bool Closed) {
    TDxfEntity E;
    E.Kind = dkPolyline;
    E.TypeName = "LWPOLYLINE";
    E.Layer = Layer;
    E.Closed = Closed;
    // The 0 beside each point keeps the segments straight, which the island's LinearContours check
    // relies on.
    for (const TPointD& P : Points) E.Vertices.push_back({P, 0});
    return E;
}

// A W x H rectangle of four loose lines at (X, Y).
void AddLooseRect(std::vector<TDxfEntity>& Out, const std::string& Layer, double X, double Y, double W, double H) {
    // The lines run bottom, right, top, left, each starting where the last one ended. Tests depend
    // on this order: it fixes the entity indices, and the right side's start point appears in a
    // refusal message.
    Out.push_back(Line(Layer, X, Y, X + W, Y));
    Out.push_back(Line(Layer, X + W, Y, X + W, Y + H));
    Out.push_back(Line(Layer, X + W, Y + H, X, Y + H));
    Out.push_back(Line(Layer, X, Y + H, X, Y));
}

// Gives each test an empty directory of its own, so a full listing of it proves which files a run
// created.
class DxfNestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests running in parallel processes out
        // of each other's directories.
        Dir = fs::temp_directory_path() / ("tessarant-dxfnest-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left behind, since the
        // tests compare complete listings.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

    // Saves the entities as a DXF file in the test directory and returns its full path. Units is
    // the DXF unit code: 1 is inches, 4 is millimetres, 0 is unspecified.
    std::string Write(const std::string& Name, int Units, const std::vector<TDxfEntity>& Entities) {
        TDxfDrawing D;
        D.InsUnits = Units;
        D.Entities = Entities;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a run opens it. Binary mode keeps line endings as generated.
        std::ofstream(Path(Name), std::ios::binary) << WriteDxfText(D);
        return Path(Name);
    }

    // Runs the nest in-process and returns its exit code. Both streams are emptied first, so Out
    // and Err hold the messages of the latest run alone.
    int Run(const std::vector<std::string>& Params) {
        Out.str("");
        Err.str("");
        return RunHeadlessNest(Params, Out, Err);
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> F;
        for (const auto& E : fs::directory_iterator(Dir)) F.push_back(E.path().filename().string());
        // Directory iteration has no defined order; sorting makes the list comparable with a
        // literal one.
        std::sort(F.begin(), F.end());
        return F;
    }

    fs::path Dir;
    std::ostringstream Out, Err;
};

}  // namespace

TEST_F(DxfNestTest, LooseOutlinesBecomePartsWithHolesAndEngravings) {
    std::vector<TDxfEntity> E;
    // A plate of loose lines with rounded corner, a hole drawn as a circle, an island plate in a
    // slot-shaped hole, an engraving on the plate and a note line off every part.
    E.push_back(Line("KESIM", 0, 0, 90, 0));
    // Joins the bottom line's end at (90, 0) to the right line's start at (100, 10), so the
    // outline closes only if arc ends are computed from the angles.
    E.push_back(Arc("KESIM", 90, 10, 10, 270, 0));
    E.push_back(Line("KESIM", 100, 10, 100, 60));
    E.push_back(Line("KESIM", 100, 60, 0, 60));
    E.push_back(Line("KESIM", 0, 60, 0, 0));
    E.push_back(Circle("DELIK", 15, 30, 5));
    AddLooseRect(E, "DELIK", 40, 10, 50, 40);           // a window in the plate
    E.push_back(Polyline("KESIM", {{50, 20}, {80, 20}, {80, 40}, {50, 40}}, true));  // island in the window
    E.push_back(Line("GRAVUR", 5, 50, 30, 50));         // engraving on the plate
    E.push_back(Line("GRAVUR", 55, 30, 75, 30));        // engraving on the island
    E.push_back(Line("NOT", 120, 0, 150, 0));           // off every part
    E.push_back(Line("NOT", 45, 15, 48, 15));           // in the window, on no material
    // Entity 15 runs opposite to entity 3, so a duplicate has to be recognised whatever its
    // direction.
    E.push_back(Line("KESIM", 0, 60, 100, 60));         // the top edge drawn twice
    TDxfEntity Text;
    Text.Kind = dkText;
    Text.TypeName = "TEXT";
    Text.Layer = "GRAVUR";
    Text.Text = "P-12";
    Text.Height = 3;
    Text.P1 = {5, 5};                                   // 16: a part number on the plate
    E.push_back(Text);
    Text.P1 = {200, 5};                                 // 17: beside every part
    E.push_back(Text);
    TDxfDrawing D;
    D.InsUnits = 4;
    D.Entities = E;
    const TDxfParts P = BuildDxfParts(D, 0.01, 0.01);
    // Asserted rather than expected, because the code below indexes both parts and their sources.
    ASSERT_EQ(P.Parts.size(), 2u);
    // The later copy, 15, is reported and the earlier one, 3, stays in the plate's outline. These
    // numbers are positions in E, so inserting an entity above shifts them.
    EXPECT_EQ(P.Duplicates, std::vector<int>{15});
    // Counts entities 13 and 14. The second lies inside the plate's outer outline but over the
    // window, so being within the outline is not enough to belong to a part.
    EXPECT_EQ(P.LeftOutByLayer, (std::map<std::string, int>{{"NOT", 2}}));
    // The plate: outline, circle, window; the engraving travels with it.
    std::vector<int> Plate = P.Sources[0].Entities, Island = P.Sources[1].Entities;
    std::sort(Plate.begin(), Plate.end());
    std::sort(Island.begin(), Island.end());
    // 6 to 9 are the window's lines, 11 the engraving and 16 the text. Missing are 10 and 12,
    // which belong to the island, and the left-out 13, 14, 15 and 17.
    EXPECT_EQ(Plate, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 16}));
    EXPECT_EQ(P.TextsLeftOutByLayer, (std::map<std::string, int>{{"GRAVUR", 1}}));
    EXPECT_EQ(Island, (std::vector<int>{10, 12}));
    // The rounded corner loses 100 - 25π of its 10 x 10 square, and the hole takes 25π. The two π
    // terms cancel, leaving 6000 - 100 - 2000 = 3900.
    const double PlateArea = 100 * 60 - (100 - 25 * M_PI) - M_PI * 25 - 50 * 40;
    // The loose tolerance allows for arcs approximated by short segments; the island below has
    // straight edges only, so its 30 x 20 = 600 must be practically exact.
    EXPECT_NEAR(RegionArea(P.Parts[0].Geometry), PlateArea, 0.5);
    EXPECT_NEAR(RegionArea(P.Parts[1].Geometry), 600, 1e-6);
    EXPECT_EQ(P.Parts[0].OriginMM.X, 0);
    EXPECT_FALSE(P.Parts[0].LinearContours);
    EXPECT_TRUE(P.Parts[1].LinearContours);
}

TEST_F(DxfNestTest, RefusalsNameLayerAndPositionAndWriteNothing) {
    struct TCase {
        std::vector<TDxfEntity> Entities;
        std::vector<std::string> Expected;
    };
    std::vector<TDxfEntity> Junction;
    AddLooseRect(Junction, "KESIM", 0, 0, 50, 50);
    // Starts at the corner where the right and top sides meet, so three line ends share (50, 50)
    // and the outline has no single way on.
    Junction.push_back(Line("ORTA", 50, 50, 70, 80));
    std::vector<TDxfEntity> Crossing;
    AddLooseRect(Crossing, "KESIM", 0, 0, 50, 50);
    // Centred on the right edge, so the circle crosses x = 50 at y = 15 and y = 35 and is neither
    // a hole inside nor a part outside.
    Crossing.push_back(Circle("DELIK", 50, 25, 10));
    // Each row pairs a drawing with the fragments its message must contain. The second is a bow
    // tie whose diagonals cross at (20, 20); the last is a circle 1200 mm wide for a 500 mm sheet,
    // so nothing at all can be placed and the run is refused, not partial.
    const TCase Cases[] = {
        {Junction, {"Üç ya da daha çok", "(50, 50)", "LINE (katman ORTA, 50, 50)", "LINE (katman KESIM, 50, 0)"}},
        {{Polyline("KESIM", {{0, 0}, {40, 40}, {40, 0}, {0, 40}}, true)},
         {"Kapalı kontur geçersiz", "kendiyle kesişiyor", "LWPOLYLINE (katman KESIM, 0, 0)"}},
        {Crossing, {"İki kapalı kontur birbirini kesiyor", "CIRCLE (katman DELIK, 50, 25)"}},
        {{Line("KESIM", 0, 0, 10, 0)}, {"Çizimde kapalı kontur yok"}},
        {{Circle("KESIM", 0, 0, 600)}, {"Aktarılabilir nesting sonucu yok", "katman KESIM"}},
    };
    int Index = 0;
    for (const TCase& C : Cases) {
        const std::string In = Write("in" + std::to_string(Index++) + ".dxf", 4, C.Entities);
        // Taken after the input is saved, so an equal listing afterwards means the refused run
        // added and removed nothing.
        const std::vector<std::string> Before = Files();
        EXPECT_EQ(Run({"-nest", In, Path("out.dxf"), "sheet=500x500", "time=1", "improve=no"}), NestExitRefused);
        for (const std::string& X : C.Expected) EXPECT_NE(Err.str().find(X), std::string::npos) << X << "\n" << Err.str();
        EXPECT_EQ(Files(), Before) << Err.str();
    }
}

TEST_F(DxfNestTest, InchDrawingNestsOnMillimetreSheetsOnePerFile) {
    // Three 3 x 3 inch plates with a hole each: one fits on a 100 x 100 mm sheet at a time.
    std::vector<TDxfEntity> E;
    for (int I = 0; I < 3; ++I) {
        // The pitch of 5 leaves 2 inches between plates, so their outlines do not touch and stay
        // three parts.
        AddLooseRect(E, "KESIM", I * 5.0, 0, 3, 3);
        E.push_back(Circle("DELIK", I * 5.0 + 1.5, 1.5, 0.5));
    }
    const std::string In = Write("plates.dxf", 1, E);
    // A plate is 76.2 mm wide and the borders leave 90 mm. Two side by side would need 154.4 mm
    // with the gap, hence three sheets and three numbered files.
    ASSERT_EQ(Run({"-nest", In, Path("out.dxf"), "sheet=100x100", "gap=2", "border=5", "per-sheet=yes", "time=1",
                   "improve=no"}),
              NestExitAllPlaced)
        << Err.str();
    EXPECT_EQ(Files(), (std::vector<std::string>{"out-1.dxf", "out-2.dxf", "out-3.dxf", "plates.dxf"}));
    for (int S = 1; S <= 3; ++S) {
        const TDxfDrawing D = ReadDxfFile(Path("out-" + std::to_string(S) + ".dxf"));
        // Sheet settings are in millimetres, yet the result keeps the drawing's own inches.
        EXPECT_EQ(D.InsUnits, 1);
        int Lines = 0, Circles = 0, Frames = 0;
        TBoundsD Box;
        for (const TDxfEntity& X : D.Entities) {
            if (X.Layer == DxfFrameLayerName) {
                // Vertex 2 is the corner opposite the origin, so its coordinates are the sheet's
                // width and height. The frame is skipped afterwards so that it does not enter the
                // counts or the box.
                ++Frames;
                // The frame is the sheet at the origin, in inches.
                EXPECT_NEAR(X.Vertices[2].P.X, 100 / 25.4, 1e-9);
                EXPECT_NEAR(X.Vertices[2].P.Y, 100 / 25.4, 1e-9);
                continue;
            }
            Lines += X.Kind == dkLine;
            Circles += X.Kind == dkCircle;
            const TPolygonD P = FlattenDxfEntity(X, 1e-4);
            for (const TPointD& Q : P.Points) {
                // The first point sets all four limits and later ones widen them; Valid must
                // therefore be set last, after the four lines that test it.
                Box.MinX = Box.Valid ? std::min(Box.MinX, Q.X) : Q.X;
                Box.MinY = Box.Valid ? std::min(Box.MinY, Q.Y) : Q.Y;
                Box.MaxX = Box.Valid ? std::max(Box.MaxX, Q.X) : Q.X;
                Box.MaxY = Box.Valid ? std::max(Box.MaxY, Q.Y) : Q.Y;
                Box.Valid = true;
            }
            if (X.Kind == dkCircle) {
                EXPECT_DOUBLE_EQ(X.Radius, 0.5);
            }
        }
        EXPECT_EQ(Frames, 1);
        EXPECT_EQ(Lines, 4);
        EXPECT_EQ(Circles, 1);
        // The plate keeps its size and stays 5 mm inside the sheet edge.
        EXPECT_NEAR(Box.MaxX - Box.MinX, 3, 1e-9);
        // For a square plate both extents stay 3 only when it is turned by a multiple of 90
        // degrees.
        EXPECT_NEAR(Box.MaxY - Box.MinY, 3, 1e-9);
        EXPECT_GE(Box.MinX, 5 / 25.4 - 1e-9);
        EXPECT_GE(Box.MinY, 5 / 25.4 - 1e-9);
        EXPECT_LE(Box.MaxX, 95 / 25.4 + 1e-9);
        EXPECT_LE(Box.MaxY, 95 / 25.4 + 1e-9);
    }
    EXPECT_NE(Out.str().find("3 parça okundu"), std::string::npos) << Out.str();
    EXPECT_NE(Out.str().find("birim inç"), std::string::npos) << Out.str();
}

TEST_F(DxfNestTest, PerSheetFilesNeverWriteOverTheDrawing) {
    // The drawing is x-2.dxf and OUT x.dxf: the second sheet's file would be the drawing itself.
    std::vector<TDxfEntity> E;
    // Two 80 mm squares do not fit side by side on a 100 mm sheet, so three sheets are needed and
    // the second file would be x-2.dxf.
    for (int I = 0; I < 3; ++I) AddLooseRect(E, "KESIM", I * 100.0, 0, 80, 80);
    const std::string In = Write("x-2.dxf", 4, E);
    std::ifstream Before(In, std::ios::binary);
    // The extra parentheses around the first iterator are required; without them this would
    // declare a function instead of reading the file.
    const std::string Text((std::istreambuf_iterator<char>(Before)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Run({"-nest", In, Path("x.dxf"), "sheet=100x100", "gap=1", "border=1", "per-sheet=yes", "time=1",
                   "improve=no"}),
              NestExitRefused);
    EXPECT_NE(Err.str().find("girdi çiziminin üzerine yazılmaz"), std::string::npos) << Err.str();
    // Not even x-1.dxf may exist: the name clash has to be found before the first sheet is
    // written.
    EXPECT_EQ(Files(), std::vector<std::string>{"x-2.dxf"});
    std::ifstream After(In, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(After)), std::istreambuf_iterator<char>()), Text);
}

TEST_F(DxfNestTest, LeftoverPartsAreNamedAndTheRestWritten) {
    std::vector<TDxfEntity> E;
    AddLooseRect(E, "KESIM", 0, 0, 80, 80);
    E.push_back(Line("NOT", 200, 0, 300, 0));
    // At 600 mm across it cannot fit the sheet, but the square can, so the run ends as partial and
    // still writes a file.
    TDxfEntity Big = Circle("BUYUK", 500, 500, 300);
    E.push_back(Big);
    const std::string In = Write("in.dxf", 0, E);
    ASSERT_EQ(Run({"-nest", In, Path("out.dxf"), "sheet=100x100", "gap=1", "border=1", "time=1", "improve=no"}),
              NestExitPartial)
        << Err.str();
    // A missing unit is reported on Err without stopping the run.
    EXPECT_NE(Err.str().find("birimi verilmemiş"), std::string::npos);
    EXPECT_NE(Err.str().find("katman BUYUK, 500, 500"), std::string::npos) << Err.str();
    EXPECT_NE(Out.str().find("1 açık çizgi hiçbir parçanın üzerinde değil, dışarıda bırakıldı (katman NOT)"),
              std::string::npos)
        << Out.str();
    const TDxfDrawing D = ReadDxfFile(Path("out.dxf"));
    // Five entities also prove that the oversized circle and the open line did not reach the
    // output.
    EXPECT_EQ(D.Entities.size(), 5u);  // the frame and the square's four lines
}

TEST_F(DxfNestTest, SvgDrawingNestsToDxfInMillimetres) {
    const std::string Sample = std::string(TESSARANT_SOURCE_DIR) + "/samples/brackets.svg";
    ASSERT_EQ(Run({"-nest", Sample, Path("out.dxf"), "sheet=500x300", "border=7", "time=1", "improve=no"}),
              NestExitAllPlaced)
        << Err.str();
    EXPECT_EQ(Files(), std::vector<std::string>{"out.dxf"});
    TDxfDrawing D = ReadDxfFile(Path("out.dxf"));
    EXPECT_EQ(D.InsUnits, 4);
    std::vector<TDxfEntity> Placed;
    int Frames = 0;
    for (const TDxfEntity& E : D.Entities) {
        if (E.Layer == DxfFrameLayerName) {
            ++Frames;
            EXPECT_NEAR(E.Vertices[2].P.X, 500, 1e-9);
            EXPECT_NEAR(E.Vertices[2].P.Y, 300, 1e-9);
            continue;
        }
        // Asserted so that the test stops here if another kind of entity appears, since the checks
        // below read polyline vertices.
        ASSERT_EQ(E.Kind, dkPolyline);
        EXPECT_TRUE(E.Closed);
        for (const TDxfVertex& V : E.Vertices) {
            // The limits are the 7 mm border on each side of the 500 x 300 sheet: 7 to 493 across
            // and 7 to 293 up.
            EXPECT_GE(V.P.X, 7 - 1e-6);
            EXPECT_LE(V.P.X, 493 + 1e-6);
            EXPECT_GE(V.P.Y, 7 - 1e-6);
            EXPECT_LE(V.P.Y, 293 + 1e-6);
        }
        Placed.push_back(E);
    }
    EXPECT_EQ(Frames, 1);
    // The summary says what was written before OUT's path, as the DXF nest does: ten copies, their
    // outlines (the frame not counted), one sheet.
    EXPECT_NE(Out.str().find("\n10 parça (" + std::to_string(Placed.size()) + " nesne) 1 levhayla yazıldı.\n" +
                             Path("out.dxf") + "\n"),
              std::string::npos)
        << Out.str();
    // The outlines read back as the drawing's ten parts with their holes; two of them hold two pieces of
    // material each (the tab pair, a group, and the ring with the washer in its bore), so twelve.
    D.Entities = Placed;
    EXPECT_EQ(BuildDxfParts(D, 0.1, 0.01).Parts.size(), 12u);
    // A DXF drawing's result is DXF or SVG.
    std::vector<TDxfEntity> E;
    AddLooseRect(E, "KESIM", 0, 0, 10, 10);
    EXPECT_EQ(Run({"-nest", Write("in.dxf", 4, E), Path("out.txt"), "time=1"}), NestExitRefused);
    EXPECT_NE(Err.str().find("DXF ya da SVG olarak yazılır"), std::string::npos) << Err.str();
    EXPECT_FALSE(fs::exists(Path("out.txt")));
}

TEST_F(DxfNestTest, SettingsOfTheDxfNestAreChecked) {
    THeadlessNestOptions O;
    // The comma is accepted as decimal separator, so 0,05 reads as 0.05.
    ApplyNestArgument("join=0,05", O);
    EXPECT_DOUBLE_EQ(O.JoinTolerance, 0.05);
    ApplyNestArgument("per-sheet=evet", O);
    EXPECT_TRUE(O.PerSheet);
    // A well-formed number can still be refused for its size. The exception type is part of the
    // check: bad numbers and the bad yes/no word below raise different ones.
    EXPECT_THROW(ApplyNestArgument("join=2", O), EGeometryError);
    EXPECT_THROW(ApplyNestArgument("join=abc", O), EGeometryError);
    EXPECT_THROW(ApplyNestArgument("per-sheet=belki", O), EHeadlessNestError);
    // The sheet index counts from zero while file names count from one, so index 1 gives out-2.
    EXPECT_EQ(PerSheetPath("a/b/out.dxf", 1), "a/b/out-2.dxf");
}

TEST_F(DxfNestTest, CopiesByLayerOrForEveryPartAndRefusedKeys) {
    std::vector<TDxfEntity> E;
    AddLooseRect(E, "KARE", 0, 0, 40, 40);
    E.push_back(Circle("DAIRE", 100, 20, 15));
    const std::string In = Write("in.dxf", 4, E);
    // Filtering by layer and kind keeps the sheet frames out of the counts.
    const auto Count = [](const TDxfDrawing& D, const std::string& Layer, TDxfEntityKind Kind) {
        return std::count_if(D.Entities.begin(), D.Entities.end(),
                             [&](const TDxfEntity& X) { return X.Layer == Layer && X.Kind == Kind; });
    };
    struct TCase {
        std::string Copies;
        long Squares, Circles;
    };
    // Four squares fill a 100 mm sheet, so five spill onto a second one.
    for (const TCase& C : {TCase{"copies=KARE:5", 5, 1}, TCase{"copies=3", 3, 3}}) {
        SCOPED_TRACE(C.Copies);
        ASSERT_EQ(Run({"-nest", In, Path("out.dxf"), "sheet=100x100", "gap=1", "border=1", "time=1", "improve=no",
                       C.Copies}),
                  NestExitAllPlaced)
            << Err.str();
        const TDxfDrawing D = ReadDxfFile(Path("out.dxf"));
        // Each square is four loose lines, so five copies must give 20 lines, counted over both
        // sheets in the one file.
        EXPECT_EQ(Count(D, "KARE", dkLine), 4 * C.Squares);
        EXPECT_EQ(Count(D, "DAIRE", dkCircle), C.Circles);
    }
    // Removes the successful result, so that the listings below show whether a refused run wrote
    // anything.
    fs::remove(Path("out.dxf"));
    // An unknown layer, a count of zero and a fractional count.
    for (const std::string Bad : {"copies=YOK:2", "copies=KARE:0", "copies=2.5"}) {
        SCOPED_TRACE(Bad);
        EXPECT_EQ(Run({"-nest", In, Path("out.dxf"), "sheet=100x100", "time=1", "improve=no", Bad}), NestExitRefused);
        EXPECT_NE(Err.str().find("Hata: "), std::string::npos) << Err.str();
        EXPECT_EQ(Files(), std::vector<std::string>{"in.dxf"});
    }
}

// The summary counts the entities that were read for the nest: with layer= only that layer's.
TEST_F(DxfNestTest, ReadSummaryCountsTheNestedLayersEntities) {
    std::vector<TDxfEntity> E;
    AddLooseRect(E, "KARE", 0, 0, 40, 40);
    E.push_back(Circle("DAIRE", 100, 20, 15));
    E.push_back(Line("NOT", 200, 0, 230, 0));
    E.push_back(Line("NOT", 200, 10, 230, 10));
    const std::string In = Write("in.dxf", 4, E);
    struct TCase {
        std::vector<std::string> Layer;
        std::string Summary;
    };
    // Without a layer the count is 4 + 1 + 2 = 7, including the two open lines that belong to no
    // part; with a layer, parts and entities both shrink to that layer's.
    for (const TCase& C : {TCase{{}, "2 parça okundu (7 nesne, birim mm)."},
                           TCase{{"layer=KARE"}, "1 parça okundu (4 nesne, birim mm)."},
                           TCase{{"layer=DAIRE"}, "1 parça okundu (1 nesne, birim mm)."}}) {
        SCOPED_TRACE(C.Summary);
        std::vector<std::string> Params{"-nest", In, Path("out.dxf"), "sheet=300x300", "time=1", "improve=no"};
        // An empty list adds no argument, so the first case runs without any layer setting.
        Params.insert(Params.end(), C.Layer.begin(), C.Layer.end());
        ASSERT_EQ(Run(Params), NestExitAllPlaced) << Err.str();
        std::istringstream Lines(Out.str());
        std::string First;
        // The read summary has to be the very first line of the output, and the whole line is
        // compared, so extra text in it would fail too.
        std::getline(Lines, First);
        EXPECT_EQ(First, C.Summary) << Out.str();
        EXPECT_NE(Out.str().find(" levhayla yazıldı.\n" + Path("out.dxf") + "\n"), std::string::npos) << Out.str();
    }
}
