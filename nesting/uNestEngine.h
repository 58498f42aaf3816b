// The placement pass, the nesting driver over passes and sheets, and the audit of a result.
#pragma once

#include <vector>

#include "nesting/uNestContacts.h"
#include "nesting/uNestModels.h"

namespace tess {

// Process-wide switch for the one-line-per-search diagnostics of SearchNestSheet. Only the
// diagnostics runner turns it on; the engine never reads the command line itself.
void SetNestSearchDiagnostics(bool Enabled);
bool NestSearchDiagnostics();

// True when the boxes A and B are more than D apart along X or along Y.
bool BoundsApart(const TBoundsD& A, const TBoundsD& B, double D);

// Checks Result against the parts it was computed for; raises EGeometryError on the first fault.
void ValidateNestResult(const std::vector<TNestPart>& Parts, const TNestResult& Result);

// One greedy sweep over one sheet. Mode 0..6 selects ordering, candidate source and score;
// Cache serves the contact modes 4..6 (may be null otherwise); Variant > 0 seeds the pass from
// Previous with some of its placements removed; Refine keeps every placement of Previous and
// tries only its unplaced parts.
void CalculateNestPass(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                       const TNestCancel& Cancel, const TNestProgress& Progress, int Mode,
                       TNestContactCache* Cache, int Variant, const TNestResult& Previous,
                       const TNestStageNotify& Stage, bool FootprintMode, bool Refine);

// The search for one sheet: up to seven passes, footprint refinement once everything fits, and,
// with ReserveFill, a final fill pass on time kept back for it.
void SearchNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                     const TNestCancel& Cancel, const TNestProgress& Progress, const TNestStageNotify& Stage,
                     bool ReserveFill);

// One sheet without the fill reserve.
void CalculateNestSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                        const TNestCancel& Cancel = {}, const TNestProgress& Progress = {},
                        const TNestStageNotify& Stage = {});

// As many sheets as needed: sheet searches on the parts left over until all are placed or a sheet
// receives nothing.
void CalculateNest(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestCancel& Cancel = {}, const TNestProgress& Progress = {},
                   const TNestStageNotify& Stage = {});

// Value-returning forms of the two public entries, for callers that prefer them.
TNestResult CalculateNestSheet(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                               const TNestCancel& Cancel = {}, const TNestProgress& Progress = {},
                               const TNestStageNotify& Stage = {});
TNestResult CalculateNest(const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                          const TNestCancel& Cancel = {}, const TNestProgress& Progress = {},
                          const TNestStageNotify& Stage = {});

}  // namespace tess
