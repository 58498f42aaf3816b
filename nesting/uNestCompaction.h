// Compaction of a layout without overlaps: every item slides towards the start of the length axis,
// then across it, as far as the layout's exact collision test lets it stand. A slide may jump over
// a neighbour; only the end position is tested, so the result is as exact as the test itself.
#pragma once

#include "nesting/uNestLayout.h"
#include "nesting/uNestSeparator.h"

namespace tess {

// Bisection steps between an item's free spot and its farthest blocked one.
inline constexpr int CompactionBisections = 24;
// Rounds of slides (along the length, then across) at most.
inline constexpr int CompactionRounds = 3;

// Slides the items of Layout, the nearest the start of the length axis first, each to the free spot
// nearest the start of the axis that bisection finds between its own spot and the start; then
// each towards the lower side across the axis; and again while the used length shrinks. Layout
// must be free of collisions and stays so. Returns true when the used length went down.
bool CompactLayout(TNestLayout& Layout, const TSearchStop& Stop);

}  // namespace tess
