// Checked builds: the engine tests its own bookkeeping where it relies on it, and stops at the
// first broken invariant. On in the sanitizer build (TESSARANT_SANITIZE) and with TESSARANT_CHECKED
// on its own; off in the product, where the checks compile to nothing.
#pragma once

#include <string>

namespace tess {

#ifdef TESSARANT_CHECKED
inline constexpr bool CheckedBuild = true;
#else
inline constexpr bool CheckedBuild = false;
#endif

// A broken invariant is a fault of the program, never of its input: the message goes to standard
// error, prefixed "Tessarant internal check failed: ", and the process aborts, so that no handler
// can take it for an ordinary error.
[[noreturn]] void InvariantFailed(const std::string& What);

}  // namespace tess
