// The geometry suite of the self-test: the kernel's checks, one PASS line each, through the check harness.
#pragma once

namespace tess {

// Runs every geometry check in order; writes its SUCCESS line last and returns the pass count.
int RunGeometryTests();

}  // namespace tess
