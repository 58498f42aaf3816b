// The job replay and the command-line diagnostics runner with its start-up hook. The job file
// format itself is in nesting/uNestJobFile.h.
#pragma once

#include <string>

namespace tess {

// The "job-test" replay: loads the job named by the third command-line parameter, nests it on one
// sheet and writes its report lines to the text output. Raises on any failure.
void RunJobTest();

// The runner for "job-test" and "corel-test": creates the log (second parameter, or CorelTests.log
// beside the executable), binds the text output to it, runs the job replay or the CorelDRAW
// diagnostics, writes "ClassName: message" for an exception of the general class, closes the log
// and returns the exit code (0 passed, 1 otherwise). A log that cannot be created raises
// std::ios_base::failure.
int RunCorelDiagnostics();

// Looks for the "corel-test" and "job-test" switches; with either present runs the diagnostics, sets
// ExitCode (0 or 1) and returns true, and the program returns that code from main. Otherwise returns
// false without doing anything.
bool NestingDiagnosticsStartupHook(int& ExitCode);

}  // namespace tess
