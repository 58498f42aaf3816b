/*
 * Picks the self-test log path and runs both suites through RunLogged, which opens the log and
 * gives the exit code.
 */
#include "selftest/uSelfTest.h"

#include "selftest/uGeometryDiagnostics.h"
#include "selftest/uNestingDiagnostics.h"
#include "selftest/uSelfTestTexts.h"
#include "selftest/uTextOutput.h"
#include "support/uText.h"

namespace tess {

std::string SelfTestLogPath(const std::vector<std::string>& Params, const std::string& ExecutableFolder) {
    if (Params.size() >= 2) return Params[1];
    return ExecutableFolder + "SelfTests.log";
}

int RunSelfTest(const std::string& Path) {
    return RunLogged(Path, FormatText(SelfTestLogFailedFormat, Path.c_str()), [] {
        // An exception here ends the body, so the nesting suite is skipped.
        RunGeometryTests();
        RunNestingTests();
    });
}

}  // namespace tess
