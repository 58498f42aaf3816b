// Placement pass, nesting driver and result audit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonValidation.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestContacts.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestModels.h"
#include "nesting/uNestRules.h"

using namespace tess;

namespace {

// Takes a corner and a size, not two corners: RectPolygon(2, 2, 16, 16) spans 2 to 18 on both
// axes. With positive W and H the points run counter-clockwise when Y points up.
TPolygonD RectPolygon(double X, double Y, double W, double H) {
    return MakePolygon({MakePointD(X, Y), MakePointD(X + W, Y), MakePointD(X + W, Y + H), MakePointD(X, Y + H)}, true);
}

// Linear decides the margin. With false, the part counts as an approximated curve and the
// flattening tolerance is added to every distance it must keep; with true, the nominal gaps apply
// exactly. ContourTolerance stays at its default here, so a caller that needs another value sets
// it on the returned part.
TNestPart PartOfPolygons(const TPolygonArray& Polygons, bool Linear = false) {
    TNestPart P;
    P.Geometry = BuildRegion(Polygons);
    P.LinearContours = Linear;
    return P;
}

// The default is the approximated kind, so a plain Rect under SmallSettings needs 0.01 mm more
// than the nominal border. Tests that place parts exactly on the border or edge to edge pass true.
TNestPart Rect(double W, double H, bool Linear = false) { return PartOfPolygons({RectPolygon(0, 0, W, H)}, Linear); }

// A square frame of side S with a square hole of side S - 2 * Wall.
TNestPart Frame(double S, double Wall) {
    // The second rectangle lies inside the first, so it becomes the hole. Frame(20, 2) has a hole
    // from 2 to 18 and a material area of 400 - 256 = 144. Wall must stay below S / 2, or the hole
    // has no extent.
    return PartOfPolygons({RectPolygon(0, 0, S, S), RectPolygon(Wall, Wall, S - 2 * Wall, S - 2 * Wall)});
}

// Builds a placement by hand, without the engine, so the audit can be given exact positions and
// faulty records. Part indexes the array directly and must be valid here; tests for a bad index
// overwrite PartIndex afterwards.
TNestPlacement Place(const std::vector<TNestPart>& Parts, int Part, int Sheet, double Angle, double X, double Y,
                     bool AllowInsideHoles = true) {
    TNestPlacement P;
    P.PartIndex = Part;
    P.SheetIndex = Sheet;
    P.Angle = Angle;
    P.Translation = MakePointD(X, Y);
    P.Geometry = TransformRegion(Parts[static_cast<std::size_t>(Part)].Geometry, Angle, P.Translation);
    // A closed part collides with its holes filled in, while Geometry keeps them. Both regions are
    // already rotated and moved, so neither needs Translation applied again.
    P.CollisionGeometry = AllowInsideHoles ? P.Geometry : SolidRegion(P.Geometry);
    return P;
}

// Turns the audit's verdict into a string that a test can compare: empty for a pass, otherwise the
// message of the first fault raised. Only EGeometryError is caught; any other exception escapes
// and fails the test.
std::string AuditMessage(const std::vector<TNestPart>& Parts, const TNestResult& R) {
    try {
        ValidateNestResult(Parts, R);
    } catch (const EGeometryError& E) {
        return E.Message();
    }
    return "";
}

// The 0.01 flattening tolerance becomes the margin of each non-linear part, so border 2 turns into
// 2.01 and clearance 3 between two such parts into 3.02. The one-second limit keeps the driver
// tests short. Rotation and hole settings keep their defaults unless a test changes them.
TNestSettings SmallSettings(double W, double H, double Clearance, double Border) {
    TNestSettings S = DefaultNestSettings();
    S.SheetWidth = W;
    S.SheetHeight = H;
    S.Clearance = Clearance;
    S.BorderGap = Border;
    S.FlattenTolerance = 0.01;
    S.TimeLimitSeconds = 1;
    return S;
}

// Every placement must be its part rotated by Angle and moved by Translation, with the
// collision region the setting asks for.
void ExpectPlacementsMatchParts(const std::vector<TNestPart>& Parts, const TNestResult& R) {
    // A failed ASSERT leaves only this helper, not the calling test, but it does prevent the index
    // below from reading outside Parts.
    for (const auto& P : R.Placements) {
        ASSERT_GE(P.PartIndex, 0);
        ASSERT_LT(P.PartIndex, static_cast<int>(Parts.size()));
        // Rebuilds the region from the caller's part instead of comparing stored fields with each
        // other. A wrong part index, angle or translation then shows up as a different box or
        // area.
        const TPolygonRegion Expected =
            TransformRegion(Parts[static_cast<std::size_t>(P.PartIndex)].Geometry, P.Angle, P.Translation);
        const TBoundsD A = RegionBounds(Expected);
        const TBoundsD B = RegionBounds(P.Geometry);
        EXPECT_NEAR(A.MinX, B.MinX, 1e-6);
        EXPECT_NEAR(A.MinY, B.MinY, 1e-6);
        EXPECT_NEAR(A.MaxX, B.MaxX, 1e-6);
        EXPECT_NEAR(A.MaxY, B.MaxY, 1e-6);
        EXPECT_NEAR(RegionArea(Expected), RegionArea(P.Geometry), 1e-6);
        // The angle must be a whole number of rotation steps: 135 at a step of 45 gives 3, while
        // 100 gives 2.22 and fails. The step must not be zero. The two checks that follow keep the
        // angle in the half-open range from 0 to 360, so a full turn has to be reported as 0.
        const double Steps = P.Angle / R.Settings.RotationStep;
        EXPECT_NEAR(Steps, std::round(Steps), 1e-9);
        EXPECT_GE(P.Angle, 0.0);
        EXPECT_LT(P.Angle, 360.0);
        // Compares contour counts only. A frame keeps its two contours in the collision region
        // when holes are open, and has as many as its solid form when they are closed.
        const std::size_t Holes = R.Settings.AllowInsideHoles ? P.Geometry.Contours.size()
                                                              : SolidRegion(P.Geometry).Contours.size();
        EXPECT_EQ(Holes, P.CollisionGeometry.Contours.size());
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Audit

class AuditTest : public ::testing::Test {
protected:
    // Gaps are 0 and the parts linear, so no margin applies. Parts 0 and 1 share the edge at X =
    // 10 and part 2 is listed as unplaced, which accounts for all three parts exactly once. The
    // fixture is rebuilt for each test, so changes do not carry over.
    void SetUp() override {
        Parts = {Rect(10, 10, true), Rect(10, 10, true), Rect(5, 5, true)};
        Base.Settings = SmallSettings(40, 20, 0, 0);
        Base.TotalCount = 3;
        Base.SheetCount = 1;
        Base.Placements = {Place(Parts, 0, 0, 0, 0, 0), Place(Parts, 1, 0, 0, 10, 0)};
        Base.Unplaced = {2};
    }
    std::vector<TNestPart> Parts;
    TNestResult Base;
};

// The fault cases all start from this record, so it has to pass untouched; otherwise they could
// report a fault they did not introduce.
TEST_F(AuditTest, SoundResultPasses) { EXPECT_EQ("", AuditMessage(Parts, Base)); }

// Makes one change per case to a sound result and expects the message of that fault. Some changes
// break more than one rule, so the table also fixes which check speaks first: giving placement 1
// the part index 0 leaves part 1 missing too, yet the double placement is what gets reported.
TEST_F(AuditTest, EachFaultRaisesItsMessage) {
    struct TCase {
        const char* Message;
        std::function<void(TNestResult&)> Corrupt;
    };
    // The numbers sit close to the limits. Three sheets for two placements is an impossible count,
    // while two sheets is a possible count that leaves sheet 1 empty. Moving the second square by
    // 25 puts it at 35 to 45 on a 40 mm sheet, and moving it by -1e-4 makes it overlap its
    // neighbour by that much.
    const std::vector<TCase> Cases = {
        {"Parça/kenar boşluğu levha için geçersiz.", [](TNestResult& R) { R.Settings.Clearance = -1; }},
        {"Sonuç levha sayısı geçersiz.", [](TNestResult& R) { R.SheetCount = 3; }},
        {"Sonuç levha sayısı geçersiz.", [](TNestResult& R) { R.SheetCount = -1; }},
        {"Sonuç parça sayısı geçersiz.", [](TNestResult& R) { R.TotalCount = 2; }},
        {"Sonuç levha indeksi geçersiz.", [](TNestResult& R) { R.Placements[1].SheetIndex = 1; }},
        {"Sonuç levha indeksi geçersiz.", [](TNestResult& R) { R.Placements[0].SheetIndex = -1; }},
        {"Sonuç parça indeksi geçersiz.", [](TNestResult& R) { R.Placements[1].PartIndex = 3; }},
        {"Sonuç parça indeksi geçersiz.", [](TNestResult& R) { R.Placements[1].PartIndex = -1; }},
        {"Parça iki kez yerleştirilmiş.", [](TNestResult& R) { R.Placements[1].PartIndex = 0; }},
        {"Parça levha sınırını aşıyor.",
         [](TNestResult& R) { R.Placements[1].Geometry = TransformRegion(R.Placements[1].Geometry, 0, MakePointD(25, 0)); }},
        {"Parça levha sınırını aşıyor.",
         [](TNestResult& R) { R.Placements[0].Geometry = TransformRegion(R.Placements[0].Geometry, 0, MakePointD(0, -1e-3)); }},
        {"Parça levha sınırını aşıyor.", [](TNestResult& R) { R.Placements[0].Geometry = TPolygonRegion(); }},
        {"Sonuçta çakışma veya yetersiz parça aralığı var.",
         [](TNestResult& R) { R.Placements[1].Geometry = TransformRegion(R.Placements[1].Geometry, 0, MakePointD(-1e-4, 0)); }},
        {"Sonuçta boş levha var.", [](TNestResult& R) { R.SheetCount = 2; }},
        {"Yerleşmeyen parça indeksi geçersiz.", [](TNestResult& R) { R.Unplaced = {3}; }},
        {"Yerleşmeyen parça indeksi geçersiz.", [](TNestResult& R) { R.Unplaced = {-1}; }},
        {"Sonuçta yinelenen parça var.", [](TNestResult& R) { R.Unplaced = {2, 2}; }},
        {"Sonuçta yinelenen parça var.", [](TNestResult& R) { R.Unplaced = {2, 0}; }},
        {"Sonuçta eksik parça var.", [](TNestResult& R) { R.Unplaced.clear(); }},
    };
    for (const auto& C : Cases) {
        // A fresh copy for each case keeps the corruptions from adding up.
        TNestResult R = Base;
        // The cases that move a part change Geometry alone and leave Translation and
        // CollisionGeometry as they were. To find these faults the audit has to judge the geometry
        // itself.
        C.Corrupt(R);
        EXPECT_EQ(C.Message, AuditMessage(Parts, R)) << "expected: " << C.Message;
    }
    // The audit leaves its argument alone.
    TNestResult R = Base;
    // Three sheets for two placements makes the audit refuse the record, so this checks that the
    // argument survives the failing path, not only a pass.
    R.SheetCount = 3;
    AuditMessage(Parts, R);
    EXPECT_EQ(3, R.SheetCount);
    EXPECT_EQ(2u, R.Placements.size());
}

TEST_F(AuditTest, SheetsAreCheckedSeparately) {
    // The same overlapping pair passes on two sheets and fails on one.
    TNestResult R = Base;
    // Part 1 now has the same coordinates as part 0, but on sheet 1. SheetCount must become 2 as
    // well, or the sheet index itself would be out of range.
    R.Placements[1] = Place(Parts, 1, 1, 0, 0, 0);
    R.SheetCount = 2;
    EXPECT_EQ("", AuditMessage(Parts, R));
    // SheetCount stays 2, so sheet 1 is now empty as well. The overlap on sheet 0 is the fault
    // reported first.
    R.Placements[1].SheetIndex = 0;
    EXPECT_EQ("Sonuçta çakışma veya yetersiz parça aralığı var.", AuditMessage(Parts, R));

    // A result without placements is valid when it uses no sheet and lists every part as unplaced.
    // The order 2, 0, 1 shows that the unplaced list need not be sorted. One sheet is then already
    // too many, because nothing lies on it.
    TNestResult Empty;
    Empty.Settings = Base.Settings;
    Empty.TotalCount = 3;
    Empty.Unplaced = {2, 0, 1};
    EXPECT_EQ("", AuditMessage(Parts, Empty));
    Empty.SheetCount = 1;
    EXPECT_EQ("Sonuç levha sayısı geçersiz.", AuditMessage(Parts, Empty));
}

TEST_F(AuditTest, BorderAndClearanceIncludePartMargins) {
    // Approximated parts: border 2 + 0.01 and spacing 3 + 0.01 + 0.01.
    std::vector<TNestPart> P = {Rect(10, 10), Rect(10, 10)};
    TNestResult R;
    R.Settings = SmallSettings(40, 20, 3, 2);
    R.TotalCount = 2;
    R.SheetCount = 1;
    // The positions below are built from the rule functions, so the two assertions pin those
    // functions to fixed numbers first. Without them, an error shared by rules and audit would go
    // unnoticed.
    const double D = RequiredBorderDistance(R.Settings, P[0]);
    const double G = RequiredPartSpacing(R.Settings, P[0], P[1], TSpacingPolicy::Exact);
    ASSERT_NEAR(2.01, D, 1e-12);
    ASSERT_NEAR(3.02, G, 1e-12);
    // Both limits are met exactly: part 0 spans 2.01 to 12.01 and part 1 starts 3.02 further on,
    // at X = 15.03. The 0.001 steps below then break one limit at a time.
    R.Placements = {Place(P, 0, 0, 0, D, D), Place(P, 1, 0, 0, D + 10 + G, D)};
    EXPECT_EQ("", AuditMessage(P, R));
    R.Placements[0] = Place(P, 0, 0, 0, D - 0.001, D);
    EXPECT_EQ("Parça levha sınırını aşıyor.", AuditMessage(P, R));
    // Puts part 0 back on the border limit, so that the short spacing is the only fault left.
    R.Placements[0] = Place(P, 0, 0, 0, D, D);
    R.Placements[1] = Place(P, 1, 0, 0, D + 10 + G - 0.001, D);
    EXPECT_EQ("Sonuçta çakışma veya yetersiz parça aralığı var.", AuditMessage(P, R));
    // Far corner at the border distance passes; 0.001 beyond fails.
    R.Placements[1] = Place(P, 1, 0, 0, 40 - D - 10, 20 - D - 10);
    EXPECT_EQ("", AuditMessage(P, R));
    // The part's top limit is 20 - 2.01 = 17.99. The previous position ended exactly there; this
    // one ends at 17.991. Part 0 is far enough away that spacing plays no role.
    R.Placements[1] = Place(P, 1, 0, 0, 40 - D - 10, 20 - D - 10 + 0.001);
    EXPECT_EQ("Parça levha sınırını aşıyor.", AuditMessage(P, R));
}

// The filler spans 8 to 12 inside a hole from 2.01 to 18.01, so it is about 6 mm from the walls
// where 1.02 is needed. The sheet is only 0.1 larger than the frame, which rules out a place
// beside it.
TEST(AuditHoles, HoleSettingDecidesWhetherAPartMayLieInAHole) {
    std::vector<TNestPart> P = {Frame(20, 2), Rect(4, 4)};
    TNestResult R;
    R.Settings = SmallSettings(20.1, 20.1, 1, 0);
    R.Settings.AllowInsideHoles = true;
    R.TotalCount = 2;
    R.SheetCount = 1;
    R.Placements = {Place(P, 0, 0, 0, 0.01, 0.01), Place(P, 1, 0, 0, 8, 8)};
    EXPECT_EQ("", AuditMessage(P, R));
    // Only the setting changes. The stored CollisionGeometry still has its hole, so the audit must
    // derive the closed outline from the setting and not from that field.
    R.Settings.AllowInsideHoles = false;
    EXPECT_EQ("Sonuçta çakışma veya yetersiz parça aralığı var.", AuditMessage(P, R));

    // With the hole allowed, a filler on an island inside the hole still collides.
    std::vector<TNestPart> Q = {
        PartOfPolygons({RectPolygon(0, 0, 20, 20), RectPolygon(2, 2, 16, 16), RectPolygon(6, 6, 8, 8)}), Rect(4, 4)};
    R.Settings.AllowInsideHoles = true;
    // The third rectangle is solid material again, from 6.01 to 14.01, and the filler at 8 to 12
    // lies wholly within it. No outlines cross, so the overlap can only be found by testing
    // containment.
    R.Placements = {Place(Q, 0, 0, 0, 0.01, 0.01), Place(Q, 1, 0, 0, 8, 8)};
    EXPECT_EQ("Sonuçta çakışma veya yetersiz parça aralığı var.", AuditMessage(Q, R));
}

// Two linear squares fill the 20 x 10 sheet completely, so border and spacing are both exactly
// zero. A shared edge counts as contact; moving the second square back by 1e-4 makes it an
// overlap.
TEST(AuditZeroGap, SharedEdgePassesAndOverlapFails) {
    std::vector<TNestPart> P = {Rect(10, 10, true), Rect(10, 10, true)};
    TNestResult R;
    R.Settings = SmallSettings(20, 10, 0, 0);
    R.TotalCount = 2;
    R.SheetCount = 1;
    R.Placements = {Place(P, 0, 0, 0, 0, 0), Place(P, 1, 0, 0, 10, 0)};
    EXPECT_EQ("", AuditMessage(P, R));
    R.Placements[1] = Place(P, 1, 0, 0, 10 - 1e-4, 0);
    EXPECT_EQ("Sonuçta çakışma veya yetersiz parça aralığı var.", AuditMessage(P, R));
}

// A needle's tip (156 x 0.023 mm) in a U's leg at gap 0, as the compaction left one: the sliver is
// narrower than the area test's grid, but its tip is inside the U. Touching passes at every depth
// within the contact distance; beyond it the audit refuses.
TEST(AuditZeroGap, NeedleTipInANeighbourFails) {
    // Both parts are linear, so no margin hides the contact. The tip is at half the needle's
    // height, about 0.511 on the sheet. That is 0.311 above the U's lower edge and below its
    // opening at 0.7, so the tip meets solid material.
    std::vector<TNestPart> P = {
        PartOfPolygons({MakePolygon({MakePointD(0, 0), MakePointD(1.895, 0), MakePointD(1.895, 1.486),
                                     MakePointD(1.4, 1.486), MakePointD(1.4, 0.7), MakePointD(0.5, 0.7),
                                     MakePointD(0.5, 1.486), MakePointD(0, 1.486)}, true)}, true),
        PartOfPolygons({MakePolygon({MakePointD(0, 0), MakePointD(156, 0.02277 / 2), MakePointD(0, 0.02277)}, true)},
                       true)};
    TNestResult R;
    // The sheet leaves room for the U, which ends at 158 + 1.895 = 159.895, so a refusal comes
    // from the overlap and not from the border.
    R.Settings = SmallSettings(160, 2, 0, 0);
    R.TotalCount = 2;
    R.SheetCount = 1;
    // The needle is 156 long and starts at 2 + Depth, which puts its tip at 158 + Depth, exactly
    // Depth beyond the U's left side.
    for (const double Depth : {0.0, 0.5e-7, 2e-7, 1e-5, 5.7e-5}) {
        // The needle on the left, its tip at the U's left side less Depth.
        R.Placements = {Place(P, 0, 0, 0, 158, 0.2), Place(P, 1, 0, 0, 2 + Depth, 0.5)};
        // The expected verdict is taken from GeometryEpsilon, so the boundary between contact and
        // overlap moves with that constant.
        EXPECT_EQ(Depth > GeometryEpsilon ? "Sonuçta çakışma veya yetersiz parça aralığı var." : "", AuditMessage(P, R))
            << "tip " << Depth << " mm in";
    }
}

// ---------------------------------------------------------------------------------------------
// Placement pass

TEST(NestPass, FirstPartLandsAtTheInnerCornerInTheLowestRotation) {
    // Upright the part is 12 high, turned by 90 degrees only 4. The top edge at D + 4 = 5.01
    // confirms that the flat position was chosen, not merely that the angle was reported.
    std::vector<TNestPart> P = {Rect(4, 12)};
    TNestSettings S = SmallSettings(100, 100, 1, 1);
    TNestResult R;
    CalculateNestPass(R, {.Parts = P, .Settings = S});
    ASSERT_EQ(1u, R.Placements.size());
    EXPECT_NEAR(90.0, R.Placements[0].Angle, 1e-9);
    const TBoundsD B = RegionBounds(R.Placements[0].Geometry);
    const double D = RequiredBorderDistance(S, P[0]);
    EXPECT_NEAR(D, B.MinX, 1e-9);
    EXPECT_NEAR(D, B.MinY, 1e-9);
    EXPECT_NEAR(D + 4, B.MaxY, 1e-9);

    // Without rotation only angle 0 is tried.
    S.RotationStep = 360;
    CalculateNestPass(R, {.Parts = P, .Settings = S});
    ASSERT_EQ(1u, R.Placements.size());
    EXPECT_EQ(0.0, R.Placements[0].Angle);
    // Turned upright, this part would fit: 4 + 2.02 is below 8 and 12 + 2.02 is below 16. At angle
    // 0 its width of 12 exceeds the sheet, so it stays unplaced if the step of 360 really rules
    // out turning. R is reused, which also shows that the earlier placement is replaced.
    P = {Rect(12, 4)};
    S.SheetWidth = 8;
    S.SheetHeight = 16;
    CalculateNestPass(R, {.Parts = P, .Settings = S});
    EXPECT_TRUE(R.Placements.empty());
    EXPECT_EQ(std::vector<int>{0}, R.Unplaced);
}

// Covers the callbacks of a pass that needs two sweeps. Progress restarts for each sweep with that
// sweep's own queue length as the total, while verification is reported once for the whole pass.
TEST(NestPass, ProgressOncePerQueueEntryAndOneVerifyStage) {
    std::vector<TNestPart> P = {Rect(10, 10), Rect(20, 10), Rect(5, 5), Rect(200, 200)};
    TNestSettings S = SmallSettings(100, 60, 2, 2);
    std::vector<std::pair<int, int>> Reports;
    int Verify = 0, OtherStages = 0;
    TNestResult R;
    CalculateNestPass(R, {.Parts = P,
                          .Settings = S,
                          .Hooks = {.Progress = [&](int Done, int Total) { Reports.emplace_back(Done, Total); },
                                    .Stage = [&](TNestStage St) { (St == nsVerify ? Verify : OtherStages)++; }}});
    EXPECT_EQ(3u, R.Placements.size());
    EXPECT_EQ(std::vector<int>{3}, R.Unplaced);
    // The first sweep reports four entries; since it placed parts, a second sweep retries the
    // oversized part alone.
    ASSERT_EQ(5u, Reports.size());
    // Done counts from 1 and includes the entry just handled, so the sweep ends on 4 of 4 even
    // though the 200 x 200 part was not placed.
    for (int I = 0; I < 4; ++I) EXPECT_EQ(std::make_pair(I + 1, 4), Reports[static_cast<std::size_t>(I)]);
    EXPECT_EQ(std::make_pair(1, 1), Reports[4]);
    EXPECT_EQ(1, Verify);
    EXPECT_EQ(0, OtherStages);
    EXPECT_EQ(1, R.SheetCount);
    // Only placed parts count: 325 of the sheet's 6000 square mm is about 5.42 percent. The
    // unplaced part, larger than the sheet itself, must not enter the figure.
    EXPECT_NEAR(100.0 * (100 + 200 + 25) / 6000.0, R.UsagePercent, 1e-9);
}

// Running out of time is not an error, unlike cancelling. The pass returns an ordinary result that
// uses no sheet, lists all parts as unplaced and has TimeLimitReached set.
TEST(NestPass, ExpiredPassPlacesNothingAndReportsTheTimeLimit) {
    std::vector<TNestPart> P = {Rect(10, 10), Rect(10, 10)};
    TNestSettings S = SmallSettings(100, 60, 2, 2);
    S.TimeLimitSeconds = 0;
    TNestResult R;
    CalculateNestPass(R, {.Parts = P, .Settings = S});
    EXPECT_TRUE(R.Placements.empty());
    EXPECT_EQ(0, R.SheetCount);
    EXPECT_EQ((std::vector<int>{0, 1}), R.Unplaced);
    EXPECT_TRUE(R.TimeLimitReached);
    // The stored settings are lifted to a valid time limit so that the result audits.
    EXPECT_EQ(1.0, R.Settings.TimeLimitSeconds);
}

TEST(NestPass, RefineKeepsPreviousPlacementsAndAddsOnlyMissingParts) {
    std::vector<TNestPart> P = {Rect(10, 10), Rect(10, 10), Rect(10, 10)};
    TNestSettings S = SmallSettings(100, 60, 2, 2);
    TNestResult Previous;
    Previous.Settings = S;
    Previous.TotalCount = 3;
    Previous.SheetCount = 1;
    // The position (40, 30) is away from the inner corner where a fresh pass starts. Finding it
    // unchanged in the output shows that the part was kept and not placed again.
    Previous.Placements = {Place(P, 1, 0, 0, 40, 30)};
    // The three parts are equal in size, so nothing but this list puts part 2 before part 0. The
    // placements are expected as 1, then 2, then 0.
    Previous.Unplaced = {2, 0};
    TNestResult R;
    CalculateNestPass(R, {.Parts = P, .Settings = S, .Previous = &Previous, .Start = TNestPassStart::KeepPrevious});
    ASSERT_EQ(3u, R.Placements.size());
    EXPECT_EQ(1, R.Placements[0].PartIndex);
    EXPECT_EQ(40.0, R.Placements[0].Translation.X);
    EXPECT_EQ(30.0, R.Placements[0].Translation.Y);
    EXPECT_EQ(2, R.Placements[1].PartIndex);
    EXPECT_EQ(0, R.Placements[2].PartIndex);
    EXPECT_TRUE(R.Unplaced.empty());

    // The same record may serve as the seed and the output.
    TNestResult Same = Previous;
    // Output and seed are the same object, so the pass must take what it needs from Previous
    // before it clears or overwrites the result.
    CalculateNestPass(Same, {.Parts = P, .Settings = S, .Previous = &Same, .Start = TNestPassStart::KeepPrevious});
    ASSERT_EQ(3u, Same.Placements.size());
    EXPECT_EQ(40.0, Same.Placements[0].Translation.X);
}

TEST(NestPass, SeedFromAForeignResultIsRefused) {
    // A previous result whose indices do not fit the parts must be refused, not indexed with.
    std::vector<TNestPart> P = {Rect(10, 10), Rect(10, 10)};
    const TNestSettings S = SmallSettings(100, 60, 2, 2);
    TNestResult Bad;
    Bad.Placements = {Place(P, 1, 0, 0, 40, 30)};
    // The geometry is sound and only the index is wrong: 5 with two parts. It has to be checked
    // before it is used to look up a part.
    Bad.Placements[0].PartIndex = 5;
    TNestResult R;
    // One start reopens part of the previous layout and the other keeps it whole, and both must
    // refuse the bad index with the same message.
    for (TNestPassStart Start : {TNestPassStart::ReopenTop, TNestPassStart::KeepPrevious}) {
        try {
            CalculateNestPass(R, {.Parts = P,
                                  .Settings = S,
                                  .Mode = TNestPassMode::ContactBoxesLow,
                                  .Previous = &Bad,
                                  .Start = Start});
            ADD_FAILURE() << "accepted a foreign placement";
        } catch (const EGeometryError& E) {
            EXPECT_EQ("Sonuç parça indeksi geçersiz.", E.Message());
        }
    }
    Bad.Placements.clear();
    // Index 2 is the first one past the end of two parts, so this covers the boundary, and the
    // unplaced list as well as the placements.
    Bad.Unplaced = {0, 2};
    EXPECT_THROW(
        CalculateNestPass(R, {.Parts = P, .Settings = S, .Previous = &Bad, .Start = TNestPassStart::KeepPrevious}),
        EGeometryError);
}

// The empty part comes second, behind a valid one, so looking at the first part alone is not
// enough. The loop runs the same array through the pass, the single-sheet driver and the
// multi-sheet driver, which must give the same message.
TEST(NestPass, EmptyPartIsRefused) {
    std::vector<TNestPart> P = {Rect(10, 10), TNestPart()};
    const TNestSettings S = SmallSettings(100, 60, 2, 2);
    TNestResult R;
    for (int Entry = 0; Entry < 3; ++Entry) {
        try {
            if (Entry == 0) CalculateNestPass(R, {.Parts = P, .Settings = S});
            if (Entry == 1) CalculateNestSheet(R, P, S);
            if (Entry == 2) CalculateNest(R, P, S);
            ADD_FAILURE() << "entry " << Entry << " accepted an empty part";
        } catch (const EGeometryError& E) {
            EXPECT_EQ("Boş parça yerleştirilemez.", E.Message()) << "entry " << Entry;
        }
    }
}

TEST(NestPass, HolesAreUsedOnlyWhenAllowed) {
    // The frame fills the sheet; the filler can only go into its hole.
    std::vector<TNestPart> P = {Frame(20, 2), Rect(4, 4)};
    // A 20 mm frame with a 0.01 margin has only 0.08 of play on this sheet, so nothing fits beside
    // it. The 16 mm hole easily takes the filler, which needs 4 + 2 x 1.02 = 6.04.
    TNestSettings S = SmallSettings(20.1, 20.1, 1, 0);
    for (bool Allow : {true, false}) {
        S.AllowInsideHoles = Allow;
        TNestResult R;
        CalculateNestPass(R, {.Parts = P, .Settings = S});
        EXPECT_EQ(Allow ? 2u : 1u, R.Placements.size()) << Allow;
        // Also confirms that the collision region of each placement follows the setting, with the
        // frame's hole open in one run and filled in the other.
        ExpectPlacementsMatchParts(P, R);
    }
}

// Each mode's order and score, seen on two jobs: a frame (outline 400, material 144) beside a
// 13 x 13 square decides which part goes first, and two equal squares show whether the second
// lands beside the first (low layout) or above it (narrow layout).
TEST(NestPass, EachModeOrdersAndScoresAsNamed) {
    // The two measures rank the mixed job in opposite ways. By outline the frame leads with 400
    // against 169; by material the square leads with 169 against 144.
    enum TFirst { Either, Square, FrameFirst };
    struct TCase {
        TNestPassMode Mode;
        TFirst First;  // with parts allowed in holes; shuffled area orders are not pinned
        bool Beside;
    };
    using enum TNestPassMode;
    const TCase Cases[] = {
        {QuickOutlineLow, FrameFirst, true},         {QuickAreaNarrow, Square, false},
        {QuickAreaLow, Square, true},                {QuickShuffledNarrow, Either, false},
        {ContactShuffledLow, Either, true},          {ContactShuffledNarrow, Either, false},
        {ContactBoxesLow, FrameFirst, true},
    };
    TNestSettings S = SmallSettings(100, 100, 1, 1);
    // A step of 360 leaves angle 0 as the only choice, so the layouts differ by the mode's order
    // and score and not by rotation.
    S.RotationStep = 360;
    S.AllowInsideHoles = true;
    const std::vector<TNestPart> Mixed = {Rect(13, 13), Frame(20, 2)};
    const std::vector<TNestPart> Twins = {Rect(10, 10), Rect(10, 10)};
    // Each cache belongs to one part array, because its lookups go by part index. The twins
    // therefore need their own, and the matching cache must be handed to the pass.
    TNestContactCache MixedCache(Mixed, S, 0.1);
    TNestContactCache TwinCache(Twins, S, 0.1);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(C.Mode));
        const bool Contacts = UsesContactCache(C.Mode);
        TNestResult R;
        CalculateNestPass(R, {.Parts = Mixed,
                              .Settings = S,
                              .Mode = C.Mode,
                              .Contacts = Contacts ? &MixedCache : nullptr});
        ASSERT_EQ(2u, R.Placements.size());
        if (C.First != Either) {
            // Index 0 in Mixed is the square and index 1 the frame. The first placement shows
            // which part led the queue.
            EXPECT_EQ(C.First == Square ? 0 : 1, R.Placements[0].PartIndex);
        }

        CalculateNestPass(R, {.Parts = Twins,
                              .Settings = S,
                              .Mode = C.Mode,
                              .Contacts = Contacts ? &TwinCache : nullptr});
        ASSERT_EQ(2u, R.Placements.size());
        const TBoundsD A = RegionBounds(R.Placements[0].Geometry);
        const TBoundsD B = RegionBounds(R.Placements[1].Geometry);
        // Low layouts keep the second square on the same bottom edge and move it right; narrow
        // ones keep the same left edge and move it up. The strict comparison holds because the
        // clearance keeps the squares apart.
        if (C.Beside) {
            EXPECT_NEAR(A.MinY, B.MinY, 1e-6);
            EXPECT_GT(B.MinX, A.MaxX);
        } else {
            EXPECT_NEAR(A.MinX, B.MinX, 1e-6);
            EXPECT_GT(B.MinY, A.MaxY);
        }
    }
    // With holes closed the frame's outline no longer counts: its material is the smaller.
    S.AllowInsideHoles = false;
    TNestResult R;
    CalculateNestPass(R, {.Parts = Mixed, .Settings = S});
    ASSERT_EQ(2u, R.Placements.size());
    EXPECT_EQ(0, R.Placements[0].PartIndex);
}

// ---------------------------------------------------------------------------------------------
// Cancellation

// Whenever the cancel callback answers true, wherever the engine asked (preparation, candidate
// tests, the contact search, before and after the audit, between searches, at the end of a
// multi-sheet run), the run must end with ENestCancelled and never return a result.
TEST(NestCancel, EveryCancelPointRaises) {
    // Entry selects the function under test, because each one asks for cancellation at places of
    // its own.
    struct TJob {
        const char* Name;
        std::vector<TNestPart> Parts;
        TNestSettings Settings;
        int Entry;  // 0: pass in contact mode, 1: one sheet, 2: several sheets
    };
    TNestSettings Contact = SmallSettings(100, 60, 2, 2);
    // Two 8 x 8 parts cannot share a 10 x 10 sheet, so this job is forced onto a second one and
    // reaches the cancel points between sheets.
    TNestSettings Overflow = SmallSettings(10, 10, 0, 0);
    Overflow.RotationStep = 360;
    const std::vector<TJob> Jobs = {
        {"contact pass", {Rect(10, 10), Rect(12, 10), Rect(10, 14), Rect(8, 8)}, Contact, 0},
        {"one sheet", {Rect(10, 10), Rect(12, 10)}, Contact, 1},
        {"two sheets", {Rect(8, 8), Rect(8, 8)}, Overflow, 2},
    };
    for (const auto& Job : Jobs) {
        SCOPED_TRACE(Job.Name);
        // Builds the result and the cache anew on each run, so templates cached by one run cannot
        // remove cancel points from the next. The seeding pass in the contact job gets no
        // callback; its work is neither counted nor interrupted.
        const auto Run = [&](const TNestCancel& Cancel) {
            TNestResult R;
            if (Job.Entry == 0) {
                TNestContactCache Cache(Job.Parts, Job.Settings, 0.5);
                TNestResult First;
                CalculateNestPass(First, {.Parts = Job.Parts, .Settings = Job.Settings});
                CalculateNestPass(R, {.Parts = Job.Parts,
                                      .Settings = Job.Settings,
                                      .Mode = TNestPassMode::ContactShuffledLow,
                                      .Hooks = {.Cancel = Cancel},
                                      .Contacts = &Cache,
                                      .Previous = &First});
            } else if (Job.Entry == 1) {
                CalculateNestSheet(R, Job.Parts, Job.Settings, {.Cancel = Cancel});
            } else {
                CalculateNest(R, Job.Parts, Job.Settings, {.Cancel = Cancel});
                // Reached only when the run was not cancelled. It confirms that the job really
                // needs two sheets.
                EXPECT_EQ(2, R.SheetCount);
            }
        };
        int Total = 0;
        // A run that is never cancelled counts how often the engine asks. That total is the range
        // from which the cancel points below are chosen.
        Run([&] {
            ++Total;
            return false;
        });
        ASSERT_GT(Total, 0);
        std::vector<int> Points;
        const int Samples = std::min(Total, 150);
        // Spreads the samples evenly from the first call to the last. With up to 150 calls each
        // one is tested; with 1000 the points are 1, 7, 14 and so on up to 1000. Widening to long
        // happens before the multiplication, and the lower bound of 1 avoids dividing by zero when
        // there is a single sample.
        for (int I = 1; I <= Samples; ++I) Points.push_back(static_cast<int>(1 + (static_cast<long>(Total) - 1) * (I - 1) / std::max(1, Samples - 1)));
        for (int K : Points) {
            int Calls = 0;
            bool Said = false;
            bool Raised = false;
            try {
                Run([&] {
                    // The answer stays true from call K onwards, as it would for a user who has
                    // cancelled, so later calls do not withdraw the request.
                    const bool Stop = ++Calls >= K;
                    Said = Said || Stop;
                    return Stop;
                });
            } catch (const ENestCancelled& E) {
                Raised = true;
                EXPECT_EQ("Nesting iptal edildi.", E.Message());
            }
            // Compares the two flags instead of requiring an exception. A run may ask fewer than K
            // times; then the callback never said stop and a normal return is correct. Once it has
            // said stop, returning a result is a failure.
            EXPECT_EQ(Said, Raised) << "cancel at call " << K << " of " << Total;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Driver

TEST(NestDriver, OversizedPartsStayUnplacedWithCallerIndices) {
    // Both parts are longer than the 10 mm sheet. The single-sheet driver must end with no sheets
    // and without claiming that time ran out; the multi-sheet driver must in addition list the
    // unplaced parts in the caller's order.
    const TNestSettings S = SmallSettings(10, 10, 0, 0);
    std::vector<TNestPart> Only = {Rect(11, 11), Rect(12, 3)};
    TNestResult R;
    CalculateNestSheet(R, Only, S);
    EXPECT_TRUE(R.Placements.empty());
    EXPECT_EQ(0, R.SheetCount);
    EXPECT_FALSE(R.TimeLimitReached);
    EXPECT_EQ(2u, R.Unplaced.size());
    EXPECT_NO_THROW(ValidateNestResult(Only, R));

    CalculateNest(R, Only, S);
    EXPECT_EQ(0, R.SheetCount);
    EXPECT_EQ(2, R.TotalCount);
    EXPECT_EQ((std::vector<int>{0, 1}), R.Unplaced);
    EXPECT_NO_THROW(ValidateNestResult(Only, R));
}

// A disc of diameter D on N vertices, flattened with Tolerance.
TNestPart DenseDisc(double D, int N, double Tolerance) {
    // The centre is at (D / 2, D / 2), so the disc's box starts at about 0 on both axes, like the
    // rectangles. The tolerance is set on the finished part and takes the place of the 0.01 from
    // the settings as its margin.
    std::vector<TPointD> Points;
    for (int K = 0; K < N; ++K) {
        const double T = 2.0 * M_PI * K / N;
        Points.push_back(MakePointD(0.5 * D * (1.0 + std::cos(T)), 0.5 * D * (1.0 + std::sin(T))));
    }
    TNestPart P = PartOfPolygons({MakePolygon(Points, true)});
    P.ContourTolerance = Tolerance;
    return P;
}

// A part of more than DenseContourVertexCount vertices is searched as its cover, up to its tolerance
// larger on every side. Where that growth alone keeps it off an empty sheet, the part is searched
// as its outline and placed; where the outline itself does not fit, it stays unplaced; a sheet wide
// enough for the cover places it as before. The border gap is added to the tolerance.
TEST(NestDriver, DenseOutlineFitsTheSheetItsCoverMisses) {
    const TNestPart Disc = DenseDisc(300, DenseContourVertexCount + 4, 0.1);
    // Makes sure that building the region did not merge vertices and drop the disc to the
    // threshold or below, where the dense path would not be exercised.
    ASSERT_GT(static_cast<int>(Disc.Geometry.Contours[0].Polygon.Points.size()), DenseContourVertexCount);
    struct TCase {
        double Spare;  // beyond the disc's box and its border distance on both sides (mm)
        double Step;
        int Copies;
        int Placed;
    };
    // The cover can need up to 0.2 more than the disc across the sheet, 0.1 on each side. Spares
    // of 0.15, 0.01 and 0.05 lie under that, 1.0 lies well above it, and -0.01 is too small even
    // for the outline itself.
    const TCase Cases[] = {
        {0.15, 90, 1, 1}, {0.01, 360, 1, 1}, {0.05, 45, 2, 2}, {-0.01, 90, 1, 0}, {1.0, 90, 1, 1},
    };
    for (const TCase& C : Cases) {
        const std::vector<TNestPart> Parts(static_cast<std::size_t>(C.Copies), Disc);
        const TBoundsD Box = RegionBounds(Disc.Geometry);
        // The 1 x 1 sheet is a placeholder; the real size is set below, once the border distance
        // is known.
        TNestSettings S = SmallSettings(1, 1, 2, 3);
        S.RotationStep = C.Step;
        const double D = RequiredBorderDistance(S, Disc);
        // 3 + 0.1 shows that the disc's own tolerance is the margin here; the settings' 0.01 would
        // give 3.01.
        ASSERT_DOUBLE_EQ(3.1, D);
        S.SheetWidth = Box.Width() + 2 * D + C.Spare;
        S.SheetHeight = Box.Height() + 2 * D + C.Spare;
        TNestResult R;
        CalculateNest(R, Parts, S);
        EXPECT_EQ(C.Placed, static_cast<int>(R.Placements.size())) << "spare " << C.Spare << ", step " << C.Step;
        // Each sheet has room for one disc, so the number of sheets equals the number of placed
        // copies: two copies take two sheets, and an unplaced disc takes none.
        EXPECT_EQ(C.Placed, R.SheetCount) << "spare " << C.Spare;
        EXPECT_NO_THROW(ValidateNestResult(Parts, R)) << "spare " << C.Spare;
        ExpectPlacementsMatchParts(Parts, R);
        // The result must carry the full outline, not the cover used in the search. The two differ
        // in their points, so an equal vertex count tells them apart.
        for (const TNestPlacement& P : R.Placements)
            EXPECT_EQ(Disc.Geometry.Contours[0].Polygon.Points.size(), P.Geometry.Contours[0].Polygon.Points.size());
    }
}

TEST(NestDriver, MultiSheetMapsPartAndSheetIndices) {
    TNestSettings S = SmallSettings(10, 10, 0, 0);
    S.RotationStep = 360;
    // Distinct sizes, so a wrong part index shows up as wrong geometry.
    std::vector<TNestPart> P = {Rect(8, 8), Rect(11, 11), Rect(7, 9), Rect(9, 7), Rect(2, 2)};
    TNestResult R;
    CalculateNest(R, P, S);
    EXPECT_EQ(5, R.TotalCount);
    // The part that fits nowhere is in the middle of the array. Parts 2 to 4 therefore change
    // position whenever a list of the remaining parts is formed, and their indices must be mapped
    // back to the caller's.
    EXPECT_EQ(std::vector<int>{1}, R.Unplaced);
    ASSERT_EQ(4u, R.Placements.size());
    EXPECT_NO_THROW(ValidateNestResult(P, R));
    ExpectPlacementsMatchParts(P, R);
    // Sheets are numbered in order of use and none is empty.
    std::vector<int> PerSheet(static_cast<std::size_t>(R.SheetCount), 0);
    // Placements must be grouped by sheet, because the index may stay equal or rise but never fall
    // from one placement to the next.
    int LastSheet = 0;
    for (const auto& Pl : R.Placements) {
        ASSERT_GE(Pl.SheetIndex, LastSheet);
        ASSERT_LT(Pl.SheetIndex, R.SheetCount);
        LastSheet = Pl.SheetIndex;
        PerSheet[static_cast<std::size_t>(Pl.SheetIndex)]++;
    }
    for (int C : PerSheet) EXPECT_GT(C, 0);
    // 8x8, 7x9 and 9x7 cannot share a 10x10 sheet; the 2x2 fits beside one of them.
    EXPECT_EQ(3, R.SheetCount);
    // Usage is the mean over the used sheets.
    std::vector<double> Area(3, 0.0);
    // The sheet measures 100 square mm, so each sum is already a percentage. The total is 64 + 63
    // + 63 + 4 = 194 and the mean about 64.67, whichever sheet received the 2 x 2 part.
    for (const auto& Pl : R.Placements) Area[static_cast<std::size_t>(Pl.SheetIndex)] += RegionArea(Pl.Geometry);
    EXPECT_NEAR((Area[0] + Area[1] + Area[2]) / 3.0, R.UsagePercent, 1e-9);
}

TEST(NestDriver, EmptyJobs) {
    const TNestSettings S = DefaultNestSettings();
    TNestResult R;
    int Stages = 0;
    CalculateNest(R, {}, S, {.Stage = [&](TNestStage) { ++Stages; }});
    EXPECT_EQ(0, R.TotalCount);
    EXPECT_EQ(0, R.SheetCount);
    EXPECT_TRUE(R.Placements.empty());
    EXPECT_TRUE(R.Unplaced.empty());
    EXPECT_EQ(0, Stages);  // no search ran

    std::vector<TNestStage> Seen;
    // Differs from the multi-sheet driver above: with no parts the single-sheet entry still goes
    // through its initial search and one verification, and reports both stages.
    CalculateNestSheet(R, {}, S, {.Stage = [&](TNestStage St) { Seen.push_back(St); }});
    EXPECT_EQ(0, R.TotalCount);
    EXPECT_TRUE(R.Placements.empty());
    EXPECT_EQ((std::vector<TNestStage>{nsInitialSearch, nsVerify}), Seen);
}

// The stage counter shows that the settings are checked first. An exception thrown after a search
// had begun would have left it above zero.
TEST(NestDriver, InvalidSettingsAreRefusedBeforeAnyPass) {
    std::vector<TNestPart> P = {Rect(10, 10)};
    TNestSettings S = SmallSettings(100, 60, 2, 2);
    S.Clearance = -1;
    int Stages = 0;
    TNestResult R;
    EXPECT_THROW(CalculateNestSheet(R, P, S, {.Stage = [&](TNestStage) { ++Stages; }}), EGeometryError);
    EXPECT_THROW(CalculateNest(R, P, S, {.Stage = [&](TNestStage) { ++Stages; }}), EGeometryError);
    EXPECT_EQ(0, Stages);
}

TEST(NestDriver, DiagnosticLinesPerSearch) {
    std::vector<TNestPart> P = {Rect(10, 10), Rect(10, 10)};
    const TNestSettings S = SmallSettings(100, 60, 2, 2);
    std::ostringstream Out;
    TNestImproveOptions Options;
    // The callback receives each line without a line end and adds its own, which is why the checks
    // below look for the pair of characters written here.
    Options.SearchLog = [&](const std::string& Line) { Out << Line << "\r\n"; };
    TNestResult R;
    CalculateNestSheet(R, P, S, {}, Options);
    // Runs without a log. The single line counted below shows that nothing reaches the earlier
    // callback through state left over from the first call.
    CalculateNestSheet(R, P, S);
    // A one-second limit leaves room for the first search only; it places both parts.
    const std::string Text = Out.str();
    EXPECT_EQ(0u, Text.find("Search 1: 2/2; seconds ")) << Text;
    EXPECT_EQ(std::string::npos, Text.find("Search 2")) << Text;
    EXPECT_EQ(std::string::npos, Text.find("NFP templates")) << Text;
    EXPECT_EQ(1, static_cast<int>(std::count(Text.begin(), Text.end(), '\n')));
    EXPECT_EQ("\r\n", Text.substr(Text.size() - 2));
}

TEST(NestDriver, DiagnosticTemplateLineWhenACacheIsUsed) {
    std::vector<TNestPart> P;
    // Forty parts of 200 square mm need 8000, and the sheet has 6000. The first search cannot
    // place them all, so there is a reason to go on to the searches that use the contact cache.
    // The parts are identical, hence the single template expected in the log.
    for (int I = 0; I < 40; ++I) P.push_back(Rect(20, 10));
    TNestSettings S = SmallSettings(100, 60, 2, 2);
    S.TimeLimitSeconds = 3;
    std::ostringstream Out;
    TNestImproveOptions Options;
    Options.SearchLog = [&](const std::string& Line) { Out << Line << "\r\n"; };
    TNestResult R;
    CalculateNestSheet(R, P, S, {}, Options);
    const std::string Text = Out.str();
    EXPECT_EQ(0u, Text.find("Search 1: ")) << Text;
    // Including the preceding line end in the pattern ties each match to the start of a line.
    EXPECT_NE(std::string::npos, Text.find("\r\nSearch 2: ")) << Text;
    EXPECT_NE(std::string::npos, Text.find("\r\nNFP templates: 1; pairs: ")) << Text;
}

// Every result of every entry must pass the audit and describe its parts faithfully.
TEST(NestDriver, EveryResultOfEveryEntryPassesTheAudit) {
    struct TJob {
        const char* Name;
        std::vector<TNestPart> Parts;
        TNestSettings Settings;
    };
    std::vector<TJob> Jobs;
    {
        // Widths cycle through 10, 13, 16, 19 and heights through 8, 12, 16. That gives twelve
        // different sizes, and the last two of the fourteen parts repeat the first two.
        TJob J{"rectangles", {}, SmallSettings(100, 60, 2, 2)};
        for (int I = 0; I < 14; ++I) J.Parts.push_back(Rect(10 + (I % 4) * 3, 8 + (I % 3) * 4));
        Jobs.push_back(J);
    }
    {
        TJob J{"frames and fillers", {Frame(30, 3), Frame(25, 2), Rect(6, 6), Rect(8, 4), Rect(5, 12), Rect(3, 3)},
               SmallSettings(60, 40, 1, 1)};
        J.Settings.RotationStep = 45;
        Jobs.push_back(J);
    }
    {
        // Copies parts and settings from the job added last, so this block must directly follow
        // the frames with open holes. Only the hole setting differs between the two jobs.
        TJob J{"frames closed", Jobs.back().Parts, Jobs.back().Settings};
        J.Settings.AllowInsideHoles = false;
        Jobs.push_back(J);
    }
    {
        // A 10 x 10 L with arms 4 wide and an area of 64. The parts are linear and the gaps zero,
        // so neighbours may share edges, and a tiny overlap would be caught by the audit.
        TPolygonD L = MakePolygon(
            {MakePointD(0, 0), MakePointD(10, 0), MakePointD(10, 4), MakePointD(4, 4), MakePointD(4, 10), MakePointD(0, 10)}, true);
        TJob J{"L shapes, zero gap, contacts only", {}, SmallSettings(30, 30, 0, 0)};
        J.Settings.SearchStep = 0;
        for (int I = 0; I < 8; ++I) J.Parts.push_back(PartOfPolygons({L}, true));
        Jobs.push_back(J);
    }
    {
        // Ten parts of 108 square mm exceed the 900 of one sheet, and the 40 x 40 part fits on
        // none. The job thus covers leftovers for the next sheet as well as a part that stays
        // unplaced for good.
        TJob J{"overflow", {}, SmallSettings(30, 30, 1, 1)};
        J.Settings.RotationStep = 30;
        for (int I = 0; I < 10; ++I) J.Parts.push_back(Rect(12, 9));
        J.Parts.push_back(Rect(40, 40));
        Jobs.push_back(J);
    }
    for (const auto& Job : Jobs) {
        SCOPED_TRACE(Job.Name);
        // A plain pass supplies the earlier layout for all the seeded starts below. The passes in
        // the loop write to their own results, so each starts from the same layout and it can
        // still serve as the yardstick for the fill pass.
        TNestResult Previous;
        CalculateNestPass(Previous, {.Parts = Job.Parts, .Settings = Job.Settings});
        EXPECT_NO_THROW(ValidateNestResult(Job.Parts, Previous));
        TNestContactCache Cache(Job.Parts, Job.Settings, 0.1);
        using enum TNestPassMode;
        using enum TNestPassStart;
        // The filter below leaves sixteen passes per job: ContactBoxesLow with five starts and two
        // goals, and each of the other six modes once, from an empty sheet with the goal of
        // placing more. They share one cache, so templates built by one pass are also used by
        // later ones.
        for (TNestPassMode Mode : {QuickOutlineLow, QuickAreaNarrow, QuickAreaLow, QuickShuffledNarrow,
                                   ContactShuffledLow, ContactShuffledNarrow, ContactBoxesLow})
            for (TNestPassStart Start : {EmptySheet, RetryUnplaced, ReopenTop, ReopenRight, ReopenBottom})
                for (TNestPassGoal Goal : {TNestPassGoal::PlaceMore, TNestPassGoal::SmallerFootprint}) {
                    // Seeding and footprint scoring are exercised with the driver's contact mode.
                    if ((Start != EmptySheet || Goal != TNestPassGoal::PlaceMore) && Mode != ContactBoxesLow)
                        continue;
                    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(Mode) << " start "
                                                    << static_cast<int>(Start));
                    TNestResult R;
                    CalculateNestPass(R, {.Parts = Job.Parts,
                                          .Settings = Job.Settings,
                                          .Mode = Mode,
                                          .Contacts = UsesContactCache(Mode) ? &Cache : nullptr,
                                          .Previous = &Previous,
                                          .Start = Start,
                                          .Goal = Goal});
                    EXPECT_NO_THROW(ValidateNestResult(Job.Parts, R));
                    ExpectPlacementsMatchParts(Job.Parts, R);
                }
        TNestResult Fill;
        // KeepPrevious is left out of the loop because it promises more: it may only add to the
        // earlier layout, so the number of placements must not fall.
        CalculateNestPass(Fill, {.Parts = Job.Parts,
                                 .Settings = Job.Settings,
                                 .Previous = &Previous,
                                 .Start = TNestPassStart::KeepPrevious});
        EXPECT_NO_THROW(ValidateNestResult(Job.Parts, Fill));
        EXPECT_GE(Fill.Placements.size(), Previous.Placements.size());

        TNestResult Sheet;
        CalculateNestSheet(Sheet, Job.Parts, Job.Settings);
        EXPECT_NO_THROW(ValidateNestResult(Job.Parts, Sheet));
        ExpectPlacementsMatchParts(Job.Parts, Sheet);
        // The result must state the caller's time limit. A single pass can store a different one,
        // as the pass with a zero limit does when it reports 1.0.
        EXPECT_EQ(Job.Settings.TimeLimitSeconds, Sheet.Settings.TimeLimitSeconds);

        TNestResult Multi;
        CalculateNest(Multi, Job.Parts, Job.Settings);
        EXPECT_NO_THROW(ValidateNestResult(Job.Parts, Multi));
        ExpectPlacementsMatchParts(Job.Parts, Multi);
    }
}

// Uses a repeated shape and a part with a hole, so the comparison covers parts the engine may
// treat as interchangeable as well as inner contours.
TEST(NestDriver, InputPartsAreLeftUnchanged) {
    std::vector<TNestPart> P = {Rect(20, 10), Rect(20, 10), Frame(20, 2)};
    const std::vector<TNestPart> Copy = P;
    TNestResult R;
    CalculateNest(R, P, SmallSettings(100, 60, 2, 2));
    for (std::size_t I = 0; I < P.size(); ++I) {
        // The size checks stop the test on a mismatch, which keeps the loops below from indexing
        // past the end of the shorter list.
        ASSERT_EQ(Copy[I].Geometry.Contours.size(), P[I].Geometry.Contours.size());
        for (std::size_t C = 0; C < P[I].Geometry.Contours.size(); ++C) {
            const auto& A = Copy[I].Geometry.Contours[C].Polygon.Points;
            const auto& B = P[I].Geometry.Contours[C].Polygon.Points;
            ASSERT_EQ(A.size(), B.size());
            for (std::size_t K = 0; K < A.size(); ++K) {
                // Compares coordinates exactly and not within a tolerance. Moving a part and
                // moving it back could leave a rounding difference, and that too would count as a
                // change to the input.
                EXPECT_EQ(A[K].X, B[K].X);
                EXPECT_EQ(A[K].Y, B[K].Y);
            }
        }
    }
}
