#include "headless/uHeadlessNest.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <system_error>

#include "corel/uCorelConnection.h"
#include "corel/uCorelSelection.h"
#include "corel/uCorelTexts.h"
#include "corel/uCorelWorker.h"
#include "headless/uDxfNest.h"
#include "corel/uNestReportJob.h"
#include "nesting/uNestEngine.h"
#include "platform/drawhost.h"
#include "platform/registry.h"
#include "report/uReportTexts.h"
#include "support/uFileWrite.h"
#include "support/uText.h"

namespace tess {

namespace {

namespace fs = std::filesystem;

// Progress lines on standard error come at most this often, like the window's status timer.
constexpr auto ProgressInterval = std::chrono::milliseconds(250);

// The host writes its working copy here (beside OUT) whenever a command group ends. OUT itself is
// written once, after everything succeeded, and the working copy is removed on every exit, so a failed
// run leaves neither a half-finished OUT nor a stray file.
constexpr const char* PartialSuffix = ".partial";

// The window's status line, written as lines to standard error: the stage, the time since the start
// and the engine's part counters, no more often than ProgressInterval unless forced.
class TProgressLines {
public:
    explicit TProgressLines(std::ostream& Err) : FErr(Err), FStart(std::chrono::steady_clock::now()) {}

    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    }
    void Stage(const std::string& Text, bool Force) {
        if (!Text.empty()) FStage = Text;
        FDone = 0;
        FTotal = 0;
        Emit(Force);
    }
    void Counts(std::int32_t Done, std::int32_t Total) {
        FDone = Done;
        FTotal = Total;
        Emit(false);
    }
    void Line(const std::string& Text) {
        if (FLiveShown) FErr << '\n';
        FLiveShown = false;
        FErr << Text << '\n';
        FErr.flush();
    }
    // The improvement's best so far: rewritten in place on a terminal, left out of a log (its
    // stage line says that it runs).
    void Live(const std::string& Text) {
        if (!FTerminal) return;
        FErr << '\r' << Text << "\x1b[K";
        FErr.flush();
        FLiveShown = true;
    }
    void SetTerminal(bool Terminal) { FTerminal = Terminal; }
    void EndLive() {
        if (FLiveShown) FErr << '\n';
        FLiveShown = false;
        FErr.flush();
    }

private:
    void Emit(bool Force) {
        const auto Now = std::chrono::steady_clock::now();
        if (!Force && FEmitted && Now - FLast < ProgressInterval) return;
        FEmitted = true;
        FLast = Now;
        const long S = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Now - FStart).count());
        std::string Text = FormatText(ProgressElapsedFormat, FStage.c_str(), S / 60, S % 60);
        if (FTotal > 0) Text += FormatText(ProgressTriedFormat, FDone, FTotal);
        Line(Text);
    }

    std::ostream& FErr;
    std::chrono::steady_clock::time_point FStart, FLast;
    bool FEmitted = false;
    std::string FStage;
    std::int32_t FDone = 0, FTotal = 0;
    bool FTerminal = false;
    bool FLiveShown = false;
};

// Removes a file on every exit of the scope; a file that cannot be removed is left (nothing to report).
class TRemoveOnExit {
public:
    explicit TRemoveOnExit(std::string Path) : FPath(std::move(Path)) {}
    ~TRemoveOnExit() {
        std::error_code Ec;
        fs::remove(FPath, Ec);
    }
    TRemoveOnExit(const TRemoveOnExit&) = delete;
    TRemoveOnExit& operator=(const TRemoveOnExit&) = delete;

private:
    std::string FPath;
};

// Ctrl-C asks the running import or engine to stop; the run then ends as a cancelled one.
std::atomic<bool> GInterrupted{false};
extern "C" void HandleInterrupt(int) { GInterrupted.store(true); }

void CheckOutputTarget(const THeadlessNestOptions& O) {
    std::error_code Ec;
    if (fs::is_directory(O.OutputPath, Ec))
        throw EHeadlessNestError(FormatText(OutputIsFolderFormat, O.OutputPath.c_str()));
    fs::path Parent = fs::absolute(O.OutputPath, Ec).parent_path();
    if (!Ec && !fs::is_directory(Parent, Ec))
        throw EHeadlessNestError(FormatText(OutputFolderMissingFormat, Parent.string().c_str()));
    // A device, FIFO or socket as OUT (or as the target of a link OUT names) is refused before any work.
    try {
        ResolveWriteTarget(O.OutputPath);
    } catch (const EFileWriteError& E) {
        throw EHeadlessNestError(E.what());
    }
}

int RunChain(const THeadlessNestOptions& O, const TNestCancel& Cancel, std::ostream& Out, std::ostream& Err) {
    CheckOutputTarget(O);
    TProgressLines Progress(Err);
    const std::string Partial = O.OutputPath + PartialSuffix;
    TRemoveOnExit RemovePartial(Partial);

    // A runtime of this run's own: the built-in host is the only one registered and running in it.
    TComRuntime Runtime;
    TDrawHost Host;
    Host.Register(Runtime);
    TVariant Document = Host.OpenSvg(O.InputPath, Partial);
    // Sizes differ by 6.25 % between the two readings of a pixel: the user learns which one was taken.
    if (const std::string Version = Host.LegacyInkscapeVersionOf(Document); !Version.empty())
        Out << FormatText(LegacyInkscapeUnitsFormat, Version.c_str()) << '\n';
    SelectPageShapes(Host.Application(), Document, O.LayerName);

    TCorelConnection Connection(Runtime);
    Connection.Connect(false);
    TCorelSelection Selection(Connection);
    Selection.SetHolesFromShapes(O.HolesFromShapes);
    Selection.SetReading(O.Reading);
    Selection.SetJoinTolerance(O.JoinGiven ? O.JoinTolerance : DefaultSvgJoinToleranceMM);
    Selection.SetTakeFillRuleRegion(O.TakeFillRuleRegion);
    const TCorelSelectionInfo Info = Selection.ReadSelection();
    Progress.Line(FormatText(SelectionReadFormat, static_cast<int>(Info.Shapes.size())));
    Selection.SetCopies(ResolveQuantities(O.Copies, QuantitySubjects(Info)));

    const auto Started = std::chrono::steady_clock::now();
    Progress.Stage(ReadStageText, true);
    std::vector<TNestPart> Parts;
    try {
        Parts = Selection.ImportParts(O.Settings.EffectiveFlattenTolerance(), Cancel);
    } catch (const ECorelError&) {
        // The import stops at the first shape; the user gets every one to mend at once.
        const std::vector<TShapeImportFailure> Failures =
            Selection.ImportFailures(O.Settings.EffectiveFlattenTolerance(), Cancel);
        if (Failures.empty()) throw;
        throw EHeadlessNestError(ImportFailuresMessage(Failures));
    }
    Out << ImportSummaryLines(Selection.ImportSummary());
    Out.flush();
    Progress.Stage(NestRunningMessage, true);
    Progress.SetTerminal(&Err == &std::cerr && isatty(STDERR_FILENO));
    TNestImproveOptions Improve;
    Improve.Report = [&](const TNestImproveStatus& Status) {
        Progress.Live(ImproveStatusText(Status, UserDecimalSeparator()));
    };
    TNestResult R;
    CalculateNest(
        R, Parts, O.Settings, Cancel, [&](std::int32_t Done, std::int32_t Total) { Progress.Counts(Done, Total); },
        [&](TNestStage Stage) { Progress.Stage(NestStageText(Stage), false); }, Improve);
    Progress.EndLive();
    const double Total = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    Out << NestDoneMessage(R, Total) << '\n';
    if (const std::string Job = NestJobMessage(R); !Job.empty()) Out << Job << '\n';
    if (const std::string Tally = LeftoverTallyLines(Parts, R, Info); !Tally.empty()) Out << Tally << '\n';
    Out.flush();

    // Every part named once, for the report of leftovers; a shape wanted more than once with the
    // number of its copies left over.
    auto Leftovers = [&] {
        std::string Text = FormatText(UnplacedHeaderFormat, static_cast<int>(R.Unplaced.size()));
        std::set<std::int32_t> Named;
        std::map<std::int32_t, TPartTally> Tally;
        for (const TPartTally& T : TallyCopies(Parts, R)) Tally[T.SourceIndex] = T;
        for (const std::int32_t Index : R.Unplaced) {
            const TNestPart& Part = Parts[static_cast<std::size_t>(Index)];
            if (!Named.insert(Part.SourceIndex).second) continue;
            const std::size_t Source = static_cast<std::size_t>(Part.SourceIndex);
            const std::string Layer = Source < Info.Shapes.size() ? Info.Shapes[Source].LayerName : std::string();
            Text += "\n  " + ShapeReportName(Part.Name, Layer, Part.SourceIndex + 1);
            const TPartTally& T = Tally[Part.SourceIndex];
            if (T.Wanted > 1) Text += FormatText(": %d adet", T.Left());
        }
        return Text;
    };
    // Nothing placed: nothing to write, and the user learns which parts did not fit.
    if (R.Placements.empty() && !R.Unplaced.empty())
        throw EHeadlessNestError(std::string(NothingToExportMessage) + "\n" + Leftovers());

    // A DXF result: the placed outlines in millimetres, each on its shape's layer; the drawing is not saved.
    if (IsDxfPath(O.OutputPath)) {
        std::vector<std::string> PartLayers;
        for (const TNestPart& Part : Parts) {
            const std::size_t Source = static_cast<std::size_t>(Part.SourceIndex);
            PartLayers.push_back(Source < Info.Shapes.size() ? Info.Shapes[Source].LayerName : std::string());
        }
        const std::vector<std::string> Paths =
            WriteDxfFiles(BuildOutlineDxfResult(R, PartLayers, O.PerSheet), O.OutputPath, O.PerSheet, O.InputPath);
        // One closed polyline per contour of every placed copy.
        int Entities = 0;
        for (const TNestPlacement& Pl : R.Placements) Entities += static_cast<int>(Pl.Geometry.Contours.size());
        Out << FormatText(DxfWrittenFormat, static_cast<int>(R.Placements.size()), Entities, R.SheetCount) << '\n';
        for (const std::string& Path : Paths) Out << Path << '\n';
        Out.flush();
        WriteRequestedReport(O.WriteReport, O.ReportPath, [&] { return NestReportInput(Parts, R, Info, O.InputPath, Total); }, Out);
        if (R.Unplaced.empty()) return NestExitAllPlaced;
        Progress.Line(Leftovers());
        return NestExitPartial;
    }

    std::string LayerName;
    Selection.SetResultBesideDrawing(true);
    const int Copies = Selection.ExportNest(R, LayerName);
    Out << FormatText(ExportDoneFormat, Copies, R.SheetCount, LayerName.c_str()) << '\n';

    Host.SaveSvg(Document, O.OutputPath);
    Out << O.OutputPath << '\n';
    Out.flush();
    WriteRequestedReport(O.WriteReport, O.ReportPath, [&] { return NestReportInput(Parts, R, Info, O.InputPath, Total); }, Out);

    if (R.Unplaced.empty()) return NestExitAllPlaced;
    Progress.Line(Leftovers());
    return NestExitPartial;
}

}  // namespace

std::string ImportSummaryLines(const TImportSummary& S) {
    std::string T;
    // A drawing of filled shapes only is read as it always was: no line for that.
    if (S.FilledShapes > 0 && S.LineShapes > 0) T += FormatText(ReadAsShapesFormat, S.FilledShapes) + "\n";
    if (S.LineShapes > 0) T += FormatText(ReadAsLinesFormat, S.LineShapes, S.LineParts) + "\n";
    if (S.ShapesRepaired > 0) T += FormatText(ShapesRepairedFormat, S.ShapesRepaired) + "\n";
    if (S.FillRuleShapes > 0) T += FormatText(FillRuleTakenFormat, S.FillRuleShapes) + "\n";
    if (S.Duplicates > 0) T += FormatText(DuplicateLinesFormat, S.Duplicates) + "\n";
    if (S.TextsCarried > 0) T += FormatText(TextsCarriedFormat, S.TextsCarried) + "\n";
    for (const auto& [Layer, Count] : S.TextsLeftOut) T += FormatText(TextsLeftOutFormat, Count, Layer.c_str()) + "\n";
    for (const auto& [Layer, Count] : S.LinesLeftOut) T += FormatText(LinesLeftOutFormat, Count, Layer.c_str()) + "\n";
    if (S.OthersLeftOut > 0) T += FormatText(OthersLeftOutFormat, S.OthersLeftOut) + "\n";
    return T;
}

// Every shape that does not import, named, as one refusal.
std::string ImportFailuresMessage(const std::vector<TShapeImportFailure>& Failures) {
    std::string Text = FormatText(ImportFailuresHeaderFormat, static_cast<int>(Failures.size()));
    const int Shown = std::min<int>(static_cast<int>(Failures.size()), MaxReportedShapes);
    for (int I = 0; I < Shown; ++I) {
        const TShapeImportFailure& F = Failures[static_cast<std::size_t>(I)];
        Text += "\n  " + ShapeReportName(F.Name, F.LayerName, F.Position) + ": " + F.Message;
    }
    if (static_cast<int>(Failures.size()) > Shown)
        Text += "\n" + FormatText(MoreShapesFormat, static_cast<int>(Failures.size()) - Shown);
    return Text;
}

bool IsResultOrCopyLayer(const std::string& Name) {
    if (Name.rfind(ResultLayerPrefix, 0) == 0) return true;
    const std::string Copy = CopyLayerBaseName;
    if (LowerAscii(Name) == LowerAscii(Copy)) return true;
    if (Name.size() <= Copy.size() + 1 || LowerAscii(Name.substr(0, Copy.size() + 1)) != LowerAscii(Copy + "_"))
        return false;
    for (std::size_t I = Copy.size() + 1; I < Name.size(); ++I)
        if (!std::isdigit(static_cast<unsigned char>(Name[I]))) return false;
    return true;
}

int SelectPageShapes(const TVariant& Application, const TVariant& Document, const std::string& LayerName) {
    Document.Call("Activate");
    TVariant Page = Document.Get("Pages").Get("Item", {1});
    Page.Call("Activate");
    TVariant Range = InvokeMethod(Application, "CreateShapeRange");
    TVariant Layers = Page.Get("Layers");
    const int LayerCount = Layers.Get("Count").AsInteger();
    bool LayerFound = LayerName.empty();
    std::string Names;
    for (int L = 1; L <= LayerCount; ++L) {
        TVariant Layer = Layers.Get("Item", {L});
        const std::string Name = Layer.Get("Name").AsString();
        Names += (Names.empty() ? "" : ", ") + Name;
        if (!LayerName.empty() && Name != LayerName) continue;
        // An earlier result and the selection copies are not parts, unless asked for by name.
        if (LayerName.empty() && IsResultOrCopyLayer(Name)) continue;
        LayerFound = true;
        TVariant Shapes = Layer.Get("Shapes");
        const int Count = Shapes.Get("Count").AsInteger();
        for (int I = 1; I <= Count; ++I) Range.Call("Add", {Shapes.Get("Item", {I})});
    }
    if (!LayerFound)
        throw EHeadlessNestError(FormatText(LayerNotFoundFormat, LayerName.c_str(), Names.c_str()));
    const int Selected = Range.Get("Count").AsInteger();
    if (Selected == 0)
        throw EHeadlessNestError(LayerName.empty() ? std::string(FirstPageEmptyMessage)
                                                   : FormatText(LayerEmptyFormat, LayerName.c_str()));
    Range.Call("CreateSelection");
    return Selected;
}

int RunHeadlessNest(const std::vector<std::string>& Params, std::ostream& Out, std::ostream& Err,
                    const TNestReportWriter& WriteReport) {
    try {
        if (IsHelpRequest(Params)) {
            Out << UsageText();
            Out.flush();
            return NestExitAllPlaced;
        }
        THeadlessNestOptions O = ParseHeadlessNestCommandLine(Params);
        O.WriteReport = WriteReport;
        // A report that cannot be written is refused before any work.
        if (!O.ReportPath.empty() && !O.WriteReport) throw EReportError(ReportNotBuiltMessage);
        if (!O.ReportPath.empty()) CheckReportTarget(O.ReportPath, {O.InputPath, O.OutputPath});
        if (IsDxfPath(O.InputPath))
            return RunDxfNest(O, [] { return GInterrupted.load(); }, Out, Err);
        return RunChain(O, [] { return GInterrupted.load(); }, Out, Err);
    } catch (...) {
        // The worker's text of a failure (a failed automation call keeps its code), as the window logs it.
        Err << HeadlessErrorPrefix << CurrentFailureMessage() << '\n';
    }
    Err.flush();
    return NestExitRefused;
}

int RunHeadlessNest(const std::vector<std::string>& Params, const TNestReportWriter& WriteReport) {
    GInterrupted.store(false);
    auto Previous = std::signal(SIGINT, HandleInterrupt);
    const int Code = RunHeadlessNest(Params, std::cout, std::cerr, WriteReport);
    std::signal(SIGINT, Previous);
    return Code;
}

}  // namespace tess
