// The fast fill of one sheet, for jobs of many parts: the cost of placing one more part does not
// grow with the number already on the sheet.
//
// The sheet's free space is kept as a raster of cells: a cell is taken once placed material reaches
// into it. Each part at each angle has a mask of the cells its material, grown by the spacing it
// needs, may reach; a position whose mask meets no taken cell is clear of every placed part by at
// least that spacing. Rows of cells are bit sets, so one position test is a few word operations and
// a whole row of positions is tested at once. The parts go in, largest first, at the lowest free
// position along the sheet's length (then the lowest across it); each position the raster offers
// is confirmed by the exact collision test against the placed parts near it (a bucket grid of their
// boxes) and then slid closer to its neighbours by the same exact test, so the layout keeps no more
// than the spacing the audit requires. "Lowest" is the middle of the part's box along the length. The result passes the audit like every pass's.
#pragma once

#include <vector>

#include "nesting/uNestModels.h"

namespace tess {

// A sheet search over more parts than this fills the sheet with the fast fill instead of the
// passes, whose cost per part grows with the parts already placed; the job step fills gaps with it
// on such sheets too.
inline constexpr std::size_t FastFillPartCount = 300;

// The order in which the parts go in: the largest area first, or the largest smaller side first.
enum TFastFillOrder { ffLargestArea, ffLargestSmallerSide };

// Fills one sheet with the parts of Parts not in Keep's placements, in at most Seconds. Keep may
// be null (an empty sheet) or a valid one-sheet result over Parts whose placements are kept as
// they are and whose Unplaced parts are placed into the space left. Every part is tried once;
// those that find no room stay in Result.Unplaced. Cancel is asked between parts; Progress
// reports parts done of the parts to place. Raises ENestCancelled on a cancel.
void FastFillSheet(TNestResult& Result, const std::vector<TNestPart>& Parts, const TNestSettings& Settings,
                   const TNestCancel& Cancel, const TNestProgress& Progress, const TNestResult* Keep,
                   double Seconds, TFastFillOrder Order = ffLargestArea);

}  // namespace tess
