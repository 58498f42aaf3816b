#pragma once

namespace tess {

// Runs the geometry and nesting suites into the self-test log and returns the process exit code.
int RunSelfTest();

}  // namespace tess
