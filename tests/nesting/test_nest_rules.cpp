// The spacing rule and the collision verdict: what each spacing policy adds, and that every judge
// of PartsCollide reaches the same verdict.
#include <gtest/gtest.h>

#include <vector>

#include "geometry/uGeometryTypes.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestModels.h"
#include "nesting/uNestRules.h"

namespace tess {
namespace {

TPolygonRegion Rect(double X, double Y, double W, double H) {
    return BuildRegion({MakePolygon({{X, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}}, true)});
}

TEST(PartSpacing, EachPolicyAddsItsOwnSlackAndNeverAsksLessThanTheAudit) {
    constexpr double Outline = 0.05;
    struct TCase {
        double Clearance, MarginA, MarginB;
        double Pass, Fill, Layout;  // expected slack over Exact
    };
    const TCase Cases[] = {
        // Above the fine clearance the pass and the fast fill add their slack as the layout does.
        {5.0, 0.1, 0.02, PlacementGapSlackMM, PlacementGapSlackMM, PlacementGapSlackMM},
        // At or below it they add none, while the layout still keeps a positive spacing clear.
        {FineClearanceMM, 0.0, 0.0, 0.0, 0.0, PlacementGapSlackMM},
        {0.05, 0.01, 0.0, 0.0, 0.0, PlacementGapSlackMM},
        // Exact parts at clearance 0 may touch in every search: no slack at all.
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        // Margins alone make the spacing positive: only the layout adds its slack.
        {0.0, 0.005, 0.005, 0.0, 0.0, PlacementGapSlackMM},
    };
    for (const TCase& C : Cases) {
        const TPartSpacingInput In{C.Clearance, C.MarginA, C.MarginB, Outline};
        const double Exact = RequiredPartSpacing(In, TSpacingPolicy::Exact);
        EXPECT_DOUBLE_EQ(Exact, C.Clearance + C.MarginA + C.MarginB) << C.Clearance;
        EXPECT_DOUBLE_EQ(RequiredPartSpacing(In, TSpacingPolicy::PassSlack), Exact + C.Pass) << C.Clearance;
        EXPECT_DOUBLE_EQ(RequiredPartSpacing(In, TSpacingPolicy::FillSlack), Exact + C.Fill) << C.Clearance;
        EXPECT_DOUBLE_EQ(RequiredPartSpacing(In, TSpacingPolicy::LayoutSlack), Exact + C.Layout) << C.Clearance;
        EXPECT_DOUBLE_EQ(RequiredPartSpacing(In, TSpacingPolicy::TemplateSlack),
                         Exact + 2.0 * Outline + TemplateSlackMM)
            << C.Clearance;
        // A search that asked less than the audit would keep layouts the audit rejects.
        for (TSpacingPolicy P : {TSpacingPolicy::PassSlack, TSpacingPolicy::FillSlack, TSpacingPolicy::LayoutSlack,
                                 TSpacingPolicy::TemplateSlack})
            EXPECT_GE(RequiredPartSpacing(In, P), Exact) << C.Clearance << " policy " << static_cast<int>(P);
    }
}

TEST(NestSettings, RequiredSpacingAddsBothPartMargins) {
    TNestSettings S;
    S.Clearance = 5;
    S.BorderGap = 0.05;
    S.FlattenTolerance = 0.1;
    TNestPart Exact;
    Exact.LinearContours = true;
    TNestPart Curved;
    Curved.ContourTolerance = 0.02;
    EXPECT_DOUBLE_EQ(RequiredPartSpacing(S, Exact, Curved, TSpacingPolicy::Exact), 5 + 0.1 + 0.02);
    EXPECT_DOUBLE_EQ(RequiredBorderDistance(S, Exact), 0.05);          // exact, small distance
    EXPECT_DOUBLE_EQ(RequiredBorderDistance(S, Curved), 0.05 + 0.02);
    // The parts form is the margins form with each part's margin on the clearance.
    const TPartSpacingInput In{S.Clearance, PartSpacingMargin(S, Exact), PartSpacingMargin(S, Curved)};
    for (TSpacingPolicy P : {TSpacingPolicy::Exact, TSpacingPolicy::PassSlack, TSpacingPolicy::LayoutSlack})
        EXPECT_EQ(RequiredPartSpacing(S, Exact, Curved, P), RequiredPartSpacing(In, P)) << static_cast<int>(P);
    // A fine clearance drops an exact part's margin but keeps a curved part's.
    S.Clearance = FineClearanceMM;
    EXPECT_DOUBLE_EQ(RequiredPartSpacing(S, Exact, Curved, TSpacingPolicy::Exact), FineClearanceMM + 0.02);
}

// Every judge must reach the same verdict: the audit (Exhaustive) rejects exactly what the pass
// (Indexed) and the layout (Screened) would have refused to place.
TEST(PartsCollide, EveryJudgeGivesTheSameVerdict) {
    const TPolygonRegion Fixed = BuildRegion({MakePolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true),
                                              MakePolygon({{2, 2}, {8, 2}, {8, 8}, {2, 8}}, true)});
    struct TCase {
        const char* Name;
        TPolygonRegion Probe;
        double Spacing;
        bool Expected;
    };
    const std::vector<TCase> Cases = {
        {"shared edge at spacing 0", Rect(10, 0, 2, 2), 0.0, false},
        {"shared corner at spacing 0", Rect(10, 10, 2, 2), 0.0, false},
        {"shared edge at a positive spacing", Rect(10, 0, 2, 2), 0.5, true},
        {"overlap at spacing 0", Rect(9, 0, 2, 2), 0.0, true},
        {"gap equal to the spacing", Rect(12, 0, 2, 2), 2.0, false},
        {"gap below the spacing", Rect(12, 0, 2, 2), 2.001, true},
        {"apart at spacing 0", Rect(12, 0, 2, 2), 0.0, false},
        {"in the hole, clear of its edges", Rect(4, 4, 2, 2), 1.0, false},
        {"in the hole, too close to its edges", Rect(4, 4, 2, 2), 2.001, true},
        {"in the hole, touching its edge at spacing 0", Rect(2, 4, 2, 2), 0.0, false},
        {"inside the material", Rect(0.5, 0.5, 1, 1), 0.0, true},
        {"covering the whole part", Rect(-1, -1, 12, 12), 0.0, true},
    };
    const TRegionCollisionIndex Index(Fixed);
    for (const TCase& C : Cases) {
        const TCollisionPair Pair{Fixed, &Index, C.Probe, C.Spacing};
        EXPECT_EQ(PartsCollide(Pair, TCollisionJudge::Exhaustive), C.Expected) << C.Name;
        EXPECT_EQ(PartsCollide(Pair, TCollisionJudge::Indexed), C.Expected) << C.Name;
        EXPECT_EQ(PartsCollide(Pair, TCollisionJudge::Screened), C.Expected) << C.Name;
        // The caller's overlap test is asked only for a touching pair at spacing 0, and its
        // answer is the verdict then.
        int Asked = 0;
        auto Overlaps = [&]() {
            ++Asked;
            return RegionsOverlap(Fixed, C.Probe);
        };
        EXPECT_EQ(PartsCollide(Pair, TCollisionJudge::Screened, Overlaps), C.Expected) << C.Name;
        const bool Touches = Index.Collides(C.Probe, C.Spacing, TContact::Forbidden);
        EXPECT_EQ(Asked, Touches && C.Spacing == 0.0 ? 1 : 0) << C.Name;
        if (Touches && C.Spacing == 0.0) {
            auto Claims = [] { return true; };
            EXPECT_TRUE(PartsCollide(Pair, TCollisionJudge::Screened, Claims)) << C.Name;
        }
    }
}

TEST(PartsCollide, TheBoxPretestNeverDismissesAPairThatCollides) {
    const TPolygonRegion Fixed = Rect(0, 0, 10, 10);
    const TBoundsD FixedBox = RegionBounds(Fixed);
    const TRegionCollisionIndex Index(Fixed);
    for (double X : {10.0, 10.5, 11.0, 11.999, 12.0, 12.001, 13.0})
        for (double Spacing : {0.0, 1.0, 2.0}) {
            const TPolygonRegion Probe = Rect(X, 3, 2, 2);
            if (!BoundsApart(FixedBox, RegionBounds(Probe), Spacing)) continue;
            EXPECT_FALSE(PartsCollide(TCollisionPair{Fixed, &Index, Probe, Spacing}, TCollisionJudge::Exhaustive))
                << X << " " << Spacing;
        }
}

}  // namespace
}  // namespace tess
