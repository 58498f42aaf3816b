// Randomized property test of the job search. Each case is a random job: outlines with holes and
// islands (rectangles, convex, concave and star polygons, discs and ellipses, plates with
// rectangular or round holes, frames with islands, slivers near the curve tolerance, near-degenerate
// outlines, dense outlines above the vertex count that is searched as a cover, tiny parts, parts just
// inside the sheet and parts no turn fits), on a random sheet (from a few centimetres to tens of
// metres, square to very long and thin), with random gaps, rotation steps, quantities, time limit,
// one or two threads, the improvement on or off and holes allowed or not. CalculateNest must return
// without an exception and its result must pass the audit and an independent check with GEOS on
// geometry rebuilt from the generator's own contours: every pair of parts on a sheet at least the
// required spacing apart, every part inside the sheet minus the border, every placement its part
// turned and moved, counts and usage as reported, parts that fit an empty sheet placed and parts that
// fit no sheet left over.
//
// The default run is short (part of ./test, fewer cases under the sanitizers). Environment:
//   TESSARANT_PROPERTY_CASES=N    number of cases, spread over the shards (a long campaign)
//   TESSARANT_PROPERTY_SEED=S     base seed the case seeds are derived from
//   TESSARANT_PROPERTY_REPLAY=C   run the one case with seed C (printed with every failure); the
//                                 job and its settings are the same, the layout may differ where the
//                                 search runs to its deadline
//   TESSARANT_PROPERTY_VERBOSE=1  one line per case (2: with the case's settings and shapes)
// Each case's sheets get their per-sheet time limit; a case that runs far beyond it counts as hung.
// These are generous hang bounds, not speed checks: the figures go to stdout, speed is measured in
// the benchmarks.
#define GEOS_USE_ONLY_R_API
#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "geometry/uPolygon.h"
#include "geometry/uPolygonValidation.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestModels.h"
#include "nesting/uNestRules.h"

using namespace tess;

namespace {

// ---------------------------------------------------------------------------------------------
// Tolerances of the independent check.

// GEOS and the engine compute the same distances with different rounding; the audit itself lets
// distances 1e-7 below the clearance pass (mm).
constexpr double SpacingSlackMM = 1e-6;
// A part's box may reach this far past the border distance (the audit's own slack is 1e-7; mm).
constexpr double BorderSlackMM = 1e-6;
// At zero required spacing parts may touch; material shared less deep than this is rounding (mm).
// The audit counts as a zero-gap overlap any area its clipper sees on a 1e-8 mm grid and any vertex
// more than GeometryEpsilon inside the other part (a needle-sharp tip leaves a sliver too narrow
// for that grid); the check keeps a wider margin, so that it judges the engine's contacts and not
// GEOS's rounding of the eroded outline.
constexpr double ZeroGapOverlapWidthMM = 1e-5;
// A placed vertex lies this close to the generator's own rotation and translation of the source
// vertex, plus the rounding share of the coordinate's magnitude (mm, relative).
constexpr double PlacementMatchMM = 1e-6;
constexpr double PlacementMatchRelative = 1e-11;
// Placed area against source area, and the reported usage against the sum of the parts' areas.
constexpr double AreaRelative = 1e-9;
constexpr double UsagePercentSlack = 1e-6;
// A part counts as fitting an empty sheet when its box is at least this much smaller than the
// usable sheet at angle 0 or 90 (mm).
constexpr double FitMarginMM = 1e-4;

// Hang bounds: a case may take its sheets' time limits times HangFactor plus HangSlackSeconds. Under
// the sanitizers everything after the search (audits, covers, joins) runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
#define TESSARANT_PROPERTY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSARANT_PROPERTY_SANITIZED 1
#endif
#endif
#ifdef TESSARANT_PROPERTY_SANITIZED
constexpr double HangSlackSeconds = 240.0;
constexpr double HangFactor = 6.0;
constexpr double AbortGraceSeconds = 480.0;
constexpr int DefaultCases = 24;
#else
constexpr double HangSlackSeconds = 60.0;
constexpr double HangFactor = 3.0;
constexpr double AbortGraceSeconds = 120.0;
constexpr int DefaultCases = 90;
#endif
constexpr int ShardCount = 6;
constexpr std::uint64_t DefaultBaseSeed = 20261231;

// ---------------------------------------------------------------------------------------------
// The random source (SplitMix64): a case is the same job wherever it is generated from its seed.
class TRandom {
public:
    explicit TRandom(std::uint64_t Seed) : FState(Seed) {}
    std::uint64_t Next() {
        std::uint64_t Z = (FState += 0x9E3779B97F4A7C15ull);
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
        return Z ^ (Z >> 31);
    }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Uniform(double Lo, double Hi) { return Lo + (Hi - Lo) * Unit(); }
    // Log-uniform in [Lo, Hi], Lo > 0.
    double LogUniform(double Lo, double Hi) { return Lo * std::exp(std::log(Hi / Lo) * Unit()); }
    int Int(int Lo, int Hi) { return Lo + static_cast<int>(Next() % static_cast<std::uint64_t>(Hi - Lo + 1)); }
    bool Chance(double P) { return Unit() < P; }
    template <typename T>
    T Pick(const std::vector<T>& Items) {
        return Items[static_cast<std::size_t>(Int(0, static_cast<int>(Items.size()) - 1))];
    }

private:
    std::uint64_t FState;
};

std::uint64_t CaseSeed(std::uint64_t Base, int Index) {
    TRandom R(Base * 0x100000001B3ull + static_cast<std::uint64_t>(Index));
    R.Next();
    return R.Next();
}

// ---------------------------------------------------------------------------------------------
// The generator's own record of an outline: its rings with their depth (0 outline, 1 hole, 2 island,
// ...) and parent ring. The distances are measured on these, never on the engine's contour tree.
struct TRing {
    std::vector<TPointD> Points;  // closed implicitly, no repeated vertex
    int Depth = 0;
    int Parent = -1;
};

enum TFitClass { fcUnknown, fcFitsEmptySheet, fcFitsNoSheet };

struct TShape {
    std::string Description;
    std::vector<TRing> Rings;
    bool Linear = true;
    double ContourTolerance = 0.0;
    int Quantity = 1;
    TFitClass Fit = fcUnknown;
};

struct TCase {
    std::uint64_t Seed = 0;
    TNestSettings Settings;
    int Threads = 1;
    std::vector<TShape> Shapes;
    std::vector<TNestPart> Parts;   // the copies, shape after shape
    std::vector<int> ShapeOfPart;   // shape index of every copy
};

std::string Fixed(double V, int Digits = 4) {
    std::ostringstream S;
    S.precision(Digits);
    S << V;
    return S.str();
}

std::string DescribeCase(const TCase& C) {
    const TNestSettings& S = C.Settings;
    std::ostringstream O;
    O.precision(10);
    if (C.Seed != 0)
        O << "case seed " << C.Seed << " (replay: TESSARANT_PROPERTY_REPLAY=" << C.Seed << ")\n";
    else
        O << "fixed case\n";
    O << "  sheet " << S.SheetWidth << " x " << S.SheetHeight << ", gap " << S.Clearance << ", border "
      << S.BorderGap << ", rotation " << S.RotationStep << ", search step " << S.SearchStep << ", time "
      << S.TimeLimitSeconds << ", flatten " << S.FlattenTolerance << ", holes "
      << (S.AllowInsideHoles ? "yes" : "no") << ", improve " << (S.Improve ? "yes" : "no") << ", threads "
      << C.Threads << "\n";
    for (std::size_t I = 0; I < C.Shapes.size(); ++I) {
        const TShape& Sh = C.Shapes[I];
        std::size_t Vertices = 0;
        for (const TRing& R : Sh.Rings) Vertices += R.Points.size();
        O << "  shape " << I << ": " << Sh.Description << " x" << Sh.Quantity << ", " << Sh.Rings.size()
          << " rings, " << Vertices << " vertices, " << (Sh.Linear ? "linear" : "curved")
          << (Sh.Fit == fcFitsEmptySheet ? ", fits an empty sheet" : Sh.Fit == fcFitsNoSheet ? ", fits no sheet" : "")
          << "\n";
    }
    return O.str();
}

// ---------------------------------------------------------------------------------------------
// Outline builders. Sizes are the outline's box; every builder returns rings in any position, the
// case moves them so that the box corner is at (0, 0).

std::vector<TPointD> RectPoints(double X, double Y, double W, double H) {
    return {MakePointD(X, Y), MakePointD(X + W, Y), MakePointD(X + W, Y + H), MakePointD(X, Y + H)};
}

// Vertices of an ellipse with centre (CX, CY) and half-axes A, B, flattened within Tolerance (vertices
// on the curve, a multiple of four of them so that the box is exact); at least MinCount.
std::vector<TPointD> EllipsePoints(double CX, double CY, double A, double B, double Tolerance, int MinCount = 8,
                                   int MaxCount = 1800) {
    // The largest radius of curvature of the ellipse bounds every chord's sagitta.
    const double Rc = std::max(A, B) * std::max(A, B) / std::min(A, B);
    int N = MinCount;
    if (Tolerance < Rc) {
        const double Step = 2.0 * std::acos(1.0 - Tolerance / Rc);
        N = std::max(N, static_cast<int>(std::ceil(2.0 * M_PI / Step)));
    }
    N = std::min(std::max(N, MinCount), MaxCount);
    N = (N + 3) / 4 * 4;
    std::vector<TPointD> P;
    P.reserve(static_cast<std::size_t>(N));
    for (int K = 0; K < N; ++K) {
        const double T = 2.0 * M_PI * K / N;
        P.push_back(MakePointD(CX + A * std::cos(T), CY + B * std::sin(T)));
    }
    return P;
}

std::vector<TRing> Single(std::vector<TPointD> Points) { return {TRing{std::move(Points), 0, -1}}; }

// Vertices at the given angles (sorted, increasing) and radii around the origin, scaled to W x H.
std::vector<TPointD> Radial(const std::vector<double>& Angles, const std::vector<double>& Radii, double W, double H) {
    std::vector<TPointD> P;
    for (std::size_t K = 0; K < Angles.size(); ++K)
        P.push_back(MakePointD(0.5 * W * Radii[K] * std::cos(Angles[K]), 0.5 * H * Radii[K] * std::sin(Angles[K])));
    return P;
}

// Sorted angles over the full turn, at least a tenth of the even spacing apart.
std::vector<double> RandomAngles(TRandom& R, int N) {
    std::vector<double> A;
    const double Even = 2.0 * M_PI / N;
    const double Offset = R.Uniform(0.0, Even);
    for (int K = 0; K < N; ++K) A.push_back(Offset + Even * (K + R.Uniform(-0.45, 0.45)));
    return A;
}

struct TBuilt {
    std::string Description;
    std::vector<TRing> Rings;
    bool Linear = true;
    // Narrowest width over every direction, where the kind tells it (0: unknown).
    double MinWidth = 0.0;
    // The rectangular holes of a plate: their count and size, for fillers made to fit them.
    int Holes = 0;
    double HoleW = 0.0, HoleH = 0.0;
};

// Kinds of outline; W x H is the box asked for, Tol the curve tolerance of the case.
enum TKind {
    kRect, kConvex, kStar, kRadial, kDisc, kEllipse, kRectHoles, kRoundHoles, kFrameIsland, kRing, kSliver,
    kNeedle, kDegenerate, kDense, kGear, kLShape, kUShape, kKindCount
};

// Faults of the engine found by this test that the generation once steered clear of, each kept as a
// regression case below:
// - (mended, generated always) The no-fit template of a pair of outlines with many recesses (a
//   gear, a wavy disc) was one union of the products of their convex pieces, which ran to tens of
//   seconds and minutes unbounded by the sheet's time limit.
// - (mended, generated always) A dense outline is searched as its cover, up to its tolerance larger
//   on every side; an outline within twice that of the usable sheet fitted, but its cover did not,
//   and it stayed unplaced.
struct TGenerationFaults {
    bool SlowPairTemplates = false;
};

TGenerationFaults KnownFaults() { return TGenerationFaults{true}; }

// The waves of a wavy outline: few unless the slow templates are asked for.
int WaveCount(TRandom& R, const TGenerationFaults& Faults) {
    const int Waves = R.Int(3, 40);
    return Faults.SlowPairTemplates ? Waves : 3 + Waves % 3;
}

// A disc of diameter D whose radius swings by Amp of it, Waves times around, on N vertices.
std::vector<TPointD> WavyDiscPoints(double D, int N, int Waves, double Amp) {
    std::vector<TPointD> P;
    for (int K = 0; K < N; ++K) {
        const double T = 2.0 * M_PI * K / N;
        const double Rad = 0.5 * D * (1.0 - Amp + Amp * std::sin(Waves * T));
        P.push_back(MakePointD(Rad * std::cos(T), Rad * std::sin(T)));
    }
    return P;
}

TBuilt BuildKind(TRandom& R, int Kind, double W, double H, double Tol, const TGenerationFaults& Faults = {}) {
    TBuilt B;
    switch (Kind) {
        case kRect:
            B = {"rectangle " + Fixed(W) + " x " + Fixed(H), Single(RectPoints(0, 0, W, H)), true};
            B.MinWidth = std::min(W, H);
            break;
        case kConvex: {
            const int N = R.Int(3, 24);
            B = {"convex " + std::to_string(N) + "-gon " + Fixed(W) + " x " + Fixed(H),
                 Single(Radial(RandomAngles(R, N), std::vector<double>(static_cast<std::size_t>(N), 1.0), W, H)), true};
            break;
        }
        case kStar: {
            const int Spikes = R.Int(3, 16);
            const double Inner = R.Uniform(0.15, 0.8);
            std::vector<double> A, Rad;
            for (int K = 0; K < 2 * Spikes; ++K) {
                A.push_back(M_PI * K / Spikes);
                Rad.push_back(K % 2 == 0 ? 1.0 : Inner);
            }
            B = {"star " + std::to_string(Spikes) + " spikes, inner " + Fixed(Inner, 2) + ", " + Fixed(W) + " x " +
                     Fixed(H),
                 Single(Radial(A, Rad, W, H)), true};
            break;
        }
        case kRadial: {
            const int N = R.Int(6, 40);
            std::vector<double> Rad;
            for (int K = 0; K < N; ++K) Rad.push_back(R.Uniform(0.3, 1.0));
            B = {"concave radial " + std::to_string(N) + "-gon " + Fixed(W) + " x " + Fixed(H),
                 Single(Radial(RandomAngles(R, N), Rad, W, H)), true};
            break;
        }
        case kDisc: {
            const double D = std::min(W, H);
            B = {"disc " + Fixed(D), Single(EllipsePoints(0, 0, D / 2, D / 2, Tol)), false};
            // A regular polygon with an even vertex count is narrowest across two of its sides.
            B.MinWidth = D * std::cos(M_PI / static_cast<double>(B.Rings[0].Points.size()));
            break;
        }
        case kEllipse:
            B = {"ellipse " + Fixed(W) + " x " + Fixed(H), Single(EllipsePoints(0, 0, W / 2, H / 2, Tol)), false};
            break;
        case kRectHoles: {
            // A plate with a grid of rectangular holes; one big hole makes a frame other parts fit in.
            const int NX = R.Chance(0.4) ? 1 : R.Int(1, 5), NY = NX == 1 ? 1 : R.Int(1, 4);
            const double Wall = std::min(W / NX, H / NY) * R.Uniform(0.05, 0.3);
            const double CW = (W - Wall) / NX, CH = (H - Wall) / NY;
            B.Description = "plate " + Fixed(W) + " x " + Fixed(H) + " with " + std::to_string(NX * NY) +
                            " rectangular holes, wall " + Fixed(Wall);
            B.Rings = Single(RectPoints(0, 0, W, H));
            for (int I = 0; I < NX; ++I)
                for (int J = 0; J < NY; ++J)
                    B.Rings.push_back(TRing{RectPoints(Wall + I * CW, Wall + J * CH, CW - Wall, CH - Wall), 1, 0});
            B.Linear = true;
            B.MinWidth = std::min(W, H);
            B.Holes = NX * NY;
            B.HoleW = CW - Wall;
            B.HoleH = CH - Wall;
            break;
        }
        case kRoundHoles: {
            const int NX = R.Int(1, 4), NY = R.Int(1, 3);
            const double CW = W / NX, CH = H / NY;
            const double Wall = std::min(CW, CH) * R.Uniform(0.1, 0.4);
            const double D = std::min(CW, CH) - Wall;
            B.Description = "plate " + Fixed(W) + " x " + Fixed(H) + " with " + std::to_string(NX * NY) +
                            " round holes of " + Fixed(D);
            B.Rings = Single(RectPoints(0, 0, W, H));
            for (int I = 0; I < NX; ++I)
                for (int J = 0; J < NY; ++J)
                    B.Rings.push_back(TRing{EllipsePoints((I + 0.5) * CW, (J + 0.5) * CH, D / 2, D / 2, Tol), 1, 0});
            B.Linear = false;
            break;
        }
        case kFrameIsland: {
            // A square frame, an island in its hole, and sometimes a hole in the island (depth 3).
            const double S = std::min(W, H);
            const double Wall = S * R.Uniform(0.05, 0.15);
            const double Island = S * R.Uniform(0.1, 0.4);
            const double C = (S - Island) / 2;
            B.Description = "frame " + Fixed(S) + " with an island of " + Fixed(Island);
            B.Rings = Single(RectPoints(0, 0, S, S));
            B.Rings.push_back(TRing{RectPoints(Wall, Wall, S - 2 * Wall, S - 2 * Wall), 1, 0});
            B.Rings.push_back(TRing{RectPoints(C, C, Island, Island), 2, 1});
            if (R.Chance(0.5)) {
                B.Rings.push_back(TRing{RectPoints(C + Island / 4, C + Island / 4, Island / 2, Island / 2), 3, 2});
                B.Description += " holed";
            }
            B.Linear = true;
            B.MinWidth = S;
            break;
        }
        case kRing: {
            const double D = std::min(W, H);
            const double Inner = D * R.Uniform(0.5, 0.9);
            B.Description = "ring " + Fixed(D) + " / " + Fixed(Inner);
            B.Rings = Single(EllipsePoints(0, 0, D / 2, D / 2, Tol));
            B.Rings.push_back(TRing{EllipsePoints(0, 0, Inner / 2, Inner / 2, Tol), 1, 0});
            B.Linear = false;
            B.MinWidth = D * std::cos(M_PI / static_cast<double>(B.Rings[0].Points.size()));
            break;
        }
        case kSliver: {
            // A strip a few curve tolerances wide.
            const double T = std::max(W, H), Width = std::max(1e-3, Tol * R.Uniform(0.5, 5.0));
            B = {"sliver " + Fixed(T) + " x " + Fixed(Width), Single(RectPoints(0, 0, T, Width)), true};
            break;
        }
        case kNeedle: {
            const double T = std::max(W, H), Base = std::max(1e-3, Tol * R.Uniform(0.5, 4.0));
            B = {"needle " + Fixed(T) + " x " + Fixed(Base),
                 Single({MakePointD(0, 0), MakePointD(T, Base / 2), MakePointD(0, Base)}), true};
            break;
        }
        case kDegenerate: {
            // A rectangle whose sides carry almost collinear vertices and micro edges, with a thin
            // spike on its top side.
            std::vector<TPointD> P;
            const int PerSide = R.Int(2, 12);
            auto Side = [&](TPointD A, TPointD Bp, TPointD Out) {
                for (int K = 0; K < PerSide; ++K) {
                    const double T = (K + R.Uniform(0.1, 0.9)) / PerSide;
                    const double Off = R.Chance(0.5) ? R.Uniform(1e-6, 1e-4) : 0.0;
                    const TPointD Q = A + (Bp - A) * T + Out * Off;
                    P.push_back(Q);
                    if (R.Chance(0.3)) P.push_back(Q + (Bp - A) * (R.Uniform(2e-5, 1e-3) / PointDistance(A, Bp)));
                }
            };
            const double Spike = std::max(2e-3, std::min(W, H) * 1e-3);
            P.push_back(MakePointD(0, 0));
            Side(MakePointD(0, 0), MakePointD(W, 0), MakePointD(0, -1));
            P.push_back(MakePointD(W, 0));
            Side(MakePointD(W, 0), MakePointD(W, H * 0.7), MakePointD(1, 0));
            P.push_back(MakePointD(W, H * 0.7));
            P.push_back(MakePointD(W / 2 + Spike, H * 0.7));
            P.push_back(MakePointD(W / 2, H));
            P.push_back(MakePointD(W / 2 - Spike, H * 0.7));
            P.push_back(MakePointD(0, H * 0.7));
            B = {"near-degenerate " + Fixed(W) + " x " + Fixed(H) + " with a spike", Single(P), true};
            break;
        }
        case kDense:
        case kGear: {
            // A wavy disc: dense, with more vertices than the search takes as they are, or a gear
            // of a few hundred.
            const int N = Kind == kDense ? R.Int(2100, 3200) : R.Int(64, 1500);
            const int Waves = WaveCount(R, Faults);
            const double D = std::min(W, H), Amp = R.Uniform(0.01, 0.08);
            B = {std::string(Kind == kDense ? "dense wavy disc " : "gear ") + Fixed(D) + ", " + std::to_string(N) +
                     " vertices, " + std::to_string(Waves) + " waves of " + Fixed(Amp, 3),
                 Single(WavyDiscPoints(D, N, Waves, Amp)), false};
            break;
        }
        case kLShape: {
            const double T = std::min(W, H) * R.Uniform(0.1, 0.5);
            B = {"L " + Fixed(W) + " x " + Fixed(H),
                 Single({MakePointD(0, 0), MakePointD(W, 0), MakePointD(W, T), MakePointD(T, T), MakePointD(T, H), MakePointD(0, H)}), true};
            break;
        }
        default: {
            const double T = W * R.Uniform(0.1, 0.3), Depth = H * R.Uniform(0.3, 0.9);
            B = {"U " + Fixed(W) + " x " + Fixed(H),
                 Single({MakePointD(0, 0), MakePointD(W, 0), MakePointD(W, H), MakePointD(W - T, H), MakePointD(W - T, H - Depth),
                         MakePointD(T, H - Depth), MakePointD(T, H), MakePointD(0, H)}),
                 true};
            break;
        }
    }
    return B;
}

// The box of the rings, and the rings moved so that its corner is at (0, 0).
TBoundsD RingBounds(const std::vector<TRing>& Rings) {
    TBoundsD B;
    for (const TRing& R : Rings)
        for (const TPointD& P : R.Points) B.Include(P);
    return B;
}

void MoveToOrigin(std::vector<TRing>& Rings) {
    const TBoundsD B = RingBounds(Rings);
    for (TRing& R : Rings)
        for (TPointD& P : R.Points) P = MakePointD(P.X - B.MinX, P.Y - B.MinY);
}

double RingsArea(const std::vector<TRing>& Rings) {
    double A = 0.0;
    for (const TRing& R : Rings) {
        TPolygonD P = MakePolygon(R.Points, true);
        A += (R.Depth % 2 == 0 ? 1.0 : -1.0) * std::fabs(PolygonSignedArea(P));
    }
    return A;
}

// Part Part of Parts turned by Angle and moved to (X, Y), as a result's placement.
TNestPlacement PlaceAt(const std::vector<TNestPart>& Parts, int Part, double Angle, double X, double Y) {
    TNestPlacement P;
    P.PartIndex = Part;
    P.Angle = Angle;
    P.Translation = MakePointD(X, Y);
    P.Geometry = TransformRegion(Parts[static_cast<std::size_t>(Part)].Geometry, Angle, P.Translation);
    P.CollisionGeometry = P.Geometry;
    return P;
}

TNestPart PartOfShape(const TShape& S) {
    TPolygonArray Polygons;
    for (const TRing& R : S.Rings) Polygons.push_back(MakePolygon(R.Points, true));
    TNestPart P;
    P.Geometry = BuildRegion(Polygons);
    P.LinearContours = S.Linear;
    P.ContourTolerance = S.ContourTolerance;
    P.Name = S.Description;
    return P;
}

// A case of the given shapes (their quantities as set) on the given settings.
TCase MakeCase(const TNestSettings& Settings, const std::vector<TShape>& Shapes, int Threads = 1) {
    TCase C;
    C.Settings = Settings;
    C.Shapes = Shapes;
    C.Threads = Threads;
    for (std::size_t I = 0; I < Shapes.size(); ++I) {
        const TNestPart P = PartOfShape(Shapes[I]);
        for (int K = 0; K < Shapes[I].Quantity; ++K) {
            C.Parts.push_back(P);
            C.Parts.back().SourceIndex = static_cast<std::int32_t>(I);
            C.ShapeOfPart.push_back(static_cast<int>(I));
        }
    }
    return C;
}

// ---------------------------------------------------------------------------------------------
// The random job.

TCase GenerateCase(std::uint64_t Seed, const TGenerationFaults& Faults = KnownFaults()) {
    TRandom R(Seed);
    TCase C;
    C.Seed = Seed;
    TNestSettings& S = C.Settings;

    // The sheet: its shorter side from a few centimetres to tens of metres, square to very long.
    const double Short = R.Chance(0.1) ? R.LogUniform(20, 80) : R.Chance(0.1) ? R.LogUniform(3000, 20000)
                                                                           : R.LogUniform(80, 3000);
    const double Aspect = R.Chance(0.2) ? 1.0 : R.Chance(0.2) ? R.LogUniform(8, 40) : R.LogUniform(1, 4);
    const double Long = std::min(MaxSheetSideMM, Short * Aspect);
    if (R.Chance(0.5)) {
        S.SheetWidth = Long;
        S.SheetHeight = Short;
    } else {
        S.SheetWidth = Short;
        S.SheetHeight = Long;
    }
    const double Gap = R.Pick<double>({0.0, 0.0, 0.05, 0.1, 0.5, 1, 2, 3, 5, 9, 10, 15, 20});
    S.Clearance = R.Chance(0.3) ? R.Uniform(0, 20) : Gap;
    S.BorderGap = std::min(R.Chance(0.3) ? 0.0 : R.Uniform(0, 20), 0.3 * Short);
    S.RotationStep = R.Pick<double>({1, 15, 45, 90, 90, 180, 360});
    S.SearchStep = R.Pick<double>({0, 0, 2, 5, 10, 10, 25});
    S.TimeLimitSeconds = R.Chance(0.5) ? 1.0 : 2.0;
    S.FlattenTolerance = R.Pick<double>({0.0, 0.01, 0.05, 0.1, 0.1, 0.25});
    S.AllowInsideHoles = R.Chance(0.6);
    S.Improve = R.Chance(0.5);
    C.Threads = R.Chance(0.5) ? 1 : 2;
    const double Tol = S.EffectiveFlattenTolerance();

    // Quantities come from a budget of usable sheets (box area grown by half the gap), so that
    // most jobs take one to three sheets.
    double Budget = R.Uniform(0.3, 3.0);
    const int ShapeCount = R.Chance(0.15) ? 1 : R.Int(2, 8);
    for (int I = 0; I < ShapeCount; ++I) {
        TShape Sh;
        Sh.Linear = true;
        int Kind = R.Int(0, kKindCount - 1);
        // The classes of size: tiny, small, medium, large, just inside the sheet, larger than any sheet.
        const double U = R.Unit();
        const int SizeClass = U < 0.1 ? 0 : U < 0.45 ? 1 : U < 0.75 ? 2 : U < 0.85 ? 3 : U < 0.93 ? 4 : 5;
        if (SizeClass >= 4 && R.Chance(0.6)) Kind = R.Chance(0.6) ? kRect : kDisc;
        if (Kind == kDense && SizeClass == 0) Kind = kRadial;
        const bool Curved = Kind == kDisc || Kind == kEllipse || Kind == kRoundHoles || Kind == kRing || Kind == kDense ||
                            Kind == kGear;
        Sh.Linear = !Curved;
        Sh.ContourTolerance = Curved && R.Chance(0.8) ? Tol : 0.0;
        TNestPart Probe;
        Probe.LinearContours = Sh.Linear;
        Probe.ContourTolerance = Sh.ContourTolerance;
        const double D = RequiredBorderDistance(S, Probe);
        const double UW = S.SheetWidth - 2 * D, UH = S.SheetHeight - 2 * D;
        const double UShort = std::min(UW, UH), ULong = std::max(UW, UH);
        if (UShort <= 10 * FitMarginMM) continue;

        double W = 0, H = 0;
        switch (SizeClass) {
            case 0: W = R.LogUniform(0.2, 3.0); H = W * R.LogUniform(0.3, 3.0); break;
            case 1: W = UShort * R.LogUniform(0.02, 0.15); H = W * R.LogUniform(0.3, 3.0); break;
            case 2: W = UShort * R.Uniform(0.15, 0.6); H = W * R.LogUniform(0.4, 2.5); break;
            case 3: W = UShort * R.Uniform(0.6, 0.98); H = std::min(ULong * 0.98, W * R.LogUniform(0.5, 2.0)); break;
            case 4: {
                // Just inside the sheet at angle 0.
                const double M = R.LogUniform(1e-3, 0.5);
                W = UW - M;
                H = R.Chance(0.5) ? UH - M : UH * R.Uniform(0.2, 0.9);
                if (Kind == kDisc) W = H = UShort - M;
                break;
            }
            default:
                // Wider than the usable sheet's shorter side in every direction.
                W = UShort * R.Uniform(1.01, 1.6) + 1.0;
                H = W * R.Uniform(1.0, 3.0);
                if (R.Chance(0.5)) std::swap(W, H);
                break;
        }
        if (SizeClass <= 3 && (W > UW || H > UH) && !(H <= UW && W <= UH)) {
            W = std::min(W, 0.98 * UShort);
            H = std::min(H, 0.98 * ULong);
        }
        if (W <= 0 || H <= 0) continue;

        TBuilt B = BuildKind(R, Kind, W, H, Tol, Faults);
        Sh.Description = B.Description;
        Sh.Rings = std::move(B.Rings);
        Sh.Linear = B.Linear;
        if (Sh.Linear) Sh.ContourTolerance = 0.0;
        MoveToOrigin(Sh.Rings);
        const TBoundsD Box = RingBounds(Sh.Rings);
        const double Area = RingsArea(Sh.Rings);
        // Whether the outline fits an empty sheet (its box at angle 0, or at 90 when the step
        // reaches it), or no sheet at all (wider than the usable shorter side in every direction,
        // or more material than the usable sheet).
        const bool TurnsQuarter = std::fmod(90.0, S.RotationStep) == 0.0;
        const double Spare = FitMarginMM;
        if ((Box.Width() <= UW - Spare && Box.Height() <= UH - Spare) ||
            (TurnsQuarter && Box.Height() <= UW - Spare && Box.Width() <= UH - Spare))
            Sh.Fit = fcFitsEmptySheet;
        else if (B.MinWidth > UShort + FitMarginMM || Area > UW * UH + FitMarginMM)
            Sh.Fit = fcFitsNoSheet;

        // Copies: 1..40 within the budget; parts that fit no sheet cost none, and dense outlines
        // stay few, their checks being the slowest.
        const double Cost = (Box.Width() + S.Clearance) * (Box.Height() + S.Clearance) / std::max(1e-9, UW * UH);
        int Quantity = R.Chance(0.15) ? 1 : R.Int(1, 40);
        if (Sh.Fit != fcFitsNoSheet) {
            if (Budget <= 0) continue;
            Quantity = std::max(1, std::min(Quantity, static_cast<int>(Budget / Cost)));
            Budget -= Quantity * Cost;
        } else {
            Quantity = std::min(Quantity, 3);
        }
        if (Kind == kDense || Kind == kGear) Quantity = std::min(Quantity, Kind == kDense ? 4 : 8);
        // One-degree steps try 360 turns per part; keep those jobs smaller.
        if (S.RotationStep == 1) Quantity = std::min(Quantity, 12);
        Sh.Quantity = Quantity;
        const bool Fill = B.Holes > 0 && Sh.Fit == fcFitsEmptySheet && R.Chance(0.7);
        C.Shapes.push_back(std::move(Sh));

        // Fillers made for the plate's holes: rectangles (or discs) just clear of the hole's sides by
        // the spacing they need, give or take a little, so that the search meets tight holes.
        if (Fill) {
            const bool Disc = R.Chance(0.3);
            TShape F;
            F.Linear = !Disc;
            F.ContourTolerance = Disc ? Tol : 0.0;
            TNestPart Probe2;
            Probe2.LinearContours = F.Linear;
            Probe2.ContourTolerance = F.ContourTolerance;
            TNestPart Plate;
            Plate.LinearContours = true;
            const double Need = RequiredPartSpacing(S, Probe2, Plate, TSpacingPolicy::Exact);
            const double Slack = R.Chance(0.3) ? -R.LogUniform(1e-4, 0.1) : R.LogUniform(1e-4, 0.5);
            const double FW = B.HoleW - 2 * Need - Slack, FH = B.HoleH - 2 * Need - Slack;
            if (std::min(FW, FH) > 0.05) {
                TBuilt FB = BuildKind(R, Disc ? kDisc : kRect, FW, FH, Tol);
                F.Description = FB.Description + " (filler, " + Fixed(Slack, 3) + " mm spare)";
                F.Rings = std::move(FB.Rings);
                MoveToOrigin(F.Rings);
                F.Fit = fcFitsEmptySheet;
                const TBoundsD FBox = RingBounds(F.Rings);
                const double DF = RequiredBorderDistance(S, Probe2);
                if (!(FBox.Width() <= S.SheetWidth - 2 * DF - FitMarginMM &&
                      FBox.Height() <= S.SheetHeight - 2 * DF - FitMarginMM))
                    F.Fit = fcUnknown;
                F.Quantity = std::min(40, B.Holes * C.Shapes.back().Quantity + R.Int(0, 2));
                C.Shapes.push_back(std::move(F));
            }
        }
    }
    TCase Made = MakeCase(C.Settings, C.Shapes, C.Threads);
    Made.Seed = Seed;
    return Made;
}

// ---------------------------------------------------------------------------------------------
// GEOS, through its C API with a context of the check's own.

class TGeos {
public:
    TGeos() : H(GEOS_init_r()) {
        GEOSContext_setNoticeMessageHandler_r(H, &TGeos::Message, this);
        GEOSContext_setErrorMessageHandler_r(H, &TGeos::Message, this);
    }
    ~TGeos() { GEOS_finish_r(H); }
    TGeos(const TGeos&) = delete;
    TGeos& operator=(const TGeos&) = delete;

    struct TDelete {
        GEOSContextHandle_t H;
        void operator()(GEOSGeometry* G) const { GEOSGeom_destroy_r(H, G); }
    };
    using TGeom = std::unique_ptr<GEOSGeometry, TDelete>;
    struct TDeletePrepared {
        GEOSContextHandle_t H;
        void operator()(const GEOSPreparedGeometry* G) const { GEOSPreparedGeom_destroy_r(H, G); }
    };
    using TPrepared = std::unique_ptr<const GEOSPreparedGeometry, TDeletePrepared>;

    TGeom Own(GEOSGeometry* G) const { return TGeom(G, TDelete{H}); }

    GEOSGeometry* Ring(const std::vector<TPointD>& Points) const {
        const unsigned N = static_cast<unsigned>(Points.size());
        GEOSCoordSequence* S = GEOSCoordSeq_create_r(H, N + 1, 2);
        for (unsigned I = 0; I <= N; ++I) {
            const TPointD& P = Points[I % N];
            GEOSCoordSeq_setXY_r(H, S, I, P.X, P.Y);
        }
        return GEOSGeom_createLinearRing_r(H, S);
    }

    // A multipolygon of the rings: every ring of even depth a shell, with the rings of odd depth
    // whose parent it is as its holes. Solid takes the outlines alone.
    TGeom Region(const std::vector<std::vector<TPointD>>& Points, const std::vector<int>& Depth,
                 const std::vector<int>& Parent, bool Solid) const {
        std::vector<GEOSGeometry*> Polygons;
        for (std::size_t I = 0; I < Points.size(); ++I) {
            if (Depth[I] % 2 != 0 || (Solid && Depth[I] != 0)) continue;
            std::vector<GEOSGeometry*> Holes;
            if (!Solid)
                for (std::size_t J = 0; J < Points.size(); ++J)
                    if (Parent[J] == static_cast<int>(I) && Depth[J] % 2 != 0) Holes.push_back(Ring(Points[J]));
            Polygons.push_back(GEOSGeom_createPolygon_r(H, Ring(Points[I]), Holes.empty() ? nullptr : Holes.data(),
                                                        static_cast<unsigned>(Holes.size())));
        }
        return Own(GEOSGeom_createCollection_r(H, GEOS_MULTIPOLYGON, Polygons.data(),
                                               static_cast<unsigned>(Polygons.size())));
    }

    TGeom Points(const std::vector<TPointD>& Points) const {
        std::vector<GEOSGeometry*> G;
        for (const TPointD& P : Points) G.push_back(GEOSGeom_createPointFromXY_r(H, P.X, P.Y));
        return Own(GEOSGeom_createCollection_r(H, GEOS_MULTIPOINT, G.data(), static_cast<unsigned>(G.size())));
    }

    TGeom Box(double MinX, double MinY, double MaxX, double MaxY) const {
        return Own(GEOSGeom_createPolygon_r(H, Ring(RectPoints(MinX, MinY, MaxX - MinX, MaxY - MinY)), nullptr, 0));
    }

    TPrepared Prepare(const GEOSGeometry* G) const { return TPrepared(GEOSPrepare_r(H, G), TDeletePrepared{H}); }

    double Area(const GEOSGeometry* G) const {
        double A = -1;
        GEOSArea_r(H, G, &A);
        return A;
    }

    GEOSContextHandle_t H;
    std::string LastMessage;

private:
    static void Message(const char* Text, void* Self) { static_cast<TGeos*>(Self)->LastMessage = Text; }
};

// ---------------------------------------------------------------------------------------------
// The independent check of one result; returns the faults found, one a line.

struct TPlacedShape {
    TGeos::TGeom Geometry;  // the generator's rings placed as the engine says, holes per the setting
    TGeos::TPrepared Prepared;
    double MinX, MinY, MaxX, MaxY;
};

std::string CheckResult(const TCase& C, const TNestResult& Result, TGeos& G) {
    std::ostringstream Faults;
    const TNestSettings& S = C.Settings;
    const int N = static_cast<int>(C.Parts.size());
    const auto Fault = [&](const std::string& Text) { Faults << "  " << Text << "\n"; };

    // Counts: placed and unplaced are all the parts, each once; sheets numbered from 0 without gaps.
    if (Result.TotalCount != N) Fault("total count " + std::to_string(Result.TotalCount) + " for " + std::to_string(N));
    std::vector<int> Seen(static_cast<std::size_t>(N), 0);
    std::vector<int> PerSheet(static_cast<std::size_t>(std::max(0, Result.SheetCount)), 0);
    for (const TNestPlacement& P : Result.Placements) {
        if (P.PartIndex < 0 || P.PartIndex >= N) {
            Fault("placement of part index " + std::to_string(P.PartIndex));
            return Faults.str();
        }
        if (P.SheetIndex < 0 || P.SheetIndex >= Result.SheetCount) {
            Fault("placement on sheet " + std::to_string(P.SheetIndex) + " of " + std::to_string(Result.SheetCount));
            return Faults.str();
        }
        ++Seen[static_cast<std::size_t>(P.PartIndex)];
        ++PerSheet[static_cast<std::size_t>(P.SheetIndex)];
    }
    for (int U : Result.Unplaced) {
        if (U < 0 || U >= N) {
            Fault("unplaced part index " + std::to_string(U));
            return Faults.str();
        }
        ++Seen[static_cast<std::size_t>(U)];
    }
    for (int I = 0; I < N; ++I)
        if (Seen[static_cast<std::size_t>(I)] != 1)
            Fault("part " + std::to_string(I) + " appears " + std::to_string(Seen[static_cast<std::size_t>(I)]) +
                  " times among placed and unplaced");
    for (std::size_t K = 0; K < PerSheet.size(); ++K)
        if (PerSheet[K] == 0) Fault("sheet " + std::to_string(K) + " is empty");
    if (!Faults.str().empty()) return Faults.str();

    // Parts that fit an empty sheet are placed; parts that fit no sheet are not.
    for (int I = 0; I < N; ++I) {
        const TShape& Sh = C.Shapes[static_cast<std::size_t>(C.ShapeOfPart[static_cast<std::size_t>(I)])];
        const bool Placed = std::find(Result.Unplaced.begin(), Result.Unplaced.end(), I) == Result.Unplaced.end();
        if (Sh.Fit == fcFitsNoSheet && Placed) Fault("part " + std::to_string(I) + " (" + Sh.Description + ") fits no sheet but was placed");
        if (Sh.Fit == fcFitsEmptySheet && !Placed)
            Fault("part " + std::to_string(I) + " (" + Sh.Description + ") fits an empty sheet but was left over" +
                  (Result.TimeLimitReached ? " (time limit reached)" : "") +
                  (Result.PartBudgetReached ? " (part budget reached)" : ""));
    }

    // Every placement: its part turned by a multiple of the step and moved, vertex for vertex, with
    // the area of its source.
    std::vector<TPlacedShape> Placed;
    Placed.reserve(Result.Placements.size());
    std::vector<double> SheetArea(PerSheet.size(), 0.0);
    for (std::size_t J = 0; J < Result.Placements.size(); ++J) {
        const TNestPlacement& P = Result.Placements[J];
        const TShape& Sh = C.Shapes[static_cast<std::size_t>(C.ShapeOfPart[static_cast<std::size_t>(P.PartIndex)])];
        const std::string Name = "placement " + std::to_string(J) + " (part " + std::to_string(P.PartIndex) + ", " +
                                 Sh.Description + ", sheet " + std::to_string(P.SheetIndex) + ")";
        const double Steps = P.Angle / S.RotationStep;
        if (!(P.Angle >= 0.0 && P.Angle < 360.0) || std::fabs(Steps - std::round(Steps)) > 1e-9)
            Fault(Name + ": angle " + Fixed(P.Angle, 12) + " is not a multiple of the step below 360");
        const double Co = std::cos(P.Angle * M_PI / 180.0), Si = std::sin(P.Angle * M_PI / 180.0);
        std::vector<std::vector<TPointD>> Rings;
        std::vector<int> Depth, Parent;
        std::vector<TPointD> Mine;
        double MinX = 1e300, MinY = 1e300, MaxX = -1e300, MaxY = -1e300;
        for (const TRing& R : Sh.Rings) {
            std::vector<TPointD> Q;
            for (const TPointD& V : R.Points) {
                const TPointD W = MakePointD(Co * V.X - Si * V.Y + P.Translation.X, Si * V.X + Co * V.Y + P.Translation.Y);
                Q.push_back(W);
                if (R.Depth == 0) {
                    MinX = std::min(MinX, W.X);
                    MinY = std::min(MinY, W.Y);
                    MaxX = std::max(MaxX, W.X);
                    MaxY = std::max(MaxY, W.Y);
                }
            }
            Mine.insert(Mine.end(), Q.begin(), Q.end());
            Rings.push_back(std::move(Q));
            Depth.push_back(R.Depth);
            Parent.push_back(R.Parent);
        }
        std::vector<TPointD> Theirs;
        std::vector<std::vector<TPointD>> TheirRings;
        std::vector<int> TheirDepth, TheirParent;
        for (const TPolygonContour& Co2 : P.Geometry.Contours) {
            Theirs.insert(Theirs.end(), Co2.Polygon.Points.begin(), Co2.Polygon.Points.end());
            TheirRings.push_back(Co2.Polygon.Points);
            TheirDepth.push_back(Co2.Depth);
            TheirParent.push_back(Co2.ParentIndex);
        }
        const double Extent = std::max({std::fabs(MinX), std::fabs(MinY), std::fabs(MaxX), std::fabs(MaxY)});
        if (Theirs.size() != Mine.size() || TheirRings.size() != Rings.size()) {
            Fault(Name + ": " + std::to_string(TheirRings.size()) + " contours and " + std::to_string(Theirs.size()) +
                  " vertices, the part has " + std::to_string(Rings.size()) + " and " + std::to_string(Mine.size()));
        } else {
            double Hausdorff = -1;
            GEOSHausdorffDistance_r(G.H, G.Points(Mine).get(), G.Points(Theirs).get(), &Hausdorff);
            if (!(Hausdorff >= 0 && Hausdorff <= PlacementMatchMM + PlacementMatchRelative * Extent))
                Fault(Name + ": its vertices lie up to " + Fixed(Hausdorff, 6) +
                      " mm from the part turned by the angle and moved by the translation");
            bool Tree = true;
            for (int D : TheirDepth) Tree = Tree && D >= 0 && D < static_cast<int>(TheirDepth.size());
            for (std::size_t K = 0; Tree && K < TheirParent.size(); ++K)
                Tree = TheirParent[K] >= -1 && TheirParent[K] < static_cast<int>(TheirParent.size());
            if (!Tree) {
                Fault(Name + ": its contour tree is broken");
            } else {
                TGeos::TGeom Engine = G.Region(TheirRings, TheirDepth, TheirParent, false);
                const double SourceArea = G.Area(G.Region(Rings, Depth, Parent, false).get());
                const double EngineArea = G.Area(Engine.get());
                if (std::fabs(EngineArea - SourceArea) > AreaRelative * std::max(1.0, SourceArea))
                    Fault(Name + ": area " + Fixed(EngineArea, 12) + ", its part has " + Fixed(SourceArea, 12));
                if (GEOSisValid_r(G.H, Engine.get()) != 1) Fault(Name + ": not a valid polygon for GEOS");
            }
        }

        TPlacedShape Shape;
        Shape.Geometry = G.Region(Rings, Depth, Parent, !S.AllowInsideHoles);
        Shape.Prepared = G.Prepare(Shape.Geometry.get());
        Shape.MinX = MinX;
        Shape.MinY = MinY;
        Shape.MaxX = MaxX;
        Shape.MaxY = MaxY;
        SheetArea[static_cast<std::size_t>(P.SheetIndex)] += G.Area(G.Region(Rings, Depth, Parent, false).get());

        // Inside the sheet, at least the border distance from each edge.
        const double D = RequiredBorderDistance(S, C.Parts[static_cast<std::size_t>(P.PartIndex)]);
        TGeos::TGeom Inner = G.Box(D - BorderSlackMM, D - BorderSlackMM, S.SheetWidth - D + BorderSlackMM,
                                   S.SheetHeight - D + BorderSlackMM);
        if (GEOSCoveredBy_r(G.H, Shape.Geometry.get(), Inner.get()) != 1)
            Fault(Name + ": not inside the sheet less the border " + Fixed(D, 8) + " (box " + Fixed(MinX, 10) + ", " +
                  Fixed(MinY, 10) + " .. " + Fixed(MaxX, 10) + ", " + Fixed(MaxY, 10) + ")");
        Placed.push_back(std::move(Shape));
    }

    // Every pair on one sheet at least the required spacing apart (measured on the generator's own
    // outlines; a part inside another's hole is measured to the hole when holes are allowed).
    for (std::size_t J = 0; J < Placed.size(); ++J)
        for (std::size_t K = J + 1; K < Placed.size(); ++K) {
            const TNestPlacement& PJ = Result.Placements[J];
            const TNestPlacement& PK = Result.Placements[K];
            if (PJ.SheetIndex != PK.SheetIndex) continue;
            const double Required = RequiredPartSpacing(S, C.Parts[static_cast<std::size_t>(PJ.PartIndex)],
                                                        C.Parts[static_cast<std::size_t>(PK.PartIndex)],
                                                        TSpacingPolicy::Exact);
            const TPlacedShape& A = Placed[J];
            const TPlacedShape& B = Placed[K];
            const double Reach = Required + 1e-3;
            if (B.MinX > A.MaxX + Reach || A.MinX > B.MaxX + Reach || B.MinY > A.MaxY + Reach || A.MinY > B.MaxY + Reach)
                continue;
            const std::string Pair = "placements " + std::to_string(J) + " and " + std::to_string(K) + " (parts " +
                                     std::to_string(PJ.PartIndex) + ", " + std::to_string(PK.PartIndex) + ", sheet " +
                                     std::to_string(PJ.SheetIndex) + ")";
            const bool Touch = GEOSPreparedIntersects_r(G.H, A.Prepared.get(), B.Geometry.get()) == 1;
            if (Required <= 0.0) {
                // Touching is allowed; material shared deeper than the width is not. Both tests are
                // predicates (GEOS's overlay can misjudge edges that coincide to the last bits).
                if (!Touch || GEOSRelatePattern_r(G.H, A.Geometry.get(), B.Geometry.get(), "T********") != 1) continue;
                TGeos::TGeom Eroded = G.Own(GEOSBuffer_r(G.H, A.Geometry.get(), -ZeroGapOverlapWidthMM, 8));
                if (Eroded && GEOSisEmpty_r(G.H, Eroded.get()) == 0 &&
                    GEOSRelatePattern_r(G.H, Eroded.get(), B.Geometry.get(), "T********") == 1)
                    Fault(Pair + ": they overlap by more than " + Fixed(ZeroGapOverlapWidthMM, 3) + " mm");
                continue;
            }
            double Distance = 0.0;
            if (!Touch) GEOSDistanceIndexed_r(G.H, A.Geometry.get(), B.Geometry.get(), &Distance);
            if (Distance < Required - SpacingSlackMM)
                Fault(Pair + ": " + Fixed(Distance, 10) + " mm apart, " + Fixed(Required, 10) + " required");
        }

    // Usage as reported: the mean over the sheets of the placed area over the sheet's area.
    if (!SheetArea.empty()) {
        double Usage = 0.0;
        for (double A : SheetArea) Usage += 100.0 * A / (S.SheetWidth * S.SheetHeight);
        Usage /= static_cast<double>(SheetArea.size());
        if (std::fabs(Usage - Result.UsagePercent) > UsagePercentSlack * std::max(1.0, Usage))
            Fault("usage " + Fixed(Result.UsagePercent, 12) + " %, the placed parts cover " + Fixed(Usage, 12) + " %");
    } else if (Result.UsagePercent != 0.0) {
        Fault("usage " + Fixed(Result.UsagePercent, 12) + " % without a sheet");
    }
    return Faults.str();
}

// ---------------------------------------------------------------------------------------------
// Running a case under a hang watch.

struct TCaseFigures {
    int Sheets = 0;
    int Placed = 0;
    int Unplaced = 0;
    double Seconds = 0.0;
    double WorstSheetOverrun = 0.0;  // seconds a sheet search ran past its limit, the worst sheet
    bool Failed = false;
};

// How long a case may run: Factor times its sheets' limits plus Slack seconds.
struct THangRule {
    double Slack = HangSlackSeconds;
    double Factor = HangFactor;
};

// Stops the engine through its cancel callback once the case has run longer than its rule allows;
// if the engine does not come back within as long again (AbortGraceSeconds at least), the process
// is ended with the case printed, since a thread cannot be stopped from outside.
class THangWatch {
public:
    THangWatch(const std::string& Description, double SheetLimit, const THangRule& Rule)
        : FDescription(Description), FLimit(SheetLimit), FRule(Rule), FStart(Clock::now()),
          FThread([this] { Watch(); }) {}
    ~THangWatch() {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    void SheetStarted() {
        const double Now = Seconds();
        std::lock_guard<std::mutex> Lock(FMutex);
        if (FSheets > 0) FWorstOverrun = std::max(FWorstOverrun, Now - FSheetStart - FLimit);
        FSheetStart = Now;
        ++FSheets;
    }
    bool Cancelled() const { return FCancel.load(); }
    // The worst overrun of a sheet search, the last one measured to now.
    double Finish() {
        const double Now = Seconds();
        std::lock_guard<std::mutex> Lock(FMutex);
        if (FSheets > 0) FWorstOverrun = std::max(FWorstOverrun, Now - FSheetStart - FLimit);
        return FWorstOverrun;
    }
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - FStart).count(); }

private:
    using Clock = std::chrono::steady_clock;
    double Allowed() const { return FRule.Slack + FRule.Factor * FLimit * std::max(1, FSheets); }
    void Watch() {
        std::unique_lock<std::mutex> Lock(FMutex);
        while (!FDone) {
            FWake.wait_for(Lock, std::chrono::milliseconds(200));
            if (FDone) break;
            const double Now = Seconds();
            if (!FCancel && Now > Allowed()) {
                FCancel = true;
                FCancelAt = Now;
                std::fprintf(stderr, "job property: cancelling after %.1f s (%d sheets started)\n%s", Now, FSheets,
                             FDescription.c_str());
            }
            if (FCancel && Now > FCancelAt + std::max(AbortGraceSeconds, Allowed())) {
                std::fprintf(stderr, "job property: HUNG, the engine ignored the cancel for %.1f s\n%s",
                             Now - FCancelAt, FDescription.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    std::string FDescription;
    double FLimit;
    THangRule FRule;
    Clock::time_point FStart;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    int FSheets = 0;
    double FSheetStart = 0.0;
    double FWorstOverrun = 0.0;
    std::atomic<bool> FCancel{false};
    double FCancelAt = 0.0;
    std::thread FThread;  // last: starts once the rest is set
};

TCaseFigures RunCase(const TCase& C, TGeos& G, const THangRule& Rule = {}) {
    TCaseFigures F;
    const std::string Description = DescribeCase(C);
    SCOPED_TRACE(Description);
    TNestImproveOptions Options;
    Options.Threads = C.Threads;
    Options.Seed = C.Seed;
    TNestResult Result;
    std::string Error;
    {
        THangWatch Watch(Description, C.Settings.TimeLimitSeconds, Rule);
        try {
            CalculateNest(Result, C.Parts, C.Settings,
                          {.Cancel = [&] { return Watch.Cancelled(); },
                           .Stage =
                               [&](TNestStage Stage) {
                                   if (Stage == nsInitialSearch) Watch.SheetStarted();
                               }},
                          Options);
        } catch (const ENestCancelled&) {
            Error = Watch.Cancelled() ? "the job ran far past its sheets' time limits and was cancelled"
                                      : "ENestCancelled without a cancel";
        } catch (const Exception& E) {
            Error = E.ClassName() + ": " + E.Message();
        } catch (const std::exception& E) {
            Error = std::string("std::exception: ") + E.what();
        }
        F.Seconds = Watch.Seconds();
        F.WorstSheetOverrun = Watch.Finish();
    }
    if (!Error.empty()) {
        ADD_FAILURE() << "CalculateNest raised " << Error;
        F.Failed = true;
        return F;
    }
    F.Sheets = Result.SheetCount;
    F.Placed = static_cast<int>(Result.Placements.size());
    F.Unplaced = static_cast<int>(Result.Unplaced.size());
    try {
        ValidateNestResult(C.Parts, Result);
    } catch (const Exception& E) {
        ADD_FAILURE() << "the audit refuses the result: " << E.Message();
        F.Failed = true;
    }
    const std::string Faults = CheckResult(C, Result, G);
    if (!Faults.empty()) {
        ADD_FAILURE() << "the independent check finds:\n" << Faults;
        F.Failed = true;
    }
    return F;
}

int EnvInt(const char* Name, int Default) {
    const char* V = std::getenv(Name);
    return V && *V ? std::atoi(V) : Default;
}

std::uint64_t EnvSeed(const char* Name, std::uint64_t Default, bool* Given = nullptr) {
    const char* V = std::getenv(Name);
    if (Given) *Given = V && *V;
    return V && *V ? std::strtoull(V, nullptr, 10) : Default;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The generator itself: every outline is valid for the engine and for GEOS, every case reproducible
// from its seed, and the kinds, classes and settings all come up.
TEST(JobPropertyGenerator, CasesAreValidReproducibleAndVaried) {
    TGeos G;
    int Curved = 0, Holed = 0, Islands = 0, Dense = 0, FitsNone = 0, FitsEmpty = 0, Improve = 0, TwoThreads = 0,
        ClosedHoles = 0, Long = 0;
    std::vector<int> Steps(361, 0);
    for (int I = 0; I < 300; ++I) {
        const std::uint64_t Seed = CaseSeed(DefaultBaseSeed, I);
        TCase C;
        ASSERT_NO_THROW(C = GenerateCase(Seed)) << "seed " << Seed;
        ASSERT_NO_THROW(C.Settings.Validate()) << DescribeCase(C);
        const TCase Again = GenerateCase(Seed);
        ASSERT_EQ(C.Parts.size(), Again.Parts.size());
        ASSERT_EQ(DescribeCase(C), DescribeCase(Again));
        for (const TShape& Sh : C.Shapes) {
            std::vector<std::vector<TPointD>> Rings;
            std::vector<int> Depth, Parent;
            for (const TRing& R : Sh.Rings) {
                Rings.push_back(R.Points);
                Depth.push_back(R.Depth);
                Parent.push_back(R.Parent);
            }
            TGeos::TGeom Geometry = G.Region(Rings, Depth, Parent, false);
            EXPECT_EQ(1, GEOSisValid_r(G.H, Geometry.get())) << Sh.Description << ": " << G.LastMessage;
            EXPECT_NEAR(RingsArea(Sh.Rings), G.Area(Geometry.get()), 1e-9 * std::max(1.0, G.Area(Geometry.get())));
            const TBoundsD B = RingBounds(Sh.Rings);
            EXPECT_EQ(0.0, B.MinX);
            EXPECT_EQ(0.0, B.MinY);
            Curved += Sh.Linear ? 0 : 1;
            Holed += Sh.Rings.size() > 1 ? 1 : 0;
            for (const TRing& R : Sh.Rings) Islands += R.Depth == 2 ? 1 : 0;
            std::size_t V = 0;
            for (const TRing& R : Sh.Rings) V += R.Points.size();
            Dense += V > static_cast<std::size_t>(DenseContourVertexCount) ? 1 : 0;
            FitsNone += Sh.Fit == fcFitsNoSheet ? 1 : 0;
            FitsEmpty += Sh.Fit == fcFitsEmptySheet ? 1 : 0;
        }
        Improve += C.Settings.Improve ? 1 : 0;
        TwoThreads += C.Threads == 2 ? 1 : 0;
        ClosedHoles += C.Settings.AllowInsideHoles ? 0 : 1;
        Long += std::max(C.Settings.SheetWidth, C.Settings.SheetHeight) >
                        8 * std::min(C.Settings.SheetWidth, C.Settings.SheetHeight)
                    ? 1
                    : 0;
        Steps[static_cast<std::size_t>(C.Settings.RotationStep)]++;
    }
    for (int Step : {1, 15, 45, 90, 180, 360}) EXPECT_GT(Steps[static_cast<std::size_t>(Step)], 0) << Step;
    for (int Count : {Curved, Holed, Islands, Dense, FitsNone, FitsEmpty, Improve, TwoThreads, ClosedHoles, Long})
        EXPECT_GT(Count, 0);
}

// The check finds what it is there to find: a result moved too close, one outside the border, a
// placement that does not match its part, a part listed twice.
TEST(JobPropertyCheck, FindsSpacingBorderGeometryAndCountFaults) {
    TCase C;
    C.Seed = 1;
    TNestSettings& S = C.Settings;
    S.SheetWidth = 100;
    S.SheetHeight = 50;
    S.Clearance = 2;
    S.BorderGap = 3;
    S.RotationStep = 90;
    S.TimeLimitSeconds = 1;
    TShape Square;
    Square.Description = "square 10";
    Square.Rings = Single(RectPoints(0, 0, 10, 10));
    Square.Quantity = 2;
    TShape Ring;
    Ring.Description = "ring 30 / 24";
    Ring.Rings = Single(EllipsePoints(0, 0, 15, 15, 0.1));
    Ring.Rings.push_back(TRing{EllipsePoints(0, 0, 12, 12, 0.1), 1, 0});
    MoveToOrigin(Ring.Rings);
    Ring.Linear = false;
    Ring.ContourTolerance = 0.1;
    C.Shapes = {Square, Ring};
    for (int I = 0; I < 2; ++I) {
        C.Parts.push_back(PartOfShape(C.Shapes[0]));
        C.ShapeOfPart.push_back(0);
    }
    C.Parts.push_back(PartOfShape(C.Shapes[1]));
    C.ShapeOfPart.push_back(1);
    const auto Place = [&](int Part, double Angle, double X, double Y) {
        return PlaceAt(C.Parts, Part, Angle, X, Y);
    };
    TNestResult Good;
    Good.Settings = S;
    Good.TotalCount = 3;
    Good.SheetCount = 1;
    const double D = RequiredBorderDistance(S, C.Parts[0]);
    const double Gap = RequiredPartSpacing(S, C.Parts[0], C.Parts[1], TSpacingPolicy::Exact);
    // The second square sits in the ring's hole (holes allowed), the first beside the ring.
    Good.Placements = {Place(0, 0, D, D), Place(2, 0, 40, 10), Place(1, 90, 60, 20)};
    double Area = 0;
    for (const auto& P : Good.Placements) Area += RegionArea(P.Geometry);
    Good.UsagePercent = 100.0 * Area / (S.SheetWidth * S.SheetHeight);
    TGeos G;
    ASSERT_NO_THROW(ValidateNestResult(C.Parts, Good));
    EXPECT_EQ("", CheckResult(C, Good, G));

    struct TFault {
        const char* Expect;
        std::function<void(TNestResult&)> Corrupt;
    };
    const std::vector<TFault> Faults = {
        {"mm apart", [&](TNestResult& R) { R.Placements[0] = Place(0, 0, 40 - 10 - Gap + 0.001, 20); }},
        {"overlap by more than", [&](TNestResult& R) {
             R.Settings.Clearance = 0;
             R.Placements[2] = Place(1, 0, D + 5, D);
         }},
        {"not inside the sheet", [&](TNestResult& R) { R.Placements[0] = Place(0, 0, D - 0.001, D); }},
        {"not inside the sheet", [&](TNestResult& R) { R.Placements[1] = Place(2, 0, 100 - 30 - 2, 10); }},
        {"from the part turned", [&](TNestResult& R) { R.Placements[1].Translation.X += 0.01; }},
        {"not a multiple of the step", [&](TNestResult& R) {
             R.Placements[0] = Place(0, 45, 15, 10);
         }},
        {"appears 2 times", [&](TNestResult& R) { R.Unplaced = {0}; }},
        {"is empty", [&](TNestResult& R) { R.SheetCount = 2; }},
        {"usage", [&](TNestResult& R) { R.UsagePercent += 0.5; }},
    };
    for (const TFault& F : Faults) {
        TNestResult R = Good;
        F.Corrupt(R);
        TCase Changed = C;
        Changed.Settings = R.Settings;
        EXPECT_NE(std::string::npos, CheckResult(Changed, R, G).find(F.Expect)) << F.Expect;
    }
    // With holes closed, the square in the ring's hole is too close to the ring.
    TCase Closed = C;
    Closed.Settings.AllowInsideHoles = false;
    EXPECT_NE(std::string::npos, CheckResult(Closed, Good, G).find("mm apart"));
    // A part that fits no sheet must not be placed; one that fits must be.
    TCase Classes = C;
    Classes.Shapes[1].Fit = fcFitsNoSheet;
    Classes.Shapes[0].Fit = fcFitsEmptySheet;
    TNestResult Left = Good;
    Left.Placements.erase(Left.Placements.begin());
    Left.Unplaced = {0};
    const std::string Both = CheckResult(Classes, Left, G);
    EXPECT_NE(std::string::npos, Both.find("fits no sheet but was placed")) << Both;
    EXPECT_NE(std::string::npos, Both.find("fits an empty sheet but was left over")) << Both;
}

// Zero gap: two needles turned 90 and 270 degrees share a long edge, to the last bits as the engine
// placed them in a random job. They touch and share no material; GEOS's overlay returned the whole
// needle as their intersection here, its predicates answer right, and the check relies on those.
TEST(JobPropertyCheck, NeedlesSharingAnEdgeAtZeroGapTouchOnly) {
    TShape Needle;
    Needle.Description = "needle 46.56 x 0.01445";
    Needle.Rings = Single({MakePointD(0, 0), MakePointD(0x1.74771710212f6p+5, 0x1.d95cef9da9264p-8), MakePointD(0, 0x1.d95cef9da9264p-7)});
    Needle.Quantity = 2;
    TNestSettings S = DefaultNestSettings();
    S.SheetWidth = 0x1.1ded4ab335a24p+7;
    S.SheetHeight = 0x1.c15f240ab2813p+6;
    S.Clearance = 0;
    S.BorderGap = 0x1.d22feff9abe18p-1;
    S.FlattenTolerance = 0.01;
    S.TimeLimitSeconds = 1;
    const TCase C = MakeCase(S, {Needle});
    const auto Place = [&](int Part, double Angle, double X, double Y) {
        return PlaceAt(C.Parts, Part, Angle, X, Y);
    };
    TNestResult R;
    R.Settings = S;
    R.TotalCount = 2;
    R.SheetCount = 1;
    R.Placements = {Place(0, 90, 0x1.33140056265ffp+6, 0x1.d74ea84b9766ap-1),
                    Place(1, 270, 0x1.330c9ae267e95p+6, 0x1.7bd451b14f8dp+5)};
    R.UsagePercent = 100.0 * (RegionArea(R.Placements[0].Geometry) + RegionArea(R.Placements[1].Geometry)) /
                     (S.SheetWidth * S.SheetHeight);
    TGeos G;
    ASSERT_NO_THROW(ValidateNestResult(C.Parts, R));
    EXPECT_EQ("", CheckResult(C, R, G));
    // Moved a thousandth of a millimetre towards the first, the second needle lies in its material.
    R.Placements[1] = Place(1, 270, 0x1.330c9ae267e95p+6 - 0.001, 0x1.7bd451b14f8dp+5);
    EXPECT_NE(std::string::npos, CheckResult(C, R, G).find("overlap by more than"));
}

// The random jobs, in shards that CTest runs side by side.
class JobProperty : public ::testing::TestWithParam<int> {};

TEST_P(JobProperty, EveryResultPassesTheAuditAndTheGeosCheck) {
    const int Shard = GetParam();
    bool Replay = false;
    const std::uint64_t ReplaySeed = EnvSeed("TESSARANT_PROPERTY_REPLAY", 0, &Replay);
    const std::uint64_t Base = EnvSeed("TESSARANT_PROPERTY_SEED", DefaultBaseSeed);
    const int Cases = Replay ? 1 : std::max(0, EnvInt("TESSARANT_PROPERTY_CASES", DefaultCases));
    const int Verbose = EnvInt("TESSARANT_PROPERTY_VERBOSE", 0);
    TGeos G;
    int Run = 0, Failed = 0, Sheets = 0, Placed = 0, Unplaced = 0;
    double Seconds = 0, Worst = 0, WorstOverrun = 0;
    std::uint64_t WorstSeed = 0;
    std::ostringstream FailedSeeds;
    for (int I = Shard; I < Cases; I += ShardCount) {
        const std::uint64_t Seed = Replay ? ReplaySeed : CaseSeed(Base, I);
        if (Replay && Shard != 0) break;
        const TCase C = GenerateCase(Seed);
        const TCaseFigures F = RunCase(C, G);
        if (Verbose > 1) std::printf("%s", DescribeCase(C).c_str());
        if (Verbose)
            std::printf("job property case %d seed %llu: %zu parts, %d sheets, %d placed, %d left over, %.2f s, "
                        "sheet overrun %.2f s%s\n",
                        I, static_cast<unsigned long long>(Seed), C.Parts.size(), F.Sheets, F.Placed, F.Unplaced,
                        F.Seconds, F.WorstSheetOverrun, F.Failed ? ", FAILED" : "");
        std::fflush(stdout);
        ++Run;
        Sheets += F.Sheets;
        Placed += F.Placed;
        Unplaced += F.Unplaced;
        Seconds += F.Seconds;
        if (F.Seconds > Worst) {
            Worst = F.Seconds;
            WorstSeed = Seed;
        }
        WorstOverrun = std::max(WorstOverrun, F.WorstSheetOverrun);
        if (F.Failed) {
            ++Failed;
            FailedSeeds << " " << Seed;
        }
    }
    std::printf("job property shard %d: %d cases, %d failed%s%s; %d sheets, %d parts placed, %d left over; "
                "%.1f s, slowest case %.1f s (seed %llu), worst sheet overrun %.2f s\n",
                Shard, Run, Failed, Failed ? ", seeds" : "", FailedSeeds.str().c_str(), Sheets, Placed, Unplaced,
                Seconds, Worst, static_cast<unsigned long long>(WorstSeed), WorstOverrun);
}

INSTANTIATE_TEST_SUITE_P(Shards, JobProperty, ::testing::Range(0, ShardCount));

// ---------------------------------------------------------------------------------------------
// Cases the random jobs found, reduced.

namespace {

TNestSettings RegressionSettings(double W, double H, double Clearance, double Border, double Step, double Time) {
    TNestSettings S;
    S.SheetWidth = W;
    S.SheetHeight = H;
    S.Clearance = Clearance;
    S.BorderGap = Border;
    S.RotationStep = Step;
    S.SearchStep = 0;
    S.TimeLimitSeconds = Time;
    S.FlattenTolerance = 0.1;
    return S;
}

TShape DiscShape(double D, int Vertices, double Tolerance) {
    TShape Sh;
    Sh.Description = "disc " + Fixed(D) + " on " + std::to_string(Vertices) + " vertices";
    Sh.Rings = Single(EllipsePoints(0, 0, D / 2, D / 2, Tolerance, Vertices, Vertices));
    MoveToOrigin(Sh.Rings);
    Sh.Linear = false;
    Sh.ContourTolerance = Tolerance;
    return Sh;
}

// A disc just inside the usable sheet: Spare millimetres beyond the border distance its tolerance
// already widens.
TCase DiscJustInside(int Vertices, double Spare) {
    TShape Sh = DiscShape(500, Vertices, 0.1);
    Sh.Fit = fcFitsEmptySheet;
    TNestSettings S = RegressionSettings(1, 1, 0, 0, 90, 1);
    S.SearchStep = 10;
    TNestPart Probe;
    Probe.LinearContours = false;
    Probe.ContourTolerance = 0.1;
    const TBoundsD B = RingBounds(Sh.Rings);
    S.SheetWidth = B.Width() + 2 * RequiredBorderDistance(S, Probe) + Spare;
    S.SheetHeight = B.Height() + 2 * RequiredBorderDistance(S, Probe) + Spare;
    return MakeCase(S, {Sh});
}

}  // namespace

// An outline a hundredth of a millimetre inside the usable sheet is placed, at every rotation step.
TEST(JobPropertyRegression, OutlineJustInsideTheSheetIsPlaced) {
    TGeos G;
    for (double Spare : {0.01, 0.15}) {
        TCase C = DiscJustInside(1996, Spare);
        for (double Step : {1.0, 90.0, 360.0}) {
            C.Settings.RotationStep = Step;
            const TCaseFigures F = RunCase(C, G);
            EXPECT_FALSE(F.Failed);
            EXPECT_EQ(1, F.Placed) << "spare " << Spare << ", step " << Step;
        }
    }
}

// Mended fault (zero-gap overlap test): a generated job at gap 0 on a long thin sheet, of twelve
// small U shapes (1.9 x 1.5 mm), twenty needles (156 x 0.023 mm) and four dense wavy discs passed
// the audit, yet the tips of two needles lay 5.7e-5 mm inside a U's leg (an overlap of 2.4e-13
// mm^2). At gap 0 an overlap was judged by its area alone, clipped on a 1e-8 mm grid that loses a
// sliver narrower than that: a tip opening 1.5e-4 rad could reach 7e-5 mm into a neighbour unseen,
// a sharper one farther. The improvement's compaction bisected each needle's slide to that depth
// and backed off its 1e-5 mm slack, and the audit asked the same test. A vertex inside the other
// part beyond the contact distance now counts as an overlap too.
TEST(JobPropertyRegression, NeedlesAndUShapesAtZeroGapStayApart) {
    TGeos G;
    const TCaseFigures F = RunCase(GenerateCase(17403524861146210459ULL), G);
    EXPECT_FALSE(F.Failed);
}

// Mended fault (dense outlines): an outline of more than DenseContourVertexCount vertices is
// searched as its cover, which is up to its tolerance larger on every side, and the border distance
// was then kept from the cover. A 2004-vertex disc of 500 mm with tolerance 0.1 fits the sheet with
// 0.15 mm to spare beyond its border distance (the audit accepts it at the inner corner), but its
// cover did not, and the part was reported unplaced while its 1996-vertex twin was placed (above);
// found as a plate of 2148 vertices on a sheet of its size. A dense part whose cover fits no empty
// sheet but whose outline does is now searched as its outline, at every rotation step.
TEST(JobPropertyRegression, DenseOutlineJustInsideTheSheetIsPlaced) {
    TGeos G;
    for (double Spare : {0.01, 0.15}) {
        TCase C = DiscJustInside(2004, Spare);
        for (double Step : {1.0, 90.0, 360.0}) {
            C.Settings.RotationStep = Step;
            const TCaseFigures F = RunCase(C, G);
            EXPECT_FALSE(F.Failed);
            EXPECT_EQ(1, F.Placed) << "spare " << Spare << ", step " << Step;
        }
    }
}

// Mended fault (contact templates): the no-fit template of a pair was built as one union of the
// Minkowski sums of the two outlines' convex pieces, with nothing bounding it by the sheet's time
// limit or asking the cancel callback meanwhile. Two copies of a gear-like outline (a 400-vertex
// disc of 873.5 mm whose radius swings by 5 % twenty times around) on a sheet with a 2 s limit took
// about 31 s, nearly all of it in that union (Clipper's intersection list); found as sheet searches
// running 40 to 67 s past a 1 to 2 s limit. Many sums are now united in groups, merged pairwise,
// with the deadline asked between two unions.
TEST(JobPropertyRegression, GearPairEndsNearItsSheetLimit) {
    TShape Gear;
    Gear.Description = "gear 873.5, 400 vertices, 20 waves of 0.05";
    Gear.Rings = Single(WavyDiscPoints(873.5, 400, 20, 0.05));
    MoveToOrigin(Gear.Rings);
    Gear.Linear = false;
    Gear.ContourTolerance = 0.05;
    Gear.Quantity = 2;
    Gear.Fit = fcFitsEmptySheet;
    TNestSettings S = RegressionSettings(3319.3, 2009.05, 0.3, 0, 360, 2);
    S.FlattenTolerance = 0.05;
    TGeos G;
    // The job may take three times its sheets' limits plus ten seconds.
    const TCaseFigures F = RunCase(MakeCase(S, {Gear}), G, THangRule{10.0, 3.0});
    EXPECT_FALSE(F.Failed);
    EXPECT_EQ(2, F.Placed);
}
