// The nest report read back by poppler's independent tools: pdfinfo for the pages, pdftotext for the
// figures and keys, pdftoppm for the picture of a sheet (the part colours where the parts are, the
// holes open).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "headless/uHeadlessNest.h"
#include "headless/uInkscapeEffect.h"
#include "geometry/uInscribedCircles.h"
#include "geometry/uPolygon.h"
#include "report/uNestReport.h"
#include "report/uReportTexts.h"
#include "support/uText.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

const std::string SamplePath = std::string(TESSARANT_SOURCE_DIR) + "/samples/brackets.svg";
const std::string DxfSamplePath = std::string(TESSARANT_SOURCE_DIR) + "/samples/shop-parts.dxf";

// Wraps a path for the POSIX shell that popen runs. Inside single quotes nothing is special except
// the quote itself, so each one closes the string, adds an escaped quote and opens it again: a'b
// becomes 'a'\''b'. Every path put into a command has to go through here, since one of the tests
// uses a file name with a space.
std::string Quote(const std::string& S) {
    std::string Q = "'";
    for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Q + "'";
}

// Standard output of a command; the test fails when it does not exit with 0.
std::string Shell(const std::string& Command) {
    // Only standard output is collected; what the tool writes to standard error is not part of the
    // result. If the pipe cannot be opened the failure is recorded and empty text comes back, so
    // the caller's own checks still run.
    std::string Text;
    FILE* P = popen(Command.c_str(), "r");
    if (!P) {
        ADD_FAILURE() << "cannot run " << Command;
        return Text;
    }
    char Buffer[4096];
    // Appends by byte count, not as a C string, and stops when fread returns 0, at the end of the
    // output or on a read error.
    for (std::size_t N; (N = fread(Buffer, 1, sizeof Buffer, P)) > 0;) Text.append(Buffer, N);
    // pclose returns the wait status, which is 0 only when the command ended normally with exit
    // code 0. EXPECT is used because the fatal ASSERT macros need a function that returns void.
    EXPECT_EQ(pclose(P), 0) << Command;
    return Text;
}

// Returns -1 when pdfinfo prints no page count, a value that no expected count can equal. Every
// call also checks that the paper size is reported as A4.
int PdfPages(const std::string& Pdf) {
    const std::string Info = Shell("pdfinfo " + Quote(Pdf));
    std::smatch M;
    if (!std::regex_search(Info, M, std::regex("Pages:\\s+(\\d+)"))) return -1;
    EXPECT_NE(Info.find("(A4)"), std::string::npos) << Info;
    return std::stoi(M[1]);
}

// pdftotext's text with every run of blanks one blank, page by page (form feeds split pages).
std::vector<std::string> PdfPageTexts(const std::string& Pdf) {
    // -layout keeps the cells of a table row on one text line, which the row patterns in the tests
    // rely on; the final "-" sends the text to standard output.
    const std::string Text = Shell("pdftotext -layout -enc UTF-8 " + Quote(Pdf) + " -");
    std::vector<std::string> Pages(1);
    // pdftotext ends each page with a form feed, so the last one opens an empty extra element: a
    // PDF of 5 pages gives 6 strings. PDF page N is at index N - 1, and callers check the size
    // with "at least".
    for (char C : Text) {
        if (C == '\f') {
            Pages.emplace_back();
            continue;
        }
        Pages.back() += C;
    }
    // Line feeds are left alone, because the row patterns use them to mark where a row begins and
    // ends.
    for (std::string& P : Pages) P = std::regex_replace(P, std::regex("[ \\t]+"), " ");
    return Pages;
}

// One page rendered by pdftoppm as RGB pixels.
struct TPageImage {
    int Width = 0, Height = 0;
    double Dpi = 0.0;
    // Three bytes per pixel, rows from the top down with no padding between them, so the size is
    // Width * Height * 3.
    std::vector<unsigned char> Rgb;
    // Packs the pixel as 0xRRGGBB, the form the colours are compared in. There is no range check
    // here; AtMM makes it before calling.
    std::uint32_t At(int X, int Y) const {
        const std::size_t I = (static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(X)) * 3;
        return (std::uint32_t(Rgb[I]) << 16) | (std::uint32_t(Rgb[I + 1]) << 8) | Rgb[I + 2];
    }
    // The pixel under a point in page millimetres.
    std::uint32_t AtMM(const TPointD& P) const {
        // Millimetres to inches to pixels: at 150 dpi a point 50.8 mm from the left edge is in
        // column 300. A point off the page gives 0xFFFFFFFF, which Near reads as white because it
        // ignores the top byte.
        const int X = static_cast<int>(P.X / 25.4 * Dpi), Y = static_cast<int>(P.Y / 25.4 * Dpi);
        if (X < 0 || Y < 0 || X >= Width || Y >= Height) return 0xFFFFFFFF;
        return At(X, Y);
    }
};

// Page counts from 1, as pdftoppm does. If no image file comes out, Width and Height stay 0, and
// AtMM then answers every point as off the page.
TPageImage RenderPage(const std::string& Pdf, int Page, const fs::path& Dir) {
    TPageImage Image;
    Image.Dpi = 150.0;
    const std::string Prefix = (Dir / ("page" + std::to_string(Page))).string();
    // -singlefile makes pdftoppm write exactly Prefix.ppm; without it a page number would be added
    // to the name and the open below would miss the file.
    Shell("pdftoppm -r 150 -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " -singlefile " + Quote(Pdf) +
          " " + Quote(Prefix));
    std::ifstream In(Prefix + ".ppm", std::ios::binary);
    std::string Magic;
    int MaxValue = 0;
    In >> Magic >> Image.Width >> Image.Height >> MaxValue;
    // A binary PPM has a single whitespace byte between the maximum value and the pixels. It has
    // to be consumed here, or every colour channel would be shifted by one byte.
    In.get();
    EXPECT_EQ(Magic, "P6");
    EXPECT_EQ(MaxValue, 255);
    Image.Rgb.resize(static_cast<std::size_t>(Image.Width) * static_cast<std::size_t>(Image.Height) * 3);
    In.read(reinterpret_cast<char*>(Image.Rgb.data()), static_cast<std::streamsize>(Image.Rgb.size()));
    EXPECT_TRUE(In) << "short image " << Prefix;
    return Image;
}

// Compares red, green and blue separately, and each may differ by up to Tolerance: 0x102030 is
// near 0x1C2030 (12 apart) but not 0x1D2030 (13 apart). This absorbs small rounding of colours on
// the way through the PDF and the renderer.
bool Near(std::uint32_t A, std::uint32_t B, int Tolerance = 12) {
    for (int Shift = 0; Shift <= 16; Shift += 8)
        if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
    return true;
}

// Gives each test its own folder, named after the process and the test, so tests run in parallel
// processes do not meet in the same files.
class NestReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("tessarant-report-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run that had the same process number would make the "nothing
        // was written" checks fail, so it is removed first.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
    std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

    // The headless nest with the product's writer, keeping the record it wrote the report from.
    int Nest(const std::vector<std::string>& Params) {
        // Some tests call this several times; emptying both streams keeps the messages of one run
        // out of the checks on the next.
        Out.str("");
        Err.str("");
        return RunHeadlessNest(Params, Out, Err, [this](const TNestReportInput& In, const std::string& Path) {
            // Copied before the writer runs, so the record is there even if writing throws. A run
            // that is refused earlier never gets here and leaves Written as it was.
            Written = In;
            WriteNestReport(In, Path);
        });
    }

    fs::path Dir;
    std::ostringstream Out, Err;
    // The record of the last run that reached the writer; the tests compare the PDF with the
    // settings, parts and placements in it.
    TNestReportInput Written;
};

// The far edge along the sheet's longer side of the parts on one sheet, from their points.
double FarEdge(const TNestReportInput& In, std::int32_t Sheet) {
    // A 300 x 200 sheet is measured along X. The comparison is strict, so a square sheet is
    // measured along Y. A sheet with no parts gives 0.
    const bool AlongX = In.Settings.SheetWidth > In.Settings.SheetHeight;
    double Far = 0.0;
    for (const TReportPlacement& P : In.Placements)
        if (P.Sheet == Sheet)
            for (const TPolygonContour& C : P.Geometry.Contours)
                for (const TPointD& Q : C.Polygon.Points) Far = std::max(Far, AlongX ? Q.X : Q.Y);
    return Far;
}

}  // namespace

TEST(NestReportFigures, KeysRunLikeSpreadsheetColumns) {
    // There is no zero digit in these keys: 26 one-letter keys take 0 to 25 and 676 two-letter
    // keys take 26 to 701, so 702 is the first with three letters. The cases sit on both sides of
    // each such step.
    const std::vector<std::pair<int, std::string>> Cases = {
        {0, "A"}, {1, "B"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [Index, Key] : Cases) EXPECT_EQ(ReportKey(Index), Key) << Index;
}

TEST_F(NestReportTest, SampleDrawingReadBackPagesFiguresKeysAndColours) {
    const std::string Pdf = Path("job.pdf");
    ASSERT_EQ(Nest({"-nest", SamplePath, Path("out.svg"), "sheet=250x150", "improve=no", "report=" + Pdf}), 0)
        << Err.str();
    ASSERT_TRUE(fs::exists(Path("out.svg")));
    EXPECT_NE(Out.str().find(FormatText(ReportWrittenFormat, Pdf.c_str())), std::string::npos) << Out.str();

    // The summary line the run printed is the independent source of the job's figures.
    std::smatch M;
    // The matches in M point into this string, so it must be a named copy that lives as long as M
    // does; M[1] to M[5] are still read further down.
    const std::string Summary = Out.str();
    // The groups are, in order, parts placed, parts in all, sheets used, parts left over and
    // average usage.
    ASSERT_TRUE(std::regex_search(Summary, M, std::regex("(\\d+) / (\\d+) parça (\\d+) levhaya yerleşti\\. Yerleşmeyen: "
                                                        "(\\d+)\\. Ortalama doluluk: ([0-9.,]+)%")))
        << Summary;
    const int Sheets = std::stoi(M[3]);
    ASSERT_GE(Sheets, 2) << "the fixture is meant to need several sheets";
    // The job page comes first, then one page per sheet, then the parts page. So sheet S, counted
    // from 0, is at Pages[S + 1] and the parts table at Pages[Sheets + 1].
    EXPECT_EQ(PdfPages(Pdf), Sheets + 2);

    const std::vector<std::string> Pages = PdfPageTexts(Pdf);
    ASSERT_GE(Pages.size(), static_cast<std::size_t>(Sheets + 2));
    const std::string& Job = Pages[0];
    const char Sep = UserDecimalSeparator();
    // The command sets only the sheet size and "improve", so the 9 mm spacings, the 90° step and
    // the 30 seconds are what the nest uses when these are not given.
    for (const std::string& Expected :
         {std::string("Çizim ") + SamplePath, std::string("Levha 250 x 150 mm"), std::string("Toplam aralık 9 mm"),
          std::string("Kenar boşluğu 9 mm"), std::string("Dönüş adımı 90°"), std::string("Levha süresi 30 sn"),
          std::string("Kalan süreyle iyileştirme hayır"), "Kullanılan levha " + std::to_string(Sheets),
          "Yerleşen parça " + std::string(M[1]) + " / " + std::string(M[2]), "Yerleşmeyen parça " + std::string(M[4]),
          "Ortalama doluluk " + std::string(M[5]) + "%",
          "Son levhanın kullanılan boyu " + FormatDecimalFixed(FarEdge(Written, Sheets - 1), 1, Sep) + " mm"})
        EXPECT_NE(Job.find(Expected), std::string::npos) << Expected << "\n" << Job;
    // The date and the total time differ from run to run, so only their form is checked.
    EXPECT_TRUE(std::regex_search(Job, std::regex("Tarih \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d"))) << Job;
    EXPECT_TRUE(std::regex_search(Job, std::regex("Toplam süre [0-9]+[.,][0-9]{2} sn"))) << Job;

    // Every shape of the drawing, by its key, on the parts page with its quantities and sheets; and on
    // the page of each sheet it is on.
    const std::vector<std::pair<std::string, std::string>> Shapes = {
        {"bracket-L", "brackets"},   {"bracket-U", "brackets"},     {"gusset", "brackets"},
        {"slot-plate", "brackets"},  {"tab-pair", "brackets"},      {"flange-round", "flanges"},
        {"flange-square", "flanges"}, {"ring-with-washer", "flanges"}, {"washer", "flanges"},
        {"oval-plate", "flanges"}};
    const std::string& PartsPage = Pages[static_cast<std::size_t>(Sheets + 1)];
    std::vector<int> OnSheets(static_cast<std::size_t>(Sheets), 0);
    for (std::size_t I = 0; I < Shapes.size(); ++I) {
        const std::string Key = ReportKey(static_cast<std::int32_t>(I));
        // After key, name and group come wanted, placed and left over (1 1 0), the area and the
        // sheet list. The pattern allows one number before the line end, so a shape listed on two
        // sheets would not match.
        const std::regex Row("\\n ?" + Key + " " + Shapes[I].first + " " + Shapes[I].second + " 1 1 0 [0-9.,]+ (\\d+)\\n");
        std::smatch R;
        ASSERT_TRUE(std::regex_search(PartsPage, R, Row)) << Key << " " << Shapes[I].first << "\n" << PartsPage;
        const int Sheet = std::stoi(R[1]);
        ASSERT_GE(Sheet, 1);
        ASSERT_LE(Sheet, Sheets);
        ++OnSheets[static_cast<std::size_t>(Sheet - 1)];
        const std::string& SheetPage = Pages[static_cast<std::size_t>(Sheet)];
        EXPECT_TRUE(std::regex_search(SheetPage, std::regex("\\n ?" + Key + " " + Shapes[I].first + " " +
                                                            Shapes[I].second + " [0-9.,]+ 1\\n")))
            << Key << " on sheet " << Sheet << "\n" << SheetPage;
    }
    for (int S = 0; S < Sheets; ++S)
        EXPECT_NE(Pages[static_cast<std::size_t>(S + 1)].find(FormatText(SheetHeadingFormat, S + 1, Sheets)),
                  std::string::npos);

    // Each sheet's picture (the first sheet is page 2): each part's colour inside it (around its key),
    // its holes open, and the sheet's own grey beyond the used length.
    const TReportSheetFrame Frame = ReportSheetFrame(Written.Settings);
    // Counted so that the test cannot pass by skipping everything: the loops below leave out thin
    // parts, small holes and covered holes.
    int Checked = 0, Holes = 0;
    for (int Sheet = 0; Sheet < Sheets; ++Sheet) {
        const TPageImage Image = RenderPage(Pdf, Sheet + 2, Dir);
        for (const TReportPlacement& P : Written.Placements) {
            if (P.Sheet != Sheet) continue;
            const std::uint32_t Colour = ReportPartColour(P.Part);
            const std::vector<TCircle> Circles = InscribedCircles(P.Geometry, 1, 0.0);
            ASSERT_FALSE(Circles.empty());
            const TCircle& C = Circles.front();
            // R times Scale is the radius on the page in millimetres; 1 mm is about 6 pixels at
            // 150 dpi.
            if (C.R * Frame.Scale < 1.0) continue;  // too thin to sample at this resolution
            int Hits = 0;
            // Four points at 0.7 of the radius lie well inside the part's edge and away from the
            // key at the centre: for a radius of 10 they are 7 from it. One of the four may miss.
            for (const TPointD& D : {MakePointD(0.7, 0.0), MakePointD(-0.7, 0.0), MakePointD(0.0, 0.7), MakePointD(0.0, -0.7)})
                if (Near(Image.AtMM(SheetPointOnPage(Frame, Written.Settings, MakePointD(C.C.X + D.X * C.R, C.C.Y + D.Y * C.R))),
                         Colour))
                    ++Hits;
            EXPECT_GE(Hits, 3) << Written.Parts[static_cast<std::size_t>(P.Part)].Name;
            ++Checked;
            for (const TPolygonContour& Hole : P.Geometry.Contours) {
                if (!Hole.IsHole) continue;
                // The hole's own area as a region: its ring turned to run as an outline does.
                TPolygonRegion Inside;
                Inside.Contours.push_back({Hole.Polygon, -1, 0, false});
                if (PolygonSignedArea(Hole.Polygon) < 0.0)
                    std::reverse(Inside.Contours.front().Polygon.Points.begin(), Inside.Contours.front().Polygon.Points.end());
                const std::vector<TCircle> Free = InscribedCircles(Inside, 1, 0.0);
                if (Free.empty() || Free.front().R * Frame.Scale < 1.0) continue;
                bool Covered = false;  // a part nested in the hole
                // Compared by address, so that only this very placement is left out and another
                // copy of the same part still counts. A centre on the other part's boundary counts
                // as covered too.
                for (const TReportPlacement& Q : Written.Placements)
                    if (Q.Sheet == Sheet && &Q != &P && PointInRegion(Free.front().C, Q.Geometry) != plOutside) Covered = true;
                if (Covered) continue;
                EXPECT_FALSE(Near(Image.AtMM(SheetPointOnPage(Frame, Written.Settings, Free.front().C)), Colour))
                    << "hole of " << Written.Parts[static_cast<std::size_t>(P.Part)].Name << " filled";
                ++Holes;
            }
        }
        const double Far = FarEdge(Written, Sheet);
        // The sample is taken 10 mm past the last part, and the 15 mm keep it at least 5 mm inside
        // the sheet's edge. With parts ending at 200 on the 250 mm sheet it is at 210. X is the
        // right direction because this sheet is wider than high.
        if (Far + 15.0 < Written.Settings.SheetWidth) {
            const std::uint32_t Beyond =
                Image.AtMM(SheetPointOnPage(Frame, Written.Settings, MakePointD(Far + 10.0, Written.Settings.SheetHeight / 2)));
            EXPECT_TRUE(Near(Beyond, 0xFAFAFA)) << std::hex << Beyond;
        }
    }
    // Ten shapes are placed, so at most two may be too thin to sample.
    EXPECT_GE(Checked, 8);
    EXPECT_GE(Holes, 3);
}

// A hand-made job: the decimal separator, angles with decimals, a sheet table longer than its page
// going on on the next, a copy left over, a part on two sheets.
TEST_F(NestReportTest, TablesGoOnOnTheNextPageAndNumbersTakeTheSeparator) {
    TNestReportInput In;
    // Noon UTC falls on 1 January in every zone from UTC-12 to just short of UTC+12, so the date
    // check below does not hang on the machine's zone.
    In.Time = 1767268800;  // 1 January 2026, noon UTC
    In.DrawingPath = "/tmp/levhalar/çizim.svg";
    In.Settings.SheetWidth = 300;
    In.Settings.SheetHeight = 200;
    In.Settings.Clearance = 2.5;
    In.SheetCount = 2;
    // 12.25 is exact in binary, a true tie at one decimal. The expected "12,3" therefore pins
    // rounding up; rounding half to even would give "12,2".
    In.UsagePercent = 12.25;
    In.NestSeconds = 1.5;
    In.TotalSeconds = 1.75;
    In.DecimalSeparator = ',';
    auto Square = [](double X, double Y, double S) {
        TPolygonRegion R;
        TPolygonD P;
        P.Closed = true;
        P.Points = {MakePointD(X, Y), MakePointD(X + S, Y), MakePointD(X + S, Y + S), MakePointD(X, Y + S)};
        R.Contours.push_back({P, -1, 0, false});
        return R;
    };
    constexpr int Parts = 40;
    // The squares are 4 wide and start 6 apart, so they never touch, and the last runs from 244 to
    // 248 on the 300 mm sheet. Only the first is turned, by 22.5, to show an angle with a decimal
    // beside whole ones.
    for (int I = 0; I < Parts; ++I) {
        In.Parts.push_back({"parça-" + std::to_string(I + 1), "Kesim", 1, 16.0});
        In.Placements.push_back({I, 0, I == 0 ? 22.5 : 0.0, Square(10.0 + 6.0 * (I % 40), 10.0, 4.0)});
    }
    // Wanted becomes 39 + 3 = 42 against 41 placements, which gives "41 / 42" and one left over on
    // the job page.
    In.Parts[1].Wanted = 3;  // one more on the second sheet, one left over
    // The right edge is 246.5 + 4 = 250.5, the used length expected both for this sheet and for
    // the last sheet on the job page.
    In.Placements.push_back({1, 1, 90.0, Square(246.5, 20.0, 4.0)});

    const std::string Pdf = Path("hand.pdf");
    WriteNestReport(In, Pdf);
    // Sheet 1's 40 rows do not fit below its picture: one continuation page.
    EXPECT_EQ(PdfPages(Pdf), In.SheetCount + 3);
    const std::vector<std::string> Pages = PdfPageTexts(Pdf);
    ASSERT_GE(Pages.size(), 5u);
    EXPECT_NE(Pages[0].find("Levha 300 x 200 mm"), std::string::npos) << Pages[0];
    EXPECT_NE(Pages[0].find("Toplam aralık 2,5 mm"), std::string::npos) << Pages[0];
    EXPECT_NE(Pages[0].find("Ortalama doluluk 12,3%"), std::string::npos) << Pages[0];
    EXPECT_NE(Pages[0].find("Son levhanın kullanılan boyu 250,5 mm"), std::string::npos) << Pages[0];
    EXPECT_NE(Pages[0].find("Yerleşen parça 41 / 42"), std::string::npos) << Pages[0];
    EXPECT_NE(Pages[0].find("Yerleşmeyen parça 1"), std::string::npos) << Pages[0];
    EXPECT_NE(Pages[0].find("Çizim /tmp/levhalar/çizim.svg"), std::string::npos) << Pages[0];
    EXPECT_NE(Pages[0].find("Tarih 01.01.2026"), std::string::npos) << Pages[0];
    EXPECT_NE(Pages[2].find("(devam)"), std::string::npos) << Pages[2];
    // Joined so that the check does not depend on which row the table breaks at.
    const std::string SheetOne = Pages[1] + Pages[2];
    for (int I = 0; I < Parts; ++I) {
        const std::string Key = ReportKey(I);
        EXPECT_TRUE(std::regex_search(SheetOne, std::regex("\\n ?" + Key + " parça-" + std::to_string(I + 1) +
                                                           " Kesim " + (I == 0 ? "22,5" : "0") + " 1\\n")))
            << Key << "\n" << SheetOne;
    }
    EXPECT_NE(Pages[3].find("Kullanılan boy: 250,5 mm"), std::string::npos) << Pages[3];
    EXPECT_TRUE(std::regex_search(Pages[3], std::regex("\\n ?B parça-2 Kesim 90 1\\n"))) << Pages[3];
    // Wanted 3, placed 2, left over 1, area 16,0 and then both sheets the part is on.
    EXPECT_TRUE(std::regex_search(Pages[4], std::regex("\\n ?B parça-2 Kesim 3 2 1 16,0 1, 2\\n"))) << Pages[4];
    EXPECT_TRUE(std::regex_search(Pages[4], std::regex("\\n ?AN parça-40 Kesim 1 1 0 16,0 1\\n"))) << Pages[4];
}

TEST_F(NestReportTest, AReportThatCannotBeWrittenLeavesNothing) {
    TNestReportInput Empty;
    Empty.SheetCount = 1;
    EXPECT_THROW(WriteNestReport(Empty, Path("empty.pdf")), EReportError);
    TNestReportInput In = Empty;
    In.Parts.push_back({"a", "", 1, 1.0});
    In.Placements.push_back({0, 0, 0.0, {}});
    EXPECT_THROW(WriteNestReport(In, Path("report.txt")), EReportError);
    // With one part, 0 is the only valid index. The file name below ends in .pdf again, so the
    // name is no longer a reason for the refusal.
    In.Placements.front().Part = 5;  // a placement of no part
    EXPECT_THROW(WriteNestReport(In, Path("bad.pdf")), EReportError);
    // Checked after all three attempts: none may leave a file behind, not even a partly written
    // one.
    EXPECT_TRUE(fs::is_empty(Dir));
}

// The headless nest refuses a report it could not write before it does any work: nothing is written.
TEST_F(NestReportTest, TheHeadlessNestRefusesAnUnwritableReportBeforeItNests) {
    // A folder whose name ends as a report's should, so that the ending alone is not enough to be
    // accepted.
    fs::create_directories(Path("folder.pdf"));
    // Each case pairs a report argument with a piece of the message it must give: a wrong ending,
    // a folder in the way, a folder that does not exist, and no name at all.
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"report=" + Path("job.txt"), ".pdf"},
        {"report=" + Path("folder.pdf"), "klasör"},
        {"report=" + Path("missing/job.pdf"), "Rapor"},
        {"report=", "report için"},
    };
    for (const auto& [Argument, Said] : Cases) {
        EXPECT_EQ(Nest({"-nest", SamplePath, Path("out.svg"), "improve=no", Argument}), NestExitRefused) << Argument;
        EXPECT_NE(Err.str().find(Said), std::string::npos) << Argument << ": " << Err.str();
        EXPECT_FALSE(fs::exists(Path("out.svg"))) << Argument;
    }
    // A build without the writer says so instead of skipping the report.
    std::ostringstream O, E;
    // Called directly, because Nest hands over the writer every time; here that last argument is
    // left out.
    EXPECT_EQ(RunHeadlessNest({"-nest", SamplePath, Path("out.svg"), "improve=no", "report=" + Path("job.pdf")}, O, E),
              NestExitRefused);
    EXPECT_NE(E.str().find(ReportNotBuiltMessage), std::string::npos) << E.str();
    EXPECT_FALSE(fs::exists(Path("out.svg")));
    EXPECT_FALSE(fs::exists(Path("job.pdf")));
}

TEST_F(NestReportTest, DxfNestWritesItsReportWithBlockNamesAndLayers) {
    const std::string Pdf = Path("shop.pdf");
    ASSERT_EQ(Nest({"-nest", DxfSamplePath, Path("out.dxf"), "sheet=300x200", "gap=3", "border=5", "time=1",
                    "improve=no", "report=" + Pdf}),
              NestExitAllPlaced)
        << Err.str();
    EXPECT_EQ(PdfPages(Pdf), Written.SheetCount + 2);
    const std::vector<std::string> Pages = PdfPageTexts(Pdf);
    const std::string& PartsPage = Pages[static_cast<std::size_t>(Written.SheetCount + 1)];
    // Parts by block name (the block inserted twice, each insert a part) or number, with their layer.
    EXPECT_EQ(Written.Parts.size(), 5u);
    // A and C are the two inserts of one block: same name, but a key and a row each. Every row
    // here ends in 1, so these parts are all on the first sheet.
    for (const char* Row : {"\\n ?A TAB KESIM 1 1 0 [0-9.,]+ 1\\n", "\\n ?B parça 2 KESIM 1 1 0 [0-9.,]+ 1\\n",
                            "\\n ?C TAB KESIM 1 1 0 [0-9.,]+ 1\\n", "\\n ?E parça 5 KESIM 1 1 0 [0-9.,]+ 1\\n"})
        EXPECT_TRUE(std::regex_search(PartsPage, std::regex(Row))) << Row << "\n" << PartsPage;
}

// The Inkscape effect's report option: beside the drawing Inkscape names, never over an earlier
// report; an unsaved drawing gets the nest and a word on why no report came.
TEST_F(NestReportTest, InkscapeEffectWritesTheReportBesideTheDrawing) {
    const std::string Drawing = Path("shop drawing.svg");
    fs::copy_file(SamplePath, Drawing);
    // Only three shapes are selected and they fit on one sheet, which is why each report has 3
    // pages: job, sheet and parts.
    const std::vector<std::string> Params = {"--id=bracket-L", "--id=gusset", "--id=washer", "--inkscape-effect=true",
                                             "--improve=false", "--report=true", Drawing};
    const TNestReportWriter Writer = WriteNestReport;
    // The same call is made twice. The second finds the first report in place and must take the
    // next free name, "-2".
    for (const std::string& Expected : {Path("shop drawing.report.pdf"), Path("shop drawing.report-2.pdf")}) {
        ::setenv("DOCUMENT_PATH", Drawing.c_str(), 1);
        std::ostringstream O, E;
        ASSERT_EQ(RunInkscapeEffect(Params, O, E, Writer), EffectExitDone) << E.str();
        EXPECT_NE(O.str().find("YERLESTIRME_"), std::string::npos);
        EXPECT_EQ(E.str(), "");  // a success says nothing: Inkscape would show a message box
        EXPECT_EQ(PdfPages(Expected), 3);
    }
    ::setenv("DOCUMENT_PATH", "", 1);
    // An empty DOCUMENT_PATH stands for a drawing not yet saved. The run still succeeds and puts
    // out the nested drawing; only the error stream tells that there is no report.
    std::ostringstream O, E;
    EXPECT_EQ(RunInkscapeEffect(Params, O, E, Writer), EffectExitDone);
    EXPECT_NE(O.str().find("YERLESTIRME_"), std::string::npos);
    EXPECT_NE(E.str().find(EffectReportUnsavedMessage), std::string::npos) << E.str();
    ::unsetenv("DOCUMENT_PATH");
    // Had the unsaved run written a report beside the input after all, this would have been its
    // name.
    EXPECT_FALSE(fs::exists(Path("shop drawing.report-3.pdf")));
}
