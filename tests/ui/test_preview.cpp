// The result preview drawn into an image: sheets, even-odd filled parts with holes and islands, the
// sheet gap and the centring of the row, labels, the two empty states, sheets outside the box, and
// the view interaction (wheel zoom limits, left-button pan, double-click reset).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>

#include "nesting/uNestModels.h"
#include "tests/ui/ui_test_support.h"
#include "ui/uNestPreview.h"

namespace tess {
namespace {

// Winding follows the role: with Y pointing up, an outer ring runs counter-clockwise and a hole
// clockwise. Parent is an index into the same Contours list, -1 for a ring with no parent.
TPolygonContour Square(double X0, double Y0, double X1, double Y1, bool Hole, int Parent, int Depth) {
    TPolygonContour C;
    C.Polygon.Closed = true;
    if (Hole)
        C.Polygon.Points = {{X0, Y0}, {X0, Y1}, {X1, Y1}, {X1, Y0}};
    else
        C.Polygon.Points = {{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}};
    C.IsHole = Hole;
    C.ParentIndex = Parent;
    C.Depth = Depth;
    return C;
}

// Sheets of Width x Height; on sheet 0 one part (index PartIndex): a square frame 100..900 with a
// hole 300..700 and an island 450..550 in the hole (millimetres, sheet frame).
TNestResult FrameResult(double Width, double Height, int Sheets, int PartIndex = 1) {
    TNestResult R;
    R.Settings.SheetWidth = Width;
    R.Settings.SheetHeight = Height;
    R.TotalCount = 1;
    R.SheetCount = Sheets;
    TNestPlacement P;
    P.PartIndex = PartIndex;
    P.SheetIndex = 0;
    // Order matters here, because parents are given by position: the hole names contour 0 and the
    // island names contour 1. The island is at depth 2 and is solid again, so its hole flag is
    // false.
    P.Geometry.Contours = {Square(100, 100, 900, 900, false, -1, 0), Square(300, 300, 700, 700, true, 0, 1),
                           Square(450, 450, 550, 550, false, 1, 2)};
    R.Placements.push_back(P);
    return R;
}

class PreviewTest : public ::testing::Test {
protected:
    // A widget cannot be created before the application object exists, so this must run ahead of
    // the first Make.
    static void SetUpTestSuite() { uitest::EnsureApplication(); }

    // The preview is handed the address of the fixture's copy, not of R, so callers may pass a
    // temporary. A second call in one test overwrites the result and replaces the widget, which
    // drops its zoom and pan.
    void Make(const TNestResult& R, int Width = 600, int Height = 800) {
        FResult = R;
        FPreview = std::make_unique<TNestPreview>(&FResult);
        FPreview->resize(Width, Height);
        FPreview->show();
    }

    // The fixed RGB32 format drops alpha, so pixels compare directly with the opaque preview
    // colours and two images can be compared as a whole.
    QImage Image() { return FPreview->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The pixel where a point of sheet Sheet lands in the current view.
    QPoint At(double X, double Y, int Sheet = 0) {
        // The layout is read anew on each call, so the answer follows zoom and pan. Sheet Y grows
        // upward and image rows grow downward, hence Y is subtracted from Base.
        const TPreviewLayout L = FPreview->CurrentLayout();
        return QPoint(PreviewRound(L.SheetLeft(Sheet) + X * L.Scale), PreviewRound(L.Base - Y * L.Scale));
    }

    static QColor Pixel(const QImage& Img, QPoint P) { return QColor(Img.pixel(P)); }

    // Both ends of the area are inclusive, as QRect's bottom and right are the last row and column
    // inside it. The area must lie within the image; an empty one gives true.
    static bool OnlyBackground(const QImage& Img, const QRect& Area) {
        for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
            for (int X = Area.left(); X <= Area.right(); ++X)
                if (QColor(Img.pixel(X, Y)) != PreviewBackgroundColor()) return false;
        return true;
    }

    // Button is the one that caused the event and Buttons those still held after it: a move has
    // NoButton with the held button in Buttons, a release the reverse. Delivery is synchronous, so
    // the state can be checked right after the call.
    void Send(QEvent::Type Type, Qt::MouseButton Button, Qt::MouseButtons Buttons, QPoint Pos) {
        QMouseEvent E(Type, QPointF(Pos), QPointF(FPreview->mapToGlobal(Pos)), Button, Buttons, Qt::NoModifier);
        QApplication::sendEvent(FPreview.get(), &E);
    }

    // Delta is the vertical angle in eighths of a degree, so 120 is one 15 degree notch of a
    // common wheel. The event is placed at the middle of the widget.
    void Wheel(int Delta) {
        const QPoint Pos(FPreview->width() / 2, FPreview->height() / 2);
        QWheelEvent E(QPointF(Pos), QPointF(FPreview->mapToGlobal(Pos)), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(FPreview.get(), &E);
    }

    // Declared before FPreview on purpose: members are destroyed in reverse order, so the widget
    // goes before the result it points to.
    TNestResult FResult;
    std::unique_ptr<TNestPreview> FPreview;
};

TEST_F(PreviewTest, PartWithHoleAndIslandIsFilledEvenOdd) {
    Make(FrameResult(1000, 2000, 1));
    const QImage Img = Image();
    EXPECT_EQ(Pixel(Img, QPoint(2, 2)), PreviewBackgroundColor());
    EXPECT_EQ(Pixel(Img, At(500, 1500)), PreviewSheetFillColor());      // bare sheet
    // Even-odd counts the rings around a point: (200, 500) is inside one and filled, (350, 500)
    // inside two and empty, (500, 500) inside three and filled again.
    EXPECT_EQ(Pixel(Img, At(200, 500)), PreviewPartColor(1));           // the frame
    EXPECT_EQ(Pixel(Img, At(350, 500)), PreviewSheetFillColor());       // its hole shows the sheet
    EXPECT_EQ(Pixel(Img, At(500, 500)), PreviewPartColor(1));           // the island in the hole
    EXPECT_EQ(Pixel(Img, At(800, 350)), PreviewPartColor(1));
    EXPECT_EQ(Pixel(Img, At(0, 1000) + QPoint(0, 0)), PreviewSheetOutlineColor());  // left sheet edge
    EXPECT_EQ(Pixel(Img, At(0, 1000) - QPoint(1, 0)), PreviewBackgroundColor());

    // The part's outline runs along its left edge.
    const QPoint Edge = At(100, 500);
    bool Outline = false;
    // One pixel either way is allowed, since rounding may put the outline beside the computed
    // column.
    for (int D = -1; D <= 1; ++D) Outline = Outline || Pixel(Img, Edge + QPoint(D, 0)) == PreviewPartOutlineColor();
    EXPECT_TRUE(Outline);

    // The label sits centred above the sheet: dark text pixels in the band between the top margin
    // and the sheet, none beside the sheet.
    const TPreviewLayout L = FPreview->CurrentLayout();
    // The band's last row is L.Top - 2, which keeps the sheet's own outline out of it; otherwise
    // the outline alone could pass for label text.
    const QRect Band(PreviewRound(L.SheetLeft(0)), L.Top - FPreview->LabelSpace(), PreviewRound(1000 * L.Scale),
                     FPreview->LabelSpace() - 1);
    EXPECT_FALSE(OnlyBackground(Img, Band));
    EXPECT_TRUE(OnlyBackground(Img, QRect(0, Band.top(), Band.left() - 1, Band.height())));
}

TEST_F(PreviewTest, SheetGapFollowsTheSheetWidth) {
    struct TCase {
        double Width;
        double Gap;
    };
    // The expected gaps fit 4 percent of the width with a floor of 20: 1000 gives 40 and 5000
    // gives 200, while 300 would give 12 and is raised to 20.
    for (const TCase C : {TCase{1000, 40}, TCase{300, 20}, TCase{100, 20}, TCase{5000, 200}}) {
        EXPECT_DOUBLE_EQ(PreviewSheetGap(C.Width), C.Gap) << C.Width;
        const TPreviewLayout L = ComputePreviewLayout(C.Width, 2000, 3, 900, 600, 1.0, QPoint(), 20);
        EXPECT_DOUBLE_EQ(L.Pitch, C.Width + C.Gap);
        // Three sheets have only two gaps between them: for a width of 300 that is 3 * 300 + 2 *
        // 20 = 940.
        EXPECT_DOUBLE_EQ(L.RowWidth, 3 * C.Width + 2 * C.Gap);
    }

    // On screen: between two 300 mm sheets there is background, 20 mm of it.
    TNestResult Bare = FrameResult(300, 1000, 2);
    // The frame reaches to 900 mm and would cover the 300 mm sheet and its gap, so the sheets are
    // left bare.
    Bare.Placements.clear();
    Make(Bare, 900, 600);
    const QImage Img = Image();
    const double Mid = 500;
    EXPECT_EQ(Pixel(Img, At(310, Mid)), PreviewBackgroundColor());
    EXPECT_EQ(Pixel(Img, At(150, Mid, 1)), PreviewSheetFillColor());
    const TPreviewLayout L = FPreview->CurrentLayout();
    const int FirstRight = PreviewRound(L.SheetLeft(0) + 300 * L.Scale);
    const int SecondLeft = PreviewRound(L.SheetLeft(1));
    // Each edge is rounded on its own by up to half a pixel, so their distance may be off by one.
    EXPECT_NEAR(SecondLeft - FirstRight, 20 * L.Scale, 1.0);
}

TEST_F(PreviewTest, ThreeSheetsAreCentredAndLabelled) {
    TNestResult R = FrameResult(1000, 2000, 3);
    Make(R, 900, 500);
    const QImage Img = Image();
    // Five pixels above the sheets' lower edge, a row that crosses the sheets but no label, so the
    // scans from both sides stop at the outer outlines.
    const int Row = PreviewRound(FPreview->CurrentLayout().Base) - 5;
    int Left = 0, Right = Img.width() - 1;
    while (Left < Img.width() && Pixel(Img, QPoint(Left, Row)) == PreviewBackgroundColor()) ++Left;
    while (Right >= 0 && Pixel(Img, QPoint(Right, Row)) == PreviewBackgroundColor()) --Right;
    ASSERT_LT(Left, Right);
    // Left margin and right margin (the outline's last column is Right) agree within a pixel.
    EXPECT_NEAR(Left, Img.width() - 1 - (Right + 1), 1);
    const TPreviewLayout L = FPreview->CurrentLayout();
    for (int I = 0; I < 3; ++I) {
        const QRect Band(PreviewRound(L.SheetLeft(I)), L.Top - FPreview->LabelSpace(),
                         PreviewRound(1000 * L.Scale), FPreview->LabelSpace() - 1);
        EXPECT_FALSE(OnlyBackground(Img, Band)) << "label of sheet " << I + 1;
        EXPECT_EQ(Pixel(Img, At(500, 1500, I)), PreviewSheetFillColor());
    }
}

TEST_F(PreviewTest, NarrowSheetsGetNoLabel) {
    // Thirty sheets in a row leave each about 18 pixels, narrower than its label.
    Make(FrameResult(1000, 1000, 30), 600, 300);
    const QImage Img = Image();
    const TPreviewLayout L = FPreview->CurrentLayout();
    ASSERT_TRUE(L.Visible);
    // Guards the premise: if the sheets came out wider, the label check below would no longer test
    // the narrow case.
    ASSERT_LT(1000 * L.Scale, 25);
    EXPECT_TRUE(OnlyBackground(Img, QRect(0, 0, Img.width(), L.Top - 1)));
    EXPECT_EQ(Pixel(Img, At(500, 500, 29)), PreviewSheetFillColor());
    EXPECT_EQ(Pixel(Img, At(200, 500, 0)), PreviewPartColor(1));
}

TEST_F(PreviewTest, EmptyStatesShowTheirTextOnly) {
    TNestResult None;
    Make(None);
    const QImage NoResult = Image();
    EXPECT_FALSE(OnlyBackground(NoResult, QRect(12, 12, 250, 14)));
    EXPECT_TRUE(OnlyBackground(NoResult, QRect(0, 0, 600, 11)));
    EXPECT_TRUE(OnlyBackground(NoResult, QRect(0, 60, 600, 740)));

    TNestResult NothingPlaced;
    NothingPlaced.TotalCount = 4;
    // All four parts are listed as unplaced and there are no sheets, which sets this state apart
    // from the default result above.
    NothingPlaced.Unplaced = {0, 1, 2, 3};
    Make(NothingPlaced);
    const QImage Nothing = Image();
    EXPECT_FALSE(OnlyBackground(Nothing, QRect(12, 12, 250, 14)));
    EXPECT_TRUE(OnlyBackground(Nothing, QRect(0, 60, 600, 740)));
    EXPECT_NE(NoResult, Nothing);  // two different texts
}

TEST_F(PreviewTest, BoxTooSmallOrSheetsPannedAwayShowOnlyBackground) {
    Make(FrameResult(1000, 2000, 1), 25, 25);
    EXPECT_FALSE(FPreview->CurrentLayout().Visible);
    EXPECT_TRUE(OnlyBackground(Image(), QRect(0, 0, 25, 25)));

    Make(FrameResult(1000, 2000, 2), 600, 400);
    Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(300, 200));
    Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(-1700, 200));
    Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(-1700, 200));
    // The drag runs from x = 300 to x = -1700, so the pan is -2000, far more than the 600 pixel
    // box is wide.
    EXPECT_EQ(FPreview->Pan(), QPoint(-2000, 0));
    EXPECT_TRUE(OnlyBackground(Image(), QRect(0, 0, 600, 400)));
}

TEST_F(PreviewTest, PartColoursRepeatEverySixParts) {
    // QColor has no ordering for a set, so the colours are stored as red, green and blue tuples.
    std::set<std::tuple<int, int, int>> Seen;
    for (int I = 0; I < 6; ++I) {
        const QColor C = PreviewPartColor(I);
        Seen.insert({C.red(), C.green(), C.blue()});
        EXPECT_EQ(PreviewPartColor(I + 6), C);
    }
    EXPECT_EQ(Seen.size(), 6u);
    EXPECT_EQ(PreviewPartColor(0), QColor(167, 223, 185));
    EXPECT_EQ(PreviewPartColor(5), QColor(166, 205, 217));

    // Part index 6 wraps round to colour 0, checked here in the drawn image as well.
    Make(FrameResult(1000, 2000, 1, 6));
    EXPECT_EQ(Pixel(Image(), At(200, 500)), PreviewPartColor(0));
}

TEST_F(PreviewTest, WheelZoomStopsAtItsLimitsAndKeepsTheCorner) {
    Make(FrameResult(1000, 2000, 1));
    const TPreviewLayout Fitted = FPreview->CurrentLayout();
    Wheel(120);
    EXPECT_NEAR(FPreview->Zoom(), 1.15, 1e-12);
    Wheel(-120);
    EXPECT_NEAR(FPreview->Zoom(), 1.0, 1e-12);
    // Twenty notches of 1.15 would multiply the zoom by about 16, so ending exactly on the maximum
    // shows that it is clamped.
    for (int I = 0; I < 20; ++I) Wheel(120);
    EXPECT_DOUBLE_EQ(FPreview->Zoom(), PreviewMaxZoom);
    const TPreviewLayout Zoomed = FPreview->CurrentLayout();
    // The wheel turns at the widget's middle, yet Left0 and Base stay put: zoom grows from the
    // row's lower left corner, not from the pointer.
    EXPECT_DOUBLE_EQ(Zoomed.Left0, Fitted.Left0);
    EXPECT_DOUBLE_EQ(Zoomed.Base, Fitted.Base);
    EXPECT_DOUBLE_EQ(Zoomed.Scale, Fitted.Fit * PreviewMaxZoom);
    for (int I = 0; I < 40; ++I) Wheel(-120);
    EXPECT_DOUBLE_EQ(FPreview->Zoom(), PreviewMinZoom);

    // Outside the box the turn is not used.
    EXPECT_FALSE(FPreview->WheelZoom(120, FPreview->mapToGlobal(QPoint(-5, 10))));
    EXPECT_DOUBLE_EQ(FPreview->Zoom(), PreviewMinZoom);

    Send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(FPreview->Zoom(), 1.0);
    EXPECT_EQ(FPreview->Pan(), QPoint(0, 0));
}

TEST_F(PreviewTest, OnlyALeftDragPans) {
    Make(FrameResult(1000, 2000, 1));
    Send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(100, 100));
    Send(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPoint(160, 130));
    Send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(160, 130));
    EXPECT_EQ(FPreview->Pan(), QPoint(0, 0));

    Send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 100));
    EXPECT_TRUE(FPreview->Dragging());
    Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(130, 90));
    Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(140, 95));
    Send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, QPoint(140, 95));
    EXPECT_FALSE(FPreview->Dragging());
    // The pan is the distance from press to last position, 140 - 100 and 95 - 100. Adding each
    // move's full distance from the press would give 70 and -15 instead.
    EXPECT_EQ(FPreview->Pan(), QPoint(40, -5));
    // A move after the release does not pan.
    Send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(200, 200));
    // That move still reports the left button as held, so it is the release that must end the
    // drag.
    EXPECT_EQ(FPreview->Pan(), QPoint(40, -5));

    const TPreviewLayout L = FPreview->CurrentLayout();
    const TPreviewLayout Unpanned = ComputePreviewLayout(1000, 2000, 1, 600, 800, 1.0, QPoint(), FPreview->LabelSpace());
    EXPECT_DOUBLE_EQ(L.Left0, Unpanned.Left0 + 40);
    // Pan is in screen pixels with Y downward, so -5 moves the sheets up and is added to Base
    // unchanged.
    EXPECT_DOUBLE_EQ(L.Base, Unpanned.Base - 5);
    EXPECT_EQ(Pixel(Image(), At(200, 500)), PreviewPartColor(1));
}

// Ties go to the even neighbour, so 0.5 and 2.5 round down while 1.5 rounds up; 2.4999 is no tie
// and simply goes to the nearest.
TEST(PreviewRounding, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(PreviewRound(0.5), 0);
    EXPECT_EQ(PreviewRound(1.5), 2);
    EXPECT_EQ(PreviewRound(2.5), 2);
    EXPECT_EQ(PreviewRound(-0.5), 0);
    EXPECT_EQ(PreviewRound(-1.5), -2);
    EXPECT_EQ(PreviewRound(2.4999), 2);
    EXPECT_EQ(PreviewRound(1e300), PreviewRound(2e300));  // pinned, no overflow
}

}  // namespace
}  // namespace tess
