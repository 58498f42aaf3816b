// The benchmark's peer: the same strip-packing instance nested with libnest2d (NFP placer, first-fit
// selection), its layout returned in the instance's own units for an independent check.
#pragma once

#include <string>
#include <vector>

#include "bench/uEsicupInstance.h"
#include "geometry/uGeometryTypes.h"

namespace tess::bench {

// How the peer scores a candidate position.
enum TPeerObjective {
    poLibraryDefault,  // the library's own fitting function (pulls parts to the bin centre), pile aligned bottom-left
    poStripLength      // length of the pile's box along the strip first, then the part's height in it
};

// What the peer is given to place. Its no-fit polygons are correct for convex shapes only (the
// packaged build has no concave implementation), so concave outlines come back overlapping;
// the usual way to use it is to place the convex hulls and put each outline inside its hull.
enum TPeerShapes {
    psConvexHull,  // place the hulls; outlines follow their hull's rotation and translation
    psOutline      // place the outlines themselves (overlaps expected for concave parts)
};

struct TPeerOptions {
    TPeerObjective Objective = poStripLength;
    TPeerShapes Shapes = psConvexHull;
    double Accuracy = 1.0;         // the placer's quality slider, 0 (fast) .. 1 (most thorough)
    double TimeLimitSeconds = 0;   // 0 = run to the end; otherwise the run is stopped after this long
    bool Parallel = false;         // the placer's own threads; off so both sides use one core
};

struct TPeerLayout {
    std::vector<TPolygonD> Placed;  // outlines of the parts in the first bin, strip frame, instance units
    std::vector<double> AnglesDeg;  // rotation of each placed outline
    int TotalCount = 0;
    int BinCount = 0;               // bins the peer opened (more than one means a part did not fit the strip)
    double Seconds = 0;
    bool Stopped = false;           // the time limit stopped the run
};

// Bin: the strip's width by StripLength; coordinates are scaled to an integer grid of GridPerStrip
// steps across the strip and back again.
TPeerLayout RunPeerNest(const TEsicupInstance& Instance, double StripLength, const TPeerOptions& Options);

std::string PeerObjectiveName(TPeerObjective Objective);
std::string PeerShapesName(TPeerShapes Shapes);

}  // namespace tess::bench
