/*
 * Checks the DXF reader, the writer, and the geometry code that moves entities and flattens them
 * to polygons. Small helpers assemble DXF text from group code and value pairs, and the fixture
 * writes it to a temporary file and reads it back through ReadDxfFile. Expected points, areas and
 * counts are worked out by hand, and refusals are recognised by fragments of their Turkish
 * messages. The later tests cover shapes that do not lie flat in the drawing plane, and the
 * budgets that stop drawings whose expansion or flattening would grow without bound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "geometry/uPolygon.h"
#include "platform/dxfdocument.h"
#include "platform/dxfgeometry.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

// A DXF text from group code / value pairs.
std::string Groups(const std::vector<std::pair<int, std::string>>& G) {
    // DXF text alternates a line with the group code and a line with its value, so {0, "LINE"}
    // becomes "0" and then "LINE". Pairs keep their order, which matters because a repeated code
    // such as 10 starts the next point.
    std::string T;
    for (const auto& [Code, Value] : G) T += std::to_string(Code) + "\n" + Value + "\n";
    return T;
}

// Wraps blocks and entities in the sections of a complete file. An empty Version, an empty Blocks
// or a negative Units leaves out that part, so tests can also produce files that do not state a
// version or a unit.
std::string Dxf(const std::string& Version, int Units, const std::string& Blocks, const std::string& Entities) {
    std::string T = Groups({{0, "SECTION"}, {2, "HEADER"}});
    if (!Version.empty()) T += Groups({{9, "$ACADVER"}, {1, Version}});
    if (Units >= 0) T += Groups({{9, "$INSUNITS"}, {70, std::to_string(Units)}});
    T += Groups({{0, "ENDSEC"}});
    if (!Blocks.empty()) T += Groups({{0, "SECTION"}, {2, "BLOCKS"}}) + Blocks + Groups({{0, "ENDSEC"}});
    T += Groups({{0, "SECTION"}, {2, "ENTITIES"}}) + Entities + Groups({{0, "ENDSEC"}, {0, "EOF"}});
    return T;
}

// std::to_string writes six decimals, so coordinates passed in here should need no more than that.
std::string LineG(const std::string& Layer, double X1, double Y1, double X2, double Y2) {
    return Groups({{0, "LINE"}, {8, Layer}, {10, std::to_string(X1)}, {20, std::to_string(Y1)}, {30, "0"},
                   {11, std::to_string(X2)}, {21, std::to_string(Y2)}, {31, "0"}});
}

// Gives each test a directory of its own, removed again in TearDown, which also runs after a
// failed assertion.
class DxfDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep parallel runs and neighbouring tests apart;
        // leftovers under the same name are cleared before use.
        Dir = fs::temp_directory_path() / ("tessarant-dxf-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    TDxfDrawing Read(const std::string& Text) {
        const std::string Path = (Dir / "in.dxf").string();
        // Binary mode keeps the bytes as the test wrote them, and the temporary stream closes the
        // file before it is read on the next line.
        std::ofstream(Path, std::ios::binary) << Text;
        return ReadDxfFile(Path);
    }
    // Returns the refusal's message, or "no error" when reading succeeds. Only EDxfError is
    // caught, so an exception of another type fails the test instead of passing for a refusal.
    std::string ReadError(const std::string& Text) {
        try {
            Read(Text);
        } catch (const EDxfError& E) {
            return E.Message();
        }
        return "no error";
    }

    fs::path Dir;
};

// Allows 1e-9 on each axis, enough for rounding in turns and scalings but far below any real
// displacement.
void ExpectPoint(const TPointD& P, double X, double Y, const std::string& What) {
    EXPECT_NEAR(P.X, X, 1e-9) << What;
    EXPECT_NEAR(P.Y, Y, 1e-9) << What;
}

}  // namespace

TEST_F(DxfDocumentTest, ReadsEntitiesWithTheirLayersAndExactParameters) {
    const std::string Entities =
        LineG("KESIM", 0, 0, 10, 0) +
        Groups({{0, "ARC"}, {8, "KESIM"}, {10, "5"}, {20, "5"}, {30, "0"}, {40, "2.5"}, {50, "30"}, {51, "120"}}) +
        Groups({{0, "CIRCLE"}, {8, "DELIK"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "0.75"}}) +
        Groups({{0, "ELLIPSE"}, {100, "AcDbEntity"}, {8, "DELIK"}, {100, "AcDbEllipse"}, {10, "3"}, {20, "4"},
                {30, "0"}, {11, "2"}, {21, "0"}, {31, "0"}, {40, "0.5"}, {41, "0"}, {42, "3.14159265358979"}}) +
        Groups({{0, "LWPOLYLINE"}, {100, "AcDbEntity"}, {8, "KESIM"}, {100, "AcDbPolyline"}, {90, "3"}, {70, "1"},
                {10, "0"}, {20, "0"}, {42, "1"}, {10, "4"}, {20, "0"}, {10, "4"}, {20, "3"}}) +
        Groups({{0, "SPLINE"}, {100, "AcDbEntity"}, {8, "KESIM"}, {100, "AcDbSpline"}, {70, "8"}, {71, "2"},
                {72, "6"}, {73, "3"}, {74, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},
                {10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {10, "2"}, {20, "0"}, {30, "0"}}) +
        Groups({{0, "TEXT"}, {8, "NOT"}, {10, "3"}, {20, "4"}, {30, "0"}, {40, "1.5"}, {1, "yazı"}, {50, "30"}}) +
        Groups({{0, "POINT"}, {8, "NOT"}, {10, "0"}, {20, "0"}, {30, "0"}});
    const TDxfDrawing D = Read(Dxf("AC1015", 4, "", Entities));
    EXPECT_EQ(D.Version, "AC1015");
    EXPECT_EQ(D.InsUnits, 4);
    // Eight entities are in the text. The POINT is not kept but counted under Skipped, checked
    // further down, and the other seven keep their order in the file.
    ASSERT_EQ(D.Entities.size(), 7u);
    EXPECT_EQ(D.Entities[0].Kind, dkLine);
    EXPECT_EQ(D.Entities[0].Layer, "KESIM");
    ExpectPoint(D.Entities[0].P2, 10, 0, "line end");
    const TDxfEntity& Arc = D.Entities[1];
    EXPECT_EQ(Arc.Kind, dkArc);
    EXPECT_DOUBLE_EQ(Arc.Radius, 2.5);
    // Arc angles are kept in degrees, as they stand in the file, while the ellipse's parameters
    // below are in radians: its end is compared with pi.
    EXPECT_DOUBLE_EQ(Arc.StartAngle, 30);
    EXPECT_DOUBLE_EQ(Arc.EndAngle, 120);
    EXPECT_EQ(D.Entities[2].Kind, dkCircle);
    EXPECT_EQ(D.Entities[2].Layer, "DELIK");
    const TDxfEntity& El = D.Entities[3];
    EXPECT_EQ(El.Kind, dkEllipse);
    // The major axis is a vector from the centre, so (2, 0) puts its end at (5, 4); the ratio of
    // 0.5 makes the minor half axis 1.
    ExpectPoint(El.MajorAxis, 2, 0, "ellipse axis");
    EXPECT_DOUBLE_EQ(El.Ratio, 0.5);
    EXPECT_NEAR(El.EndParam, M_PI, 1e-12);
    const TDxfEntity& Pl = D.Entities[4];
    ASSERT_EQ(Pl.Kind, dkPolyline);
    EXPECT_TRUE(Pl.Closed);
    ASSERT_EQ(Pl.Vertices.size(), 3u);
    // A bulge is the tangent of a quarter of the arc's angle, so 1 stands for a half circle on the
    // edge that leaves this vertex.
    EXPECT_DOUBLE_EQ(Pl.Vertices[0].Bulge, 1.0);
    const TDxfEntity& Sp = D.Entities[5];
    ASSERT_EQ(Sp.Kind, dkSpline);
    EXPECT_EQ(Sp.Degree, 2);
    // A spline needs as many knots as control points plus degree plus one: 3 + 2 + 1 = 6.
    EXPECT_EQ(Sp.Knots.size(), 6u);
    EXPECT_EQ(Sp.ControlPoints.size(), 3u);
    const TDxfEntity& Tx = D.Entities[6];
    ASSERT_EQ(Tx.Kind, dkText);
    EXPECT_EQ(Tx.Text, "yazı");
    EXPECT_DOUBLE_EQ(Tx.Height, 1.5);
    EXPECT_NEAR(Tx.TextAngle, 30, 1e-12);
    ExpectPoint(Tx.P1, 3, 4, "text");
    EXPECT_EQ(D.Skipped.at("POINT"), 1);

    // Flattened: the half circle bulge from (0,0) to (4,0) lies below the chord (counter-clockwise).
    const TPolygonD P = FlattenDxfEntity(Pl, 0.001);
    // The closed flag must survive, because the area below counts the edge back from the last
    // point to the first.
    EXPECT_TRUE(P.Closed);
    // The triangle (0,0), (4,0), (4,3) has area 6, and the half disc of radius 2 adds 2 * pi,
    // about 12.28 in all. The absolute value makes the check independent of the winding direction.
    EXPECT_NEAR(std::fabs(PolygonSignedArea(P)), 6 + M_PI * 4 / 2, 0.01);
    // The quadratic spline's middle is (1, 1): half way to its middle control point.
    const TPolygonD S = FlattenDxfEntity(Sp, 0.0001);
    double Top = 0;
    // Takes the highest flattened point as the curve's peak; with the fine tolerance above, one
    // must come within 0.0001 of it.
    for (const TPointD& Q : S.Points) Top = std::max(Top, Q.Y);
    EXPECT_NEAR(Top, 1.0, 0.0001);
    ExpectPoint(S.Points.front(), 0, 0, "spline start");
    ExpectPoint(S.Points.back(), 2, 0, "spline end");
}

TEST_F(DxfDocumentTest, ReadsTwoDimensionalPolylinesOfVertexEntities) {
    // An R12 POLYLINE: its vertices are VERTEX entities up to SEQEND, one edge bulged to a quarter circle.
    const std::string Bulge = std::to_string(std::tan(M_PI / 8));
    // The bulge 0.414214 on the second vertex turns the edge from (40, 0) to (50, 10) into a
    // quarter circle centred at (40, 10). A LINE follows SEQEND to show that the reader leaves the
    // vertex list again.
    const std::string Entities =
        Groups({{0, "POLYLINE"}, {8, "KESIM"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "1"}}) +
        Groups({{0, "VERTEX"}, {8, "KESIM"}, {10, "0"}, {20, "0"}, {30, "0"}}) +
        Groups({{0, "VERTEX"}, {8, "KESIM"}, {10, "40"}, {20, "0"}, {30, "0"}, {42, Bulge}}) +
        Groups({{0, "VERTEX"}, {8, "KESIM"}, {10, "50"}, {20, "10"}, {30, "0"}}) +
        Groups({{0, "VERTEX"}, {8, "KESIM"}, {10, "0"}, {20, "10"}, {30, "0"}}) + Groups({{0, "SEQEND"}, {8, "KESIM"}}) +
        LineG("KESIM", 0, 20, 5, 20);
    const TDxfDrawing D = Read(Dxf("AC1009", -1, "", Entities));
    // The vertices and the SEQEND are folded into the polyline, which leaves two entities.
    ASSERT_EQ(D.Entities.size(), 2u);
    const TDxfEntity& P = D.Entities[0];
    EXPECT_EQ(P.TypeName, "POLYLINE");
    ASSERT_EQ(P.Kind, dkPolyline);
    EXPECT_TRUE(P.Closed);
    ASSERT_EQ(P.Vertices.size(), 4u);
    // The bulge went through text with six decimals, hence the wider tolerance.
    EXPECT_NEAR(P.Vertices[1].Bulge, std::tan(M_PI / 8), 1e-6);
    // 40 x 10 with a 10 x 10 corner square, of which the quarter circle keeps pi * 100 / 4.
    EXPECT_NEAR(std::fabs(PolygonSignedArea(FlattenDxfEntity(P, 0.0001))), 400 + 25 * M_PI, 0.01);
    EXPECT_EQ(D.Entities[1].Kind, dkLine);
    // The helper was given -1 and wrote no unit, and the reader must tell this apart from a unit
    // that was stated.
    EXPECT_FALSE(D.InsUnitsGiven);
}

TEST_F(DxfDocumentTest, BlocksAreExpandedWithScaleRotationNestingAndLayerZero) {
    // INNER: a line on layer 0 and a circle on its own layer. OUTER holds INNER turned by 90 degrees.
    const std::string Blocks =
        Groups({{0, "BLOCK"}, {8, "0"}, {2, "INNER"}, {70, "0"}, {10, "1"}, {20, "0"}, {30, "0"}, {3, "INNER"}}) +
        LineG("0", 1, 0, 3, 0) +
        Groups({{0, "CIRCLE"}, {8, "DELIK"}, {10, "1"}, {20, "1"}, {30, "0"}, {40, "0.5"}}) +
        Groups({{0, "ARC"}, {8, "KESIM"}, {10, "1"}, {20, "0"}, {30, "0"}, {40, "1"}, {50, "0"}, {51, "90"}}) +
        Groups({{0, "ENDBLK"}, {8, "0"}}) +
        Groups({{0, "BLOCK"}, {8, "0"}, {2, "OUTER"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, "OUTER"}}) +
        Groups({{0, "INSERT"}, {8, "0"}, {2, "INNER"}, {10, "0"}, {20, "0"}, {30, "0"}, {50, "90"}}) +
        Groups({{0, "ENDBLK"}, {8, "0"}});
    // OUTER at (10, 20), scaled by 2; then INNER once more, mirrored in X and scaled (-1, 3) at (0, 0).
    const std::string Entities =
        Groups({{0, "INSERT"}, {8, "PARCA"}, {2, "OUTER"}, {10, "10"}, {20, "20"}, {30, "0"}, {41, "2"}, {42, "2"}}) +
        Groups({{0, "INSERT"}, {8, "IKINCI"}, {2, "INNER"}, {10, "0"}, {20, "0"}, {30, "0"}, {41, "-1"}, {42, "3"}});
    const TDxfDrawing D = Read(Dxf("AC1015", 1, Blocks, Entities));
    // INNER holds three entities and is reached twice: once through OUTER and once directly.
    ASSERT_EQ(D.Entities.size(), 6u);
    // The line (1,0)-(3,0) in INNER's frame has its base at (1,0): (0,0)-(2,0), turned: (0,0)-(0,2),
    // scaled by 2 and moved: (10,20)-(10,24). Layer 0 takes the layer of the outermost INSERT.
    const TDxfEntity& L = D.Entities[0];
    EXPECT_EQ(L.Layer, "PARCA");
    // The names come from the outermost insert: Block says OUTER, though the line itself is drawn
    // in INNER.
    EXPECT_EQ(L.Block, "OUTER");
    EXPECT_EQ(L.InsertIndex, 0);
    ExpectPoint(L.P1, 10, 20, "line start");
    ExpectPoint(L.P2, 10, 24, "line end");
    // Centre (1, 1) less the base (1, 0) is (0, 1); turned it is (-1, 0), scaled (-2, 0), moved
    // (8, 20). The radius 0.5 doubles to 1, and a layer other than 0 is kept as it is.
    const TDxfEntity& C = D.Entities[1];
    EXPECT_EQ(C.Kind, dkCircle);
    EXPECT_EQ(C.Layer, "DELIK");
    ExpectPoint(C.Center, 8, 20, "circle centre");
    EXPECT_DOUBLE_EQ(C.Radius, 1.0);
    // Even scaling and a turn keep an arc an arc: the inner insert's 90 degrees are added to both
    // angles, and the radius doubles.
    const TDxfEntity& A = D.Entities[2];
    EXPECT_EQ(A.Kind, dkArc);
    EXPECT_NEAR(A.StartAngle, 90, 1e-9);
    EXPECT_NEAR(A.EndAngle, 180, 1e-9);
    EXPECT_DOUBLE_EQ(A.Radius, 2.0);
    // Unequal scaling with a mirror: the circle becomes an ellipse, the arc an elliptic arc whose ends
    // are the arc's ends moved.
    const TDxfEntity& C2 = D.Entities[4];
    EXPECT_EQ(C2.Layer, "DELIK");
    ASSERT_EQ(C2.Kind, dkEllipse);
    ExpectPoint(C2.Center, 0, 3, "ellipse centre");
    // The scale (-1, 3) stretches radius 0.5 to half axes of 0.5 and 1.5. The longer one becomes
    // the major axis, which leaves a ratio of 1/3.
    EXPECT_NEAR(std::hypot(C2.MajorAxis.X, C2.MajorAxis.Y), 1.5, 1e-9);
    EXPECT_NEAR(C2.Ratio, 1.0 / 3.0, 1e-9);
    const TDxfEntity& A2 = D.Entities[5];
    ASSERT_EQ(A2.Kind, dkEllipse);
    // Compared through its end points, because a mirror may reverse the direction of travel; the
    // check below accepts either order.
    const TPolygonD P = FlattenDxfEntity(A2, 0.0001);
    // Arc ends (2,0) and (1,1) in INNER, less the base (1,0): (1,0) and (0,1), scaled (-1,3): (-1,0), (0,3).
    const bool Forward = std::fabs(P.Points.front().X + 1) < 1e-9;
    ExpectPoint(Forward ? P.Points.front() : P.Points.back(), -1, 0, "elliptic arc end");
    ExpectPoint(Forward ? P.Points.back() : P.Points.front(), 0, 3, "elliptic arc end");
}

TEST_F(DxfDocumentTest, MirroredNormalIsReadAsAMirror) {
    // An arc with the normal (0, 0, -1): its object frame has X reversed.
    const TDxfDrawing D = Read(Dxf("AC1015", 4, "",
                                   Groups({{0, "ARC"}, {8, "K"}, {10, "5"}, {20, "0"}, {30, "0"}, {40, "1"},
                                           {210, "0"}, {220, "0"}, {230, "-1"}, {50, "0"}, {51, "90"}}) +
                                       LineG("K", 0, 0, 1, 1)));
    ASSERT_EQ(D.Entities.size(), 2u);
    // Flattened so that the test judges where the arc lies, not which angles are used to describe
    // it.
    const TPolygonD P = FlattenDxfEntity(D.Entities[0], 0.0001);
    // Object frame (5,0) radius 1 from 0 to 90 degrees: world centre (-5, 0), from (-6, 0) to (-5, 1).
    ExpectPoint(D.Entities[0].Center, -5, 0, "centre");
    // The minimum and maximum of the two ends are used because the mirrored arc may be stored
    // running either way.
    EXPECT_NEAR(std::min(P.Points.front().X, P.Points.back().X), -6, 1e-9);
    EXPECT_NEAR(std::max(P.Points.front().Y, P.Points.back().Y), 1, 1e-9);
    // The line after it keeps the ordinary normal.
    ExpectPoint(D.Entities[1].P2, 1, 1, "line");
}

TEST_F(DxfDocumentTest, RefusesWhatItCannotReadWithAClearMessage) {
    // Expected is a fragment the message must contain, so the wording around it may change freely.
    struct TCase {
        std::string Text;
        std::string Expected;
    };
    // A block that inserts itself would be expanded without end unless the reader notices that it
    // is already inside it.
    const std::string Self = Groups({{0, "BLOCK"}, {8, "0"}, {2, "LOOP"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}}) +
                             Groups({{0, "INSERT"}, {8, "K"}, {2, "LOOP"}, {10, "1"}, {20, "2"}, {30, "0"}}) +
                             Groups({{0, "ENDBLK"}, {8, "0"}});
    // The first cases are refused for the file as a whole, the later ones for an entity, named by
    // its type, layer and position. The binary case passes a length of 22 so that the zero byte
    // after the marker's text becomes part of the file.
    const TCase Cases[] = {
        {"merhaba dünya\n", "grup kodu bekleniyordu"},
        {"", "dosya boş"},
        {std::string("AutoCAD Binary DXF\r\n\x1a", 22) + "xx", "İkili (binary) DXF"},
        {Dxf("AC1006", 4, "", LineG("K", 0, 0, 1, 1)), "DXF sürümü desteklenmiyor (AC1006)"},
        {Dxf("AC1015", 3, "", LineG("K", 0, 0, 1, 1)), "birimi desteklenmiyor ($INSUNITS = 3)"},
        {Dxf("AC1015", 4, "", LineG("K", 0, 0, 1, 1)).substr(0, 120), "yarım"},
        {Dxf("AC1015", 4, Self, Groups({{0, "INSERT"}, {8, "K"}, {2, "LOOP"}, {10, "0"}, {20, "0"}, {30, "0"}})),
         "INSERT (katman K, blok LOOP, 1, 2): blok LOOP kendini içeriyor"},
        {Dxf("AC1015", 4, "", Groups({{0, "INSERT"}, {8, "K"}, {2, "YOK"}, {10, "3"}, {20, "4"}, {30, "0"}})),
         "INSERT (katman K, blok YOK, 3, 4): blok bulunamadı: YOK"},
        {Dxf("AC1015", 4, "", Groups({{0, "CIRCLE"}, {8, "DELIK"}, {10, "7"}, {20, "8"}, {30, "0"}, {40, "-1"}})),
         "CIRCLE (katman DELIK, 7, 8): yarıçap pozitif olmalıdır"},
        {Dxf("AC1015", 4, "",
             Groups({{0, "SPLINE"}, {8, "S"}, {70, "8"}, {71, "3"}, {72, "0"}, {73, "0"}, {74, "2"}, {11, "0"},
                     {21, "0"}, {31, "0"}, {11, "1"}, {21, "1"}, {31, "0"}})),
         "SPLINE (katman S, 0, 0): yalnız uydurma noktalarıyla"},
    };
    for (const TCase& C : Cases) EXPECT_NE(ReadError(C.Text).find(C.Expected), std::string::npos) << ReadError(C.Text);
    // The counter-check: the same wrapping with no entities reads without error, so the refusals
    // above come from what each case put in.
    EXPECT_NE(ReadError(Dxf("AC1015", 4, "", "")).find("no error"), std::string::npos);
}

// Covers five kinds of entity with values that are easy to lose on the way: a fraction without a
// finite decimal form, an arc across 0 degrees, bulges of both signs and unequal weights.
TEST_F(DxfDocumentTest, WrittenDrawingReadsBackTheSame) {
    TDxfDrawing D;
    D.InsUnits = 1;
    D.Layers = {{"KESIM", 1, "CONTINUOUS"}, {"DELIK", 3, "CONTINUOUS"}};
    TDxfEntity L;
    L.Kind = dkLine;
    L.Layer = "KESIM";
    L.P1 = {0.1, 0.2};
    // One third has to come back within 1e-9, so writing only six decimals would fail here.
    L.P2 = {1.0 / 3.0, 7.25};
    TDxfEntity A;
    A.Kind = dkArc;
    A.Layer = "KESIM";
    A.Center = {2, 3};
    A.Radius = 0.125;
    // Runs from 350 through 0 to 20, a sweep of 30 degrees; swapping or sorting the two angles
    // would give the other 330.
    A.StartAngle = 350;
    A.EndAngle = 20;
    TDxfEntity E;
    E.Kind = dkEllipse;
    E.Layer = "DELIK";
    E.Center = {1, 1};
    E.MajorAxis = {0, 2};
    E.Ratio = 0.25;
    E.StartParam = 1;
    E.EndParam = 4;
    TDxfEntity P;
    P.Kind = dkPolyline;
    P.Layer = "KESIM";
    P.Closed = true;
    // The last bulge belongs to the closing edge, from (2, 2) back to (0, 0), and its sign makes
    // that edge turn the opposite way to the first.
    P.Vertices = {{{0, 0}, 0.5}, {{2, 0}, 0}, {{2, 2}, -0.25}};
    TDxfEntity S;
    S.Kind = dkSpline;
    S.Layer = "KESIM";
    S.Degree = 2;
    S.Knots = {0, 0, 0, 1, 1, 1};
    S.ControlPoints = {{0, 0}, {1, 2}, {2, 0}};
    // Unequal weights make the spline rational; if they were dropped, the curve would be drawn
    // higher in the middle.
    S.Weights = {1, 0.5, 1};
    D.Entities = {L, A, E, P, S};
    const std::string Path = (Dir / "out.dxf").string();
    std::ofstream(Path, std::ios::binary) << WriteDxfText(D);
    const TDxfDrawing R = ReadDxfFile(Path);
    EXPECT_EQ(R.InsUnits, 1);
    // No version was set on the drawing, so this is the one the writer puts in by itself.
    EXPECT_EQ(R.Version, "AC1015");
    ASSERT_EQ(R.Entities.size(), 5u);
    for (std::size_t I = 0; I < 5; ++I) {
        EXPECT_EQ(R.Entities[I].Kind, D.Entities[I].Kind);
        EXPECT_EQ(R.Entities[I].Layer, D.Entities[I].Layer);
        // Compares the curves and not their fields: both are flattened with the same tolerance, so
        // the same curve must give as many points in the same places.
        const TPolygonD F1 = FlattenDxfEntity(D.Entities[I], 1e-4), F2 = FlattenDxfEntity(R.Entities[I], 1e-4);
        ASSERT_EQ(F1.Points.size(), F2.Points.size()) << I;
        for (std::size_t J = 0; J < F1.Points.size(); ++J) ExpectPoint(F2.Points[J], F1.Points[J].X, F1.Points[J].Y, "point");
    }
    // Weights and bulges are also compared directly, which names the lost value more clearly than
    // a shifted point does.
    EXPECT_EQ(R.Entities[4].Weights, S.Weights);
    EXPECT_DOUBLE_EQ(R.Entities[3].Vertices[2].Bulge, -0.25);
}

TEST(DxfGeometry, RigidMovesKeepEveryKindExactly) {
    // Each entity moved by a turn and a shift (and a mirror): its points are the source's points moved.
    std::vector<TDxfEntity> Entities(5);
    // The angles cross 0 on purpose: from 300 to 45 is a sweep of 105 degrees, and a turn must
    // keep that sweep.
    Entities[0].Kind = dkArc;
    Entities[0].Center = {1, 2};
    Entities[0].Radius = 3;
    Entities[0].StartAngle = 300;
    Entities[0].EndAngle = 45;
    Entities[1].Kind = dkEllipse;
    Entities[1].Center = {0, 1};
    Entities[1].MajorAxis = {2, 1};
    Entities[1].Ratio = 0.4;
    Entities[1].StartParam = 0.5;
    Entities[1].EndParam = 5.0;
    Entities[2].Kind = dkPolyline;
    // An open polyline with a shallow arc and, through the bulge of -1, a half circle the other
    // way round; a mirror has to flip both signs.
    Entities[2].Vertices = {{{0, 0}, 0.3}, {{4, 1}, -1}, {{5, 5}, 0}};
    Entities[3].Kind = dkSpline;
    Entities[3].Degree = 3;
    Entities[3].Knots = {0, 0, 0, 0, 1, 1, 1, 1};
    Entities[3].ControlPoints = {{0, 0}, {1, 3}, {3, -1}, {4, 2}};
    Entities[4].Kind = dkCircle;
    Entities[4].Center = {3, 3};
    Entities[4].Radius = 1;
    // Then applies the second step after the first, so the turn is about the origin and the shift
    // comes last. The third move contains a mirror, which reverses orientation where the other two
    // keep it.
    const TAffine Moves[] = {TAffine::Rotate(90).Then(TAffine::Translate(10, -3)),
                             TAffine::Rotate(37.5).Then(TAffine::Translate(0.25, 8)),
                             TAffine::Scale(-1, 1).Then(TAffine::Rotate(200))};
    // A text turns with its part and keeps its height.
    TDxfEntity Text;
    Text.Kind = dkText;
    Text.P1 = {1, 1};
    Text.Height = 2;
    Text.TextAngle = 15;
    const TDxfEntity Turned = TransformDxfEntity(Text, Moves[1]).front();
    // 15 + 37.5 degrees. Height and width factor stay because the move neither scales nor skews.
    EXPECT_NEAR(Turned.TextAngle, 52.5, 1e-9);
    EXPECT_NEAR(Turned.Height, 2, 1e-12);
    EXPECT_NEAR(Turned.WidthFactor, 1, 1e-12);
    ExpectPoint(Turned.P1, Moves[1].Apply(Text.P1).X, Moves[1].Apply(Text.P1).Y, "text");
    for (const TAffine& M : Moves)
        for (const TDxfEntity& E : Entities) {
            const auto Moved = TransformDxfEntity(E, M);
            ASSERT_EQ(Moved.size(), 1u);
            // Moves without unequal scaling must not change the kind; a circle that came back as
            // an ellipse would be caught here.
            EXPECT_EQ(Moved[0].Kind, E.Kind);
            const TPolygonD A = FlattenDxfEntity(E, 1e-5);
            const TPolygonD B = FlattenDxfEntity(Moved[0], 1e-5);
            // Same curve: the moved ends are the ends, every flattened point lies on the other curve.
            if (!A.Closed) {
                // Only open curves have ends to compare; a closed one may start at another point
                // after the move.
                const TPointD S = M.Apply(A.Points.front()), T = M.Apply(A.Points.back());
                // A moved curve may run the other way, as it can after a mirror, so the ends are
                // matched in whichever order fits the first one.
                const bool Same = PointDistance(S, B.Points.front()) < 1e-9;
                EXPECT_LT(PointDistance(Same ? S : T, B.Points.front()), 1e-9) << E.Kind;
                EXPECT_LT(PointDistance(Same ? T : S, B.Points.back()), 1e-9) << E.Kind;
            }
            // Each of the source's points is moved and measured against the nearest segment of the
            // moved entity's polygon. Comparing points one by one would not do, since the two may
            // be divided at different places.
            TPolygonD AM = A;
            for (TPointD& P : AM.Points) P = M.Apply(P);
            double Worst = 0;
            for (const TPointD& P : AM.Points) {
                double Best = 1e9;
                for (std::size_t I = 0; I + 1 < B.Points.size() + (B.Closed ? 1 : 0); ++I)
                    Best = std::min(Best, PointSegmentDistance(P, B.Points[I], B.Points[(I + 1) % B.Points.size()]));
                Worst = std::max(Worst, Best);
            }
            // Both polygons were flattened to 1e-5, so twice that leaves room for both deviations.
            EXPECT_LT(Worst, 2e-5) << "kind " << E.Kind;
        }
}

TEST_F(DxfDocumentTest, EntitiesNotDrawnFlatAreLeftOutAndCounted) {
    // A 3D polyline through two heights, meshes, a line rising from the sheet, a tilted insert and a
    // 3DFACE cannot be cut from a flat sheet; a 3D polyline at one height and a line drawn above the
    // sheet are flat. Block contents count once per insert; a block that is never inserted not at all.
    const std::string Tilt = "0.6";
    const std::string Blocks =
        Groups({{0, "BLOCK"}, {8, "0"}, {2, "B"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, "B"}}) +
        LineG("0", 0, 0, 1, 0) + Groups({{0, "POINT"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}}) +
        Groups({{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {210, Tilt}, {220, "0"}, {230, "0.8"}}) +
        Groups({{0, "ENDBLK"}, {8, "0"}}) +
        Groups({{0, "BLOCK"}, {8, "0"}, {2, "UNUSED"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, "UNUSED"}}) +
        Groups({{0, "3DFACE"}, {8, "0"}}) + Groups({{0, "ENDBLK"}, {8, "0"}});
    // Writes one VERTEX with its own height, the value that decides whether the polyline around it
    // counts as flat.
    auto Vertex = [](double X, double Y, double Z) {
        return Groups({{0, "VERTEX"}, {8, "K"}, {10, std::to_string(X)}, {20, std::to_string(Y)}, {30, std::to_string(Z)}, {70, "32"}});
    };
    const std::string Entities =
        // Flat: a line above the sheet, a 3D polyline at height 5.
        Groups({{0, "LINE"}, {8, "K"}, {10, "0"}, {20, "0"}, {30, "7"}, {11, "5"}, {21, "0"}, {31, "7"}}) +
        Groups({{0, "POLYLINE"}, {8, "K"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "9"}}) + Vertex(0, 0, 5) +
        Vertex(10, 0, 5) + Vertex(10, 10, 5) + Groups({{0, "SEQEND"}, {8, "K"}}) +
        // Not flat.
        Groups({{0, "LINE"}, {8, "K"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "5"}, {21, "0"}, {31, "2"}}) +
        Groups({{0, "POLYLINE"}, {8, "K"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "8"}}) + Vertex(0, 0, 0) +
        Vertex(10, 0, 1) + Groups({{0, "SEQEND"}, {8, "K"}}) +
        Groups({{0, "POLYLINE"}, {8, "K"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}, {210, "0"},
                {220, Tilt}, {230, "0.8"}}) +
        Vertex(0, 0, 0) + Vertex(10, 0, 0) + Groups({{0, "SEQEND"}, {8, "K"}}) +
        Groups({{0, "POLYLINE"}, {8, "K"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "64"}, {71, "3"}, {72, "1"}}) +
        Vertex(0, 0, 0) + Vertex(1, 0, 0) + Vertex(0, 1, 1) + Groups({{0, "SEQEND"}, {8, "K"}}) +
        Groups({{0, "POLYLINE"}, {8, "K"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "16"}, {71, "2"}, {72, "2"}}) +
        Vertex(0, 0, 0) + Vertex(1, 0, 1) + Vertex(0, 1, 2) + Vertex(1, 1, 0) + Groups({{0, "SEQEND"}, {8, "K"}}) +
        Groups({{0, "ARC"}, {8, "K"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {210, Tilt}, {220, "0"}, {230, "0.8"},
                {50, "0"}, {51, "90"}}) +
        Groups({{0, "LWPOLYLINE"}, {100, "AcDbEntity"}, {8, "K"}, {100, "AcDbPolyline"}, {90, "2"}, {70, "0"}, {10, "0"},
                {20, "0"}, {10, "4"}, {20, "0"}, {210, "0"}, {220, Tilt}, {230, "-0.8"}}) +
        Groups({{0, "3DFACE"}, {8, "K"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {12, "1"},
                {22, "1"}, {32, "1"}, {13, "1"}, {23, "1"}, {33, "1"}}) +
        // The block twice flat, once on a tilted plane.
        Groups({{0, "INSERT"}, {8, "K"}, {2, "B"}, {10, "20"}, {20, "0"}, {30, "0"}}) +
        Groups({{0, "INSERT"}, {8, "K"}, {2, "B"}, {10, "40"}, {20, "0"}, {30, "0"}}) +
        Groups({{0, "INSERT"}, {8, "K"}, {2, "B"}, {10, "60"}, {20, "0"}, {30, "0"}, {210, Tilt}, {220, "0"}, {230, "0.8"}});
    // The normals used for tilting, such as (0.6, 0, 0.8), have length 1, as 0.36 + 0.64 shows, so
    // tilting brings in no change of scale.
    const TDxfDrawing D = Read(Dxf("AC1015", 4, Blocks, Entities));
    // Cannot be cut: left out and counted.
    const std::map<std::string, int> Expected = {
        {"3DFACE", 1},
        {"POINT", 2},
        {"INSERT (eğik düzlemde)", 1},
        {"LINE (3B)", 1},
        {"POLYLINE (3B)", 1},
        {"POLYLINE (3B ağ)", 1},
        {"POLYLINE (çok yüzlü ağ)", 1},
    };
    // The whole map is compared, so an unexpected extra reason fails as well. POINT stands at 2
    // for the two flat inserts of B; the tilted insert counts once as itself and adds nothing for
    // its contents. The 3DFACE in the block that is never inserted is not counted.
    EXPECT_EQ(D.Skipped, Expected);
    // Tells the two sorts of skipped entity apart: a POINT is left out for another reason than not
    // being flat, while the other keys all describe shapes that cannot lie in the sheet.
    for (const auto& [Key, Count] : D.Skipped) EXPECT_EQ(DxfSkippedNotFlat(Key), Key != "POINT") << Key;
    // A flat shape on a tilted plane is read in that plane, as the part it draws really is.
    EXPECT_EQ(D.OwnPlane, (std::map<std::string, int>{{"ARC", 1}, {"CIRCLE", 2}, {"LWPOLYLINE", 1}, {"POLYLINE", 1}}));
    // The line above the sheet, the flat 3D polyline, the tilted polyline, arc and lightweight
    // polyline in their plane, and the block's line and circle twice.
    ASSERT_EQ(D.Entities.size(), 9u);
    EXPECT_EQ(D.Entities[0].Kind, dkLine);
    ExpectPoint(D.Entities[0].P2, 5, 0, "line above the sheet");
    ASSERT_EQ(D.Entities[1].Kind, dkPolyline);
    EXPECT_EQ(D.Entities[1].TypeName, "POLYLINE");
    ASSERT_EQ(D.Entities[1].Vertices.size(), 3u);
    ExpectPoint(D.Entities[1].Vertices[2].P, 10, 10, "3D polyline at one height");
    // The second vertex reads (10, 0), its coordinates within the tilted plane; a projection onto
    // the sheet could shorten lengths instead.
    ASSERT_EQ(D.Entities[2].Vertices.size(), 2u);
    ExpectPoint(D.Entities[2].Vertices[1].P, 10, 0, "tilted polyline in its plane");
    EXPECT_EQ(D.Entities[3].Kind, dkArc);
    EXPECT_DOUBLE_EQ(D.Entities[3].Radius, 1.0);
    // Each flat insert contributes a line and then a circle, so the lines stand at 5 and 7 with
    // the circles after them, and the line's start (0, 0) moves with its insert.
    ExpectPoint(D.Entities[5].P1, 20, 0, "first insert");
    ExpectPoint(D.Entities[7].P1, 40, 0, "second insert");
}

namespace {

// The base point is the origin, so coordinates in Body are used as written when the block is
// inserted.
std::string BlockG(const std::string& Name, const std::string& Body) {
    return Groups({{0, "BLOCK"}, {8, "0"}, {2, Name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, Name}}) + Body +
           Groups({{0, "ENDBLK"}, {8, "0"}});
}

// An INSERT of Block as an N x N array, Spacing apart.
std::string ArrayG(const std::string& Layer, const std::string& Block, int N, double Spacing) {
    // Codes 70 and 71 carry the column and row counts, 44 and 45 the spacing. N = 100 therefore
    // stands for 10,000 copies in one short entity, and nesting such blocks multiplies the counts.
    return Groups({{0, "INSERT"}, {8, Layer}, {2, Block}, {10, "0"}, {20, "0"}, {30, "0"}, {70, std::to_string(N)},
                   {71, std::to_string(N)}, {44, std::to_string(Spacing)}, {45, std::to_string(Spacing)}});
}

// Writes a closed outline. Bulges may be shorter than Points; the vertices beyond its end get no
// bulge and start straight edges.
std::string PolylineG(const std::string& Layer, const std::vector<std::pair<double, double>>& Points,
                      const std::vector<double>& Bulges = {}) {
    std::vector<std::pair<int, std::string>> G = {{0, "LWPOLYLINE"}, {100, "AcDbEntity"}, {8, Layer},
                                                  {100, "AcDbPolyline"}, {90, std::to_string(Points.size())},
                                                  {70, "1"}};
    char B[64];
    for (std::size_t I = 0; I < Points.size(); ++I) {
        // Seventeen significant digits let a double come back unchanged, and the longest such text
        // fits well within the 64 characters of the buffer.
        std::snprintf(B, sizeof B, "%.17g", Points[I].first);
        G.push_back({10, B});
        std::snprintf(B, sizeof B, "%.17g", Points[I].second);
        G.push_back({20, B});
        // Has to follow the coordinates of its own vertex, since the reader assigns a bulge to the
        // point read last.
        if (I < Bulges.size()) G.push_back({42, std::to_string(Bulges[I])});
    }
    return Groups(G);
}

// The last point stops one step short of the first, because the outlines made from it are closed
// by their flag.
std::vector<std::pair<double, double>> RoundPoints(int N, double R) {
    std::vector<std::pair<double, double>> P;
    for (int I = 0; I < N; ++I) P.push_back({R * std::cos(2 * M_PI * I / N), R * std::sin(2 * M_PI * I / N)});
    return P;
}

}  // namespace

// Drawings made to hang the reader or take all memory: each is refused as soon as its work crosses a
// budget, with the entity that crossed it and the budget named.
TEST_F(DxfDocumentTest, DrawingsBeyondTheWorkBudgetsAreRefusedNamingEntityAndBudget) {
    // Every fragment in Expected has to appear in the one message: first the entity that crossed
    // the limit, then the limit itself.
    struct TCase {
        const char* What;
        std::string Text;
        std::vector<std::string> Expected;
    };
    // Built from the reader's own constant and number format, so the test follows when the budget
    // is changed.
    const std::string Expansion = DxfCountText(DxfMaxExpansion) + " birimlik açılım sınırını aşıyor";
    // A well-formed cubic with 4 control points and 8 knots; its coordinates of 1e12 are the only
    // reason to refuse it.
    const std::string Spline = Groups({{0, "SPLINE"}, {100, "AcDbEntity"}, {8, "K"}, {100, "AcDbSpline"}, {70, "8"},
                                       {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"}, {40, "0"}, {40, "0"}, {40, "0"},
                                       {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"}, {10, "0"}, {20, "0"},
                                       {30, "0"}, {10, "1e12"}, {20, "0"}, {30, "0"}, {10, "1e12"}, {20, "1e12"},
                                       {30, "0"}, {10, "0"}, {20, "1e12"}, {30, "0"}});
    // Two cases turn on small sums. In inches, 40000 * 25.4 is 1,016,000 mm, just beyond the
    // million. The inserted circle is small in its block, but 999995 + 10 passes the limit once it
    // is placed, and the message gives that final position.
    const TCase Cases[] = {
        // Nothing is drawn, but 10^12 copies of empty blocks are made.
        {"empty block arrays",
         Dxf("AC1015", 4, BlockG("A", "") + BlockG("B", ArrayG("K", "A", 100, 1)) + BlockG("C", ArrayG("K", "B", 100, 1)),
             ArrayG("K", "C", 100, 1)),
         {"INSERT (katman K, blok A, 0, 0)", Expansion}},
        // 10^4 copies of a 3000-vertex polyline, arrayed 100 x 100 again.
        {"big polyline arrays",
         Dxf("AC1015", 4,
             BlockG("P", PolylineG("0", RoundPoints(3000, 10))) + BlockG("Q", ArrayG("L", "P", 100, 25)),
             ArrayG("K", "Q", 100, 2500)),
         {"LWPOLYLINE (katman L, blok Q, ", Expansion}},
        // Huge coordinates are refused when read, before anything is flattened.
        {"bulges 1e12 apart",
         Dxf("AC1015", 4, "", PolylineG("K", {{0, 0}, {1e12, 0}, {1e12, 1e12}, {0, 1e12}}, {1, 1, 1, 1})),
         {"LWPOLYLINE (katman K, 0, 0)", "±1.000.000 mm"}},
        {"spline at 1e12", Dxf("AC1015", 4, "", Spline), {"SPLINE (katman K, 0, 0)", "±1.000.000 mm"}},
        {"circle of radius 9e11",
         Dxf("AC1015", 4, "", Groups({{0, "CIRCLE"}, {8, "K"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "9e11"}})),
         {"CIRCLE (katman K, 0, 0)", "±1.000.000 mm"}},
        // A half circle of bulge 1 bulging 600 m past a chord that lies well inside the range.
        {"bulge reaching out of range",
         Dxf("AC1015", 4, "", PolylineG("K", {{0, 0}, {1.2e6, 0}, {0, 0.5}}, {1, 0, 0})),
         {"LWPOLYLINE (katman K, 0, 0)", "±1.000.000 mm"}},
        // In inches the range is 39370 units.
        {"inches", Dxf("AC1015", 1, "", LineG("K", 0, 0, 40000, 0)), {"LINE (katman K, 0, 0)", "±1.000.000 mm"}},
        // The range holds after the block's transform too.
        {"moved out by its insert",
         Dxf("AC1015", 4, BlockG("R", Groups({{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "10"}})),
             Groups({{0, "INSERT"}, {8, "K"}, {2, "R"}, {10, "999995"}, {20, "0"}, {30, "0"}})),
         {"CIRCLE (katman K, blok R, 999995, 0)", "±1.000.000 mm"}},
    };
    for (const TCase& C : Cases) {
        // Each text is read once and its message kept, so that all fragments are checked against
        // the same refusal.
        const std::string Error = ReadError(C.Text);
        for (const std::string& X : C.Expected) EXPECT_NE(Error.find(X), std::string::npos) << C.What << ": " << Error;
    }
}

TEST_F(DxfDocumentTest, DrawingsWithinTheBudgetsAreReadWhole) {
    // 10^4 copies of a 30-vertex outline (310 000 of the half million), a near-straight bulge whose
    // centre lies far out of range, and a circle reaching to the edge of the range.
    const TDxfDrawing D = Read(Dxf("AC1015", 4,
                                   BlockG("P", PolylineG("0", RoundPoints(30, 10))) + BlockG("Q", ArrayG("L", "P", 100, 25)),
                                   ArrayG("K", "Q", 1, 0) +
                                       PolylineG("K", {{0, 0}, {100, 0}, {100, 100}}, {1e-9, 0, 0}) +
                                       Groups({{0, "CIRCLE"}, {8, "K"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1e6"}})));
    // The 10,000 arrayed outlines plus the polyline and the circle. The circle's radius of 1e6
    // reaches the limit exactly and is accepted, so the range includes its edge.
    EXPECT_EQ(D.Entities.size(), 10002u);
}

// One budget object is handed to successive calls and keeps its count between them, so the limit
// applies to their total and not to each curve alone.
TEST(DxfGeometry, FlatteningSpendsOneBudgetPerDrawing) {
    TDxfEntity C;
    C.Kind = dkCircle;
    C.TypeName = "CIRCLE";
    C.Layer = "DELIK";
    C.Center = {5, 6};
    C.Radius = 100;
    TDxfPointBudget Budget(1000);
    // The first call shows what is charged: the number of points in the returned polygon, no more
    // and no less.
    const std::size_t One = FlattenDxfEntity(C, 0.1, &Budget).Points.size();
    EXPECT_EQ(Budget.Used(), One);
    // The circles that fit are flattened; the one that crosses the budget is named with the budget.
    std::string Error;
    try {
        // Each circle costs at least one point, so a thousand more on top of the first must pass
        // the limit of 1000, however finely circles are divided.
        for (int I = 0; I < 1000; ++I) FlattenDxfEntity(C, 0.1, &Budget);
    } catch (const EDxfError& E) {
        Error = E.Message();
    }
    // The message gives the entity's type, layer and centre, then the limit with a dot between the
    // thousands.
    EXPECT_NE(Error.find("CIRCLE (katman DELIK, 5, 6): eğriler düzleştirilirken çizim 1.000 noktalık sınırı aşıyor"),
              std::string::npos)
        << Error;
    // A spline whose spans would be halved to the bottom (a million points) is stopped by its points:
    // the budget is spent and the spline refused.
    TDxfEntity S;
    // Control points 1e5 apart with a tolerance of 1e-9 demand an extremely fine division, so the
    // limit of 5000 is reached long before the curve is flat enough.
    S.Kind = dkSpline;
    S.TypeName = "SPLINE";
    S.Degree = 3;
    S.ControlPoints = {{0, 0}, {1e5, 0}, {1e5, 1e5}, {0, 1e5}};
    S.Knots = {0, 0, 0, 0, 1, 1, 1, 1};
    TDxfPointBudget Small(5000);
    EXPECT_THROW(FlattenDxfEntity(S, 1e-9, &Small), EDxfError);
    // The count stops exactly at the limit, which shows that points are charged while the spline
    // is being divided and not after it has been finished.
    EXPECT_EQ(Small.Used(), 5000u);
}
