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

// The search for one sheet: up to seven passes, footprint refinement once everything fits, and,
// with ReserveFill, a final fill pass on time kept back for it. Parts with more than
// DenseContourVertexCount vertices are searched as their simplified covers; the result holds their
// exact outlines.
void SearchNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                     const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                     bool ReserveFill);
// The same with the improvement's options; it runs when Settings.Improve is set.
void SearchNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                     const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                     bool ReserveFill, const TNestImproveOptions& Options);

// One sheet without the fill reserve.
void CalculateNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                        const TNestCancel& Cancel = {}, const TNestProgress& Progress = {},
                        const TNestStageNotify& Stage = {});
void CalculateNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                        const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                        const TNestImproveOptions& Options);

// As many sheets as needed: sheet searches on the parts left over until all are placed or a sheet
// receives nothing. A cancel raises ENestCancelled; with Options.OnCancel = KeepBestJob, a cancel
// after the first sheet returns the best job found by then, marked Cancelled.
void CalculateNest(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestCancel& Cancel = {}, const TNestProgress& Progress = {},
                   const TNestStageNotify& Stage = {});
void CalculateNest(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                   const TNestImproveOptions& Options);

// Value-returning forms of the two public entries, for callers that prefer them.
TNestResult CalculateNestSheet(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                               const TNestCancel& Cancel = {}, const TNestProgress& Progress = {},
                               const TNestStageNotify& Stage = {});
TNestResult CalculateNest(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                          const TNestCancel& Cancel = {}, const TNestProgress& Progress = {},
                          const TNestStageNotify& Stage = {});

}  // namespace tess
