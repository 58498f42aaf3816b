/*
 * Turns each check into a PASS line and a count, or into a thrown exception at the failing one.
 * The tolerance and raise checks both end in Check, so counting and output happen in one place.
 */
#include "entry/uCheckHarness.h"

#include <cmath>
#include <cstdio>
#include <locale>

#include "entry/uTextOutput.h"
#include "geometry/uNestTypes.h"

namespace tess {

int PassCount = 0;

namespace {
char UserDecimalSeparator() {
    try {
        // The constructor throws for a locale the system lacks; the point is used then.
        const std::locale User("");
        return std::use_facet<std::numpunct<char>>(User).decimal_point();
    } catch (const std::exception&) {
        return '.';
    }
}
}  // namespace

std::string FormatFixed(double Value, int Decimals) {
    static const char Separator = UserDecimalSeparator();
    char Buffer[512];
    std::snprintf(Buffer, sizeof Buffer, "%.*f", Decimals, Value);
    std::string Text = Buffer;
    if (Separator != '.')
        for (char& C : Text)
            if (C == '.') C = Separator;
    return Text;
}

std::string FormatFloat9(double Value) { return FormatFixed(Value, 9); }

void Check(bool Condition, const std::string& Name) {
    if (!Condition) throw Exception("FAIL: " + Name);
    ++PassCount;
    WriteLine("PASS: " + Name);
}

void CheckNear(double Expected, double Actual, double Tolerance, const std::string& Name) {
    const std::string Text =
        Name + " [expected " + FormatFloat9(Expected) + ", actual " + FormatFloat9(Actual) + "]";
    // Written this way round, a NaN in either value compares false and fails the check.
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
