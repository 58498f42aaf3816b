/*
 * Runs a complete nesting job from command-line parameters, without a window and on the calling
 * thread. The parameters become one options object; a DXF input is then passed to RunDxfNest,
 * while any other input goes through RunChain, which opens the drawing in the built-in host,
 * selects the shapes of its first page, nests them and writes a DXF or SVG result. RunChain uses
 * the same connection, selection and engine as the window's worker. Summaries and written paths go
 * to Out; progress, leftovers and failures go to Err. Failures travel as exceptions up to
 * RunHeadlessNest, which turns them into one error line and an exit code.
 */
#include "corel/uHeadlessNest.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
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
#include "corel/uCorelWorker.h"
#include "corel/uDxfNest.h"
#include "nesting/uNestEngine.h"
#include "platform/drawhost.h"
#include "platform/registry.h"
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

constexpr const char* ReadStageText = "Geometri okunuyor";
// Quoted in the error texts of ApplyNestArgument, so a setting added to or removed from its chain
// of names has to change here as well.
constexpr const char* SettingNames =
    "sheet, gap, border, rotation, search, time, tolerance, holes, improve, layer, copies, join, per-sheet";
constexpr const char* ImproveLabel = "Kalan süreyle iyileştirme";
constexpr const char* JoinToleranceLabel = "Birleştirme toleransı (mm)";

// The window's status line, written as lines to standard error: the stage, the time since the start
// and the engine's part counters, no more often than ProgressInterval unless forced.
class TProgressLines {
public:
    // The elapsed time shown in the lines counts from construction, so in RunChain it includes
    // opening the drawing, unlike the total in the final message.
    explicit TProgressLines(std::ostream& Err) : FErr(Err), FStart(std::chrono::steady_clock::now()) {}

    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    }
    // An empty text keeps the previous stage name. The counters belong to the stage that ended and
    // start again at zero. An unforced change that comes too soon after the last line is stored
    // but not printed; the next line that does get out shows it.
    void Stage(const std::string& Text, bool Force) {
        if (!Text.empty()) FStage = Text;
        FDone = 0;
        FTotal = 0;
        Emit(Force);
    }
    // Pairs that arrive between two printed lines are overwritten; a line shows the newest one.
    void Counts(std::int32_t Done, std::int32_t Total) {
        FDone = Done;
        FTotal = Total;
        Emit(false);
    }
    void Line(const std::string& Text) {
        // A live line has no line end of its own; without this the text would be appended to it.
        if (FLiveShown) FErr << '\n';
        FLiveShown = false;
        FErr << Text << '\n';
        FErr.flush();
    }
    // The improvement's best so far: rewritten in place on a terminal, left out of a log (its
    // stage line says that it runs).
    void Live(const std::string& Text) {
        if (!FTerminal) return;
        // The carriage return goes back to the start of the line, and the escape sequence erases
        // from the cursor to the line's end, so a shorter text leaves no tail of a longer one.
        FErr << '\r' << Text << "\x1b[K";
        FErr.flush();
        FLiveShown = true;
    }
    void SetTerminal(bool Terminal) { FTerminal = Terminal; }
    void EndLive() {
        // The line end is written only after a live line, so a log gets no blank line here.
        if (FLiveShown) FErr << '\n';
        FLiveShown = false;
        FErr.flush();
    }

private:
    void Emit(bool Force) {
        const auto Now = std::chrono::steady_clock::now();
        // FEmitted lets the first call through, when FLast has no time to compare with yet. After
        // a line at 10.00 s, a call at 10.20 s is dropped and one at 10.25 s is printed, since 250
        // ms is no longer below the interval.
        if (!Force && FEmitted && Now - FLast < ProgressInterval) return;
        FEmitted = true;
        FLast = Now;
        const long S = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Now - FStart).count());
        // Minutes are not folded into hours: 125 s gives 02:05 and 3700 s gives 61:40.
        std::string Text = FormatText("%s | Geçen: %.2ld:%.2ld", FStage.c_str(), S / 60, S % 60);
        // The counters are left out while the total is zero, as it is right after a stage change.
        if (FTotal > 0) Text += FormatText(" | Denenen: %d / %d", FDone, FTotal);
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
        // This form reports a failure through Ec instead of throwing, which matters because the
        // destructor also runs while another exception unwinds the scope.
        fs::remove(FPath, Ec);
    }
    TRemoveOnExit(const TRemoveOnExit&) = delete;
    TRemoveOnExit& operator=(const TRemoveOnExit&) = delete;

private:
    std::string FPath;
};

// Ctrl-C asks the running import or engine to stop; the run then ends as a cancelled one.
std::atomic<bool> GInterrupted{false};
// A signal handler may do very little; setting a lock-free flag is allowed, writing a message or
// freeing memory is not. The cancel callbacks poll the flag.
extern "C" void HandleInterrupt(int) { GInterrupted.store(true); }

// Only "-" marks another switch here: a parameter starting with "/" is an absolute path.
bool IsSwitch(const std::string& Param) { return Param.size() > 1 && Param[0] == '-'; }
// Accepts both prefixes and ignores case, so "-Nest" and "/nest" match.
bool IsNestSwitch(const std::string& Param) {
    return Param.size() > 1 && (Param[0] == '-' || Param[0] == '/') && LowerAscii(Param.substr(1)) == "nest";
}

// Returns false and leaves Value untouched for any other word, so the caller can raise with its
// own label. The spelling "hayir" also catches "HAYIR" once its letters are lowered.
bool ParseYesNo(const std::string& Text, bool& Value) {
    const std::string T = LowerAscii(Trim(Text));
    if (T == "yes" || T == "evet" || T == "true" || T == "on" || T == "1") {
        Value = true;
        return true;
    }
    if (T == "no" || T == "hayır" || T == "hayir" || T == "false" || T == "off" || T == "0") {
        Value = false;
        return true;
    }
    return false;
}

void CheckOutputTarget(const THeadlessNestOptions& O) {
    std::error_code Ec;
    // A path that does not exist yet simply gives false here, which is the usual case for a new
    // output file.
    if (fs::is_directory(O.OutputPath, Ec))
        throw EHeadlessNestError("Çıktı yolu bir klasör; bir dosya adı verin: " + O.OutputPath);
    // Made absolute first, because a bare "out.svg" has an empty parent path; this way the current
    // folder is the one tested.
    fs::path Parent = fs::absolute(O.OutputPath, Ec).parent_path();
    if (!Ec && !fs::is_directory(Parent, Ec))
        throw EHeadlessNestError("Çıktı klasörü bulunamadı: " + Parent.string());
    // A device, FIFO or socket as OUT (or as the target of a link OUT names) is refused before any work.
    try {
        // The returned target is not needed here; only the exception counts.
        ResolveWriteTarget(O.OutputPath);
    } catch (const EFileWriteError& E) {
        throw EHeadlessNestError(E.what());
    }
}

int RunChain(const THeadlessNestOptions& O, const TNestCancel& Cancel, std::ostream& Out, std::ostream& Err) {
    // Tested first, so an unusable output path is refused before the drawing is opened and nested.
    CheckOutputTarget(O);
    TProgressLines Progress(Err);
    const std::string Partial = O.OutputPath + PartialSuffix;
    // Declared before the host, so it is destroyed after it and removes the working copy once the
    // host is gone.
    TRemoveOnExit RemovePartial(Partial);

    // A runtime of this run's own: the built-in host is the only one registered and running in it.
    TComRuntime Runtime;
    TDrawHost Host;
    Host.Register(Runtime);
    TVariant Document = Host.OpenSvg(O.InputPath, Partial);
    // Marks the shapes inside the host; ReadSelection below then picks up this selection, as it
    // would one made by a user.
    SelectPageShapes(Host.Application(), Document, O.LayerName);

    TCorelConnection Connection(Runtime);
    // False: connecting must not start a host, since the one registered above is already there to
    // be found.
    Connection.Connect(false);
    TCorelSelection Selection(Connection);
    Selection.SetHolesFromShapes(O.HolesFromShapes);
    const TCorelSelectionInfo Info = Selection.ReadSelection();
    Progress.Line(FormatText(SelectionReadFormat, static_cast<int>(Info.Shapes.size())));
    // Works out the wanted copies from the copies setting and the shapes just read, so it needs
    // Info and has to precede the import.
    Selection.SetCopies(ResolveQuantities(O.Copies, QuantitySubjects(Info)));

    // The total printed at the end starts here: import and nesting count, opening and selecting do
    // not.
    const auto Started = std::chrono::steady_clock::now();
    Progress.Stage(ReadStageText, true);
    std::vector<TNestPart> Parts;
    try {
        Parts = Selection.ImportParts(O.Settings.EffectiveFlattenTolerance(), Cancel);
    } catch (const ECorelError&) {
        // The import stops at the first shape; the user gets every one to mend at once.
        const std::vector<TShapeImportFailure> Failures =
            Selection.ImportFailures(O.Settings.EffectiveFlattenTolerance(), Cancel);
        // No single shape is to blame, so the original error is passed on unchanged.
        if (Failures.empty()) throw;
        throw EHeadlessNestError(ImportFailuresMessage(Failures));
    }
    Progress.Stage(NestRunningMessage, true);
    // Live rewriting needs both: Err has to be the process's own error stream, and that stream has
    // to be a terminal. With any other stream object, or with standard error sent to a file, the
    // live text stays off.
    Progress.SetTerminal(&Err == &std::cerr && isatty(STDERR_FILENO));
    // OnCancel keeps its default here, whereas the worker chooses KeepBestJob.
    TNestImproveOptions Improve;
    Improve.Report = [&](const TNestImproveStatus& Status) {
        Progress.Live(ImproveStatusText(Status, LocaleDecimalSeparator()));
    };
    TNestResult R;
    CalculateNest(
        R, Parts, O.Settings, Cancel, [&](std::int32_t Done, std::int32_t Total) { Progress.Counts(Done, Total); },
        [&](TNestStage Stage) { Progress.Stage(NestStageText(Stage), false); }, Improve);
    // Closes the live line before the summary, because both streams often end up on the same
    // terminal.
    Progress.EndLive();
    const double Total = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    Out << NestDoneMessage(R, Total) << '\n';
    if (const std::string Tally = LeftoverTallyLines(Parts, R, Info); !Tally.empty()) Out << Tally << '\n';
    Out.flush();

    // Every part named once, for the report of leftovers; a shape wanted more than once with the
    // number of its copies left over.
    auto Leftovers = [&] {
        // The header counts parts, that is copies, while the lines below name shapes. If 2 of 5
        // copies of one shape are left, Unplaced holds two entries: the header says 2 and a single
        // line names the shape with its 2 copies.
        std::string Text = FormatText(UnplacedHeaderFormat, static_cast<int>(R.Unplaced.size()));
        std::set<std::int32_t> Named;
        std::map<std::int32_t, TPartTally> Tally;
        for (const TPartTally& T : TallyCopies(Parts, R)) Tally[T.SourceIndex] = T;
        for (const std::int32_t Index : R.Unplaced) {
            const TNestPart& Part = Parts[static_cast<std::size_t>(Index)];
            // Further copies of a shape already named are skipped.
            if (!Named.insert(Part.SourceIndex).second) continue;
            // A negative index turns into a huge unsigned value, fails the size test on the next
            // line and gives an empty layer name instead of a read outside the list.
            const std::size_t Source = static_cast<std::size_t>(Part.SourceIndex);
            const std::string Layer = Source < Info.Shapes.size() ? Info.Shapes[Source].LayerName : std::string();
            // Positions in the report count from 1, so source index 0 appears as 1.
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
        // Built in the order of Parts with one entry for each, so a part's index also finds its
        // layer.
        std::vector<std::string> PartLayers;
        for (const TNestPart& Part : Parts) {
            const std::size_t Source = static_cast<std::size_t>(Part.SourceIndex);
            PartLayers.push_back(Source < Info.Shapes.size() ? Info.Shapes[Source].LayerName : std::string());
        }
        for (const std::string& Path :
             WriteDxfFiles(BuildOutlineDxfResult(R, PartLayers, O.PerSheet), O.OutputPath, O.PerSheet, O.InputPath))
            Out << Path << '\n';
        Out.flush();
        // The files are written either way; the code tells a script whether parts were left over.
        if (R.Unplaced.empty()) return NestExitAllPlaced;
        Progress.Line(Leftovers());
        return NestExitPartial;
    }

    std::string LayerName;
    Selection.SetResultBesideDrawing(true);
    // Draws the result into the open document, so it has to come before SaveSvg.
    const int Copies = Selection.ExportNest(R, LayerName);
    Out << FormatText(ExportDoneFormat, Copies, R.SheetCount, LayerName.c_str()) << '\n';

    Host.SaveSvg(Document, O.OutputPath);
    // Printed after the save returned, so a path on standard output means that the file was
    // written.
    Out << O.OutputPath << '\n';
    Out.flush();

    if (R.Unplaced.empty()) return NestExitAllPlaced;
    Progress.Line(Leftovers());
    return NestExitPartial;
}

}  // namespace

// Every shape that does not import, named, as one refusal.
std::string ImportFailuresMessage(const std::vector<TShapeImportFailure>& Failures) {
    std::string Text = FormatText(ImportFailuresHeaderFormat, static_cast<int>(Failures.size()));
    // The header gives the full number, the list stops at MaxReportedShapes, and a last line gives
    // the rest: with 3 failures above the limit it reports 3.
    const int Shown = std::min<int>(static_cast<int>(Failures.size()), MaxReportedShapes);
    for (int I = 0; I < Shown; ++I) {
        const TShapeImportFailure& F = Failures[static_cast<std::size_t>(I)];
        Text += "\n  " + ShapeReportName(F.Name, F.LayerName, F.Position) + ": " + F.Message;
    }
    if (static_cast<int>(Failures.size()) > Shown)
        Text += "\n" + FormatText(MoreShapesFormat, static_cast<int>(Failures.size()) - Shown);
    return Text;
}

double ParseSettingNumber(const std::string& Text, const std::string& Label) {
    // Accepts a comma or a point as the decimal mark: "1,5e2" becomes "1.5e2" and gives 150.
    // Limits of the setting are not tested here; that is left to the caller.
    std::string T = Trim(Text);
    for (char& C : T)
        if (C == ',') C = '.';
    // Sign, digits with at most one decimal point (at least one digit), optional exponent; nothing else,
    // so "inf", "nan", hexadecimal forms and thousands separators are refused.
    std::size_t I = 0;
    if (I < T.size() && (T[I] == '+' || T[I] == '-')) ++I;
    // The number is read from behind the sign, because std::from_chars does not accept a leading
    // plus; a minus is applied after the conversion.
    const std::size_t NumberStart = I;
    int Digits = 0, Points = 0;
    while (I < T.size() && (std::isdigit(static_cast<unsigned char>(T[I])) || T[I] == '.')) {
        if (T[I] == '.') ++Points;
        else ++Digits;
        ++I;
    }
    // Refuses an empty text and a lone point for lack of digits, and "1.234,5" because it has two
    // points after the replacement.
    bool Ok = Digits > 0 && Points <= 1;
    if (Ok && I < T.size() && (T[I] == 'e' || T[I] == 'E')) {
        ++I;
        if (I < T.size() && (T[I] == '+' || T[I] == '-')) ++I;
        int ExpDigits = 0;
        while (I < T.size() && std::isdigit(static_cast<unsigned char>(T[I]))) {
            ++ExpDigits;
            ++I;
        }
        // An exponent mark needs at least one digit after it, so "2e" and "2e+" are refused.
        Ok = ExpDigits > 0;
    }
    double Value = 0.0;
    if (Ok && I == T.size()) {
        const char* First = T.data() + NumberStart;
        const char* Last = T.data() + T.size();
        auto [Ptr, Ec] = std::from_chars(First, Last, Value);
        // A well-formed number can still fail here: "1e999" does not fit into a double and is
        // reported as out of range.
        Ok = Ec == std::errc() && Ptr == Last;
        if (T[0] == '-') Value = -Value;
    } else {
        Ok = false;
    }
    if (!Ok) throw EGeometryError(Label + InvalidNumberText);
    return Value;
}

void ApplyNestArgument(const std::string& Argument, THeadlessNestOptions& Options) {
    // The first equals sign splits the argument, so a value may contain more of them: "layer=A=B"
    // names the layer "A=B". The name is trimmed and lowered, the value is passed on as given.
    const std::size_t Eq = Argument.find('=');
    if (Eq == std::string::npos)
        throw EHeadlessNestError("Ayar ad=değer biçiminde verilmelidir: " + Argument + ". Geçerli adlar: " +
                                 SettingNames + ".");
    const std::string Name = LowerAscii(Trim(Argument.substr(0, Eq)));
    const std::string Value = Argument.substr(Eq + 1);
    TNestSettings& S = Options.Settings;
    if (Name == "sheet") {
        const std::size_t X = Value.find_first_of("xX");
        // Exactly one x is allowed. In "1000x2000" it sits at index 4, so the width is "1000" and
        // the height "2000"; a missing side becomes an empty text, which ParseSettingNumber
        // refuses.
        if (X == std::string::npos || Value.find_first_of("xX", X + 1) != std::string::npos)
            throw EHeadlessNestError("Levha ölçüsü GENİŞLİKxYÜKSEKLİK biçiminde verilmelidir (örnek: sheet=1000x2000).");
        S.SheetWidth = ParseSettingNumber(Value.substr(0, X), SheetWidthFieldLabel);
        S.SheetHeight = ParseSettingNumber(Value.substr(X + 1), SheetHeightFieldLabel);
    } else if (Name == "gap") {
        // Only the number's form is checked here and in the similar branches; the ranges follow in
        // Settings.Validate once all arguments are read.
        S.Clearance = ParseSettingNumber(Value, ClearanceFieldLabel);
    } else if (Name == "border") {
        S.BorderGap = ParseSettingNumber(Value, BorderGapFieldLabel);
    } else if (Name == "rotation") {
        S.RotationStep = ParseSettingNumber(Value, RotationStepFieldLabel);
    } else if (Name == "search") {
        S.SearchStep = ParseSettingNumber(Value, SearchStepFieldLabel);
    } else if (Name == "time") {
        S.TimeLimitSeconds = ParseSettingNumber(Value, TimeLimitFieldLabel);
    } else if (Name == "tolerance") {
        S.FlattenTolerance = ParseSettingNumber(Value, FlattenToleranceFieldLabel);
    } else if (Name == "holes") {
        // auto: parts go into holes, and shapes drawn over a part are its holes.
        Options.HolesFromShapes = LowerAscii(Trim(Value)) == "auto";
        if (Options.HolesFromShapes)
            S.AllowInsideHoles = true;
        else if (!ParseYesNo(Value, S.AllowInsideHoles))
            throw EHeadlessNestError(std::string(AllowInsideHolesLabel) + ": yes, no veya auto girin.");
    } else if (Name == "improve") {
        if (!ParseYesNo(Value, S.Improve)) throw EHeadlessNestError(std::string(ImproveLabel) + ": yes veya no girin.");
    } else if (Name == "join") {
        Options.JoinTolerance = ParseSettingNumber(Value, JoinToleranceLabel);
        // The join tolerance is not part of the nesting settings, so Validate does not cover it
        // and its range is tested here.
        if (!(Options.JoinTolerance >= 0.0 && Options.JoinTolerance <= 1.0))
            throw EGeometryError(std::string(JoinToleranceLabel) + " 0..1 mm olmalıdır.");
    } else if (Name == "per-sheet") {
        if (!ParseYesNo(Value, Options.PerSheet)) throw EHeadlessNestError("per-sheet: yes veya no girin.");
    } else if (Name == "layer") {
        // An empty name has to be refused, because SelectPageShapes takes it to mean all layers.
        if (Value.empty()) throw EHeadlessNestError("layer için bir katman adı gerekiyor.");
        Options.LayerName = Value;
    } else if (Name == "copies") {
        Options.Copies = ParseQuantityRequest(Value);
    } else {
        throw EHeadlessNestError("Bilinmeyen ayar: " + Argument.substr(0, Eq) + ". Geçerli adlar: " + SettingNames +
                                 ".");
    }
}

THeadlessNestOptions ParseHeadlessNestCommandLine(const std::vector<std::string>& Params) {
    THeadlessNestOptions O;
    std::vector<std::string> Plain;
    for (const std::string& P : Params) {
        // The switch is dropped wherever it stands, so the paths keep their places in Plain.
        if (IsNestSwitch(P)) continue;
        if (IsSwitch(P)) throw EHeadlessNestError("Bilinmeyen seçenek: " + P + ". " + HeadlessUsageMessage);
        Plain.push_back(P);
    }
    // An equals sign in the first two parameters means that a path was left out: for "-nest in.svg
    // gap=2" the setting would otherwise be taken as the output file. Paths containing that sign
    // are therefore refused as well.
    if (Plain.size() < 2 || Plain[0].find('=') != std::string::npos || Plain[1].find('=') != std::string::npos)
        throw EHeadlessNestError(HeadlessUsageMessage);
    O.InputPath = Plain[0];
    O.OutputPath = Plain[1];
    std::set<std::string> Given;
    for (std::size_t I = 2; I < Plain.size(); ++I) {
        const std::size_t Eq = Plain[I].find('=');
        // Without an equals sign the whole parameter becomes the name; it is not recorded, and
        // ApplyNestArgument raises for it.
        const std::string Name = LowerAscii(Trim(Plain[I].substr(0, Eq)));
        // A repeated setting is an error instead of the last one winning; names are compared
        // lowered, so "Gap=2 gap=3" is caught.
        if (Eq != std::string::npos && !Given.insert(Name).second)
            throw EHeadlessNestError("Ayar iki kez verildi: " + Name + ".");
        ApplyNestArgument(Plain[I], O);
    }
    // Runs after the last argument, because limits depend on each other: the border has to fit the
    // shorter sheet side, whichever of the two was given first.
    O.Settings.Validate();
    // Keeps the result from overwriting the input, also when the two are spelled differently.
    if (SameFilePath(O.InputPath, O.OutputPath)) throw EHeadlessNestError(SameOutputMessage);
    // One file per sheet exists only for DXF; an SVG result is one drawing, and a user who asked for
    // separate files must not find one file and think the others went missing.
    if (O.PerSheet && !IsDxfPath(O.OutputPath)) throw EHeadlessNestError(PerSheetSvgMessage);
    return O;
}

bool SameFilePath(const std::string& A, const std::string& B) {
    std::error_code Ec;
    if (fs::exists(A, Ec) && fs::exists(B, Ec)) {
        // For two existing files the file system decides, so links to one file count as the same.
        // If it cannot tell, the comparison by name below takes over.
        const bool Same = fs::equivalent(A, B, Ec);
        if (!Ec) return Same;
    }
    std::error_code Ec1, Ec2;
    // Also works for a file that does not exist yet: the existing part of the path is resolved and
    // the rest is tidied, so "sub/../out.svg" and "out.svg" come out equal when sub is an ordinary
    // folder.
    const fs::path PA = fs::weakly_canonical(fs::absolute(A, Ec1), Ec1);
    const fs::path PB = fs::weakly_canonical(fs::absolute(B, Ec2), Ec2);
    // When a path cannot be resolved, only identical text counts as the same file.
    if (Ec1 || Ec2) return A == B;
    return PA == PB;
}

bool IsResultOrCopyLayer(const std::string& Name) {
    // Tests the beginning of the name only and respects case, unlike the comparison with the copy
    // layer's name below.
    if (Name.rfind(ResultLayerPrefix, 0) == 0) return true;
    const std::string Copy = CopyLayerBaseName;
    if (LowerAscii(Name) == LowerAscii(Copy)) return true;
    // With X for the base name, "X" was accepted above, and "x_2" goes on to the digit test. "X_"
    // alone is too short and is an ordinary layer.
    if (Name.size() <= Copy.size() + 1 || LowerAscii(Name.substr(0, Copy.size() + 1)) != LowerAscii(Copy + "_"))
        return false;
    // Everything after the underscore has to be a digit, so "X_12" is a copy layer and "X_2b" is
    // not.
    for (std::size_t I = Copy.size() + 1; I < Name.size(); ++I)
        if (!std::isdigit(static_cast<unsigned char>(Name[I]))) return false;
    return true;
}

bool IsHelpRequest(const std::vector<std::string>& Params) {
    // Looks at every parameter, so a help switch is found behind paths and settings too.
    for (const std::string& P : Params) {
        const std::string L = LowerAscii(P);
        if (L == "--help" || L == "-help" || L == "/help" || L == "-h" || L == "/h" || L == "-?" || L == "/?")
            return true;
    }
    return false;
}

std::string UsageText() {
    // Defaults and most limits are formatted from the settings and constants in use, so the text
    // follows when they change.
    const TNestSettings D = DefaultNestSettings();
    std::string T;
    T += "Tessarant: gerçek biçimli levha yerleştirme.\n\n";
    T += "Kullanım:\n";
    T += "  tessarant [ÇİZİM.svg ...]              pencere (ekran gerekir); çizimler yerleşik çizim programında açılır\n";
    T += "  tessarant -nest GİRİŞ.svg ÇIKIŞ.svg [ad=değer ...]   (ya da GİRİŞ.dxf ÇIKIŞ.dxf)\n";
    T += "                                         pencere olmadan yerleştirme; GİRİŞ hiç yazılmaz\n";
    T += "  tessarant -self-test [LOG]             geometri ve yerleştirme öz sınamaları\n";
    T += "  tessarant -job-test LOG İŞ [-improve]  kayıtlı bir işi yeniden yerleştirir (-improve: süre\n"
         "                                         sınırının kalanıyla iyileştirerek)\n";
    T += "  tessarant -corel-test [LOG] [...]      çizim programıyla tümleşik sınama\n";
    T += "  tessarant --inkscape-effect=true --id=KİMLİK ... [--ad=değer ...] ÇİZİM\n";
    T += "                                         Inkscape eklentisi: seçili nesneleri yerleştirir, yeni\n";
    T += "                                         çizimi standart çıktıya yazar (Inkscape çağırır)\n";
    T += "  tessarant --help | -h                  bu metin\n\n";
    T += "-nest ayarları (birim; varsayılan; geçerli aralık):\n";
    T += FormatText("  sheet=ENxBOY    levha ölçüsü (mm); %gx%g; her kenar 0 < x <= %g\n", D.SheetWidth, D.SheetHeight,
                    MaxSheetSideMM);
    T += FormatText("  gap=            parçalar arası toplam aralık (mm); %g; 0..%g\n", D.Clearance, MaxClearanceMM);
    T += FormatText("  border=         kenar boşluğu (mm); %g; 0 <= 2 x kenar boşluğu < kısa levha kenarı\n",
                    D.BorderGap);
    T += FormatText("  rotation=       dönüş adımı (°); %g; %g..%g\n", D.RotationStep, MinRotationStepDeg,
                    MaxRotationStepDeg);
    T += FormatText("  search=         arama adımı (mm); %g; 0 ya da %g..%g\n", D.SearchStep, MinSearchStepMM,
                    MaxSearchStepMM);
    T += FormatText("  time=           levha başına arama süresi (sn); %g; %g..%g\n", D.TimeLimitSeconds,
                    MinTimeLimitSeconds, MaxTimeLimitSeconds);
    T += FormatText("  tolerance=      eğri toleransı (mm); %g; 0 (otomatik) ya da %g..%g\n", D.FlattenTolerance,
                    MinFlattenToleranceMM, MaxFlattenToleranceMM);
    T += FormatText("  holes=yes|no|auto parçaları deliklerin içine yerleştir (auto: bir parçanın üzerine çizilen\n"
                    "                  nesneler onun deliğidir); %s\n", D.AllowInsideHoles ? "yes" : "no");
    // This default comes from ProductSettings, not from D like the other nesting settings.
    T += FormatText("  improve=yes|no  levha süresinin kalanını daha sıkı bir yerleşime harca; %s\n",
                    THeadlessNestOptions::ProductSettings().Improve ? "yes" : "no");
    T += "  layer=KATMAN    yalnız bu katmanın nesneleri; verilmezse ilk sayfanın bütün katmanları\n";
    T += "                  (önceki sonuç katmanları YERLESTIRME_… ve seçim kopyaları katmanı hariç)\n";
    T += "  copies=ADET     her parçadan ADET tane; verilmezse çizimdeki data-copies=\"ADET\", o da yoksa 1;\n";
    T += FormatText("                  1..%d, bir işte toplam en fazla %lld parça\n", MaxPartCopies,
                    static_cast<long long>(MaxJobCopies));
    T += "  copies=KİMLİK:ADET,KİMLİK:ADET\n";
    T += "                  yalnız etiketi (inkscape:label) ya da kimliği (id) verilen parçalar için;\n";
    T += "                  ötekiler kendi data-copies değerini ya da 1 alır\n";
    // The default and range are typed into the text here; the range has to agree with the test in
    // ApplyNestArgument.
    T += "  join=           DXF: uçları bu kadar yakın çizgi ve yaylar birleşir (mm); 0.01; 0..1\n";
    T += "  per-sheet=yes|no DXF: her levha ayrı dosyaya (ÇIKIŞ-1.dxf, ÇIKIŞ-2.dxf, …); no\n";
    T += "Sayılarda ondalık ayırıcı nokta ya da virgül olabilir.\n\n";
    // The codes are typed in as well and have to match the NestExit constants returned by the run.
    T += "Çıkış kodları: 0 bütün parçalar yerleşti; 2 bazı parçalar yerleşmedi (ÇIKIŞ yazılır, özet her\n";
    T += "parçanın yerleşen ve yerleşmeyen adedini verir, yerleşmeyenler standart hataya adlarıyla yazılır);\n";
    T += "1 reddedildi ya da başarısız oldu (hiçbir şey yazılmaz).\n";
    return T;
}

int SelectPageShapes(const TVariant& Application, const TVariant& Document, const std::string& LayerName) {
    Document.Call("Activate");
    // The host's collections count from 1, so this is the first page; the loops below start at 1
    // for the same reason.
    TVariant Page = Document.Get("Pages").Get("Item", {1});
    Page.Call("Activate");
    // Shapes from several layers are gathered here and selected together in one step at the end.
    TVariant Range = InvokeMethod(Application, "CreateShapeRange");
    TVariant Layers = Page.Get("Layers");
    const int LayerCount = Layers.Get("Count").AsInteger();
    // Without a requested name no layer can be missing, so the test after the loop passes at once.
    bool LayerFound = LayerName.empty();
    std::string Names;
    for (int L = 1; L <= LayerCount; ++L) {
        TVariant Layer = Layers.Get("Item", {L});
        const std::string Name = Layer.Get("Name").AsString();
        // Collected before the filters, so the error for an unknown layer can list all layers of
        // the page.
        Names += (Names.empty() ? "" : ", ") + Name;
        // The name has to match exactly, including case; if several layers share it, the shapes of
        // all of them are taken.
        if (!LayerName.empty() && Name != LayerName) continue;
        // An earlier result and the selection copies are not parts, unless asked for by name.
        if (LayerName.empty() && IsResultOrCopyLayer(Name)) continue;
        LayerFound = true;
        TVariant Shapes = Layer.Get("Shapes");
        const int Count = Shapes.Get("Count").AsInteger();
        for (int I = 1; I <= Count; ++I) Range.Call("Add", {Shapes.Get("Item", {I})});
    }
    if (!LayerFound)
        throw EHeadlessNestError("Katman bulunamadı: " + LayerName + ". Çizimin katmanları: " + Names + ".");
    const int Selected = Range.Get("Count").AsInteger();
    // Reached when the layer exists but is empty, or when all layers were skipped or empty; this
    // gets a different message from an unknown layer.
    if (Selected == 0)
        throw EHeadlessNestError(LayerName.empty() ? std::string("Çizimin ilk sayfasında nesne yok.")
                                                   : "Katmanda nesne yok: " + LayerName + ".");
    Range.Call("CreateSelection");
    return Selected;
}

int RunHeadlessNest(const std::vector<std::string>& Params, std::ostream& Out, std::ostream& Err) {
    try {
        // Comes before the parsing, which would refuse "--help" as an unknown switch.
        if (IsHelpRequest(Params)) {
            Out << UsageText();
            Out.flush();
            return NestExitAllPlaced;
        }
        const THeadlessNestOptions O = ParseHeadlessNestCommandLine(Params);
        // The input's type picks the chain; a drawing with a DXF output still goes through
        // RunChain.
        if (IsDxfPath(O.InputPath))
            return RunDxfNest(O, [] { return GInterrupted.load(); }, Out, Err);
        return RunChain(O, [] { return GInterrupted.load(); }, Out, Err);
    } catch (...) {
        // The worker's text of a failure (a failed automation call keeps its code), as the window logs it.
        Err << "Hata: " << CurrentFailureMessage() << '\n';
    }
    Err.flush();
    // Reached only after a failure, since every successful path returns inside the try block.
    return NestExitRefused;
}

int RunHeadlessNest(const std::vector<std::string>& Params) {
    // Clears an interrupt left from an earlier run in the same process, which would otherwise
    // cancel this one at its first check.
    GInterrupted.store(false);
    auto Previous = std::signal(SIGINT, HandleInterrupt);
    const int Code = RunHeadlessNest(Params, std::cout, std::cerr);
    // The call above turns failures into a code instead of letting them through, so the previous
    // handler is put back after a failed run too.
    std::signal(SIGINT, Previous);
    return Code;
}

}  // namespace tess
