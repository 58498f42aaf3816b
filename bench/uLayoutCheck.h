// An independent check of a strip layout with Tessarant's own geometry: every outline a valid
// region, inside the strip, and no two overlapping by more than a given depth.
#pragma once

#include <string>
#include <vector>

#include "geometry/uGeometryTypes.h"

namespace tess::bench {

struct TLayoutCheck {
    bool Valid = true;
    std::string Fault;     // the first fault found, empty when valid
    double UsedLength = 0;  // largest Y of all outlines (the strip starts at Y = 0)
    double PartArea = 0;    // sum of the outlines' areas
};

// StripWidth: the fixed side along X. EdgeSlack: how far an outline may cross the strip's edges.
// OverlapSlack: the depth by which two outlines may overlap before that counts as a fault (a peer
// working on an integer grid may leave touching parts overlapping by a grid step); 0 means any
// overlap of positive area.
TLayoutCheck CheckStripLayout(const std::vector<TPolygonD>& Outlines, double StripWidth, double EdgeSlack,
                              double OverlapSlack);

}  // namespace tess::bench
