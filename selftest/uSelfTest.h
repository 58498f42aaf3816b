// The self-test run: the geometry and nesting suites into the self-test log.
#pragma once

#include <string>
#include <vector>

namespace tess {

// The log of the "self-test" run: the second parameter (Params are the parameters after the
// executable), else SelfTests.log in ExecutableFolder.
std::string SelfTestLogPath(const std::vector<std::string>& Params, const std::string& ExecutableFolder);

// Runs the geometry and nesting suites into the log at LogPath and returns the process exit code.
int RunSelfTest(const std::string& LogPath);

}  // namespace tess
