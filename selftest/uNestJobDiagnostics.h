// The diagnostics runner ("corel-test", "job-test"): the request read from the program's parameters,
// the job replay, and the run that binds the log and picks the replay, the integration test or the
// benchmark of the selection. The job file format itself is in nesting/uNestJobFile.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "selftest/uCorelIntegrationDiagnostics.h"

namespace tess {

enum class TDiagnosticsKind { IntegrationTest, JobReplay, BenchmarkSelection };

// One diagnostics run as the parameters ask for it.
struct TDiagnosticsRequest {
    // "job-test" wins over "benchmark-selection"; without either it is the integration test.
    TDiagnosticsKind Kind = TDiagnosticsKind::IntegrationTest;
    // The log: the second parameter, else CorelTests.log beside the executable.
    std::string LogPath;
    // The job replay's job file: the third parameter (empty when missing).
    std::string JobPath;
    // "improve": the job file has no field for it, so the replay improves only when asked here.
    bool Improve = false;
    // The integration test's fixture variants and the benchmark's drawing and job file.
    TIntegrationOptions Integration;
};

// The request when the "corel-test" or "job-test" switch is among Params (the parameters after the
// executable), else nothing. ExecutableFolder (with its trailing separator) holds the default log.
std::optional<TDiagnosticsRequest> ParseDiagnosticsRequest(const std::vector<std::string>& Params,
                                                           const std::string& ExecutableFolder);

// The "job-test" replay: loads the job at JobPath, nests it on one sheet (with the improvement when
// Improve is set) and writes its report lines, and the engine's line per search, to the text output.
// Raises on any failure.
void RunJobTest(const std::string& JobPath, bool Improve);

// Creates the log, binds the text output to it, runs the job replay, the benchmark or the
// integration test, writes "ClassName: message" for an exception of the general class, closes the
// log and returns the exit code (0 passed, 1 otherwise). A log that cannot be created raises
// std::ios_base::failure.
int RunCorelDiagnostics(const TDiagnosticsRequest& Request);

}  // namespace tess
