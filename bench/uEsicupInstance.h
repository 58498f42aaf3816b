// Strip-packing benchmark instances (the ESICUP data sets in their JSON form) and their translation
// into Tessarant parts and settings.
#pragma once

#include <string>
#include <vector>

#include "geometry/uGeometryTypes.h"
#include "nesting/uNestModels.h"

namespace tess::bench {

struct TEsicupItem {
    int Id = 0;
    int Demand = 0;
    std::vector<double> Orientations;  // degrees; empty means any angle
    std::vector<TPointD> Points;       // simple polygon, closing vertex removed
};

struct TEsicupInstance {
    std::string Name;
    double StripHeight = 0;  // the fixed side of the strip
    std::vector<TEsicupItem> Items;
};

// Reads one instance file; raises tess::Exception with the file name and the fault.
TEsicupInstance ReadEsicupInstance(const std::string& Path);

// The rotation step whose angles 0, step, 2 step, ... below 360 are exactly the orientations
// (360 for {0}); raises tess::Exception when no step produces them (or when any angle is allowed,
// which a fixed step cannot express).
double RotationStepFor(const std::vector<double>& Orientations);

// The one rotation step all items share; raises tess::Exception when they differ.
double EsicupRotationStep(const TEsicupInstance& Instance);

// One part per demanded copy, in item order, outline moved so that its box starts at (0, 0).
std::vector<TNestPart> EsicupParts(const TEsicupInstance& Instance);

// Sheet as wide as the strip and far longer than any layout needs, no gaps, contact candidates
// only, the instance's rotations.
TNestSettings EsicupSettings(const TEsicupInstance& Instance, double TimeLimitSeconds);

// Total area of all demanded copies.
double EsicupTotalArea(const TEsicupInstance& Instance);

}  // namespace tess::bench
