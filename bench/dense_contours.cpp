// Dense contours through the whole chain: a circle of N nodes and a 20 mm square are read from an
// SVG drawing, imported as parts, nested at the default settings, exported and saved, and every stage
// is timed. The circle's contour is also validated alone, by the grid form and (up to
// --reference-max nodes) by the quadratic reference.
//
//   dense_contours [--nodes 10000,50000,100000,199999] [--reference-max 50000] [--no-nest] [--time S]
//
// Built with -DDENSE_CONTOURS_BASELINE against the libraries of a tree from before the grid
// validation (whose ValidateContour is the quadratic walk) it gives the "before" figures; the
// reference and simplification columns are then empty.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "corel/uCorelConnection.h"
#include "corel/uCorelSelection.h"
#include "headless/uHeadlessNest.h"
#include "geometry/uPolygonValidation.h"
#ifndef DENSE_CONTOURS_BASELINE
#include "geometry/uRegionSimplify.h"
#endif
#include "nesting/uNestEngine.h"
#include "platform/drawhost.h"
#include "platform/registry.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

double Since(std::chrono::steady_clock::time_point T) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - T).count();
}

std::vector<TPointD> Circle(int N) {
    std::vector<TPointD> P;
    P.reserve(static_cast<std::size_t>(N));
    for (int I = 0; I < N; ++I) {
        const double A = 2.0 * M_PI * I / N;
        P.push_back({100.0 + 80.0 * std::cos(A), 100.0 + 80.0 * std::sin(A)});
    }
    return P;
}

std::string Drawing(const std::vector<TPointD>& P) {
    std::ostringstream S;
    S.precision(10);
    S << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300mm\" height=\"300mm\" viewBox=\"0 0 300 300\">"
         "<g id=\"parts\"><polygon points=\"";
    for (const TPointD& Q : P) S << Q.X << ',' << Q.Y << ' ';
    S << "\"/><rect x=\"200\" y=\"10\" width=\"20\" height=\"20\"/></g></svg>";
    return S.str();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> Nodes = {10000, 50000, 100000, 199999};
    int ReferenceMax = 50000;
    bool Nest = true;
    double TimeLimit = -1;
    for (int I = 1; I < argc; ++I) {
        const std::string A = argv[I];
        if (A == "--nodes" && I + 1 < argc) {
            Nodes.clear();
            std::stringstream L(argv[++I]);
            for (std::string T; std::getline(L, T, ',');) Nodes.push_back(std::stoi(T));
        } else if (A == "--reference-max" && I + 1 < argc) {
            ReferenceMax = std::stoi(argv[++I]);
        } else if (A == "--no-nest") {
            Nest = false;
        } else if (A == "--time" && I + 1 < argc) {
            TimeLimit = std::stod(argv[++I]);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", A.c_str());
            return 2;
        }
    }
    const fs::path Dir = fs::temp_directory_path() / ("tessarant-dense-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    std::printf("| nodes | read SVG s | import s | validate (grid) s | validate (quadratic) s | simplified outward s (nodes) | nest s | placed | export+save s |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (int N : Nodes) {
        const std::vector<TPointD> P = Circle(N);
        const std::string In = (Dir / "in.svg").string(), Out = (Dir / "out.svg").string();
        std::ofstream(In) << Drawing(P);

        TPolygonD Contour;
        Contour.Points = P;
        Contour.Closed = true;
        auto T = std::chrono::steady_clock::now();
        ValidateContour(Contour);
        const double Grid = Since(T);
        std::string Quadratic = "-";
#ifndef DENSE_CONTOURS_BASELINE
        if (N <= ReferenceMax) {
            T = std::chrono::steady_clock::now();
            ValidateContourQuadratic(Contour);
            Quadratic = std::to_string(Since(T));
        }
#endif

        TComRuntime Runtime;
        TDrawHost Host;
        Host.Register(Runtime);
        T = std::chrono::steady_clock::now();
        TVariant Document = Host.OpenSvg(In, Out + ".partial");
        SelectPageShapes(Host.Application(), Document, "");
        const double Read = Since(T);
        TCorelConnection Connection(Runtime);
        Connection.Connect(false);
        TCorelSelection Selection(Connection);
        Selection.ReadSelection();
        TNestSettings Settings = DefaultNestSettings();
        if (TimeLimit > 0) Settings.TimeLimitSeconds = TimeLimit;
        T = std::chrono::steady_clock::now();
        std::vector<TNestPart> Parts = Selection.ImportParts(Settings.EffectiveFlattenTolerance(), [] { return false; });
        const double Import = Since(T);
        // The circle's region as the search would use it: simplified within the curve tolerance, grown by it.
        T = std::chrono::steady_clock::now();
        std::size_t Simple = 0;
#ifndef DENSE_CONTOURS_BASELINE
        for (const TNestPart& Part : Parts) {
            const TPolygonRegion R = SimplifyRegionOutward(Part.Geometry, Settings.EffectiveFlattenTolerance());
            for (const auto& C : R.Contours) Simple = std::max(Simple, C.Polygon.Points.size());
        }
#endif
        const double SimplifyTime = Since(T);
        std::string NestTime = "-", Placed = "-", Export = "-";
        if (Nest) {
            T = std::chrono::steady_clock::now();
            TNestResult R = CalculateNest(Parts, Settings, [] { return false; }, nullptr, nullptr);
            NestTime = std::to_string(Since(T));
            Placed = std::to_string(R.Placements.size()) + " / " + std::to_string(Parts.size());
            if (!R.Placements.empty()) {
                T = std::chrono::steady_clock::now();
                std::string Layer;
                Selection.ExportNest(R, Layer);
                Host.SaveSvg(Document, Out);
                Export = std::to_string(Since(T));
            }
        }
        std::printf("| %d | %.3f | %.3f | %.3f | %s | %.3f (%zu) | %s | %s | %s |\n", N, Read, Import, Grid,
                    Quadratic.c_str(), SimplifyTime, Simple, NestTime.c_str(), Placed.c_str(), Export.c_str());
        std::fflush(stdout);
        fs::remove(Out + ".partial");
    }
    fs::remove_all(Dir);
    return 0;
}
