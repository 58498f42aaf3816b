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
#include "geometry/uNestTypes.h"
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

TRow RunInstance(const TEsicupInstance& Instance, const TOptions& Options) {
    TRow Row;
    const std::vector<TNestPart> Parts = EsicupParts(Instance);
    const TNestSettings Settings = EsicupSettings(Instance, Options.TimeLimit);
    const double Width = Instance.StripHeight;
    const double Slack = CheckSlackShare * Width;
    Row.Cells[0] = Instance.Name;
    Row.Cells[1] = std::to_string(Parts.size());

    // Tessarant.
    double OursDensity = -1;
    {
        const auto Start = std::chrono::steady_clock::now();
        TNestResult Result;
        CalculateNestSheet(Result, Parts, Settings, TNestCancel(), TNestProgress(), TNestStageNotify());
        const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        std::vector<TPolygonD> Outlines;
        for (const TNestPlacement& P : Result.Placements)
            for (const TPolygonContour& C : P.Geometry.Contours)
                if (C.Depth == 0) Outlines.push_back(C.Polygon);  // the instances have no holes
        std::string Fault;
        try {
            ValidateNestResult(Parts, Result);
        } catch (const EGeometryError& E) {
            Fault = "audit: " + E.Message();
        }
        // The engine's own tolerance at the edges (its audit allows 1e-7), no overlap at all.
        const TLayoutCheck Check = CheckStripLayout(Outlines, Width, GeometryEpsilon, 0);
        if (Fault.empty() && !Check.Valid) Fault = Check.Fault;
        Row.Cells[2] = std::to_string(Result.Placements.size()) + "/" + std::to_string(Parts.size());
        Row.Cells[3] = Fault.empty() ? Fixed(Check.UsedLength, 2) : "-";
        if (Fault.empty()) {
            // Densities of layouts that leave parts out are shown but not compared.
            if (Result.Placements.size() == Parts.size())
                OursDensity = 100.0 * Check.PartArea / (Width * Check.UsedLength);
            Row.Cells[4] = Density(Check.PartArea, Width, Check.UsedLength);
        } else {
            Row.Cells[4] = "fails: " + Fault;
        }
        Row.Cells[5] = Fixed(Seconds, 1);
    }

    // libnest2d: each objective asked for is run; shown is the run whose layout passes the check
    // with the most parts placed, then the highest density.
    double PeerDensity = -1;
    std::tuple<bool, std::size_t, double> BestRank{false, 0, -1.0};
    bool Shown = false;
    for (const TPeerObjective Objective : Options.PeerObjectives) {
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

std::string FormatRow(const TRow& Row) {
    std::string Line = "|";
    for (const std::string& Cell : Row.Cells) Line += " " + Cell + " |";
    return Line;
}

}  // namespace

int main(int Argc, char** Argv) {
    try {
        const TOptions Options = ParseOptions(Argc, Argv);
        std::vector<std::string> Lines;
        std::string Objectives;
        for (const TPeerObjective O : Options.PeerObjectives)
            Objectives += (Objectives.empty() ? "" : " and ") + PeerObjectiveName(O);
        Lines.push_back("Tessarant time limit " + Fixed(Options.TimeLimit, 0) + " s per instance; libnest2d NFP placer, " +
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
