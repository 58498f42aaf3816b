// The nesting suite of the self-test: the engine's checks, one PASS line each, through the check harness.
#pragma once

namespace tess {

// Runs every nesting check in order; writes its SUCCESS line last and returns the pass count.
int RunNestingTests();

}  // namespace tess
