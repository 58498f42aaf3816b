#include "corel/uCorelIntegrationDiagnostics.h"

#include "geometry/uNestTypes.h"

namespace tess {

// Placeholders until the integration test and the benchmark exist: both fail, so the runner logs
// one line and the process exits with 1 instead of reporting a test that never ran as passed.
void RunCorelIntegrationTest() { throw Exception("The CorelDRAW integration test is not built yet."); }

void BenchmarkSelection() { throw Exception("The read-only selection benchmark is not built yet."); }

}  // namespace tess
