// The program body: diagnostics hook, usage, headless nest, self-test run or the window.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "corel/uHeadlessNest.h"
#include "corel/uInkscapeEffect.h"
#include "corel/uNestJobDiagnostics.h"
#include "entry/uCommandLine.h"
#include "entry/uSelfTest.h"
#include "geometry/uNestTypes.h"

#ifdef TESSARANT_HAS_UI
#include "ui/uMainForm.h"
#endif

int main(int argc, char** argv) {
    tess::SetCommandLine(argc, argv);
    try {
        // A diagnostics mode, when asked for, is the whole run; its exit code leaves main normally.
        if (int Code = 0; tess::NestingDiagnosticsStartupHook(Code)) return Code;
        // The usage needs no display: it is printed before anything of the window is loaded.
        std::vector<std::string> Params;
        for (int I = 1; I < argc; ++I) Params.emplace_back(argv[I]);
        if (tess::IsInkscapeEffectRequest(Params)) return tess::RunInkscapeEffect(Params);
        if (tess::IsHelpRequest(Params)) {
            std::fputs(tess::UsageText().c_str(), stdout);
            return 0;
        }
        if (tess::FindCmdLineSwitch("nest")) return tess::RunHeadlessNest();
        if (tess::FindCmdLineSwitch("self-test")) return tess::RunSelfTest();
#ifdef TESSARANT_HAS_UI
        return tess::RunMainWindow(argc, argv);
#else
        std::puts("Tessarant: the window is not part of this build; use -self-test.");
        return 0;
#endif
    } catch (const tess::Exception& E) {
        std::fprintf(stderr, "Unhandled exception %s: %s\n", E.ClassName().c_str(), E.Message().c_str());
    } catch (const std::exception& E) {
        std::fprintf(stderr, "Unhandled exception: %s\n", E.what());
    }
    return 2;
}
