// Collision index, reference collision tests, clearance checks and boundary distance.
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geometry/uGeometryTypes.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonOperations.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestModels.h"

namespace tess {
namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Counter-clockwise rectangle.
TPolygonD Rect(double X, double Y, double W, double H) {
    return MakePolygon({{X, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}}, true);
}

TPolygonRegion Region(const TPolygonArray& Polygons) { return BuildRegion(Polygons); }

TPolygonRegion Square(double X, double Y, double Size) { return Region({Rect(X, Y, Size, Size)}); }

// Outer corner at (0, 0), 10 x 10, with the quadrant from (4, 4) to (10, 10) cut away.
TPolygonRegion LShape() {
    return Region({MakePolygon({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, true)});
}

// 0..20 square, hole 2..18, island 8..12 inside the hole.
TPolygonRegion FrameWithIsland() { return Region({Rect(0, 0, 20, 20), Rect(2, 2, 16, 16), Rect(8, 8, 4, 4)}); }

// A U of 1.895 x 1.486 mm, its legs 0.5 mm wide, its notch from (0.5, 0.7) to (1.4, 1.486), open
// at the top.
TPolygonRegion UShape() {
    return Region({MakePolygon(
        {{0, 0}, {1.895, 0}, {1.895, 1.486}, {1.4, 1.486}, {1.4, 0.7}, {0.5, 0.7}, {0.5, 1.486}, {0, 1.486}}, true)});
}

// A needle 156 mm long and Base wide whose tip at (X, Y) points along -X (Down: along -Y).
TPolygonRegion Needle(double Base, double X, double Y, bool Down = false) {
    if (Down) return Region({MakePolygon({{X, Y}, {X + Base / 2, Y + 156}, {X - Base / 2, Y + 156}}, true)});
    return Region({MakePolygon({{X, Y}, {X + 156, Y - Base / 2}, {X + 156, Y + Base / 2}}, true)});
}

std::string Message(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EGeometryError& E) {
        return E.Message();
    }
    return "(no error)";
}

// ---------------------------------------------------------------------------------------------
// Answers on fixed cases. Every case is asked in both directions, of the exhaustive test and of an
// index over either side, and (where contact is not allowed and the clearance is valid) of
// RegionsCollide: collision is symmetric, so all of them must agree with the expectation.

struct TCollisionCase {
    const char* Name;
    TPolygonRegion A;
    TPolygonRegion B;
    double Clearance;
    TContact Contact;
    bool Expected;
};

std::vector<TCollisionCase> CollisionCases() {
    const TPolygonRegion S10 = Square(0, 0, 10);
    const TPolygonRegion Holed = Region({Rect(0, 0, 10, 10), Rect(2, 2, 6, 6)});
    const TPolygonRegion Frame = FrameWithIsland();
    return {
        {"empty indexed region", TPolygonRegion{}, S10, 0, TContact::Forbidden, false},
        {"empty indexed region, large clearance", TPolygonRegion{}, S10, 1000, TContact::Forbidden, false},
        {"empty region with contact", TPolygonRegion{}, S10, 0, TContact::Allowed, false},
        {"shared edge part, no contact", S10, Square(10, 0, 2), 0, TContact::Forbidden, true},
        {"shared edge part, contact allowed", S10, Square(10, 0, 2), 0, TContact::Allowed, false},
        {"shared corner only, no contact", S10, Square(10, 10, 2), 0, TContact::Forbidden, true},
        {"shared corner only, contact allowed", S10, Square(10, 10, 2), 0, TContact::Allowed, false},
        {"contact allowed but clearance positive", S10, Square(10, 0, 2), 0.5, TContact::Allowed, true},
        {"overlap with contact allowed", S10, Square(9, 0, 2), 0, TContact::Allowed, true},
        {"crossing edges", S10, Square(8, 8, 5), 0, TContact::Forbidden, true},
        {"gap 2, clearance 2", S10, Square(12, 0, 2), 2, TContact::Forbidden, false},
        {"gap 2, clearance 2.001", S10, Square(12, 0, 2), 2.001, TContact::Forbidden, true},
        {"gap 2, clearance 2.001, contact allowed", S10, Square(12, 0, 2), 2.001, TContact::Allowed, true},
        {"gap 2, clearance within slack", S10, Square(12, 0, 2), 2 + 0.5e-7, TContact::Forbidden, false},
        {"gap 2, clearance beyond slack", S10, Square(12, 0, 2), 2 + 2e-7, TContact::Forbidden, true},
        {"gap below contact distance", S10, Square(10 + 5e-8, 0, 2), 0, TContact::Forbidden, true},
        {"gap above contact distance", S10, Square(10 + 3e-7, 0, 2), 0, TContact::Forbidden, false},
        {"square inside material", S10, Square(3, 3, 1), 0, TContact::Forbidden, true},
        {"square inside material, contact allowed", S10, Square(3, 3, 1), 0, TContact::Allowed, true},
        {"tiny square inside material", S10, Square(5, 5, 4e-7), 0, TContact::Forbidden, true},
        {"square in hole, clearance 0", Holed, Square(3, 3, 1), 0, TContact::Forbidden, false},
        {"square in hole, clearance 1", Holed, Square(3, 3, 1), 1, TContact::Forbidden, false},
        {"square in hole, clearance 1.001", Holed, Square(3, 3, 1), 1.001, TContact::Forbidden, true},
        {"square in hole, contact allowed", Holed, Square(3, 3, 1), 0, TContact::Allowed, false},
        {"L notch, clearance 0.5", LShape(), Square(5, 5, 3), 0.5, TContact::Forbidden, false},
        {"L notch, clearance 1", LShape(), Square(5, 5, 3), 1, TContact::Forbidden, false},
        {"L notch, clearance 1.001", LShape(), Square(5, 5, 3), 1.001, TContact::Forbidden, true},
        {"square in hole beside island", Frame, Square(4, 4, 1), 0, TContact::Forbidden, false},
        {"square inside island", Frame, Square(9, 9, 1), 0, TContact::Forbidden, true},
        {"square in hole near island, clearance 2", Frame, Square(5, 9, 1), 2, TContact::Forbidden, false},
        {"square in hole near island, clearance 2.001", Frame, Square(5, 9, 1), 2.001, TContact::Forbidden, true},
        {"ring around island inside hole", Frame, Region({Rect(6, 6, 8, 8), Rect(7, 7, 6, 6)}), 0,
         TContact::Forbidden, false},
        {"ring around island, clearance 1.001", Frame, Region({Rect(6, 6, 8, 8), Rect(7, 7, 6, 6)}), 1.001,
         TContact::Forbidden, true},
        {"region inside a larger part's hole", S10, Region({Rect(-5, -5, 20, 20), Rect(-1, -1, 12, 12)}), 0,
         TContact::Forbidden, false},
        {"region covered by a larger part", S10, Square(-5, -5, 20), 0, TContact::Forbidden, true},
        {"two pieces, probe between them", Region({Rect(0, 0, 4, 4), Rect(10, 0, 4, 4)}), Square(5, 0, 4), 0.9,
         TContact::Forbidden, false},
        {"two pieces, probe too close to the second", Region({Rect(0, 0, 4, 4), Rect(10, 0, 4, 4)}),
         Square(5, 0, 4), 1.001, TContact::Forbidden, true},
        {"NaN clearance counts as contact only, apart", S10, Square(11, 0, 2), Nan, TContact::Forbidden, false},
        {"NaN clearance counts as contact only, touching", S10, Square(10, 0, 2), Nan, TContact::Forbidden, true},
        // A needle's tip in a neighbour leaves a sliver narrower than the clipper's grid until it is
        // deep in (7e-5 mm for this tip, 1.5e-3 mm for the sharpest); beyond the contact distance
        // its vertex shows the overlap. The first case is a U and a needle as the engine placed
        // them at gap 0, the tip 5.7e-5 mm into the U's leg.
        {"needle tip in a U's leg as placed", Region({MakePolygon({
             {0x1.1f2dd602aa2ap+5, 0x1.fbbe097585e3dp+3}, {0x1.2e577b622a209p+5, 0x1.fbbe097585e3dp+3},
             {0x1.2e577b622a209p+5, 0x1.15a65292083d5p+4}, {0x1.2a5bf7c182fdap+5, 0x1.15a65292083d5p+4},
             {0x1.2a5bf7c182fdap+5, 0x1.09d621bd72433p+4}, {0x1.232959a3514cfp+5, 0x1.09d621bd72433p+4},
             {0x1.232959a3514cfp+5, 0x1.15a65292083d5p+4}, {0x1.1f2dd602aa2ap+5, 0x1.15a65292083d5p+4}}, true)}),
         Region({MakePolygon({{0x1.837e82543e19ap+7, 0x1.fd2deac5fca13p+3}, {0x1.2e575d86ea89cp+5, 0x1.fcd0a30f1459p+3},
                              {0x1.837e82543e19ap+7, 0x1.fc735b582c10ep+3}}, true)}),
         0, TContact::Allowed, true},
        {"needle tip on a U's leg", UShape(), Needle(0.02277, 1.895, 0.3), 0, TContact::Allowed, false},
        {"needle tip within the contact distance", UShape(), Needle(0.02277, 1.895 - 0.5e-7, 0.3), 0,
         TContact::Allowed, false},
        {"needle tip beyond the contact distance", UShape(), Needle(0.02277, 1.895 - 2e-7, 0.3), 0, TContact::Allowed,
         true},
        {"needle tip 1e-5 in", UShape(), Needle(0.02277, 1.895 - 1e-5, 0.3), 0, TContact::Allowed, true},
        {"sharpest needle tip 1e-3 in", UShape(), Needle(0.001, 1.895 - 1e-3, 0.3), 0, TContact::Allowed, true},
        {"needle tip on a U's leg, no contact", UShape(), Needle(0.001, 1.895, 0.3), 0, TContact::Forbidden, true},
        {"needle tip on the floor of a U's notch", UShape(), Needle(0.001, 0.95, 0.7, true), 0, TContact::Allowed,
         false},
        {"needle tip 1e-4 into the floor of a U's notch", UShape(), Needle(0.001, 0.95, 0.7 - 1e-4, true), 0,
         TContact::Allowed, true},
        {"needle along a U's bottom edge", UShape(), Region({MakePolygon({{0.2, 0}, {1.7, -0.001}, {1.7, 0}}, true)}), 0,
         TContact::Allowed, false},
    };
}

class CollisionCaseTest : public ::testing::TestWithParam<TCollisionCase> {};

TEST_P(CollisionCaseTest, AllTestsAgreeWithExpectation) {
    const TCollisionCase& C = GetParam();
    const TRegionCollisionIndex OverA(C.A);
    const TRegionCollisionIndex OverB(C.B);
    EXPECT_EQ(RegionsCollideExhaustive(C.A, C.B, C.Clearance, C.Contact), C.Expected) << "exhaustive A, B";
    EXPECT_EQ(RegionsCollideExhaustive(C.B, C.A, C.Clearance, C.Contact), C.Expected) << "exhaustive B, A";
    EXPECT_EQ(OverA.Collides(C.B, C.Clearance, C.Contact), C.Expected) << "index over A";
    EXPECT_EQ(OverB.Collides(C.A, C.Clearance, C.Contact), C.Expected) << "index over B";
    if (C.Contact == TContact::Forbidden && !std::isnan(C.Clearance)) {
        EXPECT_EQ(RegionsCollide(C.A, C.B, C.Clearance), C.Expected) << "RegionsCollide A, B";
        EXPECT_EQ(RegionsCollide(C.B, C.A, C.Clearance), C.Expected) << "RegionsCollide B, A";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CollisionCaseTest, ::testing::ValuesIn(CollisionCases()),
                         [](const ::testing::TestParamInfo<TCollisionCase>& Info) {
                             std::string Name;
                             for (const char* P = Info.param.Name; *P; ++P)
                                 Name += std::isalnum(static_cast<unsigned char>(*P)) ? *P : '_';
                             return Name;
                         });

TEST(RegionsOverlap, PositiveAreaOnly) {
    const TPolygonRegion S10 = Square(0, 0, 10);
    EXPECT_TRUE(RegionsOverlap(S10, Square(9, 9, 2)));
    EXPECT_FALSE(RegionsOverlap(S10, Square(10, 0, 2)));  // shared edge
    EXPECT_FALSE(RegionsOverlap(S10, Square(10, 10, 2)));  // shared corner
    EXPECT_FALSE(RegionsOverlap(S10, TPolygonRegion{}));
    EXPECT_FALSE(RegionsOverlap(TPolygonRegion{}, TPolygonRegion{}));
    // Bounding boxes overlap, materials do not (the square sits in the L's notch).
    EXPECT_FALSE(RegionsOverlap(LShape(), Square(5, 5, 3)));
    // Boxes overlapping by no more than the contact distance are not even handed to the clipper.
    EXPECT_FALSE(RegionsOverlap(S10, Square(10 - 0.5e-7, 0, 2)));
    // The two triangles of a diagonally cut square share the diagonal only.
    const TPolygonRegion Lower = Region({MakePolygon({{0, 0}, {10, 0}, {10, 10}}, true)});
    const TPolygonRegion Upper = Region({MakePolygon({{0, 0}, {10, 10}, {0, 10}}, true)});
    EXPECT_FALSE(RegionsOverlap(Lower, Upper));
    EXPECT_TRUE(RegionsOverlap(Lower, TransformRegion(Upper, 0, MakePointD(0.0001, 0))));
}

// ---------------------------------------------------------------------------------------------
// RegionsCollide: clearance checks (before anything else) and rebuilding of its inputs.

TEST(RegionsCollide, RejectsBadClearance) {
    const TPolygonRegion S10 = Square(0, 0, 10);
    const TPolygonRegion Far = Square(100, 0, 1);
    const std::string Range = "Parça aralığı 0..1.000.000 mm aralığında olmalıdır.";
    const std::string Finite = "Parça aralığı: sonlu bir sayı gerekiyor.";
    const struct {
        double Clearance;
        std::string Expected;
    } Cases[] = {
        {-1, Range}, {-1e-300, Range}, {1000000.5, Range}, {Nan, Finite}, {Inf, Finite}, {-Inf, Finite},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Message([&] { RegionsCollide(S10, Far, C.Clearance); }), C.Expected) << C.Clearance;
    // Both limits are accepted.
    EXPECT_FALSE(RegionsCollide(S10, Far, 0));
    EXPECT_TRUE(RegionsCollide(S10, Far, 1000000));
    // The clearance is checked before the regions are rebuilt.
    TPolygonRegion BowTie;
    BowTie.Contours.push_back(TPolygonContour{MakePolygon({{0, 0}, {10, 10}, {0, 10}, {10, 0}}, true), -1, 0, false});
    EXPECT_EQ(Message([&] { RegionsCollide(BowTie, Far, -1); }), Range);
}

TEST(RegionsCollide, RebuildsItsInputs) {
    TPolygonRegion BowTie;
    BowTie.Contours.push_back(TPolygonContour{MakePolygon({{0, 0}, {10, 10}, {0, 10}, {10, 0}}, true), -1, 0, false});
    const TPolygonRegion S = Square(100, 0, 1);
    EXPECT_EQ(Message([&] { RegionsCollide(BowTie, S, 0); }), "Kontur kendiyle kesişiyor veya temas ediyor: kenar 0 / 2.");
    EXPECT_EQ(Message([&] { RegionsCollide(S, BowTie, 0); }), "Kontur kendiyle kesişiyor veya temas ediyor: kenar 0 / 2.");

    // A square wrongly marked as a hole: taken as it stands, its material is skipped by the
    // containment test and the covering square does not seem to hit it; rebuilt, it does.
    TPolygonRegion Stale = Square(3, 3, 1);
    Stale.Contours[0].IsHole = true;
    Stale.Contours[0].Depth = 1;
    const TPolygonRegion Cover = Square(0, 0, 10);
    EXPECT_FALSE(RegionsCollideExhaustive(Stale, Cover, 0, TContact::Forbidden));
    EXPECT_TRUE(RegionsCollide(Stale, Cover, 0));
    EXPECT_TRUE(RegionsCollide(Cover, Stale, 0));
}

// CreateValidated refuses what BuildRegion refuses, and indexes a stale region as rebuilt.
TEST(RegionCollisionIndex, CreateValidatedValidatesAndRebuilds) {
    TPolygonRegion BowTie;
    BowTie.Contours.push_back(TPolygonContour{MakePolygon({{0, 0}, {10, 10}, {0, 10}, {10, 0}}, true), -1, 0, false});
    EXPECT_EQ(Message([&] { TRegionCollisionIndex::CreateValidated(BowTie); }),
              "Kontur kendiyle kesişiyor veya temas ediyor: kenar 0 / 2.");

    TPolygonRegion Stale = Square(3, 3, 1);
    Stale.Contours[0].IsHole = true;
    Stale.Contours[0].Depth = 1;
    const TRegionCollisionIndex Index = TRegionCollisionIndex::CreateValidated(Stale);
    EXPECT_FALSE(Index.Region().Contours[0].IsHole);
    EXPECT_TRUE(Index.Collides(Square(0, 0, 10), 0, TContact::Forbidden));
}

// ---------------------------------------------------------------------------------------------
// RegionDistance

TEST(RegionDistance, MeasuresBoundaries) {
    const TPolygonRegion S10 = Square(0, 0, 10);
    EXPECT_NEAR(RegionDistance(S10, Square(12, 0, 2)), 2.0, 1e-8);
    EXPECT_NEAR(RegionDistance(Square(12, 0, 2), S10), 2.0, 1e-8);
    EXPECT_NEAR(RegionDistance(S10, Square(13, 14, 2)), 5.0, 1e-12);  // corner to corner
    EXPECT_EQ(RegionDistance(S10, Square(10, 0, 2)), 0.0);
    EXPECT_EQ(RegionDistance(S10, Square(10 + 5e-8, 0, 2)), 0.0);    // within the contact distance
    EXPECT_NEAR(RegionDistance(S10, Square(10 + 3e-7, 0, 2)), 3e-7, 1e-12);
    EXPECT_EQ(RegionDistance(S10, Square(8, 8, 5)), 0.0);
    // Only boundaries count: a square inside another's material keeps its distance.
    EXPECT_NEAR(RegionDistance(S10, Square(3, 3, 1)), 3.0, 1e-12);
    // Holes and islands are boundaries too.
    EXPECT_NEAR(RegionDistance(FrameWithIsland(), Square(5, 9, 1)), 2.0, 1e-12);
    EXPECT_EQ(RegionDistance(S10, TPolygonRegion{}), DBL_MAX);
    EXPECT_EQ(RegionDistance(TPolygonRegion{}, S10), DBL_MAX);
    EXPECT_EQ(RegionDistance(TPolygonRegion{}, TPolygonRegion{}), 1.7976931348623157e308);
}

TEST(RegionDistance, RebuildsItsInputs) {
    // Two squares sharing an edge, put together without validation.
    TPolygonRegion Touching;
    Touching.Contours.push_back(TPolygonContour{Rect(0, 0, 1, 1), -1, 0, false});
    Touching.Contours.push_back(TPolygonContour{Rect(1, 0, 1, 1), -1, 0, false});
    const std::string Contact = "Konturlar kesişiyor veya temas ediyor: 0 / 1.";
    EXPECT_EQ(Message([&] { RegionDistance(Touching, Square(5, 5, 1)); }), Contact);
    EXPECT_EQ(Message([&] { RegionDistance(Square(5, 5, 1), Touching); }), Contact);
    EXPECT_EQ(Message([&] { RegionsCollide(Square(5, 5, 1), Touching, 1); }), Contact);
    // A contour given with its closing vertex repeated is measured as the closed contour.
    TPolygonRegion Repeated;
    Repeated.Contours.push_back(
        TPolygonContour{MakePolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true), -1, 0, false});
    EXPECT_NEAR(RegionDistance(Repeated, Square(12, 0, 2)), 2.0, 1e-12);
}

// ---------------------------------------------------------------------------------------------
// Index structure

TPolygonRegion RegularPolygonRegion(int N, double Radius, double CX, double CY) {
    std::vector<TPointD> P;
    for (int I = 0; I < N; ++I) {
        const double A = 2 * std::numbers::pi * I / N;
        P.push_back({CX + Radius * std::cos(A), CY + Radius * std::sin(A)});
    }
    return Region({MakePolygon(P, true)});
}

bool SameEdge(const TRegionCollisionIndex::TEdge& E, const TPointD& P, const TPointD& Q) {
    return E.P.X == P.X && E.P.Y == P.Y && E.Q.X == Q.X && E.Q.Y == Q.Y;
}

// Checks the tree from Node down, returning the number of nodes below and including it.
int CheckSubtree(const TRegionCollisionIndex& Index, int Node, int First, int Count) {
    const auto& N = Index.Nodes()[Node];
    EXPECT_EQ(N.First, First);
    EXPECT_EQ(N.Count, Count);
    EXPECT_TRUE(N.Bounds.Valid);
    TBoundsD U{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, true};
    for (int I = First; I < First + Count; ++I) {
        const auto& B = Index.Edges()[I].Bounds;
        U = {std::min(U.MinX, B.MinX), std::min(U.MinY, B.MinY), std::max(U.MaxX, B.MaxX), std::max(U.MaxY, B.MaxY), true};
    }
    EXPECT_EQ(N.Bounds.MinX, U.MinX);
    EXPECT_EQ(N.Bounds.MinY, U.MinY);
    EXPECT_EQ(N.Bounds.MaxX, U.MaxX);
    EXPECT_EQ(N.Bounds.MaxY, U.MaxY);
    if (Count <= TRegionCollisionIndex::LeafEdgeCount) {
        EXPECT_EQ(N.Left, -1);
        EXPECT_EQ(N.Right, -1);
        return 1;
    }
    EXPECT_EQ(N.Left, Node + 1);  // pre-order
    if (N.Left != Node + 1 || N.Right <= Node) return 1;
    const int LeftNodes = CheckSubtree(Index, N.Left, First, Count / 2);
    EXPECT_EQ(N.Right, Node + 1 + LeftNodes);
    return 1 + LeftNodes + CheckSubtree(Index, N.Right, First + Count / 2, Count - Count / 2);
}

TEST(RegionCollisionIndex, TreeShape) {
    EXPECT_EQ(TRegionCollisionIndex(TPolygonRegion{}).NodeCount(), 0);

    const TRegionCollisionIndex Eight(RegularPolygonRegion(8, 5, 0, 0));
    ASSERT_EQ(Eight.NodeCount(), 1);
    EXPECT_EQ(Eight.Nodes()[0].Left, -1);
    EXPECT_EQ(Eight.Nodes()[0].Count, 8);

    const TRegionCollisionIndex Nine(RegularPolygonRegion(9, 5, 0, 0));
    EXPECT_EQ(Nine.NodeCount(), 3);

    // A region of several contours: the edge array is a reordering of all its edges, and the tree
    // covers it in pre-order with exact bounds, halving each slice.
    const TPolygonRegion Big = Region({RegularPolygonRegion(200, 50, 0, 0).Contours[0].Polygon,
                                       RegularPolygonRegion(37, 20, 0, 0).Contours[0].Polygon,
                                       RegularPolygonRegion(5, 3, 0, 0).Contours[0].Polygon,
                                       RegularPolygonRegion(64, 10, 200, 0).Contours[0].Polygon});
    const TRegionCollisionIndex Index(Big);
    const int Edges = 200 + 37 + 5 + 64;
    ASSERT_EQ(static_cast<int>(Index.Edges().size()), Edges);
    EXPECT_EQ(static_cast<int>(Index.Nodes().size()), Index.NodeCount());
    EXPECT_EQ(CheckSubtree(Index, 0, 0, Edges), Index.NodeCount());
    std::vector<bool> Used(Index.Edges().size(), false);
    for (const auto& C : Big.Contours) {
        const auto& V = C.Polygon.Points;
        for (size_t I = 0; I < V.size(); ++I) {
            bool Found = false;
            for (size_t K = 0; K < Index.Edges().size() && !Found; ++K)
                if (!Used[K] && SameEdge(Index.Edges()[K], V[I], V[(I + 1) % V.size()])) Used[K] = Found = true;
            EXPECT_TRUE(Found) << "edge " << I << " missing";
        }
    }
    // The stored region is an unchanged copy.
    ASSERT_EQ(Index.Region().Contours.size(), Big.Contours.size());
    EXPECT_EQ(Index.Region().Contours[1].Polygon.Points.size(), 37u);
    EXPECT_TRUE(Index.Region().Contours[1].IsHole);
}

// ---------------------------------------------------------------------------------------------
// The index must answer exactly as the exhaustive test: random probes, deterministic.

class TRandom {
public:
    explicit TRandom(uint64_t Seed) : FEngine(Seed) {}
    // Uniform in [Lo, Hi), the same on every platform (the standard distributions are not).
    double Uniform(double Lo, double Hi) { return Lo + (Hi - Lo) * ((FEngine() >> 11) * 0x1.0p-53); }
    int Int(int Lo, int Hi) { return Lo + static_cast<int>(FEngine() % static_cast<uint64_t>(Hi - Lo + 1)); }
    bool Chance(double P) { return Uniform(0, 1) < P; }

private:
    std::mt19937_64 FEngine;
};

// A star-shaped contour around (CX, CY): vertex angles strictly increase by less than 180 degrees
// and radii stay in [RMin, RMax], so the contour is simple. Its edges keep at least
// RMin * cos(0.7 * 360 / N degrees) from the centre, which is what nesting a hole inside needs.
TPolygonD Star(TRandom& R, double CX, double CY, double RMin, double RMax, int N) {
    std::vector<TPointD> P;
    const double Step = 2 * std::numbers::pi / N;
    const double Phase = R.Uniform(0, Step);
    for (int I = 0; I < N; ++I) {
        const double A = Phase + Step * (I + R.Uniform(-0.2, 0.2));
        const double Rad = R.Uniform(RMin, RMax);
        P.push_back({CX + Rad * std::cos(A), CY + Rad * std::sin(A)});
    }
    return MakePolygon(P, true);
}

// One part centred on (CX, CY) with radius about Size: a star (possibly with a hole and an island
// in it) or a rectangle with whole-millimetre corners (so that exact touching happens).
struct TPartInfo {
    TPointD Centre;
    double Size = 0;
    bool Holed = false;  // a star with a hole (and maybe an island) around its centre
};

TPartInfo AddPart(TRandom& R, TPolygonArray& Out, double CX, double CY, double Size) {
    TPartInfo Info{MakePointD(CX, CY), Size, false};
    if (R.Chance(0.3)) {
        const double W = std::max(1.0, std::round(Size * R.Uniform(1.0, 2.0)));
        const double H = std::max(1.0, std::round(Size * R.Uniform(1.0, 2.0)));
        const double X = std::round(CX - W / 2), Y = std::round(CY - H / 2);
        Out.push_back(Rect(X, Y, W, H));
        if (W >= 4 && H >= 4 && R.Chance(0.6)) Out.push_back(Rect(X + 1, Y + 1, W - 2, H - 2));
        return Info;
    }
    if (Size < 3 || R.Chance(0.3)) {
        Out.push_back(Star(R, CX, CY, 0.6 * Size, Size, R.Int(3, 40)));
        return Info;
    }
    // Outer edges stay beyond 0.75 * cos(42 deg) = 0.557 of Size from the centre, hole vertices
    // within 0.5; hole edges beyond 0.35 * cos(50.4 deg) = 0.223, island vertices within 0.1.
    Out.push_back(Star(R, CX, CY, 0.75 * Size, Size, R.Int(6, 40)));
    Out.push_back(Star(R, CX, CY, 0.35 * Size, 0.5 * Size, R.Int(5, 24)));
    if (R.Chance(0.6)) Out.push_back(Star(R, CX, CY, 0.05 * Size, 0.1 * Size, R.Int(3, 12)));
    Info.Holed = true;
    return Info;
}

struct TSheet {
    TPolygonRegion Region;
    std::vector<TPartInfo> Parts;
};

// Sheet-like material: parts on a grid of 30 mm cells, some cells empty.
TSheet RandomSheet(TRandom& R) {
    TPolygonArray Polygons;
    TSheet Sheet;
    const int Columns = R.Int(1, 3), Rows = R.Int(1, 2);
    for (int I = 0; I < Columns; ++I)
        for (int J = 0; J < Rows; ++J)
            if (Polygons.empty() || R.Chance(0.8))
                Sheet.Parts.push_back(AddPart(R, Polygons, 15 + 30 * I, 15 + 30 * J, R.Uniform(6, 12)));
    Sheet.Region = Region(Polygons);
    return Sheet;
}

// A probe built around (0, 0) and centred on one of the sheet's parts: it covers the whole part,
// covers the island in its hole, surrounds that island with a ring, or is a small piece somewhere
// deep inside. Only the containment tests can find some of these collisions.
TPolygonRegion CentredProbe(TRandom& R, const TPartInfo& Part) {
    const double S = Part.Size;
    TPolygonArray Polygons;
    switch (Part.Holed ? R.Int(0, 3) : R.Int(0, 1) * 3) {
        case 0:  // edges beyond 1.75 * cos(21 deg) = 1.63 of Size: around any part, rectangle or star
            Polygons.push_back(Star(R, 0, 0, 1.75 * S, 1.9 * S, R.Int(12, 30)));
            break;
        case 1:  // edges beyond 0.13 * cos(31.5 deg) = 0.111, vertices within 0.2: between island and hole
            Polygons.push_back(Star(R, 0, 0, 0.13 * S, 0.2 * S, R.Int(8, 20)));
            break;
        case 2:  // a ring in the hole, its own hole around the island
            Polygons.push_back(Star(R, 0, 0, 0.19 * S, 0.21 * S, R.Int(10, 20)));
            Polygons.push_back(Star(R, 0, 0, 0.12 * S, 0.15 * S, R.Int(10, 20)));
            break;
        default:  // a small piece anywhere in the part's box
            Polygons.push_back(Star(R, 0, 0, 0.1, R.Uniform(0.2, 1), R.Int(3, 8)));
            return TransformRegion(Region(Polygons), R.Uniform(0, 360),
                                   MakePointD(Part.Centre.X + R.Uniform(-0.9, 0.9) * S,
                                          Part.Centre.Y + R.Uniform(-0.9, 0.9) * S));
    }
    return TransformRegion(Region(Polygons), R.Uniform(0, 360), Part.Centre);
}

TPolygonRegion RandomProbe(TRandom& R, const TSheet& Sheet) {
    if (R.Chance(0.25)) return CentredProbe(R, Sheet.Parts[R.Int(0, static_cast<int>(Sheet.Parts.size()) - 1)]);
    TPolygonArray Polygons;
    const double Size = R.Chance(0.5) ? R.Uniform(0.3, 3) : R.Uniform(3, 9);
    AddPart(R, Polygons, 0, 0, Size);
    const TPolygonRegion Probe = Region(Polygons);
    const double Angle = R.Chance(0.4) ? 90.0 * R.Int(0, 3) : R.Uniform(0, 360);
    const TBoundsD B = RegionBounds(Sheet.Region);
    const auto& Contours = Sheet.Region.Contours;
    TPointD At;
    const double Where = R.Uniform(0, 1);
    if (Where < 0.45) {
        // Anywhere over the sheet or just beside it.
        At = {R.Uniform(B.MinX - 5, B.MaxX + 5), R.Uniform(B.MinY - 5, B.MaxY + 5)};
    } else if (Where < 0.75) {
        // Near the first vertex of some contour: into holes, onto islands, against edges.
        const auto& C = Contours[R.Int(0, static_cast<int>(Contours.size()) - 1)];
        At = {C.Polygon.Points[0].X + R.Uniform(-4, 4), C.Polygon.Points[0].Y + R.Uniform(-4, 4)};
    } else if (Where < 0.92) {
        // On the whole-millimetre grid, so rectangles touch rectangles exactly.
        At = {std::round(R.Uniform(B.MinX - 3, B.MaxX + 3)), std::round(R.Uniform(B.MinY - 3, B.MaxY + 3))};
    } else {
        // Far away.
        At = {R.Uniform(-1000, 1000) + (R.Chance(0.5) ? 2000 : -2000), R.Uniform(-1000, 1000)};
    }
    return TransformRegion(Probe, Angle, At);
}

double RandomClearance(TRandom& R) {
    switch (R.Int(0, 6)) {
        case 0:
        case 1: return 0.0;
        case 2: return GeometryEpsilon;
        case 3: return 0.5;
        case 4: return 1.0;
        case 5: return 2.0;
        default: return R.Uniform(0, 2);
    }
}

TEST(RegionCollisionIndex, AnswersExactlyAsExhaustiveTest) {
    TRandom R(20240611);
    int Probes = 0, Hits = 0, ContactProbes = 0, ContactHits = 0;
    for (int SheetNo = 0; SheetNo < 60; ++SheetNo) {
        const TSheet Generated = RandomSheet(R);
        const TPolygonRegion& Sheet = Generated.Region;
        const TRegionCollisionIndex Index(Sheet);
        for (int K = 0; K < 60; ++K) {
            const TPolygonRegion Probe = RandomProbe(R, Generated);
            const double Clearance = RandomClearance(R);
            const TContact Contact = R.Chance(0.5) ? TContact::Allowed : TContact::Forbidden;
            const bool Expected = RegionsCollideExhaustive(Sheet, Probe, Clearance, Contact);
            ASSERT_EQ(Index.Collides(Probe, Clearance, Contact), Expected)
                << "sheet " << SheetNo << " probe " << K << " clearance " << Clearance << " contact "
                << (Contact == TContact::Allowed);
            // The same pair with the roles exchanged: an index over the small probe.
            const bool ExpectedReverse = RegionsCollideExhaustive(Probe, Sheet, Clearance, Contact);
            ASSERT_EQ(TRegionCollisionIndex(Probe).Collides(Sheet, Clearance, Contact), ExpectedReverse)
                << "reverse, sheet " << SheetNo << " probe " << K;
            EXPECT_EQ(ExpectedReverse, Expected) << "collision is symmetric; sheet " << SheetNo << " probe " << K;
            ++Probes;
            Hits += Expected;
            if (Contact == TContact::Allowed && Clearance == 0.0) {
                ++ContactProbes;
                ContactHits += Expected;
            }
        }
    }
    // The probes must exercise both answers on both paths, or the comparison proves little.
    EXPECT_GT(Hits, Probes / 5);
    EXPECT_LT(Hits, Probes * 4 / 5);
    EXPECT_GT(ContactHits, ContactProbes / 10);
    EXPECT_LT(ContactHits, ContactProbes * 9 / 10);
}

// The vertex proof of overlap: true only with a vertex well inside the other's material, never
// for contacts, shallow overlaps, or parts in a hole.
TEST(RegionCollisionIndex, VertexDeepInsideCases) {
    struct TCase {
        const char* Name;
        TPolygonRegion Fixed, Probe;
        TPointD Shift;
        bool Expected;
    };
    const TCase Cases[] = {
        {"corner deep inside", Square(0, 0, 10), Square(8, 8, 5), {0, 0}, true},
        {"moved in by the shift", Square(0, 0, 10), Square(20, 20, 5), {-12, -12}, true},
        {"sharing an edge", Square(0, 0, 10), Square(10, 0, 10), {0, 0}, false},
        {"sharing a corner", Square(0, 0, 10), Square(10, 10, 10), {0, 0}, false},
        {"overlap shallower than the depth", Square(0, 0, 10), Square(10 - 5e-5, 2, 3), {0, 0}, false},
        {"overlap just deeper than the depth", Square(0, 0, 10), Square(10 - 3e-4, 2, 3), {0, 0}, true},
        {"apart", Square(0, 0, 10), Square(11, 11, 2), {0, 0}, false},
        {"in the cut-away quadrant of the L", LShape(), Square(5, 5, 4), {0, 0}, false},
        {"in the hole of the frame", FrameWithIsland(), Square(3, 3, 3), {0, 0}, false},
        {"on the island", FrameWithIsland(), Square(9, 9, 5), {0, 0}, true},
        // Crossing without a vertex inside: the proof has nothing to show (the area test decides).
        {"cross, no vertex inside", Region({Rect(0, 4, 12, 2)}), Region({Rect(5, 0, 2, 10)}), {0, 0}, false},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(TRegionCollisionIndex(C.Fixed).HasVertexDeepInside(C.Probe, C.Shift, 1e-4), C.Expected) << C.Name;
        if (C.Expected) {
            TPolygonRegion Moved = C.Probe;
            for (auto& Contour : Moved.Contours)
                for (auto& P : Contour.Polygon.Points) P = MakePointD(P.X + C.Shift.X, P.Y + C.Shift.Y);
            EXPECT_TRUE(RegionsOverlap(C.Fixed, Moved)) << C.Name;
        }
    }
    EXPECT_FALSE(TRegionCollisionIndex(Square(0, 0, 10)).HasVertexDeepInside(Square(8, 8, 5), {0, 0}, 0.0));
}

// Wherever the proof says overlap, the area test agrees; and it finds most overlaps of random
// pairs that are not mere contacts.
TEST(RegionCollisionIndex, VertexDeepInsideAgreesWithAreaTest) {
    TRandom R(20261215);
    int Proven = 0, Overlaps = 0;
    for (int SheetNo = 0; SheetNo < 40; ++SheetNo) {
        const TSheet Generated = RandomSheet(R);
        const TRegionCollisionIndex Index(Generated.Region);
        for (int K = 0; K < 60; ++K) {
            const TPolygonRegion Probe = RandomProbe(R, Generated);
            const bool Overlap = RegionsOverlap(Generated.Region, Probe);
            const bool Proof = Index.HasVertexDeepInside(Probe, {0, 0}, 1e-4);
            const bool Reverse = TRegionCollisionIndex(Probe).HasVertexDeepInside(Generated.Region, {0, 0}, 1e-4);
            if (Proof) {
                ASSERT_TRUE(Overlap) << "sheet " << SheetNo << " probe " << K;
            }
            if (Reverse) {
                ASSERT_TRUE(Overlap) << "reverse, sheet " << SheetNo << " probe " << K;
            }
            Overlaps += Overlap;
            Proven += Proof || Reverse;
        }
    }
    EXPECT_GT(Overlaps, 200);
    EXPECT_GT(Proven, Overlaps / 2);
}

// Needle tips at random edges of random sheets, a little inside or outside the material, in any
// direction: the overlap test says overlap exactly when the clipper finds an area or a vertex of
// either lies inside the other (PointInRegion, beyond the contact distance). Most of the tips
// inside leave a sliver the clipper cannot see, so the vertex test decides them.
TEST(RegionsOverlap, SharpTipsAgreeWithThePointLocationOfTheirVertices) {
    TRandom R(20261216);
    int Asked = 0, Overlaps = 0, ByVertexOnly = 0;
    const auto AnyVertexInside = [](const TPolygonRegion& A, const TPolygonRegion& B) {
        for (const auto& C : A.Contours)
            for (const TPointD& P : C.Polygon.Points)
                if (PointInRegion(P, B) == plInside) return true;
        return false;
    };
    for (int SheetNo = 0; SheetNo < 30; ++SheetNo) {
        const TSheet Generated = RandomSheet(R);
        const auto& Contours = Generated.Region.Contours;
        for (int K = 0; K < 40; ++K) {
            const auto& V = Contours[static_cast<std::size_t>(R.Int(0, static_cast<int>(Contours.size()) - 1))].Polygon.Points;
            const std::size_t I = static_cast<std::size_t>(R.Int(0, static_cast<int>(V.size()) - 1));
            const TPointD A = V[I], B = V[(I + 1) % V.size()];
            const double T = R.Uniform(0.05, 0.95), L = std::hypot(B.X - A.X, B.Y - A.Y);
            const TPointD On = MakePointD(A.X + T * (B.X - A.X), A.Y + T * (B.Y - A.Y));
            // The edge's normal away from the material; the tip goes in by Offset (out when negative).
            TPointD Out = MakePointD(-(B.Y - A.Y) / L, (B.X - A.X) / L);
            if (PointInRegion(MakePointD(On.X + 1e-3 * Out.X, On.Y + 1e-3 * Out.Y), Generated.Region) == plInside)
                Out = MakePointD(-Out.X, -Out.Y);
            const double Offset = R.Uniform(-1e-4, 2e-4);
            const TPointD Tip = MakePointD(On.X - Offset * Out.X, On.Y - Offset * Out.Y);
            // Mostly away from the material, so that the needle's body stays out of it.
            const double Angle = std::atan2(Out.Y, Out.X) + (R.Chance(0.8) ? R.Uniform(-0.6, 0.6) : R.Uniform(0, 6.3));
            const double Length = R.Uniform(0.5, 3);
            const double Half = 0.5 * Length * std::exp(R.Uniform(std::log(1e-5), std::log(1e-2)));
            const TPointD Axis = MakePointD(std::cos(Angle), std::sin(Angle));
            const TPolygonRegion Needle = Region({MakePolygon(
                {Tip, MakePointD(Tip.X + Length * Axis.X - Half * Axis.Y, Tip.Y + Length * Axis.Y + Half * Axis.X),
                 MakePointD(Tip.X + Length * Axis.X + Half * Axis.Y, Tip.Y + Length * Axis.Y - Half * Axis.X)},
                true)});
            const bool Area = RegionsIntersect(Generated.Region, Needle);
            const bool Vertex = AnyVertexInside(Needle, Generated.Region) || AnyVertexInside(Generated.Region, Needle);
            ASSERT_EQ(RegionsOverlap(Generated.Region, Needle), Area || Vertex) << "sheet " << SheetNo << " tip " << K;
            ASSERT_EQ(RegionsOverlap(Needle, Generated.Region), Area || Vertex) << "sheet " << SheetNo << " tip " << K;
            ++Asked;
            Overlaps += Area || Vertex;
            ByVertexOnly += Vertex && !Area;
        }
    }
    // Both answers, and many overlaps that only the vertices show.
    EXPECT_GT(Overlaps, Asked / 4);
    EXPECT_LT(Overlaps, Asked * 9 / 10);
    EXPECT_GT(ByVertexOnly, Overlaps / 10);
}

}  // namespace
}  // namespace tess
