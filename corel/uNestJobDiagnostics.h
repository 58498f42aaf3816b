// Diagnostic job files, the job replay and the diagnostics runner with its start-up hook.
#pragma once

namespace tess {

// Looks for the "corel-test" and "job-test" switches; with either present runs the diagnostics and ends
// the process with exit code 0 or 1. Otherwise returns without doing anything.
void NestingDiagnosticsStartupHook();

}  // namespace tess
