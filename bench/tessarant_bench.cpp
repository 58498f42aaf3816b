// Strip-packing benchmark: nests the ESICUP instances with Tessarant and, in the same run, with
// libnest2d, checks both layouts with Tessarant's geometry and prints one table row per instance.
//
//   tessarant_bench [options] DATA_DIR_OR_JSON...
//     --time-limit S        Tessarant's time limit per instance (default 30)
//     --peer-time-limit S   stop libnest2d after S seconds (default 0: let it finish)
//     --peer-objective O    strip | default | both (default: both; the better checked layout is shown)
//     --peer-shapes S       hull | outline: what libnest2d places (default: hull, see uPeerNest.h)
//     --peer-accuracy A     libnest2d's quality slider 0..1 (default 1)
//     --only NAME[,NAME]    run only these instances
//     --out FILE            also write the table to FILE
//     --improve             spend the whole time limit: Tessarant's improvement search on
//     --threads N           threads of the improvement (default 0: every hardware thread)
//     --seed S              first seed of the improvement (default 1)
//     --seeds K             run Tessarant K times with seeds S..S+K-1; the table shows the median
//                           density and, in brackets, the worst (default 1)
//     --no-peer             leave libnest2d out
//     --svg DIR             write Tessarant's shown layout of every instance to DIR/NAME.svg
//     --move-budget N       stop each improvement after N item moves instead of at the time limit
//                           (one thread, reproducible: the same seed gives the same layout, so
//                           two builds can be compared for the same work; the used length of
//                           every run goes to stderr with all its digits)
//     --cancel-latency      instead of the table: cancel improving runs at several moments and
//                           print the time from the first "stop" answer to the exception
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/uEsicupInstance.h"
#include "bench/uLayoutCheck.h"
#include "bench/uPeerNest.h"
#include "geometry/uGeometryTypes.h"
#include "geometry/uTolerances.h"
#include "nesting/uNestEngine.h"
#include "nesting/uNestModels.h"
#include "support/uFileWrite.h"

using namespace tess;
using namespace tess::bench;

namespace {

// Depth, as a share of the strip's width, by which a layout may cross the strip's edges or let two
// parts overlap before the check fails: the peer rounds to an integer grid of 1e6 steps across
// the strip, so touching parts may overlap by a step or two.
constexpr double CheckSlackShare = 1e-5;

struct TOptions {
    double TimeLimit = 30;
    TPeerOptions Peer;
    std::vector<TPeerObjective> PeerObjectives{poStripLength, poLibraryDefault};
    std::set<std::string> Only;
    std::string OutPath;
    std::vector<std::string> Inputs;
    bool Improve = false;
    int Threads = 0;
    std::uint64_t Seed = 1;
    int Seeds = 1;
    std::int64_t MoveBudget = 0;
    bool RunPeer = true;
    std::string SvgDir;
    bool CancelLatency = false;
};

struct TRow {
    std::string Cells[11];
};

std::string Fixed(double Value, int Decimals) {
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.*f", Decimals, Value);
    return Buffer;
}

double NumberArg(const std::string& Text, const std::string& Name) {
    char* End = nullptr;
    const double Value = std::strtod(Text.c_str(), &End);
    if (Text.empty() || *End != '\0' || !std::isfinite(Value))
        throw Exception(Name + " needs a number, not \"" + Text + "\"");
    return Value;
}

TOptions ParseOptions(int Argc, char** Argv) {
    TOptions Options;
    for (int I = 1; I < Argc; ++I) {
        const std::string Arg = Argv[I];
        const auto Next = [&]() -> std::string {
            if (I + 1 >= Argc) throw Exception(Arg + " needs a value");
            return Argv[++I];
        };
        if (Arg == "--time-limit")
            Options.TimeLimit = NumberArg(Next(), Arg);
        else if (Arg == "--peer-time-limit")
            Options.Peer.TimeLimitSeconds = NumberArg(Next(), Arg);
        else if (Arg == "--peer-accuracy")
            Options.Peer.Accuracy = NumberArg(Next(), Arg);
        else if (Arg == "--peer-objective") {
            const std::string Value = Next();
            if (Value == "default")
                Options.PeerObjectives = {poLibraryDefault};
            else if (Value == "strip")
                Options.PeerObjectives = {poStripLength};
            else if (Value == "both")
                Options.PeerObjectives = {poStripLength, poLibraryDefault};
            else
                throw Exception("--peer-objective is default, strip or both");
        } else if (Arg == "--peer-shapes") {
            const std::string Value = Next();
            if (Value == "hull")
                Options.Peer.Shapes = psConvexHull;
            else if (Value == "outline")
                Options.Peer.Shapes = psOutline;
            else
                throw Exception("--peer-shapes is hull or outline");
        } else if (Arg == "--only") {
            std::stringstream List(Next());
            for (std::string Name; std::getline(List, Name, ',');)
                if (!Name.empty()) Options.Only.insert(Name);
        } else if (Arg == "--out")
            Options.OutPath = Next();
        else if (Arg == "--improve")
            Options.Improve = true;
        else if (Arg == "--no-peer")
            Options.RunPeer = false;
        else if (Arg == "--svg")
            Options.SvgDir = Next();
        else if (Arg == "--cancel-latency")
            Options.CancelLatency = true;
        else if (Arg == "--threads")
            Options.Threads = static_cast<int>(NumberArg(Next(), Arg));
        else if (Arg == "--seed")
            Options.Seed = static_cast<std::uint64_t>(NumberArg(Next(), Arg));
        else if (Arg == "--move-budget")
            Options.MoveBudget = static_cast<std::int64_t>(NumberArg(Next(), Arg));
        else if (Arg == "--seeds")
            Options.Seeds = std::max(1, static_cast<int>(NumberArg(Next(), Arg)));
        else if (!Arg.empty() && Arg[0] == '-')
            throw Exception("unknown option " + Arg);
        else
            Options.Inputs.push_back(Arg);
    }
    if (Options.Inputs.empty()) throw Exception("give the folder of the instances (or instance files)");
    return Options;
}

std::vector<std::string> InstanceFiles(const TOptions& Options) {
    std::vector<std::string> Files;
    for (const std::string& Input : Options.Inputs) {
        if (std::filesystem::is_directory(Input)) {
            std::vector<std::string> Found;
            for (const auto& Entry : std::filesystem::directory_iterator(Input))
                if (Entry.is_regular_file() && Entry.path().extension() == ".json") Found.push_back(Entry.path().string());
            std::sort(Found.begin(), Found.end());
            Files.insert(Files.end(), Found.begin(), Found.end());
        } else {
            Files.push_back(Input);
        }
    }
    return Files;
}

std::string Density(double PartArea, double Width, double Length) {
    if (Length <= 0) return "-";
    return Fixed(100.0 * PartArea / (Width * Length), 2);
}

// The strip drawn lying down (its length to the right), parts filled, the used length marked.
void WriteLayoutSvg(const std::string& Path, const std::vector<TPolygonD>& Outlines, double Width, double Length) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    if (!Out) throw Exception("cannot write " + Path);
    const double Scale = 800.0 / std::max(Length, 1e-9);
    Out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Fixed(Length * Scale + 20, 0) << "\" height=\""
        << Fixed(Width * Scale + 20, 0) << "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    Out << "<rect x=\"10\" y=\"10\" width=\"" << Fixed(Length * Scale, 2) << "\" height=\"" << Fixed(Width * Scale, 2)
        << "\" fill=\"#f4f4f4\" stroke=\"#444\" stroke-width=\"1\"/>\n";
    for (const TPolygonD& P : Outlines) {
        Out << "<polygon fill=\"#7fa7d9\" stroke=\"#1f4e8c\" stroke-width=\"0.6\" points=\"";
        // Strip length (Y) to the right, strip width (X) downwards.
        for (const TPointD& Q : P.Points) Out << Fixed(10 + Q.Y * Scale, 2) << "," << Fixed(10 + Q.X * Scale, 2) << " ";
        Out << "\"/>\n";
    }
    Out << "</svg>\n";
}

TRow RunInstance(const TEsicupInstance& Instance, const TOptions& Options) {
    TRow Row;
    const std::vector<TNestPart> Parts = EsicupParts(Instance);
    const TNestSettings Settings = EsicupSettings(Instance, Options.TimeLimit);
    const double Width = Instance.StripHeight;
    const double Slack = CheckSlackShare * Width;
    Row.Cells[0] = Instance.Name;
    Row.Cells[1] = std::to_string(Parts.size());

    // Tessarant, once per seed; the run of median density is shown, and the worst beside it.
    double OursDensity = -1;
    {
        struct TRun {
            double Density = -1;  // -1: a fault, or parts left out
            std::string Placed, Length, Shown, Seconds, Fault;
            std::vector<TPolygonD> Outlines;
            double UsedLength = 0;
        };
        std::vector<TRun> Runs;
        TNestImproveFigures Figures;
        for (int K = 0; K < Options.Seeds; ++K) {
            TNestSettings RunSettings = Settings;
            RunSettings.Improve = Options.Improve;
            TNestImproveOptions Improve;
            Improve.Threads = Options.Threads;
            Improve.Seed = Options.Seed + static_cast<std::uint64_t>(K);
            Improve.Figures = &Figures;
            Improve.MoveBudget = Options.MoveBudget;
            const auto Start = std::chrono::steady_clock::now();
            TNestResult Result;
            CalculateNestSheet(Result, Parts, RunSettings, TNestCancel(), TNestProgress(), TNestStageNotify(), Improve);
            const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
            std::vector<TPolygonD> Outlines;
            for (const TNestPlacement& P : Result.Placements)
                for (const TPolygonContour& C : P.Geometry.Contours)
                    if (C.Depth == 0) Outlines.push_back(C.Polygon);  // the instances have no holes
            TRun Run;
            try {
                ValidateNestResult(Parts, Result);
            } catch (const EGeometryError& E) {
                Run.Fault = "audit: " + E.Message();
            }
            // The engine's own tolerance at the edges (its audit allows 1e-7), no overlap at all.
            const TLayoutCheck Check = CheckStripLayout(Outlines, Width, GeometryEpsilon, 0);
            if (Run.Fault.empty() && !Check.Valid) Run.Fault = Check.Fault;
            Run.Placed = std::to_string(Result.Placements.size()) + "/" + std::to_string(Parts.size());
            Run.Length = Run.Fault.empty() ? Fixed(Check.UsedLength, 2) : "-";
            if (Run.Fault.empty()) {
                // Densities of layouts that leave parts out are shown but not compared.
                if (Result.Placements.size() == Parts.size())
                    Run.Density = 100.0 * Check.PartArea / (Width * Check.UsedLength);
                Run.Shown = Density(Check.PartArea, Width, Check.UsedLength);
            } else {
                Run.Shown = "fails: " + Run.Fault;
            }
            Run.Seconds = Fixed(Seconds, 1);
            Run.Outlines = Outlines;
            Run.UsedLength = Check.UsedLength;
            if (Options.MoveBudget > 0)
                std::cerr << Instance.Name << " seed " << Improve.Seed << ": used length "
                          << Fixed(Check.UsedLength, 12) << " in " << Fixed(Seconds, 2) << " s" << std::endl;
            Runs.push_back(Run);
        }
        std::vector<TRun> Sorted = Runs;
        std::sort(Sorted.begin(), Sorted.end(), [](const TRun& A, const TRun& B) { return A.Density < B.Density; });
        const TRun& Median = Sorted[Sorted.size() / 2];
        Row.Cells[2] = Median.Placed;
        Row.Cells[3] = Median.Length;
        Row.Cells[4] = Median.Shown;
        if (Runs.size() > 1) Row.Cells[4] += " (" + (Sorted.front().Density < 0 ? std::string("fails") : Fixed(Sorted.front().Density, 2)) + ")";
        Row.Cells[5] = Median.Seconds;
        OursDensity = Median.Density;
        if (!Options.SvgDir.empty()) WriteLayoutSvg(Options.SvgDir + "/" + Instance.Name + ".svg", Median.Outlines, Width, Median.UsedLength);
        if (Options.Improve) {
            char Line[256];
            std::snprintf(Line, sizeof Line,
                          "%s: %lld evaluations in %.1f s (%.0f/s), %lld moves, separations won %d of %d (%d restarts), audit rejections %d",
                          Instance.Name.c_str(), static_cast<long long>(Figures.Evaluations), Figures.Seconds,
                          Figures.Seconds > 0 ? Figures.Evaluations / Figures.Seconds : 0.0,
                          static_cast<long long>(Figures.Moves), Figures.SeparationsWon, Figures.Separations,
                          Figures.Restarts, Figures.AuditRejections);
            std::cerr << Line << std::endl;
        }
    }

    // libnest2d: each objective asked for is run; shown is the run whose layout passes the check
    // with the most parts placed, then the highest density.
    double PeerDensity = -1;
    std::tuple<bool, std::size_t, double> BestRank{false, 0, -1.0};
    bool Shown = false;
    for (const TPeerObjective Objective : Options.RunPeer ? Options.PeerObjectives : std::vector<TPeerObjective>()) {
        TPeerOptions Peer = Options.Peer;
        Peer.Objective = Objective;
        const TPeerLayout Layout = RunPeerNest(Instance, Settings.SheetHeight, Peer);
        const TLayoutCheck Check = CheckStripLayout(Layout.Placed, Width, Slack, Slack);
        const double Value =
            Check.Valid && Check.UsedLength > 0 ? 100.0 * Check.PartArea / (Width * Check.UsedLength) : -1.0;
        const std::tuple<bool, std::size_t, double> Rank{Check.Valid, Layout.Placed.size(), Value};
        if (Shown && !(Rank > BestRank)) continue;
        Shown = true;
        BestRank = Rank;
        PeerDensity = static_cast<int>(Layout.Placed.size()) == Layout.TotalCount ? Value : -1.0;
        std::string Placed = std::to_string(Layout.Placed.size()) + "/" + std::to_string(Layout.TotalCount);
        if (Layout.Stopped) Placed += " (stopped)";
        if (Options.PeerObjectives.size() > 1) Placed += " [" + PeerObjectiveName(Objective) + "]";
        Row.Cells[6] = Placed;
        Row.Cells[7] = Check.Valid ? Fixed(Check.UsedLength, 2) : "-";
        Row.Cells[8] = Check.Valid ? Density(Check.PartArea, Width, Check.UsedLength) : "fails: " + Check.Fault;
        Row.Cells[9] = Fixed(Layout.Seconds, 1);
    }
    Row.Cells[10] = (OursDensity > 0 && PeerDensity > 0) ? Fixed(OursDensity / PeerDensity, 3) : "-";
    return Row;
}

// Cancels improving runs of the instance at several moments and returns one line per run: when the
// engine was told to stop and how long it took to raise ENestCancelled.
std::vector<std::string> MeasureCancelLatency(const TEsicupInstance& Instance, const TOptions& Options) {
    std::vector<std::string> Lines;
    const std::vector<TNestPart> Parts = EsicupParts(Instance);
    TNestSettings Settings = EsicupSettings(Instance, Options.TimeLimit);
    Settings.Improve = true;
    for (double At : {0.5, 2.0, 4.1, 7.3, 11.9}) {
        if (At >= Options.TimeLimit) break;
        using TClock = std::chrono::steady_clock;
        const auto Start = TClock::now();
        TClock::time_point Told{};
        bool Stopping = false;
        const TNestCancel Cancel = [&]() {
            if (!Stopping && std::chrono::duration<double>(TClock::now() - Start).count() >= At) {
                Stopping = true;
                Told = TClock::now();
            }
            return Stopping;
        };
        TNestImproveOptions Improve;
        Improve.Threads = Options.Threads;
        std::string Outcome;
        try {
            TNestResult Result;
            CalculateNestSheet(Result, Parts, Settings, Cancel, TNestProgress(), TNestStageNotify(), Improve);
            Outcome = "finished before the cancel";
        } catch (const ENestCancelled&) {
            const double Ms = std::chrono::duration<double, std::milli>(TClock::now() - Told).count();
            Outcome = "cancelled after " + Fixed(Ms, 2) + " ms";
        }
        Lines.push_back(Instance.Name + ": stop asked at " + Fixed(At, 1) + " s, " + Outcome);
    }
    return Lines;
}

std::string FormatRow(const TRow& Row) {
    std::string Line = "|";
    for (const std::string& Cell : Row.Cells) Line += " " + Cell + " |";
    return Line;
}

}  // namespace

int main(int Argc, char** Argv) {
    try {
        const TOptions Options = ParseOptions(Argc, Argv);
        if (Options.CancelLatency) {
            for (const std::string& File : InstanceFiles(Options)) {
                const TEsicupInstance Instance = ReadEsicupInstance(File);
                if (!Options.Only.empty() && !Options.Only.count(Instance.Name)) continue;
                for (const std::string& Line : MeasureCancelLatency(Instance, Options)) std::cout << Line << std::endl;
            }
            return 0;
        }
        std::vector<std::string> Lines;
        std::string Objectives;
        for (const TPeerObjective O : Options.PeerObjectives)
            Objectives += (Objectives.empty() ? "" : " and ") + PeerObjectiveName(O);
        Lines.push_back("Tessarant time limit " + Fixed(Options.TimeLimit, 0) + " s per instance" +
                        (Options.Improve ? ", improvement on (" + (Options.Threads > 0 ? std::to_string(Options.Threads) : std::string("all")) +
                                               " threads, seeds " + std::to_string(Options.Seed) + ".." +
                                               std::to_string(Options.Seed + Options.Seeds - 1) + ")"
                                         : std::string(", improvement off")) +
                        "; libnest2d NFP placer, " +
                        "first-fit selection, bottom-left alignment, placing " + PeerShapesName(Options.Peer.Shapes) +
                        ", objective " + Objectives +
                        (Options.PeerObjectives.size() > 1 ? " (the denser checked layout is shown, with its own seconds)"
                                                           : "") +
                        ", accuracy " +
                        Fixed(Options.Peer.Accuracy, 2) + ", one thread" +
                        (Options.Peer.TimeLimitSeconds > 0
                             ? ", stopped after " + Fixed(Options.Peer.TimeLimitSeconds, 0) + " s"
                             : std::string(", no time limit")) +
                        ". Density = placed part area / (strip width x used length); the ratio (Tessarant / libnest2d) is given only when both placed every part.");
        Lines.push_back("");
        TRow Header{{"instance", "parts", "Tessarant placed", "length", "density %", "s", "libnest2d placed", "length",
                     "density %", "s", "density ratio"}};
        Lines.push_back(FormatRow(Header));
        Lines.push_back("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
        for (const std::string& Line : Lines) std::cout << Line << "\n";
        std::cout.flush();

        int Failures = 0;
        for (const std::string& File : InstanceFiles(Options)) {
            const TEsicupInstance Instance = ReadEsicupInstance(File);
            if (!Options.Only.empty() && !Options.Only.count(Instance.Name)) continue;
            TRow Row;
            try {
                Row = RunInstance(Instance, Options);
            } catch (const Exception& E) {
                Row.Cells[0] = Instance.Name;
                Row.Cells[1] = E.ClassName() + ": " + E.Message();
                ++Failures;
            }
            const std::string Line = FormatRow(Row);
            Lines.push_back(Line);
            std::cout << Line << std::endl;
        }
        if (!Options.OutPath.empty()) {
            std::string Text;
            for (const std::string& Line : Lines) Text += Line + "\n";
            try {
                WriteFileSafely(Options.OutPath, Text);
            } catch (const EFileWriteError& E) {
                throw Exception(E.what());
            }
        }
        return Failures == 0 ? 0 : 1;
    } catch (const Exception& E) {
        std::cerr << E.ClassName() << ": " << E.Message() << "\n";
        return 2;
    }
}
