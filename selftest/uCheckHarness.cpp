/*
 * Turns each failed condition into an exception that ends the run at that point, and counts and
 * prints a check only once it has passed.
 */
#include "selftest/uCheckHarness.h"

#include <cmath>
#include <string>

#include "selftest/uTextOutput.h"
#include "geometry/uGeometryTypes.h"

namespace tess {

int PassCount = 0;

void Check(bool Condition, const std::string& Name) {
    if (!Condition) throw Exception("FAIL: " + Name);
    ++PassCount;
    WriteLine("PASS: " + Name);
}

void CheckNear(double Expected, double Actual, double Tolerance, const std::string& Name) {
    const std::string Text =
        Name + " [expected " + FormatFloat9(Expected) + ", actual " + FormatFloat9(Actual) + "]";
    // The limit is inclusive: 2 against 2.5 passes with tolerance 0.5. A NaN on either side makes
    // the comparison false and fails.
    Check(Tolerance >= std::fabs(Expected - Actual), Text);
}

void CheckRaises(const std::string& Name, const std::function<void()>& Proc) {
    bool Raised = false;
    try {
        Proc();
    } catch (const EGeometryError&) {
        Raised = true;
    }
    Check(Raised, Name);
}

}  // namespace tess
