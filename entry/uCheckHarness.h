// The check harness of the geometry suite: PASS lines, FAIL exceptions, the pass counter.
#pragma once

#include <functional>
#include <string>

namespace tess {

// Passed checks of the geometry suite; reset at the suite's start.
extern int PassCount;

// The one fixed-point form of every number the program shows: the value's shortest faithful decimal
// form (15 significant digits) rounded half away from zero at the last shown decimal, so 85.25 shows
// as 85.3 with one decimal; a value that rounds to zero has no sign; NaN and infinities as printf.
std::string FormatDecimalFixed(double Value, int Decimals, char Separator);
// FormatDecimalFixed with the decimal separator of the user's locale.
std::string FormatFixed(double Value, int Decimals);
// Nine decimals ("%.9f") with the decimal separator of the user's locale.
std::string FormatFloat9(double Value);

void Check(bool Condition, const std::string& Name);
void CheckNear(double Expected, double Actual, double Tolerance, const std::string& Name);
// Passes when Proc raises EGeometryError (or a descendant); other exceptions propagate.
void CheckRaises(const std::string& Name, const std::function<void()>& Proc);

}  // namespace tess
