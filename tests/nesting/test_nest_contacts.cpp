// Contact cache: tolerance checks, content keys, template reuse across identical shapes, equal
// relative angles and reversed pairs, and the physical correctness of the candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestContacts.h"
#include "nesting/uNestModels.h"
#include "nesting/uNestRules.h"

using namespace tess;

namespace {

TPolygonD Poly(const std::vector<TPointD>& Pts) { return MakePolygon(Pts, true); }

TPolygonD RectPoly(double x0, double y0, double x1, double y1) {
    return Poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

TNestPart MakePart(const TPolygonArray& Polys, bool Linear = true, double ContourTolerance = 0.0) {
    TNestPart P;
    P.Geometry = BuildRegion(Polys);
    P.LinearContours = Linear;
    P.ContourTolerance = ContourTolerance;
    return P;
}

TNestPart RectPart(double W, double H) { return MakePart({RectPoly(0, 0, W, H)}); }

// 60 x 40 L: the top-right 30 x 20 is cut away.
TNestPart LPart() { return MakePart({Poly({{0, 0}, {60, 0}, {60, 20}, {30, 20}, {30, 40}, {0, 40}})}); }

TNestPlacement Place(const std::vector<TNestPart>& Parts, int PartIndex, double Angle, TPointD Shift) {
    TNestPlacement Pl;
    Pl.PartIndex = PartIndex;
    Pl.Angle = Angle;
    Pl.Translation = Shift;
    Pl.Geometry = TransformRegion(Parts[PartIndex].Geometry, Angle, Shift);
    Pl.CollisionGeometry = Pl.Geometry;
    return Pl;
}

// Smallest distance between the outlines of two regions; 0 when one reaches inside the other.
double RegionGap(const TPolygonRegion& A, const TPolygonRegion& B) {
    for (const auto& C : A.Contours)
        if (PointInRegion(C.Polygon.Points[0], B) != plOutside) return 0.0;
    for (const auto& C : B.Contours)
        if (PointInRegion(C.Polygon.Points[0], A) != plOutside) return 0.0;
    double Best = std::numeric_limits<double>::max();
    for (const auto& Ca : A.Contours) {
        const auto& Pa = Ca.Polygon.Points;
        for (std::size_t i = 0; i < Pa.size(); ++i)
            for (const auto& Cb : B.Contours) {
                const auto& Pb = Cb.Polygon.Points;
                for (std::size_t j = 0; j < Pb.size(); ++j)
                    Best = std::min(Best, SegmentDistance(Pa[i], Pa[(i + 1) % Pa.size()], Pb[j], Pb[(j + 1) % Pb.size()]));
            }
    }
    return Best;
}

TNestSettings Sheet(double Step) {
    TNestSettings S;
    S.SheetWidth = 1000;
    S.SheetHeight = 1000;
    S.Clearance = 5;
    S.BorderGap = 5;
    S.RotationStep = Step;
    S.FlattenTolerance = 0.1;
    return S;
}

struct TCandidateCheck {
    int Count = 0;
    double ClosestContact = std::numeric_limits<double>::max();  // smallest gap minus required gap
};

// Asks the cache for candidates and checks every one physically: inside the border distance and
// at least the required spacing from every placed part.
TCandidateCheck CheckedCandidates(TNestContactCache& Cache, const std::vector<TNestPart>& Parts, int PartIndex,
                                  int AngleIndex, const std::vector<TNestPlacement>& Placed, const TNestSettings& S,
                                  const std::string& Name) {
    const double Angle = AngleIndex * S.RotationStep;
    const TPolygonRegion Rotated = TransformRegion(Parts[PartIndex].Geometry, Angle, MakePointD(0, 0));
    const TBoundsD Box = RegionBounds(Rotated);
    const auto Points = Cache.Candidates(PartIndex, AngleIndex, Placed, Box, S, nullptr);
    TCandidateCheck Result;
    const double a = RequiredBorderDistance(S, Parts[PartIndex]);
    for (const auto& P : Points) {
        ++Result.Count;
        const TPolygonRegion Moved = TransformRegion(Rotated, 0, MakePointD(P.X - Box.MinX, P.Y - Box.MinY));
        const TBoundsD B = RegionBounds(Moved);
        EXPECT_GE(B.MinX, a - 1e-6) << Name;
        EXPECT_GE(B.MinY, a - 1e-6) << Name;
        EXPECT_LE(B.MaxX, S.SheetWidth - a + 1e-6) << Name;
        EXPECT_LE(B.MaxY, S.SheetHeight - a + 1e-6) << Name;
        for (const auto& Pl : Placed) {
            const double Need = RequiredPartSpacing(S, Parts[Pl.PartIndex], Parts[PartIndex], TSpacingPolicy::Exact);
            const double Gap = RegionGap(Moved, Pl.CollisionGeometry);
            EXPECT_GE(Gap, Need - 1e-6) << Name << " candidate (" << P.X << ", " << P.Y << ")";
            Result.ClosestContact = std::min(Result.ClosestContact, Gap - Need);
        }
    }
    return Result;
}

TEST(NestContacts, CandidateToleranceMustBeFiniteAndPositive) {
    const std::vector<TNestPart> Parts = {RectPart(10, 10)};
    const TNestSettings S = Sheet(90);
    const struct {
        double Tolerance;
        std::string Message;
    } Cases[] = {
        {0.0, "NFP aday toleransı pozitif olmalıdır."},
        {-0.1, "NFP aday toleransı pozitif olmalıdır."},
        {std::numeric_limits<double>::quiet_NaN(), "NFP aday toleransı: sonlu bir sayı gerekiyor."},
        {std::numeric_limits<double>::infinity(), "NFP aday toleransı: sonlu bir sayı gerekiyor."},
    };
    for (const auto& C : Cases) {
        try {
            TNestContactCache Cache(Parts, S, C.Tolerance);
            ADD_FAILURE() << "accepted " << C.Tolerance;
        } catch (const EGeometryError& E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
    }
}

TEST(NestContacts, ContentKeysIdentifyInterchangeableShapes) {
    const TNestSettings S = Sheet(90);
    {
        const std::vector<TNestPart> Ten(10, RectPart(40, 20));
        TNestContactCache Cache(Ten, S, 0.1);
        EXPECT_EQ(Cache.TemplateCount(), 1);
        EXPECT_EQ(Cache.PairCount(), 0);
        const std::string& K = Cache.PartKey(0);
        EXPECT_EQ(K.size(), 64u);
        EXPECT_TRUE(std::all_of(K.begin(), K.end(), [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }));
    }
    // Differences below the key grid vanish; a different size, a different local position, a
    // different margin or a hole-free twin with another outline make separate keys. Holes alone
    // do not change the outer outline, so they share the key.
    const std::vector<TNestPart> Parts = {
        RectPart(40, 20),                                                  // 0
        MakePart({RectPoly(0, 0, 40.00001, 20)}),                          // 1: same on the grid
        RectPart(40, 21),                                                  // 2
        MakePart({RectPoly(1, 0, 41, 20)}),                                // 3: shifted in its frame
        MakePart({RectPoly(0, 0, 40, 20)}, false, 0.05),                   // 4: other margin
        MakePart({RectPoly(0, 0, 40, 20), RectPoly(10, 5, 20, 15)}),       // 5: with a hole
    };
    TNestContactCache Cache(Parts, S, 0.1);
    EXPECT_EQ(Cache.PartKey(0), Cache.PartKey(1));
    EXPECT_NE(Cache.PartKey(0), Cache.PartKey(2));
    EXPECT_NE(Cache.PartKey(0), Cache.PartKey(3));
    EXPECT_NE(Cache.PartKey(0), Cache.PartKey(4));
    EXPECT_EQ(Cache.PartKey(0), Cache.PartKey(5));
    EXPECT_EQ(Cache.TemplateCount(), 4);
}

TEST(NestContacts, EmptySheetOffersTheInnerCorners) {
    const std::vector<TNestPart> Parts = {LPart()};
    TNestSettings S = Sheet(90);
    S.SheetWidth = 300;
    S.SheetHeight = 200;
    TNestContactCache Cache(Parts, S, 0.1);
    // Rotated by 90 the box starts at negative X; the candidates still name its lower-left corner.
    const TBoundsD Box = RegionBounds(TransformRegion(Parts[0].Geometry, 90, MakePointD(0, 0)));
    ASSERT_LT(Box.MinX, -1);
    const auto Points = Cache.Candidates(0, 1, {}, Box, S, nullptr);
    const double a = 5 + 0.1;  // border gap and the part's margin
    const double W = Box.MaxX - Box.MinX, H = Box.MaxY - Box.MinY;
    const std::vector<TPointD> Expected = {{a, a}, {300 - a - W, a}, {300 - a - W, 200 - a - H}, {a, 200 - a - H}};
    ASSERT_EQ(Points.size(), 4u);
    for (const auto& E : Expected)
        EXPECT_TRUE(std::any_of(Points.begin(), Points.end(), [&](const TPointD& P) {
            return std::fabs(P.X - E.X) < 1e-6 && std::fabs(P.Y - E.Y) < 1e-6;
        })) << E.X << ", " << E.Y;
    EXPECT_EQ(Cache.PairCount(), 0);
}

TEST(NestContacts, NoCandidatesWhenThePartCannotFitOrNothingIsCollected) {
    const std::vector<TNestPart> Parts = {RectPart(100, 50), RectPart(995, 10), TNestPart{}};
    const TNestSettings S = Sheet(90);
    TNestContactCache Cache(Parts, S, 0.1);
    const std::vector<TNestPlacement> Placed = {Place(Parts, 0, 0, MakePointD(300, 300))};
    const TBoundsD Big = RegionBounds(Parts[1].Geometry);
    // 995 mm plus twice the border distance exceeds the 1000 mm sheet.
    EXPECT_TRUE(Cache.Candidates(1, 0, {}, Big, S, nullptr).empty());
    EXPECT_TRUE(Cache.Candidates(1, 0, Placed, Big, S, nullptr).empty());

    const TBoundsD Small = RegionBounds(Parts[0].Geometry);
    int Calls = 0;
    const TNestCancel Expired = [&] { ++Calls; return true; };
    EXPECT_TRUE(Cache.Candidates(0, 0, Placed, Small, S, Expired).empty());
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Cache.PairCount(), 0);  // stopped before any template was built

    // A placed part without an outline contributes no obstacle, so there are no contacts.
    TNestPlacement Empty;
    Empty.PartIndex = 2;
    EXPECT_TRUE(Cache.Candidates(0, 0, {Empty}, Small, S, nullptr).empty());

    // The deadline callback may raise; that ends the call.
    const TNestCancel Cancel = [] () -> bool { throw ENestCancelled(); };
    EXPECT_THROW(Cache.Candidates(0, 0, Placed, Small, S, Cancel), ENestCancelled);
}

TEST(NestContacts, TemplatesAreReusedForEqualRelativeAnglesAndReversedPairs) {
    const std::vector<TNestPart> Parts = {RectPart(100, 50), LPart()};
    const TNestSettings S = Sheet(90);
    for (const double Tol : {0.025, 0.1, 0.5}) {
        const std::string Name = "tolerance " + std::to_string(Tol);
        TNestContactCache Cache(Parts, S, Tol);
        // L at 90 degrees around the rectangle at 0 degrees: relative index 1.
        auto R = CheckedCandidates(Cache, Parts, 1, 1, {Place(Parts, 0, 0, MakePointD(300, 300))}, S, Name);
        EXPECT_GT(R.Count, 4) << Name;
        EXPECT_LT(R.ClosestContact, 2 * Tol + 0.001) << Name;  // some candidates touch at the spacing
        EXPECT_EQ(Cache.PairCount(), 1) << Name;

        // Rectangle at 0 degrees around the L at 90 degrees: the reversed pair.
        R = CheckedCandidates(Cache, Parts, 0, 0, {Place(Parts, 1, 90, MakePointD(300, 300))}, S, Name);
        EXPECT_GT(R.Count, 4) << Name;
        EXPECT_LT(R.ClosestContact, 2 * Tol + 0.001) << Name;
        EXPECT_EQ(Cache.PairCount(), 1) << Name;

        // L at 180 degrees around the rectangle at 90 degrees: the same relative index.
        R = CheckedCandidates(Cache, Parts, 1, 2, {Place(Parts, 0, 90, MakePointD(500, 500))}, S, Name);
        EXPECT_GT(R.Count, 4) << Name;
        EXPECT_EQ(Cache.PairCount(), 1) << Name;

        // The rectangle at 270 around the L at 0: relative index 3 reduces to the reversed key of 1.
        R = CheckedCandidates(Cache, Parts, 0, 3, {Place(Parts, 1, 0, MakePointD(500, 500))}, S, Name);
        EXPECT_GT(R.Count, 4) << Name;
        EXPECT_EQ(Cache.PairCount(), 1) << Name;

        // Several placed parts at once: every candidate keeps its distance from all of them.
        const std::vector<TNestPlacement> Several = {Place(Parts, 0, 0, MakePointD(100, 100)),
                                                     Place(Parts, 1, 90, MakePointD(400, 100)),
                                                     Place(Parts, 0, 270, MakePointD(300, 700))};
        R = CheckedCandidates(Cache, Parts, 1, 3, Several, S, Name);
        EXPECT_GT(R.Count, 4) << Name;
        EXPECT_LT(R.ClosestContact, 2 * Tol + 0.001) << Name;
    }
}

TEST(NestContacts, StepThatDoesNotDivideTheTurnKeepsRelativeIndicesUnreduced) {
    const std::vector<TNestPart> Parts = {RectPart(100, 50), LPart()};
    const TNestSettings S = Sheet(7);  // 52 angles, the last one 357 degrees
    TNestContactCache Cache(Parts, S, 0.1);
    // Rectangle at 350 degrees, L at 21: relative index -47 (-329 degrees, that is +31).
    auto R = CheckedCandidates(Cache, Parts, 1, 3, {Place(Parts, 0, 50 * 7.0, MakePointD(400, 400))}, S, "-47");
    EXPECT_GT(R.Count, 4);
    EXPECT_LT(R.ClosestContact, 0.21);
    EXPECT_EQ(Cache.PairCount(), 1);
    // The reversed pair (+47) reuses it.
    R = CheckedCandidates(Cache, Parts, 0, 50, {Place(Parts, 1, 3 * 7.0, MakePointD(400, 400))}, S, "+47 reversed");
    EXPECT_GT(R.Count, 4);
    EXPECT_LT(R.ClosestContact, 0.21);
    EXPECT_EQ(Cache.PairCount(), 1);
    // Relative index 5 (35 degrees) is congruent to -47 modulo 52 but is a different angle here.
    R = CheckedCandidates(Cache, Parts, 1, 5, {Place(Parts, 0, 0, MakePointD(400, 400))}, S, "+5");
    EXPECT_GT(R.Count, 4);
    EXPECT_EQ(Cache.PairCount(), 2);
    // The same relative index -47 from another pair of angles reuses the first template.
    R = CheckedCandidates(Cache, Parts, 1, 4, {Place(Parts, 0, 51 * 7.0, MakePointD(400, 400))}, S, "-47 again");
    EXPECT_GT(R.Count, 4);
    EXPECT_EQ(Cache.PairCount(), 2);
}

TEST(NestContacts, IdenticalPartsShareTemplatesAndCurvedPartsKeepTheirMargin) {
    // Parts 0 and 1 are the same shape; part 2 is a curved copy flattened with 0.2 mm, which must
    // be kept 0.2 mm further away.
    const std::vector<TNestPart> Parts = {LPart(), LPart(), MakePart({RectPoly(0, 0, 30, 30)}, false, 0.2)};
    const TNestSettings S = Sheet(90);
    TNestContactCache Cache(Parts, S, 0.1);
    EXPECT_EQ(Cache.TemplateCount(), 2);
    auto R = CheckedCandidates(Cache, Parts, 1, 2, {Place(Parts, 0, 90, MakePointD(300, 300))}, S, "twin");
    EXPECT_GT(R.Count, 4);
    R = CheckedCandidates(Cache, Parts, 0, 2, {Place(Parts, 1, 90, MakePointD(600, 300))}, S, "twin swapped");
    EXPECT_EQ(Cache.PairCount(), 1);
    R = CheckedCandidates(Cache, Parts, 2, 0, {Place(Parts, 0, 0, MakePointD(300, 300)), Place(Parts, 1, 180, MakePointD(600, 600))},
                          S, "curved");
    EXPECT_GT(R.Count, 4);
    EXPECT_LT(R.ClosestContact, 0.21);
    EXPECT_EQ(Cache.PairCount(), 3);  // L/curved at relative 0 and at relative 2 (the second L at 180)
}

TEST(NestContacts, ConcaveNotchOffersAPositionInside) {
    // 100 x 60 block with a 40 x 45 notch open at the top, and a 20 x 20 square.
    const std::vector<TNestPart> Parts = {
        MakePart({Poly({{0, 0}, {100, 0}, {100, 60}, {70, 60}, {70, 15}, {30, 15}, {30, 60}, {0, 60}})}),
        RectPart(20, 20)};
    const TNestSettings S = Sheet(90);
    TNestContactCache Cache(Parts, S, 0.1);
    const std::vector<TNestPlacement> Placed = {Place(Parts, 0, 0, MakePointD(100, 100))};
    const auto Points = Cache.Candidates(1, 0, Placed, RegionBounds(Parts[1].Geometry), S, nullptr);
    const bool InNotch = std::any_of(Points.begin(), Points.end(), [](const TPointD& P) {
        return P.X > 130 && P.X + 20 < 170 && P.Y > 115 && P.Y < 160;
    });
    EXPECT_TRUE(InNotch);
    CheckedCandidates(Cache, Parts, 1, 0, Placed, S, "notch");
    // A square too wide for the notch gets no position inside it.
    const std::vector<TNestPart> Wide = {Parts[0], RectPart(31, 20)};
    TNestContactCache Cache2(Wide, S, 0.1);
    const auto Points2 = Cache2.Candidates(1, 0, Placed, RegionBounds(Wide[1].Geometry), S, nullptr);
    EXPECT_FALSE(std::any_of(Points2.begin(), Points2.end(), [](const TPointD& P) {
        return P.X > 130 && P.X + 31 < 170 && P.Y > 115 && P.Y < 160;
    }));
}

// A tight sheet barely larger than a 10 x 10 L with a 6 x 6 notch: the 3 x 3 square only fits in
// the notch, with the coarse 0.5 mm candidate tolerance. One cache serves all four queries.
TEST(NestContacts, TightNotchScenarioWithCoarseTolerance) {
    TNestSettings S = DefaultNestSettings();
    S.SheetWidth = 10.2;
    S.SheetHeight = 10.2;
    S.BorderGap = 0;
    S.Clearance = 0.1;
    S.FlattenTolerance = 0.01;
    const std::vector<TNestPart> Parts = {
        MakePart({Poly({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}})}, false),
        MakePart({RectPoly(0, 0, 3, 3)}, false)};
    TNestContactCache Cache(Parts, S, 0.5);

    // Square around the L at 0 degrees.
    auto R = CheckedCandidates(Cache, Parts, 1, 0, {Place(Parts, 0, 0, MakePointD(0.01, 0.01))}, S, "square in notch");
    EXPECT_GT(R.Count, 0);
    // Both turned by 90 degrees: the same relative angle.
    R = CheckedCandidates(Cache, Parts, 1, 1, {Place(Parts, 0, 90, MakePointD(10.01, 0.01))}, S, "both turned");
    EXPECT_GT(R.Count, 0);
    // The L around the placed square: the reversed pair.
    R = CheckedCandidates(Cache, Parts, 0, 0, {Place(Parts, 1, 0, MakePointD(6.01, 6.01))}, S, "L around square");
    EXPECT_GT(R.Count, 0);
    EXPECT_EQ(Cache.PairCount(), 1);
    // An expired deadline leaves nothing.
    const auto None = Cache.Candidates(1, 0, {Place(Parts, 0, 0, MakePointD(0.01, 0.01))}, RegionBounds(Parts[1].Geometry), S,
                                       [] { return true; });
    EXPECT_TRUE(None.empty());
}

TEST(NestContacts, PartIndicesOutsideTheArrayAreRefused) {
    const std::vector<TNestPart> Parts = {RectPart(10, 10)};
    const TNestSettings S = Sheet(90);
    TNestContactCache Cache(Parts, S, 0.1);
    const TBoundsD Box = RegionBounds(Parts[0].Geometry);
    EXPECT_THROW(Cache.Candidates(1, 0, {}, Box, S, nullptr), Exception);
    TNestPlacement Stray = Place(Parts, 0, 0, MakePointD(100, 100));
    Stray.PartIndex = -1;
    EXPECT_THROW(Cache.Candidates(0, 0, {Stray}, Box, S, nullptr), Exception);
    EXPECT_THROW(Cache.PartKey(3), Exception);
}

}  // namespace
