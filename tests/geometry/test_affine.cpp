// The one rotation rule (SinCosDegrees), the affine map and their agreement with the polygon turns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/uAffine.h"
#include "geometry/uPolygon.h"
#include "geometry/uTolerances.h"

using namespace tess;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(Affine, SinCosDegreesIsExactOnAndNearQuarterTurns) {
    struct TCase {
        double Degrees;
        double Sin, Cos;
    };
    const std::vector<TCase> Cases = {
        {0, 0, 1},
        {90, 1, 0},
        {180, 0, -1},
        {270, -1, 0},
        {360, 0, 1},
        {450, 1, 0},
        {-90, -1, 0},
        {-270, 1, 0},
        {-720, 0, 1},
        // A large whole number of quarter turns still knows its quarter.
        {90.0 * 1000000000001.0, 1, 0},
        // Within rounding noise of a quarter turn: the angles a CAD file or a sum of steps writes.
        {89.99999999999999, 1, 0},
        {270.00000000000006, -1, 0},
        {90 + 1e-11, 1, 0},
        {1e-13, 0, 1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Degrees);
        const TSinCos T = SinCosDegrees(C.Degrees);
        EXPECT_EQ(T.Sin, C.Sin);
        EXPECT_EQ(T.Cos, C.Cos);
    }
}

TEST(Affine, SinCosDegreesOffQuarterTurnsIsTheLibrarySineOfTheRadians) {
    // Bit for bit what std::sin and std::cos give, so that turns by other angles do not move.
    for (double Degrees : {37.5, -200.0, 45.0, 90 + 1e-9, 1e-9, 359.999, 9e16}) {
        SCOPED_TRACE(Degrees);
        const TSinCos T = SinCosDegrees(Degrees);
        EXPECT_EQ(T.Sin, std::sin(Degrees * DegToRad));
        EXPECT_EQ(T.Cos, std::cos(Degrees * DegToRad));
    }
    for (double Degrees : {NaN, Inf, -Inf}) {
        SCOPED_TRACE(Degrees);
        const TSinCos T = SinCosDegrees(Degrees);
        EXPECT_TRUE(std::isnan(T.Sin));
        EXPECT_TRUE(std::isnan(T.Cos));
    }
}

TEST(Affine, RotateTurnsCounterClockwiseAboutItsCentre) {
    struct TCase {
        double Degrees, CX, CY;
        TPointD From, To;
    };
    const std::vector<TCase> Cases = {
        {90, 10, 10, {12, 10}, {10, 12}},
        {180, 3, 4, {5, 4}, {1, 4}},
        {-90, 0, 0, {0, 7}, {7, 0}},
        {450, -2, 5, {-2, 6}, {-3, 5}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Degrees);
        const TPointD P = TAffine::Rotate(C.Degrees, C.CX, C.CY).Apply(C.From);
        EXPECT_EQ(P.X, C.To.X);
        EXPECT_EQ(P.Y, C.To.Y);
    }
    const TPointD P = TAffine::Rotate(30, 1, 1).Apply({1 + std::sqrt(3.0), 1});
    EXPECT_NEAR(P.X, 1 + 1.5, 1e-12);
    EXPECT_NEAR(P.Y, 1 + std::sqrt(3.0) / 2, 1e-12);
}

TEST(Affine, ThenAppliesInReadingOrderAndComposeOuterLast) {
    const TAffine Move = TAffine::Translate(10, 0), Turn = TAffine::Rotate(90);
    const TAffine MoveThenTurn = Move.Then(Turn);
    const TPointD P = MoveThenTurn.Apply({1, 2});
    EXPECT_EQ(P.X, -2.0);
    EXPECT_EQ(P.Y, 11.0);
    // The other order gives another point.
    const TPointD Q = Turn.Then(Move).Apply({1, 2});
    EXPECT_EQ(Q.X, 8.0);
    EXPECT_EQ(Q.Y, 1.0);

    // Then is Compose with the operands swapped, to the bit.
    const TAffine A{0.3, -1.7, 2.9, 0.4, 11.5, -3.25}, B = TAffine::Rotate(37.5, 4, -6);
    const TAffine L = A.Then(B), R = Compose(B, A);
    EXPECT_EQ(L.A, R.A);
    EXPECT_EQ(L.B, R.B);
    EXPECT_EQ(L.C, R.C);
    EXPECT_EQ(L.D, R.D);
    EXPECT_EQ(L.E, R.E);
    EXPECT_EQ(L.F, R.F);
    const TPointD V = L.Apply({2, 5}), W = B.Apply(A.Apply({2, 5}));
    EXPECT_NEAR(V.X, W.X, 1e-12);
    EXPECT_NEAR(V.Y, W.Y, 1e-12);
    // A direction ignores the translation.
    const TPointD D = TAffine::Translate(5, 5).Then(TAffine::Rotate(90)).ApplyVector({2, 3});
    EXPECT_EQ(D.X, -3.0);
    EXPECT_EQ(D.Y, 2.0);
}

TEST(Affine, InvertUndoesTheMapAndRefusesASingularOne) {
    const TAffine M = TAffine::Translate(5, -2).Then(TAffine::Scale(2, -0.5)).Then(TAffine::Rotate(30, 1, 1));
    const TAffine I = Compose(Invert(M), M);
    EXPECT_NEAR(I.A, 1, 1e-12);
    EXPECT_NEAR(I.B, 0, 1e-12);
    EXPECT_NEAR(I.C, 0, 1e-12);
    EXPECT_NEAR(I.D, 1, 1e-12);
    EXPECT_NEAR(I.E, 0, 1e-12);
    EXPECT_NEAR(I.F, 0, 1e-12);
    for (const TAffine& Singular : {TAffine::Scale(0, 1), TAffine{1, 2, 2, 4, 0, 0}, TAffine{NaN, 0, 0, 1, 0, 0}}) {
        EXPECT_THROW(Invert(Singular), EGeometryError);
    }
    EXPECT_FALSE((TAffine{1, 0, 0, 1, Inf, 0}.IsFinite()));
    EXPECT_TRUE(TAffine::Rotate(0).IsIdentity());
}

TEST(Affine, PolygonTurnsAndAffineTurnsAgreeOnQuarterTurns) {
    // The part geometry the nesting turns and the drawing the host turns are one rule: on whole
    // coordinates a quarter turn gives the same exact points either way.
    const TPolygonD P = MakePolygon({{3, 1}, {17, 1}, {17, 9}, {3, 9}}, true);
    const TPointD Centre{5, -4};
    for (double Degrees : {90.0, 180.0, 270.0, -90.0, 89.99999999999999}) {
        SCOPED_TRACE(Degrees);
        const TPolygonD R = RotatePolygon(P, Degrees, Centre);
        const TAffine M = TAffine::Rotate(Degrees, Centre.X, Centre.Y);
        const TSinCos T = SinCosDegrees(Degrees);
        for (std::size_t I = 0; I < P.Points.size(); ++I) {
            const TPointD A = M.Apply(P.Points[I]);
            const TPointD B = TurnPoint(P.Points[I] - Centre, T) + Centre;
            EXPECT_EQ(R.Points[I].X, A.X);
            EXPECT_EQ(R.Points[I].Y, A.Y);
            EXPECT_EQ(R.Points[I].X, B.X);
            EXPECT_EQ(R.Points[I].Y, B.Y);
            EXPECT_EQ(R.Points[I].X, std::round(R.Points[I].X));
            EXPECT_EQ(R.Points[I].Y, std::round(R.Points[I].Y));
        }
    }
}
