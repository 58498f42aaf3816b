// The result preview: every used sheet as a white rectangle labelled "Levha n", every placed part as
// its true outline with holes and islands (even-odd fill) in a colour chosen by its part index. The
// wheel zooms (over the preview only), a left-button drag pans, a double click returns to the fitted
// view. The preview only reads the result it is given; the window owns it.
#pragma once

#include <cstdint>

#include <QColor>
#include <QPoint>
#include <QWidget>

#include "nesting/uNestModels.h"
#include "ui/uWindowTexts.h"

class QPainter;

namespace tess {

// Zoom limits on top of the fitted scale, and the factor of one wheel notch.
inline constexpr double PreviewMinZoom = 0.1;
inline constexpr double PreviewMaxZoom = 10.0;
inline constexpr double PreviewWheelZoomStep = 1.15;
inline constexpr int PreviewWheelNotch = 120;  // wheel delta of one standard notch

// Space between two sheets: 4 % of the sheet width, at least this many millimetres.
inline constexpr double PreviewSheetGapFraction = 0.04;
inline constexpr double PreviewMinSheetGapMM = 20.0;
// Pixels kept free around the row of sheets, and between a label and its sheet.
inline constexpr int PreviewMarginPx = 15;
inline constexpr int PreviewLabelGapPx = 5;
// Text origin of the two messages shown instead of sheets.
inline constexpr int PreviewMessageLeftPx = 12;
inline constexpr int PreviewMessageTopPx = 12;

// Colours of the preview.
QColor PreviewBackgroundColor();
QColor PreviewSheetOutlineColor();
QColor PreviewSheetFillColor();
QColor PreviewPartOutlineColor();
// Fill colour of a part, by PartIndex mod 6 (a negative index is taken by its distance from 0).
QColor PreviewPartColor(std::int32_t PartIndex);

// The gap between two sheets of this width, in millimetres.
double PreviewSheetGap(double SheetWidth);

// The integer nearest to V, an exact half going to the even neighbour; values beyond what a painter
// can address are pinned first.
int PreviewRound(double V);

// Where the sheets of a result go in a box of Wb x Hb pixels at a zoom and pan. Sheet i spans
// SheetLeft(i) .. SheetLeft(i) + SheetWidth * Scale horizontally and Top .. nearest(Base) vertically;
// a point (x, y) of sheet i lands at (SheetLeft(i) + x * Scale, Base - y * Scale). The centring uses
// the fitted scale and the sizes the zoomed one, so zooming keeps the lower-left corner of the first
// sheet where it is.
struct TPreviewLayout {
    bool Visible = false;  // false when the box is too small for the margins (only background)
    double Gap = 0.0;      // mm between sheets
    double Pitch = 0.0;    // mm from one sheet's left edge to the next one's
    double RowWidth = 0.0; // mm of the whole row of sheets
    double Fit = 0.0;      // px per mm that fits the row into the box
    double Scale = 0.0;    // Fit * zoom
    double Left0 = 0.0;    // px of the first sheet's left edge
    double Base = 0.0;     // px of the sheets' bottom edge
    int Top = 0;           // px of the sheets' top edge
    double SheetLeft(int SheetIndex) const { return Left0 + SheetIndex * Pitch * Scale; }
};

TPreviewLayout ComputePreviewLayout(double SheetWidth, double SheetHeight, int SheetCount, int BoxWidth,
                                    int BoxHeight, double Zoom, QPoint Pan, int LabelSpace);

// The paint box of the preview. It draws *Result, which its owner keeps and changes.
class TNestPreview : public QWidget {
    Q_OBJECT
public:
    explicit TNestPreview(const TNestResult* Result, QWidget* Parent = nullptr);

    // Draws the preview as it looks in a box of Size on Painter (the paint event uses this too).
    void PaintPreview(QPainter& Painter, QSize Size) const;
    // Fit-all view: zoom 1, no pan; repaints.
    void ResetView();
    // A wheel turn at a position in screen coordinates: zooms when the position lies inside the
    // preview and answers whether it did (otherwise the turn belongs to whatever is under the focus).
    bool WheelZoom(int Delta, QPoint GlobalPos);

    // Space above the sheets for their labels: the text height of "Levha" and a few pixels.
    int LabelSpace() const;
    TPreviewLayout CurrentLayout() const;

    double Zoom() const { return FZoom; }
    QPoint Pan() const { return FPan; }
    bool Dragging() const { return FDragging; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    void PreviewMouseDown(Qt::MouseButton Button, QPoint Pos);
    void PreviewMouseMove(Qt::MouseButtons Buttons, QPoint Pos);
    void PreviewMouseUp();

    const TNestResult* FResult;
    double FZoom = 1.0;
    QPoint FPan{0, 0};
    QPoint FLastMouse{0, 0};
    bool FDragging = false;
};

}  // namespace tess
