// Jobs of many small parts: the fast fill puts them on as few sheets as their area allows, keeps
// what it is given, and every layout passes the audit and an all-pairs check that shares nothing
// with the audit's buckets; the audit itself still finds a fault between placements far apart in
// the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestFastFill.h"
#include "nesting/uNestModels.h"
#include "nesting/uNestRules.h"

using namespace tess;

namespace {

TPolygonD Poly(const std::vector<TPointD>& P) { return MakePolygon(P, true); }

TPolygonD RectPolygon(double X, double Y, double W, double H) {
    return Poly({MakePointD(X, Y), MakePointD(X + W, Y), MakePointD(X + W, Y + H), MakePointD(X, Y + H)});
}

TNestPart Part(const TPolygonArray& Polygons, bool Linear) {
    TNestPart P;
    P.Geometry = BuildRegion(Polygons);
    P.LinearContours = Linear;
    P.ContourTolerance = Linear ? 0.0 : 0.1;
    return P;
}

// Small parts of about 290 mm^2 as a shop cuts them by the thousand: rectangles, circles (flattened
// curves, so they carry a margin), notched plates and, every Frame-th, a frame with a hole that
// smaller parts may go into.
std::vector<TNestPart> SmallParts(int Count, unsigned Seed, int Frame = 0) {
    std::mt19937 R(Seed);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    std::vector<TNestPart> Parts;
    for (int I = 0; I < Count; ++I) {
        if (Frame > 0 && I % Frame == 0) {
            const double S = 40 + 10 * U(R);
            Parts.push_back(Part({RectPolygon(0, 0, S, S), RectPolygon(4, 4, S - 8, S - 8)}, true));
            continue;
        }
        switch (I % 3) {
            case 0: {
                const double W = 10 + 19 * U(R);
                Parts.push_back(Part({RectPolygon(0, 0, W, 290 / W)}, true));
                break;
            }
            case 1: {
                const double Radius = std::sqrt((0.9 + 0.2 * U(R)) * 290 / std::numbers::pi);
                std::vector<TPointD> C;
                for (int K = 0; K < 32; ++K) {
                    const double A = 2 * std::numbers::pi * K / 32;
                    C.push_back(MakePointD(Radius + Radius * std::cos(A), Radius + Radius * std::sin(A)));
                }
                Parts.push_back(Part({Poly(C)}, false));
                break;
            }
            default: {
                const double W = 14 + 14 * U(R), H = 330 / W, A = 0.35 * W, B = 0.4 * H, L = (W - A) / 2;
                Parts.push_back(Part({Poly({MakePointD(0, 0), MakePointD(L, 0), MakePointD(L, B), MakePointD(L + A, B),
                                            MakePointD(L + A, 0), MakePointD(W, 0), MakePointD(W, H), MakePointD(0, H)})},
                                     true));
                break;
            }
        }
    }
    return Parts;
}

// Every pair of placements on one sheet keeps the spacing, tested with the exhaustive test on
// every pair whose boxes are within reach: no buckets, no index.
void ExpectSpacingByAllPairs(const std::vector<TNestPart>& Parts, const TNestResult& R) {
    const TNestSettings& S = R.Settings;
    std::vector<TPolygonRegion> Regions;
    std::vector<TBoundsD> Boxes;
    for (const TNestPlacement& P : R.Placements) {
        Regions.push_back(BuildRegion(RegionToPolygons(P.Geometry)));
        if (!S.AllowInsideHoles) Regions.back() = SolidRegion(Regions.back());
        Boxes.push_back(RegionBounds(Regions.back()));
    }
    int Tested = 0;
    for (std::size_t A = 0; A < Regions.size(); ++A)
        for (std::size_t B = A + 1; B < Regions.size(); ++B) {
            if (R.Placements[A].SheetIndex != R.Placements[B].SheetIndex) continue;
            const double G = RequiredPartSpacing(S, Parts[static_cast<std::size_t>(R.Placements[A].PartIndex)],
                                                 Parts[static_cast<std::size_t>(R.Placements[B].PartIndex)],
                                                 TSpacingPolicy::Exact);
            if (!Boxes[A].Grown(G + 1.0).Overlaps(Boxes[B])) continue;
            ++Tested;
            ASSERT_FALSE(PartsCollide(TCollisionPair{Regions[A], nullptr, Regions[B], G}, TCollisionJudge::Exhaustive))
                << "placements " << A << " and " << B;
        }
    // The layouts are dense: many pairs come near each other.
    EXPECT_GT(Tested, static_cast<int>(R.Placements.size()));
}

TNestSettings SmallPartSettings(double W, double H) {
    TNestSettings S;
    S.SheetWidth = W;
    S.SheetHeight = H;
    S.Clearance = 2;
    S.BorderGap = 5;
    // The fill ends when every part was tried; the limit only has to leave room for slow
    // (sanitizer) builds.
    S.TimeLimitSeconds = 60;
    return S;
}

TEST(NestScale, ManySmallPartsLandOnOneSheetAndPassTheAudit) {
    struct TCase {
        const char* Name;
        int Count;
        double W, H;  // the wide sheet has its length along X
        double Rotation;
        bool Holes;
        int Frame;
    };
    for (const TCase& C : {TCase{"square sheet, quarter turns", 900, 1000, 1000, 90, true, 0},
                           TCase{"wide sheet, eighth turns, frames with holes", 500, 1000, 600, 45, true, 25},
                           TCase{"holes closed, no rotation", 400, 700, 700, 360, false, 40}}) {
        SCOPED_TRACE(C.Name);
        const std::vector<TNestPart> Parts = SmallParts(C.Count, 7, C.Frame);
        TNestSettings S = SmallPartSettings(C.W, C.H);
        S.RotationStep = C.Rotation;
        S.AllowInsideHoles = C.Holes;
        TNestResult R;
        CalculateNest(R, Parts, S);
        EXPECT_EQ(R.SheetCount, 1);
        EXPECT_TRUE(R.Unplaced.empty());
        EXPECT_EQ(R.Placements.size(), Parts.size());
        EXPECT_NO_THROW(ValidateNestResult(Parts, R));
        ExpectSpacingByAllPairs(Parts, R);
        for (const TNestPlacement& P : R.Placements) {
            const double Steps = P.Angle / C.Rotation;
            EXPECT_NEAR(Steps, std::round(Steps), 1e-9);
        }
        if (C.Frame > 0 && C.Holes) {
            // Small parts went into the frames' holes.
            int Inside = 0;
            for (const TNestPlacement& F : R.Placements) {
                if (F.PartIndex % C.Frame != 0) continue;
                const TBoundsD FB = RegionBounds(F.Geometry).Grown(-4);
                for (const TNestPlacement& P : R.Placements)
                    if (P.PartIndex % C.Frame != 0 && FB.Contains(RegionBounds(P.Geometry))) ++Inside;
            }
            EXPECT_GT(Inside, 0);
        }
    }
}

TEST(NestScale, AnOverflowingJobFillsEachSheetBeforeStartingTheNext) {
    // About 1.8 sheets of part area on 400 x 400 sheets, which at the fast fill's density takes
    // three sheets and a little: every sheet but the last takes well over half its area.
    const std::vector<TNestPart> Parts = SmallParts(1000, 11);
    const TNestSettings S = SmallPartSettings(400, 400);
    TNestResult R;
    CalculateNest(R, Parts, S);
    EXPECT_TRUE(R.Unplaced.empty());
    EXPECT_LE(R.SheetCount, 4);
    EXPECT_NO_THROW(ValidateNestResult(Parts, R));
    ExpectSpacingByAllPairs(Parts, R);
    std::vector<double> Area(static_cast<std::size_t>(R.SheetCount), 0.0);
    for (const TNestPlacement& P : R.Placements) Area[static_cast<std::size_t>(P.SheetIndex)] += RegionArea(P.Geometry);
    for (int K = 0; K + 1 < R.SheetCount; ++K) EXPECT_GT(Area[static_cast<std::size_t>(K)] / (400.0 * 400.0), 0.55) << K;
}

TEST(NestScale, FastFillKeepsWhatItIsGivenAndFillsAroundIt) {
    const std::vector<TNestPart> Parts = SmallParts(400, 3);
    const TNestSettings S = SmallPartSettings(500, 500);
    // A layout of the first 40 parts in a column at the left, the others left over.
    TNestResult Keep;
    Keep.Settings = S;
    Keep.TotalCount = static_cast<int>(Parts.size());
    Keep.SheetCount = 1;
    double Y = 8;
    for (int I = 0; I < 40; ++I) {
        const TBoundsD B = RegionBounds(Parts[static_cast<std::size_t>(I)].Geometry);
        if (Y + B.MaxY - B.MinY > 490) break;
        TNestPlacement P;
        P.PartIndex = I;
        P.Translation = MakePointD(8 - B.MinX, Y - B.MinY);
        P.Geometry = TransformRegion(Parts[static_cast<std::size_t>(I)].Geometry, 0, P.Translation);
        P.CollisionGeometry = P.Geometry;
        Keep.Placements.push_back(P);
        Y += B.MaxY - B.MinY + 3;
    }
    for (int I = static_cast<int>(Keep.Placements.size()); I < static_cast<int>(Parts.size()); ++I) Keep.Unplaced.push_back(I);
    ASSERT_NO_THROW(ValidateNestResult(Parts, Keep));

    TNestResult R;
    FastFillSheet(R, Parts, S, {}, {}, &Keep, 10);
    ASSERT_GE(R.Placements.size(), Keep.Placements.size());
    for (std::size_t I = 0; I < Keep.Placements.size(); ++I) {
        EXPECT_EQ(R.Placements[I].PartIndex, Keep.Placements[I].PartIndex);
        EXPECT_EQ(R.Placements[I].Translation.X, Keep.Placements[I].Translation.X);
        EXPECT_EQ(R.Placements[I].Translation.Y, Keep.Placements[I].Translation.Y);
    }
    EXPECT_GT(R.Placements.size(), Keep.Placements.size() + 200);
    EXPECT_EQ(R.Placements.size() + R.Unplaced.size(), Parts.size());
    EXPECT_NO_THROW(ValidateNestResult(Parts, R));
    ExpectSpacingByAllPairs(Parts, R);

    // A part index from elsewhere is refused, not used.
    TNestResult Bad = Keep;
    Bad.Unplaced.push_back(static_cast<int>(Parts.size()) + 3);
    EXPECT_THROW(FastFillSheet(R, Parts, S, {}, {}, &Bad, 10), EGeometryError);
}

TEST(NestScale, AJobJustBelowTheFastFillRunsThePassesAndStillFitsOneSheet) {
    // 280 parts with one second per sheet: the passes run out of time and the fast fill places
    // what they left (it gets at least two seconds).
    const std::vector<TNestPart> Parts = SmallParts(280, 5);
    TNestSettings S = SmallPartSettings(600, 600);
    S.TimeLimitSeconds = 1;
    TNestResult R;
    CalculateNest(R, Parts, S);
    EXPECT_EQ(R.SheetCount, 1);
    EXPECT_TRUE(R.Unplaced.empty());
    EXPECT_NO_THROW(ValidateNestResult(Parts, R));
}

TEST(NestScale, TheAuditFindsAnOverlapBetweenPlacementsFarApartInTheList) {
    const std::vector<TNestPart> Parts = SmallParts(600, 9);
    const TNestSettings S = SmallPartSettings(1000, 1000);
    TNestResult R;
    CalculateNest(R, Parts, S);
    ASSERT_EQ(R.SheetCount, 1);
    ASSERT_NO_THROW(ValidateNestResult(Parts, R));

    // The last placement moved onto the first: an overlap across the whole list and the sheet.
    TNestResult Moved = R;
    TNestPlacement& Last = Moved.Placements.back();
    const TBoundsD To = RegionBounds(Moved.Placements.front().Geometry);
    const TBoundsD From = RegionBounds(Last.Geometry);
    const TPointD Shift = MakePointD(To.MinX - From.MinX, To.MinY - From.MinY);
    Last.Translation = Last.Translation + Shift;
    Last.Geometry = TransformRegion(Parts[static_cast<std::size_t>(Last.PartIndex)].Geometry, Last.Angle, Last.Translation);
    Last.CollisionGeometry = Last.Geometry;
    try {
        ValidateNestResult(Parts, Moved);
        ADD_FAILURE() << "overlap not found";
    } catch (const EGeometryError& E) {
        EXPECT_EQ(E.Message(), std::string(OverlapMessage));
    }

    // The same spot on a sheet of its own is no overlap.
    Moved.SheetCount = 2;
    Last.SheetIndex = 1;
    EXPECT_NO_THROW(ValidateNestResult(Parts, Moved));

    // A part a hair closer than the gap to its neighbour is found too.
    TNestResult Near = R;
    const TNestPlacement& A = Near.Placements[10];
    const TBoundsD AB = RegionBounds(A.Geometry);
    int Found = -1;
    double Best = 1e9;
    for (std::size_t K = 0; K < Near.Placements.size(); ++K) {
        const TBoundsD KB = RegionBounds(Near.Placements[K].Geometry);
        if (K == 10 || KB.MinX < AB.MaxX || KB.MaxY < AB.MinY || KB.MinY > AB.MaxY) continue;
        if (KB.MinX - AB.MaxX < Best) {
            Best = KB.MinX - AB.MaxX;
            Found = static_cast<int>(K);
        }
    }
    ASSERT_GE(Found, 0);
    TNestPlacement& B = Near.Placements[static_cast<std::size_t>(Found)];
    for (int K = 0; K < 400 && RegionDistance(A.Geometry, B.Geometry) >= 0.75 * S.Clearance; ++K) {
        B.Translation.X -= 0.05;
        B.Geometry = TransformRegion(Parts[static_cast<std::size_t>(B.PartIndex)].Geometry, B.Angle, B.Translation);
        B.CollisionGeometry = B.Geometry;
    }
    ASSERT_LT(RegionDistance(A.Geometry, B.Geometry), 0.75 * S.Clearance);
    ASSERT_GT(RegionDistance(A.Geometry, B.Geometry), 0.0);
    try {
        ValidateNestResult(Parts, Near);
        ADD_FAILURE() << "spacing fault not found";
    } catch (const EGeometryError& E) {
        EXPECT_EQ(E.Message(), std::string(OverlapMessage));
    }
}

}  // namespace
