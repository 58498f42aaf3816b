// The improvement search that spends what is left of a sheet's time limit on a tighter layout.
//
// When every part of the sheet is placed it shortens the used length along the sheet's longer
// side (strip mode): it cuts the allowed length a little, lets the parts that no longer fit
// overlap, and separates them again; each success is a shorter layout. When parts are left over
// it tries to insert them one at a time, largest first, separating the others around the newcomer,
// and, turn about, to put a larger one in the place of a placed part picked at random, which is left
// over instead (fill mode), and then shortens what it placed. Every layout it keeps has passed the audit.
//
// It runs on the calling thread and, when the machine has more, on helper threads that search
// from other seeds and share the best layout found. Callbacks run only on the calling thread;
// helper threads are always joined before it returns or throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "nesting/uNestModels.h"

namespace tess {

// What the improvement has reached so far, reported on the calling thread.
struct TNestImproveStatus {
    bool StripMode = true;      // shortening (true) or filling (false)
    double UsedLength = 0.0;    // far edge of the best layout along the sheet's longer side (mm)
    double UsagePercent = 0.0;  // placed area of the best layout / sheet area
    std::int32_t Placed = 0;
    std::int32_t Total = 0;
};
using TNestImproveReport = std::function<void(const TNestImproveStatus& Status)>;
// One diagnostic line of the sheet search, without its line end (the job replay's log).
using TNestSearchLog = std::function<void(const std::string& Line)>;

struct TNestImproveFigures;

// What a cancel leaves of a multi-sheet run.
enum class TNestCancelOutcome {
    Raise,        // ENestCancelled, and the caller keeps nothing
    KeepBestJob,  // once a sheet is searched: the best job found so far, marked Cancelled
};

struct TNestImproveOptions {
    int Threads = 0;              // 0: every hardware thread
    std::uint64_t Seed = 1;
    // Above 0: stop after this many item moves instead of at the deadline, on one thread, so that
    // a seeded run is reproducible (tests).
    std::int64_t MoveBudget = 0;
    TNestImproveReport Report;
    // When set, every improvement run adds its figures here (benchmarks, diagnostics).
    TNestImproveFigures* Figures = nullptr;
    // With the improvement on, a job of several sheets then moves parts between its sheets (see
    // uNestJob); off, the sheets stay as the sheet searches left them (benchmarks compare both).
    bool MoveBetweenSheets = true;
    // When set, the sheet search reports each of its passes here: "Search N: placed/total; seconds
    // S.SSS", and "NFP templates: T; pairs: P" after a pass that used a contact cache.
    TNestSearchLog SearchLog;
    // A cancel during the first sheet's search always raises. After it, KeepBestJob returns the
    // sheets searched so far with the other parts unplaced, or, in the job step, the best job the
    // step has found.
    TNestCancelOutcome OnCancel = TNestCancelOutcome::Raise;
    // A sheet that leaves parts over ends its search when its fill mode ends, without shortening
    // what it placed (the job step, whose later sheets take those parts, uses the time better).
    bool StopAfterFill = false;
    // A sheet whose search places every part ends it after this share of its time. The job step
    // sets it below 1 for a last sheet, which it goes on shortening and exchanging parts with.
    double AllPlacedShare = 1.0;
};

// What improvement runs did, summed over their threads.
struct TNestImproveFigures {
    std::int64_t Evaluations = 0;
    std::int64_t Moves = 0;
    std::int32_t Separations = 0;
    std::int32_t SeparationsWon = 0;
    std::int32_t AuditRejections = 0;
    std::int32_t Restarts = 0;  // separations from scattered items after a stall
    std::int32_t Swaps = 0;     // fill mode: larger parts left over that took a placed one's place
    double Seconds = 0.0;
};

// Improves Sheet, a valid one-sheet result over Parts, for at most Seconds. Progress goes to
// Options.Report (its best so far) and Stage (nsImprove at the start, nsVerify before the final
// audit); Cancel is asked between item moves, at most every 20 ms. Sheet is replaced only by an
// audited layout that is better: more part area placed, or the same parts in a shorter length.
// Raises ENestCancelled when Cancel asks to stop.
void ImproveNestSheet(TNestResult& Sheet, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                      const TNestCancel& Cancel, const TNestStageNotify& Stage,
                      double Seconds, const TNestImproveOptions& Options);

// Length axis of a sheet: its longer side (Y when the sides are equal).
int SheetLengthAxis(const TNestSettings& Settings);

}  // namespace tess
