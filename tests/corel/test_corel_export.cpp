/*
 * Exports nesting results into a drawing host and checks what the host then holds, both when
 * ExportNest succeeds and when it refuses or fails. A test reads parts from an SVG drawing through
 * the selection, lays them out by hand with MakeResult and passes the result to ExportNest.
 * Success is judged by coordinates, names and the new selection, failure by an exact message and
 * unchanged counts. Parts have to be read before a result is built, because placements refer to
 * them by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "corel/uCorelGeometry.h"
#include "corel/uCorelSelection.h"
#include "corel_fixtures.h"
#include "geometry/uAffine.h"
#include "geometry/uPolygon.h"
#include "platform/drawhost.h"
#include "platform/drawhostdispatch.h"
#include "platform/svgdocument.h"

using namespace tess;
using namespace tess::testing;

namespace {

// Millimetres; the tolerance Read hands to ImportParts.
constexpr double Tol = 0.05;
constexpr double Placed = 0.0001;  // mm, how exactly a copy must sit where the result says
constexpr double PageRightMM = 210.0;

// Four sources: an L whose inner corner touches no edge of its box, a plain rectangle, an ellipse, and
// a square whose top edge is a straight cubic.
const std::string Shapes =
    "<path id=\"ell\" d=\"M10,10 H40 V20 H20 V40 H10 Z\"/>\n"
    "<rect id=\"bar\" x=\"10\" y=\"60\" width=\"50\" height=\"20\"/>\n"
    "<ellipse id=\"oval\" cx=\"120\" cy=\"30\" rx=\"20\" ry=\"10\"/>\n"
    "<path id=\"lid\" d=\"M60,100 H90 V130 C80,130 70,130 60,130 Z\"/>\n";

// One hand-made placement. Part and Sheet count from 0, Angle is in degrees counter-clockwise, and
// X, Y move the turned part within its sheet, in millimetres.
struct TPlace {
    int Part;
    int Sheet;
    double Angle;
    double X, Y;
};

// Gap serves as both the clearance between parts and the gap to the sheet's border, so a layout
// that touches the sheet's edge needs Gap 0.
TNestSettings SmallSheets(double Gap) {
    TNestSettings S = DefaultNestSettings();
    S.SheetWidth = 100;
    S.SheetHeight = 50;
    S.Clearance = Gap;
    S.BorderGap = Gap;
    return S;
}

// A result as the engine would give it: every placement's geometry is its part turned and moved.
TNestResult MakeResult(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                       const std::vector<TPlace>& Places) {
    // Each P.Part must be a valid index into Parts. A part without a place goes to Unplaced: two
    // parts and no places give Unplaced {0, 1}.
    TNestResult R;
    R.Settings = Settings;
    R.TotalCount = static_cast<int>(Parts.size());
    std::vector<bool> Used(Parts.size(), false);
    for (const TPlace& P : Places) {
        TNestPlacement Pl;
        Pl.PartIndex = P.Part;
        Pl.SheetIndex = P.Sheet;
        Pl.Angle = P.Angle;
        Pl.Translation = TPointD{P.X, P.Y};
        Pl.Geometry = TransformRegion(Parts[static_cast<std::size_t>(P.Part)].Geometry, P.Angle, Pl.Translation);
        Pl.CollisionGeometry = Pl.Geometry;
        R.Placements.push_back(Pl);
        Used[static_cast<std::size_t>(P.Part)] = true;
        // Sheets count from 0, so the highest index plus one is the count: places on sheets 0, 1
        // and 2 give 3.
        R.SheetCount = std::max(R.SheetCount, P.Sheet + 1);
    }
    for (std::size_t I = 0; I < Parts.size(); ++I)
        if (!Used[I]) R.Unplaced.push_back(static_cast<int>(I));
    return R;
}

TPointD Turn(const TPointD& P, double Angle) { return TurnPoint(P, SinCosDegrees(Angle)); }

// The start nodes of every segment of a host outline (millimetres).
std::vector<TPointD> Nodes(const THostCurve& Curve) {
    // Only start points are taken. In a closed outline each segment's end is the next one's start,
    // so no node is lost; control points are not compared.
    std::vector<TPointD> Out;
    for (const THostSubPath& P : Curve.SubPaths)
        for (const THostSegment& S : P.Segments) Out.push_back(S.P0);
    return Out;
}

// The same list read through the host's automation objects, whose collections count from 1.
// Positions come in the document's unit, and MMPerUnit turns them into millimetres.
std::vector<TPointD> Nodes(const TVariant& Shape, double MMPerUnit) {
    std::vector<TPointD> Out;
    TVariant Paths = Shape.Get("DisplayCurve").Get("SubPaths");
    for (int I = 1; I <= Paths.Get("Count").AsInteger(); ++I) {
        TVariant Segments = Paths.Get("Item", {I}).Get("Segments");
        for (int J = 1; J <= Segments.Get("Count").AsInteger(); ++J) {
            TVariant Node = Segments.Get("Item", {J}).Get("StartNode");
            Out.push_back({Node.Get("PositionX").AsDouble() * MMPerUnit, Node.Get("PositionY").AsDouble() * MMPerUnit});
        }
    }
    return Out;
}

// Where a source node lands: turned about the part's origin, moved to its place on its sheet.
TPointD Expected(const TPointD& Source, const TNestPart& Part, const TNestPlacement& P, double SheetWidth) {
    // The ell's node (40, 10), with its origin at (10, 10), becomes (30, 0); a quarter turn makes
    // it (0, 30); the translation (32, 2) on sheet 0 then puts it at (230 + 32, 32) = (262, 32).
    TPointD Q = Turn(TPointD{Source.X - Part.OriginMM.X, Source.Y - Part.OriginMM.Y}, P.Angle);
    return TPointD{PageRightMM + SheetFrameGapMM + P.SheetIndex * (SheetWidth + SheetFrameGapMM) + Q.X + P.Translation.X,
                   Q.Y + P.Translation.Y};
}

// Compares node by node in order, so both lists must start at the same node. The size check
// returns from this helper before the loop could read past the shorter list; the calling test goes
// on.
void ExpectNodes(const std::vector<TPointD>& Got, const std::vector<TPointD>& Want, double Tolerance) {
    ASSERT_EQ(Got.size(), Want.size());
    for (std::size_t I = 0; I < Got.size(); ++I) {
        EXPECT_NEAR(Got[I].X, Want[I].X, Tolerance) << I;
        EXPECT_NEAR(Got[I].Y, Want[I].Y, Tolerance) << I;
    }
}

// Gives each test its own folder, host, connection and open drawing, so a change made in one test
// cannot reach another.
class CorelExportTest : public ::testing::Test {
public:
    void SetUp() override {
        // The host has to be registered with the runtime before the connection looks for it.
        Host.Register(Runtime);
        Connection.Connect(false);
        WriteTextFile(Dir.File("parts.svg"), SvgPage(Shapes));
        // The first path is the drawing that is read; the second is where the host saves, so
        // parts.svg stays as a reference to compare with.
        Doc = Host.OpenSvg(Dir.File("parts.svg"), Dir.File("parts.nested.svg"));
    }
    TVariant Shape(const std::string& Name) { return FindShape(Doc, Name); }
    TVariant Page() { return Doc.Get("ActivePage"); }
    int LayerCount() { return Page().Get("Layers").Get("Count").AsInteger(); }
    int ShapeCount() { return Page().Get("Shapes").Get("Count").AsInteger(); }
    int UndoCount() { return DocumentOf(Doc)->UndoCount(); }
    // Collections count from 1, so the count is also the index of the last layer, which is where a
    // successful export's new layer is expected.
    TVariant LastLayer() { return Page().Get("Layers").Get("Item", {LayerCount()}); }
    // Selects the shapes one by one in the order of Names. The tests rely on Parts[I] being the
    // shape Names[I], since their placements use these indices.
    std::vector<TNestPart> Read(const std::vector<std::string>& Names) {
        Doc.Call("ClearSelection");
        for (const std::string& N : Names) Shape(N).Call("AddToSelection");
        Selection.ReadSelection();
        return Selection.ImportParts(Tol, TNestCancel());
    }
    // Runs Body, which must fail, and checks that the document was not touched at all.
    template <class E>
    void ExpectUntouched(const TNestResult& R, const std::string& Message) {
        const int Layers = LayerCount(), Count = ShapeCount(), Undo = UndoCount();
        // Starts non-empty, so that finding it empty afterwards proves ExportNest cleared it on
        // failure.
        std::string Layer = "x";
        ExpectRaises<E>([&] { Selection.ExportNest(R, Layer); }, Message);
        EXPECT_EQ(Layer, "");
        EXPECT_EQ(LayerCount(), Layers);
        EXPECT_EQ(ShapeCount(), Count);
        EXPECT_EQ(UndoCount(), Undo);
    }
    // Describes a single failing call of Class.Member: Times is 1, so a later call of the same
    // member works again. The host takes it through AddFailure.
    TDrawHostFailure Failure(const char* Class, const char* Member, const char* Text) {
        TDrawHostFailure F;
        F.ClassName = Class;
        F.Member = Member;
        F.Times = 1;
        F.Code = hrAccessDenied;
        F.Text = Text;
        return F;
    }

    // The order of these members matters: Connection is built on Runtime and Selection on
    // Connection. Destruction runs backwards, so Doc is released first and the folder is removed
    // last.
    TTempDir Dir;
    TComRuntime Runtime;
    TDrawHost Host{18};
    TCorelConnection Connection{Runtime};
    TCorelSelection Selection{Connection};
    TVariant Doc;
};

TEST_F(CorelExportTest, ThreeSheetsStandInARowRightOfThePageInEveryUnit) {
    // Runs once in millimetres (factor 1.0) and once in inches (25.4). The layout is given in
    // millimetres both times, so the positions read back must agree after conversion.
    for (auto [Unit, MMPerUnit] : {std::pair{3, 1.0}, std::pair{1, 25.4}}) {
        SCOPED_TRACE(Unit);
        Doc.Put("Unit", Unit);
        std::vector<TNestPart> Parts = Read({"ell", "bar", "lid"});
        TNestResult R = MakeResult(Parts, SmallSheets(1), {{0, 0, 0, 5, 5}, {1, 1, 0, 5, 5}, {2, 2, 0, 5, 5}});
        // Taken anew in each round, because the layer exported in the first round is still in the
        // drawing during the second.
        const int Layers = LayerCount();
        std::string Layer;
        EXPECT_EQ(Selection.ExportNest(R, Layer), 3);
        EXPECT_TRUE(std::regex_match(Layer, std::regex("YERLESTIRME_[0-9]{8}_[0-9]{6}_[0-9]{3}"))) << Layer;
        ASSERT_EQ(LayerCount(), Layers + 1);
        TVariant Result = LastLayer();
        EXPECT_EQ(Result.Get("Name").AsString(), Layer);
        TVariant Items = Result.Get("Shapes");
        ASSERT_EQ(Items.Get("Count").AsInteger(), 6);  // three frames, three copies
        for (int K = 0; K < 3; ++K) {
            TVariant Frame = Items.Get("Item", {K + 1});
            EXPECT_EQ(Frame.Get("Name").AsString(), "LEVHA_" + std::to_string(K + 1));
            EXPECT_EQ(Frame.Get("Type").AsInteger(), 1);
            EXPECT_EQ(Frame.Get("Fill").Get("Type").AsInteger(), 0);
            // Right edge of the page 210, plus a gap of 20, then 100 of sheet and 20 of gap for
            // each earlier sheet: the frames start at 230, 350 and 470.
            EXPECT_NEAR(Frame.Get("LeftX").AsDouble() * MMPerUnit, 230 + 120 * K, 1e-9);
            EXPECT_NEAR(Frame.Get("BottomY").AsDouble() * MMPerUnit, 0, 1e-9);
            EXPECT_NEAR(Frame.Get("SizeWidth").AsDouble() * MMPerUnit, 100, 1e-9);
            EXPECT_NEAR(Frame.Get("SizeHeight").AsDouble() * MMPerUnit, 50, 1e-9);
        }
        // Each copy sits 5 mm in from its frame's corner; the copies are the selection now.
        for (int K = 0; K < 3; ++K) {
            // The frames come first in the layer as items 1 to 3, so the copy on sheet K is item 4
            // + K.
            TVariant Copy = Items.Get("Item", {4 + K});
            EXPECT_NEAR(Copy.Get("LeftX").AsDouble() * MMPerUnit, 235 + 120 * K, Placed);
            EXPECT_NEAR(Copy.Get("BottomY").AsDouble() * MMPerUnit, 5, Placed);
        }
        TVariant Selected = Host.Application().Get("ActiveSelectionRange");
        ASSERT_EQ(Selected.Get("Count").AsInteger(), 3);
        // Two automation values may stand for the same shape, so the shapes are compared by
        // StaticID.
        EXPECT_EQ(Selected.Get("Item", {1}).Get("StaticID").AsInteger(), Items.Get("Item", {4}).Get("StaticID").AsInteger());
        // A depth of 0 shows that the export closed the command group it worked in.
        EXPECT_EQ(DocumentOf(Doc)->CommandGroupDepth(), 0);
    }
}

TEST_F(CorelExportTest, QuarterTurnEndsOnTheEnginesOutline) {
    std::vector<TNestPart> Parts = Read({"ell"});
    // The ell is 30 mm wide, and a quarter turn about its origin takes it to x from -30 to 0.
    // Moving it by 30 brings it back to 0 to 30, against the sheet's edge, hence the gap of 0.
    TNestResult R = MakeResult(Parts, SmallSheets(0), {{0, 0, 90, 30, 0}});
    std::string Layer;
    ASSERT_EQ(Selection.ExportNest(R, Layer), 1);
    TVariant Copy = LastLayer().Get("Shapes").Get("Item", {2});
    // The copy's nodes, measured from LEVHA_1's lower-left corner, are the placed outline's vertices.
    std::vector<TPointD> Got = Nodes(Copy, 1.0);
    const std::vector<TPointD>& Want = R.Placements[0].Geometry.Contours[0].Polygon.Points;
    ASSERT_EQ(Got.size(), Want.size());
    // Looks for each vertex anywhere among the nodes, because the copy's outline need not start at
    // the same vertex as the engine's. Subtracting 230 measures from the frame's left edge.
    for (const TPointD& W : Want) {
        bool Found = false;
        for (const TPointD& G : Got) Found = Found || PointDistance(TPointD{G.X - 230, G.Y}, W) <= Placed;
        EXPECT_TRUE(Found) << W.X << ", " << W.Y;
    }
    EXPECT_NEAR(Copy.Get("LeftX").AsDouble(), 230, Placed);
    EXPECT_NEAR(Copy.Get("RightX").AsDouble(), 260, Placed);
    EXPECT_NEAR(Copy.Get("TopY").AsDouble(), 30, Placed);
    EXPECT_EQ(Copy.Get("RotationAngle").AsDouble(), 90);
}

TEST_F(CorelExportTest, ExportSavedAsSvgPlacesEveryCopyAndKeepsTheSources) {
    std::vector<TNestPart> Parts = Read({"ell", "bar", "oval", "lid"});
    // Each translation makes up for its turn. The oval's box is 40 by 20; turned by 180 degrees it
    // spans -40 to 0 and -20 to 0, and (45, 25) moves it to 5 to 45 and 5 to 25 on sheet 1.
    TNestResult R = MakeResult(Parts, SmallSheets(1),
                               {{0, 0, 90, 32, 2}, {1, 0, 0, 40, 2}, {2, 1, 180, 45, 25}, {3, 1, 270, 55, 40}});
    std::string Layer;
    ASSERT_EQ(Selection.ExportNest(R, Layer), 4);

    // The host wrote the drawing beside the original; the original itself is untouched.
    TSvgDrawing Before = ReadSvgFile(Dir.File("parts.svg"));
    TSvgDrawing After = ReadSvgFile(Dir.File("parts.nested.svg"));
    // Both pointers lead into After, which must outlive them and keep its layers unchanged.
    const THostLayer* Sources = nullptr;
    const THostLayer* Result = nullptr;
    for (const THostLayer& L : After.Page.Layers) {
        if (L.Name == "Katman 1") Sources = &L;
        if (L.Name == Layer) Result = &L;
    }
    ASSERT_TRUE(Sources && Result);
    ASSERT_EQ(Sources->Shapes.size(), Before.Page.Layers[0].Shapes.size());
    for (std::size_t I = 0; I < Sources->Shapes.size(); ++I) {
        SCOPED_TRACE(Sources->Shapes[I].Name);
        EXPECT_EQ(Sources->Shapes[I].Name, Before.Page.Layers[0].Shapes[I].Name);
        ExpectNodes(Nodes(Sources->Shapes[I].Curve), Nodes(Before.Page.Layers[0].Shapes[I].Curve), 1e-9);
    }
    // Two sheets are in use, so two frames come first and placement J is shape 2 + J.
    ASSERT_EQ(Result->Shapes.size(), 2u + 4u);
    for (std::size_t J = 0; J < R.Placements.size(); ++J) {
        SCOPED_TRACE(J);
        const TNestPlacement& P = R.Placements[J];
        const TNestPart& Part = Parts[static_cast<std::size_t>(P.PartIndex)];
        std::vector<TPointD> Want;
        // PartIndex can index the drawing's shapes directly only because Read was given the names
        // in the order they have in the file.
        for (const TPointD& N : Nodes(Before.Page.Layers[0].Shapes[static_cast<std::size_t>(P.PartIndex)].Curve))
            Want.push_back(Expected(N, Part, P, R.Settings.SheetWidth));
        ExpectNodes(Nodes(Result->Shapes[2 + J].Curve), Want, Placed);
    }
}

TEST_F(CorelExportTest, NothingToExport) {
    std::string Layer;
    // A default result is refused even though no selection has been read yet.
    ExpectRaises<ECorelError>([&] { Selection.ExportNest(TNestResult(), Layer); }, NothingToExportMessage);
    std::vector<TNestPart> Parts = Read({"ell", "bar"});
    // Here the parts are known but none is placed, which must give the same message.
    ExpectUntouched<ECorelError>(MakeResult(Parts, SmallSheets(1), {}), NothingToExportMessage);
}

TEST_F(CorelExportTest, AuditRefusalPassesUnchanged) {
    std::vector<TNestPart> Parts = Read({"ell", "bar"});
    // Both parts stand at (5, 5) on sheet 0 and so overlap. The audit's EGeometryError must reach
    // the caller as it is, not turned into an ECorelError.
    TNestResult R = MakeResult(Parts, SmallSheets(1), {{0, 0, 0, 5, 5}, {1, 0, 0, 5, 5}});
    ExpectUntouched<EGeometryError>(R, "Sonuçta çakışma veya yetersiz parça aralığı var.");
    R = MakeResult(Parts, SmallSheets(1), {{0, 0, 0, 5, 5}});
    R.SheetCount = 2;
    // The repeated placement also lies exactly on the first, yet the expected message names the
    // double placement, so that has to be reported ahead of the overlap.
    R.Placements.push_back(R.Placements[0]);
    ExpectUntouched<EGeometryError>(R, "Parça iki kez yerleştirilmiş.");
}

TEST_F(CorelExportTest, ChangedSourceGeometryIsRefusedBeforeAnythingIsWritten) {
    // Message is a function because one text holds the shape's StaticID, which is known only once
    // that case's drawing is open.
    struct TCase {
        const char* Title;
        std::function<void(CorelExportTest&)> Change;
        std::function<std::string(CorelExportTest&)> Message;
    };
    auto Fixed = [](const char* M) { return [M](CorelExportTest&) { return std::string(M); }; };
    const std::vector<TCase> Cases = {
        // The L's inner corner (node 4) touches no edge of the box, so the snapshot still matches.
        {"inner node moved by 0.01 mm",
         [](CorelExportTest& T) {
             // Node 4 is (20, 20). The shift of 0.01 mm is smaller than Tol, so the check has to
             // notice changes finer than the import tolerance.
             T.Shape("ell").Get("Curve").Get("SubPaths").Get("Item", {1}).Get("Nodes").Get("Item", {4}).Call("Move", {0.01, 0.0});
         },
         Fixed(SourceCurveChangedMessage)},
        // The straight cubic lid sags into the square: same box, more points on the flattened contour.
        {"lid bent inwards",
         [](CorelExportTest& T) {
             // Segment 3 is the cubic, after the bottom and right edges. With both control points
             // at y 120 its middle drops to (130 + 3 * 120 + 3 * 120 + 130) / 8 = 122.5, while its
             // ends stay at 130.
             TVariant Segment = T.Shape("lid").Get("Curve").Get("SubPaths").Get("Item", {1}).Get("Segments").Get("Item", {3});
             Segment.Put("StartingControlPointY", 120.0);
             Segment.Put("EndingControlPointY", 120.0);
         },
         Fixed(SourceContourChangedMessage)},
        {"sub-path opened",
         [](CorelExportTest& T) { T.Shape("ell").Get("Curve").Get("SubPaths").Get("Item", {1}).Put("Closed", false); },
         [](CorelExportTest& T) {
             return "Nesne 1 (ID " + std::to_string(T.Shape("ell").Get("StaticID").AsInteger()) + "): " + OpenSubPathMessage;
         }},
        {"source moved", [](CorelExportTest& T) { T.Shape("bar").Call("Move", {1.0, 0.0}); },
         Fixed(ShapePropertiesChangedMessage)},
    };
    // Opens a fresh drawing for each case, because the previous case has left its drawing changed.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Title);
        WriteTextFile(Dir.File("again.svg"), SvgPage(Shapes));
        Doc = Host.OpenSvg(Dir.File("again.svg"), Dir.File("again.out.svg"));
        std::vector<TNestPart> Parts = Read({"ell", "lid", "bar"});
        // Part 2, the bar, gets no place, so the "source moved" case shows that a change to an
        // unplaced source is refused too.
        TNestResult R = MakeResult(Parts, SmallSheets(1), {{0, 0, 0, 5, 5}, {1, 0, 0, 40, 5}});
        // The change has to come after the parts are read and the result is made; otherwise the
        // import would simply take in the altered shape.
        C.Change(*this);
        ExpectUntouched<ECorelError>(R, C.Message(*this));
    }
}

TEST_F(CorelExportTest, CopyPlacedElsewhereRemovesTheLayer) {
    std::vector<TNestPart> Parts = Read({"ell", "bar"});
    // The bar is listed first, so the message must carry its target, x = 235, and not the ell's,
    // 230 + 60 = 290.
    TNestResult R = MakeResult(Parts, SmallSheets(1), {{1, 0, 0, 5, 5}, {0, 0, 0, 60, 5}});
    const int Layers = LayerCount(), Count = ShapeCount();
    // An error of 0.01 mm is a hundred times what Placed allows. It stays set for the second
    // export below.
    Host.SetMoveError(0.01, 0);
    std::string Layer;
    // bar's box starts at (10, 60): it must go to (230 + 5, 0 + 5), and lands 0.01 mm to the right.
    ExpectRaises<ECorelError>(
        [&] { Selection.ExportNest(R, Layer); },
        "CorelDRAW konumu uygulamadı (hedef 235.000000, 5.000000; okunan 235.010000, 5.000000); aktarım geri alınıyor.");
    EXPECT_EQ(LayerCount(), Layers);
    EXPECT_EQ(ShapeCount(), Count);
    EXPECT_EQ(DocumentOf(Doc)->CommandGroupDepth(), 0);

    // A layer that refuses to go stays, and the message says so.
    int F = Host.AddFailure(Failure("Layer", "Delete", "Katman kilitli."));
    // Both reasons must appear: the wrong position that stopped the export, then the failed
    // removal of the layer.
    ExpectRaises<ECorelError>([&] { Selection.ExportNest(R, Layer); },
                              "CorelDRAW konumu uygulamadı (hedef 235.000000, 5.000000; okunan 235.010000, 5.000000); "
                              "aktarım geri alınıyor.; sonuç katmanı temizlenemedi: Katman kilitli.");
    EXPECT_EQ(LayerCount(), Layers + 1);
    EXPECT_EQ(DocumentOf(Doc)->CommandGroupDepth(), 0);
    Host.RemoveFailure(F);
}

TEST_F(CorelExportTest, HostFailureWhileWritingKeepsItsCodeAndRemovesTheLayer) {
    std::vector<TNestPart> Parts = Read({"ell", "bar"});
    TNestResult R = MakeResult(Parts, SmallSheets(1), {{1, 0, 0, 5, 5}, {0, 0, 90, 95, 5}});
    const int Layers = LayerCount(), Count = ShapeCount();
    // Breaks the export at different steps. When CreateLayer fails there is no result layer yet,
    // so the clean-up must also cope with having nothing to remove.
    for (auto [Class, Member] : {std::pair{"Layer", "CreateRectangle2"}, std::pair{"Shape", "RotateEx"},
                                 std::pair{"ShapeRange", "CreateSelection"}, std::pair{"Page", "CreateLayer"}}) {
        SCOPED_TRACE(Member);
        TDrawHostFailure F = Failure(Class, Member, "Sunucu meşgul.");
        // Member is a plain character pointer, so == would compare addresses; SameMemberName
        // compares the names.
        F.Skip = SameMemberName(Member, "RotateEx") ? 1 : 0;  // the second copy fails
        int ID = Host.AddFailure(F);
        std::string Layer;
        EComError E = ExpectRaises<EComError>([&] { Selection.ExportNest(R, Layer); }, "Sunucu meşgul.");
        // The host's own error must arrive with its code, not wrapped in an ECorelError.
        EXPECT_EQ(E.ErrorCode(), hrAccessDenied);
        EXPECT_EQ(LayerCount(), Layers);
        EXPECT_EQ(ShapeCount(), Count);
        EXPECT_EQ(DocumentOf(Doc)->CommandGroupDepth(), 0);
        // Removed so that the next round meets only its own failure.
        Host.RemoveFailure(ID);
    }
}

TEST_F(CorelExportTest, OneUndoTakesTheWholeExportBack) {
    std::vector<TNestPart> Parts = Read({"ell", "bar", "oval"});
    TNestResult R = MakeResult(Parts, SmallSheets(1), {{0, 0, 0, 5, 5}, {1, 0, 0, 40, 5}, {2, 1, 0, 5, 5}});
    const int Layers = LayerCount(), Count = ShapeCount();
    std::string Layer;
    ASSERT_EQ(Selection.ExportNest(R, Layer), 3);
    EXPECT_EQ(LayerCount(), Layers + 1);
    // A single step must take back the layer, the frames and the copies together, which needs the
    // whole export to be one entry in the undo history.
    Doc.Call("Undo", {1});
    EXPECT_EQ(LayerCount(), Layers);
    EXPECT_EQ(ShapeCount(), Count);
    // The sources were never touched, so the same result exports again.
    EXPECT_EQ(Selection.ExportNest(R, Layer), 3);
}

}  // namespace
