/*
 * Exercises the path from shapes selected in the built-in drawing host to a snapshot, and from
 * there to nesting parts or to copies on a new layer. The fixture writes an SVG page to a
 * temporary folder, opens it as the active document and selects shapes by name. ReadSelection has
 * to come first, because ImportParts and CopyToNewLayer work from its snapshot and refuse without
 * one. Between the read and its use the tests edit the drawing, inject host failures or cancel,
 * then check the error text, the parts kept and the layers left in the document.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "corel/uCorelGeometry.h"
#include "corel/uCorelSelection.h"
#include "corel_fixtures.h"
#include "platform/drawhost.h"
#include "platform/drawhostdispatch.h"

using namespace tess;
using namespace tess::testing;

namespace {

// Import tolerance in millimetres. It is also the slack for the expected origins, since the box of
// a flattened curve may differ from the true one by that much.
constexpr double Tol = 0.05;

// The tests rely on these numbers. In "open" the second sub-path has no Z, so importing it is
// refused. "three" has three closed sub-paths, so a failure can hit the second. In "group" the
// circle spans x 25 to 35 and the rectangle ends at x 30, so they overlap and unite into one
// contour. "empty-group" has no geometry at all.
const std::string Shapes =
    "<rect id=\"rect\" x=\"10\" y=\"10\" width=\"40\" height=\"20\"/>\n"
    "<rect id=\"square\" x=\"60\" y=\"10\" width=\"20\" height=\"20\"/>\n"
    "<ellipse id=\"ellipse\" cx=\"120\" cy=\"40\" rx=\"20\" ry=\"10\"/>\n"
    "<path id=\"open\" d=\"M10,100 H20 V110 H10 Z M30,100 H40 V110\"/>\n"
    "<path id=\"three\" d=\"M120,100 H130 V110 H120 Z M140,100 H150 V110 H140 Z M160,100 H170 V110 H160 Z\"/>\n"
    "<g id=\"group\"><rect x=\"10\" y=\"220\" width=\"20\" height=\"20\"/><circle cx=\"30\" cy=\"230\" r=\"5\"/></g>\n"
    "<g id=\"empty-group\"/>\n";

// Shared setup for the selection tests. The order of the members matters: Connection is built on
// Runtime and Selection on Connection, and C++ constructs members in the order they are declared
// and destroys them in reverse.
class CorelSelectionTest : public ::testing::Test {
public:
    // The host must be registered in Runtime before Connect, which looks for it there. GoogleTest
    // calls SetUp after the whole object is built, so the virtual ExtraLayers already reaches the
    // override of a derived fixture.
    void SetUp() override {
        Host.Register(Runtime);
        Connection.Connect(false);
        Doc = Open(SvgPage(Shapes, ExtraLayers()));
    }
    virtual std::string ExtraLayers() { return std::string(); }

    // Opens a drawing as the active document (each call a new file).
    TVariant Open(const std::string& Svg) {
        // The counter is raised before use, so the document opened by SetUp is "drawing1.svg", a
        // name the first test expects. A new name per call also keeps a later drawing from
        // overwriting the file of an earlier one.
        std::string Name = "drawing" + std::to_string(++FFiles);
        WriteTextFile(Dir.File(Name + ".svg"), Svg);
        return Host.OpenSvg(Dir.File(Name + ".svg"), Dir.File(Name + ".out.svg"));
    }
    TVariant Shape(const std::string& Name) { return FindShape(Doc, Name); }
    // Replaces the selection with Names, added one at a time so that their order becomes the
    // selection order. An empty list just clears it. Names are looked up in Doc, so after opening
    // another drawing Doc must be assigned before this is called.
    void Select(const std::vector<std::string>& Names) {
        Doc.Call("ClearSelection");
        for (const std::string& Name : Names) Shape(Name).Call("AddToSelection");
    }
    int StaticID(const std::string& Name) { return Shape(Name).Get("StaticID").AsInteger(); }
    TVariant Page() { return Doc.Get("ActivePage"); }
    int LayerCount() { return Page().Get("Layers").Get("Count").AsInteger(); }
    // Host collections count from 1, so LayerName(LayerCount()) is the last layer.
    std::string LayerName(int I) { return Page().Get("Layers").Get("Item", {I}).Get("Name").AsString(); }
    int ShapeCount() { return Page().Get("Shapes").Get("Count").AsInteger(); }
    THostDocumentRef State() { return DocumentOf(Doc); }
    // Describes one refused host call, which takes effect once it is passed to Host.AddFailure.
    // Skip is the number of matching calls let through first: with Skip 1 on ShapeRange.Item the
    // first shape is fetched and Item[2] fails. Times is 1, so calls after the failing one work
    // again.
    TDrawHostFailure Failure(const char* Class, const char* Member, int Skip = 0) {
        TDrawHostFailure F;
        F.ClassName = Class;
        F.Member = Member;
        F.Skip = Skip;
        F.Times = 1;
        F.Code = hrAccessDenied;
        F.Text = "Erişim reddedildi.";
        return F;
    }

    TTempDir Dir;
    TComRuntime Runtime;
    TDrawHost Host{18};
    TCorelConnection Connection{Runtime};
    TCorelSelection Selection{Connection};
    TVariant Doc;
    int FFiles = 0;
};

TEST_F(CorelSelectionTest, ReadsOneRectangleInMillimetresWhateverTheUnit) {
    Select({"rect"});
    for (int Unit : {3, 1, 14}) {
        SCOPED_TRACE(Unit);
        // Only the document's unit changes between rounds, not the shape. The expected millimetres
        // stay the same, so the read has to convert from whatever unit is set.
        Doc.Put("Unit", Unit);
        TCorelSelectionInfo Info = Selection.ReadSelection();
        EXPECT_TRUE(Selection.HasSelection());
        EXPECT_EQ(Info.DocumentName, "drawing1.svg");
        EXPECT_EQ(Info.PageName, "Page 1");
        EXPECT_EQ(Info.PageIndex, 1);
        ASSERT_EQ(Info.Shapes.size(), 1u);
        const TCorelShapeInfo& S = Info.Shapes[0];
        EXPECT_EQ(S.StaticID, StaticID("rect"));
        EXPECT_EQ(S.Name, "rect");
        EXPECT_EQ(S.ShapeType, 1);
        EXPECT_EQ(S.LayerName, "Katman 1");
        EXPECT_NEAR(S.LeftMM, 10, 1e-9);
        EXPECT_NEAR(S.BottomMM, 10, 1e-9);
        EXPECT_NEAR(S.WidthMM, 40, 1e-9);
        EXPECT_NEAR(S.HeightMM, 20, 1e-9);
        EXPECT_EQ(S.Rotation, 0);
    }
}

TEST_F(CorelSelectionTest, KeepsTheSelectionOrder) {
    // The ellipse comes after the rectangle in the drawing, so a read that followed drawing order
    // would swap the first two names.
    Select({"ellipse", "rect", "group"});
    TCorelSelectionInfo Info = Selection.ReadSelection();
    ASSERT_EQ(Info.Shapes.size(), 3u);
    EXPECT_EQ(Info.Shapes[0].Name, "ellipse");
    EXPECT_EQ(Info.Shapes[1].Name, "rect");
    EXPECT_EQ(Info.Shapes[2].Name, "group");
    EXPECT_EQ(Info.Shapes[2].ShapeType, 7);
}

TEST_F(CorelSelectionTest, FailedReadLeavesNoSnapshot) {
    Select({"rect"});
    // A good read first, so that the failing one below has a snapshot to discard. Without it the
    // checks for an empty state would pass trivially.
    Selection.ReadSelection();
    Select({});
    ExpectRaises<ECorelError>([&] { Selection.ReadSelection(); }, NothingSelectedMessage);
    EXPECT_FALSE(Selection.HasSelection());
    EXPECT_TRUE(Selection.Info().Shapes.empty());

    // A shape on another page among the selected ones.
    TVariant Second = Doc.Call("AddPages", {1});
    TVariant Far = InvokeMethod(Second.Get("Layers").Get("Item", {1}), "CreateRectangle2", {0.0, 0.0, 5.0, 5.0, 0, 0, 0, 0});
    Select({"rect"});
    // Added without clearing, so the selection holds "rect" on the first page and this shape on
    // the second. One foreign shape is enough to refuse the whole read.
    Far.Call("AddToSelection");
    ExpectRaises<ECorelError>([&] { Selection.ReadSelection(); }, OtherPageSelectionMessage);
    EXPECT_FALSE(Selection.HasSelection());

    ExpectRaises<ECorelError>([&] { Selection.ImportParts(Tol, TNestCancel()); }, NoSnapshotMessage);
    // Filled beforehand to show that a refused copy clears the caller's name and does not leave an
    // old one standing.
    std::string Layer = "x";
    ExpectRaises<ECorelError>([&] { Selection.CopyToNewLayer(Layer); }, NoSnapshotMessage);
    EXPECT_EQ(Layer, "");
}

TEST_F(CorelSelectionTest, ComFailuresWhileReadingCarryTheirSteps) {
    struct TCase {
        TDrawHostFailure Failure;
        std::string Label;
    };
    // Each case pairs the host member that fails with the step the message must name. The two can
    // differ: a failing Documents.Count is reported as Application.ActiveDocument, and the first
    // failing ConvertUnits as the conversion of Shape.LeftX. Skip 1 moves a failure to the second
    // selected shape, hence "Nesne 2" in those labels.
    const std::vector<TCase> Cases = {
        {Failure("Documents", "Count"), "Application.ActiveDocument"},
        {Failure("Document", "ActivePage"), "Document.ActivePage"},
        {Failure("Application", "ActiveSelectionRange"), "Application.ActiveSelectionRange"},
        {Failure("ShapeRange", "Count"), "ShapeRange.Count"},
        {Failure("Application", "CreateShapeRange"), "Application.CreateShapeRange()"},
        {Failure("Page", "Name"), "Page.Name"},
        {Failure("ShapeRange", "Item", 1), "ShapeRange.Item[2]"},
        {Failure("Shape", "Page", 1), "Nesne 2 / Shape.Page"},
        {Failure("Shape", "Name"), "Nesne 1 özellikleri: Shape.Name"},
        {Failure("Layer", "Name", 1), "Nesne 2 özellikleri: Layer.Name"},
        {Failure("Application", "ConvertUnits"), "Nesne 1 özellikleri: Shape.LeftX / Application.ConvertUnits"},
        {Failure("Shape", "SizeHeight"), "Nesne 1 özellikleri: Shape.SizeHeight / Application.ConvertUnits"},
        {Failure("Shape", "RotationAngle"), "Nesne 1 özellikleri: Shape.RotationAngle"},
        {Failure("ShapeRange", "Add", 1), "ShapeRange.Add (nesne 2)"},
    };
    Select({"rect", "ellipse"});
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        int ID = Host.AddFailure(C.Failure);
        // While reading, the COM error keeps its class and code and only gains the step as a
        // prefix. ImportParts differs: there it becomes a plain ECorelError.
        EComError E = ExpectRaises<EComError>([&] { Selection.ReadSelection(); }, C.Label + ": Erişim reddedildi.");
        EXPECT_EQ(E.ErrorCode(), hrAccessDenied);
        EXPECT_FALSE(Selection.HasSelection());
        Host.RemoveFailure(ID);
    }
    // The host selection was never touched, so with the failures gone the same two shapes can be
    // read again.
    EXPECT_EQ(Selection.ReadSelection().Shapes.size(), 2u);
}

// A table of edits made between ReadSelection and the use of its snapshot. The two small moves
// bracket the comparison's tolerance: a shift of 0.00000005 mm passes as rounding noise, one of
// 0.01 mm is refused.
TEST_F(CorelSelectionTest, EveryChangeOfTheSnapshotIsRefused) {
    struct TCase {
        const char* Title;
        std::function<void(CorelSelectionTest&)> Change;
        // A function and not a string, because the text for the deleted shape contains a StaticID
        // that is known only after the read.
        std::function<std::string(CorelSelectionTest&)> Message;  // empty: the import passes
    };
    auto Fixed = [](const char* M) { return [M](CorelSelectionTest&) { return std::string(M); }; };
    auto Passes = [](CorelSelectionTest&) { return std::string(); };
    const std::vector<TCase> Cases = {
        {"nothing", [](CorelSelectionTest&) {}, Passes},
        {"only the user's selection", [](CorelSelectionTest& T) { T.Select({"ellipse"}); }, Passes},
        {"moved by 0.00000005 mm", [](CorelSelectionTest& T) { T.Shape("square").Call("Move", {0.00000005, 0.0}); }, Passes},
        {"moved by 0.01 mm", [](CorelSelectionTest& T) { T.Shape("square").Call("Move", {0.01, 0.0}); },
         Fixed(ShapePropertiesChangedMessage)},
        {"moved up by 0.01 mm", [](CorelSelectionTest& T) { T.Shape("rect").Call("Move", {0.0, 0.01}); },
         Fixed(ShapePropertiesChangedMessage)},
        {"renamed", [](CorelSelectionTest& T) { T.Shape("square").Put("Name", "kare"); }, Fixed(ShapePropertiesChangedMessage)},
        {"its layer renamed", [](CorelSelectionTest& T) { T.Page().Get("Layers").Get("Item", {1}).Put("Name", "Kesim"); },
         Fixed(ShapePropertiesChangedMessage)},
        // A square turned a quarter about its centre keeps its box: only the rotation tells.
        {"rotated", [](CorelSelectionTest& T) { T.Shape("square").Call("RotateEx", {90.0, 70.0, 20.0}); },
         Fixed(ShapePropertiesChangedMessage)},
        {"deleted", [](CorelSelectionTest& T) { T.Shape("square").Call("Delete"); },
         [](CorelSelectionTest& T) {
             // The ID comes from the snapshot, since the deleted shape can no longer be asked for
             // it. Index 1 is "square", the second name selected.
             return "Kaynak nesne silinmiş (ID " + std::to_string(T.Selection.Info().Shapes[1].StaticID) +
                    "). Seçimi yeniden okuyun.";
         }},
        {"other page active", [](CorelSelectionTest& T) { T.Doc.Call("AddPages", {1}).Call("Activate"); },
         Fixed(PageChangedMessage)},
        {"other document active", [](CorelSelectionTest& T) { T.Host.CreateDocument(); }, Fixed(DocumentChangedMessage)},
        {"other document active and back", [](CorelSelectionTest& T) {
             // The new document becomes the active one, and activating Doc again restores the
             // state at the time of the read. The check therefore looks at which document is
             // active now, not at whether it changed in between.
             T.Host.CreateDocument();
             T.Doc.Call("Activate");
         }, Passes},
        {"every document closed", [](CorelSelectionTest& T) {
             // Closing a document shortens the collection, so the loop closes item 1 until the
             // count is zero.
             TVariant Documents = T.Host.Application().Get("Documents");
             while (Documents.Get("Count").AsInteger() > 0) Documents.Get("Item", {1}).Call("Close");
         }, Fixed(CorelNoDocumentMessage)},
        {"host closed", [](CorelSelectionTest& T) { T.Host.Quit(); }, Fixed(CorelNotConnectedMessage)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Title);
        if (!Connection.IsConnected()) {
            Host = TDrawHost(18);
            Host.Register(Runtime);
            Connection.Connect(false);
        }
        // A fresh drawing for each case, so that a move, rename or deletion made by one case
        // cannot influence the next.
        Doc = Open(SvgPage(Shapes));
        Select({"rect", "square"});
        Selection.ReadSelection();
        C.Change(*this);
        // Worked out after the change but before the import, while the snapshot is certain to be
        // there for cases that read it.
        const std::string Message = C.Message(*this);
        if (Message.empty()) {
            EXPECT_EQ(Selection.ImportParts(Tol, TNestCancel()).size(), 2u);
        } else {
            ExpectRaises<ECorelError>([&] { Selection.ImportParts(Tol, TNestCancel()); }, Message);
            std::string Layer;
            // The same message a second time shows that the refused import kept the snapshot. Had
            // it been dropped, the copy would report NoSnapshotMessage.
            ExpectRaises<ECorelError>([&] { Selection.CopyToNewLayer(Layer); }, Message);
        }
    }
}

TEST_F(CorelSelectionTest, ClosedSnapshotDocumentBesideAnotherOneGivesTheHostsError) {
    Select({"rect"});
    Selection.ReadSelection();
    // With a second document open the host still has an active document, so the refusal for having
    // none does not apply. The closed document then answers with its own error, which arrives as
    // an EComError with its code intact.
    Host.CreateDocument();
    Doc.Call("Close");
    EComError E = ExpectRaises<EComError>([&] { Selection.ImportParts(Tol, TNestCancel()); },
                                          "The document has been closed.");
    EXPECT_EQ(E.ErrorCode(), hrObjectDisconnected);
}

TEST_F(CorelSelectionTest, ImportGivesOnePartPerShapeWithItsBoxAtTheOrigin) {
    for (int Unit : {3, 1}) {
        SCOPED_TRACE(Unit);
        Doc.Put("Unit", Unit);
        Select({"group", "rect", "ellipse"});
        Selection.ReadSelection();
        std::vector<TNestPart> Parts = Selection.ImportParts(Tol, TNestCancel());
        ASSERT_EQ(Parts.size(), 3u);
        const char* Names[] = {"group", "rect", "ellipse"};
        // Lower left corners of the shapes' boxes. For the ellipse that is 120 - 20 = 100 and 40 -
        // 10 = 30; for the group it is the corner of its rectangle, as the circle reaches only
        // from y 225 to 235.
        const TPointD Origins[] = {{10, 220}, {10, 10}, {100, 30}};
        // True only where the outline has straight edges alone. The circle inside the group is
        // enough to make that part non-linear.
        const bool Linear[] = {false, true, false};
        for (std::size_t I = 0; I < 3; ++I) {
            const TNestPart& P = Parts[I];
            EXPECT_EQ(P.SourceIndex, static_cast<int>(I));
            EXPECT_EQ(P.SourceShapeID, StaticID(Names[I]));
            EXPECT_EQ(P.Name, Names[I]);
            EXPECT_NEAR(P.OriginMM.X, Origins[I].X, Tol);
            EXPECT_NEAR(P.OriginMM.Y, Origins[I].Y, Tol);
            EXPECT_EQ(P.LinearContours, Linear[I]);
            EXPECT_EQ(P.ContourTolerance, Tol);
            TBoundsD B = RegionBounds(P.Geometry);
            // Each part is shifted by its own computed minimum, so the corner is zero to within
            // rounding even for curves, while OriginMM is compared only to within Tol.
            EXPECT_DOUBLE_EQ(B.MinX, 0);
            EXPECT_DOUBLE_EQ(B.MinY, 0);
        }
        EXPECT_EQ(Parts[0].Geometry.Contours.size(), 1u);  // the group is one merged part
        EXPECT_NEAR(RegionBounds(Parts[1].Geometry).MaxX, 40, 1e-9);
        EXPECT_EQ(Selection.Parts().size(), 3u);
        EXPECT_EQ(Selection.Tolerance(), Tol);
    }
}

TEST_F(CorelSelectionTest, ImportRefusalsNameTheShape) {
    const std::string Rect = std::to_string(StaticID("rect"));
    const std::string Open = std::to_string(StaticID("open"));
    Select({"rect", "open"});
    Selection.ReadSelection();
    ExpectRaises<ECorelError>([&] { Selection.ImportParts(Tol, TNestCancel()); },
                              "Nesne 2 (ID " + Open + "): " + OpenSubPathMessage);

    // A COM error loses its class here: the message is all the user needs.
    Select({"three"});
    Selection.ReadSelection();
    // Skip 1 lets the first of the three sub-paths through, so the message names SubPaths.Item[2]
    // inside shape 1.
    int F = Host.AddFailure(Failure("SubPaths", "Item", 1));
    ExpectRaises<ECorelError>([&] { Selection.ImportParts(Tol, TNestCancel()); },
                              "Nesne 1 (ID " + std::to_string(StaticID("three")) + "): SubPaths.Item[2]: Erişim reddedildi.");
    Host.RemoveFailure(F);

    // "rect" stands before the empty group and imports without trouble, so the check below shows
    // that parts already finished are dropped too.
    Select({"rect", "empty-group"});
    Selection.ReadSelection();
    ExpectRaises<ECorelError>([&] { Selection.ImportParts(Tol, TNestCancel()); }, EmptyShapeGeometryMessage);
    EXPECT_TRUE(Selection.Parts().empty());  // a failed import keeps nothing
}

TEST_F(CorelSelectionTest, CancellationBetweenShapesAndInsideOne) {
    Select({"rect", "ellipse"});
    Selection.ReadSelection();
    // Asks: 1 before shape 1, 2 at shape 1, 3 before its sub-path, 4 before shape 2, ...
    const std::string Inside = "Nesne 1 (ID " + std::to_string(StaticID("rect")) + "): " + ImportCancelledMessage;
    // With one sub-path in "rect", asks 2 and 3 fall inside shape 1 and carry its prefix, while 1
    // and 4 fall between shapes and give the bare message.
    const std::vector<std::pair<int, std::string>> Cases = {{1, ImportCancelledMessage}, {2, Inside}, {3, Inside},
                                                            {4, ImportCancelledMessage}};
    for (const auto& [Stop, Message] : Cases) {
        SCOPED_TRACE(Stop);
        int Seen = 0;
        // Answers true on the ask numbered Stop and on no other. The init capture is needed
        // because lambdas could not capture a structured binding directly before C++20.
        TNestCancel Cancel = [&Seen, Stop = Stop] { return ++Seen == Stop; };
        // The class depends on the place: between shapes the cancellation stays an ENestCancelled,
        // while inside a shape it is wrapped with the shape's name and becomes an ECorelError. The
        // snapshot is read once for all four rounds, so a cancelled import leaves it usable.
        if (Message == ImportCancelledMessage)
            ExpectRaises<ENestCancelled>([&] { Selection.ImportParts(Tol, Cancel); }, Message);
        else
            ExpectRaises<ECorelError>([&] { Selection.ImportParts(Tol, Cancel); }, Message);
    }
}

class CorelCopyTest : public CorelSelectionTest {
protected:
    // Occupies the base name and the name with suffix 1, the latter in lower case. The copy must
    // then go to suffix 2, which holds only if layer names are compared without regard to case.
    std::string ExtraLayers() override {
        return "<g id=\"l2\" inkscape:label=\"TESSARANT_PHASE1\"/>\n<g id=\"l3\" inkscape:label=\"tessarant_phase1_1\"/>\n";
    }
};

TEST_F(CorelCopyTest, CopiesToTheFirstFreeLayerNameInOneUndoStep) {
    Select({"rect", "ellipse"});
    Selection.ReadSelection();
    // Empties the host's selection after the read, so the two copies can come only from the
    // snapshot.
    Select({});
    const int Layers = LayerCount(), Count = ShapeCount();
    std::string Layer;
    EXPECT_EQ(Selection.CopyToNewLayer(Layer), 2);
    EXPECT_EQ(Layer, "TESSARANT_PHASE1_2");
    EXPECT_EQ(LayerCount(), Layers + 1);
    EXPECT_EQ(LayerName(LayerCount()), Layer);
    EXPECT_EQ(ShapeCount(), Count + 2);
    // Depth zero means the command group opened for the copy was closed again. A group left open
    // would take in the user's later edits as well.
    EXPECT_EQ(State()->CommandGroupDepth(), 0);
    // The copies are the host's selection now; the sources stay where they were.
    TVariant Selected = Host.Application().Get("ActiveSelectionRange");
    ASSERT_EQ(Selected.Get("Count").AsInteger(), 2);
    EXPECT_EQ(Selected.Get("Item", {1}).Get("Layer").Get("Name").AsString(), Layer);
    EXPECT_NE(Selected.Get("Item", {1}).Get("StaticID").AsInteger(), StaticID("rect"));
    EXPECT_EQ(Shape("rect").Get("Layer").Get("Name").AsString(), "Katman 1");

    // The snapshot still holds the sources: a second copy takes the next name.
    EXPECT_EQ(Selection.CopyToNewLayer(Layer), 2);
    EXPECT_EQ(Layer, "TESSARANT_PHASE1_3");
    // One Undo for each copy. Two steps bring back both the layer count and the shape count, so
    // layer and copies share a single step.
    Doc.Call("Undo", {1});
    Doc.Call("Undo", {1});
    EXPECT_EQ(LayerCount(), Layers);
    EXPECT_EQ(ShapeCount(), Count);
}

TEST_F(CorelSelectionTest, CopyTakesTheBaseNameWhenFree) {
    Select({"rect"});
    Selection.ReadSelection();
    std::string Layer;
    EXPECT_EQ(Selection.CopyToNewLayer(Layer), 1);
    EXPECT_EQ(Layer, "TESSARANT_PHASE1");
}

TEST_F(CorelSelectionTest, FailedCopyRemovesItsLayer) {
    Select({"rect", "ellipse"});
    Selection.ReadSelection();
    const int Layers = LayerCount(), Count = ShapeCount();
    std::string Layer;

    int F = Host.AddFailure(Failure("ShapeRange", "CopyToLayer"));
    ECorelError E = ExpectRaises<ECorelError>([&] { Selection.CopyToNewLayer(Layer); }, "Erişim reddedildi.");
    // Pins the exact class: the COM error from the host must come out as ECorelError itself, not
    // as a class derived from it.
    EXPECT_EQ(E.ClassName(), "ECorelError");
    EXPECT_EQ(LayerCount(), Layers);
    EXPECT_EQ(ShapeCount(), Count);
    EXPECT_EQ(State()->CommandGroupDepth(), 0);
    Host.RemoveFailure(F);

    // The copy succeeds halfway (the second shape fails), and the layer refuses to go.
    F = Host.AddFailure(Failure("ShapeRange", "CreateSelection"));
    // The first failure sits on ShapeRange.CreateSelection, this one on Layer.Delete, so the
    // cleanup fails as well. The message then joins both texts, the original error first, and the
    // new layer remains in the document.
    TDrawHostFailure NoDelete = Failure("Layer", "Delete");
    NoDelete.Text = "Katman kilitli.";
    int G = Host.AddFailure(NoDelete);
    ExpectRaises<ECorelError>([&] { Selection.CopyToNewLayer(Layer); },
                              std::string("Erişim reddedildi.") + CopyCleanupFailedText + "Katman kilitli.");
    EXPECT_EQ(LayerCount(), Layers + 1);
    // The command group is closed even when the cleanup itself fails.
    EXPECT_EQ(State()->CommandGroupDepth(), 0);
    Host.RemoveFailure(F);
    Host.RemoveFailure(G);
}

TEST(CorelCopyCount, ACopyCountThatDiffersIsRefused) {
    // The host answers the copy with one copy too few.
    TTempDir Dir;
    TComRuntime Runtime;
    TDrawHost Host(18);
    bool Copied = false;
    // The proxy sees each member's name and result. CopyToLayer arms the flag, and the next Count
    // is lowered by one and disarms it. With one shape selected, the copy is thus reported as 0
    // instead of 1, and later counts are true again.
    TVariant App = TTamperProxy::Wrap(Host.Application(), [&Copied](const std::string& M, TVariant& R) {
        if (SameMemberName(M, "CopyToLayer")) Copied = true;
        else if (Copied && SameMemberName(M, "Count")) {
            R = TVariant(R.AsInteger() - 1);
            Copied = false;
        }
    });
    RegisterDrawHostClass(Runtime, 18, false);
    // The wrapped application is put in as the running object, so Connect finds the proxy. Doc
    // comes straight from Host, so the layer counts read through it are not altered.
    Runtime.RegisterActiveObject(DrawHostClassID(18), App.AsDispatch());
    WriteTextFile(Dir.File("a.svg"), SvgPage(Shapes));
    TVariant Doc = Host.OpenSvg(Dir.File("a.svg"), Dir.File("a.out.svg"));
    FindShape(Doc, "rect").Call("AddToSelection");
    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    TCorelSelection Selection(Connection);
    Selection.ReadSelection();
    const int Layers = Doc.Get("ActivePage").Get("Layers").Get("Count").AsInteger();
    std::string Layer;
    ExpectRaises<ECorelError>([&] { Selection.CopyToNewLayer(Layer); }, CopyCountMessage);
    // The refused copy has also removed the layer it created.
    EXPECT_EQ(Doc.Get("ActivePage").Get("Layers").Get("Count").AsInteger(), Layers);
}

}  // namespace

namespace {

// A ring of radius R about (CX, CY) as a path of two arcs.
std::string RingPath(double CX, double CY, double R, bool Clockwise = false) {
    // The ring is drawn as two half circles, from the left point to the right one and back,
    // because SVG draws nothing for an arc whose end equals its start. Clockwise only flips the
    // sweep flag.
    const std::string Sweep = Clockwise ? "1" : "0";
    return "M " + std::to_string(CX - R) + " " + std::to_string(CY) + " A " + std::to_string(R) + " " +
           std::to_string(R) + " 0 1 " + Sweep + " " + std::to_string(CX + R) + " " + std::to_string(CY) + " A " +
           std::to_string(R) + " " + std::to_string(R) + " 0 1 " + Sweep + " " + std::to_string(CX - R) + " " +
           std::to_string(CY) + " Z ";
}

}  // namespace

// A group of many shapes (a layer whose groupmode was mistyped) is one part, united in one operation.
TEST_F(CorelSelectionTest, AGroupOfManyFlangesIsOnePartWithAllTheirHoles) {
    std::string Flanges;
    for (int I = 0; I < 40; ++I) {
        // Eight flanges to a row and five rows, 100 mm apart. With a radius of 40 there are 20 mm
        // between neighbours, so none of them merge.
        const double CX = 100.0 * (I % 8), CY = 100.0 * (I / 8);
        std::string D = RingPath(CX, CY, 40) + RingPath(CX, CY, 12);
        // Six small holes on a circle of radius 28. They reach from 24 to 32, clear of the central
        // hole at 12 and the rim at 40, so each stays a contour of its own.
        for (int K = 0; K < 6; ++K) D += RingPath(CX + 28 * std::cos(K * M_PI / 3), CY + 28 * std::sin(K * M_PI / 3), 4);
        Flanges += "<path fill-rule=\"evenodd\" d=\"" + D + "\"/>";
    }
    Doc = Open(SvgPage("<g id=\"flanges\" inkscape:groupmode=\"layr\">" + Flanges + "</g>"));
    Select({"flanges"});
    Selection.ReadSelection();
    const std::vector<TNestPart> Parts = Selection.ImportParts(Tol, TNestCancel());
    ASSERT_EQ(Parts.size(), 1u);
    // Eight contours per flange: the rim, the central hole and six small ones.
    EXPECT_EQ(Parts[0].Geometry.Contours.size(), 40u * 8u);
    // Rim minus holes: 1600 - 144 - 96 = 1360, times pi, about 4273 square millimetres per flange.
    // The 0.1 % allowed below covers the flattening of the arcs.
    const double Flange = M_PI * (40 * 40 - 12 * 12 - 6 * 4 * 4);
    EXPECT_NEAR(RegionArea(Parts[0].Geometry), 40 * Flange, 40 * Flange * 1e-3);
}

// Drawings whose outlines are too many points, or too many long outlines side by side to be one
// region, are refused before the work is done, naming the shape and the limit.
TEST_F(CorelSelectionTest, OutlinesBeyondTheImportLimitsAreRefused) {
    struct TCase {
        const char* What;
        std::string Body;
        std::vector<std::string> Ids;
        std::string Expected;
    };
    // 1200 concentric 80-gons 2 mm apart in one path: 96 000 points, under the import's, but most
    // beside a thousand outlines.
    std::string Rings;
    for (int I = 0; I < 1200; ++I) {
        // Radii run from 1000 to 3398 mm. The fixed 2 mm step keeps neighbouring outlines from
        // touching.
        const double R = 1000 + 2 * I;
        for (int K = 0; K < 80; ++K)
            Rings += (K == 0 ? "M " : "L ") + std::to_string(R * std::cos(K * M_PI / 40)) + " " +
                     std::to_string(R * std::sin(K * M_PI / 40)) + " ";
        Rings += "Z ";
    }
    // 120 separate rings of 800 m across: thousands of points each at 0.1 mm, more than the import takes.
    std::string Many;
    std::vector<std::string> ManyIds;
    for (int I = 0; I < 120; ++I) {
        ManyIds.push_back("c" + std::to_string(I));
        Many += "<circle id=\"" + ManyIds.back() + "\" cx=\"0\" cy=\"0\" r=\"" + std::to_string(400000 + 3 * I) + "\"/>";
    }
    const TCase Cases[] = {
        {"concentric rings", "<path id=\"rings\" fill-rule=\"evenodd\" d=\"" + Rings + "\"/>", {"rings"},
         "tek bir bölge olarak okunamayacak kadar karmaşık: 1200 kontur"},
        {"many giant circles", Many, ManyIds, "noktalık sınırı aşıyor"},
    };
    for (const TCase& C : Cases) {
        Doc = Open(SvgPage(C.Body));
        Select(C.Ids);
        Selection.ReadSelection();
        // Stays in place if the import does not throw, so the search below fails with a readable
        // text.
        std::string Error = "no error";
        try {
            Selection.ImportParts(0.1, TNestCancel());
        } catch (const ECorelError& E) {
            Error = E.Message();
        }
        EXPECT_NE(Error.find(C.Expected), std::string::npos) << C.What << ": " << Error;
        EXPECT_TRUE(Selection.Parts().empty()) << C.What;
        // The list of failing shapes names the one shape that crossed the limit and reads no further.
        const std::vector<TShapeImportFailure> Failures = Selection.ImportFailures(0.1, TNestCancel());
        ASSERT_EQ(Failures.size(), 1u) << C.What;
        EXPECT_NE(Failures[0].Message.find(C.Expected), std::string::npos) << C.What << ": " << Failures[0].Message;
        // Both ways of asking must blame the same shape. The trailing space keeps "Nesne 1 " from
        // matching inside "Nesne 12 ".
        EXPECT_NE(Error.find("Nesne " + std::to_string(Failures[0].Position) + " "), std::string::npos) << C.What;
    }
}
