/*
 * Judges a finished layout outline by outline and then pair by pair, stopping at the first fault.
 * The first pass checks each outline against the strip, adds up area and used length and stores a
 * shrunken core with its box. The second pass compares those cores, so overlaps shallow enough to
 * vanish in the shrink are let through.
 */
#include "bench/uLayoutCheck.h"

#include <algorithm>
#include <cmath>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestModels.h"

namespace tess::bench {

namespace {

// Arc tolerance of the shrink, as a share of the slack: the rounded corners matter little here.
constexpr double ShrinkArcShare = 0.25;

// Strict comparisons keep boxes that merely touch apart, and an invalid box meets nothing.
bool BoxesMeet(const TBoundsD& A, const TBoundsD& B) {
    return A.Valid && B.Valid && A.MinX < B.MaxX && B.MinX < A.MaxX && A.MinY < B.MaxY && B.MinY < A.MaxY;
}

}  // namespace

TLayoutCheck CheckStripLayout(const std::vector<TPolygonD>& Outlines, double StripWidth, double EdgeSlack,
                              double OverlapSlack) {
    TLayoutCheck Result;
    const auto Fail = [&](const std::string& Fault) {
        // The result returned on a fault still carries the length and area gathered so far.
        Result.Valid = false;
        Result.Fault = Fault;
        return Result;
    };

    std::vector<TPolygonRegion> Cores;  // each outline shrunk by the overlap slack
    std::vector<TBoundsD> CoreBoxes;
    for (std::size_t K = 0; K < Outlines.size(); ++K) {
        TPolygonRegion Region;
        try {
            Region = BuildRegion({Outlines[K]});
        } catch (const EGeometryError& E) {
            return Fail("outline " + std::to_string(K) + " is not a valid region: " + E.Message());
        }
        const TBoundsD B = RegionBounds(Region);
        // The far end along Y is left open, since the length reached is a result and not a limit.
        if (!B.Valid || B.MinX < -EdgeSlack || B.MaxX > StripWidth + EdgeSlack || B.MinY < -EdgeSlack)
            return Fail("outline " + std::to_string(K) + " leaves the strip");
        Result.UsedLength = std::max(Result.UsedLength, B.MaxY);
        Result.PartArea += RegionArea(Region);
        Cores.push_back(OverlapSlack > 0 ? OffsetRegion(Region, -OverlapSlack, OverlapSlack * ShrinkArcShare) : Region);
        CoreBoxes.push_back(RegionBounds(Cores.back()));
    }
    for (std::size_t I = 0; I < Cores.size(); ++I)
        for (std::size_t J = I + 1; J < Cores.size(); ++J)
            if (BoxesMeet(CoreBoxes[I], CoreBoxes[J]) &&
                RegionsCollideExhaustive(Cores[I], Cores[J], 0, TContact::Allowed))
                return Fail("outlines " + std::to_string(I) + " and " + std::to_string(J) + " overlap");
    return Result;
}

}  // namespace tess::bench
