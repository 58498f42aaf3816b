/*
 * Exercises the drawing host through its late-bound object model: properties and methods are
 * reached by name on TVariant references, and failures come back as EComError codes. The fixture
 * gives most tests a fresh millimetre document with its active page and layer. They draw shapes,
 * change them, and compare the reported boxes, counts and identifiers with values worked out by
 * hand. Later tests cover injected failures, closing documents, registration with a COM runtime,
 * and SVG files written to a temporary directory. Item indexes in this object model start at 1,
 * and coordinates are read and given in the document's current unit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "platform/drawhost.h"

using namespace tess;

namespace {

// Allowance for results that pass through a little floating-point arithmetic; where no rounding is
// acceptable the tests use a tolerance of 0 or EXPECT_EQ instead.
constexpr double Exact = 1e-12;

// Turns a call's outcome into a value that EXPECT_EQ can compare: the code carried by an
// EComError, or hrOK when nothing is thrown. Any other exception type passes through and fails the
// test.
THResult CodeOf(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const EComError& E) {
        return E.ErrorCode();
    }
    return hrOK;
}

// The y axis points up, so B is the smaller y and T the larger. The expected boxes are written as
// positional braces, so reordering the fields would silently change what they mean.
struct TBox {
    double L, B, R, T;
};

// The numbers are plain doubles in the unit current at the time of the call, so a box taken
// earlier does not follow later moves or unit changes.
TBox BoxOf(const TVariant& Shape) {
    return TBox{Shape.Get("LeftX").AsDouble(), Shape.Get("BottomY").AsDouble(), Shape.Get("RightX").AsDouble(),
                Shape.Get("TopY").AsDouble()};
}

// A Tol of 0 demands equal numbers, since EXPECT_NEAR accepts a difference no larger than the
// tolerance. All four edges are checked even after one fails, which shows whether a shape was
// shifted or resized.
void ExpectBox(const TVariant& Shape, TBox Want, double Tol, const char* What) {
    TBox Got = BoxOf(Shape);
    EXPECT_NEAR(Got.L, Want.L, Tol) << What;
    EXPECT_NEAR(Got.B, Want.B, Tol) << What;
    EXPECT_NEAR(Got.R, Want.R, Tol) << What;
    EXPECT_NEAR(Got.T, Want.T, Tol) << What;
}

// A host with one new millimetre document, as the integration test builds it.
class DrawHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        Doc = Host.CreateDocument();
        // Set before anything is drawn, because the host reads the coordinates it is given in the
        // document's unit.
        Doc.Put("Unit", 3);
        Page = Doc.Get("ActivePage");
        Layer = Doc.Get("ActiveLayer");
    }
    // X and Y give the lower-left corner, followed by width and height, so Rect(100, 50, 20, 10)
    // spans 100 to 120 and 50 to 60 in the current unit.
    TVariant Rect(double X, double Y, double W, double H, const char* Name = "") {
        TVariant S = InvokeMethod(Layer, "CreateRectangle2", {X, Y, W, H, 0, 0, 0, 0});
        // The name is a separate change to the document, hence an undo step of its own outside a
        // command group; an unnamed rectangle adds only its creation.
        if (*Name) S.Put("Name", Name);
        return S;
    }
    // Asks the page again on each call, so the count reflects layers created, deleted or undone in
    // the meantime.
    int LayerCount() { return Page.Get("Layers").Get("Count").AsInteger(); }

    // Declared before the references so that it is destroyed after them: members are torn down in
    // reverse order, and the variants let go of their objects while the host still exists.
    TDrawHost Host;
    TVariant Doc, Page, Layer;
};

}  // namespace

TEST_F(DrawHostTest, FixturesOfTheIntegrationTestHaveExactGeometry) {
    TVariant R = Rect(100, 50, 20, 10, "PHASE3_RECT");
    EXPECT_EQ(R.Get("Type").AsInteger(), hstRectangle);
    ExpectBox(R, {100, 50, 120, 60}, 0, "rectangle");
    EXPECT_EQ(R.Get("SizeWidth").AsDouble(), 20.0);

    TVariant Rot = Rect(200, 150, 12, 8, "PHASE3_ROTATED");
    // Read before the conversion, which must change the type to a curve yet leave the identifier
    // as it was.
    std::int32_t ID = Rot.Get("StaticID").AsInteger();
    Rot.Call("ConvertToCurves");
    InvokeMethod(Rot, "RotateEx", {23, 200, 150});
    EXPECT_EQ(Rot.Get("Type").AsInteger(), hstCurve);
    EXPECT_EQ(Rot.Get("StaticID").AsInteger(), ID);
    EXPECT_NEAR(Rot.Get("RotationAngle").AsDouble(), 23.0, Exact);
    // With sine about 0.391 and cosine about 0.921, the left edge comes from corner (0,8) at 200 -
    // 3.13, the right from (12,0) at 200 + 11.05, and the top from (12,8) at 150 + 12.05. The
    // pivot stays the lowest point.
    double C = std::cos(23 * DegToRad), S = std::sin(23 * DegToRad);
    // Corners (0,0), (12,0), (12,8), (0,8) turned about the lower-left corner.
    ExpectBox(Rot, {200 - 8 * S, 150, 200 + 12 * C, 150 + 12 * S + 8 * C}, 1e-9, "rotated curve");

    // Centre (50, 80) with radii 5 and 8 gives 45 to 55 across and 72 to 88 up.
    TVariant E = Layer.Call("CreateEllipse2", {50, 80, 5, 8, 90, 90, false});
    EXPECT_EQ(E.Get("Type").AsInteger(), hstEllipse);
    ExpectBox(E, {45, 72, 55, 88}, 0, "ellipse");

    // Two squares with a gap of 2 between them; the group's box must span the gap, from 300 to 307
    // + 5 = 312.
    TVariant G1 = Rect(300, 200, 5, 5), G2 = Rect(307, 200, 5, 5);
    TVariant Range = InvokeMethod(Host.Application(), "CreateShapeRange");
    Range.Call("Add", {G1});
    Range.Call("Add", {G2});
    TVariant Group = InvokeMethod(Range, "Group");
    Group.Put("Name", "PHASE3_GROUP");
    EXPECT_EQ(Group.Get("Type").AsInteger(), hstGroup);
    EXPECT_EQ(Group.Get("Shapes").Get("Count").AsInteger(), 2);
    ExpectBox(Group, {300, 200, 312, 205}, 0, "group");
    // Rectangle, curve, ellipse and group: grouped members count under their group and no longer
    // on the layer.
    EXPECT_EQ(Layer.Get("Shapes").Get("Count").AsInteger(), 4);

    TVariant Sel = InvokeMethod(Host.Application(), "CreateShapeRange");
    // The order of adding matters, because the names are compared item by item below.
    for (const TVariant& X : {R, Rot, E, Group}) Sel.Call("Add", {X});
    Sel.Call("CreateSelection");
    TVariant Active = Host.Application().Get("ActiveSelectionRange");
    // Asserted rather than expected, since the loop below reads items 1 to 4.
    ASSERT_EQ(Active.Get("Count").AsInteger(), 4);
    const char* Names[] = {"PHASE3_RECT", "PHASE3_ROTATED", "", "PHASE3_GROUP"};
    for (int I = 0; I < 4; ++I) EXPECT_EQ(Active.Get("Item", {I + 1}).Get("Name").AsString(), Names[I]);
    // The user's selection is a copy: changing it later leaves an earlier range alone.
    R.Call("CreateSelection");
    EXPECT_EQ(Active.Get("Count").AsInteger(), 4);
    EXPECT_EQ(Host.Application().Get("ActiveSelectionRange").Get("Count").AsInteger(), 1);
}

// The cubic runs from (0,0) to (10,0). At its middle, t = 0.5, y is 3 * 0.25 * 0.5 * 10 twice,
// which makes 7.5, so a box built from control points would report 10 instead.
TEST_F(DrawHostTest, CurveBoundsComeFromCubicExtremaNotControlPoints) {
    TVariant Curve = InvokeMethod(Host.Application(), "CreateCurve", {Doc});
    TVariant Sp = InvokeMethod(Curve, "CreateSubPath", {0, 0});
    // Bulges up to y = 7.5 while its control points reach y = 10, and to x = -1.5 left of its nodes.
    InvokeMethod(Sp, "AppendCurveSegment2", {10, 0, -2, 10, 12, 10});
    // Returns to the start, so closing the path adds no third segment; the count of 2 below relies
    // on this.
    InvokeMethod(Sp, "AppendLineSegment", {0, 0});
    Sp.Put("Closed", true);
    TVariant Shape = InvokeMethod(Layer, "CreateCurve", {Curve});
    EXPECT_NEAR(Shape.Get("TopY").AsDouble(), 7.5, Exact);
    EXPECT_EQ(Shape.Get("BottomY").AsDouble(), 0.0);
    // x(t) = -6t(1-t)^2 + 36t^2(1-t) + 10t^3; x'(t) = 0 where 16t^2 - 16t + 1 = 0, t = (2 - sqrt 3) / 4.
    double T = (2 - std::sqrt(3.0)) / 4, U = 1 - T;
    // The Bernstein terms of the two control points and the end node; the start node has x = 0 and
    // adds nothing. With t about 0.067 the sum is about -0.196.
    double MinX = 3 * U * U * T * -2 + 3 * U * T * T * 12 + T * T * T * 10;
    EXPECT_NEAR(Shape.Get("LeftX").AsDouble(), MinX, Exact);
    // These two limits rule out the shortcuts: a box from the nodes alone would start at 0, one
    // from the control points at -2.
    EXPECT_LT(Shape.Get("LeftX").AsDouble(), 0.0);
    EXPECT_GT(Shape.Get("LeftX").AsDouble(), -2.0);

    TVariant D = Shape.Get("DisplayCurve");
    ASSERT_TRUE(IsDispatch(D));
    TVariant Segs = D.Get("SubPaths").Get("Item", {1}).Get("Segments");
    ASSERT_EQ(Segs.Get("Count").AsInteger(), 2);
    TVariant First = Segs.Get("Item", {1});
    EXPECT_EQ(First.Get("Type").AsInteger(), hsgCurve);
    // Compared without tolerance: the stored control points must come back as they were given.
    EXPECT_EQ(First.Get("StartingControlPointX").AsDouble(), -2.0);
    EXPECT_EQ(First.Get("EndingControlPointY").AsDouble(), 10.0);
    EXPECT_EQ(First.Get("EndNode").Get("PositionX").AsDouble(), 10.0);
    EXPECT_EQ(Segs.Get("Item", {2}).Get("Type").AsInteger(), hsgLine);
    EXPECT_EQ(Segs.Get("Item", {2}).Get("EndNode").Get("PositionX").AsDouble(), 0.0);
}

// The same numbers are used in each unit, so a conversion on the way in and back out must cancel
// to within 1e-12.
TEST_F(DrawHostTest, RotateAndPositionAreAppliedExactlyInEveryUnit) {
    for (int Unit : {huMillimeter, huInch, huPoint}) {
        Doc.Put("Unit", Unit);
        TVariant R = Rect(10, 20, 30, 40);
        // A quarter turn sends an offset (dx, dy) from the pivot to (-dy, dx). Offsets 0 to 30 and
        // 0 to 40 become -40 to 0 and 0 to 30, so about (10, 20) the box is -30 to 10 by 20 to 50.
        InvokeMethod(R, "RotateEx", {90, 10, 20});
        ExpectBox(R, {-30, 20, 10, 50}, 1e-12, "quarter turn");
        // Reference point 5 puts the lower-left corner of the box at the target. The width checked
        // afterwards is 40, the height before the turn.
        InvokeMethod(R, "SetPositionEx", {5, 123.456789, -7.25});
        EXPECT_NEAR(R.Get("LeftX").AsDouble(), 123.456789, 1e-12);
        EXPECT_NEAR(R.Get("BottomY").AsDouble(), -7.25, 1e-12);
        EXPECT_NEAR(R.Get("SizeWidth").AsDouble(), 40, 1e-12);
        InvokeMethod(R, "SetPositionEx", {9, 0, 0});  // centre
        EXPECT_NEAR(R.Get("CenterX").AsDouble(), 0, 1e-12);
        R.Call("Delete");
    }
    // Reference points 5 and 9 work above; 10 must be refused as an invalid argument and not fall
    // back to some default corner.
    EXPECT_EQ(CodeOf([&] { InvokeMethod(Rect(0, 0, 1, 1), "SetPositionEx", {10, 0, 0}); }), hrInvalidArg);
}

TEST_F(DrawHostTest, ShapesRangesAndPagesAnswerEveryBoxProperty) {
    // A rectangle from (10, 20) to (40, 60); the range adds one from (-5, 70) to (5, 75). The page is A4.
    TVariant R = Rect(10, 20, 30, 40);
    TVariant Range = InvokeMethod(Host.Application(), "CreateShapeRange");
    Range.Call("Add", {R});
    Range.Call("Add", {Rect(-5, 70, 10, 5)});
    // Not-a-number cannot be mistaken for an expected coordinate, as 0 could. It never compares
    // equal, even to itself, so the loop has to test for it with isnan.
    const double NoMember = std::nan("");  // a shape range has no centre
    struct TCase {
        const char* Name;
        double Shape, Range, Page;  // millimetres
    };
    // The range column is the union of both rectangles: left is min(10, -5), top is max(60, 75),
    // width 40 + 5 = 45 and height 75 - 20 = 55. Centres are midpoints, such as (20 + 60) / 2 =
    // 40.
    const TCase Cases[] = {
        {"LeftX", 10, -5, 0},         {"BottomY", 20, 20, 0},       {"RightX", 40, 40, 210},
        {"TopY", 60, 75, 297},        {"SizeWidth", 30, 45, 210},   {"SizeHeight", 40, 55, 297},
        {"CenterX", 25, NoMember, 105}, {"CenterY", 40, NoMember, 148.5},
    };
    for (int Unit : {huMillimeter, huInch}) {
        Doc.Put("Unit", Unit);
        // Expected values stay in millimetres and are scaled once here, so the page width of 210
        // is expected as about 8.27 in inches.
        const double PerMM = Unit == huMillimeter ? 1.0 : 1 / 25.4;
        for (const TCase& C : Cases) {
            // The same assertions run for every property and unit, so a failure needs this label
            // to tell which one it was.
            SCOPED_TRACE(std::string(C.Name) + (Unit == huMillimeter ? " in millimetres" : " in inches"));
            EXPECT_NEAR(R.Get(C.Name).AsDouble(), C.Shape * PerMM, 1e-12);
            EXPECT_NEAR(Page.Get(C.Name).AsDouble(), C.Page * PerMM, 1e-12);
            if (!std::isnan(C.Range)) {
                EXPECT_NEAR(Range.Get(C.Name).AsDouble(), C.Range * PerMM, 1e-12);
            }
        }
    }
}

TEST_F(DrawHostTest, UnitsConvertAtTheBoundaryOnly) {
    TVariant App = Host.Application();
    // Three known ratios, 25.4 millimetres to the inch and 72 points to the inch, checked from
    // different starting units so that a swapped source and target shows up.
    EXPECT_NEAR(InvokeMethod(App, "ConvertUnits", {1.0, huMillimeter, huInch}).AsDouble(), 1 / 25.4, 1e-15);
    EXPECT_NEAR(InvokeMethod(App, "ConvertUnits", {1.0, huInch, huPoint}).AsDouble(), 72, 1e-12);
    EXPECT_NEAR(InvokeMethod(App, "ConvertUnits", {72.0, huPoint, huMillimeter}).AsDouble(), 25.4, 1e-12);
    EXPECT_EQ(CodeOf([&] { InvokeMethod(App, "ConvertUnits", {1.0, 3, 99}); }), hrInvalidArg);

    // Drawn while the unit is still millimetres; only then does the unit change. The right edge is
    // 25.4 + 254 = 279.4, or 11 inches, and the top 50.8 + 127 = 177.8, or 7 inches: the shape
    // stays and its numbers change.
    TVariant R = Rect(25.4, 50.8, 254, 127);
    Doc.Put("Unit", huInch);
    ExpectBox(R, {1, 2, 11, 7}, 1e-12, "inches");
    EXPECT_NEAR(Page.Get("RightX").AsDouble(), 210 / 25.4, 1e-12);
    Doc.Put("Unit", huPoint);
    // 254 millimetres are 10 inches, hence 720 points.
    EXPECT_NEAR(R.Get("SizeWidth").AsDouble(), 720, 1e-9);
    EXPECT_EQ(CodeOf([&] { Doc.Put("Unit", 77); }), hrInvalidArg);
}

TEST_F(DrawHostTest, CopyToLayerLeavesTheSourceAndKeepsItsName) {
    TVariant Src = Rect(5, 6, 7, 8, "SRC");
    // Turned first, so that the copy has to carry over a rotation and not merely an upright box.
    InvokeMethod(Src, "RotateEx", {30, 0, 0});
    TBox Before = BoxOf(Src);
    std::int32_t ID = Src.Get("StaticID").AsInteger();
    TVariant Target = InvokeMethod(Page, "CreateLayer", {"TARGET"});
    TVariant Copy = InvokeMethod(Src, "CopyToLayer", {Target});
    EXPECT_EQ(Copy.Get("Name").AsString(), "SRC");
    EXPECT_NE(Copy.Get("StaticID").AsInteger(), ID);
    EXPECT_EQ(Copy.Get("Layer").Get("Name").AsString(), "TARGET");
    EXPECT_EQ(Copy.Get("Type").AsInteger(), hstRectangle);
    ExpectBox(Copy, Before, 0, "copy");
    // Moving the copy does not move the source.
    InvokeMethod(Copy, "SetPositionEx", {5, 100, 100});
    // Guards against the copy sharing its geometry with the source: moving one would then drag the
    // other along.
    ExpectBox(Src, Before, 0, "source after copy moved");
    EXPECT_EQ(Src.Get("StaticID").AsInteger(), ID);
    EXPECT_EQ(Src.Get("Layer").Get("Name").AsString(), "Layer 1");

    TVariant Range = InvokeMethod(Host.Application(), "CreateShapeRange");
    Range.Call("Add", {Src});
    // Added twice on purpose. A range keeps the duplicate, and copying it gives two shapes with
    // identifiers of their own.
    Range.Call("Add", {Src});
    TVariant Copies = InvokeMethod(Range, "CopyToLayer", {Target});
    EXPECT_EQ(Copies.Get("Count").AsInteger(), 2);
    EXPECT_NE(Copies.Get("Item", {1}).Get("StaticID").AsInteger(), Copies.Get("Item", {2}).Get("StaticID").AsInteger());
    // One copy made directly and two through the range; the source layer still holds just its
    // original.
    EXPECT_EQ(Target.Get("Shapes").Get("Count").AsInteger(), 3);
    EXPECT_EQ(Layer.Get("Shapes").Get("Count").AsInteger(), 1);
}

TEST_F(DrawHostTest, FindShapeByIdOrNameRecursively) {
    TVariant A = Rect(0, 0, 1, 1, "A"), B = Rect(2, 0, 1, 1, "B");
    TVariant Range = InvokeMethod(Host.Application(), "CreateShapeRange");
    Range.Call("Add", {A});
    Range.Call("Add", {B});
    TVariant Group = InvokeMethod(Range, "Group");
    std::int32_t BID = B.Get("StaticID").AsInteger();
    // The arguments are name, type, identifier and whether to search inside groups. The shape sits
    // in a group by now, so this search has to go in.
    TVariant ByID = Page.Call("FindShape", {"", 0, BID, true});
    ASSERT_TRUE(IsDispatch(ByID));
    EXPECT_EQ(ByID.Get("Name").AsString(), "B");
    // A search that finds nothing returns a value that is no object; it does not throw, so callers
    // must test with IsDispatch before using the result.
    EXPECT_FALSE(IsDispatch(Page.Call("FindShape", {"", 0, BID, false})));
    EXPECT_EQ(Page.Call("FindShape", {"A", 0, 0, true}).Get("StaticID").AsInteger(), A.Get("StaticID").AsInteger());
    EXPECT_FALSE(IsDispatch(Page.Call("FindShape", {"nothing", 0, 0, true})));
    // A member inside a group still answers through its old reference.
    EXPECT_EQ(B.Get("ParentGroup").Get("StaticID").AsInteger(), Group.Get("StaticID").AsInteger());
    // Deleting a member inside a group must remove it from the look-up as well, and the old
    // reference then fails instead of answering for a shape that is gone.
    B.Call("Delete");
    EXPECT_FALSE(IsDispatch(Page.Call("FindShape", {"", 0, BID, true})));
    EXPECT_EQ(CodeOf([&] { B.Get("Name"); }), hrFail);
}

// The document's index of shapes is kept up to date as shapes are appended (the layer's list
// moving as it grows), copied, edited, grouped and undone: every look-up by identifier, by index
// and through a reference answers with the shape it names.
TEST_F(DrawHostTest, ShapesStayFoundWhileThousandsAreAppendedEditedAndUndone) {
    TVariant Target = InvokeMethod(Page, "CreateLayer", {"TARGET"});
    // IDs and Shapes grow in step, so entry K of either belongs to the rectangle drawn in round K.
    std::vector<std::int32_t> IDs;
    std::vector<TVariant> Shapes;
    for (int I = 0; I < 1500; ++I) {
        // The height encodes the index, 1 + I % 7, so shape 10 is 4 high. A look-up that returned
        // a neighbour would show the wrong height.
        Shapes.push_back(Rect(I, 0, 1, 1 + I % 7));
        IDs.push_back(Shapes.back().Get("StaticID").AsInteger());
        // True for I = 0, 3, up to 1497, so 500 copies land on the other layer; the page total of
        // 2000 below depends on it.
        if (I % 3 == 0) {
            // A copy on the other layer, then an edit of the source: neither loses a shape.
            TVariant Copy = InvokeMethod(Shapes.back(), "CopyToLayer", {Target});
            EXPECT_EQ(Copy.Get("Layer").Get("Name").AsString(), "TARGET");
            InvokeMethod(Shapes.back(), "SetPositionEx", {5, I, 10});
        }
        // The first shape, a middle one and the newest, through the page and through references.
        for (const std::size_t K : {std::size_t{0}, Shapes.size() / 2, Shapes.size() - 1}) {
            const TVariant Found = Page.Call("FindShape", {"", 0, IDs[K], true});
            // Asserted to stop at the first lost shape; otherwise one broken index entry would
            // report itself in every later round.
            ASSERT_TRUE(IsDispatch(Found)) << I << " " << K;
            ASSERT_EQ(Found.Get("StaticID").AsInteger(), IDs[K]);
            ASSERT_NEAR(Found.Get("SizeHeight").AsDouble(), 1 + static_cast<double>(K % 7), Exact) << I << " " << K;
        }
    }
    const TVariant OnLayer = Layer.Get("Shapes");
    ASSERT_EQ(OnLayer.Get("Count").AsInteger(), 1500);
    // Samples the list at 1, 150, 299 and so on up to 1491. The items count from 1 and IDs from 0,
    // hence the I - 1.
    for (int I = 1; I <= 1500; I += 149)
        EXPECT_EQ(OnLayer.Get("Item", {I}).Get("StaticID").AsInteger(), IDs[static_cast<std::size_t>(I - 1)]);
    // The page lists its layers' shapes one after the other.
    const TVariant OnPage = Page.Get("Shapes");
    ASSERT_EQ(OnPage.Get("Count").AsInteger(), 2000);
    // Item 1500 is the last shape of the first layer and 1501 the first copy on the other, so this
    // pair pins the seam between the layers; 2001 is one past the end.
    EXPECT_EQ(OnPage.Get("Item", {1500}).Get("StaticID").AsInteger(), IDs.back());
    EXPECT_EQ(OnPage.Get("Item", {1501}).Get("Layer").Get("Name").AsString(), "TARGET");
    EXPECT_EQ(CodeOf([&] { OnPage.Get("Item", {2001}); }), hrInvalidArg);
    // A filter on the name or type applies to the shape found by its identifier.
    EXPECT_FALSE(IsDispatch(Page.Call("FindShape", {"other", 0, IDs[3], true})));
    EXPECT_FALSE(IsDispatch(Page.Call("FindShape", {"", hstEllipse, IDs[3], true})));
    EXPECT_TRUE(IsDispatch(Page.Call("FindShape", {"", hstRectangle, IDs[3], true})));

    // Grouped, a member is found only when the search goes into groups.
    TVariant Range = InvokeMethod(Host.Application(), "CreateShapeRange");
    Range.Call("Add", {Shapes[10]});
    Range.Call("Add", {Shapes[11]});
    InvokeMethod(Range, "Group");
    EXPECT_TRUE(IsDispatch(Page.Call("FindShape", {"", 0, IDs[11], true})));
    EXPECT_FALSE(IsDispatch(Page.Call("FindShape", {"", 0, IDs[11], false})));
    // Two members left the layer and one group arrived: 1500 - 2 + 1. The collection was fetched
    // before grouping and still gives the new count.
    EXPECT_EQ(OnLayer.Get("Count").AsInteger(), 1499);

    // Undone, the group is gone and both members are back on the layer, found again.
    Doc.Call("Undo", {1});
    // Fetched anew after the undo, and searched without going into groups, so the members must
    // really be back on the layer.
    EXPECT_EQ(Layer.Get("Shapes").Get("Count").AsInteger(), 1500);
    EXPECT_TRUE(IsDispatch(Page.Call("FindShape", {"", 0, IDs[11], false})));
    // The last index is 1499, and 1499 % 7 is 1, so the height must be 2.
    EXPECT_NEAR(Page.Call("FindShape", {"", 0, IDs.back(), true}).Get("SizeHeight").AsDouble(),
                1 + static_cast<double>((IDs.size() - 1) % 7), Exact);
}

TEST_F(DrawHostTest, OneUndoTakesBackAWholeCommandGroup) {
    TVariant Src = Rect(0, 0, 10, 10, "SRC");
    // Taken before the command group opens, as the figure the single undo has to restore.
    int Layers = LayerCount();
    Doc.Call("BeginCommandGroup", {"Tessarant - test"});
    TVariant L = InvokeMethod(Page, "CreateLayer", {"RESULT"});
    for (int K = 0; K < 3; ++K) {
        // The frames start at x = 20, 50 and 80 and are 25 wide, leaving a gap of 5 between them.
        TVariant Frame = InvokeMethod(L, "CreateRectangle2", {20.0 + 30 * K, 0.0, 25.0, 25.0, 0, 0, 0, 0});
        Frame.Put("Name", "LEVHA_" + std::to_string(K + 1));
        Frame.Get("Fill").Call("ApplyNoFill");
        // The inner call returns the copy, and only that copy is turned; the box check after the
        // undo confirms that the source did not move.
        InvokeMethod(InvokeMethod(Src, "CopyToLayer", {L}), "RotateEx", {90, 0, 0});
    }
    Doc.Call("EndCommandGroup");
    EXPECT_EQ(LayerCount(), Layers + 1);
    // Three frames and three copies.
    EXPECT_EQ(L.Get("Shapes").Get("Count").AsInteger(), 6);
    EXPECT_TRUE(Doc.Get("Dirty").AsBoolean());
    Doc.Call("Undo", {1});
    EXPECT_EQ(LayerCount(), Layers);
    EXPECT_EQ(Layer.Get("Shapes").Get("Count").AsInteger(), 1);
    ExpectBox(Src, {0, 0, 10, 10}, 0, "source after undo");
    EXPECT_EQ(CodeOf([&] { L.Get("Name"); }), hrFail);  // the layer is gone

    // Outside a group every change is a step of its own.
    Src.Put("Name", "X");
    // A second step after the renaming. The first undo must take back this move alone and keep the
    // name X; the next one restores SRC.
    InvokeMethod(Src, "SetPositionEx", {5, 3, 3});
    Doc.Call("Undo", {1});
    EXPECT_EQ(Src.Get("Name").AsString(), "X");
    EXPECT_EQ(Src.Get("LeftX").AsDouble(), 0.0);
    Doc.Call("Undo");
    EXPECT_EQ(Src.Get("Name").AsString(), "SRC");

    // The group calls must pair up: ending one that was never begun fails, and so does undoing
    // while one is open.
    EXPECT_EQ(CodeOf([&] { Doc.Call("EndCommandGroup"); }), hrFail);
    Doc.Call("BeginCommandGroup", {"open"});
    EXPECT_EQ(CodeOf([&] { Doc.Call("Undo"); }), hrFail);
    Doc.Call("EndCommandGroup");
}

TEST_F(DrawHostTest, CombineGroupAndCurveEditing) {
    // The second square lies inside the first with a margin of 10 on each side, so together they
    // outline a ring.
    TVariant Outer = Rect(100, 50, 80, 80, "PHASE3_RECT"), Inner = Rect(110, 60, 60, 60);
    TVariant Range = InvokeMethod(Host.Application(), "CreateShapeRange");
    Range.Call("Add", {Outer});
    Range.Call("Add", {Inner});
    TVariant C = InvokeMethod(Range, "Combine");
    C.Get("Style").Get("Fill").Put("WindingFill", false);
    // The combined curve takes the name of the first shape in the range.
    EXPECT_EQ(C.Get("Name").AsString(), "PHASE3_RECT");
    EXPECT_EQ(C.Get("Type").AsInteger(), hstCurve);
    EXPECT_FALSE(C.Get("Style").Get("Fill").Get("WindingFill").AsBoolean());
    EXPECT_EQ(C.Get("DisplayCurve").Get("SubPaths").Get("Count").AsInteger(), 2);
    EXPECT_EQ(Layer.Get("Shapes").Get("Count").AsInteger(), 1);
    // The second rectangle has become a subpath of the curve, so its old reference must fail.
    EXPECT_EQ(CodeOf([&] { Inner.Get("Name"); }), hrFail);

    // The live curve of a curve shape changes the shape; a display curve is a copy.
    TVariant Display = C.Get("DisplayCurve");
    // Display was fetched before this edit and must stay closed; a display curve fetched
    // afterwards shows the open path. The edit is also a change the next undo can take back.
    C.Get("Curve").Get("SubPaths").Get("Item", {1}).Put("Closed", false);
    EXPECT_TRUE(Display.Get("SubPaths").Get("Item", {1}).Get("Closed").AsBoolean());
    EXPECT_FALSE(C.Get("DisplayCurve").Get("SubPaths").Get("Item", {1}).Get("Closed").AsBoolean());
    Doc.Call("Undo");
    EXPECT_TRUE(C.Get("DisplayCurve").Get("SubPaths").Get("Item", {1}).Get("Closed").AsBoolean());
    // Moving one node moves the outline but not the other nodes.
    TVariant Node = C.Get("Curve").Get("SubPaths").Get("Item", {2}).Get("Nodes").Get("Item", {1});
    // Read before the move, because Move takes an offset and not a target position.
    double X = Node.Get("PositionX").AsDouble();
    Node.Call("Move", {0.01, 0});
    EXPECT_NEAR(C.Get("Curve").Get("SubPaths").Get("Item", {2}).Get("Segments").Get("Item", {1}).Get("StartNode").Get("PositionX").AsDouble(),
                X + 0.01, Exact);
    // The inner square, 110 to 170, lies well within the outer one, so shifting one of its nodes
    // by 0.01 must not alter the box.
    ExpectBox(C, {100, 50, 180, 130}, 0, "combined");
    // A rectangle has no editable curve until converted.
    TVariant R = Rect(0, 0, 1, 1);
    EXPECT_FALSE(IsDispatch(R.Get("Curve")));
    EXPECT_TRUE(IsDispatch(R.Get("DisplayCurve")));
    TVariant Segs = R.Get("DisplayCurve").Get("SubPaths").Get("Item", {1}).Get("Segments");
    EXPECT_EQ(Segs.Get("Count").AsInteger(), 4);
    EXPECT_EQ(Segs.Get("Item", {1}).Get("Type").AsInteger(), hsgLine);
}

TEST_F(DrawHostTest, InjectedFailuresAndMoves) {
    TVariant R = Rect(0, 0, 10, 10, "R");
    TVariant Curve = InvokeMethod(Host.Application(), "CreateCurve", {Doc});
    // Three closed triangles starting at x = 0, 20 and 40, so that Item can be called three times
    // with valid indexes.
    for (int I = 0; I < 3; ++I) {
        TVariant Sp = InvokeMethod(Curve, "CreateSubPath", {I * 20.0, 0.0});
        InvokeMethod(Sp, "AppendLineSegment", {I * 20.0 + 10, 0.0});
        InvokeMethod(Sp, "AppendLineSegment", {I * 20.0 + 10, 10.0});
        Sp.Put("Closed", true);
    }
    TVariant C = InvokeMethod(Layer, "CreateCurve", {Curve});
    TDrawHostFailure F;
    F.ClassName = "SubPaths";
    F.Member = "Item";
    // Skip lets matching calls through first, and Times limits how many then fail: Item 1 answers,
    // Item 2 throws, Item 3 answers again.
    F.Skip = 1;
    F.Times = 1;
    // A code unlike the default hrFail proves that the configured one reaches the caller.
    F.Code = static_cast<THResult>(0x80041234u);
    F.Text = "Host broke.";
    Host.AddFailure(F);
    TVariant Paths = C.Get("DisplayCurve").Get("SubPaths");
    EXPECT_NO_THROW(Paths.Get("Item", {1}));
    try {
        Paths.Get("Item", {2});
        FAIL() << "no failure";
    } catch (const EComError& E) {
        EXPECT_EQ(E.ErrorCode(), F.Code);
        EXPECT_EQ(E.Message(), "Host broke.");
    }
    EXPECT_NO_THROW(Paths.Get("Item", {3}));  // only once

    // A failure tied to one shape and member.
    TDrawHostFailure G;
    G.ClassName = "Shape";
    // Written in lower case while the call below asks for "Name", so matching must ignore case.
    G.Member = "name";
    G.ShapeID = R.Get("StaticID").AsInteger();
    // The returned number removes just this failure and leaves the other ones in place.
    int GID = Host.AddFailure(G);
    EXPECT_EQ(CodeOf([&] { R.Get("Name"); }), hrFail);
    EXPECT_EQ(CodeOf([&] { C.Get("Name"); }), hrOK);
    Host.RemoveFailure(GID);
    EXPECT_EQ(CodeOf([&] { R.Get("Name"); }), hrOK);

    // A layer that refuses deletion, chosen by name.
    TVariant L = InvokeMethod(Page, "CreateLayer", {"STUCK"});
    TDrawHostFailure D;
    D.ClassName = "Layer";
    D.Member = "Delete";
    D.ObjectName = "STUCK";
    Host.AddFailure(D);
    // Counted with STUCK already present, so a refused deletion leaves this number, and creating
    // and deleting FREE comes back to it.
    int Before = LayerCount();
    EXPECT_EQ(CodeOf([&] { L.Call("Delete"); }), hrFail);
    EXPECT_EQ(LayerCount(), Before);
    TVariant Other = InvokeMethod(Page, "CreateLayer", {"FREE"});
    Other.Call("Delete");
    EXPECT_EQ(LayerCount(), Before);

    // A move that lands elsewhere.
    Host.SetMoveError(0.5, 0);
    // The configured error is added to the requested place: 50 + 0.5 = 50.5.
    InvokeMethod(R, "SetPositionEx", {5, 50, 50});
    EXPECT_NEAR(R.Get("LeftX").AsDouble(), 50.5, Exact);
    // Clears the move error together with the failures, so the next move lands at 50 and STUCK can
    // be deleted at last.
    Host.ClearFailures();
    InvokeMethod(R, "SetPositionEx", {5, 50, 50});
    EXPECT_NEAR(R.Get("LeftX").AsDouble(), 50, Exact);
    EXPECT_EQ(CodeOf([&] { L.Call("Delete"); }), hrOK);
}

TEST_F(DrawHostTest, DocumentsCloseAndActivate) {
    TVariant App = Host.Application();
    EXPECT_EQ(App.Get("Documents").Get("Count").AsInteger(), 1);
    TVariant Second = InvokeMethod(App, "CreateDocument");
    // A new document becomes the active one, which is why the first has to be activated explicitly
    // below.
    EXPECT_EQ(App.Get("ActiveDocument").Get("Index").AsInteger(), 2);
    Doc.Call("Activate");
    EXPECT_EQ(App.Get("ActiveDocument").Get("Name").AsString(), Doc.Get("Name").AsString());
    Second.Put("Dirty", false);
    Second.Call("Close");
    EXPECT_EQ(App.Get("Documents").Get("Count").AsInteger(), 1);
    // Closing gives a different code from deleting: references into a closed document report a
    // lost connection, whereas a deleted shape answers hrFail.
    EXPECT_EQ(CodeOf([&] { Second.Get("Name"); }), hrObjectDisconnected);
    Doc.Call("Close");
    EXPECT_FALSE(IsDispatch(App.Get("ActiveDocument")));
    EXPECT_EQ(CodeOf([&] { Layer.Get("Name"); }), hrObjectDisconnected);
    EXPECT_EQ(CodeOf([&] { App.Call("NoSuchMember"); }), hrDispUnknownName);
}

TEST(DrawHostRegistration, AttachStartAndQuit) {
    // Declared before the host registered with it, so it is destroyed after that host.
    TComRuntime Rt;
    TDrawHost Host(18);
    Host.Register(Rt);
    TVariant App = GetActiveOleObject(Rt, "CorelDRAW.Application.18");
    EXPECT_EQ(App.Get("VersionMajor").AsInteger(), 18);
    // Compares object identity: attaching must hand out the running application, not a second one.
    EXPECT_EQ(App.AsDispatch(), Host.Application().AsDispatch());
    EXPECT_EQ(Rt.CLSIDFromProgID("CorelDRAW.Application"), DrawHostClassID(18));
    EXPECT_TRUE(Rt.ClassesRoot().KeyExists("CorelDRAW.Application.18\\CLSID"));
    EXPECT_TRUE(Rt.ClassesRoot().KeyExists("CorelDRAW.Application\\CurVer"));

    // Another registered version starts a new host when created, which then runs.
    RegisterDrawHostClass(Rt, 16, false);
    // Registration alone does not make a host run, so attaching fails until CreateOleObject has
    // started one.
    EXPECT_THROW(GetActiveOleObject(Rt, "CorelDRAW.Application.16"), EComError);
    TVariant Started = CreateOleObject(Rt, "CorelDRAW.Application.16");
    EXPECT_EQ(Started.Get("VersionMajor").AsInteger(), 16);
    EXPECT_EQ(GetActiveOleObject(Rt, "CorelDRAW.Application.16").AsDispatch(), Started.AsDispatch());

    // Closed by the user: every reference fails and it is no longer running.
    TVariant Doc = Host.CreateDocument();
    App.Call("Quit");
    EXPECT_EQ(CodeOf([&] { App.Get("VersionMajor"); }), hrServerUnavailable);
    EXPECT_EQ(CodeOf([&] { Doc.Get("Name"); }), hrServerUnavailable);
    // Existing references report an unavailable server, while a fresh attempt to attach finds
    // nothing running and gets a different code.
    EXPECT_EQ(CodeOf([&] { GetActiveOleObject(Rt, "CorelDRAW.Application.18"); }), hrMonikerUnavailable);
}

TEST(DrawHostFiles, OpenedDocumentIsWrittenBesideTheOriginalNeverOverIt) {
    namespace fs = std::filesystem;
    // The process number keeps test runs at the same time out of each other's directory.
    fs::path Dir = fs::temp_directory_path() / ("tess_drawhost_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    fs::path In = Dir / "drawing.svg";
    const std::string Original =
        "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='50mm' viewBox='0 0 100 50'>"
        "<g id='L1'><rect id='r' x='10' y='10' width='20' height='10'/></g></svg>";
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the host opens it.
        std::ofstream(In) << Original;
    }
    TDrawHost Host;
    TVariant Doc = Host.OpenSvg(In.string());
    fs::path Out = Dir / "drawing.nested.svg";
    EXPECT_EQ(Host.SavePathOf(Doc), Out.string());
    EXPECT_EQ(Doc.Get("Name").AsString(), "drawing.svg");
    EXPECT_EQ(Doc.Get("Unit").AsInteger(), huMillimeter);
    // Opening alone must not create the output; it appears only after a change.
    EXPECT_FALSE(fs::exists(Out));

    TVariant Page = Doc.Get("ActivePage");
    Doc.Call("BeginCommandGroup", {"Tessarant - export"});
    TVariant L = InvokeMethod(Page, "CreateLayer", {"RESULT"});
    InvokeMethod(L, "CreateRectangle2", {120.0, 0.0, 30.0, 30.0, 0, 0, 0, 0});
    EXPECT_FALSE(fs::exists(Out));  // written when the group ends
    Doc.Call("EndCommandGroup");
    ASSERT_TRUE(fs::exists(Out));
    TSvgDrawing Written = ReadSvgFile(Out.string());
    // The original layer and RESULT. Asserted because the next line indexes the second one.
    ASSERT_EQ(Written.Page.Layers.size(), 2u);
    EXPECT_EQ(Written.Page.Layers[1].Name, "RESULT");

    // An undo writes the output again, so the file follows the document back to one layer.
    Doc.Call("Undo");
    Written = ReadSvgFile(Out.string());
    EXPECT_EQ(Written.Page.Layers.size(), 1u);

    std::ifstream Check(In);
    std::stringstream Text;
    Text << Check.rdbuf();
    EXPECT_EQ(Text.str(), Original);
    // Both ways of aiming at the original are refused: saving over it later, and naming it as the
    // output when opening.
    EXPECT_EQ(CodeOf([&] { Doc.Call("SaveAs", {In.string()}); }), hrAccessDenied);
    EXPECT_THROW(Host.OpenSvg(In.string(), In.string()), ESvgError);
    fs::remove_all(Dir);
}

TEST_F(DrawHostTest, PolygonAndTextPlaceholderSurviveSaving) {
    // The box corners are given as left, top, right, bottom, whereas the expected box below lists
    // left, bottom, right, top.
    TVariant Poly = InvokeMethod(Layer, "CreatePolygon", {10.0, 40.0, 30.0, 20.0, 4});
    EXPECT_EQ(Poly.Get("Type").AsInteger(), hstPolygon);
    ExpectBox(Poly, {10, 20, 30, 40}, 1e-12, "diamond");
    TVariant Text = InvokeMethod(Layer, "CreateArtisticText", {50.0, 60.0, "Etiket"});
    EXPECT_EQ(Text.Get("Type").AsInteger(), hstText);
    // Text has no outline to offer, so code that reads display curves must be ready for a value
    // that is no object.
    EXPECT_FALSE(IsDispatch(Text.Get("DisplayCurve")));
    EXPECT_EQ(Text.Get("LeftX").AsDouble(), 50.0);
    EXPECT_EQ(Text.Get("BottomY").AsDouble(), 60.0);
    EXPECT_GT(Text.Get("TopY").AsDouble(), 60.0);
    // Turning a quarter about the lower-left corner sends the height to the left, so the pivot's x
    // of 50 becomes the right edge.
    InvokeMethod(Text, "RotateEx", {90, 50, 60});
    TBox Turned = BoxOf(Text);
    EXPECT_EQ(Turned.R, 50.0);

    namespace fs = std::filesystem;
    fs::path File = fs::temp_directory_path() / ("tess_drawhost_save_" + std::to_string(::getpid()) + ".svg");
    Doc.Call("SaveAs", {File.string()});
    TSvgDrawing Back = ReadSvgFile(File.string());
    // Removed as soon as it has been read into memory, so a failing assertion below leaves no file
    // behind.
    fs::remove(File);
    ASSERT_EQ(Back.Page.Layers.size(), 1u);
    const auto& Shapes = Back.Page.Layers[0].Shapes;
    ASSERT_EQ(Shapes.size(), 2u);
    EXPECT_EQ(Shapes[0].Type, hstPolygon);
    EXPECT_EQ(Shapes[1].Type, hstText);
    // Bounds computed from the re-read file must match those the host gave after the turn, which
    // shows that the rotation was saved too.
    TBoundsD B = ShapeBounds(Shapes[1]);
    EXPECT_NEAR(B.MinX, Turned.L, 1e-9);
    EXPECT_NEAR(B.MinY, Turned.B, 1e-9);
    EXPECT_NEAR(B.MaxX, Turned.R, 1e-9);
    EXPECT_NEAR(B.MaxY, Turned.T, 1e-9);
}
