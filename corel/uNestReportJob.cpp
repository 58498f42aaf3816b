/*
 * Turns a finished nesting run into the record a report is painted from, and decides where that
 * report may go. The engine sees one part per copy; here the copies are folded back into one entry
 * per source shape, and each usable placement is pointed at its shape's entry. Path checks stand
 * apart from writing, so a bad target can be refused before any nesting, and the record is built
 * only when a report was asked for.
 */
#include "corel/uNestReportJob.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "geometry/uPolygon.h"
#include "report/uReportTexts.h"
#include "support/uFileWrite.h"
#include "support/uText.h"

namespace tess {

TNestReportInput NestReportInput(const std::vector<TNestPart>& Parts, const TNestResult& R,
                                 const TCorelSelectionInfo& Info, const std::string& DrawingPath, double TotalSeconds) {
    TNestReportInput In;
    In.Time = std::time(nullptr);
    In.DrawingPath = DrawingPath;
    In.Settings = R.Settings;
    In.SheetCount = R.SheetCount;
    In.UsagePercent = R.UsagePercent;
    In.NestSeconds = R.ElapsedSeconds;
    In.TotalSeconds = TotalSeconds;
    In.TimeLimitReached = R.TimeLimitReached;
    In.DecimalSeparator = UserDecimalSeparator();

    // One report part per source shape, in the selection's order; shapes without a copy in the job
    // (none asked) are not parts of it.
    std::int32_t Sources = static_cast<std::int32_t>(Info.Shapes.size());
    // A SourceIndex may lie beyond Info.Shapes, so the table is sized for the larger of the two
    // and every non-negative index can subscript it.
    for (const TNestPart& P : Parts) Sources = std::max(Sources, P.SourceIndex + 1);
    std::vector<std::int32_t> ReportIndex(static_cast<std::size_t>(Sources), -1);
    for (const TNestPart& P : Parts) {
        if (P.SourceIndex < 0) continue;
        // The reference points into ReportIndex, not In.Parts, so the push_back below cannot
        // invalidate it.
        std::int32_t& Index = ReportIndex[static_cast<std::size_t>(P.SourceIndex)];
        if (Index < 0) {
            Index = static_cast<std::int32_t>(In.Parts.size());
            TReportPart Part;
            const std::size_t Source = static_cast<std::size_t>(P.SourceIndex);
            Part.Name = !P.Name.empty() ? P.Name : Source < Info.Shapes.size() ? Info.Shapes[Source].Name : std::string();
            Part.Layer = Source < Info.Shapes.size() ? Info.Shapes[Source].LayerName : std::string();
            // The first copy met supplies the name, layer and area for all copies of its shape;
            // fabs drops whatever sign RegionArea returns.
            Part.AreaMM2 = std::fabs(RegionArea(P.Geometry));
            In.Parts.push_back(Part);
        }
        ++In.Parts[static_cast<std::size_t>(Index)].Wanted;
    }
    // In source order, so the keys follow the drawing.
    std::vector<std::int32_t> Order;
    for (std::int32_t S = 0; S < Sources; ++S)
        if (ReportIndex[static_cast<std::size_t>(S)] >= 0) Order.push_back(S);
    std::vector<TReportPart> Sorted;
    // Maps first-seen positions to sorted ones. Parts with sources 2, 0, 2 give ReportIndex {1,
    // -1, 0}; sorting puts source 0 first, Renumber becomes {1, 0} and ReportIndex ends as {0, -1,
    // 1}.
    std::vector<std::int32_t> Renumber(In.Parts.size(), 0);
    for (const std::int32_t S : Order) {
        const std::int32_t Old = ReportIndex[static_cast<std::size_t>(S)];
        Renumber[static_cast<std::size_t>(Old)] = static_cast<std::int32_t>(Sorted.size());
        Sorted.push_back(In.Parts[static_cast<std::size_t>(Old)]);
    }
    In.Parts = std::move(Sorted);
    for (std::int32_t& Index : ReportIndex)
        if (Index >= 0) Index = Renumber[static_cast<std::size_t>(Index)];

    for (const TNestPlacement& Pl : R.Placements) {
        // A placement whose part is out of range or has no source shape has no report entry to
        // point to, so it is dropped.
        if (Pl.PartIndex < 0 || static_cast<std::size_t>(Pl.PartIndex) >= Parts.size()) continue;
        const TNestPart& Part = Parts[static_cast<std::size_t>(Pl.PartIndex)];
        if (Part.SourceIndex < 0) continue;
        TReportPlacement P;
        // Must follow the renumbering above, since the value indexes the sorted In.Parts.
        P.Part = ReportIndex[static_cast<std::size_t>(Part.SourceIndex)];
        P.Sheet = Pl.SheetIndex;
        P.Angle = Pl.Angle;
        P.Geometry = Pl.Geometry;
        In.Placements.push_back(std::move(P));
    }
    return In;
}

std::string ReportPathBeside(const std::string& DrawingPath) {
    namespace fs = std::filesystem;
    const fs::path Drawing(DrawingPath);
    const fs::path Folder = Drawing.parent_path();
    const std::string Stem = Drawing.stem().string();
    std::error_code Ec;
    for (int K = 1;; ++K) {
        const std::string Name = Stem + (K == 1 ? ".report.pdf" : ".report-" + std::to_string(K) + ".pdf");
        const fs::path Path = Folder / Name;
        // symlink_status does not follow links, so a dangling link still counts as a taken name. A
        // status that cannot be read counts as free, which also ends the loop.
        if (!fs::exists(fs::symlink_status(Path, Ec))) return Path.string();
    }
}

void CheckReportTarget(const std::string& Path, const std::vector<std::string>& Others) {
    namespace fs = std::filesystem;
    if (!IsReportPath(Path)) throw EReportError(FormatText(ReportPathMessage, Path.c_str()));
    std::error_code Ec;
    if (fs::is_directory(Path, Ec)) throw EReportError(FormatText(ReportFolderFormat, Path.c_str()));
    for (const std::string& Other : Others)
        if (!Other.empty() && SameFilePath(Path, Other))
            throw EReportError(FormatText(ReportSameFileFormat, Path.c_str()));
    try {
        // The result is ignored; the call matters only for the exception it raises on an unusable
        // target.
        ResolveWriteTarget(Path);
    } catch (const EFileWriteError& E) {
        // Stage and system error are carried over, so callers can catch EReportError alone without
        // losing the cause.
        throw EReportError(FormatText(ReportWriteFailedFormat, E.what()), E.Stage(), E.OsError());
    }
}

void WriteRequestedReport(const TNestReportWriter& Writer, const std::string& Path,
                          const std::function<TNestReportInput()>& Input, std::ostream& Out) {
    if (Path.empty()) return;
    if (!Writer) throw EReportError(ReportNotBuiltMessage);
    // Input runs only after both checks, and an exception from it or from Writer leaves the
    // confirmation line unprinted.
    Writer(Input(), Path);
    Out << FormatText(ReportWrittenFormat, Path.c_str()) << '\n';
    Out.flush();
}

}  // namespace tess
