// The placement pass: one greedy sweep that places parts on one sheet, part by part, at the best
// exactly tested candidate position.
#pragma once

#include <vector>

#include "nesting/uNestContacts.h"
#include "nesting/uNestModels.h"

namespace tess {

// One greedy sweep over one sheet. Mode 0..6 selects ordering, candidate source and score;
// Cache serves the contact modes 4..6 (may be null otherwise); Variant > 0 seeds the pass from
// Previous with some of its placements removed; Refine keeps every placement of Previous and
// tries only its unplaced parts.
void CalculateNestPass(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                       const TNestCancel& Cancel, const TNestProgress& Progress, int Mode,
                       TNestContactCache* Cache, int Variant, const TNestResult& Previous,
                       const TNestStageNotify& Stage, bool FootprintMode, bool Refine);

}  // namespace tess
