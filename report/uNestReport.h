// The nest report: a printable job sheet of one nesting result. A4 pages, Turkish captions:
//
//   page 1            the job: date, drawing, settings, sheets used, parts placed and left over, mean
//                     usage, the last sheet's used length, the times;
//   one page a sheet  the sheet drawn to scale, every placed part filled in its part's colour and
//                     labelled with its key, holes left open, the used length along the sheet's longer
//                     side marked, and a table of the parts on it (key, name, layer, angle, count);
//   last page         every part: quantity asked, placed and left over, area, the sheets it is on.
//
// A table longer than its page goes on on the next page, so a job of many distinct parts gives more
// pages; one that fits gives exactly the sheet count + 2.
//
// The report knows nothing of the host that produced the job: it takes a plain record of the result
// (TNestReportInput) and computes its figures from the placed layout itself. The record and the
// figures need no Qt; the PDF is painted with Qt's own PDF writer (uNestReportPdf.cpp), which is why
// the product libraries below the window take a writer (TNestReportWriter) instead of calling it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "nesting/uNestModels.h"

namespace tess {

// A report that cannot be written: a path that does not end in .pdf, a job without placements, a
// failed write (the target is then unchanged).
class EReportError : public EFileWriteError {
public:
    explicit EReportError(std::string Message, TStage Stage = fwRefused, int OsError = 0)
        : EFileWriteError(std::move(Message), Stage, OsError) {}
    std::string ClassName() const override { return "EReportError"; }
};

// One shape of the job with all its copies.
struct TReportPart {
    std::string Name;   // label or id; empty shows "#" and its number
    std::string Layer;
    std::int32_t Wanted = 0;  // copies asked for
    double AreaMM2 = 0.0;     // one copy's material (holes taken out)
};

// One placed copy on its sheet, in the sheet frame (mm, origin at the sheet's lower-left corner).
struct TReportPlacement {
    std::int32_t Part = 0;   // index into TNestReportInput::Parts
    std::int32_t Sheet = 0;  // 0-based
    double Angle = 0.0;      // degrees
    TPolygonRegion Geometry;
};

struct TNestReportInput {
    std::time_t Time = 0;      // when the job ran (shown in local time)
    std::string DrawingPath;   // empty: an unsaved drawing
    TNestSettings Settings;
    std::vector<TReportPart> Parts;
    std::vector<TReportPlacement> Placements;
    std::int32_t SheetCount = 0;
    double UsagePercent = 0.0;  // the engine's mean usage over the used sheets
    double NestSeconds = 0.0;   // the engine's time
    double TotalSeconds = 0.0;  // import and nest
    bool TimeLimitReached = false;
    char DecimalSeparator = '.';
};

// Writes a report to a path; raises EReportError (or the file write's error) when it cannot.
using TNestReportWriter = std::function<void(const TNestReportInput& Input, const std::string& Path)>;

// True for a path the report can be written to by its name: one ending in ".pdf", any letter case.
inline bool IsReportPath(const std::string& Path) {
    if (Path.size() < 5) return false;
    std::string Tail = Path.substr(Path.size() - 4);
    for (char& C : Tail)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    return Tail == ".pdf";
}

// ---------------------------------------------------------------------------------------------
// Figures read from the layout.

// One row of a sheet's table: the copies of one part at one angle.
struct TReportSheetRow {
    std::int32_t Part = 0;
    double Angle = 0.0;
    std::int32_t Count = 0;
};

struct TReportSheet {
    // Far edge of the placed parts along the sheet's longer side (x when the sheet is wider than it is
    // high, else y), from the sheet's edge at 0; 0 for an empty sheet.
    double UsedLength = 0.0;
    bool LengthAlongX = false;
    std::int32_t PartCount = 0;
    double UsagePercent = 0.0;  // placed material over the sheet's area
    std::vector<TReportSheetRow> Rows;  // by key, then angle
};

struct TReportFigures {
    std::vector<std::string> Keys;                 // per part: A, B, ..., Z, AA, AB, ...
    std::vector<std::int32_t> Placed;              // per part
    std::vector<std::vector<std::int32_t>> SheetsOf;  // per part: the 1-based sheets it is on
    std::vector<TReportSheet> Sheets;              // SheetCount of them
    std::int32_t Wanted = 0, PlacedTotal = 0, LeftTotal = 0;
    double LastSheetUsedLength = 0.0;
};

// The short key of the part at Index (0-based): A..Z, then AA..AZ, BA.., as spreadsheet columns.
std::string ReportKey(std::int32_t Index);

// Far edge of the regions along the sheet's longer side (see TReportSheet::UsedLength).
double UsedLengthAlongLongerSide(const TNestSettings& Settings, const std::vector<const TPolygonRegion*>& Regions);

// Every figure of the report. Raises EReportError for placements that name a part or sheet the
// input does not have.
TReportFigures ReportFigures(const TNestReportInput& Input);

// ---------------------------------------------------------------------------------------------
// The pages.

inline constexpr double ReportPageWidthMM = 210.0;  // A4 portrait
inline constexpr double ReportPageHeightMM = 297.0;

// Where a sheet's picture lies on its page: sheet point (x, y) is drawn at page millimetres
// (LeftMM + x * Scale, TopMM + (SheetHeight - y) * Scale), measured from the page's top-left corner.
struct TReportSheetFrame {
    double LeftMM = 0.0, TopMM = 0.0, Scale = 1.0;
};
TReportSheetFrame ReportSheetFrame(const TNestSettings& Settings);
TPointD SheetPointOnPage(const TReportSheetFrame& Frame, const TNestSettings& Settings, const TPointD& P);

// The fill colour of a part's copies, 0xRRGGBB: light enough for its black key to read on it.
std::uint32_t ReportPartColour(std::int32_t Part);

// The report as PDF bytes. Raises EReportError for an input without placements.
std::string NestReportPdf(const TNestReportInput& Input);
// The report written to Path (PDF) through the one safe file write; nothing is left behind on failure.
void WriteNestReport(const TNestReportInput& Input, const std::string& Path);

}  // namespace tess
