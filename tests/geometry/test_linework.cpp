#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/uHoleShapes.h"
#include "geometry/uLinework.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"

using namespace tess;

namespace {

TLinePiece Line(double X1, double Y1, double X2, double Y2) { return {MakePolygon({{X1, Y1}, {X2, Y2}}, false)}; }

TLinePiece Square(double X, double Y, double S) {
    return {MakePolygon({{X, Y}, {X + S, Y}, {X + S, Y + S}, {X, Y + S}}, true)};
}

// A 10 x 10 square of four lines.
std::vector<TLinePiece> SquareOfLines() {
    return {Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 10, 0, 10), Line(0, 10, 0, 0)};
}

TLineworkResult Build(const std::vector<TLinePiece>& P, double Join = DefaultJoinToleranceMM, double Defect = 0.1) {
    TLineworkOptions O;
    O.JoinTolerance = Join;
    O.DefectSize = Defect;
    return BuildLinework(P, O);
}

double PartArea(const TLineworkResult& R, std::size_t I) { return RegionArea(R.Parts[I].Region); }

std::vector<int> Sorted(std::vector<int> V) {
    std::sort(V.begin(), V.end());
    return V;
}

}  // namespace

TEST(Linework, GapsAroundTheJoinTolerance) {
    struct TCase {
        double Gap;
        int Parts;
    };
    // The right side moves by (g, g) at its start and (g, -g) at its end, so each corner's ends are
    // Gap * sqrt(2) apart.
    const TCase Cases[] = {
        {0.0, 1},
        {0.0099 / std::sqrt(2.0), 1},  // just inside: joined
        {0.0101 / std::sqrt(2.0), 0},  // just outside: every piece left out
        {0.5, 0},
    };
    for (const TCase& C : Cases) {
        std::vector<TLinePiece> P = SquareOfLines();
        P[1] = Line(10 + C.Gap, C.Gap, 10 + C.Gap, 10 - C.Gap);
        const TLineworkResult R = Build(P);
        ASSERT_EQ(static_cast<int>(R.Parts.size()), C.Parts) << "gap " << C.Gap;
        if (C.Parts == 1) {
            EXPECT_EQ(Sorted(R.Parts[0].Boundary), (std::vector<int>{0, 1, 2, 3}));
            EXPECT_NEAR(PartArea(R, 0), 100.0, 0.5);
            EXPECT_FALSE(R.Parts[0].SharesPieces);
        } else {
            EXPECT_EQ(R.LeftOut.size(), 4u) << "gap " << C.Gap;
        }
    }
}

TEST(Linework, OutlinesDrawnAsSeparateSegmentsOrSubpathsClose) {
    // Pieces in mixed directions: a slot of two straight sides and two half circles.
    std::vector<TPointD> Right, Left;
    for (int I = 0; I <= 32; ++I) {
        const double T = -M_PI / 2 + M_PI * I / 32;
        Right.push_back({20 + 5 * std::cos(T), 5 + 5 * std::sin(T)});
        Left.push_back({0 - 5 * std::cos(T), 5 - 5 * std::sin(T)});
    }
    const TLineworkResult Slot =
        Build({Line(0, 0, 20, 0), Line(0, 10, 20, 10), {MakePolygon(Right, false)}, {MakePolygon(Left, false)}});
    ASSERT_EQ(Slot.Parts.size(), 1u);
    EXPECT_NEAR(PartArea(Slot, 0), 200 + M_PI * 25, 0.2);
    EXPECT_EQ(Slot.Parts[0].Boundary.size(), 4u);

    // A 40 x 30 rectangle as four two-point sub-paths whose ends carry float noise.
    const TLineworkResult Rect = Build({Line(0, 0, 40, 0), Line(40.0000004, 0, 40, 30), Line(40, 30.000001, 0, 30),
                                        Line(0, 30, 0, 0.0000003)});
    ASSERT_EQ(Rect.Parts.size(), 1u);
    EXPECT_NEAR(PartArea(Rect, 0), 1200.0, 1e-4);
}

TEST(Linework, ShortClosingLineIsNotADuplicate) {
    // An open polyline 100 x 50 whose ends are 0.0112 mm apart, closed by a line of that length:
    // beyond the join tolerance, so only the short line closes it, and it must stay.
    const TLinePiece Open = {MakePolygon({{0.0112, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}}, false)};
    const TLineworkResult R = Build({Open, Line(0, 0, 0.0112, 0)});
    EXPECT_TRUE(R.Duplicates.empty());
    ASSERT_EQ(R.Parts.size(), 1u);
    EXPECT_EQ(Sorted(R.Parts[0].Boundary), (std::vector<int>{0, 1}));
    EXPECT_NEAR(PartArea(R, 0), 5000.0, 1e-3);
}

TEST(Linework, BranchesTJunctionsAndSharedCutLines) {
    // Two squares sharing a cut line, drawn as one outer rectangle and the line between them: two
    // parts, each drawn with pieces it shares, so each is written as its outline.
    const TLineworkResult Shared = Build({{MakePolygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true)}, Line(10, 0, 10, 10)});
    ASSERT_EQ(Shared.Parts.size(), 2u);
    EXPECT_NEAR(PartArea(Shared, 0), 100.0, 1e-6);
    EXPECT_NEAR(PartArea(Shared, 1), 100.0, 1e-6);
    EXPECT_TRUE(Shared.Parts[0].SharesPieces);
    EXPECT_TRUE(Shared.Parts[1].SharesPieces);

    // A stem from the middle of the bottom edge into the square, and a branching engraving inside:
    // marks of the part. A stem just short of the edge (within the join tolerance) still meets it.
    const TLineworkResult Stem = Build({Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 10, 0, 10), Line(0, 10, 0, 0),
                                        Line(5, 0.004, 5, 4), Line(3, 6, 5, 8), Line(5, 8, 7, 6), Line(5, 8, 5, 9)});
    ASSERT_EQ(Stem.Parts.size(), 1u);
    EXPECT_EQ(Sorted(Stem.Parts[0].Boundary), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Sorted(Stem.Parts[0].Marks), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_FALSE(Stem.Parts[0].SharesPieces);
    EXPECT_NEAR(PartArea(Stem, 0), 100.0, 1e-6);
}

TEST(Linework, ADrawnSegmentMayBoundSeveralPartsOneAfterAnother) {
    // A panel cut in four by a cross of two full-length lines: every drawn segment bounds two parts
    // along two halves of it, none along its whole length.
    const TLineworkResult Cross = Build({{MakePolygon({{0, 0}, {60, 0}, {60, 40}, {0, 40}}, true)}, Line(30, 0, 30, 40),
                                         Line(0, 20, 60, 20)});
    ASSERT_EQ(Cross.Parts.size(), 4u);
    for (const TLineworkPart& Part : Cross.Parts) {
        EXPECT_NEAR(RegionArea(Part.Region), 600.0, 1e-6);
        EXPECT_EQ(Sorted(Part.Boundary), (std::vector<int>{0, 1, 2}));
        EXPECT_TRUE(Part.SharesPieces);
        EXPECT_EQ(Part.SharedContours, std::vector<int>{0});
        EXPECT_TRUE(Part.OwnPieces.empty());
    }
    EXPECT_TRUE(Cross.LeftOut.empty());

    // A square whose right side a rectangle crosses: that side bounds the notched square along its
    // two ends and the two small faces along its middle.
    std::vector<TLinePiece> P = SquareOfLines();
    P.push_back({MakePolygon({{8, 4}, {12, 4}, {12, 6}, {8, 6}}, true)});
    const TLineworkResult Notch = Build(P);
    ASSERT_EQ(Notch.Parts.size(), 3u);
    EXPECT_TRUE(Notch.LeftOut.empty());
    for (const TLineworkPart& Part : Notch.Parts) {
        const std::vector<int> B = Sorted(Part.Boundary);
        EXPECT_TRUE(std::binary_search(B.begin(), B.end(), 4));
        if (RegionArea(Part.Region) > 50) {
            EXPECT_EQ(B, (std::vector<int>{0, 1, 2, 3, 4}));
        } else {
            EXPECT_TRUE(Part.OwnPieces.empty());
        }
    }
}

TEST(Linework, DuplicateLinesAreRemovedAndReported) {
    std::vector<TLinePiece> P = {Line(0, 0, 10, 0), Line(10, 0, 10, 10), Line(10, 10, 0, 10), Line(0, 10, 0, 0),
                                 Line(10, 0, 0, 0),     // the bottom again, reversed
                                 Line(10, 2, 10, 8),    // lies on the right side
                                 Line(0, 10.004, 10, 10.004)};  // the top again, within the join tolerance
    const TLineworkResult R = Build(P);
    std::vector<std::pair<int, int>> Pairs;
    for (std::size_t I = 0; I < R.Duplicates.size(); ++I) Pairs.push_back({R.Duplicates[I], R.DuplicateOf[I]});
    std::sort(Pairs.begin(), Pairs.end());
    EXPECT_EQ(Pairs, (std::vector<std::pair<int, int>>{{4, 0}, {5, 1}, {6, 2}}));
    ASSERT_EQ(R.Parts.size(), 1u);
    EXPECT_NEAR(PartArea(R, 0), 100.0, 1e-9);
    EXPECT_EQ(Sorted(R.Parts[0].Boundary), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(R.LeftOut.empty());

    // Two closed squares drawn on top of each other are one.
    const TLineworkResult C = Build({Square(0, 0, 5), Square(0, 0, 5)});
    EXPECT_EQ(C.Duplicates, std::vector<int>{1});
    EXPECT_EQ(C.Parts.size(), 1u);
}

TEST(Linework, IslandInAHoleInAPartIsAPartOfItsOwn) {
    const std::vector<TLinePiece> P = {
        Square(30, 30, 40), Square(0, 0, 100), Square(45, 45, 10), Square(5, 5, 10),
        Line(2, 50, 2, 80),     // engraving on the plate
        Line(35, 35, 40, 40),   // in the hole, not on the island
        Line(46, 50, 54, 50),   // on the island
        Line(90, 50, 110, 50),  // leaves the plate
        Line(6, 10, 25, 10),    // from the second hole onto the plate
    };
    const TLineworkResult R = Build(P);
    ASSERT_EQ(R.Parts.size(), 2u);
    // Reading order: the plate (top edge at 100) before the island.
    EXPECT_NEAR(PartArea(R, 0), 10000.0 - 1600.0 - 100.0, 1e-6);
    EXPECT_EQ(Sorted(R.Parts[0].Boundary), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(R.Parts[0].Marks, std::vector<int>{4});
    EXPECT_NEAR(PartArea(R, 1), 100.0, 1e-6);
    EXPECT_EQ(R.Parts[1].Boundary, std::vector<int>{2});
    EXPECT_EQ(R.Parts[1].Marks, std::vector<int>{6});
    EXPECT_EQ(Sorted(R.LeftOut), (std::vector<int>{5, 7, 8}));
}

TEST(Linework, CrossingOutlinesBecomeTheirFaces) {
    // A plus sign of two rectangles: five faces, the middle one inside both, so at depth 2, a part.
    const TLineworkResult Plus = Build({{MakePolygon({{0, 4}, {10, 4}, {10, 6}, {0, 6}}, true)},
                                        {MakePolygon({{4, 0}, {6, 0}, {6, 10}, {4, 10}}, true)}});
    EXPECT_EQ(Plus.Parts.size(), 5u);
    double Total = 0;
    for (std::size_t I = 0; I < Plus.Parts.size(); ++I) Total += PartArea(Plus, I);
    EXPECT_NEAR(Total, 36.0, 1e-6);
}

TEST(Linework, DefectsBelowTheToleranceAreRepaired) {
    // A 40 x 40 square drawn as one open polyline whose last node lies 0.0004 mm past its start.
    const TLineworkResult Over = Build({{MakePolygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}, {-0.0004, 0}}, false)}});
    ASSERT_EQ(Over.Parts.size(), 1u);
    EXPECT_NEAR(PartArea(Over, 0), 1600.0, 0.01);

    // A burn loop of 0.08 mm at an inside corner, and an out-and-back spike of 0.7 mm into the material.
    std::vector<TPointD> L = {{0, 0}, {40, 0}, {40, 20}, {20, 20}};
    for (int I = 0; I <= 12; ++I) {
        const double T = 2 * M_PI * I / 12;
        L.push_back({20 - 0.04 + 0.04 * std::cos(T), 20 + 0.04 * std::sin(T)});
    }
    for (const TPointD Q : std::vector<TPointD>{{20, 40}, {10, 40}, {10, 39.3}, {10, 40}, {0, 40}, {0, 0}}) L.push_back(Q);
    const TLineworkResult Loop = Build({{MakePolygon(L, false)}});
    ASSERT_EQ(Loop.Parts.size(), 1u);
    EXPECT_NEAR(PartArea(Loop, 0), 1200.0, 0.01);
    EXPECT_GE(Loop.DefectsRemoved, 1);
    EXPECT_EQ(Loop.RepairedParts, std::vector<int>{0});
    EXPECT_FALSE(Loop.Parts[0].SharesPieces);
}

TEST(Linework, LayersOfMarksAreKnownByTheirName) {
    for (const char* Name : {"Engraving", "ENGRAVE_1", "laser-mark", "Score lines", "Gravur", "GRAVUR", "text", "Kazıma"})
        EXPECT_TRUE(IsMarkLayer(Name)) << Name;
    for (const char* Name : {"Cut", "0", "Landmark", "context", "KESIM", "Outline"}) EXPECT_FALSE(IsMarkLayer(Name)) << Name;
}

TEST(Linework, RefusesABadTolerance) {
    EXPECT_THROW(Build({}, -1.0), EGeometryError);
    EXPECT_THROW(Build({}, NAN), EGeometryError);
    EXPECT_THROW(Build({}, 2.0), EGeometryError);
    EXPECT_THROW(Build({Line(0, 0, NAN, 1)}), EGeometryError);
}

// Shapes drawn on their own: which of them are holes of which part.
TEST(HoleShapes, ShapesDrawnOverAPartAreItsHoles) {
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
