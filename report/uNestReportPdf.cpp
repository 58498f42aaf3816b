// The nest report painted with Qt's PDF writer. Everything is laid out in page millimetres and
// converted to the writer's units at the last moment, so the figures of uNestReport.h (the sheet's
// frame on its page) are exactly where the picture is.
#include <algorithm>
#include <cmath>
#include <memory>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPen>
#include <QString>

#include "geometry/uInscribedCircles.h"
#include "report/uNestReport.h"
#include "report/uReportTexts.h"
#include "support/uFileWrite.h"
#include "support/uText.h"

namespace tess {

namespace {

// The painter's millimetre factor and the PDF writer's resolution both come from this value; if
// they differed, the whole page would be drawn at the wrong size.
constexpr int Resolution = 600;  // writer units per inch
// Page millimetres. The usable width is 180, which the parts table's columns fill exactly, and the
// footer is printed below Bottom, so table rows must end above it.
constexpr double Left = 15.0, Right = 195.0, Top = 15.0, Bottom = 280.0;
constexpr double RowHeight = 5.5;
// A sheet's table starts below its picture and the used length's line.
double SheetTableTop(const TNestSettings& S) {
    const TReportSheetFrame F = ReportSheetFrame(S);
    // The 18 mm hold the used length's caption, 2 to 8 mm below the picture, and the table's
    // heading, which starts 7.5 mm above the table. A 3000 x 1500 sheet gives 32 + 90 + 18 = 140.
    return F.TopMM + S.SheetHeight * F.Scale + 18.0;
}
constexpr double TableTopOnPartsPage = 32.0;
constexpr double TableTopContinued = 32.0;

QString Q(const std::string& Text) { return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())); }

// A number as the program shows it, without trailing zeros: 9 mm, 2,5 mm, 0,125 mm.
std::string Short(double Value, int Decimals, char Sep) {
    std::string T = FormatDecimalFixed(Value, Decimals, Sep);
    // Zeros are stripped only behind a separator; without this test 100 printed with no decimals
    // would shrink to 1. With it, 2,50 becomes 2,5 and 9,00 loses its separator as well.
    if (T.find(Sep) != std::string::npos) {
        while (!T.empty() && T.back() == '0') T.pop_back();
        if (!T.empty() && T.back() == Sep) T.pop_back();
    }
    return T;
}

// Sheet numbers as ranges: 1-3, 5.
std::string SheetList(const std::vector<std::int32_t>& Sheets) {
    std::string T;
    for (std::size_t I = 0; I < Sheets.size();) {
        // J runs to the end of the consecutive numbers that start at I, which needs an ascending
        // list without repeats. For 1, 2, 3, 5 the first run is written 1-3 and the second 5.
        std::size_t J = I;
        while (J + 1 < Sheets.size() && Sheets[J + 1] == Sheets[J] + 1) ++J;
        if (!T.empty()) T += ", ";
        T += std::to_string(Sheets[I]);
        // A run of just two is written as two numbers, 1, 2, and only a longer one with a dash.
        if (J > I) T += (J == I + 1 ? ", " : "-") + std::to_string(Sheets[J]);
        I = J + 1;
    }
    return T.empty() ? "-" : T;
}

std::string PartName(const TReportPart& P, std::size_t Index) {
    return P.Name.empty() ? "#" + std::to_string(Index + 1) : P.Name;
}

// Letters stay letters (no "fl" ligature), so a reader of the PDF finds the names as they are
// written: Qt's shaping leaves ligatures out once the letter spacing is set.
void NoLigatures(QFont& F) { F.setLetterSpacing(QFont::AbsoluteSpacing, 0.05); }

struct TColumn {
    const char* Title;
    double Width;
    bool Right;  // numbers are right-aligned
};

using TRow = std::vector<std::string>;

// Rows that fit between Top and the bottom margin.
int RowsFitting(double TableTop) { return static_cast<int>(std::floor((Bottom - TableTop - RowHeight) / RowHeight)); }

// How a table splits over pages: the first chunk starts at FirstTop, the rest at TableTopContinued.
std::vector<std::pair<std::size_t, std::size_t>> Chunks(std::size_t Rows, double FirstTop) {
    // Each pair is a half-open range of row indexes, one for each page. With the first table at
    // 140 mm, 24 rows fit there and 44 on a continued page, so 80 rows split into 0-24, 24-68 and
    // 68-80.
    std::vector<std::pair<std::size_t, std::size_t>> C;
    std::size_t At = 0;
    // At least one row a page, otherwise the loop below would never advance.
    const std::size_t First = static_cast<std::size_t>(std::max(RowsFitting(FirstTop), 1));
    const std::size_t Next = static_cast<std::size_t>(std::max(RowsFitting(TableTopContinued), 1));
    // Added even when there are no rows, so an empty sheet still gets its page and the page count
    // stays right.
    C.push_back({0, std::min(Rows, First)});
    At = C.back().second;
    while (At < Rows) {
        C.push_back({At, std::min(Rows, At + Next)});
        At = C.back().second;
    }
    return C;
}

// Draws on the writer in page millimetres. Begin must succeed before anything is drawn; the first
// page then needs StartPage alone, each later one NextPage and then StartPage, and End closes the
// document. Font and pen are shared state: Text uses whatever was set last, so callers choose the
// font first, and the drawing methods put the pen back to black.
class TReportPainter {
public:
    TReportPainter(QPdfWriter& Writer, int PageCount) : FWriter(Writer), FPageCount(PageCount) {
        // Writer units per millimetre: 600 / 25.4 is about 23.6.
        FK = Resolution / 25.4;
    }
    bool Begin() { return FPainter.begin(&FWriter); }
    void End() { FPainter.end(); }
    void NextPage() {
        FWriter.newPage();
    }
    void StartPage() {
        // Counts the pages begun, for the footer. The total beside it was fixed in the
        // constructor, so the caller must start exactly that many pages.
        ++FPage;
        Font(7.5, false);
        FPainter.setPen(QColor(0x60, 0x60, 0x60));
        // Both footer texts share one box, the first at its left edge and the page number at its
        // right.
        Text(Left, 286.0, Right - Left, 5.0, FormatText(ReportFooterFormat, ReportCreator, ReportTitle), false);
        Text(Left, 286.0, Right - Left, 5.0, FormatText(ReportPageFormat, FPage, FPageCount), true);
        FPainter.setPen(Qt::black);
    }

    QPointF P(double X, double Y) const { return QPointF(X * FK, Y * FK); }
    QRectF R(double X, double Y, double W, double H) const { return QRectF(X * FK, Y * FK, W * FK, H * FK); }

    void Font(double Points, bool Bold) {
        QFont F(QStringLiteral("DejaVu Sans"));
        // Lets Qt choose another sans-serif face when the named font is not installed.
        F.setStyleHint(QFont::SansSerif);
        F.setPointSizeF(Points);
        F.setBold(Bold);
        NoLigatures(F);
        FPainter.setFont(F);
    }
    // Text in a box, elided to its width; vertically centred.
    void Text(double X, double Y, double W, double H, const std::string& S, bool RightAligned) {
        // Measured for the writer, not the screen, so that text widths and W * FK are in the same
        // units; otherwise texts would be cut too early or too late.
        const QFontMetricsF M(FPainter.font(), &FWriter);
        // Elided in the middle, so a long path or name keeps both its start and its end.
        const QString T = M.elidedText(Q(S), Qt::ElideMiddle, W * FK);
        FPainter.drawText(R(X, Y, W, H), (RightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, T);
    }
    void Heading(const std::string& S) {
        Font(15.0, true);
        Text(Left, Top, Right - Left, 9.0, S, false);
    }
    void SubHeading(double Y, const std::string& S) {
        Font(11.0, true);
        Text(Left, Y, Right - Left, 7.0, S, false);
    }
    void Line(double X1, double Y1, double X2, double Y2, const QColor& C, double WidthMM) {
        QPen Pen(C);
        Pen.setWidthF(WidthMM * FK);
        FPainter.setPen(Pen);
        FPainter.drawLine(P(X1, Y1), P(X2, Y2));
        FPainter.setPen(Qt::black);
    }

    void Table(double TopY, const std::vector<TColumn>& Columns, const std::vector<TRow>& Rows, std::size_t From,
               std::size_t To) {
        // Draws the rows From up to but not including To, below a title row of one RowHeight.
        // RowsFitting subtracts that same title row, so a change of the layout here must be made
        // there too.
        double X = Left;
        Font(8.5, true);
        for (const TColumn& C : Columns) {
            Text(X + 1.0, TopY, C.Width - 2.0, RowHeight, C.Title, C.Right);
            X += C.Width;
        }
        const double Width = X - Left;
        Line(Left, TopY + RowHeight, Left + Width, TopY + RowHeight, Qt::black, 0.3);
        Font(8.5, false);
        double Y = TopY + RowHeight;
        for (std::size_t I = From; I < To; ++I) {
            // Counted from From, not from 0, so the stripes begin the same way on every page.
            if ((I - From) % 2 == 1) FPainter.fillRect(R(Left, Y, Width, RowHeight), QColor(0xF2, 0xF2, 0xF2));
            X = Left;
            for (std::size_t C = 0; C < Columns.size(); ++C) {
                // A row with fewer cells than columns gets blanks instead of a read past its end.
                Text(X + 1.0, Y, Columns[C].Width - 2.0, RowHeight, C < Rows[I].size() ? Rows[I][C] : "",
                     Columns[C].Right);
                X += Columns[C].Width;
            }
            Y += RowHeight;
        }
        Line(Left, Y, Left + Width, Y, QColor(0x80, 0x80, 0x80), 0.2);
    }

    // The sheet to scale: its frame, the border gap, every part filled in its colour with its holes
    // open and its key at the point deepest inside it, and the used length.
    void Sheet(const TNestReportInput& In, const TReportFigures& F, std::int32_t SheetIndex) {
        const TNestSettings& S = In.Settings;
        const TReportSheetFrame Frame = ReportSheetFrame(S);
        const double W = S.SheetWidth * Frame.Scale, H = S.SheetHeight * Frame.Scale;
        FPainter.fillRect(R(Frame.LeftMM, Frame.TopMM, W, H), QColor(0xFA, 0xFA, 0xFA));
        // The border is drawn only when the two gaps leave some room between them: a gap of 10 on
        // a side of 15 would give a rectangle of negative size.
        if (S.BorderGap > 0.0 && 2.0 * S.BorderGap < std::min(S.SheetWidth, S.SheetHeight)) {
            QPen Pen(QColor(0xB0, 0xB0, 0xB0));
            Pen.setWidthF(0.15 * FK);
            Pen.setStyle(Qt::DotLine);
            FPainter.setPen(Pen);
            FPainter.setBrush(Qt::NoBrush);
            const double G = S.BorderGap * Frame.Scale;
            FPainter.drawRect(R(Frame.LeftMM + G, Frame.TopMM + G, W - 2 * G, H - 2 * G));
        }
        QPen Outline(QColor(0x30, 0x30, 0x30));
        Outline.setWidthF(0.12 * FK);
        struct TLabel {
            QPointF At;
            double SizeMM;
            std::string Key;
        };
        // Keys are collected first and written after all the parts, so a part drawn later, such as
        // one lying in another's hole, cannot paint over them.
        std::vector<TLabel> Labels;
        for (const TReportPlacement& Pl : In.Placements) {
            if (Pl.Sheet != SheetIndex) continue;
            QPainterPath Path;
            // With the odd-even rule a contour inside another opens a hole whichever way its
            // points run.
            Path.setFillRule(Qt::OddEvenFill);
            for (const TPolygonContour& C : Pl.Geometry.Contours) {
                const auto& Pts = C.Polygon.Points;
                // Fewer than three points enclose no area; this also keeps Pts[0] from being read
                // on an empty contour.
                if (Pts.size() < 3) continue;
                Path.moveTo(P(SheetPointOnPage(Frame, S, Pts[0]).X, SheetPointOnPage(Frame, S, Pts[0]).Y));
                for (std::size_t I = 1; I < Pts.size(); ++I) {
                    // This Q is a point and hides the text helper Q inside the loop.
                    const TPointD Q = SheetPointOnPage(Frame, S, Pts[I]);
                    Path.lineTo(P(Q.X, Q.Y));
                }
                Path.closeSubpath();
            }
            const std::uint32_t Rgb = ReportPartColour(Pl.Part);
            FPainter.setPen(Outline);
            FPainter.setBrush(QColor((Rgb >> 16) & 0xFF, (Rgb >> 8) & 0xFF, Rgb & 0xFF));
            FPainter.drawPath(Path);
            const std::vector<TCircle> Deepest = InscribedCircles(Pl.Geometry, 1, 0.0);
            if (!Deepest.empty()) {
                const TPointD C = SheetPointOnPage(Frame, S, Deepest.front().C);
                // The key's height stays within half the circle, so the part's colour shows around it.
                const double Size = std::min(3.5, 0.9 * Deepest.front().R * Frame.Scale);
                // The index is in range because ReportFigures has already refused any placement of
                // an unknown part.
                Labels.push_back({P(C.X, C.Y), Size, F.Keys[static_cast<std::size_t>(Pl.Part)]});
            }
        }
        // Without this the frame's rectangle would be filled with the last part's colour and cover
        // the picture.
        FPainter.setBrush(Qt::NoBrush);
        QPen Frame_(Qt::black);
        Frame_.setWidthF(0.3 * FK);
        FPainter.setPen(Frame_);
        FPainter.drawRect(R(Frame.LeftMM, Frame.TopMM, W, H));
        FPainter.setPen(Qt::black);
        for (const TLabel& L : Labels) {
            if (L.SizeMM < 0.8) continue;  // a sliver: its key is in the table
            QFont Fn(QStringLiteral("DejaVu Sans"));
            Fn.setBold(true);
            NoLigatures(Fn);
            // A pixel is one writer unit here, so 3.5 mm becomes 83. Qt accepts only sizes above
            // 0, hence the lower limit.
            Fn.setPixelSize(std::max(1, static_cast<int>(std::lround(L.SizeMM * FK))));
            FPainter.setFont(Fn);
            // The box only centres the key on its point; it is 40 mm wide so that a key of several
            // letters has room.
            const QRectF Box(L.At.x() - 20.0 * FK, L.At.y() - L.SizeMM * FK, 40.0 * FK, 2.0 * L.SizeMM * FK);
            FPainter.drawText(Box, Qt::AlignCenter, Q(L.Key));
        }

        // The used length: a line across the sheet at the far edge of its parts.
        const TReportSheet& Sh = F.Sheets[static_cast<std::size_t>(SheetIndex)];
        QPen Used(QColor(0xC0, 0x00, 0x00));
        Used.setWidthF(0.35 * FK);
        Used.setStyle(Qt::DashLine);
        FPainter.setPen(Used);
        if (Sh.LengthAlongX) {
            const TPointD A = SheetPointOnPage(Frame, S, MakePointD(Sh.UsedLength, 0.0));
            const TPointD B = SheetPointOnPage(Frame, S, MakePointD(Sh.UsedLength, S.SheetHeight));
            // Sheet y = 0 is the picture's lower edge, so A moves down and B up: the line stands
            // out 2 mm beyond the sheet at both ends.
            FPainter.drawLine(P(A.X, A.Y + 2.0), P(B.X, B.Y - 2.0));
        } else {
            const TPointD A = SheetPointOnPage(Frame, S, MakePointD(0.0, Sh.UsedLength));
            const TPointD B = SheetPointOnPage(Frame, S, MakePointD(S.SheetWidth, Sh.UsedLength));
            FPainter.drawLine(P(A.X - 2.0, A.Y), P(B.X + 2.0, B.Y));
        }
        FPainter.setPen(QColor(0xC0, 0x00, 0x00));
        Font(9.0, true);
        Text(Left, Frame.TopMM + H + 2.0, Right - Left, 6.0,
             FormatText(SheetUsedLengthFormat, Short(Sh.UsedLength, 1, In.DecimalSeparator).c_str()), false);
        FPainter.setPen(Qt::black);
    }

private:
    // Held by reference, so the writer must outlive this painter.
    QPdfWriter& FWriter;
    QPainter FPainter;
    double FK = 1.0;
    int FPage = 0;
    int FPageCount = 0;
};

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Fonts need a Qt GUI application. The window has one; the headless modes get one of their own on
// Qt's offscreen platform (no display) for as long as the report is painted, without its chatter on
// standard error (the Inkscape effect shows standard error to the user).
class TGuiForFonts {
public:
    TGuiForFonts() {
        // Qt allows one application object per process. An existing one is used if it can handle
        // fonts; a console-only one can neither do that nor be replaced, so the report fails.
        if (QCoreApplication::instance()) {
            if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                throw EReportError(ReportPaintFailedMessage);
            // FApp stays empty, which tells the destructor that there is nothing to undo.
            return;
        }
        // Installed before the application is made, so messages from its start-up are swallowed as
        // well.
        FOld = qInstallMessageHandler(QuietMessages);
        FApp = std::make_unique<QGuiApplication>(FArgc, FArgv);
    }
    ~TGuiForFonts() {
        if (!FApp) return;
        // The application goes first, so what it prints while closing still meets the quiet
        // handler.
        FApp.reset();
        qInstallMessageHandler(FOld);
    }
    // A copy's FArgv would point into the arrays of the object it was copied from.
    TGuiForFonts(const TGuiForFonts&) = delete;
    TGuiForFonts& operator=(const TGuiForFonts&) = delete;

private:
    // QGuiApplication keeps references to the argument count and array, so they are members,
    // declared before FApp and thus destroyed after it. Each text fills its array exactly: nine
    // characters and the closing zero.
    char FName[10] = "tessarant";
    char FPlatformSwitch[10] = "-platform";
    char FPlatform[10] = "offscreen";
    char* FArgv[4] = {FName, FPlatformSwitch, FPlatform, nullptr};
    int FArgc = 3;
    QtMessageHandler FOld = nullptr;
    std::unique_ptr<QGuiApplication> FApp;
};

std::string TimeText(std::time_t T) {
    std::tm Local{};
    localtime_r(&T, &Local);
    char Buffer[64];
    std::strftime(Buffer, sizeof Buffer, "%d.%m.%Y %H:%M", &Local);
    return Buffer;
}

}  // namespace

// Works in three steps: figures and table rows, the split into pages, then the painting. Bad input
// is refused in the first step, before any Qt application or writer exists.
std::string NestReportPdf(const TNestReportInput& In) {
    if (In.Placements.empty() || In.SheetCount <= 0) throw EReportError(ReportEmptyMessage);
    const TReportFigures F = ReportFigures(In);
    const char Sep = In.DecimalSeparator;

    // The tables first, so every page knows the page count.
    const std::vector<TColumn> SheetColumns = {
        {KeyColumn, 15.0, false}, {NameColumn, 70.0, false}, {LayerColumn, 50.0, false},
        {AngleColumn, 22.0, true}, {CountColumn, 18.0, true}};
    std::vector<std::vector<TRow>> SheetRows(F.Sheets.size());
    for (std::size_t S = 0; S < F.Sheets.size(); ++S)
        for (const TReportSheetRow& Row : F.Sheets[S].Rows) {
            const TReportPart& Part = In.Parts[static_cast<std::size_t>(Row.Part)];
            SheetRows[S].push_back({F.Keys[static_cast<std::size_t>(Row.Part)],
                                    PartName(Part, static_cast<std::size_t>(Row.Part)), Part.Layer,
                                    Short(Row.Angle, 2, Sep), std::to_string(Row.Count)});
        }
    const std::vector<TColumn> PartColumns = {
        {KeyColumn, 11.0, false},   {NameColumn, 39.0, false},  {LayerColumn, 26.0, false},
        {WantedColumn, 16.0, true}, {PlacedColumn, 18.0, true}, {LeftColumn, 26.0, true},
        {AreaColumn, 24.0, true},   {SheetsColumn, 20.0, false}};
    std::vector<TRow> PartRows;
    for (std::size_t I = 0; I < In.Parts.size(); ++I) {
        const TReportPart& Part = In.Parts[I];
        // Clamped at 0 like LeftTotal, so this column adds up to the total on the first page.
        PartRows.push_back({F.Keys[I], PartName(Part, I), Part.Layer, std::to_string(Part.Wanted),
                            std::to_string(F.Placed[I]), std::to_string(std::max(Part.Wanted - F.Placed[I], 0)),
                            FormatDecimalFixed(Part.AreaMM2, 1, Sep), SheetList(F.SheetsOf[I])});
    }
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> SheetChunks;
    // Starts at 1 for the job page. Three sheets and a parts list that each fit one page give 1 +
    // 3 + 1 = 5. The painting loops below walk the same chunks, which keeps the printed total
    // true.
    int PageCount = 1;
    for (const auto& Rows : SheetRows) {
        SheetChunks.push_back(Chunks(Rows.size(), SheetTableTop(In.Settings)));
        PageCount += static_cast<int>(SheetChunks.back().size());
    }
    const auto PartChunks = Chunks(PartRows.size(), TableTopOnPartsPage);
    PageCount += static_cast<int>(PartChunks.size());

    // Declared before the writer and the painter, so the application is still there when they are
    // destroyed.
    TGuiForFonts Gui;
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and the writer before Bytes is read.
        QPdfWriter Writer(&Buffer);
        Writer.setResolution(Resolution);
        // Zero margins put the painter's origin at the paper's corner, from which all the page
        // millimetres are measured.
        Writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));
        Writer.setTitle(Q(ReportTitle));
        Writer.setCreator(Q(ReportCreator));
        TReportPainter P(Writer, PageCount);
        if (!P.Begin()) throw EReportError(ReportPaintFailedMessage);

        // The job.
        P.StartPage();
        P.Heading(std::string(ReportTitle));
        double Y = Top + 14.0;
        // Writes one caption and value line and moves Y down by its height, so the calls' order is
        // the order on the page.
        auto Pair = [&](const std::string& Caption, const std::string& Value) {
            P.Font(10.0, false);
            P.Text(Left, Y, 62.0, 6.5, Caption, false);
            P.Font(10.0, true);
            P.Text(Left + 64.0, Y, Right - Left - 64.0, 6.5, Value, false);
            Y += 6.5;
        };
        P.SubHeading(Y, JobHeading);
        Y += 8.0;
        Pair(JobDateCaption, TimeText(In.Time));
        Pair(JobDrawingCaption, In.DrawingPath.empty() ? std::string(UnsavedDrawingText) : In.DrawingPath);
        Y += 4.0;
        P.SubHeading(Y, JobSettingsHeading);
        Y += 8.0;
        const TNestSettings& S = In.Settings;
        Pair(JobSheetCaption, Short(S.SheetWidth, 2, Sep) + " x " + Short(S.SheetHeight, 2, Sep) + " mm");
        Pair(JobGapCaption, Short(S.Clearance, 3, Sep) + " mm");
        Pair(JobBorderCaption, Short(S.BorderGap, 3, Sep) + " mm");
        // A step of a full turn or more leaves a single orientation, so it is shown as no
        // rotation.
        Pair(JobRotationCaption, S.RotationStep >= 360.0 ? std::string(NoRotationText) : Short(S.RotationStep, 2, Sep) + DegreeUnit);
        Pair(JobTimeCaption, Short(S.TimeLimitSeconds, 1, Sep) + SecondsUnit);
        Pair(JobImproveCaption, S.Improve ? YesText : NoText);
        Pair(JobHolesCaption, S.AllowInsideHoles ? YesText : NoText);
        Y += 4.0;
        P.SubHeading(Y, JobResultHeading);
        Y += 8.0;
        Pair(JobSheetsCaption, std::to_string(In.SheetCount));
        Pair(JobPlacedCaption, std::to_string(F.PlacedTotal) + " / " + std::to_string(F.Wanted));
        Pair(JobLeftCaption, std::to_string(F.LeftTotal));
        // This is the engine's own figure; the usage on the sheet pages is computed from the
        // layout.
        Pair(JobUsageCaption, FormatDecimalFixed(In.UsagePercent, 1, Sep) + "%");
        Pair(JobLastLengthCaption, FormatDecimalFixed(F.LastSheetUsedLength, 1, Sep) + " mm");
        Pair(JobNestTimeCaption, FormatDecimalFixed(In.NestSeconds, 2, Sep) + " sn");
        Pair(JobTotalTimeCaption, FormatDecimalFixed(In.TotalSeconds, 2, Sep) + " sn");
        if (In.TimeLimitReached) {
            P.Font(9.0, false);
            P.Text(Left, Y + 2.0, Right - Left, 6.0, JobTimeLimitNote, false);
        }

        // One page a sheet, its table going on as needed.
        for (std::size_t Sh = 0; Sh < F.Sheets.size(); ++Sh) {
            const std::string Title = FormatText(SheetHeadingFormat, static_cast<int>(Sh + 1), In.SheetCount);
            for (std::size_t C = 0; C < SheetChunks[Sh].size(); ++C) {
                P.NextPage();
                P.StartPage();
                P.Heading(C == 0 ? Title : Title + ContinuedSuffix);
                double TableTop = TableTopContinued;
                // Only a sheet's first page carries the size line and the picture; the others
                // start their table near the top.
                if (C == 0) {
                    P.Font(10.0, false);
                    P.Text(Left, Top + 10.0, Right - Left, 6.0,
                           FormatText(SheetSizeFormat, Short(S.SheetWidth, 2, Sep).c_str(),
                                      Short(S.SheetHeight, 2, Sep).c_str(), static_cast<int>(F.Sheets[Sh].PartCount),
                                      FormatDecimalFixed(F.Sheets[Sh].UsagePercent, 1, Sep).c_str()),
                           false);
                    P.Sheet(In, F, static_cast<std::int32_t>(Sh));
                    // Must be the top that Chunks was given for this sheet, or the rows would run
                    // past the bottom margin.
                    TableTop = SheetTableTop(S);
                    P.SubHeading(TableTop - 7.5, SheetTableHeading);
                }
                P.Table(TableTop, SheetColumns, SheetRows[Sh], SheetChunks[Sh][C].first, SheetChunks[Sh][C].second);
            }
        }

        // The parts.
        for (std::size_t C = 0; C < PartChunks.size(); ++C) {
            P.NextPage();
            P.StartPage();
            P.Heading(C == 0 ? std::string(PartsHeading) : std::string(PartsHeading) + ContinuedSuffix);
            P.Table(C == 0 ? TableTopOnPartsPage : TableTopContinued, PartColumns, PartRows, PartChunks[C].first,
                    PartChunks[C].second);
        }
        // Finishes the PDF; the buffer must still be open for it.
        P.End();
    }
    Buffer.close();
    if (Bytes.isEmpty()) throw EReportError(ReportPaintFailedMessage);
    // Copied by size, since PDF data may contain zero bytes.
    return std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}

void WriteNestReport(const TNestReportInput& Input, const std::string& Path) {
    if (!IsReportPath(Path)) throw EReportError(FormatText(ReportPathMessage, Path.c_str()));
    // The whole PDF is made before the target is touched. It stays outside the try because
    // EReportError is itself an EFileWriteError and would be caught and wrapped as a failed write.
    const std::string Pdf = NestReportPdf(Input);
    try {
        WriteFileSafely(Path, Pdf);
    } catch (const EFileWriteError& E) {
        // Callers get one error type, with the stage and system error of the failed write carried
        // over.
        throw EReportError(FormatText(ReportWriteFailedFormat, E.what()), E.Stage(), E.OsError());
    }
}

}  // namespace tess
