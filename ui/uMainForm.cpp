/*
 * Builds the main window and turns its clicks into commands for a worker, one at a time.
 * RunCommand reads the fields, marks the window busy and submits; the answer comes back through
 * HandleReply, which stores the result, the selection and the connection state. UpdateControls
 * derives from that shared state which controls are enabled, so it has to run after a change to
 * it. An edited setting or quantity discards the result, because a nest belongs to the inputs it
 * was made from. FormCreate builds the widgets first, connects their signals next and makes the
 * worker last; the destructor ends the worker before the widgets go.
 */
#include "ui/uMainForm.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFont>
#include <QFrame>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include "corel/uCorelTexts.h"
#include "corel/uNestReportJob.h"
#include "corel/uPartQuantities.h"
#include "report/uReportTexts.h"
#include "support/uText.h"
#include "geometry/uGeometryTypes.h"
#include "platform/drawhost.h"
#include "platform/registry.h"
#include "ui/uDrawingFiles.h"
#include "ui/uNestPreview.h"
#include "ui/uWindowTexts.h"

namespace tess {

namespace {

// ---------------------------------------------------------------------------------------------
// Layout of the window, in pixels at 100 % display scale.
constexpr int ClientWidth = 1140;
constexpr int ClientHeight = 708;
// The smallest window: the actions panel scrolls when it is taller than the room it gets, so every
// control stays reachable.
constexpr int MinWindowWidth = 800;
// Header and status bar take 88 + 20 pixels, so 500 leaves 392 for the 640 pixel actions panel.
// Even the design height of 708 leaves only 600, so the panel scrolls there too.
constexpr int MinWindowHeight = 500;
// Height of the actions panel's content (the workflow text ends at 632).
constexpr int ActionsHeight = 640;
constexpr int WindowFontPx = 13;
constexpr int TitleFontPx = 24;
constexpr int SmallFontPx = 11;

constexpr int HeaderHeight = 88;
const QColor HeaderColor(24, 36, 48);
const QColor SubtitleColor(192, 192, 192);  // silver

constexpr int ActionsWidth = 248;
constexpr int ActionLeft = 12;
constexpr int ActionWidth = 224;
// The second column starts at 12 + 116 = 128 and its edits end at 128 + 108 = 236, which is also
// the right edge of the buttons (12 + 224). Change the pitch and the edit width together.
constexpr int FieldColumnPitch = 116;
constexpr int FieldRowPitch = 50;
// Eight fields make four rows; the last edit ends at 128 + 3 * 50 + 20 + 24 = 322, just above the
// check box placed at 326. Another row of fields means moving everything below it.
constexpr int FieldTop = 128;
constexpr int FieldLabelWidth = 112;
constexpr int FieldLabelHeight = 18;
constexpr int FieldEditOffset = 20;
constexpr int FieldEditWidth = 108;
constexpr int FieldEditHeight = 24;

constexpr int ContentMarginLeft = 8;
constexpr int ContentMarginTop = 16;
constexpr int ContentMarginRight = 16;
constexpr int ContentMarginBottom = 12;
constexpr int InfoLabelHeight = 28;
constexpr int ShapeListHeight = 120;
constexpr int SplitterHeight = 6;
constexpr int LogHeight = 140;
constexpr int StatusBarHeight = 20;
constexpr int ProgressWidth = 140;

// ---------------------------------------------------------------------------------------------
// The shape list; its column captions and hint are in ui/uWindowTexts.h.
// The quantity column fits beside the others at the window's design size: the type and layer columns gave room.
constexpr int ShapeColumnWidths[] = {65, 130, 85, 100, 80, 80, 80, 80, 70, 50};
// Bounds the loop that indexes ShapeColumnWidths, so it must equal the number of widths above.
// Those add up to 820 pixels; at the design width the list has 1140 - 248 - 8 - 16 = 868, less the
// extent of a scroll bar.
constexpr int ShapeColumnCount = 10;
// Used both when the list is built and when UpdateControls gives editing back after a command, so
// the two cannot drift apart.
const QAbstractItemView::EditTriggers QuantityEditTriggers =
    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;

// Decimals of the settings fields ("0.##") and of the shape list ("0.###").
constexpr int SettingDecimals = 2;
constexpr int ShapeListDecimals = 3;

// Hint is dereferenced to see whether it is empty, so a field without a hint needs an empty string
// and not a null pointer.
struct TFieldDesign {
    const char* Label;
    const char* Hint;  // empty: none
};
// The position in this table is the field's index everywhere: in SettingField, in FFields and in
// the panel's grid. A row moved here but not in SettingField would label one setting and change
// another.
constexpr TFieldDesign FieldDesigns[SettingsFieldCount] = {
    {SheetWidthFieldLabel, ""},
    {SheetHeightFieldLabel, ""},
    {ClearanceFieldLabel, ClearanceHint},
    {BorderGapFieldLabel, ""},
    {RotationStepFieldLabel, ""},
    {SearchStepFieldLabel, SearchStepHint},
    {TimeLimitFieldLabel, ""},
    {FlattenToleranceFieldLabel, FlattenToleranceHint},
};

// The settings field of index I, in TNestSettings field order.
double& SettingField(TNestSettings& S, int I) {
    // Answers a reference, so the same mapping serves to read the defaults into the edits and to
    // write the parsed values back. Index 7 is served by the default branch, and so would be an
    // index out of range.
    switch (I) {
        case 0: return S.SheetWidth;
        case 1: return S.SheetHeight;
        case 2: return S.Clearance;
        case 3: return S.BorderGap;
        case 4: return S.RotationStep;
        case 5: return S.SearchStep;
        case 6: return S.TimeLimitSeconds;
        default: return S.FlattenTolerance;
    }
}

QString Q(const std::string& Text) { return QString::fromStdString(Text); }
QString Q(const char* Text) { return QString::fromUtf8(Text); }

// Segoe UI where the system has it, the system's sans-serif font otherwise.
QString WindowFontFamily() {
    // Looked up once, at the first call, and kept. The font database needs the application object,
    // so no font may be made before that exists.
    static const QString Family = QFontDatabase::hasFamily(QStringLiteral("Segoe UI"))
                                      ? QStringLiteral("Segoe UI")
                                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return Family;
}

QFont WindowFont(int PixelHeight, QFont::Weight Weight = QFont::Normal) {
    QFont Font(WindowFontFamily());
    // Sized in pixels, not points, because the panels are laid out at fixed pixel positions and
    // the text has to keep to the same measure.
    Font.setPixelSize(PixelHeight);
    Font.setWeight(Weight);
    return Font;
}

void SetTextColor(QWidget* W, const QColor& Color) {
    QPalette P = W->palette();
    P.setColor(QPalette::WindowText, Color);
    W->setPalette(P);
}

void SetBackground(QWidget* W, const QColor& Color) {
    QPalette P = W->palette();
    P.setColor(QPalette::Window, Color);
    W->setPalette(P);
    // A plain child widget does not paint its own Window colour unless this is set; the palette
    // change alone would show nothing.
    W->setAutoFillBackground(true);
}

std::string CurrentMessage() {
    try {
        // Throws the exception being handled once more, to sort it by type. Call this only from
        // inside a catch block: with no exception in flight, a bare throw ends the program.
        throw;
    } catch (const Exception& E) {
        return E.Message();
    } catch (const std::exception& E) {
        return E.what();
    } catch (...) {
        return UnknownFailureMessage;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::uint64_t SystemTickCount() {
    // The steady clock does not jump when the system time is set. Its zero point is arbitrary, so
    // only the difference of two values means anything.
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::string FormatFloatPattern(double Value, int MaxDecimals, char Separator) {
    // These have no decimals to trim, so they are answered before the number is formatted.
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
    // Rounded as every number the program shows (85.25 with one decimal is 85.3).
    std::string Text = FormatDecimalFixed(Value, MaxDecimals, '.');
    const std::size_t Dot = Text.find('.');
    if (Dot != std::string::npos) {
        // Cuts trailing zeros but stops right after the point, so zeros of the whole part stay.
        // "12.50" becomes "12.5"; for "600.00" the loop stops just behind the point, and the next
        // line drops the point as well, leaving "600".
        std::size_t End = Text.size();
        while (End > Dot + 1 && Text[End - 1] == '0') --End;
        if (End == Dot + 1) End = Dot;
        Text.resize(End);
        // If the point was cut off, Dot now equals the length of the text and there is no
        // character left to replace.
        if (End > Dot) Text[Dot] = Separator;
    }
    // A small negative value that rounds to zero arrives here as "-0" once its decimals are gone;
    // the sign would only confuse.
    if (Text == "-0") Text = "0";
    return Text;
}

// Value is written only on success, so a caller's variable keeps its content when the text is
// refused. Blank text counts as a failure, not as zero.
bool ParseFieldNumber(const std::string& Text, double& Value) {
    std::string T = Trim(Text);
    if (T.empty()) return false;
    // A comma and a point both mean the decimal separator; the conversion below ignores the locale.
    std::replace(T.begin(), T.end(), ',', '.');
    const char* First = T.data();
    const char* Last = T.data() + T.size();
    // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over by hand. A
    // lone "+" and doubled signs such as "+-5" are then refused, since the conversion would
    // otherwise accept the "-5".
    if (*First == '+') {
        ++First;
        if (First == Last || *First == '-' || *First == '+') return false;
    }
    double Parsed = 0.0;
    // The whole text has to be used up: "12 mm" stops at the blank, and "1.234,5", by now
    // "1.234.5", stops at the second point, so both are refused. "1e3" is read as 1000, while
    // "1e999" fails as out of range.
    const auto R = std::from_chars(First, Last, Parsed, std::chars_format::general);
    if (R.ec != std::errc() || R.ptr != Last) return false;
    // "inf", "nan" and their kin are words, not numbers, as for the headless nest.
    if (!std::isfinite(Parsed)) return false;
    Value = Parsed;
    return true;
}

// ---------------------------------------------------------------------------------------------

TfrmMain::TfrmMain(TWorkerFactory WorkerFactory, TTickCountSource TickCount, QWidget* Parent)
    : QWidget(Parent), FTickCount(TickCount ? std::move(TickCount) : TTickCountSource(&SystemTickCount)) {
    FormCreate(WorkerFactory);
}

// HandleReply works on the fields and widgets of this window, so the worker has to end inside this
// body. The members are destroyed after it, and the child widgets later still, by the base class.
TfrmMain::~TfrmMain() {
    // FormDestroy: no more ticks, then the worker; the field is empty before the worker goes, and
    // its destruction waits for the thread and cuts off replies still waiting in the queue.
    if (FElapsedTimer) FElapsedTimer->stop();
    std::unique_ptr<TCorelWorker> Worker = std::move(FWorker);
    Worker.reset();
}

void TfrmMain::FormCreate(const TWorkerFactory& WorkerFactory) {
    // Has to come before BuildActions, which writes the default settings into the edits with this
    // separator.
    FDecimalSeparator = UserDecimalSeparator();

    setWindowTitle(Q(MainWindowCaption));
    setFont(WindowFont(WindowFontPx));
    resize(ClientWidth, ClientHeight);
    setMinimumSize(MinWindowWidth, MinWindowHeight);
    if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
        const QRect Area = Screen->availableGeometry();
        // Centres the design size on the screen area not taken by task bars. An area of 1920 by
        // 1040 at the origin has its centre at 959, 519, which puts the window at 389, 165.
        move(Area.center() - QPoint(ClientWidth / 2, ClientHeight / 2));
    }

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    BuildHeader();
    Layout->addWidget(pnlHeader);

    auto* Middle = new QWidget(this);
    auto* MiddleLayout = new QHBoxLayout(Middle);
    MiddleLayout->setContentsMargins(0, 0, 0, 0);
    MiddleLayout->setSpacing(0);
    BuildActions();
    BuildContent();
    scrollActions = new QScrollArea(Middle);
    scrollActions->setFrameShape(QFrame::NoFrame);
    scrollActions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollActions->setWidgetResizable(false);
    scrollActions->setWidget(pnlActions);
    // The panel has a fixed width and the horizontal bar is switched off, so room for the vertical
    // bar is added here. Without it the bar would cover the panel's right edge with no way to
    // scroll there.
    scrollActions->setFixedWidth(ActionsWidth + scrollActions->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    MiddleLayout->addWidget(scrollActions);
    MiddleLayout->addWidget(pnlContent, 1);
    Layout->addWidget(Middle, 1);

    statusBar = new QStatusBar(this);
    statusBar->setFixedHeight(StatusBarHeight);
    statusBar->setSizeGripEnabled(false);
    FStatusPanel = new QLabel(Q(InitialStatusText), statusBar);
    statusBar->addWidget(FStatusPanel, 1);
    FProgress = new QProgressBar(statusBar);
    FProgress->setRange(0, 0);  // no range: the bar runs as a marquee
    FProgress->setTextVisible(false);
    FProgress->setFixedWidth(ProgressWidth);
    statusBar->addPermanentWidget(FProgress);
    FProgress->hide();
    Layout->addWidget(statusBar);

    // UpdateControls uses the timer and the progress bar without a null check, so both must exist
    // before its first call at the end of this method.
    FElapsedTimer = new QTimer(this);
    FElapsedTimer->setInterval(ElapsedTimerIntervalMs);
    connect(FElapsedTimer, &QTimer::timeout, this, [this] { ElapsedTick(); });

    // The initial texts and the check box state are in place; only now do edits count as changes.
    for (QLineEdit* Edit : FFields) connect(Edit, &QLineEdit::textChanged, this, [this] { SettingsChanged(); });
    connect(FAllowInsideHoles, &QCheckBox::toggled, this, [this] { SettingsChanged(); });
    connect(FImprove, &QCheckBox::toggled, this, [this] { SettingsChanged(); });
    // The signal comes for a change in any column, also for one made by code. The column test
    // keeps other cells from discarding the result, and ShowSelection blocks the signal while it
    // fills the list.
    connect(lvShapes, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* Item) {
        if (Item && Item->column() == QuantityColumn) SettingsChanged();
    });
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    connect(btnRead, &QPushButton::clicked, this, [this] { btnReadClick(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(btnReport, &QPushButton::clicked, this, [this] { btnReportClick(); });
    connect(FStart, &QPushButton::clicked, this, [this] { StartClick(); });
    connect(FCancel, &QPushButton::clicked, this, [this] { CancelClick(); });

    try {
        // The callback holds a bare pointer to this window and may be used for as long as the
        // worker lives, which is why the destructor gets rid of the worker first.
        const TCorelCompletedEvent OnCompleted = [this](const TCorelReply& Reply) { HandleReply(Reply); };
        if (WorkerFactory)
            FWorker = WorkerFactory(OnCompleted, FCalls);
        else
            FWorker = std::make_unique<TCorelWorker>(OnCompleted, FCalls);
        // A factory that answers null is handled like one that throws: the window still opens with
        // the reason in its log, and UpdateControls keeps the commands that need a worker
        // disabled.
        if (!FWorker) throw Exception(UnknownFailureMessage);
        Log(ReadyMessage);
    } catch (...) {
        FWorker.reset();
        Log(StartupErrorPrefix + CurrentMessage());
    }
    UpdateControls();
}

void TfrmMain::BuildHeader() {
    pnlHeader = new QWidget(this);
    pnlHeader->setFixedHeight(HeaderHeight);
    SetBackground(pnlHeader, HeaderColor);

    lblTitle = new QLabel(Q(TitleText), pnlHeader);
    lblTitle->setFont(WindowFont(TitleFontPx, QFont::DemiBold));
    SetTextColor(lblTitle, Qt::white);
    lblTitle->move(24, 12);
    lblTitle->adjustSize();

    lblSubtitle = new QLabel(Q(SubtitleText), pnlHeader);
    lblSubtitle->setFont(WindowFont(WindowFontPx));
    SetTextColor(lblSubtitle, SubtitleColor);
    lblSubtitle->setWordWrap(true);
    lblSubtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSubtitle->setGeometry(24, 45, 447, 34);

    // The open button stands at the header's right end, whatever the window's width.
    btnOpen = new QPushButton(Q(OpenCaption), pnlHeader);
    btnOpen->setMinimumHeight(34);
    // Only the stretch and the button belong to this layout. The title and subtitle are not added
    // to it, so they keep the fixed positions given above when the window is resized.
    auto* HeaderLayout = new QHBoxLayout(pnlHeader);
    HeaderLayout->setContentsMargins(0, 0, 24, 0);
    HeaderLayout->addStretch(1);
    HeaderLayout->addWidget(btnOpen, 0, Qt::AlignVCenter);
}

void TfrmMain::BuildActions() {
    pnlActions = new QWidget(this);
    pnlActions->setFixedSize(ActionsWidth, ActionsHeight);

    btnConnect = new QPushButton(Q(ConnectCaption), pnlActions);
    btnConnect->setGeometry(ActionLeft, 12, ActionWidth, 34);
    chkStartCorel = new QCheckBox(Q(StartCorelCaption), pnlActions);
    chkStartCorel->setGeometry(ActionLeft, 54, ActionWidth, 24);
    chkStartCorel->setChecked(true);
    btnRead = new QPushButton(Q(ReadCaption), pnlActions);
    btnRead->setGeometry(ActionLeft, 86, ActionWidth, 34);

    const TNestSettings Defaults = DefaultNestSettings();
    for (int I = 0; I < SettingsFieldCount; ++I) {
        // Fields fill the grid row by row. Index 5 goes to column 1, row 2: left 12 + 116 = 128,
        // top 128 + 2 * 50 = 228, with its edit 20 pixels lower at 248.
        const int Left = ActionLeft + FieldColumnPitch * (I % 2);
        const int Top = FieldTop + FieldRowPitch * (I / 2);
        auto* Label = new QLabel(Q(FieldDesigns[I].Label), pnlActions);
        Label->setFont(WindowFont(SmallFontPx));
        Label->setGeometry(Left, Top, FieldLabelWidth, FieldLabelHeight);
        // SettingField needs an object it may change, and Defaults is const, so a copy is read
        // instead.
        TNestSettings Copy = Defaults;
        auto* Edit = new QLineEdit(Q(FormatFloatPattern(SettingField(Copy, I), SettingDecimals, FDecimalSeparator)),
                                   pnlActions);
        Edit->setGeometry(Left, Top + FieldEditOffset, FieldEditWidth, FieldEditHeight);
        if (*FieldDesigns[I].Hint) Edit->setToolTip(Q(FieldDesigns[I].Hint));
        Label->setBuddy(Edit);
        // Kept under the same index that ReadSettings later passes to SettingField.
        FFields[static_cast<std::size_t>(I)] = Edit;
    }

    FAllowInsideHoles = new QCheckBox(Q(AllowInsideHolesCaption), pnlActions);
    FAllowInsideHoles->setGeometry(ActionLeft, 326, ActionWidth, 26);
    FAllowInsideHoles->setChecked(Defaults.AllowInsideHoles);
    FImprove = new QCheckBox(Q(ImproveCaption), pnlActions);
    FImprove->setGeometry(ActionLeft, 352, ActionWidth, 26);
    FImprove->setToolTip(Q(ImproveHint));
    // The product spends the whole time limit; the engine's own default stays off for its callers.
    FImprove->setChecked(true);
    FStart = new QPushButton(Q(StartCaption), pnlActions);
    FStart->setGeometry(ActionLeft, 384, ActionWidth, 36);
    btnCopy = new QPushButton(Q(ExportCaption), pnlActions);
    btnCopy->setGeometry(ActionLeft, 428, ActionWidth, 36);
    FCancel = new QPushButton(Q(CancelCaption), pnlActions);
    FCancel->setGeometry(ActionLeft, 472, ActionWidth, 30);
    btnReport = new QPushButton(Q(ReportCaption), pnlActions);
    btnReport->setGeometry(ActionLeft, 510, ActionWidth, 30);
    btnReport->setToolTip(Q(ReportHint));

    lblWorkflow = new QLabel(Q(WorkflowText), pnlActions);
    lblWorkflow->setFont(WindowFont(SmallFontPx));
    lblWorkflow->setWordWrap(true);
    lblWorkflow->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblWorkflow->setGeometry(ActionLeft, 552, ActionWidth, 80);
}

void TfrmMain::BuildContent() {
    pnlContent = new QWidget(this);
    auto* Layout = new QVBoxLayout(pnlContent);
    Layout->setContentsMargins(ContentMarginLeft, ContentMarginTop, ContentMarginRight, ContentMarginBottom);
    Layout->setSpacing(0);

    lblDocument = new QLabel(Q(NoSelectionText), pnlContent);
    lblDocument->setFixedHeight(InfoLabelHeight);
    lblDocument->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Layout->addWidget(lblDocument);
    lblUnits = new QLabel(Q(UnitsText), pnlContent);
    lblUnits->setFixedHeight(InfoLabelHeight);
    lblUnits->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Layout->addWidget(lblUnits);

    lvShapes = new QTableWidget(0, ShapeColumnCount, pnlContent);
    lvShapes->setFixedHeight(ShapeListHeight);
    QStringList Headers;
    for (const char* Caption : ShapeColumns) Headers << Q(Caption);
    lvShapes->setHorizontalHeaderLabels(Headers);
    for (int C = 0; C < ShapeColumnCount; ++C) lvShapes->setColumnWidth(C, ShapeColumnWidths[C]);
    lvShapes->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvShapes->horizontalHeader()->setHighlightSections(false);
    lvShapes->verticalHeader()->hide();
    lvShapes->setShowGrid(true);
    // Only the quantity cells are editable (their items carry the flag), and only while idle.
    lvShapes->setEditTriggers(QuantityEditTriggers);
    // The header item exists only because the captions were set above; asked for earlier, it would
    // be null.
    lvShapes->horizontalHeaderItem(QuantityColumn)->setToolTip(Q(QuantityHint));
    lvShapes->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvShapes->setSelectionMode(QAbstractItemView::SingleSelection);
    lvShapes->setWordWrap(false);
    Layout->addWidget(lvShapes);

    // The preview panel and the log share the rest; the splitter's handle between them lets the
    // user give the log more or less room.
    splitterLog = new QSplitter(Qt::Vertical, pnlContent);
    splitterLog->setHandleWidth(SplitterHeight);
    splitterLog->setChildrenCollapsible(false);

    auto* PreviewPanel = new QWidget(splitterLog);
    SetBackground(PreviewPanel, Qt::white);
    auto* PreviewLayout = new QVBoxLayout(PreviewPanel);
    PreviewLayout->setContentsMargins(0, 0, 0, 0);
    // The preview keeps the address of FResult, so a new result must be assigned into that member,
    // never put in another object. SetResult does so and then resets the view.
    FPaint = new TNestPreview(&FResult, PreviewPanel);
    PreviewLayout->addWidget(FPaint);

    memoLog = new QPlainTextEdit(splitterLog);
    memoLog->setReadOnly(true);
    memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Only a vertical scroll bar: long messages wrap at the memo's width.
    memoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    // The order of these two calls fixes the indexes used below: 0 is the preview, 1 is the log.
    splitterLog->addWidget(PreviewPanel);
    splitterLog->addWidget(memoLog);
    // Extra height goes to the preview when the window grows, while the log keeps the height the
    // user gave it.
    splitterLog->setStretchFactor(0, 1);
    splitterLog->setStretchFactor(1, 0);
    // Handle 1 is the one in front of widget 1, between preview and log; handle 0 exists but is
    // never shown.
    splitterLog->handle(1)->setCursor(Qt::SizeVerCursor);
    splitterLog->setSizes({ClientHeight, LogHeight});
    Layout->addWidget(splitterLog, 1);
}

// ---------------------------------------------------------------------------------------------

void TfrmMain::UpdateControls() {
    // Nothing is remembered here: each state is worked out anew from the worker, FBusy, FCommand,
    // the connection, the selection and the result. Code that changes one of these must call this
    // method afterwards, or the buttons show the old state.
    const bool CanConnect = FWorker != nullptr && !FBusy;
    const bool CanRead = CanConnect && FConnected;
    const bool Nesting = FBusy && FCommand == ccNest;
    btnOpen->setEnabled(!FBusy && static_cast<bool>(FOpenDrawing));
    btnConnect->setEnabled(CanConnect);
    chkStartCorel->setEnabled(CanConnect);
    btnRead->setEnabled(CanRead);
    FStart->setEnabled(CanRead && FHasSelection);
    btnCopy->setEnabled(CanRead && !FResult.Placements.empty());
    // Unlike the export, the report needs neither a worker nor a connection, only the placements
    // and the parts they were made from.
    btnReport->setEnabled(!FBusy && !FResult.Placements.empty() && !FNestParts.empty());
    FCancel->setEnabled(Nesting);
    for (QLineEdit* Edit : FFields) Edit->setEnabled(!FBusy);
    FAllowInsideHoles->setEnabled(!FBusy);
    FImprove->setEnabled(!FBusy);
    lvShapes->setEditTriggers(FBusy ? QAbstractItemView::EditTriggers(QAbstractItemView::NoEditTriggers)
                                    : QuantityEditTriggers);
    if (Nesting) {
        // Starting a running QTimer begins its interval again, so a further call during a nest
        // would push the next tick back.
        if (!FElapsedTimer->isActive()) FElapsedTimer->start();
    } else {
        FElapsedTimer->stop();
    }
    FProgress->setVisible(Nesting);
    if (FBusy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TfrmMain::RunCommand(TCorelCommand Command) {
    // One command at a time: FBusy stays set until HandleReply gets a reply that is not progress,
    // or until the catch block below clears it.
    if (FBusy || !FWorker) return;
    try {
        TNestSettings Settings;
        std::vector<std::int32_t> Copies;
        // An unreadable field or an invalid setting stops here, before the shown result is touched.
        if (Command == ccNest) {
            Settings = ReadSettings();
            Copies = ReadCopies();
        }
        // An export leaves the result alone, as it is the very thing being exported. The other
        // commands start without one, so that placements of an earlier run cannot be taken for the
        // new ones.
        if (Command == ccConnect || Command == ccReadSelection || Command == ccNest) SetResult(TNestResult());
        FCommand = Command;
        FBusy = true;
        UpdateControls();
        if (Command == ccNest) {
            // Start time, stage and counts are reset before ElapsedTick shows them. That call also
            // depends on FBusy and FCommand being set above, since it returns at once when no nest
            // is running.
            FStartedAt = FTickCount();
            FStage = Q(FirstNestStageText);
            FProgressDone = 0;
            FProgressTotal = 0;
            ElapsedTick();
        }
        switch (Command) {
            case ccConnect: Log(ConnectStartMessage); break;
            case ccReadSelection: Log(ReadStartMessage); break;
            case ccNest: Log(NestStartMessage); break;
            case ccExportNest: Log(ExportStartMessage); break;
            default: break;
        }
        // Submitting comes last because the reply relies on the state set above: a progress reply
        // is dropped unless FBusy and FCommand already say that a nest runs.
        if (Command == ccNest)
            FWorker->SubmitNest(Settings, Copies);
        else
            FWorker->Submit(Command, chkStartCorel->isChecked());
    } catch (...) {
        const std::string Message = CurrentMessage();
        // After a failed start the busy state has to be taken back here. Otherwise the commands
        // would stay locked and closeEvent would go on refusing to close the window.
        FBusy = false;
        UpdateControls();
        Log(ErrorPrefix + Message);
    }
}

TNestSettings TfrmMain::ReadSettings() const {
    // Starting from the defaults gives a value to any setting that has no control in the window.
    TNestSettings S = DefaultNestSettings();
    for (int I = 0; I < SettingsFieldCount; ++I) {
        double Value = 0.0;
        if (!ParseFieldNumber(FFields[static_cast<std::size_t>(I)]->text().toStdString(), Value))
            throw ESettingsError(std::string(FieldDesigns[I].Label) + InvalidNumberText);
        SettingField(S, I) = Value;
    }
    S.AllowInsideHoles = FAllowInsideHoles->isChecked();
    S.Improve = FImprove->isChecked();
    // Checked last, when all fields and both check boxes have been taken over, so the settings are
    // judged as a whole.
    S.Validate();
    return S;
}

void TfrmMain::HandleReply(const TCorelReply& Reply) {
    if (Reply.IsProgress) {
        // A progress reply that arrives when no nest is running is dropped, so it cannot overwrite
        // the final message on the status line.
        if (!FBusy || FCommand != ccNest) return;
        // Progress without a text keeps the stage shown so far and only moves the counts.
        if (!Reply.MessageText.empty()) FStage = Q(Reply.MessageText);
        FProgressDone = Reply.ProgressDone;
        FProgressTotal = Reply.ProgressTotal;
        ElapsedTick();
        return;
    }
    // Whatever its outcome, a reply that is not progress ends the running command. Connection and
    // selection state are taken from failed replies too.
    FBusy = false;
    FConnected = Reply.Connected;
    FHasSelection = Reply.HasSelection;
    if (Reply.Success) {
        switch (Reply.Command) {
            case ccConnect:
                ShowSelection(TCorelSelectionInfo());
                Log(VersionPrefix + Reply.Version);
                break;
            case ccReadSelection:
                ShowSelection(Reply.Selection);
                // Kept beside the visible list because btnReportClick needs the selection later.
                FSelection = Reply.Selection;
                break;
            case ccNest:
                SetResult(Reply.NestResult);
                FNestParts = Reply.NestParts;
                FNestSeconds = Reply.NestSeconds;
                break;
            default: break;
        }
        Log(Reply.MessageText);
        if (!Reply.JobText.empty()) {
            // The job's figures go to the log and stand beside the summary on the status line.
            Log(Reply.JobText);
            // Log has just put the job text alone on the status line, so the summary is written
            // back in front of it.
            FStatusPanel->setText(Q(Reply.MessageText + " " + Reply.JobText));
        }
        if (!Reply.LeftoverText.empty()) {
            // One log line per shape with copies left over; the status line keeps the summary.
            for (const QString& Line : Q(Reply.LeftoverText).split(QLatin1Char('\n'))) Log(Line.trimmed());
            // Each Log call of the loop replaced the status text with a leftover line, so the
            // summary is put together once more after the last of them.
            FStatusPanel->setText(Q(Reply.MessageText + (Reply.JobText.empty() ? "" : " " + Reply.JobText)));
        }
        if (Reply.Command == ccExportNest && !FSavedDrawingPath.empty())
            Log(FormatText(DrawingSavedFormat, FSavedDrawingPath.c_str()));
    } else {
        // A failure of any command, an export included, clears the placements and the list. With
        // no placements left, UpdateControls then disables export and report.
        SetResult(TNestResult());
        ShowSelection(TCorelSelectionInfo());
        Log(ErrorPrefix + Reply.MessageText);
    }
    UpdateControls();
}

std::vector<std::int32_t> TfrmMain::ReadCopies() const {
    std::vector<std::int32_t> Copies;
    for (int Row = 0; Row < lvShapes->rowCount(); ++Row) {
        const QTableWidgetItem* Item = lvShapes->item(Row, QuantityColumn);
        const QTableWidgetItem* Name = lvShapes->item(Row, 1);
        // What names the row in an error message, counted from 1 as the user sees it. A name is
        // added only when the shape has one, so the closing bracket is appended separately.
        std::string What = FormatText(QuantityRowFormat, QuantityColumnCaption, Row + 1);
        if (Name && !Name->text().isEmpty()) What += ", \"" + Name->text().toStdString() + "\"";
        What += ")";
        // One entry is added per row, in the order of the list. A row without a quantity item is
        // parsed as empty text instead of being skipped, which would shift the copies of later
        // shapes.
        Copies.push_back(ParseQuantity(Item ? Item->text().toStdString() : std::string(), What));
    }
    CheckJobCopies(Copies);
    return Copies;
}

void TfrmMain::ShowSelection(const TCorelSelectionInfo& Info) {
    // Filling the list is not an edit of a quantity.
    const QSignalBlocker Quiet(lvShapes);
    lvShapes->setUpdatesEnabled(false);
    lvShapes->clearContents();
    lvShapes->setRowCount(static_cast<int>(Info.Shapes.size()));
    auto Cell = [&](int Row, int Column, const std::string& Text) {
        auto* Item = new QTableWidgetItem(Q(Text));
        // Without the editable flag these cells stay read-only even while the list's edit triggers
        // are on; only the quantity item made below carries it.
        Item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        lvShapes->setItem(Row, Column, Item);
    };
    auto Number = [&](double Value) { return FormatFloatPattern(Value, ShapeListDecimals, FDecimalSeparator); };
    int Row = 0;
    for (const TCorelShapeInfo& S : Info.Shapes) {
        Cell(Row, 0, std::to_string(S.StaticID));
        Cell(Row, 1, S.Name);
        Cell(Row, 2, ShapeTypeName(S.ShapeType));
        Cell(Row, 3, S.LayerName);
        Cell(Row, 4, Number(S.LeftMM));
        Cell(Row, 5, Number(S.BottomMM));
        Cell(Row, 6, Number(S.WidthMM));
        Cell(Row, 7, Number(S.HeightMM));
        Cell(Row, 8, Number(S.Rotation));
        auto* Quantity = new QTableWidgetItem(QString::number(S.Copies));
        Quantity->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
        Quantity->setToolTip(Q(QuantityHint));
        lvShapes->setItem(Row, QuantityColumn, Quantity);
        ++Row;
    }
    lvShapes->setUpdatesEnabled(true);
    if (Info.Shapes.empty())
        lblDocument->setText(Q(NoSelectionText));
    else
        lblDocument->setText(Q(FormatText(SelectionSummaryFormat, Info.DocumentName.c_str(), static_cast<int>(Info.PageIndex),
                                   static_cast<int>(Info.Shapes.size()))));
}

void TfrmMain::SetResult(const TNestResult& R) {
    // Assigned in place, because the preview looks at this very object through its pointer.
    FResult = R;
    if (FPaint) ResetView();
}

void TfrmMain::ResetView() {
    if (FPaint) FPaint->ResetView();
}

// Answers false when there is no preview, and otherwise whatever the preview's WheelZoom answers.
bool TfrmMain::FormMouseWheel(int Delta, QPoint GlobalPos) { return FPaint && FPaint->WheelZoom(Delta, GlobalPos); }

void TfrmMain::Log(const QString& Text) {
    // Writes to the log and the status line together. A text that should stay on the status line
    // must therefore be set after the last call of Log.
    memoLog->appendPlainText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  ") + Text);
    FStatusPanel->setText(Text);
}

void TfrmMain::Log(const std::string& Text) { Log(Q(Text)); }
void TfrmMain::Log(const char* Text) { Log(Q(Text)); }

void TfrmMain::ElapsedTick() {
    if (!FBusy || FCommand != ccNest) return;
    const std::uint64_t Now = FTickCount();
    // The values are unsigned, so a clock reading before the start would wrap to a huge number; it
    // counts as zero instead. 125400 ms give 125 seconds, shown as 2 minutes and 5 seconds.
    const std::uint64_t Seconds = Now > FStartedAt ? (Now - FStartedAt) / 1000 : 0;
    std::string Text = FormatText(ElapsedFormat, FStage.toStdString().c_str(), static_cast<int>(Seconds / 60),
                           static_cast<int>(Seconds % 60));
    // A total of zero means there is no count to show yet, so that part of the text is left out.
    if (FProgressTotal > 0) Text += FormatText(TriedFormat, static_cast<int>(FProgressDone), static_cast<int>(FProgressTotal));
    FStatusPanel->setText(Q(Text));
}

QString TfrmMain::StatusText() const { return FStatusPanel->text(); }

QStringList TfrmMain::LogLines() const {
    QStringList Lines = memoLog->toPlainText().split(QLatin1Char('\n'));
    // Splitting an empty log gives one empty string; dropping it makes an empty log answer an
    // empty list.
    if (!Lines.isEmpty() && Lines.back().isEmpty()) Lines.removeLast();
    return Lines;
}

void TfrmMain::btnConnectClick() { RunCommand(ccConnect); }
void TfrmMain::btnReadClick() { RunCommand(ccReadSelection); }
void TfrmMain::btnCopyClick() { RunCommand(ccExportNest); }

void TfrmMain::btnReportClick() {
    if (FResult.Placements.empty() || FNestParts.empty()) return;
    // The drawing the host works on: its save path without the host's ".nested" ending.
    std::string Drawing = FSavedDrawingPath;
    // Cuts at the last ".nested", so "plan.nested.svg" and "plan.nested-2.svg" both give
    // "plan.svg". A path without that ending is used as it is.
    if (const std::size_t At = Drawing.rfind(".nested"); At != std::string::npos) Drawing = Drawing.substr(0, At) + ".svg";
    const std::string Suggested = Drawing.empty() ? std::string("rapor.pdf") : ReportPathBeside(Drawing);
    std::string Path;
    // A chooser that has been set takes the place of the file dialog; from either one an empty
    // path means that the user gave up.
    if (FReportChooser) {
        Path = FReportChooser(Suggested);
    } else {
        Path = QFileDialog::getSaveFileName(this, Q(ReportDialogTitle), Q(Suggested), Q(ReportDialogFilter)).toStdString();
    }
    if (Path.empty()) return;
    try {
        // Checked before anything is written, with both the drawing and its save path as files to
        // compare against. If the check throws, the write is skipped and the reason goes to the
        // log.
        CheckReportTarget(Path, {Drawing, FSavedDrawingPath});
        WriteNestReport(NestReportInput(FNestParts, FResult, FSelection, Drawing, FNestSeconds), Path);
        Log(FormatText(ReportWrittenFormat, Path.c_str()));
    } catch (...) {
        Log(ErrorPrefix + CurrentFailureMessage());
    }
}
void TfrmMain::StartClick() { RunCommand(ccNest); }

void TfrmMain::CancelClick() {
    if (!FWorker) return;
    // This only asks the worker to stop. FBusy stays set, and the window stays busy, until the
    // worker's closing reply reaches HandleReply.
    FWorker->Cancel();
    Log(CancelRequestedMessage);
}

void TfrmMain::SettingsChanged() {
    // Runs at every keystroke in a field, so the text may be half typed. Nothing is parsed here; a
    // bad number is reported when the next nest starts. Clearing placements and parts before
    // UpdateControls is what disables export and report.
    SetResult(TNestResult());
    FNestParts.clear();
    UpdateControls();
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
    // Refuses to close during any command, not just a nest; the log tells the user why.
    if (FBusy) {
        Event->ignore();
        Log(BusyCloseMessage);
        return;
    }
    Event->accept();
}

void TfrmMain::SetOpenDrawingHandler(TOpenDrawingHandler Handler) {
    FOpenDrawing = std::move(Handler);
    // The open button is enabled only once a handler is set, so its state is worked out again
    // here.
    UpdateControls();
}

void TfrmMain::btnOpenClick() {
    // The button is disabled in these cases, but the method checks for itself and does not rely on
    // that.
    if (FBusy || !FOpenDrawing) return;
    std::string Path;
    if (FChooser) {
        Path = FChooser();
    } else {
        const QString Chosen = QFileDialog::getOpenFileName(this, Q(OpenDialogTitle), QString(), Q(OpenDialogFilter));
        Path = Chosen.toStdString();
    }
    if (Path.empty()) return;
    try {
        const TOpenedDrawings Opened = FOpenDrawing(Path);
        for (const std::string& Line : Opened.LogLines) Log(Line);
        // The export of the drawing opened last goes to its own file; the selection is read anew.
        if (Opened.OpenedCount > 0) SetSavedDrawingPath(Opened.SavePath);
    } catch (...) {
        Log(ErrorPrefix + CurrentMessage());
    }
    UpdateControls();
}

// ---------------------------------------------------------------------------------------------

}  // namespace tess
