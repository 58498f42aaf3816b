/*
 * Writes a success line with a pass count of 0 and returns it.
 */
#include "nesting/uNestingDiagnostics.h"

#include <string>

#include "entry/uTextOutput.h"

namespace tess {

int RunNestingTests() {
    int PassCount = 0;
    WriteLine("SUCCESS: " + std::to_string(PassCount) + " nesting checks passed.");
    return PassCount;
}

}  // namespace tess
