/*
 * Prints the broken invariant to standard error, flushes it, then aborts the process.
 */
#include "support/uInvariant.h"

#include <cstdio>
#include <cstdlib>

namespace tess {

void InvariantFailed(const std::string& What) {
    std::fprintf(stderr, "Tessarant internal check failed: %s\n", What.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace tess
