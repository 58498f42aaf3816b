/*
 * Turns the program's parameters into a diagnostics request and carries it out with the output
 * going to a log. Parsing fills every field of the request, whichever kind of run was asked for,
 * and the kind then decides which fields are read. The job replay loads a saved job, nests it
 * through the engine and reports counts, usage, used bounds and the size of whatever did not fit.
 */
#include "selftest/uNestJobDiagnostics.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/uText.h"
#include "support/uProgramSwitches.h"
#include "selftest/uTextOutput.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestJob.h"
#include "nesting/uNestJobFile.h"

namespace tess {

namespace {

// Switches of the program; a parameter "/" + one of these is a switch, not an absolute path.
constexpr const char* KnownSwitches[] = {"corel-test",    "job-test",        "self-test",
                                         "nest",          "benchmark-selection", "hole-fixtures",
                                         "multi-sheet-fixtures", "rotate-fixtures", "diagonal-fixtures",
                                         "improve"};

// A leading slash is ambiguous, since it starts both switches and absolute paths. "/improve" is a
// switch and is refused, while "/home/plate" matches no known name and counts as a path. A new
// switch must be added to KnownSwitches, or it would be taken for the benchmark drawing.
bool IsPlainParameter(const std::string& P) {
    if (P.empty() || P[0] == '-') return false;
    if (P[0] == '/')
        for (const char* Name : KnownSwitches)
            if (SameText(std::string_view(P).substr(1), Name)) return false;
    return true;
}

}  // namespace

std::optional<TDiagnosticsRequest> ParseDiagnosticsRequest(const std::vector<std::string>& Params,
                                                           const std::string& ExecutableFolder) {
    if (!HasSwitch(Params, "corel-test") && !HasSwitch(Params, "job-test")) return std::nullopt;
    // Positions count from 1, and one past the end yields an empty string instead of an invalid
    // access. Position 0 must not be passed, because the unsigned subtraction would wrap.
    auto Param = [&](std::size_t Position) { return Position <= Params.size() ? Params[Position - 1] : std::string(); };
    TDiagnosticsRequest R;
    if (HasSwitch(Params, "job-test"))
        R.Kind = TDiagnosticsKind::JobReplay;
    else if (HasSwitch(Params, "benchmark-selection"))
        R.Kind = TDiagnosticsKind::BenchmarkSelection;
    R.LogPath = Params.size() < 2 ? ExecutableFolder + "CorelTests.log" : Param(2);
    R.JobPath = Param(3);
    R.Improve = HasSwitch(Params, "improve");
    TIntegrationOptions& I = R.Integration;
    I.HoleFixtures = HasSwitch(Params, "hole-fixtures");
    I.MultiSheetFixtures = HasSwitch(Params, "multi-sheet-fixtures");
    I.RotateFixtures = HasSwitch(Params, "rotate-fixtures");
    I.DiagonalFixtures = HasSwitch(Params, "diagonal-fixtures");
    // The first parameter from the third on that is not a switch wins, so switches may stand
    // before the drawing: "/corel-test out.log /rotate-fixtures plate" picks "plate". JobPath
    // above takes the third parameter as it stands.
    for (std::size_t Position = 3; Position <= Params.size(); ++Position)
        if (IsPlainParameter(Param(Position))) {
            I.BenchmarkDrawing = Param(Position);
            break;
        }
    I.ExecutableFolder = ExecutableFolder;
    // Derived from the second parameter, like the log: "run.log" gives "run.log.job".
    I.BenchmarkJobPath = Param(2) + ".job";
    return R;
}

void RunJobTest(const std::string& JobPath, bool Improve) {
    std::vector<TNestPart> Parts;
    TNestSettings Settings;
    LoadDiagnosticJob(JobPath, Parts, Settings);
    WriteLine("Saved job parts: " + std::to_string(Parts.size()));
    // The job file has no field for it: the replay improves only when asked on the command line.
    Settings.Improve = Improve;
    if (Settings.Improve) WriteLine("Improvement: on");
    // Puts the heading lines out before the long calculation, so they can be read while it runs or
    // if it breaks off.
    FlushTextOutput();

    // The engine's line per search goes to the log as it comes.
    TNestImproveOptions Options;
    Options.SearchLog = [](const std::string& Line) {
        WriteLine(Line);
        FlushTextOutput();
    };
    TNestResult Result;
    CalculateNestSheet(Result, Parts, Settings, {}, {}, {}, Options);

    // These are the farthest coordinates reached from the sheet origin, not extents: a part lying
    // from x = 5 to x = 30 gives a width of 30. Placements from all sheets count together, and
    // invalid bounds are skipped.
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
    // The job's objective: sheets, each sheet's usage, the last sheet's used length along the
    // sheet's longer side.
    const TNestJobObjective Job = MeasureNestJob(Result);
    std::string SheetUsage;
    // The separator goes before every entry but the first. Without any sheet the text stays empty
    // and the report prints "-" instead.
    for (std::size_t K = 0; K < Job.SheetUsagePercent.size(); ++K)
        SheetUsage += (K ? " / " : "") + FormatFloat3(Job.SheetUsagePercent[K]);
    WriteLine("Job: sheets " + std::to_string(Job.SheetCount) + "; sheet usage " + (SheetUsage.empty() ? "-" : SheetUsage) +
              "; last sheet length " + FormatFloat3(Job.LastSheetLength) + " of " + FormatFloat3(Job.SheetLength));
    WriteLine("Used bounds: " + FormatFloat3(UsedWidth) + " x " + FormatFloat3(UsedHeight));
    for (const std::int32_t Index : Result.Unplaced) {
        // A negative index becomes a huge unsigned value in the cast, so at() throws for it just
        // as for one past the end.
        const TNestPart& Part = Parts.at(static_cast<std::size_t>(Index));
        const TBoundsD B = RegionBounds(Part.Geometry);
        const double Width = B.Valid ? B.MaxX - B.MinX : 0.0;
        const double Height = B.Valid ? B.MaxY - B.MinY : 0.0;
        WriteLine("Unplaced source " + std::to_string(Part.SourceShapeID) + ": " + FormatFloat3(Width) + " x " +
                  FormatFloat3(Height));
    }
    FlushTextOutput();
}

int RunCorelDiagnostics(const TDiagnosticsRequest& Request) {
    // The selected run happens inside the callback, so its output and exceptions are handled by
    // RunLogged. The switch has no default: a new kind without a case would do no work here.
    return RunLogged(Request.LogPath, "Cannot create file \"" + Request.LogPath + "\".", [&] {
        switch (Request.Kind) {
            case TDiagnosticsKind::JobReplay: RunJobTest(Request.JobPath, Request.Improve); break;
            // No COM apartment exists on this platform; the host is reached in-process.
            case TDiagnosticsKind::BenchmarkSelection: BenchmarkSelection(Request.Integration); break;
            case TDiagnosticsKind::IntegrationTest: RunCorelIntegrationTest(Request.Integration); break;
        }
    });
}

}  // namespace tess
