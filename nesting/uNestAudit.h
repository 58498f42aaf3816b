// The audit of an engine result: indexes, counts, sheet borders and part spacing, checked
// exhaustively against the parts the result was computed for.
#pragma once

#include <vector>

#include "nesting/uNestModels.h"

namespace tess {

// True when the boxes A and B are more than D apart along X or along Y.
bool BoundsApart(const TBoundsD& A, const TBoundsD& B, double D);

// Checks Result against the parts it was computed for; raises EGeometryError on the first fault.
void ValidateNestResult(const std::vector<TNestPart>& Parts, const TNestResult& Result);

}  // namespace tess
