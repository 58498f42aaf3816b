#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/uOutlineChaining.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"

using namespace tess;

namespace {

TOutlinePiece Line(double X1, double Y1, double X2, double Y2) { return {MakePolygon({{X1, Y1}, {X2, Y2}}, false)}; }

TOutlinePiece Square(double X, double Y, double S) {
    return {MakePolygon({{X, Y}, {X + S, Y}, {X + S, Y + S}, {X, Y + S}}, true)};
}

// A half circle from (X0, Y) to (X1, Y) through the upper side, as points.
TOutlinePiece HalfCircle(double X0, double X1, double Y, bool Upper) {
    std::vector<TPointD> P;
    const double C = (X0 + X1) / 2, R = std::fabs(X1 - X0) / 2;
    for (int I = 0; I <= 32; ++I) {
        const double T = M_PI * I / 32;
        const double X = X0 < X1 ? C - R * std::cos(T) : C + R * std::cos(T);
        P.push_back({X, Upper ? Y + R * std::sin(T) : Y - R * std::sin(T)});
    }
    return {MakePolygon(P, false)};
}

// A 10 x 10 square of four lines.
std::vector<TOutlinePiece> SquareOfLines() {
    return {Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 10, 0, 10), Line(0, 10, 0, 0)};
}

}  // namespace

TEST(OutlineChaining, GapsAroundTheJoinTolerance) {
    struct TCase {
        double Gap;
        int Contours;
        int Open;
    };
    // The gap is measured along both axes, so a corner's ends are Gap * sqrt(2) apart when both move.
    const TCase Cases[] = {
        {0.0, 1, 0},
        {0.0099 / std::sqrt(2.0), 1, 0},  // just inside: joined
        {0.0101 / std::sqrt(2.0), 0, 2},  // just outside: the moved line alone, the other three chained
        {0.5, 0, 2},
    };
    for (const TCase& C : Cases) {
        // The right side moves by (g, g) at its start and (g, -g) at its end.
        std::vector<TOutlinePiece> P = SquareOfLines();
        P[1] = Line(10 + C.Gap, C.Gap, 10 + C.Gap, 10 - C.Gap);
        const TChainResult R = ChainOutlines(P, DefaultJoinToleranceMM);
        EXPECT_EQ(static_cast<int>(R.Contours.size()), C.Contours) << "gap " << C.Gap;
        EXPECT_EQ(static_cast<int>(R.OpenChains.size()), C.Open) << "gap " << C.Gap;
        EXPECT_TRUE(R.Junctions.empty());
        if (C.Contours == 1) {
            EXPECT_EQ(R.Contours[0].Pieces.size(), 4u);
            EXPECT_NEAR(std::fabs(PolygonSignedArea(R.Contours[0].Path)), 100.0, 0.5);
        }
        if (C.Open == 2) {
            // Walked from one dangling end to the other: (10, 10) to (10, 0) through three lines.
            EXPECT_EQ(R.OpenChains[0].Pieces.size() + R.OpenChains[1].Pieces.size(), 4u);
            for (const TOutlineChain& Chain : R.OpenChains)
                if (Chain.Pieces.size() == 3) {
                    EXPECT_EQ(Chain.Path.Points.size(), 4u);
                }
        }
    }
}

TEST(OutlineChaining, PiecesInAnyDirectionCloseAndKeepTheirOrientation) {
    // A slot: two straight sides and two half circles, the pieces drawn in mixed directions.
    std::vector<TOutlinePiece> P = {Line(0, 0, 20, 0), Line(0, 10, 20, 10), HalfCircle(20, 20, 0, true),
                                    HalfCircle(0, 0, 0, true)};
    // Right cap from (20, 0) up to (20, 10); left cap from (0, 10) down to (0, 0).
    std::vector<TPointD> Right, Left;
    for (int I = 0; I <= 32; ++I) {
        const double T = -M_PI / 2 + M_PI * I / 32;
        Right.push_back({20 + 5 * std::cos(T), 5 + 5 * std::sin(T)});
        Left.push_back({0 - 5 * std::cos(T), 5 - 5 * std::sin(T)});
    }
    P[2] = {MakePolygon(Right, false)};
    P[3] = {MakePolygon(Left, false)};
    const TChainResult R = ChainOutlines(P, DefaultJoinToleranceMM);
    ASSERT_EQ(R.Contours.size(), 1u);
    const TOutlineChain& C = R.Contours[0];
    ASSERT_EQ(C.Pieces.size(), 4u);
    EXPECT_NEAR(std::fabs(PolygonSignedArea(C.Path)), 200 + M_PI * 25, 0.2);
    // Exactly one of the two straight sides is walked backwards: they are drawn in the same direction.
    int Reversed = 0;
    for (std::size_t I = 0; I < C.Pieces.size(); ++I)
        if (C.Pieces[I] < 2 && C.Reversed[I]) ++Reversed;
    EXPECT_EQ(Reversed, 1);
}

TEST(OutlineChaining, ThreeEndsAtOnePointAreRefused) {
    const std::vector<TOutlinePiece> P = {Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 0.005, 20, 5),
                                          Line(10, 10, 0, 0)};
    const TChainResult R = ChainOutlines(P, DefaultJoinToleranceMM);
    ASSERT_EQ(R.Junctions.size(), 1u);
    EXPECT_EQ(R.Junctions[0].Pieces, (std::vector<int>{0, 1, 2}));
    EXPECT_NEAR(R.Junctions[0].Point.X, 10, 0.01);
    EXPECT_TRUE(R.Contours.empty());
    EXPECT_TRUE(R.OpenChains.empty());
}

TEST(OutlineChaining, TJunctionStemStaysOpenAndTravelsWithThePart) {
    // A stem from the middle of the bottom edge into the square: its end lies on an edge, not on an end.
    const std::vector<TOutlinePiece> P = {Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 10, 0, 10),
                                          Line(0, 10, 0, 0), Line(5, 0, 5, 4)};
    const TChainResult R = ChainOutlines(P, DefaultJoinToleranceMM);
    ASSERT_TRUE(R.Junctions.empty());
    ASSERT_EQ(R.Contours.size(), 1u);
    ASSERT_EQ(R.OpenChains.size(), 1u);
    EXPECT_EQ(R.OpenChains[0].Pieces, std::vector<int>{4});
    const TContainmentResult N = NestOutlines({R.Contours[0].Path}, {R.OpenChains[0].Path});
    ASSERT_EQ(N.Parts.size(), 1u);
    EXPECT_EQ(N.PathOwner, std::vector<int>{0});
}

TEST(OutlineChaining, DuplicateLinesAreRemovedAndReported) {
    std::vector<TOutlinePiece> P = {Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 10, 0, 10), Line(0, 10, 0, 0),
                                    Line(10, 0, 0, 0),         // the bottom again, reversed
                                    Line(10, 2, 10, 8),        // lies on the right side
                                    Line(0, 10.004, 10, 10.004)};  // the top again, within the tolerance
    const TChainResult R = ChainOutlines(P, DefaultJoinToleranceMM);
    ASSERT_TRUE(R.Junctions.empty());
    ASSERT_EQ(R.Duplicates.size(), 3u);
    std::vector<std::pair<int, int>> Pairs;
    for (std::size_t I = 0; I < R.Duplicates.size(); ++I) Pairs.push_back({R.Duplicates[I], R.DuplicateOf[I]});
    std::sort(Pairs.begin(), Pairs.end());
    EXPECT_EQ(Pairs, (std::vector<std::pair<int, int>>{{4, 0}, {5, 1}, {6, 2}}));
    ASSERT_EQ(R.Contours.size(), 1u);
    EXPECT_TRUE(R.OpenChains.empty());
    EXPECT_NEAR(std::fabs(PolygonSignedArea(R.Contours[0].Path)), 100.0, 1e-9);

    // Two closed circles drawn on top of each other are one.
    const TChainResult C = ChainOutlines({Square(0, 0, 5), Square(0, 0, 5)}, DefaultJoinToleranceMM);
    EXPECT_EQ(C.Duplicates, std::vector<int>{1});
    EXPECT_EQ(C.Contours.size(), 1u);
}

TEST(OutlineChaining, IslandInAHoleInAPartIsAPartOfItsOwn) {
    const std::vector<TPolygonD> Contours = {Square(30, 30, 40).Path, Square(0, 0, 100).Path, Square(45, 45, 10).Path,
                                             Square(5, 5, 10).Path};
    const std::vector<TPolygonD> Open = {
        MakePolygon({{2, 50}, {2, 80}}, false),    // engraving on the plate
        MakePolygon({{35, 35}, {40, 40}}, false),  // in the hole, not on the island
        MakePolygon({{46, 50}, {54, 50}}, false),  // on the island
        MakePolygon({{90, 50}, {110, 50}}, false), // leaves the plate
        MakePolygon({{6, 10}, {25, 10}}, false),   // from the second hole onto the plate
    };
    const TContainmentResult N = NestOutlines(Contours, Open);
    ASSERT_TRUE(N.Crossings.empty());
    EXPECT_EQ(N.Depth, (std::vector<int>{1, 0, 2, 1}));
    ASSERT_EQ(N.Parts.size(), 2u);
    EXPECT_EQ(N.Parts[0].Outline, 1);
    std::vector<int> Holes = N.Parts[0].Holes;
    std::sort(Holes.begin(), Holes.end());
    EXPECT_EQ(Holes, (std::vector<int>{0, 3}));
    EXPECT_EQ(N.Parts[1].Outline, 2);
    EXPECT_TRUE(N.Parts[1].Holes.empty());
    EXPECT_EQ(N.PathOwner, (std::vector<int>{0, -1, 1, -1, -1}));
}

TEST(OutlineChaining, CrossingContoursAreReported) {
    // A plus sign: no corner of either rectangle lies inside the other.
    const std::vector<TPolygonD> Plus = {MakePolygon({{0, 4}, {10, 4}, {10, 6}, {0, 6}}, true),
                                         MakePolygon({{4, 0}, {6, 0}, {6, 10}, {4, 10}}, true)};
    EXPECT_EQ(NestOutlines(Plus, {}).Crossings.size(), 1u);
    EXPECT_TRUE(NestOutlines(Plus, {}).Parts.empty());
    // A hole poking out of its plate.
    const std::vector<TPolygonD> Poke = {Square(0, 0, 10).Path, Square(8, 2, 4).Path};
    const TContainmentResult N = NestOutlines(Poke, {});
    ASSERT_EQ(N.Crossings.size(), 1u);
    EXPECT_EQ(N.Crossings[0].A, 1);
    EXPECT_EQ(N.Crossings[0].B, 0);
}

TEST(OutlineChaining, RefusesABadTolerance) {
    EXPECT_THROW(ChainOutlines({}, -1.0), EGeometryError);
    EXPECT_THROW(ChainOutlines({}, NAN), EGeometryError);
}

// Shapes drawn on their own: which of them are holes of which part.
TEST(OutlineChaining, ShapesDrawnOverAPartAreItsHoles) {
    auto Shape = [](std::vector<TPolygonD> Contours) { return BuildRegion(Contours); };
    const TPolygonD Plate = Square(0, 0, 100).Path;
    struct TCase {
        const char* Name;
        std::vector<TPolygonRegion> Shapes;
        std::vector<int> Owners;
    };
    const std::vector<TCase> Cases = {
        {"a circle on a plate", {Shape({Plate}), Shape({Square(20, 20, 10).Path})}, {-1, 0}},
        {"listed hole first", {Shape({Square(20, 20, 10).Path}), Shape({Plate})}, {1, -1}},
        {"an island in the drawn hole is a part",
         {Shape({Plate}), Shape({Square(20, 20, 40).Path}), Shape({Square(30, 30, 10).Path})},
         {-1, 0, -1}},
        {"a hole of the island is the island's",
         {Shape({Plate}), Shape({Square(20, 20, 40).Path}), Shape({Square(30, 30, 20).Path}),
          Shape({Square(35, 35, 5).Path})},
         {-1, 0, -1, 2}},
        {"a shape in the plate's own hole is a part",
         {Shape({Plate, Square(10, 10, 50).Path}), Shape({Square(20, 20, 10).Path})},
         {-1, -1}},
        {"a shape over the plate's own hole is a part",
         {Shape({Plate, Square(20, 20, 10).Path}), Shape({Square(10, 10, 40).Path})},
         {-1, -1}},
        {"a shape across the plate's edge is a part", {Shape({Plate}), Shape({Square(90, 40, 20).Path})}, {-1, -1}},
        {"the same outline twice is two parts", {Shape({Plate}), Shape({Plate})}, {-1, -1}},
        {"each plate keeps its own holes",
         {Shape({Plate}), Shape({Square(200, 0, 50).Path}), Shape({Square(210, 10, 5).Path}),
          Shape({Square(5, 5, 5).Path})},
         {-1, -1, 1, 0}},
    };
    for (const TCase& C : Cases) EXPECT_EQ(HoleShapeOwners(C.Shapes), C.Owners) << C.Name;
}
