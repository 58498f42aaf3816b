// Product-drawing benchmark: nests the shapes of SVG drawings through the same import as the
// headless nest with the passes alone, with the improvement sheet by sheet and with the job step
// that moves parts between sheets, and prints per run the job's objective: the sheets used, each
// sheet's usage and the length of the last sheet along its longer side. Every result is audited.
//
//   product_bench DRAWING.svg [name=value ...]     settings as for the headless nest
#include <algorithm>
#include <chrono>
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
        for (int I = 2; I < Argc; ++I) ApplyNestArgument(Argv[I], O);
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
        struct TRun {
            const char* Label;
            bool Improve;
            bool MoveBetweenSheets;
        };
        const TRun Runs[] = {{"passes only", false, false},
                             {"improvement, sheet by sheet", true, false},
                             {"improvement with the job step", true, true}};
        for (const TRun& Run : Runs) {
            TNestSettings S = O.Settings;
            S.Improve = Run.Improve;
            TNestImproveOptions Options;
            Options.MoveBetweenSheets = Run.MoveBetweenSheets;
            const auto Start = std::chrono::steady_clock::now();
            TNestResult R;
            CalculateNest(R, Parts, S, {}, {}, {}, Options);
            const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
            Report(Run.Label, Parts, R, Seconds);
        }
        return 0;
    } catch (const Exception& E) {
        std::cerr << E.ClassName() << ": " << E.Message() << "\n";
        return 2;
    }
}
