// Product-drawing benchmark: nests the shapes of SVG drawings through the same import as the
// headless nest with the passes alone, with the improvement sheet by sheet and with the job step
// that moves parts between sheets, and prints per run the job's objective: the sheets used, each
// sheet's usage and the length of the last sheet along its longer side. Every result is audited.
//
//   product_bench DRAWING.svg [name=value ...]     settings as for the headless nest, and
//     runs=passes,sheets,job    which of the three runs to make (all three when not given)
//     seed=N                    the improvement's seed (1)
//     first-sheet=yes           also search the first sheet alone over every part and print its usage
//     threads=N                 the improvement's threads (0, the default: every hardware thread)
//     log=yes                   the search log of each run on standard error
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "corel/uCorelConnection.h"
#include "corel/uCorelSelection.h"
#include "headless/uHeadlessNest.h"
#include "geometry/uPolygon.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestJob.h"
#include "platform/drawhost.h"
#include "platform/registry.h"

using namespace tess;

namespace {

void Report(const char* Label, const std::vector<TNestPart>& Parts, const TNestResult& R, double Seconds) {
    ValidateNestResult(Parts, R);
    const TNestJobObjective O = MeasureNestJob(R);
    std::printf("| %s | %d/%d | %d |", Label, static_cast<int>(R.Placements.size()), R.TotalCount, R.SheetCount);
    for (std::size_t K = 0; K < O.SheetUsagePercent.size(); ++K)
        std::printf("%s%.1f", K ? " / " : " ", O.SheetUsagePercent[K]);
    std::printf(" | %.1f of %.0f | %.1f |\n", O.LastSheetLength, O.SheetLength, Seconds);
}

}  // namespace

int main(int Argc, char** Argv) {
    try {
        if (Argc < 2) throw Exception("give a drawing and optional name=value settings");
        THeadlessNestOptions O;
        std::string Runs = "passes,sheets,job";
        std::uint64_t Seed = 1;
        bool FirstSheet = false;
        bool Log = false;
        int Threads = 0;
        for (int I = 2; I < Argc; ++I) {
            const std::string A = Argv[I];
            if (A.rfind("runs=", 0) == 0)
                Runs = A.substr(5);
            else if (A.rfind("seed=", 0) == 0)
                Seed = std::stoull(A.substr(5));
            else if (A == "first-sheet=yes")
                FirstSheet = true;
            else if (A.rfind("threads=", 0) == 0)
                Threads = std::stoi(A.substr(8));
            else if (A == "log=yes")
                Log = true;
            else
                ApplyNestArgument(Argv[I], O);
        }
        const auto Wanted = [&Runs](const std::string& Key) {
            return ("," + Runs + ",").find("," + Key + ",") != std::string::npos;
        };
        O.Settings.Validate();

        TComRuntime Runtime;
        TDrawHost Host;
        Host.Register(Runtime);
        // Nothing is changed, so nothing is saved; the save path is a temporary one all the same.
        TVariant Document = Host.OpenSvg(Argv[1], (std::filesystem::temp_directory_path() / "product_bench.nested.svg").string());
        SelectPageShapes(Host.Application(), Document, O.LayerName);
        TCorelConnection Connection(Runtime);
        Connection.Connect(false);
        TCorelSelection Selection(Connection);
        Selection.ReadSelection();
        const std::vector<TNestPart> Parts = Selection.ImportParts(O.Settings.EffectiveFlattenTolerance(), {});

        std::printf("| run | placed | sheets | usage of each sheet %% | last sheet's used length (mm) | s |\n");
        std::printf("|---|---:|---:|---|---:|---:|\n");
        if (FirstSheet) {
            TNestSettings S = O.Settings;
            S.Improve = true;
            TNestImproveOptions Options;
            Options.Seed = Seed;
            Options.Threads = Threads;
            Options.StopAfterFill = true;
            const auto Start = std::chrono::steady_clock::now();
            TNestResult R;
            CalculateNestSheet(R, Parts, S, {}, Options);
            const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
            Report("first sheet alone", Parts, R, Seconds);
        }
        struct TRun {
            const char* Key;
            const char* Label;
            bool Improve;
            bool MoveBetweenSheets;
        };
        const TRun AllRuns[] = {{"passes", "passes only", false, false},
                                {"sheets", "improvement, sheet by sheet", true, false},
                                {"job", "improvement with the job step", true, true}};
        for (const TRun& Run : AllRuns) {
            if (!Wanted(Run.Key)) continue;
            TNestSettings S = O.Settings;
            S.Improve = Run.Improve;
            TNestImproveOptions Options;
            Options.Seed = Seed;
            Options.Threads = Threads;
            Options.MoveBetweenSheets = Run.MoveBetweenSheets;
            if (Log) Options.SearchLog = [](const std::string& Line) { std::fprintf(stderr, "%s\n", Line.c_str()); };
            const auto Start = std::chrono::steady_clock::now();
            TNestResult R;
            CalculateNest(R, Parts, S, {}, Options);
            const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
            Report(Run.Label, Parts, R, Seconds);
        }
        return 0;
    } catch (const Exception& E) {
        std::cerr << E.ClassName() << ": " << E.Message() << "\n";
        return 2;
    }
}
