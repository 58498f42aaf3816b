#include "corel/uNestJobDiagnostics.h"

namespace tess {

void NestingDiagnosticsStartupHook() {
    // The diagnostics runner is not built yet: no switch is acted on here.
}

}  // namespace tess
