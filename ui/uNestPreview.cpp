/*
 * Draws a nesting result as a row of sheets with the placed parts on them, and turns mouse input
 * into a zoom and a pan. Painting and CurrentLayout share ComputePreviewLayout, which maps
 * millimetres to pixels afresh from the result, the box size, the zoom and the pan, so no layout
 * is stored that could go stale. The event handlers change only the view state and call update();
 * the drawing follows in the next paint event. The result is read through a pointer at each paint,
 * so whoever changes it must also ask for a repaint.
 */
#include "ui/uNestPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QWheelEvent>

namespace tess {

namespace {

// Painter coordinates are integers; anything beyond this is far outside every screen and is pinned
// so that a drawing panned or zoomed far away cannot overflow the conversion.
constexpr double MaxPainterCoordinate = 1.0e8;

// Fill colours of the parts, by part index mod 6.
constexpr int PartColorCount = 6;
constexpr int PartColors[PartColorCount][3] = {
    {167, 223, 185}, {159, 196, 228}, {232, 207, 168}, {216, 184, 221}, {221, 221, 158}, {166, 205, 217},
};

// A cosmetic pen keeps its width in device pixels, so outlines stay one pixel wide even on a
// painter with a scaling transform.
QPen OnePixelPen(const QColor& Color) {
    QPen Pen(Color);
    Pen.setWidth(1);
    Pen.setCosmetic(true);
    return Pen;
}

QString SheetLabel(int SheetNumber) { return QString::asprintf(PreviewSheetLabelFormat, SheetNumber); }

}  // namespace

QColor PreviewBackgroundColor() { return QColor(241, 241, 241); }
QColor PreviewSheetOutlineColor() { return QColor(128, 128, 128); }
QColor PreviewSheetFillColor() { return QColor(255, 255, 255); }
QColor PreviewPartOutlineColor() { return QColor(85, 85, 85); }

// The index is widened before abs because the lowest 32-bit value has no positive counterpart in
// 32 bits. Index 7 and index -7 both give colour 1.
QColor PreviewPartColor(std::int32_t PartIndex) {
    const int I = static_cast<int>(std::abs(static_cast<long long>(PartIndex)) % PartColorCount);
    return QColor(PartColors[I][0], PartColors[I][1], PartColors[I][2]);
}

// The minimum applies up to a sheet width of 500 mm: a 300 mm sheet gets 20 mm, a 1000 mm sheet 40
// mm.
double PreviewSheetGap(double SheetWidth) {
    return std::max(PreviewSheetGapFraction * SheetWidth, PreviewMinSheetGapMM);
}

// NaN is handled first because clamp would pass it through and converting it to int is undefined.
// 2.5 gives 2 and 3.5 gives 4.
int PreviewRound(double V) {
    if (std::isnan(V)) return 0;
    V = std::clamp(V, -MaxPainterCoordinate, MaxPainterCoordinate);
    // The default rounding mode rounds a half to the even neighbour.
    return static_cast<int>(std::nearbyint(V));
}

// Two sheets of 1000 x 500 mm in a 1050 x 600 box with a label space of 20 give Gap 40, Pitch 1040
// and RowWidth 2040. Fit is the smaller of 1020 / 2040 = 0.5 and 550 / 500 = 1.1. Without a pan,
// Left0 is 15, Base 435 and, at zoom 1, Top 185; at zoom 2 only Scale (1.0) and Top (-65) change.
TPreviewLayout ComputePreviewLayout(double SheetWidth, double SheetHeight, int SheetCount, int BoxWidth,
                                    int BoxHeight, double Zoom, QPoint Pan, int LabelSpace) {
    TPreviewLayout L;
    L.Gap = PreviewSheetGap(SheetWidth);
    L.Pitch = SheetWidth + L.Gap;
    L.RowWidth = SheetWidth + (SheetCount - 1) * L.Pitch;
    // With no sheets RowWidth comes out as minus Gap, so the layout stays invisible. The negated
    // comparisons also reject NaN, which a plain <= 0 test would let through.
    if (!(L.RowWidth > 0.0) || !(SheetHeight > 0.0)) return L;
    L.Fit = std::min((BoxWidth - 2.0 * PreviewMarginPx) / L.RowWidth,
                     (BoxHeight - 2.0 * PreviewMarginPx - LabelSpace) / SheetHeight);
    if (!(L.Fit > 0.0)) return L;
    L.Visible = true;
    L.Scale = L.Fit * Zoom;
    L.Left0 = (BoxWidth - L.RowWidth * L.Fit) / 2.0 + Pan.x();
    // The label strip and the fitted sheet are centred as one block, which is why LabelSpace is
    // added here although it was subtracted for Fit.
    L.Base = (BoxHeight + LabelSpace + SheetHeight * L.Fit) / 2.0 + Pan.y();
    L.Top = PreviewRound(L.Base - SheetHeight * L.Scale);
    return L;
}

TNestPreview::TNestPreview(const TNestResult* Result, QWidget* Parent) : QWidget(Parent), FResult(Result) {
    // Every paint covers the whole box with the background first; Qt paints widgets into a back
    // buffer and shows it at once, so panning does not flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is held, which is all that panning
    // needs.
    setMouseTracking(false);
}

int TNestPreview::LabelSpace() const { return QFontMetrics(font()).height() + PreviewLabelGapPx; }

TPreviewLayout TNestPreview::CurrentLayout() const {
    const TNestResult& R = *FResult;
    return ComputePreviewLayout(R.Settings.SheetWidth, R.Settings.SheetHeight, R.SheetCount, width(), height(),
                                FZoom, FPan, LabelSpace());
}

void TNestPreview::PaintPreview(QPainter& Painter, QSize Size) const {
    const int Wb = Size.width();
    const int Hb = Size.height();
    Painter.fillRect(QRect(0, 0, Wb, Hb), PreviewBackgroundColor());
    Painter.setFont(font());
    const QFontMetrics Metrics(font());
    const QColor TextColor = palette().color(QPalette::WindowText);

    const TNestResult& R = *FResult;
    const char* Message = nullptr;
    // The order matters: a result without any parts also has no sheet to show, and it should ask
    // for a nesting run rather than report that nothing fitted.
    if (R.TotalCount == 0)
        Message = PreviewNoResultText;
    else if (R.SheetCount == 0)
        Message = PreviewNothingPlacedText;
    if (Message) {
        Painter.setPen(TextColor);
        // drawText takes the baseline, so the ascent is added to make the given top position the
        // top of the text.
        Painter.drawText(QPoint(PreviewMessageLeftPx, PreviewMessageTopPx + Metrics.ascent()),
                         QString::fromUtf8(Message));
        return;
    }

    const double W = R.Settings.SheetWidth;
    const double H = R.Settings.SheetHeight;
    const int LabelSpaceAbove = LabelSpace();
    const TPreviewLayout L = ComputePreviewLayout(W, H, R.SheetCount, Wb, Hb, FZoom, FPan, LabelSpaceAbove);
    if (!L.Visible) return;
    const int Bottom = PreviewRound(L.Base);

    Painter.setRenderHint(QPainter::Antialiasing, false);
    // All sheets are drawn before any part, so a sheet's white fill cannot cover a part.
    for (int I = 0; I < R.SheetCount; ++I) {
        const int Left = PreviewRound(L.SheetLeft(I));
        const int Right = PreviewRound(L.SheetLeft(I) + W * L.Scale);
        if (!(Right > 0 && Left < Wb)) continue;
        // The outline takes the rectangle's first pixel row and column up to, not including, Right
        // and Bottom; the white fill lies inside it.
        Painter.setPen(OnePixelPen(PreviewSheetOutlineColor()));
        Painter.setBrush(PreviewSheetFillColor());
        Painter.drawRect(Left, L.Top, std::max(0, Right - Left - 1), std::max(0, Bottom - L.Top - 1));

        const QString Label = SheetLabel(I + 1);
        const int TextWidth = Metrics.horizontalAdvance(Label);
        // A label wider than its sheet is left out, as it would run into the neighbouring one when
        // zoomed out.
        if (TextWidth <= Right - Left) {
            Painter.setPen(TextColor);
            Painter.drawText(QPoint(Left + (Right - Left - TextWidth) / 2, L.Top - LabelSpaceAbove + Metrics.ascent()),
                             Label);
        }
    }

    // Contour points are only scaled and shifted to their sheet, so the geometry must already be
    // in its placed position and rotation.
    for (const TNestPlacement& P : R.Placements) {
        const double X0 = L.SheetLeft(P.SheetIndex);
        if (X0 + W * L.Scale <= 0.0 || X0 >= Wb) continue;
        // All contours go into one path filled by the even-odd rule: a hole shows the sheet and an
        // island inside a hole is filled again.
        QPainterPath Path;
        Path.setFillRule(Qt::OddEvenFill);
        bool AnyPoint = false;
        for (const TPolygonContour& C : P.Geometry.Contours) {
            if (C.Polygon.Points.empty()) continue;
            QPolygon Polygon;
            Polygon.reserve(static_cast<qsizetype>(C.Polygon.Points.size()));
            // Drawing y grows upwards and painter y downwards, hence the subtraction. In the
            // layout example at zoom 1, point (100, 50) of sheet index 1 has X0 = 15 + 520 = 535
            // and lands at (585, 410).
            for (const TPointD& Pt : C.Polygon.Points)
                Polygon << QPoint(PreviewRound(X0 + Pt.X * L.Scale), PreviewRound(L.Base - Pt.Y * L.Scale));
            Path.addPolygon(QPolygonF(Polygon));
            // addPolygon leaves the outline open; closing it draws the edge from the last point
            // back to the first.
            Path.closeSubpath();
            AnyPoint = true;
        }
        if (!AnyPoint) continue;
        Painter.setPen(OnePixelPen(PreviewPartOutlineColor()));
        Painter.setBrush(PreviewPartColor(P.PartIndex));
        Painter.drawPath(Path);
    }
}

void TNestPreview::ResetView() {
    FZoom = 1.0;
    FPan = QPoint(0, 0);
    update();
}

bool TNestPreview::WheelZoom(int Delta, QPoint GlobalPos) {
    if (!rect().contains(mapFromGlobal(GlobalPos))) return false;
    // The exponent is the fraction of a notch, so fine-grained wheels add up to the same zoom: two
    // turns of 60 equal one of 120, a factor of 1.15. A turn at a zoom limit still counts as used.
    FZoom = std::clamp(FZoom * std::pow(PreviewWheelZoomStep, static_cast<double>(Delta) / PreviewWheelNotch),
                       PreviewMinZoom, PreviewMaxZoom);
    update();
    return true;
}

void TNestPreview::PreviewMouseDown(Qt::MouseButton Button, QPoint Pos) {
    // Pressing another button during a left drag ends the drag.
    FDragging = Button == Qt::LeftButton;
    FLastMouse = Pos;
}

void TNestPreview::PreviewMouseMove(Qt::MouseButtons Buttons, QPoint Pos) {
    if (!FDragging || !(Buttons & Qt::LeftButton)) return;
    // The pan is kept in pixels and moves by the step since the last event, so the drawing follows
    // the pointer at every zoom.
    FPan += Pos - FLastMouse;
    FLastMouse = Pos;
    update();
}

void TNestPreview::PreviewMouseUp() { FDragging = false; }

void TNestPreview::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    PaintPreview(Painter, size());
}

void TNestPreview::mousePressEvent(QMouseEvent* Event) {
    PreviewMouseDown(Event->button(), Event->position().toPoint());
    Event->accept();
}

void TNestPreview::mouseMoveEvent(QMouseEvent* Event) {
    PreviewMouseMove(Event->buttons(), Event->position().toPoint());
    Event->accept();
}

void TNestPreview::mouseReleaseEvent(QMouseEvent* Event) {
    PreviewMouseUp();
    Event->accept();
}

// The base class would treat a double click as another press; not forwarding it keeps a drag from
// starting on the second click.
void TNestPreview::mouseDoubleClickEvent(QMouseEvent* Event) {
    ResetView();
    Event->accept();
}

// An ignored event goes on to the parent widget.
void TNestPreview::wheelEvent(QWheelEvent* Event) {
    if (WheelZoom(Event->angleDelta().y(), Event->globalPosition().toPoint()))
        Event->accept();
    else
        Event->ignore();
}

}  // namespace tess
