// Bezier flattening: argument checks in their order, closure of the path, the adaptive subdivision's
// accuracy and vertex economy, and the depth and point limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/uBezierFlatten.h"
#include "geometry/uPolygon.h"
#include "geometry/uTolerances.h"

using namespace tess;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

const std::string MsgOpenPath = "Eğri açık veya segmentler birbirine bağlı değil.";
const std::string MsgDepth = "İstenen Bézier toleransı derinlik sınırında sağlanamadı.";
const std::string MsgPointLimit = "Poligonlaştırma köşe sınırı aşıldı; toleransı artırın.";
const std::string MsgTolerancePositive = "Poligonlaştırma toleransı pozitif olmalıdır.";
const std::string MsgToleranceFinite = "Poligonlaştırma toleransı: sonlu bir sayı gerekiyor.";

TCurveSegment Line(TPointD A, TPointD B) {
    TCurveSegment S;
    S.Kind = skLine;
    S.P0 = A;
    S.P3 = B;
    return S;
}

TCurveSegment Cubic(TPointD A, TPointD B, TPointD C, TPointD D) {
    TCurveSegment S;
    S.Kind = skCubic;
    S.P0 = A;
    S.P1 = B;
    S.P2 = C;
    S.P3 = D;
    return S;
}

TPointD CubicPoint(const TCurveSegment& S, double T) {
    const double U = 1.0 - T;
    const double B0 = U * U * U, B1 = 3 * U * U * T, B2 = 3 * U * T * T, B3 = T * T * T;
    return {B0 * S.P0.X + B1 * S.P1.X + B2 * S.P2.X + B3 * S.P3.X, B0 * S.P0.Y + B1 * S.P1.Y + B2 * S.P2.Y + B3 * S.P3.Y};
}

double DistanceToPolygon(const TPointD& P, const TPolygonD& Polygon) {
    const auto& V = Polygon.Points;
    double Best = std::numeric_limits<double>::infinity();
    for (size_t I = 0; I < V.size(); ++I) Best = std::min(Best, PointSegmentDistance(P, V[I], V[(I + 1) % V.size()]));
    return Best;
}

// The arch of one cubic from (0,0) over (0,10), (10,10) to (10,0), closed by a line: exact area 60.
std::vector<TCurveSegment> Arch() { return {Cubic({0, 0}, {0, 10}, {10, 10}, {10, 0}), Line({10, 0}, {0, 0})}; }

std::vector<TCurveSegment> Square(double X, double Y, double W) {
    return {Line({X, Y}, {X + W, Y}), Line({X + W, Y}, {X + W, Y + W}), Line({X + W, Y + W}, {X, Y + W}),
            Line({X, Y + W}, {X, Y})};
}

template <typename F>
std::string ErrorOf(F Proc) {
    try {
        Proc();
    } catch (const EGeometryError& E) {
        return E.Message();
    }
    return "<no error>";
}

}  // namespace

TEST(FlattenCurve, RejectsBadArgumentsInOrder) {
    struct TCase {
        const char* Name;
        std::vector<TCurveSegment> Segments;
        double Tolerance;
        std::string Message;
    };
    std::vector<TCurveSegment> NaNControl = Arch();
    NaNControl[0].P2.X = NaN;
    std::vector<TCurveSegment> NaNEndY = Arch();
    NaNEndY[1].P0.Y = NaN;
    NaNEndY[0].P3.Y = NaN;
    std::vector<TCurveSegment> FarControl = Arch();
    FarControl[0].P1.Y = 1000000.5;
    std::vector<TCurveSegment> InfStart = Arch();
    InfStart[0].P0.X = -Inf;
    InfStart[1].P3.X = -Inf;
    std::vector<TCurveSegment> MidGap = Square(0, 0, 10);
    MidGap[2].P0.X += 2e-7;
    std::vector<TCurveSegment> FigureEight = {Line({0, 0}, {10, 10}), Line({10, 10}, {10, 0}), Line({10, 0}, {0, 10}),
                                              Line({0, 10}, {0, 0})};
    std::vector<TCurveSegment> OpenAndNaN = {Line({0, 0}, {10, 0}), Line({10, 0}, {10, 10}), Line({NaN, 10}, {0, 0})};

    const std::vector<TCase> Cases = {
        {"zero tolerance", Arch(), 0.0, MsgTolerancePositive},
        {"negative tolerance", Arch(), -1.0, MsgTolerancePositive},
        {"NaN tolerance", Arch(), NaN, MsgToleranceFinite},
        {"infinite tolerance", Arch(), Inf, MsgToleranceFinite},
        {"NaN tolerance before empty path", {}, NaN, MsgToleranceFinite},
        {"zero tolerance before empty path", {}, 0.0, MsgTolerancePositive},
        {"empty path", {}, 0.1, "Eğri boş."},
        {"closing line ends at (1,0)", {Cubic({0, 0}, {0, 10}, {10, 10}, {10, 0}), Line({10, 0}, {1, 0})}, 0.05,
         MsgOpenPath},
        {"gap between two middle segments", MidGap, 0.05, MsgOpenPath},
        {"single open line", {Line({0, 0}, {10, 0})}, 0.05, MsgOpenPath},
        {"NaN control point", NaNControl, 0.05, "X: sonlu bir sayı gerekiyor."},
        {"NaN end point", NaNEndY, 0.05, "Y: sonlu bir sayı gerekiyor."},
        {"control point beyond the range", FarControl, 0.05, "Koordinat desteklenen ±1.000.000 mm aralığı dışında."},
        {"infinite start point", InfStart, 0.05, "X: sonlu bir sayı gerekiyor."},
        // Segment 1 ends at (10,10) but segment 2 starts at NaN: the connection test cannot see the NaN
        // (the distance is not greater than the tolerance), and segment 2's own check reports it.
        {"NaN start of a later segment", OpenAndNaN, 0.05, "X: sonlu bir sayı gerekiyor."},
        {"unreachable tolerance", Arch(), 1e-100, MsgDepth},
        {"self-crossing outline", FigureEight, 0.05,
         "Kontur kendiyle kesişiyor veya temas ediyor: kenar 0 / 2."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(ErrorOf([&] { FlattenCurve(C.Segments, C.Tolerance); }), C.Message);
    }
}

TEST(FlattenCurve, LinePathKeepsItsVerticesAndStartingPoint) {
    // Starts at a corner other than the lowest one, so the starting vertex is visible.
    const std::vector<TCurveSegment> Path = {Line({10, 0}, {10, 10}), Line({10, 10}, {0, 10}), Line({0, 10}, {0, 0}),
                                             Line({0, 0}, {10, 0})};
    const TPolygonD P = FlattenCurve(Path, 0.05);
    EXPECT_TRUE(P.Closed);
    ASSERT_EQ(P.Points.size(), 4u);
    const TPointD Want[] = {{10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (int I = 0; I < 4; ++I) {
        EXPECT_EQ(P.Points[I].X, Want[I].X);
        EXPECT_EQ(P.Points[I].Y, Want[I].Y);
    }
    // Lines are never subdivided, so even an unreachable tolerance is fine for them.
    EXPECT_EQ(FlattenCurve(Path, 1e-100).Points.size(), 4u);
}

TEST(FlattenCurve, LineSegmentsIgnoreTheirControlPoints) {
    std::vector<TCurveSegment> Path = Square(0, 0, 10);
    for (auto& S : Path) S.P1 = S.P2 = {NaN, Inf};
    EXPECT_EQ(FlattenCurve(Path, 0.05).Points.size(), 4u);
}

TEST(FlattenCurve, ArchStaysWithinToleranceOfTheTrueCurve) {
    const std::vector<TCurveSegment> Path = Arch();
    const double Tolerance = 0.05;
    const TPolygonD P = FlattenCurve(Path, Tolerance);
    ASSERT_GE(P.Points.size(), 4u);
    // Up, over and down, then back along the bottom: the path runs clockwise and keeps its direction.
    EXPECT_NEAR(PolygonSignedArea(P), -60.0, 1.0);
    EXPECT_EQ(P.Points.front().X, 0.0);
    EXPECT_EQ(P.Points.front().Y, 0.0);
    EXPECT_FALSE(P.Points.back().X == P.Points.front().X && P.Points.back().Y == P.Points.front().Y);
    for (int K = 0; K <= 2000; ++K) {
        const TPointD Q = CubicPoint(Path[0], K / 2000.0);
        ASSERT_LE(DistanceToPolygon(Q, P), Tolerance + GeometryEpsilon) << "t=" << K / 2000.0;
    }
    // Every vertex lies on the curve: the subdivision only ever adds end points of halved pieces, which
    // are the curve's points at dyadic parameters.
    for (const TPointD& V : P.Points) {
        double Best = 1e9;
        for (int K = 0; K <= 16384; ++K) Best = std::min(Best, PointDistance(V, CubicPoint(Path[0], K / 16384.0)));
        EXPECT_LT(Best, 1e-9);
    }
}

TEST(FlattenCurve, CoarserToleranceNeverNeedsMoreVertices) {
    size_t Previous = std::numeric_limits<size_t>::max();
    for (double Tolerance : {0.001, 0.01, 0.05, 0.1, 0.25, 1.0, 5.0}) {
        SCOPED_TRACE(Tolerance);
        const size_t Count = FlattenCurve(Arch(), Tolerance).Points.size();
        EXPECT_LE(Count, Previous);
        Previous = Count;
    }
    EXPECT_GT(FlattenCurve(Arch(), 0.001).Points.size(), FlattenCurve(Arch(), 1.0).Points.size());
}

TEST(FlattenCurve, StraightCubicBecomesItsChord) {
    const std::vector<TCurveSegment> Path = {Cubic({0, 0}, {3, 0}, {7, 0}, {10, 0}), Line({10, 0}, {10, 10}),
                                             Line({10, 10}, {0, 0})};
    const TPolygonD P = FlattenCurve(Path, 1e-6);
    ASSERT_EQ(P.Points.size(), 3u);
    EXPECT_EQ(P.Points[1].X, 10.0);
    EXPECT_EQ(P.Points[1].Y, 0.0);
}

TEST(FlattenCurve, SegmentsMayMeetWithinTheLengthTolerance) {
    std::vector<TCurveSegment> Path = Square(0, 0, 10);
    Path[2].P0.X += 5e-8;
    EXPECT_EQ(FlattenCurve(Path, 0.05).Points.size(), 4u);
}

TEST(FlattenCurve, CircleAtTheCoordinateLimit) {
    // A circle of radius 1000 from four cubics, centred so that its control points touch +-1,000,000.
    const double R = 1000.0, K = 0.5522847498307936 * R;
    const double CX = 1000000.0 - R, CY = -1000000.0 + R;
    const std::vector<TCurveSegment> Path = {
        Cubic({CX + R, CY}, {CX + R, CY + K}, {CX + K, CY + R}, {CX, CY + R}),
        Cubic({CX, CY + R}, {CX - K, CY + R}, {CX - R, CY + K}, {CX - R, CY}),
        Cubic({CX - R, CY}, {CX - R, CY - K}, {CX - K, CY - R}, {CX, CY - R}),
        Cubic({CX, CY - R}, {CX + K, CY - R}, {CX + R, CY - K}, {CX + R, CY}),
    };
    const TPolygonD P = FlattenCurve(Path, 0.01);
    EXPECT_NEAR(PolygonSignedArea(P), M_PI * R * R, M_PI * R * R * 1e-3);
    for (const TPointD& V : P.Points) EXPECT_NEAR(std::hypot(V.X - CX, V.Y - CY), R, 0.5);
    // One step beyond the limit is refused with the range message.
    std::vector<TCurveSegment> Beyond = Path;
    Beyond[0].P1.X = 1000000.0 + 1e-6;
    EXPECT_EQ(ErrorOf([&] { FlattenCurve(Beyond, 0.01); }), "Koordinat desteklenen ±1.000.000 mm aralığı dışında.");
}

TEST(FlattenCurve, PointLimitIsExactlyTwoHundredThousand) {
    // Count segments collect Count + 1 points. The first segment has no length, so once every point has
    // been accepted, validation stops at its very first test (zero-length edge 0) instead of running the
    // all-pairs tests over 200,000 edges; that message shows that the limit was passed.
    const auto ZigZag = [](int Count) {
        std::vector<TCurveSegment> Path;
        Path.reserve(Count);
        Path.push_back(Line({0, 0}, {0, 0}));
        TPointD At{0, 0};
        for (int I = 1; I < Count - 1; ++I) {
            const TPointD Next{At.X + 1, (I % 2 == 1) ? 1.0 : 0.0};
            Path.push_back(Line(At, Next));
            At = Next;
        }
        Path.push_back(Line(At, {0, 0}));
        return Path;
    };
    EXPECT_EQ(ErrorOf([&] { FlattenCurve(ZigZag(199999), 0.05); }), "Sıfır uzunluklu kenar: 0.");
    EXPECT_EQ(ErrorOf([&] { FlattenCurve(ZigZag(200000), 0.05); }), MsgPointLimit);
}

TEST(FlattenCurve, CubicPointsCountTowardsTheLimit) {
    // A tight tolerance on a long cubic needs far more than 200,000 points before depth 24 is reached.
    const std::vector<TCurveSegment> Path = {Cubic({0, 0}, {0, 1000000}, {1000000, 1000000}, {1000000, 0}),
                                             Line({1000000, 0}, {0, 0})};
    EXPECT_EQ(ErrorOf([&] { FlattenCurve(Path, 1e-7); }), MsgPointLimit);
}
