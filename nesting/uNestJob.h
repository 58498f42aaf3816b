// The job as a whole: what makes one multi-sheet result better than another, and the improvement
// that moves parts between sheets.
//
// What a shop pays for is the sheets it starts and the offcut it keeps. A job is therefore judged,
// in this order, by the parts it places (more), the sheets it uses (fewer), the used length of its
// last sheet along the sheet's longer side (shorter: the offcut is one full-width piece), and the
// mean usage of the sheets before the last (higher).
#pragma once

#include <cstdint>
#include <vector>

#include "nesting/uNestImprove.h"
#include "nesting/uNestModels.h"

namespace tess {

struct TNestJobObjective {
    std::int32_t Placed = 0;
    std::int32_t SheetCount = 0;
    double LastSheetLength = 0.0;            // far edge of the last sheet's parts along the longer side (mm)
    double SheetLength = 0.0;                // the sheet's longer side (mm)
    std::vector<double> SheetUsagePercent;   // placed area / sheet area, per sheet
    double EarlierUsagePercent = 0.0;        // mean of SheetUsagePercent over the sheets before the last
};

TNestJobObjective MeasureNestJob(const TNestResult& Result);

// True when A is the better job by the order above; lengths and usages within the position
// tolerance count as equal.
bool BetterNestJob(const TNestJobObjective& A, const TNestJobObjective& B);

// Moves parts of Job, a valid result over Parts on two or more sheets, between its sheets for at
// most Seconds. Each earlier sheet in turn, the first first, has its own parts pushed together
// along its length (strip mode), which opens a full-width band at its far end, and takes what fits
// there and in its gaps of the parts on the sheets after it (a gap-filling pass, repeated while it
// moves parts; then the fill mode of the improvement, where a part the sheet gives up for a larger
// one moves to the last sheet when it fits there). A sheet the step empties is dropped. The
// earlier sheet that holds the least area is then searched again from an empty sheet over its parts
// and the last sheet's; when it holds more, the parts it leaves make a new last sheet. The parts
// that reach furthest along the last sheet are then offered in exchange to each earlier sheet: the
// parts there that stand where such a part's box fits with the least area come off, the part goes
// in, the fill mode puts back what it can of them and the rest go to the last sheet. Each such
// change is kept when the job gets better; a few whose last sheets could get much shorter than the
// job's are kept aside. Last, the job's last sheet and those of the exchanges kept aside share the time
// that is left, each shortened in strip mode, and the best job wins. Job is replaced only by an
// audited job that BetterNestJob prefers. When Cancel asks to stop it raises ENestCancelled, or, with
// Options.OnCancel = KeepBestJob, keeps the best audited job found by then and marks Job Cancelled.
void ImproveNestJob(TNestResult& Job, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                    const TNestCancel& Cancel, const TNestStageNotify& Stage, double Seconds,
                    const TNestImproveOptions& Options);

}  // namespace tess
