/*
 * Checks how ReadShapeRegion turns a host shape into a polygon region in millimetres, using one
 * SVG drawing opened in a simulated host. Tests look shapes up by id, read them through the
 * fixture's Read, and compare contours, areas, bounds and the Linear flag. Refusals and call
 * failures are provoked by setting effects, by injecting host failures, or by a proxy that alters
 * single answers on their way back. The later tests also pin down the order and number of the
 * reader's steps: edge reads, cancellation questions and error labels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "corel/uCorelGeometry.h"
#include "corel/uCorelModels.h"
#include "corel_fixtures.h"
#include "geometry/uPolygon.h"
#include "platform/drawhost.h"

using namespace tess;
using namespace tess::testing;

namespace {

// Flattening tolerance in mm. The bounds check allows the same distance plus 0.00001, so the
// altered edges further down are chosen around this value.
constexpr double Tol = 0.1;
constexpr double Pi = 3.14159265358979323846;

// Groups nested Levels deep around one rectangle: the outer group is level 0, the rectangle level
// Levels.
std::string NestedGroups(const std::string& Id, int Levels) {
    std::string Open, Close;
    for (int I = 0; I < Levels; ++I) {
        // Only the outermost group carries the bare Id, by which the tests find it. The inner ones
        // get a number to stay distinct: "a" with three levels gives a, a-1 and a-2.
        Open += "<g id=\"" + (I == 0 ? Id : Id + "-" + std::to_string(I)) + "\">";
        Close += "</g>";
    }
    return Open + "<rect x=\"0\" y=\"250\" width=\"5\" height=\"5\"/>" + Close;
}

// The squares measure 100 by 100 and 50 by 50, so a hole leaves 10000 - 2500 = 7500. In "open" the
// first sub-path is closed and just the second is not, so a single open one must be enough for a
// refusal.
const std::string Drawing = SvgPage(
    "<rect id=\"rect\" x=\"10\" y=\"10\" width=\"40\" height=\"20\"/>\n"
    "<ellipse id=\"ellipse\" cx=\"100\" cy=\"50\" rx=\"30\" ry=\"15\"/>\n"
    // An outer and an inner square, both counter-clockwise, and once with the inner one turned round.
    "<path id=\"squares-evenodd\" fill-rule=\"evenodd\" d=\"M0,100 H100 V200 H0 Z M25,125 H75 V175 H25 Z\"/>\n"
    "<path id=\"squares-nonzero\" fill-rule=\"nonzero\" d=\"M0,100 H100 V200 H0 Z M25,125 H75 V175 H25 Z\"/>\n"
    "<path id=\"squares-reversed\" fill-rule=\"nonzero\" d=\"M0,100 H100 V200 H0 Z M25,125 V175 H75 V125 Z\"/>\n"
    "<path id=\"three\" d=\"M120,100 H130 V110 H120 Z M140,100 H150 V110 H140 Z M160,100 H170 V110 H160 Z\"/>\n"
    "<path id=\"open\" d=\"M120,150 H130 V160 H120 Z M140,150 H150 V160\"/>\n"
    "<path id=\"cubic\" d=\"M150,200 C150,230 190,230 190,200 Z\"/>\n"
    "<g id=\"group\"><rect id=\"g-rect\" x=\"0\" y=\"220\" width=\"20\" height=\"20\"/>"
    "<circle id=\"g-circle\" cx=\"20\" cy=\"230\" r=\"5\"/></g>\n"
    "<g id=\"outer\"><g id=\"inner\"><rect id=\"deep-rect\" x=\"40\" y=\"220\" width=\"5\" height=\"5\"/></g>"
    "<path id=\"deep-squares\" d=\"M50,220 H60 V230 H50 Z M70,220 H80 V230 H70 Z\"/></g>\n"
    "<g id=\"text-group\"><rect x=\"0\" y=\"270\" width=\"5\" height=\"5\"/><text x=\"10\" y=\"270\">Etiket</text></g>\n"
    "<image id=\"bitmap\" x=\"100\" y=\"260\" width=\"10\" height=\"10\" href=\"data:image/png;base64,AAAA\"/>\n"
    "<g id=\"empty-group\"/>\n" +
    NestedGroups("depth32", 32) + "\n" + NestedGroups("depth33", 33));

// Every test gets its own host and a freshly opened document, so units, effects and failures set
// by one test do not reach another.
class CorelGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTextFile(Dir.File("shapes.svg"), Drawing);
        Doc = Host.OpenSvg(Dir.File("shapes.svg"), Dir.File("shapes.out.svg"));
        App = Host.Application();
    }
    TVariant Shape(const std::string& Name) {
        TVariant S = FindShape(Doc, Name);
        // A misspelt id is reported here by name. EXPECT does not stop the test, so errors that
        // follow may come from the same missing shape.
        EXPECT_TRUE(IsDispatch(S)) << Name;
        return S;
    }
    TPolygonRegion Read(const std::string& Name, bool& Linear, const TNestCancel& Cancel = TNestCancel()) {
        // The scale of 1.0 relies on the document being in millimetres, and the last argument
        // starts the group depth at 0. Tests that need another unit or depth call ReadShapeRegion
        // directly.
        return ReadShapeRegion(Shape(Name), App, 1.0, Tol, Linear, Cancel, 0);
    }
    TPolygonRegion Read(const std::string& Name) {
        bool Linear = false;
        return Read(Name, Linear);
    }

    TTempDir Dir;
    TDrawHost Host;
    // Declared after Host, so these references are dropped before the host is destroyed.
    TVariant Doc, App;
};

TEST(CorelShapeTypeName, EveryCode) {
    const std::vector<std::pair<int, std::string>> Cases = {
        {1, "Dikdörtgen"}, {2, "Elips"}, {3, "Eğri"},      {4, "Çokgen"},      {5, "Bitmap"},
        {6, "Metin"},      {7, "Grup"},  {0, "Diğer (0)"}, {8, "Diğer (8)"},   {-3, "Diğer (-3)"}};
    for (const auto& [Code, Name] : Cases) EXPECT_EQ(ShapeTypeName(Code), Name) << Code;
}

TEST_F(CorelGeometryTest, RectangleIsOneExactContour) {
    // Linear starts with the opposite of the expected answer, here and in the tests below that
    // check it, so a reader that never set it would be caught.
    bool Linear = false;
    TPolygonRegion R = Read("rect", Linear);
    EXPECT_TRUE(Linear);
    ASSERT_EQ(R.Contours.size(), 1u);
    // Four points for four corners: the closing point is not stored a second time.
    EXPECT_EQ(R.Contours[0].Polygon.Points.size(), 4u);
    EXPECT_FALSE(R.Contours[0].IsHole);
    TBoundsD B = RegionBounds(R);
    EXPECT_DOUBLE_EQ(B.MinX, 10);
    EXPECT_DOUBLE_EQ(B.MinY, 10);
    EXPECT_DOUBLE_EQ(B.MaxX, 50);
    EXPECT_DOUBLE_EQ(B.MaxY, 30);
    EXPECT_GT(PolygonSignedArea(R.Contours[0].Polygon), 0);  // outer contours run counter-clockwise
}

TEST_F(CorelGeometryTest, ScaleTurnsDocumentUnitsIntoMillimetres) {
    // Inches and points: the host answers in the document's unit, the scale brings it back to mm.
    for (auto [Unit, MMPerUnit] : {std::pair{1, 25.4}, std::pair{14, 25.4 / 72.0}}) {
        Doc.Put("Unit", Unit);
        bool Linear = false;
        TPolygonRegion R = ReadShapeRegion(Shape("rect"), App, MMPerUnit, Tol, Linear, TNestCancel(), 0);
        TBoundsD B = RegionBounds(R);
        EXPECT_NEAR(B.MinX, 10, 1e-9) << Unit;
        EXPECT_NEAR(B.MaxY, 30, 1e-9) << Unit;
    }
}

TEST_F(CorelGeometryTest, EllipseIsFlattenedWithinToleranceAndNotLinear) {
    bool Linear = true;
    TPolygonRegion R = Read("ellipse", Linear);
    EXPECT_FALSE(Linear);
    ASSERT_EQ(R.Contours.size(), 1u);
    EXPECT_GT(R.Contours[0].Polygon.Points.size(), 16u);
    TBoundsD B = RegionBounds(R);
    EXPECT_NEAR(B.MinX, 70, Tol);
    EXPECT_NEAR(B.MaxX, 130, Tol);
    EXPECT_NEAR(B.MinY, 35, Tol);
    EXPECT_NEAR(B.MaxY, 65, Tol);
    const double Exact = Pi * 30 * 15;
    // The true area is about 1413.7. The outline is shorter than a circle of radius 30, so a strip
    // of width Tol along it bounds the loss: 2 * Pi * 30 * 0.1, about 18.8.
    EXPECT_NEAR(RegionArea(R), Exact, 2 * Pi * 30 * Tol);
    EXPECT_LT(RegionArea(R), Exact);  // chords lie inside the convex outline
}

TEST_F(CorelGeometryTest, FillRuleDecidesTheHoleOfACompoundCurve) {
    struct TCase {
        const char* Name;
        std::size_t Contours;
        double Area;
    };
    // Under nonzero, two squares running the same way give the inner one a winding of 2, so it
    // stays filled and merges into one contour of 10000. Turned round it gives 1 - 1 = 0, a hole,
    // just as evenodd does for a point inside two outlines.
    for (const TCase& C : {TCase{"squares-evenodd", 2, 7500}, TCase{"squares-nonzero", 1, 10000},
                           TCase{"squares-reversed", 2, 7500}}) {
        bool Linear = false;
        TPolygonRegion R = Read(C.Name, Linear);
        EXPECT_TRUE(Linear) << C.Name;
        ASSERT_EQ(R.Contours.size(), C.Contours) << C.Name;
        EXPECT_NEAR(RegionArea(R), C.Area, 1e-6) << C.Name;
        if (C.Contours == 2) {
            int Holes = 0;
            for (const auto& K : R.Contours) Holes += K.IsHole ? 1 : 0;
            EXPECT_EQ(Holes, 1) << C.Name;
        }
    }
}

TEST_F(CorelGeometryTest, GroupIsTheUnionOfItsMembers) {
    bool Linear = true;
    TPolygonRegion R = Read("group", Linear);
    EXPECT_FALSE(Linear);  // the circle's cubics
    ASSERT_EQ(R.Contours.size(), 1u);
    TBoundsD B = RegionBounds(R);
    EXPECT_NEAR(B.MinX, 0, 1e-9);
    EXPECT_NEAR(B.MaxX, 25, Tol);
    EXPECT_NEAR(B.MinY, 220, 1e-9);
    EXPECT_NEAR(B.MaxY, 240, 1e-9);
    // The circle of radius 5 is centred on the rectangle's right edge, so only half of it adds
    // area: 400 + 39.27 = 439.27. Simply adding the members would give about 478.5 and count the
    // overlap twice.
    EXPECT_NEAR(RegionArea(R), 400 + Pi * 25 / 2, 1.0);

    // Straight members only: the flag stays true through two group levels.
    Linear = false;
    R = Read("outer", Linear);
    EXPECT_TRUE(Linear);
    // One small square from the inner group and two from the compound path. None of them touch, so
    // the union keeps three contours.
    EXPECT_EQ(R.Contours.size(), 3u);
    EXPECT_NEAR(RegionArea(R), 25 + 100 + 100, 1e-6);
}

TEST_F(CorelGeometryTest, GroupDepthLimit) {
    // The rectangle sits at level 32, the deepest still accepted; one more group puts it at 33 and
    // the read is refused.
    EXPECT_NEAR(RegionArea(Read("depth32")), 25, 1e-9);
    ExpectRaises<EGeometryError>([&] { Read("depth33"); }, GroupDepthMessage);
    // The depth handed in counts as well.
    bool Linear = false;
    // A plain rectangle with no group round it is refused too, so the depth is checked for a shape
    // of any kind and not just on entering a group.
    ExpectRaises<EGeometryError>([&] { ReadShapeRegion(Shape("rect"), App, 1, Tol, Linear, TNestCancel(), 33); },
                                 GroupDepthMessage);
}

// An empty group is not an error, unlike a single shape without sub-paths, which is refused with
// EmptyOutlineMessage.
TEST_F(CorelGeometryTest, EmptyGroupGivesAnEmptyRegion) { EXPECT_TRUE(Read("empty-group").Contours.empty()); }

// A text in a group is no outline: the group is its other members (the text travels with it).
TEST_F(CorelGeometryTest, TextInAGroupIsPassedOver) {
    // The text is skipped without raising, so what is left is the 5 by 5 rectangle. A bitmap read
    // on its own is refused instead.
    const TPolygonRegion R = Read("text-group");
    ASSERT_EQ(R.Contours.size(), 1u);
    EXPECT_NEAR(RegionArea(R), 25.0, 1e-9);
}

TEST_F(CorelGeometryTest, RefusalsOfWhatCannotBeReadExactly) {
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"bitmap", UnsupportedTypeMessage},
        {"open", OpenSubPathMessage},
    };
    for (const auto& [Name, Message] : Cases) {
        SCOPED_TRACE(Name);
        ExpectRaises<EGeometryError>([&] { Read(Name); }, Message);
    }
    // Effects on a shape, and on a group as a whole or on one of its members.
    for (const char* Name : {"rect", "group", "g-circle"}) {
        SCOPED_TRACE(Name);
        Host.SetEffectCount(Shape(Name), 1);
        // For the circle the whole group is read while only the member has the effect, so members
        // must be checked as well. Comparing with a std::string compares the text and not the
        // pointers.
        ExpectRaises<EGeometryError>([&] { Read(Name == std::string("g-circle") ? "group" : Name); }, EffectsMessage);
        // Reset so that the group's own effect does not hide whether the one on its member is
        // found in the next pass.
        Host.SetEffectCount(Shape(Name), 0);
    }
}

// Answers the host would never give, through a proxy in front of it.
TEST_F(CorelGeometryTest, RefusalsOfUnexpectedHostAnswers) {
    struct TCase {
        const char* Shape;
        // Called with the name of the member and its result, which it may replace. It sees no
        // object, so an alteration has to pick its target by name and value.
        TTamperProxy::TAlter Alter;
        std::string Message;
    };
    // The proxy reaches objects obtained through the shape too: the altered Count is that of the
    // sub-paths. Testing for 1 singles it out, since the rectangle has one sub-path but four
    // segments. Likewise the test on Type leaves alone a shape type of 3, the code for a curve.
    const std::vector<TCase> Cases = {
        {"cubic", [](const std::string& M, TVariant& R) { if (SameMemberName(M, "Type") && R.AsInteger() == 1) R = TVariant(2); },
         UnsupportedSegmentMessage},
        {"rect", [](const std::string& M, TVariant& R) { if (SameMemberName(M, "DisplayCurve")) R = TVariant(); },
         NoCurveMessage},
        {"rect", [](const std::string& M, TVariant& R) { if (SameMemberName(M, "DisplayCurve")) R = TVariant::DispatchByRef(R.AsDispatch()); },
         NoCurveMessage},
        {"rect", [](const std::string& M, TVariant& R) { if (SameMemberName(M, "Count") && R.AsInteger() == 1) R = TVariant(0); },
         EmptyOutlineMessage},
        // The host's box 0.1001 mm away from the outline (tolerance 0.1 + 0.00001).
        {"rect", [](const std::string& M, TVariant& R) { if (SameMemberName(M, "TopY")) R = TVariant(R.AsDouble() + 0.1001); },
         BoundsMismatchMessage},
        {"rect", [](const std::string& M, TVariant& R) { if (SameMemberName(M, "LeftX")) R = TVariant(R.AsDouble() - 0.1001); },
         BoundsMismatchMessage},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        // Wrapped anew for each case, so the alterations do not add up.
        TVariant S = TTamperProxy::Wrap(Shape(C.Shape), C.Alter);
        bool Linear = false;
        ExpectRaises<EGeometryError>([&] { ReadShapeRegion(S, App, 1, Tol, Linear, TNestCancel(), 0); }, C.Message);
    }
}

TEST_F(CorelGeometryTest, BoundsCheckAllowsTheToleranceAndStopsAtTheFirstMismatch) {
    // 0.1 mm off passes with a tolerance of 0.1 mm.
    bool Linear = false;
    // 50 + 0.1 - 50 can come out a hair above 0.1 in floating point. The extra 0.00001 in the
    // check absorbs that, so an edge exactly at the tolerance passes.
    TVariant Within = TTamperProxy::Wrap(Shape("rect"), [](const std::string& M, TVariant& R) {
        if (SameMemberName(M, "RightX")) R = TVariant(R.AsDouble() + 0.1);
    });
    EXPECT_EQ(ReadShapeRegion(Within, App, 1, Tol, Linear, TNestCancel(), 0).Contours.size(), 1u);

    // This local hides the fixture's Read, so the reader is called directly below.
    std::vector<std::string> Read;
    TVariant Off = TTamperProxy::Wrap(Shape("rect"), [&Read](const std::string& M, TVariant& R) {
        for (const char* Edge : {"LeftX", "BottomY", "RightX", "TopY"})
            if (SameMemberName(M, Edge)) Read.push_back(Edge);
        // The edge is noted before its value is altered. Bottom moves from 10 to 11, far past the
        // tolerance, so the reader should stop there.
        if (SameMemberName(M, "BottomY")) R = TVariant(R.AsDouble() + 1);
    });
    ExpectRaises<EGeometryError>([&] { ReadShapeRegion(Off, App, 1, Tol, Linear, TNestCancel(), 0); },
                                 BoundsMismatchMessage);
    // Edges are read one at a time and compared at once: after the bottom mismatch neither the
    // right nor the top edge is asked for.
    EXPECT_EQ(Read, (std::vector<std::string>{"LeftX", "BottomY"}));
}

TEST_F(CorelGeometryTest, CancellationIsAskedPerShapeAndPerSubPath) {
    // A compound of three sub-paths asks 1 + 3 times; the group of a rectangle and a circle asks
    // once for itself and twice per member.
    for (auto [Name, Asks] : {std::pair{"three", 4}, std::pair{"group", 5}}) {
        int Count = 0;
        bool Linear = false;
        // Returning false lets the read finish, so this pass counts the questions without
        // cancelling.
        Read(Name, Linear, [&Count] { ++Count; return false; });
        EXPECT_EQ(Count, Asks) << Name;
        // Cancels at each question in turn. The callback says true once only, so a reader that
        // ignored that one answer would run to the end and fail the test.
        for (int Stop = 1; Stop <= Asks; ++Stop) {
            int Seen = 0;
            ExpectRaises<ENestCancelled>([&] { Read(Name, Linear, [&] { return ++Seen == Stop; }); },
                                         ImportCancelledMessage);
        }
    }
}

TEST_F(CorelGeometryTest, ComFailureCarriesOneLabelPerLevel) {
    struct TCase {
        const char* Shape;
        const char* Member;  // the failing shape's name, when only it must fail
        TDrawHostFailure Failure;
        std::string Label;
    };
    // Skip is the number of matching calls let through first: with 1 the second sub-path fails,
    // which is why the label says SubPaths.Item[2].
    auto F = [](const char* Class, const char* Member, int Skip = 0) {
        TDrawHostFailure R;
        R.ClassName = Class;
        R.Member = Member;
        R.Skip = Skip;
        R.Times = 1;
        R.Code = hrAccessDenied;
        R.Text = "Erişim reddedildi.";
        return R;
    };
    // A label names a step and not always the exact call: a failing SubPaths.Count still counts as
    // Shape.DisplayCurve, and the fill rule and the box edges share one label. "Segment 1/3" is
    // sub-path 1, segment 3. Groups put the member's position in front, once per level, so
    // deep-rect gets two prefixes.
    const std::vector<TCase> Cases = {
        {"rect", nullptr, F("Shape", "Type"), "Shape.Type"},
        {"rect", nullptr, F("Effects", "Count"), "Shape.Effects.Count"},
        {"rect", nullptr, F("Shape", "DisplayCurve"), "Shape.DisplayCurve"},
        {"rect", nullptr, F("SubPaths", "Count"), "Shape.DisplayCurve"},
        {"three", nullptr, F("SubPaths", "Item", 1), "SubPaths.Item[2]"},
        {"three", nullptr, F("SubPath", "Closed", 2), "SubPaths.Item[3]"},
        {"rect", nullptr, F("Segments", "Item", 2), "Segment 1/3"},
        {"rect", nullptr, F("Node", "PositionY"), "Segment 1/1"},
        {"cubic", nullptr, F("Segment", "EndingControlPointY"), "Segment 1/1"},
        {"rect", nullptr, F("Fill", "WindingFill"), "Kontur topolojisi"},
        {"rect", nullptr, F("Shape", "TopY"), "Kontur topolojisi"},
        {"group", nullptr, F("Shapes", "Item", 1), "Shapes.Item[2]"},
        {"outer", "deep-squares", F("SubPaths", "Item", 1), "Shapes.Item[2]: SubPaths.Item[2]"},
        {"outer", "deep-rect", F("Shape", "Type"), "Shapes.Item[1]: Shapes.Item[1]: Shape.Type"},
    };
    // Taken by value because the shape's ID is filled into the failure below.
    for (TCase C : Cases) {
        SCOPED_TRACE(C.Label);
        // Without the ID the first matching call on any shape would fail. Shape.Type would then
        // break on the outer group itself and the label would have no member prefixes.
        if (C.Member) C.Failure.ShapeID = Shape(C.Member).Get("StaticID").AsInteger();
        TVariant S = Shape(C.Shape);
        int ID = Host.AddFailure(C.Failure);
        EComError E = ExpectRaises<EComError>([&] { Read(C.Shape); }, C.Label + ": Erişim reddedildi.");
        // Adding labels rewrites the text, but the host's error code has to survive each level.
        EXPECT_EQ(E.ErrorCode(), hrAccessDenied);
        Host.RemoveFailure(ID);
    }
}

}  // namespace
