// The program body: reads the parameters once and hands them to the mode they ask for: a diagnostics
// run, the Inkscape effect, the usage, the headless nest, the self-test or the window.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "entry/uExecutableFolder.h"
#include "entry/uProgramTexts.h"
#include "geometry/uGeometryTypes.h"
#include "headless/uHeadlessNest.h"
#include "headless/uInkscapeEffect.h"
#include "selftest/uNestJobDiagnostics.h"
#include "selftest/uSelfTest.h"
#include "support/uProgramSwitches.h"

#ifdef TESSARANT_HAS_UI
#include "entry/uWindowProgram.h"
#endif
#ifdef TESSARANT_HAS_REPORT
#include "report/uNestReport.h"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> Params;
    for (int I = 1; I < argc; ++I) Params.emplace_back(argv[I] ? argv[I] : "");
    const std::string Folder = tess::ExecutableFolder(argc > 0 && argv[0] ? argv[0] : "");
#ifdef TESSARANT_HAS_REPORT
    const tess::TNestReportWriter WriteReport = tess::WriteNestReport;
#else
    const tess::TNestReportWriter WriteReport;  // report= is refused with a message
#endif
    try {
        // A diagnostics mode, when asked for, is the whole run.
        if (const auto Request = tess::ParseDiagnosticsRequest(Params, Folder)) {
            const int Code = tess::RunCorelDiagnostics(*Request);  // the log is closed when it returns
            std::cout.flush();
            return Code;
        }
        // The usage needs no display: it is printed before anything of the window is loaded.
        if (tess::IsInkscapeEffectRequest(Params)) return tess::RunInkscapeEffect(Params, WriteReport);
        if (tess::IsHelpRequest(Params)) {
            std::fputs(tess::UsageText().c_str(), stdout);
            return 0;
        }
        if (tess::HasSwitch(Params, "nest")) return tess::RunHeadlessNest(Params, WriteReport);
        if (tess::HasSwitch(Params, "self-test")) return tess::RunSelfTest(tess::SelfTestLogPath(Params, Folder));
#ifdef TESSARANT_HAS_UI
        return tess::RunMainWindow(argc, argv);
#else
        std::puts(tess::NoWindowBuildText);
        return 0;
#endif
    } catch (const tess::Exception& E) {
        std::fprintf(stderr, tess::UnhandledExceptionFormat, E.ClassName().c_str(), E.Message().c_str());
    } catch (const std::exception& E) {
        std::fprintf(stderr, tess::UnhandledFailureFormat, E.what());
    }
    // A failure: 2 is the headless nest's "written, with parts left over".
    return 1;
}
