// The nesting driver: the schedule of placement passes on one sheet, the improvement of its best
// layout when asked for, and the run over as many sheets as needed. The pass and the audit have
// modules of their own; this header gathers the engine's whole public surface.
#pragma once

#include <vector>

#include "nesting/uNestAudit.h"
#include "nesting/uNestContacts.h"
#include "nesting/uNestImprove.h"
#include "nesting/uNestModels.h"
#include "nesting/uNestPass.h"

namespace tess {

// The search of one sheet: up to seven passes, footprint refinement once everything fits, and the
// improvement when Settings.Improve is set. Parts with more than DenseContourVertexCount vertices
// are searched as their simplified covers, except one whose cover fits no empty sheet while its
// outline does; the result holds their exact outlines.
void CalculateNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                        const TNestRunHooks& Hooks = {}, const TNestImproveOptions& Options = {});

// As many sheets as needed: sheet searches on the parts left over until all are placed or a sheet
// receives nothing. Each sheet search keeps time back for a final fill pass. A cancel raises
// ENestCancelled; with Options.OnCancel = KeepBestJob, a cancel after the first sheet returns the
// best job found by then, marked Cancelled.
void CalculateNest(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestRunHooks& Hooks = {}, const TNestImproveOptions& Options = {});

}  // namespace tess
