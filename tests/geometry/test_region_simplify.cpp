// Simplifying a region outward: far fewer nodes, all material still covered, the outline only a
// little outside it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uRegionSimplify.h"
#include "geometry/uTolerances.h"

using namespace tess;

namespace {

TPolygonD Circle(double CX, double CY, double R, int N, bool Clockwise = false) {
    TPolygonD P;
    P.Closed = true;
    for (int I = 0; I < N; ++I) {
        const double A = (Clockwise ? -2 : 2) * M_PI * I / N;
        P.Points.push_back({CX + R * std::cos(A), CY + R * std::sin(A)});
    }
    return P;
}

std::size_t NodeCount(const TPolygonRegion& R) {
    std::size_t N = 0;
    for (const auto& C : R.Contours) N += C.Polygon.Points.size();
    return N;
}

// Material of A outside B, in mm².
double Uncovered(const TPolygonRegion& A, const TPolygonRegion& B) { return RegionArea(RegionDifference(A, B)); }

// Checks the promise: every bit of material covered, nothing beyond Reach of it.
void ExpectCoversWithin(const TPolygonRegion& Material, const TPolygonRegion& Result, double Reach,
                        const std::string& What) {
    EXPECT_LE(Uncovered(Material, Result), GeometryAreaToleranceMM2) << What;
    EXPECT_LE(Uncovered(Result, OffsetRegion(Material, Reach, Reach / 100)), 1e-9) << What;
}

}  // namespace

TEST(SimplifyRegionOutward, ADenseRingBecomesFewNodesAndStillCoversItsMaterial) {
    const TPolygonRegion Ring = BuildRegion({Circle(100, 100, 80, 100000), Circle(100, 100, 30, 20000, true)});
    for (double Tolerance : {0.01, 0.5}) {
        const TPolygonRegion R = SimplifyRegionOutward(Ring, Tolerance);
        const std::string What = "tolerance " + std::to_string(Tolerance);
        ASSERT_EQ(R.Contours.size(), 2u) << What;
        EXPECT_LT(NodeCount(R), 4000u) << What;
        EXPECT_TRUE(R.Contours[1].IsHole) << What;
        ExpectCoversWithin(Ring, R, 3.0 * Tolerance, What);
    }
}

// Random star-shaped outlines with spikes and notches, some with a hole: the result always covers.
TEST(SimplifyRegionOutward, RandomOutlinesAreAlwaysCovered) {
    std::mt19937 Rng(13);
    std::uniform_real_distribution<double> Radius(20, 50), Tol(0.05, 2.0);
    for (int Round = 0; Round < 60; ++Round) {
        const int N = 50 + static_cast<int>(Rng() % 2000);
        TPolygonD Outer;
        Outer.Closed = true;
        for (int I = 0; I < N; ++I) {
            const double A = 2 * M_PI * I / N;
            const double R = (Rng() % 10 == 0) ? Radius(Rng) * 0.5 : Radius(Rng) * 0.1 + 45;
            Outer.Points.push_back({R * std::cos(A), R * std::sin(A)});
        }
        TPolygonArray Contours = {Outer};
        if (Round % 2 == 0) Contours.push_back(Circle(0, 0, 3 + Round % 5, 64, true));
        const TPolygonRegion Material = BuildRegion(Contours);
        const double Tolerance = Tol(Rng);
        const TPolygonRegion R = SimplifyRegionOutward(Material, Tolerance);
        ExpectCoversWithin(Material, R, 3.0 * Tolerance, "round " + std::to_string(Round));
        // A corner sharper than the mitre limit is squared off with two nodes.
        EXPECT_LE(NodeCount(R), 2 * NodeCount(Material)) << Round;
    }
}

TEST(SimplifyRegionOutward, AHoleNarrowerThanTheGrowthClosesAndBadTolerancesAreRefused) {
    const TPolygonRegion Slot = BuildRegion({Circle(0, 0, 10, 400), Circle(0, 0, 0.05, 32, true)});
    const TPolygonRegion R = SimplifyRegionOutward(Slot, 0.1);
    EXPECT_EQ(R.Contours.size(), 1u);
    ExpectCoversWithin(Slot, R, 0.3, "slot");

    EXPECT_TRUE(SimplifyRegionOutward(TPolygonRegion{}, 0.1).Contours.empty());
    for (double Bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(SimplifyRegionOutward(Slot, Bad), EGeometryError) << Bad;
}

TEST(SimplifyClosedContour, DroppedPointsStayWithinTheTolerance) {
    const TPolygonD C = Circle(0, 0, 50, 5000);
    const std::vector<TPointD> S = SimplifyClosedContour(C.Points, 0.05);
    ASSERT_GE(S.size(), 3u);
    EXPECT_LT(S.size(), 200u);
    EXPECT_EQ(S.front().X, C.Points.front().X);
    // Every input point lies within the tolerance of the simplified ring.
    for (const TPointD& P : C.Points) {
        double Best = 1e300;
        for (std::size_t I = 0; I < S.size(); ++I) Best = std::min(Best, SegmentDistance(P, P, S[I], S[(I + 1) % S.size()]));
        ASSERT_LE(Best, 0.05 + 1e-12);
    }
    // A triangle stays as it is.
    const std::vector<TPointD> T = {{0, 0}, {1, 0}, {0, 1}};
    EXPECT_EQ(SimplifyClosedContour(T, 10).size(), 3u);
}
