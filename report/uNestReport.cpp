/*
 * Derives the report's figures and page geometry from a nesting result. ReportFigures checks and
 * gathers the placements in one pass, by part and by sheet, then turns the gathered sums into
 * sheet figures and job totals. The page frame and the point conversion belong together: a point
 * lands on the picture only with the frame made from the same settings. The functions share no
 * state, so each can be called alone.
 */
#include "report/uNestReport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "geometry/uPolygon.h"
#include "report/uReportTexts.h"
#include "support/uText.h"

namespace tess {

std::string ReportKey(std::int32_t Index) {
    std::string Key;
    // Base 26 without a zero digit, hence the N - 1 in both steps. Index 27 gives N = 28: digit 1
    // is B, N becomes 1, digit 0 is A, so the key is AB. The 64-bit N keeps the + 1 from
    // overflowing.
    std::int64_t N = static_cast<std::int64_t>(Index) + 1;
    while (N > 0) {
        const std::int64_t Digit = (N - 1) % 26;
        Key.insert(Key.begin(), static_cast<char>('A' + Digit));
        N = (N - 1) / 26;
    }
    return Key;
}

double UsedLengthAlongLongerSide(const TNestSettings& Settings, const std::vector<const TPolygonRegion*>& Regions) {
    const bool AlongX = Settings.SheetWidth > Settings.SheetHeight;
    double Far = 0.0;
    bool Any = false;
    for (const TPolygonRegion* R : Regions)
        for (const TPolygonContour& C : R->Contours)
            for (const TPointD& P : C.Polygon.Points) {
                const double V = AlongX ? P.X : P.Y;
                Far = Any ? std::max(Far, V) : V;
                Any = true;
            }
    return Any ? std::max(Far, 0.0) : 0.0;
}

TReportFigures ReportFigures(const TNestReportInput& In) {
    TReportFigures F;
    const std::size_t PartCount = In.Parts.size();
    F.Keys.reserve(PartCount);
    for (std::size_t I = 0; I < PartCount; ++I) F.Keys.push_back(ReportKey(static_cast<std::int32_t>(I)));
    F.Placed.assign(PartCount, 0);
    F.SheetsOf.assign(PartCount, {});
    const std::int32_t SheetCount = std::max<std::int32_t>(In.SheetCount, 0);
    F.Sheets.assign(static_cast<std::size_t>(SheetCount), TReportSheet());

    std::vector<std::vector<const TPolygonRegion*>> OnSheet(static_cast<std::size_t>(SheetCount));
    // The ordered map yields a sheet's rows by part index, then angle, which is the order the
    // table promises.
    std::vector<std::map<std::pair<std::int32_t, long long>, TReportSheetRow>> Rows(static_cast<std::size_t>(SheetCount));
    std::vector<double> Material(static_cast<std::size_t>(SheetCount), 0.0);
    std::vector<std::set<std::int32_t>> Sheets(PartCount);
    for (const TReportPlacement& P : In.Placements) {
        // Checked before any indexing below. A negative sheet count was raised to 0, so then every
        // placement is refused here.
        if (P.Part < 0 || static_cast<std::size_t>(P.Part) >= PartCount || P.Sheet < 0 || P.Sheet >= SheetCount)
            throw EReportError(FormatText(ReportUnknownPlacementFormat, P.Part + 1, P.Sheet + 1));
        const std::size_t S = static_cast<std::size_t>(P.Sheet);
        ++F.Placed[static_cast<std::size_t>(P.Part)];
        // The set drops repeats and sorts, so SheetsOf comes out ascending, as joining sheet
        // numbers into ranges requires.
        Sheets[static_cast<std::size_t>(P.Part)].insert(P.Sheet + 1);
        OnSheet[S].push_back(&P.Geometry);
        Material[S] += std::fabs(RegionArea(P.Geometry));
        ++F.Sheets[S].PartCount;
        // Angles that print the same are one row (the engine's are multiples of the step anyway).
        const long long AngleKey = std::llround(P.Angle * 1000.0);
        TReportSheetRow& Row = Rows[S][{P.Part, AngleKey}];
        Row.Part = P.Part;
        Row.Angle = P.Angle;
        ++Row.Count;
    }
    const double SheetArea = In.Settings.SheetWidth * In.Settings.SheetHeight;
    for (std::size_t S = 0; S < F.Sheets.size(); ++S) {
        TReportSheet& Sheet = F.Sheets[S];
        // Must stay the same test as in UsedLengthAlongLongerSide; a square sheet counts as along
        // y in both.
        Sheet.LengthAlongX = In.Settings.SheetWidth > In.Settings.SheetHeight;
        Sheet.UsedLength = UsedLengthAlongLongerSide(In.Settings, OnSheet[S]);
        Sheet.UsagePercent = SheetArea > 0.0 ? 100.0 * Material[S] / SheetArea : 0.0;
        for (const auto& [Key, Row] : Rows[S]) Sheet.Rows.push_back(Row);
    }
    for (std::size_t I = 0; I < PartCount; ++I) {
        F.SheetsOf[I].assign(Sheets[I].begin(), Sheets[I].end());
        F.Wanted += In.Parts[I].Wanted;
        F.PlacedTotal += F.Placed[I];
        // Clamped per part, so a surplus of one part cannot hide another's shortage: 3 placed of 2
        // and 4 of 5 leave 1, not 0.
        F.LeftTotal += std::max<std::int32_t>(In.Parts[I].Wanted - F.Placed[I], 0);
    }
    // The last sheet that holds anything (the engine leaves no empty sheet behind, but a record may).
    for (auto It = F.Sheets.rbegin(); It != F.Sheets.rend(); ++It)
        if (It->PartCount > 0) {
            F.LastSheetUsedLength = It->UsedLength;
            break;
        }
    return F;
}

TReportSheetFrame ReportSheetFrame(const TNestSettings& Settings) {
    // The picture's box on a sheet page: below the heading, above the table.
    constexpr double BoxLeft = 15.0, BoxTop = 32.0, BoxWidth = 180.0, BoxHeight = 150.0;
    const double W = std::max(Settings.SheetWidth, 1e-9), H = std::max(Settings.SheetHeight, 1e-9);
    TReportSheetFrame F;
    // The tighter side decides: a 3000 x 1500 sheet gets min(0.06, 0.1) = 0.06 and is drawn 180 x
    // 90 mm.
    F.Scale = std::min(BoxWidth / W, BoxHeight / H);
    F.LeftMM = BoxLeft + (BoxWidth - W * F.Scale) / 2.0;
    F.TopMM = BoxTop;
    return F;
}

TPointD SheetPointOnPage(const TReportSheetFrame& Frame, const TNestSettings& Settings, const TPointD& P) {
    // Sheet y grows upwards and page y downwards, hence the subtraction from the height.
    return MakePointD(Frame.LeftMM + P.X * Frame.Scale, Frame.TopMM + (Settings.SheetHeight - P.Y) * Frame.Scale);
}

std::uint32_t ReportPartColour(std::int32_t Part) {
    // Twelve light, well-separated hues; further parts take them again (their keys tell them apart).
    static constexpr std::uint32_t Palette[] = {0xF4A582, 0x92C5DE, 0xA6D96A, 0xFDD162, 0xC2A5CF, 0x80CDC1,
                                                0xF1B6DA, 0xDFC27D, 0xB8E186, 0x9ECAE1, 0xFDAE6B, 0xBCBDDC};
    constexpr std::int32_t N = static_cast<std::int32_t>(sizeof(Palette) / sizeof(Palette[0]));
    // The added N keeps the index in range for a negative part too: -1 gives 11.
    return Palette[((Part % N) + N) % N];
}

}  // namespace tess
