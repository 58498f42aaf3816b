#include "corel/uNestJobDiagnostics.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <vector>

#include "corel/uCorelIntegrationDiagnostics.h"
#include "support/uText.h"
#include "entry/uCommandLine.h"
#include "entry/uTextOutput.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestJobFile.h"
#include "support/uFileWrite.h"

namespace tess {

namespace {

std::string CorelDiagnosticsLogPath() {
    if (ParamCount() < 2) return ExecutableFolder() + "CorelTests.log";
    return ParamStr(2);
}

// Binds the text output to the log for the runner's duration and closes the log (writing out all
// buffered text) on every exit path.
struct TLogBinding {
    TFileWriterStream& Log;
    std::ostream* Previous;
    bool Finished = false;
    explicit TLogBinding(TFileWriterStream& L) : Log(L), Previous(BindTextOutput(&L)) {}
    // The normal end: the log replaces the old one, and a failed write (a full disk) is raised.
    void Finish() {
        BindTextOutput(Previous);
        Finished = true;
        Log.Commit();
    }
    // Leaving by an exception still keeps what was logged, as far as it can be written.
    ~TLogBinding() {
        if (Finished) return;
        BindTextOutput(Previous);
        try {
            Log.Commit();
        } catch (...) {
        }
    }
    TLogBinding(const TLogBinding&) = delete;
    TLogBinding& operator=(const TLogBinding&) = delete;
};

// Turns the engine's per-search lines on for the replay while the "job-test" switch is present,
// and restores the previous state afterwards.
struct TSearchDiagnosticsScope {
    bool Previous;
    TSearchDiagnosticsScope() : Previous(NestSearchDiagnostics()) {
        SetNestSearchDiagnostics(Previous || FindCmdLineSwitch("job-test"));
    }
    ~TSearchDiagnosticsScope() { SetNestSearchDiagnostics(Previous); }
    TSearchDiagnosticsScope(const TSearchDiagnosticsScope&) = delete;
    TSearchDiagnosticsScope& operator=(const TSearchDiagnosticsScope&) = delete;
};

}  // namespace

void RunJobTest() {
    std::vector<TNestPart> Parts;
    TNestSettings Settings;
    LoadDiagnosticJob(ParamStr(3), Parts, Settings);
    WriteLine("Saved job parts: " + std::to_string(Parts.size()));
    // The job file has no field for it: the replay improves only when asked on the command line.
    Settings.Improve = FindCmdLineSwitch("improve");
    if (Settings.Improve) WriteLine("Improvement: on");
    FlushTextOutput();

    TNestResult Result;
    {
        TSearchDiagnosticsScope Diagnostics;
        CalculateNestSheet(Result, Parts, Settings);
    }

    double UsedWidth = 0.0;
    double UsedHeight = 0.0;
    for (const TNestPlacement& Placement : Result.Placements) {
        const TBoundsD B = RegionBounds(Placement.Geometry);
        if (!B.Valid) continue;
        UsedWidth = std::max(UsedWidth, B.MaxX);
        UsedHeight = std::max(UsedHeight, B.MaxY);
    }
    WriteLine("Placed: " + std::to_string(Result.Placements.size()) + "/" + std::to_string(Parts.size()));
    WriteLine("Nesting seconds: " + FormatFloat3(Result.ElapsedSeconds));
    WriteLine("Usage: " + FormatFloat3(Result.UsagePercent));
    WriteLine("Used bounds: " + FormatFloat3(UsedWidth) + " x " + FormatFloat3(UsedHeight));
    for (const std::int32_t Index : Result.Unplaced) {
        const TNestPart& Part = Parts.at(static_cast<std::size_t>(Index));
        const TBoundsD B = RegionBounds(Part.Geometry);
        const double Width = B.Valid ? B.MaxX - B.MinX : 0.0;
        const double Height = B.Valid ? B.MaxY - B.MinY : 0.0;
        WriteLine("Unplaced source " + std::to_string(Part.SourceShapeID) + ": " + FormatFloat3(Width) + " x " +
                  FormatFloat3(Height));
    }
    FlushTextOutput();
}

int RunCorelDiagnostics() {
    int ExitCode = 1;
    const std::string Path = CorelDiagnosticsLogPath();
    // A folder, device or FIFO as the log is refused here, before anything runs.
    std::unique_ptr<TFileWriterStream> LogFile;
    try {
        LogFile = std::make_unique<TFileWriterStream>(Path);
    } catch (const EFileWriteError& E) {
        throw std::ios_base::failure("Cannot create file \"" + Path + "\". " + E.what());
    }
    TFileWriterStream& Log = *LogFile;
    TLogBinding Binding(Log);
    try {
        if (FindCmdLineSwitch("job-test")) {
            RunJobTest();
        } else if (FindCmdLineSwitch("benchmark-selection")) {
            // No COM apartment exists on this platform; the host is reached in-process.
            BenchmarkSelection();
        } else {
            RunCorelIntegrationTest();
        }
        ExitCode = 0;
    } catch (const Exception& E) {
        WriteLine(E.ClassName() + ": " + E.Message());
    }
    Binding.Finish();
    return ExitCode;
}

bool NestingDiagnosticsStartupHook(int& ExitCode) {
    if (!FindCmdLineSwitch("corel-test") && !FindCmdLineSwitch("job-test")) return false;
    ExitCode = RunCorelDiagnostics();  // the log is closed when it returns
    std::cout.flush();
    return true;
}

}  // namespace tess
