#pragma once

namespace tess {

// Runs every nesting check in order; writes its SUCCESS line last and returns the pass count.
int RunNestingTests();

}  // namespace tess
