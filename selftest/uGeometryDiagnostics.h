#pragma once

namespace tess {

// Runs every geometry check in order; writes its SUCCESS line last and returns the pass count.
int RunGeometryTests();

}  // namespace tess
