#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/uContourRepair.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uPolygonValidation.h"

using namespace tess;

// What repair takes from a closed outline with a 0.1 mm defect size: small loops and spikes go, a real
// crossing stays (and is found where it is), whatever the number of nodes around it.
TEST(ContourRepair, SmallLoopsAndSpikesGoARealCrossingStays) {
    struct TCase {
        const char* What;
        std::vector<TPointD> Points;
        bool Crossing;        // still crosses itself after the repair
        double Area;          // of the repaired outline when it no longer crosses
        TPointD Where;        // the crossing found when it does
    };
    const std::vector<TCase> Cases = {
        {"a burn loop of 0.1 mm at an inside corner",
         {{0, 0}, {40, 0}, {40, 20}, {19.9, 20}, {19.9, 19.9}, {20, 19.9}, {20, 40}, {0, 40}}, false, 1200, {}},
        {"a spike of 0.7 mm out and back", {{0, 0}, {40, 0}, {40, 20}, {40.7, 20}, {40, 20}, {40, 40}, {0, 40}}, false, 1600, {}},
        {"a loop of 0.3 mm at the same corner",
         {{0, 0}, {40, 0}, {40, 20}, {19.7, 20}, {19.7, 19.7}, {20, 19.7}, {20, 40}, {0, 40}}, true, 0, {20, 20}},
        // Four nodes: each lobe is one node and one crossing; the lobes are 20 mm across.
        {"a figure-eight", {{10, 10}, {50, 40}, {50, 10}, {10, 40}}, true, 0, {30, 25}},
        {"a figure-eight with a node more", {{10, 10}, {50, 40}, {50, 10}, {10, 40}, {10, 25}}, true, 0, {30, 25}},
    };
    for (const TCase& C : Cases) {
        const TContourRepair R = RepairContour(MakePolygon(C.Points, true), 0.05, 0.1);
        TPointD Where;
        ASSERT_EQ(FindSelfCrossing(R.Contour, Where), C.Crossing) << C.What;
        if (C.Crossing) {
            EXPECT_NEAR(Where.X, C.Where.X, 1e-9) << C.What;
            EXPECT_NEAR(Where.Y, C.Where.Y, 1e-9) << C.What;
            EXPECT_NEAR(std::fabs(PolygonSignedArea(R.Contour)), std::fabs(PolygonSignedArea(MakePolygon(C.Points, true))), 1e-9)
                << C.What << ": nothing of a real crossing is cut away";
        } else {
            EXPECT_GT(R.Removed, 0) << C.What;
            EXPECT_NEAR(std::fabs(PolygonSignedArea(ValidateContour(R.Contour))), C.Area, 0.02) << C.What;
        }
    }
}

// The region a figure-eight's fill rule draws is its two lobes; where they touch they are kept apart by
// a hair, so the region is one valid part of two outlines under either rule.
TEST(ContourRepair, AFigureEightsFillRuleRegionIsItsTwoLobes) {
    const TPolygonD Eight = MakePolygon({{10, 10}, {50, 40}, {50, 10}, {10, 40}}, true);
    for (const bool NonZero : {true, false}) {
        const TPolygonRegion R = FillRuleRegion({Eight}, NonZero);
        ASSERT_EQ(R.Contours.size(), 2u) << NonZero;
        EXPECT_NEAR(RegionArea(R), 600, 0.05) << NonZero;
        for (const TPolygonContour& C : R.Contours) EXPECT_FALSE(C.IsHole) << NonZero;
    }
}
