// Inscribed circles: inside the material, clear of holes, largest first, spread over the shape.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/uInscribedCircles.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"

using namespace tess;

namespace {

// Passes true for Closed, so the lists below give every corner once and the side back to the first
// corner is implied.
TPolygonD Poly(std::vector<TPointD> P) { return MakePolygon(P, true); }

struct TCase {
    const char* Name;
    TPolygonArray Polygons;
    // The L shape's value comes from a centre (r, r) touching both outer sides and the inner
    // corner (10, 10): (10 - r) * sqrt(2) = r gives about 5.86. The 30-40-50 triangle gives (30 +
    // 40 - 50) / 2 = 10.
    double FirstRadius;  // expected radius of the first circle (the pole's clearance)
};

}  // namespace

TEST(InscribedCircles, StayInsideTheMaterialAndStartAtThePole) {
    const std::vector<TCase> Cases = {
        {"square", {Poly({MakePointD(0, 0), MakePointD(10, 0), MakePointD(10, 10), MakePointD(0, 10)})}, 5.0},
        {"long bar", {Poly({MakePointD(0, 0), MakePointD(100, 0), MakePointD(100, 4), MakePointD(0, 4)})}, 2.0},
        {"frame", {Poly({MakePointD(0, 0), MakePointD(30, 0), MakePointD(30, 30), MakePointD(0, 30)}),
                   Poly({MakePointD(6, 6), MakePointD(24, 6), MakePointD(24, 24), MakePointD(6, 24)})},
         // in a corner, as far from the two outer sides as from the hole's corner
         6 * std::sqrt(2.0) / (1 + std::sqrt(2.0))},
        {"L shape", {Poly({MakePointD(0, 0), MakePointD(40, 0), MakePointD(40, 10), MakePointD(10, 10), MakePointD(10, 40), MakePointD(0, 40)})},
         10 * std::sqrt(2.0) / (1 + std::sqrt(2.0))},
        {"triangle", {Poly({MakePointD(0, 0), MakePointD(30, 0), MakePointD(0, 40)})}, 10.0},
    };
    for (const TCase& C : Cases) {
        const TPolygonRegion Region = BuildRegion(C.Polygons);
        // At most 12 circles, none smaller than a tenth of the first; the radius check in the loop
        // below holds the result to that ratio.
        const auto Circles = InscribedCircles(Region, 12, 0.1);
        ASSERT_FALSE(Circles.empty()) << C.Name;
        // The search is approximate, so the slack grows with the radius: 0.06 for the square, 0.03
        // for the bar.
        EXPECT_NEAR(Circles.front().R, C.FirstRadius, 0.01 * C.FirstRadius + 0.01) << C.Name;
        for (std::size_t I = 0; I < Circles.size(); ++I) {
            const TCircle& K = Circles[I];
            EXPECT_EQ(PointInRegion(K.C, Region), plInside) << C.Name;
            EXPECT_LE(K.R, SignedBoundaryDistance(K.C, Region)) << C.Name;  // never reaches out
            if (I > 0) {
                // Largest first, within the search's precision.
                EXPECT_LE(K.R, Circles[I - 1].R + 0.01 * Circles.front().R) << C.Name;
                EXPECT_GE(K.R, 0.1 * Circles.front().R) << C.Name;
                for (std::size_t J = 0; J < I; ++J)  // no centre inside an earlier circle
                    EXPECT_GT(std::hypot(K.C.X - Circles[J].C.X, K.C.Y - Circles[J].C.Y), Circles[J].R) << C.Name;
            }
        }
    }
}

TEST(InscribedCircles, SpreadAlongALongShapeAndHandleEmptyInput) {
    const TPolygonRegion Bar = BuildRegion({Poly({MakePointD(0, 0), MakePointD(100, 0), MakePointD(100, 4), MakePointD(0, 4)})});
    const auto Circles = InscribedCircles(Bar, 12, 0.5);
    // With radii of at least 1 in a bar 100 long there is room for many more centres, so the limit
    // of 12 is what ends the search.
    ASSERT_EQ(Circles.size(), 12u);
    // Both start beyond the bar on the wrong side, so the first circle replaces them.
    double Lo = 1e9, Hi = -1e9;
    for (const auto& C : Circles) {
        Lo = std::min(Lo, C.C.X);
        Hi = std::max(Hi, C.C.X);
    }
    // Twelve centres packed just over one radius (2 mm) apart would span about 22 mm, so passing
    // 40 needs real spreading.
    EXPECT_GT(Hi - Lo, 40.0);
    EXPECT_TRUE(InscribedCircles(TPolygonRegion(), 12, 0.1).empty());
    // The sign tells the side: negative outside the material, positive inside.
    EXPECT_LT(SignedBoundaryDistance(MakePointD(-1, 2), Bar), 0.0);
    // The nearest side wins: the bottom is 1 mm away, the top 3 mm.
    EXPECT_NEAR(SignedBoundaryDistance(MakePointD(50, 1), Bar), 1.0, 1e-12);
}
