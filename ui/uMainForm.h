// The main window: the nesting settings, the command buttons that drive the worker one request at a
// time, the list of the shapes read from the selection, a time-stamped log, the status line and the
// result preview. The window does no drawing-host or nesting work itself: every such step is a request
// to the worker (corel/uCorelWorker.h), and every outcome arrives as a reply on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "corel/uCorelModels.h"
#include "corel/uCorelWorker.h"
#include "nesting/uNestModels.h"
#include "ui/uQtCallQueue.h"
#include "ui/uWindowTexts.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QTimer;

#include "ui/uDrawingFiles.h"

namespace tess {

class TNestPreview;

// The shape list's editable column: the copies of each shape to nest (default 1, or the drawing's
// data-copies).
inline constexpr int QuantityColumn = 9;

// Refresh period of the status line while nesting.
inline constexpr int ElapsedTimerIntervalMs = 250;

// Number of settings fields (TNestSettings field order).
inline constexpr int SettingsFieldCount = 8;

// A monotonic millisecond clock (the status line's elapsed time); tests give their own.
using TTickCountSource = std::function<std::uint64_t()>;
std::uint64_t SystemTickCount();

// Opens a drawing in the host the window works with (the program body's); tests give their own.
using TOpenDrawingHandler = std::function<TOpenedDrawings(const std::string& Path)>;
// Asks the user for a drawing to open; empty when the user cancels. The window's own shows a file dialog.
using TDrawingChooser = std::function<std::string()>;
// Asks where the report goes, starting from Suggested; empty when the user cancels.
using TReportPathChooser = std::function<std::string(const std::string& Suggested)>;

// Creates the worker the window drives: the program body gives the product's, tests may give one that
// fails. Without one the window creates the product's worker itself.
using TWorkerFactory = std::function<std::unique_ptr<TCorelWorker>(TCorelCompletedEvent, IMainThreadQueue&)>;

// Number formats of the window ("0.##" for settings, "0.###" for the shape list): at most MaxDecimals
// decimals without trailing zeros, no grouping, Separator as the decimal separator.
std::string FormatFloatPattern(double Value, int MaxDecimals, char Separator);
// Reads a settings field: blanks around the text are ignored, and a comma or a point is the decimal
// separator whatever the locale; no grouping. False when the text is not one number.
bool ParseFieldNumber(const std::string& Text, double& Value);

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(TWorkerFactory WorkerFactory = {}, TTickCountSource TickCount = {}, QWidget* Parent = nullptr);
    // Stops the timer and frees the worker (which waits for its thread).
    ~TfrmMain() override;

    // Operations of the window.
    void RunCommand(TCorelCommand Command);
    TNestSettings ReadSettings() const;
    // The "Adet" column, row by row; raises EQuantityError naming the row for a text that is not a
    // whole number from 1 to 10000, or when the total is beyond one job's limit.
    std::vector<std::int32_t> ReadCopies() const;
    void UpdateControls();
    void Log(const QString& Text);
    void Log(const std::string& Text);
    void Log(const char* Text);
    void ShowSelection(const TCorelSelectionInfo& Info);
    void SetResult(const TNestResult& R);
    void HandleReply(const TCorelReply& Reply);
    void ElapsedTick();
    void ResetView();
    // A wheel turn anywhere over the window (position in screen coordinates): zooms the preview when
    // the position lies on it; answers whether the turn was used.
    bool FormMouseWheel(int Delta, QPoint GlobalPos);

    // Button and settings handlers.
    void btnConnectClick();
    void btnReadClick();
    void btnCopyClick();
    void StartClick();
    void CancelClick();
    void SettingsChanged();

    // After a successful export the log also names the file the drawing was written to.
    void SetSavedDrawingPath(const std::string& Path) { FSavedDrawingPath = Path; }
    // "Çizim Aç…": the handler opens the chosen drawing; without one the button stays disabled.
    void SetOpenDrawingHandler(TOpenDrawingHandler Handler);
    void SetDrawingChooser(TDrawingChooser Chooser) { FChooser = std::move(Chooser); }
    void btnOpenClick();
    // "Rapor…": the last nest's report (report/uNestReport.h), written where the chooser says.
    void SetReportPathChooser(TReportPathChooser Chooser) { FReportChooser = std::move(Chooser); }
    void btnReportClick();

    // State, for the program body and tests.
    bool Busy() const { return FBusy; }
    bool Connected() const { return FConnected; }
    bool HasSelection() const { return FHasSelection; }
    TCorelCommand Command() const { return FCommand; }
    const TNestResult& Result() const { return FResult; }
    bool HasWorker() const { return FWorker != nullptr; }
    QLineEdit* Field(int Index) const { return FFields.at(static_cast<std::size_t>(Index)); }
    QPushButton* StartButton() const { return FStart; }
    QPushButton* CancelButton() const { return FCancel; }
    QCheckBox* AllowInsideHolesBox() const { return FAllowInsideHoles; }
    QCheckBox* ImproveBox() const { return FImprove; }
    TNestPreview* Preview() const { return FPaint; }
    QProgressBar* Progress() const { return FProgress; }
    QTimer* ElapsedTimer() const { return FElapsedTimer; }
    QString StatusText() const;
    QStringList LogLines() const;

    // The designed components.
    QWidget* pnlHeader = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblSubtitle = nullptr;
    QPushButton* btnOpen = nullptr;
    QScrollArea* scrollActions = nullptr;  // holds pnlActions, so that every control stays reachable
    QWidget* pnlActions = nullptr;
    QPushButton* btnConnect = nullptr;
    QCheckBox* chkStartCorel = nullptr;
    QPushButton* btnRead = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnReport = nullptr;
    QLabel* lblWorkflow = nullptr;
    QWidget* pnlContent = nullptr;
    QLabel* lblDocument = nullptr;
    QLabel* lblUnits = nullptr;
    QTableWidget* lvShapes = nullptr;
    QPlainTextEdit* memoLog = nullptr;
    QSplitter* splitterLog = nullptr;
    QStatusBar* statusBar = nullptr;

protected:
    // The window may close only when no request is under way.
    void closeEvent(QCloseEvent* Event) override;

private:
    void FormCreate(const TWorkerFactory& WorkerFactory);
    void BuildHeader();
    void BuildActions();
    void BuildContent();

    // Replies are posted here by the worker; it is destroyed after the worker.
    TQtMainThreadQueue FCalls;
    TTickCountSource FTickCount;

    std::unique_ptr<TCorelWorker> FWorker;
    bool FBusy = false;
    bool FConnected = false;
    bool FHasSelection = false;
    TCorelCommand FCommand = ccConnect;
    TNestResult FResult;
    std::array<QLineEdit*, SettingsFieldCount> FFields{};
    QPushButton* FStart = nullptr;
    QPushButton* FCancel = nullptr;
    QCheckBox* FAllowInsideHoles = nullptr;
    QCheckBox* FImprove = nullptr;
    QTimer* FElapsedTimer = nullptr;
    QProgressBar* FProgress = nullptr;
    std::uint64_t FStartedAt = 0;
    QString FStage;
    std::int32_t FProgressDone = 0;
    std::int32_t FProgressTotal = 0;
    TNestPreview* FPaint = nullptr;

    QLabel* FStatusPanel = nullptr;  // the status bar's one simple panel
    char FDecimalSeparator = '.';     // the user's, for the numbers the window shows
    std::string FSavedDrawingPath;
    TOpenDrawingHandler FOpenDrawing;
    TDrawingChooser FChooser;
    TReportPathChooser FReportChooser;
    // What the last nest's report is made from: its parts, the selection they came from, its time.
    std::vector<TNestPart> FNestParts;
    TCorelSelectionInfo FSelection;
    double FNestSeconds = 0.0;
};

}  // namespace tess
