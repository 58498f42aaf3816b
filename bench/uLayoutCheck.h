// An independent check of a strip layout with Tessarant's own geometry: every outline a valid
// region, inside the strip, and no two overlapping by more than a given depth.
#pragma once

#include <string>
#include <vector>

#include "geometry/uNestTypes.h"

namespace tess::bench {

struct TLayoutCheck {
    bool Valid = true;
    std::string Fault;     // the first fault found, empty when valid
    double UsedLength = 0;  // largest Y of all outlines (the strip starts at Y = 0)
    double PartArea = 0;    // sum of the outlines' areas
};

// StripWidth: the fixed side along X. Slack: the depth by which outlines may cross the strip's
// edges or each other before that counts as a fault (a peer working on an integer grid may leave
// touching parts overlapping by a grid step).
TLayoutCheck CheckStripLayout(const std::vector<TPolygonD>& Outlines, double StripWidth, double Slack);

}  // namespace tess::bench
