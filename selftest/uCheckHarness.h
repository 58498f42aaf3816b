// The check harness of the geometry suite: PASS lines, FAIL exceptions, the pass counter.
#pragma once

#include <functional>
#include <string>

#include "support/uText.h"

namespace tess {

// Passed checks of the geometry suite; reset at the suite's start.
extern int PassCount;

void Check(bool Condition, const std::string& Name);
void CheckNear(double Expected, double Actual, double Tolerance, const std::string& Name);
// Passes when Proc raises EGeometryError (or a descendant); other exceptions propagate.
void CheckRaises(const std::string& Name, const std::function<void()>& Proc);

}  // namespace tess
