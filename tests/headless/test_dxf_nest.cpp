/*
 * Checks the way from a drawing to a nested result at two depths. Some tests hand entities
 * straight to BuildDxfParts and examine the parts, their sources and the left-out counts; others
 * write the entities to a file, run the command through RunHeadlessNest and judge its exit code,
 * messages and written files. Small helpers fill the entity vector that both ways start from, and
 * an entity's position in that vector is the identity the expectations use. The fixture gives a
 * test its own directory and two text streams; Write has to come before the Run that reads the
 * drawing, and messages have to be checked before the next Run clears them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "headless/uDxfNest.h"
#include "headless/uHeadlessNest.h"
#include "nesting/uNestEngine.h"
#include "geometry/uPolygon.h"
#include "platform/dxfdocument.h"
#include "platform/dxfgeometry.h"
#include "geometry/uTolerances.h"
#include "support/uText.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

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

// Starts from a circle and overwrites its kind and type name, so centre and radius are filled in
// one place. Angles are in degrees and run counterclockwise from A0 to A1.
TDxfEntity Arc(const std::string& Layer, double X, double Y, double R, double A0, double A1) {
    TDxfEntity E = Circle(Layer, X, Y, R);
    E.Kind = dkArc;
    E.TypeName = "ARC";
    E.StartAngle = A0;
    E.EndAngle = A1;
    return E;
}

// The zero beside each point leaves the sides straight, which the exact areas in the tests depend
// on. With Closed false the last point is not joined to the first, even when they nearly meet.
TDxfEntity Polyline(const std::string& Layer, std::vector<TPointD> Points, bool Closed) {
    TDxfEntity E;
    E.Kind = dkPolyline;
    E.TypeName = "LWPOLYLINE";
    E.Layer = Layer;
    E.Closed = Closed;
    for (const TPointD& P : Points) E.Vertices.push_back({P, 0});
    return E;
}

// A W x H rectangle of four loose lines at (X, Y).
void AddLooseRect(std::vector<TDxfEntity>& Out, const std::string& Layer, double X, double Y, double W, double H) {
    // Each line starts exactly where the one before ended, so the corners join without any
    // tolerance. A call adds four entities, which moves the positions of whatever is pushed later
    // by four.
    Out.push_back(Line(Layer, X, Y, X + W, Y));
    Out.push_back(Line(Layer, X + W, Y, X + W, Y + H));
    Out.push_back(Line(Layer, X + W, Y + H, X, Y + H));
    Out.push_back(Line(Layer, X, Y + H, X, Y));
}

// Shared state of the tests: a scratch directory that lives as long as one test, and the output of
// the latest Run only.
class DxfNestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time in separate
        // processes out of each other's directory.
        Dir = fs::temp_directory_path() / ("tessarant-dxfnest-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an aborted run under the same process id would put stray names into
        // Files(), so it is emptied before use.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

    // Writes the entities as DXF text and returns the full path, ready to be a Run parameter.
    // Units goes into the drawing unchanged: 4 is millimetres, 1 inches and 0 no unit.
    std::string Write(const std::string& Name, int Units, const std::vector<TDxfEntity>& Entities) {
        TDxfDrawing D;
        D.InsUnits = Units;
        D.Entities = Entities;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a caller passes its path to Run. Binary mode keeps line ends as
        // WriteDxfText made them.
        std::ofstream(Path(Name), std::ios::binary) << WriteDxfText(D);
        return Path(Name);
    }

    // Runs the command in this process and returns its exit code. Params start with -nest, the
    // input and the output path, followed by key=value settings.
    int Run(const std::vector<std::string>& Params) {
        // Without clearing, a message from an earlier call in the same test could satisfy a later
        // search.
        Out.str("");
        Err.str("");
        return RunHeadlessNest(Params, Out, Err);
    }

    // Lists bare file names, so tests can show both what was written and that nothing else was.
    // Directory iteration has no fixed order, hence the sort before comparing with literal lists.
    std::vector<std::string> Files() const {
        std::vector<std::string> F;
        for (const auto& E : fs::directory_iterator(Dir)) F.push_back(E.path().filename().string());
        std::sort(F.begin(), F.end());
        return F;
    }

    fs::path Dir;
    std::ostringstream Out, Err;
};

}  // namespace

// The expected numbers are positions in E: 0 to 4 the outline, 5 the circle, 6 to 9 the window, 10
// the island, 11 and 12 the engravings, 13 and 14 the notes, 15 the repeated edge, 16 and 17 the
// texts. An entity inserted in between shifts them.
TEST_F(DxfNestTest, LooseOutlinesBecomePartsWithHolesAndEngravings) {
    std::vector<TDxfEntity> E;
    // A plate of loose lines with rounded corner, a hole drawn as a circle, an island plate in a
    // slot-shaped hole, an engraving on the plate and a note line off every part.
    E.push_back(Line("KESIM", 0, 0, 90, 0));
    // Runs from 270 degrees at (90, 0) to 0 degrees at (100, 10), so its ends meet the lines
    // before and after it and the outline closes.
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
    // Runs the other way from the first drawing of this edge, so a duplicate has to be found
    // whatever its direction. The later copy, 15, is the one reported.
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
    // Stops the test on a wrong count, because the lines below index both parts and both sources.
    ASSERT_EQ(P.Parts.size(), 2u);
    EXPECT_EQ(P.Duplicates, std::vector<int>{15});
    EXPECT_EQ(P.LeftOutByLayer, (std::map<std::string, int>{{"NOT", 2}}));
    // The plate: outline, circle, window; the engraving travels with it.
    std::vector<int> Plate = P.Sources[0].Entities, Island = P.Sources[1].Entities;
    // Only which entities belong to a part matters here, not the order in which they were
    // gathered.
    std::sort(Plate.begin(), Plate.end());
    std::sort(Island.begin(), Island.end());
    EXPECT_EQ(Plate, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 16}));
    // Texts are counted apart from lines: the one at (200, 5) appears here, while LeftOutByLayer
    // stays at the two NOT lines.
    EXPECT_EQ(P.TextsLeftOutByLayer, (std::map<std::string, int>{{"GRAVUR", 1}}));
    EXPECT_EQ(Island, (std::vector<int>{10, 12}));
    // The rounded corner removes 100 - 25 pi and the circle 25 pi, so the pi terms cancel: 6000 -
    // 100 - 2000 = 3900. The tolerance of 0.5 allows for curves turned into short chords; the
    // island, 30 x 20 with straight sides, is held to 1e-6.
    const double PlateArea = 100 * 60 - (100 - 25 * M_PI) - M_PI * 25 - 50 * 40;
    EXPECT_NEAR(RegionArea(P.Parts[0].Geometry), PlateArea, 0.5);
    EXPECT_NEAR(RegionArea(P.Parts[1].Geometry), 600, 1e-6);
    EXPECT_EQ(P.Parts[0].OriginMM.X, 0);
    // The plate has an arc and a circle in its contours, the island only straight sides.
    EXPECT_FALSE(P.Parts[0].LinearContours);
    EXPECT_TRUE(P.Parts[1].LinearContours);
}

TEST_F(DxfNestTest, RefusalsNameLayerAndPositionAndWriteNothing) {
    struct TCase {
        std::vector<TDxfEntity> Entities;
        std::vector<std::string> Expected;
    };
    // The first case has one open line and so nothing to nest. The second has a contour, but a
    // disc 1200 mm across cannot go on a 500 x 500 sheet, and the message has to name its layer.
    const TCase Cases[] = {
        {{Line("KESIM", 0, 0, 10, 0)}, {"Çizimde kapalı kontur yok"}},
        {{Circle("KESIM", 0, 0, 600)}, {"Aktarılabilir nesting sonucu yok", "katman KESIM"}},
    };
    int Index = 0;
    for (const TCase& C : Cases) {
        const std::string In = Write("in" + std::to_string(Index++) + ".dxf", 4, C.Entities);
        // Taken after the input is written, so the comparison below fails if the refused run
        // leaves any new file behind. Inputs of earlier cases stay in the directory, which is why
        // they are numbered.
        const std::vector<std::string> Before = Files();
        EXPECT_EQ(Run({"-nest", In, Path("out.dxf"), "sheet=500x500", "time=1", "improve=no"}), NestExitRefused);
        for (const std::string& X : C.Expected) EXPECT_NE(Err.str().find(X), std::string::npos) << X << "\n" << Err.str();
        EXPECT_EQ(Files(), Before) << Err.str();
    }
}

TEST_F(DxfNestTest, JunctionsAndCrossingsThatWereRefusedBecomeTheirFaces) {
    // Once refused (three ends at one point, a contour crossing itself or another); now the faces the
    // lines enclose are the parts.
    struct TCase {
        const char* Name;
        std::vector<TDxfEntity> Entities;
        std::vector<double> Areas;  // of the parts, largest first
        std::map<std::string, int> LeftOut;
    };
    std::vector<TDxfEntity> Junction;
    AddLooseRect(Junction, "KESIM", 0, 0, 50, 50);
    Junction.push_back(Line("ORTA", 50, 50, 70, 80));  // a third end at the corner, leading nowhere
    std::vector<TDxfEntity> Crossing;
    AddLooseRect(Crossing, "KESIM", 0, 0, 50, 50);
    // The edge at x = 50 halves this rectangle. Its inner 10 x 10 comes out of the plate, 2500 -
    // 100 = 2400, and both halves are faces of their own, giving 2400, 100 and 100.
    Crossing.push_back(Polyline("DELIK", {{40, 20}, {60, 20}, {60, 30}, {40, 30}}, true));  // across the right edge
    // The bow tie's diagonals cross at (20, 20) and leave two triangles of base 40 and height 20,
    // 400 each. The 60 x 40 panel falls into four faces of 30 x 20. Only the line that encloses
    // nothing is left out.
    const std::vector<TCase> Cases = {
        {"a line leaving a corner", Junction, {2500}, {{"ORTA", 1}}},
        {"a bow tie", {Polyline("KESIM", {{0, 0}, {40, 40}, {40, 0}, {0, 40}}, true)}, {400, 400}, {}},
        {"a rectangle across an edge", Crossing, {2400, 100, 100}, {}},
        {"a panel cut in four by a cross",
         {Polyline("KESIM", {{0, 0}, {60, 0}, {60, 40}, {0, 40}}, true), Line("KESIM", 30, 0, 30, 40),
          Line("KESIM", 0, 20, 60, 20)},
         {600, 600, 600, 600},
         {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TDxfDrawing D;
        D.InsUnits = 4;
        D.Entities = C.Entities;
        const TDxfParts P = BuildDxfParts(D, 0.1, 0.01);
        std::vector<double> Areas;
        for (const TNestPart& Part : P.Parts) Areas.push_back(RegionArea(Part.Geometry));
        // Sorting through reverse iterators puts the largest first, matching the order of the
        // expected areas.
        std::sort(Areas.rbegin(), Areas.rend());
        // Has to hold before the loop, which uses one index for both lists.
        ASSERT_EQ(Areas.size(), C.Areas.size());
        for (std::size_t I = 0; I < Areas.size(); ++I) EXPECT_NEAR(Areas[I], C.Areas[I], 1e-6);
        EXPECT_EQ(P.LeftOutByLayer, C.LeftOut);
        EXPECT_TRUE(P.Duplicates.empty());
    }
}

TEST_F(DxfNestTest, AShortClosingLineIsKeptAndWritten) {
    // An open polyline 100 x 50 whose ends are 0.0112 mm apart (beyond join=0.01), closed by a line of
    // that length, with a round hole: one part with its hole, nothing drawn twice, and the short line
    // travels with it.
    std::vector<TDxfEntity> E = {Polyline("KESIM", {{0.0112, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}}, false),
                                 Line("KESIM", 0, 0, 0.0112, 0), Circle("DELIK", 50, 25, 10)};
    TDxfDrawing D;
    D.InsUnits = 4;
    D.Entities = E;
    const TDxfParts P = BuildDxfParts(D, 0.01, 0.01);
    ASSERT_EQ(P.Parts.size(), 1u);
    EXPECT_TRUE(P.Duplicates.empty());
    // One outline and one hole; the short line must not produce a contour of its own.
    EXPECT_EQ(P.Parts[0].Geometry.Contours.size(), 2u);
    EXPECT_NEAR(RegionArea(P.Parts[0].Geometry), 5000 - M_PI * 100, 0.5);
    std::vector<int> Entities = P.Sources[0].Entities;
    std::sort(Entities.begin(), Entities.end());
    EXPECT_EQ(Entities, (std::vector<int>{0, 1, 2}));
    // An empty Outline means the part is written from its source entities, which is what keeps the
    // short line and the true circle in the output.
    EXPECT_TRUE(P.Sources[0].Outline.empty());

    ASSERT_EQ(Run({"-nest", Write("in.dxf", 4, E), Path("out.dxf"), "sheet=200x200", "time=1", "improve=no"}),
              NestExitAllPlaced)
        << Err.str();
    EXPECT_EQ(Out.str().find("tekrar nesne"), std::string::npos) << Out.str();
    const TDxfDrawing R = ReadDxfFile(Path("out.dxf"));
    int Short = 0, Holes = 0;
    for (const TDxfEntity& X : R.Entities) {
        // Found by length, since placing may move or turn the line but not stretch it. The
        // comparison adds 1 or 0, and a total of exactly 1 rules out both a lost and a doubled
        // line.
        Short += X.Kind == dkLine && X.Layer == "KESIM" && std::fabs(PointDistance(X.P1, X.P2) - 0.0112) < 1e-9;
        Holes += X.Kind == dkCircle && X.Layer == "DELIK";
    }
    EXPECT_EQ(Short, 1);
    EXPECT_EQ(Holes, 1);
}

TEST_F(DxfNestTest, BranchingEngravingsTravelWithTheirPlate) {
    // A plate of loose lines with a branching engraving (three ends at one point) on layer GRAVUR and a
    // closed mark with a branch on a layer named Engraving: marks never bound a part, so the square mark
    // is no hole, and everything nests as one plate.
    std::vector<TDxfEntity> E;
    AddLooseRect(E, "KESIM", 0, 0, 80, 60);
    E.push_back(Line("GRAVUR", 20, 20, 30, 30));
    E.push_back(Line("GRAVUR", 30, 30, 40, 20));
    E.push_back(Line("GRAVUR", 30, 30, 30, 45));
    E.push_back(Polyline("Engraving", {{50, 10}, {70, 10}, {70, 30}, {50, 30}}, true));
    E.push_back(Line("Engraving", 60, 30, 60, 50));
    TDxfDrawing D;
    D.InsUnits = 4;
    D.Entities = E;
    const TDxfParts P = BuildDxfParts(D, 0.1, 0.01);
    ASSERT_EQ(P.Parts.size(), 1u);
    // The full 80 x 60. Had the 20 x 20 mark been taken for a hole, this would be 4400.
    EXPECT_NEAR(RegionArea(P.Parts[0].Geometry), 4800, 1e-6);
    EXPECT_EQ(P.Parts[0].Geometry.Contours.size(), 1u);
    std::vector<int> Entities = P.Sources[0].Entities;
    std::sort(Entities.begin(), Entities.end());
    EXPECT_EQ(Entities, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(P.LeftOutByLayer.empty());

    ASSERT_EQ(Run({"-nest", Write("in.dxf", 4, E), Path("out.dxf"), "sheet=200x200", "copies=2", "time=1",
                   "improve=no"}),
              NestExitAllPlaced)
        << Err.str();
    const TDxfDrawing R = ReadDxfFile(Path("out.dxf"));
    std::map<std::string, int> Count;
    for (const TDxfEntity& X : R.Entities) ++Count[X.Layer + " " + X.TypeName];
    // Two copies double the plate's 4 edges, 3 engraving lines, 1 mark and 1 branch, while the
    // single frame shows that both copies share one sheet.
    EXPECT_EQ(Count, (std::map<std::string, int>{{"KESIM LINE", 8},
                                                 {"GRAVUR LINE", 6},
                                                 {"Engraving LINE", 2},
                                                 {"Engraving LWPOLYLINE", 2},
                                                 {std::string(DxfFrameLayerName) + " LWPOLYLINE", 1}}));
}

TEST_F(DxfNestTest, LayoutsWithCommonCutLinesBecomeSeparatePartsWrittenAsOutlines) {
    // A 60 x 40 closed polyline split by a line at x = 30, whose right half a line from it (a
    // T-junction) splits again: three parts. And a disc of its own beside them.
    std::vector<TDxfEntity> E = {Polyline("KESIM", {{0, 0}, {60, 0}, {60, 40}, {0, 40}}, true),
                                 Line("KESIM", 30, 0, 30, 40), Line("KESIM", 30, 20, 60, 20),
                                 Circle("KESIM", 100, 20, 10), Line("GRAVUR", 5, 5, 20, 5)};
    TDxfDrawing D;
    D.InsUnits = 4;
    D.Entities = E;
    const TDxfParts P = BuildDxfParts(D, 0.01, 0.01);
    ASSERT_EQ(P.Parts.size(), 4u);
    std::vector<double> Areas;
    int Outlined = 0;
    for (std::size_t I = 0; I < P.Parts.size(); ++I) {
        // The order of the parts is not assumed; the area tells them apart: 30 x 40 = 1200 on the
        // left, 30 x 20 = 600 twice on the right, and the disc as the rest.
        const double A = RegionArea(P.Parts[I].Geometry);
        Areas.push_back(A);
        const TDxfPartSource& S = P.Sources[I];
        if (std::fabs(A - 1200) < 1e-6) {
            // The left part: its outline and the engraving on it.
            EXPECT_EQ(S.Outline.size(), 1u);
            EXPECT_EQ(S.Entities, std::vector<int>{4});
        } else if (std::fabs(A - 600) < 1e-6) {
            // The lines around these faces also bound their neighbours, so no entity can be handed
            // to one part; the outline carries the shape and the entity list stays empty.
            EXPECT_EQ(S.Outline.size(), 1u);
            EXPECT_TRUE(S.Entities.empty());
        } else {
            // The disc shares no line with another part, so it keeps its own circle, entity 3, and
            // needs no outline.
            EXPECT_TRUE(S.Outline.empty());
            EXPECT_EQ(S.Entities, std::vector<int>{3});
        }
        Outlined += !S.Outline.empty();
    }
    std::sort(Areas.begin(), Areas.end());
    EXPECT_NEAR(Areas[0], 100 * M_PI, 0.5);
    EXPECT_NEAR(Areas[1], 600, 1e-6);
    EXPECT_NEAR(Areas[2], 600, 1e-6);
    EXPECT_NEAR(Areas[3], 1200, 1e-6);
    EXPECT_EQ(Outlined, 3);

    // Each outline is written where its part was placed.
    TNestSettings S = DefaultNestSettings();
    S.SheetWidth = 150;
    S.SheetHeight = 100;
    S.Clearance = 3;
    S.BorderGap = 2;
    S.TimeLimitSeconds = 1;
    const TNestResult R = CalculateNest(P.Parts, S);
    ASSERT_EQ(R.Placements.size(), 4u);
    // This local Out holds drawings and hides the fixture's text stream of the same name until the
    // test ends.
    const std::vector<TDxfDrawing> Out = BuildDxfResult(P, R, false);
    ASSERT_EQ(Out.size(), 1u);
    std::vector<std::vector<TPointD>> Written;
    // The disc is on KESIM too but is not a polyline, so only the three outlines are collected.
    for (const TDxfEntity& X : Out[0].Entities)
        if (X.Kind == dkPolyline && X.Layer == "KESIM") {
            EXPECT_TRUE(X.Closed);
            std::vector<TPointD> Points;
            for (const TDxfVertex& V : X.Vertices) Points.push_back(V.P);
            Written.push_back(Points);
        }
    ASSERT_EQ(Written.size(), 3u);
    int Matched = 0;
    for (const TNestPlacement& Pl : R.Placements) {
        // A placement leads to its part and the part to its source through SourceIndex. The disc
        // has no outline to compare and is skipped.
        if (P.Sources[static_cast<std::size_t>(P.Parts[static_cast<std::size_t>(Pl.PartIndex)].SourceIndex)].Outline.empty())
            continue;
        ASSERT_EQ(Pl.Geometry.Contours.size(), 1u);
        const std::vector<TPointD>& Placed = Pl.Geometry.Contours[0].Polygon.Points;
        for (const std::vector<TPointD>& W : Written) {
            if (W.size() != Placed.size()) continue;
            bool Same = true;
            // Compares the two as sets of points: each written point needs a placed point within
            // 1e-6. Start point and direction of the outline therefore do not matter, only
            // position and shape.
            for (const TPointD& Q : W) {
                double Best = INFINITY;
                for (const TPointD& Z : Placed) Best = std::min(Best, PointDistance(Q, Z));
                Same = Same && Best < 1e-6;
            }
            Matched += Same;
        }
    }
    // The two 600 parts have the same shape but lie in different places, so an outline written at
    // the wrong one of them would not be counted.
    EXPECT_EQ(Matched, 3);
}

// Holes touching the outline or each other at a point: GEOS gives one face whose rings touch, which a
// part cannot be; the face shrunk by a hair far below the tolerance keeps them apart, and it nests.
TEST_F(DxfNestTest, OutlinesTouchingAtAPointAreKeptApartAndNest) {
    std::vector<TDxfEntity> E;
    // The plates are 40 wide at a pitch of 50, so they stay clear of each other. Each diamond hole
    // has a corner at (X + 20, 0), right on the plate's bottom edge.
    for (int I = 0; I < 23; ++I) {
        const double X = I * 50.0;
        E.push_back(Polyline("KESIM", {{X, 0}, {X + 40, 0}, {X + 40, 30}, {X, 30}}, true));
        E.push_back(Polyline("DELIK", {{X + 20, 0}, {X + 25, 5}, {X + 20, 10}, {X + 15, 5}}, true));
    }
    // A plain disc as the 24th part, which needs no repair: the message below must count 23, not
    // 24.
    E.push_back(Circle("KESIM", 0, 100, 10));
    const std::string In = Write("in.dxf", 4, E);
    EXPECT_EQ(Run({"-nest", In, Path("out.dxf"), "sheet=2000x2000", "time=1", "improve=no"}), NestExitAllPlaced)
        << Err.str();
    EXPECT_NE(Out.str().find("24 parça okundu"), std::string::npos) << Out.str();
    EXPECT_NE(Out.str().find(FormatText(DefectsRepairedFormat, 23)), std::string::npos) << Out.str();
    const TDxfParts Plates = BuildDxfParts(ReadDxfFile(In), 0.1, DefaultJoinToleranceMM);
    ASSERT_EQ(Plates.Parts.size(), 24u);
    for (const TNestPart& P : Plates.Parts) {
        // Only the plates have a second contour, so this passes over the disc. A diamond with
        // diagonals of 10 takes 50 from the plate's 1200.
        if (P.Geometry.Contours.size() > 1) {
            EXPECT_NEAR(RegionArea(P.Geometry), 1200.0 - 50.0, 0.01);
        }
    }

    // Two square holes meeting at a corner.
    const std::string Touch = Write("touch.dxf", 4,
                                    {Polyline("KESIM", {{0, 0}, {50, 0}, {50, 50}, {0, 50}}, true),
                                     Polyline("DELIK", {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true),
                                     Polyline("DELIK", {{20, 20}, {30, 20}, {30, 30}, {20, 30}}, true)});
    const TDxfParts Plate = BuildDxfParts(ReadDxfFile(Touch), 0.1, DefaultJoinToleranceMM);
    ASSERT_EQ(Plate.Parts.size(), 1u);
    // 280 is the length of the contours: 200 around the plate and 40 around each of the two holes.
    EXPECT_NEAR(RegionArea(Plate.Parts[0].Geometry), 2500.0 - 200.0, 280 * TouchSeparationMM + 0.001);  // the hair times the outlines
    EXPECT_EQ(Run({"-nest", Touch, Path("out.dxf"), "time=1", "improve=no"}), NestExitAllPlaced) << Err.str();
}

TEST_F(DxfNestTest, InchDrawingNestsOnMillimetreSheetsOnePerFile) {
    // Three 3 x 3 inch plates with a hole each: one fits on a 100 x 100 mm sheet at a time.
    std::vector<TDxfEntity> E;
    // A pitch of 5 inches leaves 2 inches between the plates in the drawing.
    for (int I = 0; I < 3; ++I) {
        AddLooseRect(E, "KESIM", I * 5.0, 0, 3, 3);
        E.push_back(Circle("DELIK", I * 5.0 + 1.5, 1.5, 0.5));
    }
    const std::string In = Write("plates.dxf", 1, E);
    // A plate is 76.2 mm wide and the 5 mm borders leave 90 mm of the sheet, so a second one
    // cannot fit beside it and three sheets are needed.
    ASSERT_EQ(Run({"-nest", In, Path("out.dxf"), "sheet=100x100", "gap=2", "border=5", "per-sheet=yes", "time=1",
                   "improve=no"}),
              NestExitAllPlaced)
        << Err.str();
    // With per-sheet=yes the files are numbered from 1, and no plain out.dxf appears beside them.
    EXPECT_EQ(Files(), (std::vector<std::string>{"out-1.dxf", "out-2.dxf", "out-3.dxf", "plates.dxf"}));
    for (int S = 1; S <= 3; ++S) {
        const TDxfDrawing D = ReadDxfFile(Path("out-" + std::to_string(S) + ".dxf"));
        // The result keeps the drawing's inches although the sheet was given in millimetres, so
        // the limits below are divided by 25.4.
        EXPECT_EQ(D.InsUnits, 1);
        int Lines = 0, Circles = 0, Frames = 0;
        TBoundsD Box;
        for (const TDxfEntity& X : D.Entities) {
            if (X.Layer == DxfFrameLayerName) {
                ++Frames;
                // The frame is the sheet at the origin, in inches.
                EXPECT_NEAR(X.Vertices[2].P.X, 100 / 25.4, 1e-9);
                EXPECT_NEAR(X.Vertices[2].P.Y, 100 / 25.4, 1e-9);
                continue;
            }
            Lines += X.Kind == dkLine;
            Circles += X.Kind == dkCircle;
            // Flattening gives lines and circles alike as points for the bounding box.
            const TPolygonD P = FlattenDxfEntity(X, 1e-4);
            for (const TPointD& Q : P.Points) {
                // Until Valid is set the box takes the point as it is, so its starting values
                // never enter the result.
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
        EXPECT_NEAR(Box.MaxY - Box.MinY, 3, 1e-9);
        // The border in inches: 5 / 25.4 is about 0.197 and 95 / 25.4 about 3.740. The 1e-9 only
        // absorbs rounding.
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
    // Squares of 80 on a 100 x 100 sheet go one to a sheet, so the run would need x-1.dxf, x-2.dxf
    // and x-3.dxf.
    for (int I = 0; I < 3; ++I) AddLooseRect(E, "KESIM", I * 100.0, 0, 80, 80);
    const std::string In = Write("x-2.dxf", 4, E);
    std::ifstream Before(In, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string Text((std::istreambuf_iterator<char>(Before)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Run({"-nest", In, Path("x.dxf"), "sheet=100x100", "gap=1", "border=1", "per-sheet=yes", "time=1",
                   "improve=no"}),
              NestExitRefused);
    EXPECT_NE(Err.str().find("girdi çiziminin üzerine yazılmaz"), std::string::npos) << Err.str();
    // x-1.dxf must be absent as well: the clash on the second sheet has to stop the run before the
    // first sheet is written.
    EXPECT_EQ(Files(), std::vector<std::string>{"x-2.dxf"});
    std::ifstream After(In, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(After)), std::istreambuf_iterator<char>()), Text);
}

TEST_F(DxfNestTest, LeftoverPartsAreNamedAndTheRestWritten) {
    std::vector<TDxfEntity> E;
    AddLooseRect(E, "KESIM", 0, 0, 80, 80);
    E.push_back(Line("NOT", 200, 0, 300, 0));
    TDxfEntity Big = Circle("BUYUK", 500, 500, 300);
    E.push_back(Big);
    // Unit 0 leaves the drawing without a unit. That brings a warning on Err, but the nest still
    // goes ahead.
    const std::string In = Write("in.dxf", 0, E);
    ASSERT_EQ(Run({"-nest", In, Path("out.dxf"), "sheet=100x100", "gap=1", "border=1", "time=1", "improve=no"}),
              NestExitPartial)
        << Err.str();
    EXPECT_NE(Err.str().find("birimi verilmemiş"), std::string::npos);
    // The disc is 600 across and cannot fit, so it is named by its layer and its centre, while the
    // square is still written and the exit code says partial.
    EXPECT_NE(Err.str().find("katman BUYUK, 500, 500"), std::string::npos) << Err.str();
    EXPECT_NE(Out.str().find("1 açık çizgi hiçbir parçanın üzerinde değil, dışarıda bırakıldı (katman NOT)"),
              std::string::npos)
        << Out.str();
    const TDxfDrawing D = ReadDxfFile(Path("out.dxf"));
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
        // An SVG drawing's shapes arrive as closed polylines, and the vertex checks below rely on
        // that kind.
        ASSERT_EQ(E.Kind, dkPolyline);
        EXPECT_TRUE(E.Closed);
        // With border=7 on a 500 x 300 sheet, material may reach from 7 to 493 across and from 7
        // to 293 up.
        for (const TDxfVertex& V : E.Vertices) {
            EXPECT_GE(V.P.X, 7 - 1e-6);
            EXPECT_LE(V.P.X, 493 + 1e-6);
            EXPECT_GE(V.P.Y, 7 - 1e-6);
            EXPECT_LE(V.P.Y, 293 + 1e-6);
        }
        // The frame never gets here, so the number of entries can be compared with the summary and
        // the entries read back as parts.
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
    // The ending of the output name alone decides this refusal; the drawing itself would nest.
    EXPECT_EQ(Run({"-nest", Write("in.dxf", 4, E), Path("out.txt"), "time=1"}), NestExitRefused);
    EXPECT_NE(Err.str().find("DXF ya da SVG olarak yazılır"), std::string::npos) << Err.str();
    EXPECT_FALSE(fs::exists(Path("out.txt")));
}

TEST_F(DxfNestTest, SettingsOfTheDxfNestAreChecked) {
    THeadlessNestOptions O;
    // A decimal comma is accepted as well as a point.
    ApplyNestArgument("join=0,05", O);
    EXPECT_DOUBLE_EQ(O.JoinTolerance, 0.05);
    ApplyNestArgument("per-sheet=evet", O);
    EXPECT_TRUE(O.PerSheet);
    // A number out of range and a text that is no number raise the same settings error, while a
    // bad yes or no value raises the nest's own error type.
    EXPECT_THROW(ApplyNestArgument("join=2", O), ESettingsError);
    EXPECT_THROW(ApplyNestArgument("join=abc", O), ESettingsError);
    EXPECT_THROW(ApplyNestArgument("per-sheet=belki", O), EHeadlessNestError);
    // The sheet index counts from 0 and the file number from 1, so index 1 gives -2, placed before
    // the extension.
    EXPECT_EQ(PerSheetPath("a/b/out.dxf", 1), "a/b/out-2.dxf");
}

TEST_F(DxfNestTest, CopiesByLayerOrForEveryPartAndRefusedKeys) {
    std::vector<TDxfEntity> E;
    AddLooseRect(E, "KARE", 0, 0, 40, 40);
    E.push_back(Circle("DAIRE", 100, 20, 15));
    const std::string In = Write("in.dxf", 4, E);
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
        // A square is four loose lines, so five copies make 20.
        EXPECT_EQ(Count(D, "KARE", dkLine), 4 * C.Squares);
        EXPECT_EQ(Count(D, "DAIRE", dkCircle), C.Circles);
    }
    // The last good run left its result here; it has to go, or the file list after a refusal would
    // not be in.dxf alone.
    fs::remove(Path("out.dxf"));
    // A layer the drawing does not have, a count of zero and a fraction: each must be refused
    // before anything is written.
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
    // Open lines on no part are left out of the nest but still count as read: 4 + 1 + 2 = 7
    // without a layer setting.
    E.push_back(Line("NOT", 200, 0, 230, 0));
    E.push_back(Line("NOT", 200, 10, 230, 10));
    const std::string In = Write("in.dxf", 4, E);
    struct TCase {
        std::vector<std::string> Layer;
        std::string Summary;
    };
    // An empty list adds no setting, so the first case reads the drawing whole.
    for (const TCase& C : {TCase{{}, "2 parça okundu (7 nesne, birim mm)."},
                           TCase{{"layer=KARE"}, "1 parça okundu (4 nesne, birim mm)."},
                           TCase{{"layer=DAIRE"}, "1 parça okundu (1 nesne, birim mm)."}}) {
        SCOPED_TRACE(C.Summary);
        std::vector<std::string> Params{"-nest", In, Path("out.dxf"), "sheet=300x300", "time=1", "improve=no"};
        Params.insert(Params.end(), C.Layer.begin(), C.Layer.end());
        ASSERT_EQ(Run(Params), NestExitAllPlaced) << Err.str();
        std::istringstream Lines(Out.str());
        std::string First;
        // The read summary has to be the very first line of the output, so a notice printed ahead
        // of it would fail here.
        std::getline(Lines, First);
        EXPECT_EQ(First, C.Summary) << Out.str();
        EXPECT_NE(Out.str().find(" levhayla yazıldı.\n" + Path("out.dxf") + "\n"), std::string::npos) << Out.str();
    }
}
