// Collision queries per second: TRegionCollisionIndex::Collides against RegionsCollideExhaustive on
// one fixed sheet of placed parts (gears with holes and islands, framed rectangles), probed by
// parts at many positions and rotations. Measures only; the two answers are compared and a
// mismatch ends the run with exit code 1.
//
// Build by hand from the repository root (the geometry library of any build directory will do):
//   cmake --build build-geomcollide --target tessarant_geometry -j2
//   g++ -std=c++20 -O2 -Wall -Wextra -I. bench/collision_bench.cpp build-geomcollide/libtessarant_geometry.a
//       -lpolyclipping -lgeos_c -o build-geomcollide/collision_bench        (one line)
//   build-geomcollide/collision_bench [seconds per measurement, default 2]
// With -DTESSARANT_WITH_BENCH=ON, bench/CMakeLists.txt builds it as the target collision_bench.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "geometry/uGeometryTypes.h"
#include "geometry/uPolygon.h"
#include "geometry/uPolygonCollision.h"
#include "geometry/uPolygonValidation.h"

using namespace tess;

namespace {

TPolygonD Circle(double CX, double CY, double Radius, int N) {
    std::vector<TPointD> P;
    for (int I = 0; I < N; ++I) {
        const double A = 2 * std::numbers::pi * I / N;
        P.push_back({CX + Radius * std::cos(A), CY + Radius * std::sin(A)});
    }
    return MakePolygon(P, true);
}

// Outline alternating between two radii: a gear with Teeth teeth.
TPolygonD Gear(double CX, double CY, double Outer, double Inner, int Teeth) {
    std::vector<TPointD> P;
    for (int I = 0; I < 2 * Teeth; ++I) {
        const double A = std::numbers::pi * I / Teeth;
        const double R = I % 2 == 0 ? Outer : Inner;
        P.push_back({CX + R * std::cos(A), CY + R * std::sin(A)});
    }
    return MakePolygon(P, true);
}

TPolygonD Rect(double X, double Y, double W, double H) {
    return MakePolygon({{X, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}}, true);
}

// 10 x 6 parts on a 25 mm pitch: gears (48 teeth, a 24-gon hole, a 12-gon island) alternating
// with 18 x 12 rectangles framing a 14 x 8 hole. 2,760 edges in 150 contours.
TPolygonRegion FixedSheet() {
    TPolygonArray Polygons;
    for (int I = 0; I < 10; ++I)
        for (int J = 0; J < 6; ++J) {
            const double CX = 12.5 + 25 * I, CY = 12.5 + 25 * J;
            if ((I + J) % 2 == 0) {
                Polygons.push_back(Gear(CX, CY, 11, 10, 24));
                Polygons.push_back(Circle(CX, CY, 6, 24));
                Polygons.push_back(Circle(CX, CY, 2, 12));
            } else {
                Polygons.push_back(Rect(CX - 9, CY - 6, 18, 12));
                Polygons.push_back(Rect(CX - 7, CY - 4, 14, 8));
            }
        }
    return BuildRegion(Polygons);
}

TPolygonRegion Placed(const TPolygonRegion& Region, double AngleDeg, double DX, double DY) {
    TPolygonRegion Result = Region;
    for (auto& C : Result.Contours)
        C.Polygon = TranslatePolygon(RotatePolygon(C.Polygon, AngleDeg, MakePointD(0, 0)), DX, DY);
    return Result;
}

struct TProbe {
    TPolygonRegion Region;
    double Clearance;
    TContact Contact;
};

// 2,000 probes from a fixed linear congruential sequence: a small gear with a hole (16 teeth),
// a 3 x 3 square and an L of 6 vertices, rotated in 15 degree steps, over the sheet and its margin.
std::vector<TProbe> FixedProbes(int Mode) {
    const TPolygonRegion Shapes[] = {
        BuildRegion({Gear(0, 0, 4, 3.5, 16), Circle(0, 0, 2, 16)}),
        BuildRegion({Rect(-1.5, -1.5, 3, 3)}),
        BuildRegion({MakePolygon({{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, true)}),
    };
    uint64_t State = 12345;
    const auto Next = [&State](double Lo, double Hi) {
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        return Lo + (Hi - Lo) * ((State >> 11) * 0x1.0p-53);
    };
    std::vector<TProbe> Probes;
    for (int K = 0; K < 2000; ++K) {
        const TPolygonRegion& Shape = Shapes[K % 3];
        const double Angle = 15.0 * static_cast<int>(Next(0, 24));
        const double X = Next(-5, 255), Y = Next(-5, 155);
        const double Clearance = Mode == 0 ? 0.0 : Mode == 1 ? 1.0 : 0.0;
        const TContact Contact = Mode == 2 ? TContact::Allowed : TContact::Forbidden;
        Probes.push_back(TProbe{Placed(Shape, Angle, X, Y), Clearance, Contact});
    }
    return Probes;
}

template <typename TQuery>
void Measure(const char* Name, const std::vector<TProbe>& Probes, double Seconds, TQuery Query, double& PerSecond,
             int& Hits) {
    using Clock = std::chrono::steady_clock;
    const auto Start = Clock::now();
    long long Count = 0;
    double Elapsed = 0;
    Hits = 0;
    do {
        int RoundHits = 0;
        for (const auto& P : Probes) RoundHits += Query(P) ? 1 : 0;
        Hits = RoundHits;
        Count += static_cast<long long>(Probes.size());
        Elapsed = std::chrono::duration<double>(Clock::now() - Start).count();
    } while (Elapsed < Seconds);
    PerSecond = Count / Elapsed;
    std::printf("  %-11s %12.0f queries/s  (%lld queries in %.2f s, %d of %zu collide)\n", Name, PerSecond, Count,
                Elapsed, Hits, Probes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const double Seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const TPolygonRegion Sheet = FixedSheet();

    using Clock = std::chrono::steady_clock;
    const int Builds = 200;
    const auto BuildStart = Clock::now();
    int Nodes = 0;
    for (int I = 0; I < Builds; ++I) Nodes = TRegionCollisionIndex::CreateValidated(Sheet).NodeCount();
    const double BuildMs = std::chrono::duration<double, std::milli>(Clock::now() - BuildStart).count() / Builds;
    const TRegionCollisionIndex Index(Sheet);
    std::printf("sheet: %zu contours, %zu edges, %d tree nodes, index build %.3f ms\n", Sheet.Contours.size(),
                Index.Edges().size(), Nodes, BuildMs);

    int Mismatches = 0;
    const char* Modes[] = {"clearance 0, no contact", "clearance 1, no contact", "clearance 0, contact allowed"};
    for (int Mode = 0; Mode < 3; ++Mode) {
        const std::vector<TProbe> Probes = FixedProbes(Mode);
        for (const auto& P : Probes)
            if (Index.Collides(P.Region, P.Clearance, P.Contact) !=
                RegionsCollideExhaustive(Sheet, P.Region, P.Clearance, P.Contact))
                ++Mismatches;
        std::printf("%s:\n", Modes[Mode]);
        double IndexRate = 0, ExhaustiveRate = 0;
        int IndexHits = 0, ExhaustiveHits = 0;
        Measure("index", Probes, Seconds,
                [&](const TProbe& P) { return Index.Collides(P.Region, P.Clearance, P.Contact); }, IndexRate,
                IndexHits);
        Measure("exhaustive", Probes, Seconds,
                [&](const TProbe& P) {
                    return RegionsCollideExhaustive(Sheet, P.Region, P.Clearance, P.Contact);
                },
                ExhaustiveRate, ExhaustiveHits);
        std::printf("  speed-up    %12.1f x\n", IndexRate / ExhaustiveRate);
    }
    if (Mismatches > 0) {
        std::printf("MISMATCH: the index and the exhaustive test disagree on %d probes\n", Mismatches);
        return 1;
    }
    std::printf("index and exhaustive test agree on every probe\n");
    return 0;
}
