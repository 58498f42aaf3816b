// The main window driven as a user would, with the real worker and the built-in drawing host: the
// start state, connect, read, nest, export, the error paths and their effect on the list and the
// result, the status line while nesting (with a clock the test moves), closing while busy, cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <QWheelEvent>

#include "corel/uCorelWorker.h"
#include "headless/uHeadlessNest.h"
#include "corel/uPartQuantities.h"
#include "entry/uWindowProgram.h"
#include "support/uText.h"
#include "platform/drawhost.h"
#include "platform/registry.h"
#include "tests/ui/ui_test_support.h"
#include "ui/uDrawingFiles.h"
#include "ui/uMainForm.h"
#include "ui/uNestPreview.h"

namespace tess {
namespace {

using uitest::WaitFor;

// Gives UTF-8, so the Turkish texts of the window can be compared with the literals in this file.
std::string S(const QString& Text) { return Text.toStdString(); }

// Three parts: a plate, a frame with a square hole, a disc.
std::string SmallDrawingBody() {
    // The plate is 40 x 30 mm. The frame is 60 x 60 with a 30 x 30 opening, which the even-odd
    // rule turns into a hole. The disc is 30 across. Tests address them by list row in this order:
    // 0, 1, 2.
    return "<rect id=\"plate\" x=\"10\" y=\"10\" width=\"40\" height=\"30\"/>\n"
           "<path id=\"frame\" fill-rule=\"evenodd\" d=\"M 70 10 H 130 V 70 H 70 Z M 85 25 H 115 V 55 H 85 Z\"/>\n"
           "<circle id=\"disc\" cx=\"170\" cy=\"40\" r=\"15\"/>\n";
}

// Many parts, so that a nesting run lasts long enough to be interrupted.
std::string LargeDrawingBody() {
    std::string Body;
    for (int I = 0; I < 80; ++I) {
        // Eight columns 25 apart and ten rows 28 apart. Widths run from 10 to 21 and heights from
        // 12 to 24, so no two rectangles touch. Number 9, for example, is in column 1 and row 1,
        // at x = 30 and y = 33, and measures 13 x 18.
        const int Col = I % 8, Row = I / 8;
        Body += "<rect id=\"r" + std::to_string(I) + "\" x=\"" + std::to_string(5 + Col * 25) + "\" y=\"" +
                std::to_string(5 + Row * 28) + "\" width=\"" + std::to_string(10 + (I * 7) % 12) + "\" height=\"" +
                std::to_string(12 + (I * 5) % 13) + "\"/>\n";
    }
    return Body;
}

// Holds one host, one window and one temporary folder per test. A test normally calls Open, then
// ConnectAndRead, then Nest, because each of these steps enables the button the next one presses.
// The helpers report problems with ASSERT macros, which leave the helper but not the test that
// called it.
class MainFormTest : public ::testing::Test {
protected:
    // A QApplication has to exist before the first widget is created.
    static void SetUpTestSuite() { uitest::EnsureApplication(); }

    void SetUp() override {
        // Reset comes before Register, so the new host starts in a runtime with nothing from an
        // earlier test.
        ComRuntime().Reset();
        FHost = std::make_unique<TDrawHost>();
        FHost->Register(ComRuntime());
    }

    void TearDown() override {
        // The window goes first, while the host its worker talks to still exists. The host is then
        // taken out of the runtime before it is destroyed.
        FForm.reset();
        FHost->Revoke();
        FHost.reset();
        ComRuntime().Reset();
    }

    // Opens a drawing made of Body with all its shapes selected, and creates the window.
    void Open(const std::string& Body, TTickCountSource Clock = {}) {
        FDrawingPath = FDir.File("drawing.svg");
        uitest::WriteTextFile(FDrawingPath, uitest::SvgDrawing(Body));
        // The drawing is opened before the window exists, so the host already has an active
        // document and a selection when the window connects.
        const TOpenedDrawings Opened = OpenDrawings(*FHost, {FDrawingPath});
        ASSERT_EQ(Opened.OpenedCount, 1) << (Opened.LogLines.empty() ? "" : Opened.LogLines[0]);
        // The path an export will be written to. The window is told about it separately, by the
        // SetSavedDrawingPath call below.
        FSavePath = Opened.SavePath;
        FForm = std::make_unique<TfrmMain>(TWorkerFactory(), std::move(Clock));
        FForm->SetSavedDrawingPath(FSavePath);
        FForm->show();
    }

    TfrmMain& Form() { return *FForm; }
    // A log line starts with the time as HH:MM:SS and two spaces, 10 characters in all, which are
    // cut off here and in LogAt.
    std::string LastLog() { return S(Form().LogLines().back()).substr(10); }
    std::string LogAt(int I) { return S(Form().LogLines().at(I)).substr(10); }
    // The nest's summary line: it comes just before the line with the job's figures.
    std::string NestSummaryLog() {
        const QStringList Lines = Form().LogLines();
        // Searches from the end to find the latest nest, and stops at I = 1 so that the line
        // before it exists. Gives an empty string if nothing has been nested yet.
        for (int I = static_cast<int>(Lines.size()) - 1; I > 0; --I)
            if (S(Lines[I]).substr(10).rfind("Levha doluluğu: ", 0) == 0) return S(Lines[I - 1]).substr(10);
        return std::string();
    }

    // Presses a button and waits for the request's final reply.
    void Press(QPushButton* Button) {
        // click() does nothing on a disabled button, and the wait below would then end at once as
        // if the request had succeeded.
        ASSERT_TRUE(Button->isEnabled()) << S(Button->text());
        Button->click();
        ASSERT_TRUE(WaitFor([&] { return !Form().Busy(); })) << "no final reply";
    }

    void ConnectAndRead() {
        Press(Form().btnConnect);
        // Checks the form's state as well as the end of the request, because a failed connect also
        // ends with a final reply.
        ASSERT_TRUE(Form().Connected()) << LastLog();
        Press(Form().btnRead);
        ASSERT_TRUE(Form().HasSelection()) << LastLog();
    }

    // A short search per sheet keeps the runs quick.
    void Nest() {
        // Field 6 is the time limit in seconds. Changing it also clears a result that is on
        // display, so calling Nest a second time starts from an empty result.
        Form().Field(6)->setText(QStringLiteral("1"));
        Press(Form().StartButton());
        ASSERT_FALSE(Form().Result().Placements.empty()) << LastLog();
    }

    // Declared first and so destroyed last, after the window and the host that use files in it.
    uitest::TTempDir FDir;
    std::unique_ptr<TDrawHost> FHost;
    std::unique_ptr<TfrmMain> FForm;
    std::string FDrawingPath, FSavePath;
};

TEST_F(MainFormTest, StartStateHasOneLogLineAndOnlyConnectEnabled) {
    Open(SmallDrawingBody());
    const QStringList Lines = Form().LogLines();
    ASSERT_EQ(Lines.size(), 1);
    // Checks the shape of the time and the two spaces after it, on which the substr(10) calls in
    // this file depend.
    EXPECT_TRUE(std::regex_match(S(Lines[0]), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]  .*")));
    EXPECT_EQ(S(Lines[0]).substr(10), ReadyMessage);
    EXPECT_EQ(S(Form().StatusText()), ReadyMessage);
    EXPECT_EQ(S(Form().windowTitle()), "Tessarant - Ordavin Yazılım");

    EXPECT_TRUE(Form().btnConnect->isEnabled());
    EXPECT_TRUE(Form().chkStartCorel->isEnabled());
    EXPECT_TRUE(Form().chkStartCorel->isChecked());
    EXPECT_FALSE(Form().btnRead->isEnabled());
    EXPECT_FALSE(Form().StartButton()->isEnabled());
    EXPECT_FALSE(Form().btnCopy->isEnabled());
    EXPECT_FALSE(Form().CancelButton()->isEnabled());
    EXPECT_FALSE(Form().btnReport->isEnabled());
    EXPECT_TRUE(Form().AllowInsideHolesBox()->isEnabled());
    EXPECT_TRUE(Form().AllowInsideHolesBox()->isChecked());
    EXPECT_TRUE(Form().ImproveBox()->isEnabled());
    EXPECT_TRUE(Form().ImproveBox()->isChecked());
    for (int I = 0; I < SettingsFieldCount; ++I) EXPECT_TRUE(Form().Field(I)->isEnabled()) << I;
    EXPECT_FALSE(Form().ElapsedTimer()->isActive());
    // isHidden() asks about the widget's own flag. isVisible() would also be false if only a
    // parent were hidden.
    EXPECT_TRUE(Form().Progress()->isHidden());
    EXPECT_NE(Form().cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(S(Form().lblDocument->text()), NoSelectionText);
    EXPECT_EQ(Form().lvShapes->rowCount(), 0);
    EXPECT_EQ(Form().Result().TotalCount, 0);
}

TEST_F(MainFormTest, DesignedTextsPositionsAndDefaults) {
    Open(SmallDrawingBody());
    // The tolerance is the one default with a decimal part, so its expected text depends on the
    // user's separator: "0,1" or "0.1".
    const char Sep = UserDecimalSeparator();
    const std::string Defaults[SettingsFieldCount] = {"1000", "2000", "9", "9", "90", "10", "30",
                                                      std::string("0") + Sep + "1"};
    for (int I = 0; I < SettingsFieldCount; ++I) {
        EXPECT_EQ(S(Form().Field(I)->text()), Defaults[I]) << I;
        // Two columns 116 apart and rows 50 apart, with the edit box 20 below the top of its row.
        // Field 3 is in column 1 and row 1, so it stands at x = 128 and y = 198. Field 7 ends at y
        // = 322, just above the first check box at 326.
        const QRect Expected(12 + 116 * (I % 2), 128 + 50 * (I / 2) + 20, 108, 24);
        EXPECT_EQ(Form().Field(I)->geometry(), Expected) << I;
    }
    EXPECT_EQ(S(Form().Field(2)->toolTip()),
              "Takım çapı dahil nihai parça mesafesi. Örnek: 4 mm takım + 9 mm boşluk = 13 mm.");
    EXPECT_EQ(S(Form().Field(5)->toolTip()), "Yedek tarama adımı. 0 mm temas adaylarıyla arama yapar.");
    EXPECT_TRUE(Form().Field(0)->toolTip().isEmpty());

    struct TButtonCase {
        // The common base of push buttons and check boxes, which lets one table cover both.
        QAbstractButton* Button;
        QRect Geometry;
        const char* Caption;
    };
    const TButtonCase Buttons[] = {
        {Form().btnConnect, QRect(12, 12, 224, 34), "CorelDRAW’a Bağlan"},
        {Form().chkStartCorel, QRect(12, 54, 224, 24), "CorelDRAW kapalıysa başlat"},
        {Form().btnRead, QRect(12, 86, 224, 34), "Seçili Nesneleri Al"},
        {Form().AllowInsideHolesBox(), QRect(12, 326, 224, 26), "Delik içine yerleştir"},
        {Form().ImproveBox(), QRect(12, 352, 224, 26), "Kalan süreyle yerleşimi iyileştir"},
        {Form().StartButton(), QRect(12, 384, 224, 36), "Nesting Başlat"},
        {Form().btnCopy, QRect(12, 428, 224, 36), "Nesting Sonucunu Corel’e Aktar"},
        {Form().CancelButton(), QRect(12, 472, 224, 30), "İptal"},
        {Form().btnReport, QRect(12, 510, 224, 30), "Rapor…"},
    };
    for (const TButtonCase& C : Buttons) {
        EXPECT_EQ(C.Button->geometry(), C.Geometry) << C.Caption;
        // Captions are compared byte for byte, including the typographic apostrophe and the
        // ellipsis character.
        EXPECT_EQ(S(C.Button->text()), C.Caption);
    }
    EXPECT_EQ(Form().pnlHeader->height(), 88);
    EXPECT_EQ(Form().pnlActions->width(), 248);
    EXPECT_EQ(Form().lvShapes->height(), 120);
    EXPECT_EQ(Form().lvShapes->columnCount(), 10);
    EXPECT_EQ(S(Form().lvShapes->horizontalHeaderItem(8)->text()), "Açı (°)");
    EXPECT_EQ(S(Form().lvShapes->horizontalHeaderItem(9)->text()), "Adet");
    EXPECT_EQ(Form().lvShapes->columnWidth(1), 130);
    EXPECT_EQ(Form().memoLog->height(), 140);
    EXPECT_TRUE(Form().memoLog->isReadOnly());
}

// Follows one job through the four requests and checks after each of them which buttons are
// enabled, so a step that enables a button too early is caught at that point.
TEST_F(MainFormTest, WholeRunConnectReadNestExport) {
    Open(SmallDrawingBody());
    Press(Form().btnConnect);
    // The start message, the version, then the worker's own message.
    const QStringList Lines = Form().LogLines();
    // Four lines: the ready message from the start and the three that connecting adds. The fixed
    // positions passed to LogAt below depend on this.
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_EQ(LogAt(1), "CorelDRAW bağlantısı kuruluyor…");
    EXPECT_EQ(LogAt(2).rfind(VersionPrefix, 0), 0u) << LogAt(2);
    // Something must follow the prefix, so an empty version text fails.
    EXPECT_GT(LogAt(2).size(), std::string(VersionPrefix).size());
    EXPECT_EQ(LogAt(3), ConnectedMessage);
    EXPECT_EQ(S(Form().StatusText()), ConnectedMessage);
    EXPECT_EQ(Form().lvShapes->rowCount(), 0);
    EXPECT_EQ(S(Form().lblDocument->text()), NoSelectionText);
    EXPECT_TRUE(Form().btnRead->isEnabled());
    EXPECT_FALSE(Form().StartButton()->isEnabled());

    Press(Form().btnRead);
    EXPECT_EQ(LastLog(), "3 nesne okundu.");
    ASSERT_EQ(Form().lvShapes->rowCount(), 3);
    // Row 1, column 1 is the name of the second shape, which shows that the list keeps the
    // drawing's order.
    EXPECT_EQ(S(Form().lvShapes->item(1, 1)->text()), "frame");
    EXPECT_EQ(S(Form().lvShapes->item(0, 3)->text()), "Parçalar");
    EXPECT_EQ(S(Form().lvShapes->item(0, 6)->text()), "40");  // width in mm
    EXPECT_EQ(S(Form().lvShapes->item(0, 7)->text()), "30");
    EXPECT_NE(S(Form().lblDocument->text()).find(" / Sayfa 1 / 3 nesne"), std::string::npos)
        << S(Form().lblDocument->text());
    EXPECT_TRUE(Form().StartButton()->isEnabled());
    EXPECT_FALSE(Form().btnCopy->isEnabled());

    Nest();
    EXPECT_EQ(Form().Result().TotalCount, 3);
    EXPECT_EQ(NestSummaryLog().rfind("3 / 3 parça 1 levhaya yerleşti.", 0), 0u) << LastLog();
    EXPECT_EQ(LastLog().rfind("Levha doluluğu: ", 0), 0u) << LastLog();
    // 2000 is the default sheet height, which this test leaves unchanged.
    EXPECT_NE(LastLog().find(" / 2000 mm."), std::string::npos) << LastLog();
    EXPECT_TRUE(Form().btnCopy->isEnabled());
    EXPECT_TRUE(Form().StartButton()->isEnabled());
    EXPECT_FALSE(Form().ElapsedTimer()->isActive());
    EXPECT_TRUE(Form().Progress()->isHidden());

    Press(Form().btnCopy);
    const QStringList After = Form().LogLines();
    // The export logs two lines, the summary and then the saved path, so the summary is the last
    // but one.
    const std::string ExportLine = S(After[After.size() - 2]).substr(10);
    EXPECT_EQ(ExportLine.rfind("3 vektör kopyası 1 levhayla ", 0), 0u) << ExportLine;
    EXPECT_EQ(LastLog(), "Çizim kaydedildi: " + FSavePath);
    EXPECT_TRUE(std::filesystem::exists(FSavePath));
    // The export keeps the list and the result.
    EXPECT_EQ(Form().lvShapes->rowCount(), 3);
    EXPECT_EQ(Form().Result().Placements.size(), 3u);
}

// A result belongs to the settings it was computed with. Once a field or a check box changes,
// exporting must be impossible until the next nest, while starting one stays possible.
TEST_F(MainFormTest, EditingASettingClearsTheResult) {
    Open(SmallDrawingBody());
    ConnectAndRead();
    Nest();
    ASSERT_TRUE(Form().btnCopy->isEnabled());
    Form().Field(3)->setText(QStringLiteral("8"));
    EXPECT_EQ(Form().Result().TotalCount, 0);
    EXPECT_TRUE(Form().Result().Placements.empty());
    EXPECT_FALSE(Form().btnCopy->isEnabled());
    EXPECT_TRUE(Form().StartButton()->isEnabled());

    Nest();
    // click() emits the clicked signal as a user's click does, which setChecked() would not.
    Form().AllowInsideHolesBox()->click();
    EXPECT_EQ(Form().Result().TotalCount, 0);
    EXPECT_FALSE(Form().btnCopy->isEnabled());
}

TEST_F(MainFormTest, UnreadableFieldAndInvalidSettingAreLoggedAndKeepTheResult) {
    Open(SmallDrawingBody());
    ConnectAndRead();
    Nest();
    const std::size_t Placed = Form().Result().Placements.size();

    struct TCase {
        int Field;
        const char* Text;
        std::string Message;
    };
    // The first five texts do not read as usable numbers, and their messages name the field. The
    // last two do read as numbers and are refused by the range rules: a rotation step of 0.5 and a
    // sheet height of 100001.
    const TCase Cases[] = {
        {0, "abc", "Hata: Levha eni (mm): geçerli bir sayı girin."},
        {0, "", "Hata: Levha eni (mm): geçerli bir sayı girin."},
        {7, "0,1,2", "Hata: Eğri toleransı (mm): geçerli bir sayı girin."},
        {0, "inf", "Hata: Levha eni (mm): geçerli bir sayı girin."},
        {2, "nan", "Hata: Toplam aralık (mm): geçerli bir sayı girin."},
        {4, "0,5", std::string("Hata: ") + RotationStepMessage},
        {1, "100001", std::string("Hata: ") + SheetSizeMessage},
    };
    for (const TCase& C : Cases) {
        const QString Before = Form().Field(C.Field)->text();
        {
            // Typing would clear the result; the text is put in without the change event, so the test
            // sees whether pressing start leaves a shown result alone when the settings are refused.
            const QSignalBlocker Quiet(Form().Field(C.Field));
            Form().Field(C.Field)->setText(QString::fromUtf8(C.Text));
        }
        const int LinesBefore = Form().LogLines().size();
        Form().StartButton()->click();
        // No waiting here: the settings are read inside the click, so a refusal must be complete
        // when click() returns.
        EXPECT_FALSE(Form().Busy());
        // Exactly one line more, so the refusal is logged once and no message about a started nest
        // precedes it.
        EXPECT_EQ(Form().LogLines().size(), LinesBefore + 1);
        EXPECT_EQ(LastLog(), C.Message) << C.Text;
        EXPECT_EQ(S(Form().StatusText()), C.Message);
        EXPECT_EQ(Form().Result().Placements.size(), Placed) << C.Text;
        EXPECT_TRUE(Form().btnCopy->isEnabled());
        EXPECT_TRUE(Form().StartButton()->isEnabled());
        // Restoring the text needs the signals blocked too, otherwise it would clear the result
        // that the next case expects to find.
        const QSignalBlocker Quiet(Form().Field(C.Field));
        Form().Field(C.Field)->setText(Before);
    }
}

TEST_F(MainFormTest, SettingsAreReadWithCommaOrPoint) {
    Open(SmallDrawingBody());
    struct TCase {
        int Field;
        const char* Text;
        double Value;
    };
    // Covers both separators, spaces around the number, a missing integer part, a plus sign and an
    // exponent. "1.5e3" in field 1 must read as 1500.
    const TCase Cases[] = {
        {3, "0,5", 0.5}, {3, "0.5", 0.5}, {3, "  0,5 ", 0.5}, {0, "1200", 1200.0},
        {7, "0", 0.0},   {5, ",5", 0.5},  {2, "+4", 4.0},     {1, "1.5e3", 1500.0},
    };
    for (const TCase& C : Cases) {
        const QString Before = Form().Field(C.Field)->text();
        Form().Field(C.Field)->setText(QString::fromUtf8(C.Text));
        // This local S hides the text helper S for the rest of the loop body.
        TNestSettings S = Form().ReadSettings();
        // The order has to follow the field numbers, because Read is indexed by C.Field. It also
        // documents which setting each field holds.
        const double Read[SettingsFieldCount] = {S.SheetWidth, S.SheetHeight, S.Clearance, S.BorderGap,
                                                 S.RotationStep, S.SearchStep, S.TimeLimitSeconds, S.FlattenTolerance};
        EXPECT_DOUBLE_EQ(Read[C.Field], C.Value) << C.Text;
        Form().Field(C.Field)->setText(Before);
    }
    Form().AllowInsideHolesBox()->setChecked(false);
    EXPECT_FALSE(Form().ReadSettings().AllowInsideHoles);
    // The two check boxes are changed one after the other, so a box wired to the wrong setting
    // shows up.
    EXPECT_TRUE(Form().ReadSettings().Improve);
    Form().ImproveBox()->setChecked(false);
    EXPECT_FALSE(Form().ReadSettings().Improve);
}

// Every fixed-point form the program shows rounds alike: the decimal value, half away from zero.
TEST(FieldNumbers, EveryFixedPointFormRoundsAlike) {
    struct TCase {
        double Value;
        int Decimals;
        std::string Text;
    };
    // 85.25 at one decimal is an exact tie and goes up to 85.3. The double nearest to 1.005 lies
    // slightly below it, so rounding the binary value would give 1.00, while the expected 1.01
    // follows the decimal digits. -0.04 must give "0.0" without a minus sign.
    const TCase Cases[] = {
        {85.25, 1, "85.3"}, {1.005, 2, "1.01"},  {2.5, 0, "3"},       {-2.5, 0, "-3"},        {9.995, 2, "10.00"},
        {-0.04, 1, "0.0"},  {0.125, 2, "0.13"},  {1234.5678, 3, "1234.568"}, {85.24, 1, "85.2"}, {0, 3, "0.000"},
    };
    // Derives the form without trailing zeros from the fixed one: "10.00" becomes "10." and then
    // "10". A text without a point is returned as it is, so zeros that belong to the integer part
    // stay.
    auto Trimmed = [](std::string T) {
        if (T.find('.') == std::string::npos) return T;
        while (T.back() == '0') T.pop_back();
        if (T.back() == '.') T.pop_back();
        return T == "-0" ? std::string("0") : T;
    };
    // FormatFixed is called without a separator, so a comma in its result is turned into a point
    // before the comparison.
    auto Point = [](std::string T) {
        for (char& C : T)
            if (C == ',') C = '.';
        return T;
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(FormatDecimalFixed(C.Value, C.Decimals, '.'), C.Text) << C.Value;
        EXPECT_EQ(FormatDecimalFixed(C.Value, C.Decimals, '.'), C.Text) << C.Value;
        EXPECT_EQ(Point(FormatFixed(C.Value, C.Decimals)), C.Text) << C.Value;
        EXPECT_EQ(FormatFloatPattern(C.Value, C.Decimals, '.'), Trimmed(C.Text)) << C.Value;
    }
    EXPECT_EQ(FormatDecimalFixed(85.25, 1, ','), "85,3");
}

// The window and the headless nest read the same texts as numbers, to the same values.
TEST(FieldNumbers, TheWindowAndTheHeadlessNestReadNumbersAlike) {
    const char* Texts[] = {"0,5", "0.5", " 12 ", "-2,25", "1e3", "+4", ",5", "5.", "1.5E-3", "", "abc", "1.000,5",
                           "1 000", "--1", "+-1", "5mm", "1e999", "0x10", "inf", "-inf", "+INF", "infinity", "nan",
                           "NaN", "-nan(1)", "1e", "e5", ".", "+"};
    for (const char* T : Texts) {
        // The two start values differ, so a window parser that reports success without writing its
        // result cannot pass by accident.
        double Window = -7, Headless = -8;
        const bool WindowOk = ParseFieldNumber(T, Window);
        bool HeadlessOk = true;
        try {
            // The headless parser reports failure by throwing where the window's returns false.
            // The handler turns one form into the other. An exception of a different class is not
            // caught here and fails the test.
            Headless = ParseSettingNumber(T, "x");
        } catch (const ESettingsError&) {
            HeadlessOk = false;
        }
        EXPECT_EQ(WindowOk, HeadlessOk) << T;
        if (WindowOk && HeadlessOk) {
            // Compared exactly, not within a tolerance: both readers have to arrive at the same
            // double.
            EXPECT_EQ(Window, Headless) << T;
        }
    }
}

TEST(FieldNumbers, ParseAndFormatTables) {
    struct TParse {
        const char* Text;
        bool Ok;
        double Value;
    };
    // Grouped digits such as "1.000,5" and "1 000" are refused instead of being guessed at. A
    // value too large for a double, such as "1e999", is refused like the words for infinity and
    // NaN.
    const TParse Parses[] = {
        {"0,5", true, 0.5},   {"0.5", true, 0.5},    {" 12 ", true, 12},   {"\t3\t", true, 3},
        {"-2,25", true, -2.25}, {"1e3", true, 1000}, {"", false, 0},       {"   ", false, 0},
        {"abc", false, 0},    {"1.000,5", false, 0}, {"1 000", false, 0},  {"--1", false, 0},
        {"+-1", false, 0},    {"5mm", false, 0},     {"1e999", false, 0},  {"0x10", false, 0},
        {"inf", false, 0},    {"-inf", false, 0},    {"+INF", false, 0},   {"infinity", false, 0},
        {"nan", false, 0},    {"NaN", false, 0},     {"-nan(1)", false, 0},
    };
    for (const TParse& P : Parses) {
        double V = -7;
        EXPECT_EQ(ParseFieldNumber(P.Text, V), P.Ok) << P.Text;
        // The value is compared only after a successful read, so the table makes no promise about
        // what V holds after a refusal.
        if (P.Ok) {
            EXPECT_DOUBLE_EQ(V, P.Value) << P.Text;
        }
    }

    struct TFormat {
        double Value;
        int Decimals;
        char Separator;
        const char* Text;
    };
    // The second column is the largest number of decimals, not a fixed one. 12.3456 at three gives
    // "12,346", and 1.999 at two rounds to 2.00 and is shown as "2". -0.0001 rounds to zero and
    // loses its sign, and 100000 keeps its zeros.
    const TFormat Formats[] = {
        {0.1, 2, ',', "0,1"},    {0.1, 2, '.', "0.1"},  {1000, 2, ',', "1000"}, {2.345, 3, '.', "2.345"},
        {12.3456, 3, ',', "12,346"}, {1.999, 2, '.', "2"}, {-0.0001, 3, '.', "0"}, {-1.5, 2, '.', "-1.5"},
        {100000, 2, '.', "100000"}, {0.005, 3, ',', "0,005"},
    };
    for (const TFormat& F : Formats) EXPECT_EQ(FormatFloatPattern(F.Value, F.Decimals, F.Separator), F.Text) << F.Value;
}

TEST_F(MainFormTest, StatusLineWhileNestingCloseRefusedAndCancel) {
    // The window's clock in milliseconds. Only differences from the start of the nest are shown,
    // so the initial value does not matter.
    std::atomic<std::uint64_t> Now{5000000};
    Open(LargeDrawingBody(), [&Now] { return Now.load(); });
    ConnectAndRead();
    // A limit of one hour and 80 parts keep the run from ending by itself before the cancel below.
    Form().Field(6)->setText(QStringLiteral("3600"));
    Form().Field(5)->setText(QStringLiteral("0,5"));

    // No events run from the start until the cancel below, so the worker's own progress reports
    // cannot interleave with the ones this test hands in.
    Form().StartButton()->click();
    ASSERT_TRUE(Form().Busy()) << LastLog();
    EXPECT_EQ(LastLog(), "Eğriler alınıyor ve kontur nesting hesaplanıyor…");
    EXPECT_EQ(Form().cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(Form().CancelButton()->isEnabled());
    EXPECT_TRUE(Form().ElapsedTimer()->isActive());
    EXPECT_FALSE(Form().Progress()->isHidden());
    for (QPushButton* B : {Form().btnConnect, Form().btnRead, Form().StartButton(), Form().btnCopy})
        EXPECT_FALSE(B->isEnabled()) << S(B->text());
    for (int I = 0; I < SettingsFieldCount; ++I) EXPECT_FALSE(Form().Field(I)->isEnabled());
    EXPECT_FALSE(Form().AllowInsideHolesBox()->isEnabled());
    EXPECT_FALSE(Form().ImproveBox()->isEnabled());

    // 7000 ms after the start, shown as 00:07.
    Now += 7000;
    TCorelReply Progress;
    Progress.IsProgress = true;
    Progress.ProgressDone = 3;
    Progress.ProgressTotal = 12;
    // Hands the reply straight to the form instead of going through the worker and the event
    // queue. It carries counts but no text, so the stage shown since the start stays in front of
    // them.
    Form().HandleReply(Progress);
    EXPECT_EQ(S(Form().StatusText()), "Geometri okunuyor | Geçen: 00:07 | Denenen: 3 / 12");

    // A stage report replaces the stage and hides the counters until the next count.
    TCorelReply Stage;
    Stage.IsProgress = true;
    Stage.MessageText = "Yerleşim iyileştiriliyor";
    // 67 seconds since the start by now, shown as 01:07.
    Now += 60000;
    Form().HandleReply(Stage);
    EXPECT_EQ(S(Form().StatusText()), "Yerleşim iyileştiriliyor | Geçen: 01:07");
    // One hour more gives 61:07: the minutes go on past 59 and there is no hours part.
    Now += 3600000;
    // Called by hand because no events run here, so the timer itself cannot fire.
    Form().ElapsedTick();
    EXPECT_EQ(S(Form().StatusText()), "Yerleşim iyileştiriliyor | Geçen: 61:07");

    // The improvement's report of its best layout so far, as the worker words it.
    TNestImproveStatus Best;
    // In strip mode the report gives the used length. 1234.56 is shown as 1234,6, and 81.25
    // percent, an exact tie, as 81,3.
    Best.StripMode = true;
    Best.UsedLength = 1234.56;
    Best.UsagePercent = 81.25;
    TCorelReply Report;
    Report.IsProgress = true;
    Report.MessageText = ImproveStatusText(Best, ',');
    Form().HandleReply(Report);
    EXPECT_EQ(S(Form().StatusText()),
              "Yerleşim iyileştiriliyor | En iyi boy: 1234,6 mm, doluluk: %81,3 | Geçen: 61:07");
    // Outside strip mode the text gives the number of placed parts instead of a length. The
    // separator is now a point, to show that it comes from the argument.
    Best.StripMode = false;
    Best.Placed = 17;
    Best.Total = 20;
    EXPECT_EQ(ImproveStatusText(Best, '.'), "Yerleşim iyileştiriliyor | Yerleşen: 17 / 20, doluluk: %81.3");

    // close() returns false when the window refuses its close event.
    EXPECT_FALSE(Form().close());
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(LastLog(), BusyCloseMessage);

    Form().CancelButton()->click();
    EXPECT_EQ(LastLog(), CancelRequestedMessage);
    // The first wait since the start, so replies the worker has queued meanwhile are handled here,
    // together with the final one.
    ASSERT_TRUE(WaitFor([&] { return !Form().Busy(); }));
    EXPECT_EQ(LastLog().rfind(ErrorPrefix, 0), 0u) << LastLog();
    EXPECT_NE(LastLog().find("iptal"), std::string::npos) << LastLog();
    // A cancelled nest also drops the list and the selection. The user has to read the shapes
    // again, which is why the read button is enabled while start is not.
    EXPECT_EQ(Form().lvShapes->rowCount(), 0);
    EXPECT_EQ(S(Form().lblDocument->text()), NoSelectionText);
    EXPECT_EQ(Form().Result().TotalCount, 0);
    EXPECT_FALSE(Form().HasSelection());
    EXPECT_FALSE(Form().StartButton()->isEnabled());
    EXPECT_TRUE(Form().btnRead->isEnabled());
    EXPECT_FALSE(Form().CancelButton()->isEnabled());
    EXPECT_FALSE(Form().ElapsedTimer()->isActive());
    EXPECT_NE(Form().cursor().shape(), Qt::BusyCursor);

    // The same call that was refused while busy now succeeds.
    EXPECT_TRUE(Form().close());
}

// The reply carries both a stage text and counts, so neither may reach the status line while no
// nest is running.
TEST_F(MainFormTest, ProgressRepliesOutsideANestingRunAreIgnored) {
    Open(SmallDrawingBody());
    TCorelReply Progress;
    Progress.IsProgress = true;
    Progress.MessageText = "Yerleşim iyileştiriliyor";
    Progress.ProgressDone = 1;
    Progress.ProgressTotal = 2;
    Form().HandleReply(Progress);
    EXPECT_EQ(S(Form().StatusText()), ReadyMessage);
    EXPECT_EQ(Form().LogLines().size(), 1);
    EXPECT_FALSE(Form().btnRead->isEnabled());
}

TEST_F(MainFormTest, FailedExportClearsTheListAndTheResult) {
    Open(SmallDrawingBody());
    ConnectAndRead();
    Nest();
    // Makes the host fail when a layer is created on a page, so the export breaks off after a nest
    // that worked.
    TDrawHostFailure Failure;
    Failure.ClassName = "Page";
    Failure.Member = "CreateLayer";
    Failure.Text = "Katman oluşturulamadı.";
    FHost->AddFailure(Failure);
    Press(Form().btnCopy);
    EXPECT_EQ(LastLog().rfind(ErrorPrefix, 0), 0u) << LastLog();
    // 0x80004005 is E_FAIL, the general COM failure code. The log line has to carry it beside the
    // host's text.
    EXPECT_NE(LastLog().find("(COM 0x80004005)"), std::string::npos) << LastLog();
    EXPECT_EQ(Form().lvShapes->rowCount(), 0);
    EXPECT_EQ(S(Form().lblDocument->text()), NoSelectionText);
    EXPECT_EQ(Form().Result().TotalCount, 0);
    EXPECT_FALSE(Form().StartButton()->isEnabled());
    EXPECT_FALSE(Form().btnCopy->isEnabled());
    // The connection survives the failed export, so the user can read the selection again without
    // connecting first.
    EXPECT_TRUE(Form().btnRead->isEnabled());
}

TEST_F(MainFormTest, ConnectWithoutAHostFails) {
    FHost->Revoke();
    ComRuntime().Reset();
    Open(SmallDrawingBody());
    // Done a second time because Open has just used the host to open the drawing. Connecting has
    // to find an empty runtime.
    FHost->Revoke();
    ComRuntime().Reset();
    // With the box ticked the form may start a host by itself, and the connect would then not have
    // to fail.
    Form().chkStartCorel->setChecked(false);
    Press(Form().btnConnect);
    EXPECT_EQ(LastLog().rfind(ErrorPrefix, 0), 0u) << LastLog();
    EXPECT_FALSE(Form().Connected());
    EXPECT_FALSE(Form().btnRead->isEnabled());
    EXPECT_TRUE(Form().btnConnect->isEnabled());
}

TEST_F(MainFormTest, WorkerThatCannotStartLeavesOnlyClosing) {
    // The factory's result type has to be written out. The body only throws, so the compiler would
    // otherwise deduce void, which does not convert to the factory type.
    FForm = std::make_unique<TfrmMain>(
        [](TCorelCompletedEvent, IMainThreadQueue&) -> std::unique_ptr<TCorelWorker> {
            throw Exception("Thread creation error: no resources");
        });
    ASSERT_EQ(Form().LogLines().size(), 1);
    EXPECT_EQ(LastLog(), "Başlatma hatası: Thread creation error: no resources");
    EXPECT_FALSE(Form().HasWorker());
    for (QPushButton* B : {Form().btnConnect, Form().btnRead, Form().StartButton(), Form().btnCopy,
                           Form().CancelButton()})
        EXPECT_FALSE(B->isEnabled()) << S(B->text());
    // Without a worker the command has to be dropped silently: the form does not become busy and
    // logs nothing more.
    Form().RunCommand(ccConnect);
    EXPECT_FALSE(Form().Busy());
    EXPECT_EQ(Form().LogLines().size(), 1);
    EXPECT_TRUE(Form().close());
}

// The wheel goes to the window as a global position, and the return value tells whether the
// preview used it. Both ways are tried over the log: the direct call and a real wheel event.
TEST_F(MainFormTest, WheelZoomsOnlyOverThePreview) {
    Open(SmallDrawingBody());
    TNestPreview* Preview = Form().Preview();
    const QPoint OverLog = Form().memoLog->mapToGlobal(QPoint(10, 10));
    EXPECT_FALSE(Form().FormMouseWheel(120, OverLog));
    QWheelEvent LogWheel(QPointF(10, 10), QPointF(OverLog), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    // Sent to the viewport, the child widget in which a scroll area receives its mouse and wheel
    // input.
    QApplication::sendEvent(Form().memoLog->viewport(), &LogWheel);
    EXPECT_DOUBLE_EQ(Preview->Zoom(), 1.0);

    const QPoint OverPreview = Preview->mapToGlobal(QPoint(Preview->width() / 2, Preview->height() / 2));
    EXPECT_TRUE(Form().FormMouseWheel(120, OverPreview));
    // 120 is one notch of an ordinary wheel, and one notch multiplies the zoom by 1.15.
    EXPECT_DOUBLE_EQ(Preview->Zoom(), 1.15);
    // Storing a result (here: clearing it) returns to the fitted view.
    Form().SetResult(TNestResult());
    EXPECT_DOUBLE_EQ(Preview->Zoom(), 1.0);
}

TEST(DrawingFiles, SampleIsTheFirstDrawingByNameWithoutHostOutputs) {
    uitest::TTempDir Empty, Dir;
    uitest::WriteTextFile(Dir.File("b.svg"), uitest::SvgDrawing(""));
    // Comes before b.svg by name, so it would be chosen if host outputs were not left out.
    uitest::WriteTextFile(Dir.File("a.nested.svg"), uitest::SvgDrawing(""));
    uitest::WriteTextFile(Dir.File("a.txt"), "x");
    uitest::WriteTextFile(Dir.File("c.svg"), uitest::SvgDrawing(""));
    // The empty folder and the missing one are passed over without an error, and the search ends
    // in the third folder.
    EXPECT_EQ(FindSampleDrawing({Empty.Path(), Dir.Path() + "/missing", Dir.Path()}), Dir.File("b.svg"));
    EXPECT_EQ(FindSampleDrawing({Empty.Path()}), "");
    const std::vector<std::string> Folders = SampleFolders("/opt/tess/bin");
    ASSERT_GE(Folders.size(), 2u);
    // The folder beside the program comes first, then the one beside the program's parent folder:
    // from /opt/tess/bin the second is /opt/tess/samples.
    EXPECT_EQ(Folders[0], "/opt/tess/bin/samples");
    EXPECT_EQ(Folders[1], "/opt/tess/samples");
}

TEST(DrawingFiles, OpenSelectsTheFirstPageAndReportsRefusedFiles) {
    ComRuntime().Reset();
    uitest::TTempDir Dir;
    uitest::WriteTextFile(Dir.File("one.svg"), uitest::SvgDrawing(SmallDrawingBody()));
    uitest::WriteTextFile(Dir.File("bad.svg"), "<svg");
    uitest::WriteTextFile(Dir.File("two.svg"), uitest::SvgDrawing("<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\"/>"));
    TDrawHost Host;
    // The file that cannot be read stands in the middle, so the third one opens only if the loop
    // goes on after a failure.
    const TOpenedDrawings Opened = OpenDrawings(Host, {Dir.File("one.svg"), Dir.File("bad.svg"), Dir.File("two.svg")});
    EXPECT_EQ(Opened.OpenedCount, 2);
    // One line for each file in the order given, whether it opened or not.
    ASSERT_EQ(Opened.LogLines.size(), 3u);
    EXPECT_EQ(Opened.LogLines[0], "Çizim açıldı: " + Dir.File("one.svg") + " (3 nesne seçili). Aktarım " +
                                      Dir.File("one.nested.svg") + " dosyasına yazılır.");
    EXPECT_EQ(Opened.LogLines[1].rfind("Çizim açılamadı: " + Dir.File("bad.svg") + ": ", 0), 0u) << Opened.LogLines[1];
    // The window exports a single document, so the save path is that of the first drawing, not of
    // the last one opened.
    EXPECT_EQ(Opened.SavePath, Dir.File("one.nested.svg"));
    // The first drawing is the active one, with its three shapes selected.
    const TVariant Active = Host.Application().Get("ActiveDocument");
    EXPECT_EQ(Host.SavePathOf(Active), Dir.File("one.nested.svg"));
    EXPECT_EQ(Active.Get("SelectionRange").Get("Count").AsInteger(), 3);
    ComRuntime().Reset();
}

// The window program ends with the event loop's exit code.
TEST(WindowProgram, ReturnsTheEventLoopsExitCode) {
    uitest::EnsureApplication();
    ComRuntime().Reset();
    uitest::TTempDir Dir;
    const std::string Path = Dir.File("parts.svg");
    uitest::WriteTextFile(Path, uitest::SvgDrawing(SmallDrawingBody()));
    // Queued before the event loop exists. It fires once RunMainWindow has started the loop, and 3
    // cannot be confused with a normal exit.
    QTimer::singleShot(0, [] { QApplication::exit(3); });
    std::string Program = "tessarant";
    // Follows the form of main's arguments: modifiable characters and a null pointer after the
    // last one.
    char* Argv[] = {Program.data(), const_cast<char*>(Path.c_str()), nullptr};
    EXPECT_EQ(RunMainWindow(2, Argv), 3);
    ComRuntime().Reset();
}

// The window program as started from the command line: the drawing named there is open in the host
// with its shapes selected, the host is found by connecting, and closing the window ends the loop.
TEST(WindowProgram, OpensTheNamedDrawingAndEndsWhenTheWindowCloses) {
    uitest::EnsureApplication();
    ComRuntime().Reset();
    uitest::TTempDir Dir;
    const std::string Path = Dir.File("parts.svg");
    uitest::WriteTextFile(Path, uitest::SvgDrawing(SmallDrawingBody()));

    std::vector<std::string> Seen;
    int Rows = -1;
    // Runs inside RunMainWindow's event loop. It captures this test's variables by reference,
    // which works because RunMainWindow returns only after the loop has ended.
    QTimer::singleShot(0, [&] {
        TfrmMain* Form = nullptr;
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* F = qobject_cast<TfrmMain*>(W)) Form = F;
        // Without a window nothing would end the loop, so it is ended here. Seen stays empty and
        // the size check below reports the problem.
        if (!Form) {
            QApplication::quit();
            return;
        }
        // Collected before the first click, so the only lines are the ready message and the one
        // for the opened drawing.
        for (const QString& Line : Form->LogLines()) Seen.push_back(S(Line).substr(10));
        Form->btnConnect->click();
        // Waits for the reply from inside the timer's callback. Read is pressed only if connecting
        // enabled it.
        if (WaitFor([&] { return !Form->Busy(); }) && Form->btnRead->isEnabled()) {
            Form->btnRead->click();
            WaitFor([&] { return !Form->Busy(); });
        }
        // Taken before the window is closed. The value -1 would mean that this point was not
        // reached.
        Rows = Form->lvShapes->rowCount();
        Form->close();
    });
    std::string Program = "tessarant";
    char* Argv[] = {Program.data(), const_cast<char*>(Path.c_str()), nullptr};
    EXPECT_EQ(RunMainWindow(2, Argv), 0);
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Seen[0], ReadyMessage);
    EXPECT_EQ(Seen[1], "Çizim açıldı: " + Path + " (3 nesne seçili). Aktarım " + Dir.File("parts.nested.svg") +
                           " dosyasına yazılır.");
    EXPECT_EQ(Rows, 3);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("parts.nested.svg")));  // nothing written before an export
    ComRuntime().Reset();
}

// The whole run on the sample drawing; with TESSARANT_WINDOW_SHOT set, the window is saved there as
// an image afterwards.
TEST_F(MainFormTest, SampleDrawingRunsToTheEnd) {
    const std::string Sample = FindSampleDrawing({std::string(TESSARANT_SOURCE_DIR) + "/samples"});
    ASSERT_FALSE(Sample.empty());
    uitest::TTempDir Copy;
    const std::string Path = Copy.File(std::filesystem::path(Sample).filename().string());
    // The export is saved beside the drawing it came from, so the run works on a copy and the
    // samples folder stays as it is.
    std::filesystem::copy_file(Sample, Path);
    const TOpenedDrawings Opened = OpenDrawings(*FHost, {Path});
    ASSERT_EQ(Opened.OpenedCount, 1);
    FForm = std::make_unique<TfrmMain>();
    FForm->SetSavedDrawingPath(Opened.SavePath);
    // Open() is not used in this test, so the lines about the opened drawing are put into the log
    // here.
    for (const std::string& Line : Opened.LogLines) FForm->Log(Line);
    FForm->show();
    ConnectAndRead();
    // Sheets about the size of the drawing, so that the parts are large enough to see in the image.
    Form().Field(0)->setText(QStringLiteral("400"));
    Form().Field(1)->setText(QStringLiteral("300"));
    Form().Field(6)->setText(QStringLiteral("5"));
    Press(Form().StartButton());
    ASSERT_FALSE(Form().Result().Placements.empty()) << LastLog();
    Press(Form().btnCopy);
    EXPECT_EQ(LastLog(), "Çizim kaydedildi: " + Opened.SavePath);
    EXPECT_TRUE(std::filesystem::exists(Opened.SavePath));

    if (const char* Shot = std::getenv("TESSARANT_WINDOW_SHOT")) {
        // Lets pending layout and paint events run before the window is drawn into the image.
        QCoreApplication::processEvents();
        EXPECT_TRUE(Form().grab().save(QString::fromLocal8Bit(Shot)));
    }
}

// The status line while the improvement runs on the sample drawing shows its best length so far;
// with TESSARANT_IMPROVE_SHOT set, the window is saved there as an image at that moment.
TEST_F(MainFormTest, StatusLineShowsTheImprovementsBestSoFar) {
    const std::string Sample = FindSampleDrawing({std::string(TESSARANT_SOURCE_DIR) + "/samples"});
    ASSERT_FALSE(Sample.empty());
    uitest::TTempDir Copy;
    const std::string Path = Copy.File(std::filesystem::path(Sample).filename().string());
    std::filesystem::copy_file(Sample, Path);
    const TOpenedDrawings Opened = OpenDrawings(*FHost, {Path});
    ASSERT_EQ(Opened.OpenedCount, 1);
    FForm = std::make_unique<TfrmMain>();
    FForm->SetSavedDrawingPath(Opened.SavePath);
    FForm->show();
    ConnectAndRead();
    Form().Field(0)->setText(QStringLiteral("400"));
    Form().Field(1)->setText(QStringLiteral("300"));
    // Field 2 is the clearance between parts and field 6 the time limit in seconds. The limit has
    // to leave time for the improvement after the first layout, as the test waits for the
    // improvement's report.
    Form().Field(2)->setText(QStringLiteral("4"));
    Form().Field(6)->setText(QStringLiteral("4"));
    ASSERT_TRUE(Form().ImproveBox()->isChecked());
    // Press would wait for the end of the run, and the status text wanted here exists only while
    // the run lasts.
    Form().StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return S(Form().StatusText()).find("En iyi boy") != std::string::npos; }))
        << S(Form().StatusText());
    EXPECT_EQ(S(Form().StatusText()).rfind("Yerleşim iyileştiriliyor | En iyi boy: ", 0), 0u) << S(Form().StatusText());
    if (const char* Shot = std::getenv("TESSARANT_IMPROVE_SHOT")) {
        EXPECT_TRUE(Form().grab().save(QString::fromLocal8Bit(Shot)));
    }
    // The run has to end before TearDown destroys the window, and the result can be checked only
    // then.
    ASSERT_TRUE(WaitFor([&] { return !Form().Busy(); }));
    ASSERT_FALSE(Form().Result().Placements.empty()) << LastLog();
    EXPECT_TRUE(Form().Result().Unplaced.empty());
    // The result carries the settings it was made with, so this shows that the option reached the
    // worker.
    EXPECT_TRUE(Form().Result().Settings.Improve);
}

// At its minimum size the window keeps every control reachable: the actions scroll, and each one can
// be brought fully into view inside the window.
TEST_F(MainFormTest, AtTheMinimumSizeEveryControlStaysReachable) {
    Open(SmallDrawingBody());
    // Upper bounds for the minimum size, so the window can still be made as small as 800 x 500.
    EXPECT_LE(Form().minimumWidth(), 800);
    EXPECT_LE(Form().minimumHeight(), 500);
    Form().resize(Form().minimumSize());
    QApplication::processEvents();
    ASSERT_EQ(Form().size(), Form().minimumSize());
    const QRect Window = Form().rect();
    std::vector<QWidget*> Controls = {Form().btnConnect, Form().chkStartCorel, Form().btnRead,
                                      Form().AllowInsideHolesBox(), Form().StartButton(), Form().btnCopy,
                                      Form().CancelButton(), Form().btnReport};
    // The settings fields scroll together with the buttons, so they are held to the same rule.
    for (int I = 0; I < SettingsFieldCount; ++I) Controls.push_back(Form().Field(I));
    for (QWidget* C : Controls) {
        // Margins of 0 ask for no more than the control itself to be brought into view.
        Form().scrollActions->ensureWidgetVisible(C, 0, 0);
        QApplication::processEvents();
        // In the viewport's coordinates, so a control that is partly scrolled out has an edge
        // outside the viewport's rectangle and fails contains().
        const QRect InViewport(C->mapTo(Form().scrollActions->viewport(), QPoint(0, 0)), C->size());
        EXPECT_TRUE(Form().scrollActions->viewport()->rect().contains(InViewport)) << S(C->objectName());
        // The viewport itself could reach beyond the window's edge, so the position is also
        // checked against the window.
        const QRect InWindow(C->mapTo(&Form(), QPoint(0, 0)), C->size());
        EXPECT_TRUE(Window.contains(InWindow)) << S(C->metaObject()->className());
    }
    // Checked without any scrolling: this button has to be in view at the minimum size as it is.
    // The local name Open hides the fixture's helper from here on.
    const QRect Open(Form().btnOpen->mapTo(&Form(), QPoint(0, 0)), Form().btnOpen->size());
    EXPECT_TRUE(Window.contains(Open));
    EXPECT_TRUE(Form().btnOpen->isVisible());
}

TEST_F(MainFormTest, TheOpenButtonOpensTheChosenDrawingAndNamesWhereItsExportGoes) {
    Open(SmallDrawingBody());
    EXPECT_EQ(S(Form().btnOpen->text()), "Çizim Aç…");
    EXPECT_FALSE(Form().btnOpen->isEnabled());  // nothing to open with yet
    std::vector<std::string> Asked;
    // The form opens nothing by itself. It passes the chosen path to this handler, and setting the
    // handler is what enables the button.
    Form().SetOpenDrawingHandler([&](const std::string& Path) {
        Asked.push_back(Path);
        return OpenDrawings(*FHost, {Path});
    });
    ASSERT_TRUE(Form().btnOpen->isEnabled());

    // The user cancels the dialog: nothing happens.
    Form().SetDrawingChooser([] { return std::string(); });
    const int Lines = Form().LogLines().size();
    Form().btnOpen->click();
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(Form().LogLines().size(), Lines);

    // A drawing that does not open is reported; another one opens after it.
    const std::string Bad = FDir.File("bad.svg"), Good = FDir.File("other.svg");
    uitest::WriteTextFile(Bad, "<svg");
    uitest::WriteTextFile(Good, uitest::SvgDrawing(SmallDrawingBody()));
    // Takes the name the export would normally get, so the new drawing has to be given
    // other.nested-2.svg.
    uitest::WriteTextFile(FDir.File("other.nested.svg"), "an earlier export");
    std::string Chosen = Bad;
    // Captures Chosen by reference, so changing the variable changes the answer of the next
    // dialog.
    Form().SetDrawingChooser([&] { return Chosen; });
    Form().btnOpen->click();
    EXPECT_EQ(LastLog().rfind("Çizim açılamadı: " + Bad + ": ", 0), 0u) << LastLog();
    Chosen = Good;
    Form().btnOpen->click();
    EXPECT_EQ(LastLog(), "Çizim açıldı: " + Good + " (3 nesne seçili). Aktarım " + FDir.File("other.nested-2.svg") +
                             " dosyasına yazılır.");
    // The handler saw both files in order, the refused one included, and nothing from the
    // cancelled dialog.
    EXPECT_EQ(Asked, (std::vector<std::string>{Bad, Good}));

    // The export of the new drawing goes to the free name, and the earlier export stays.
    Press(Form().btnConnect);
    Press(Form().btnRead);
    Form().Field(6)->setText(QStringLiteral("1"));
    Press(Form().StartButton());
    Press(Form().btnCopy);
    EXPECT_EQ(LastLog(), "Çizim kaydedildi: " + FDir.File("other.nested-2.svg")) << LastLog();
    EXPECT_TRUE(std::filesystem::exists(FDir.File("other.nested-2.svg")));
    std::ifstream Earlier(FDir.File("other.nested.svg"));
    std::string Text;
    std::getline(Earlier, Text);
    EXPECT_EQ(Text, "an earlier export");
}

TEST(DrawingFiles, AnEarlierExportIsNeverOverwritten) {
    ComRuntime().Reset();
    uitest::TTempDir Dir;
    uitest::WriteTextFile(Dir.File("p.svg"), uitest::SvgDrawing(SmallDrawingBody()));
    TDrawHost Host;
    const std::vector<std::string> Expected = {"p.nested.svg", "p.nested-2.svg", "p.nested-3.svg"};
    for (const std::string& Name : Expected) {
        const TOpenedDrawings Opened = OpenDrawings(Host, {Dir.File("p.svg")});
        EXPECT_EQ(Opened.SavePath, Dir.File(Name));
        // Puts a file at the path just offered, so the same drawing has to be given the next free
        // number on the following pass.
        uitest::WriteTextFile(Opened.SavePath, "taken");
    }
    // Host outputs are never taken for the sample drawing.
    uitest::TTempDir Samples;
    // The numbered form of a host output also sorts before b.svg, and has to be left out like the
    // plain form.
    uitest::WriteTextFile(Samples.File("a.nested-2.svg"), uitest::SvgDrawing(""));
    uitest::WriteTextFile(Samples.File("b.svg"), uitest::SvgDrawing(""));
    EXPECT_EQ(FindSampleDrawing({Samples.Path()}), Samples.File("b.svg"));
    ComRuntime().Reset();
}

// The drawing named on the command line does not open: the window still opens another one.
TEST(WindowProgram, AnotherDrawingOpensAfterTheNamedOneFailed) {
    uitest::EnsureApplication();
    ComRuntime().Reset();
    uitest::TTempDir Dir;
    const std::string Bad = Dir.File("broken.svg"), Good = Dir.File("parts.svg");
    // Neither element is closed, so the named drawing is refused while the window still starts.
    uitest::WriteTextFile(Bad, "<svg><g>");
    uitest::WriteTextFile(Good, uitest::SvgDrawing(SmallDrawingBody()));
    std::vector<std::string> Seen;
    int Rows = -1;
    QTimer::singleShot(0, [&] {
        TfrmMain* Form = nullptr;
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* F = qobject_cast<TfrmMain*>(W)) Form = F;
        if (!Form) {
            QApplication::quit();
            return;
        }
        // Replaces the file dialog, which would otherwise wait for a user.
        Form->SetDrawingChooser([&] { return Good; });
        // The button must be usable although the first drawing failed. If it were not, the click
        // is skipped and the log lines checked below are missing.
        if (Form->btnOpen->isEnabled()) Form->btnOpen->click();
        Form->btnConnect->click();
        if (WaitFor([&] { return !Form->Busy(); }) && Form->btnRead->isEnabled()) {
            Form->btnRead->click();
            WaitFor([&] { return !Form->Busy(); });
        }
        Rows = Form->lvShapes->rowCount();
        // Collected at the end, unlike in the test above, so lines from connecting and reading
        // follow. The checks below use only the first few positions.
        for (const QString& Line : Form->LogLines()) Seen.push_back(S(Line).substr(10));
        Form->close();
    });
    std::string Program = "tessarant";
    char* Argv[] = {Program.data(), const_cast<char*>(Bad.c_str()), nullptr};
    EXPECT_EQ(RunMainWindow(2, Argv), 0);
    ASSERT_GE(Seen.size(), 3u);
    EXPECT_EQ(Seen[1].rfind("Çizim açılamadı: " + Bad + ": ", 0), 0u) << Seen[1];
    EXPECT_EQ(Seen[2], "Çizim açıldı: " + Good + " (3 nesne seçili). Aktarım " + Dir.File("parts.nested.svg") +
                           " dosyasına yazılır.");
    EXPECT_EQ(Rows, 3);
    ComRuntime().Reset();
}

// ---------------------------------------------------------------- the "Adet" column

// The column starts at the drawing's data-copies (1 without), only its cells are editable, an edit
// clears the shown result, the nest makes that many copies of each shape and the export writes one copy
// of its source per placement.
TEST_F(MainFormTest, TheQuantityColumnSetsTheCopiesOfEachShape) {
    Open("<rect id=\"plate\" data-copies=\"3\" x=\"10\" y=\"10\" width=\"40\" height=\"30\"/>\n"
         "<path id=\"frame\" fill-rule=\"evenodd\" d=\"M 70 10 H 130 V 70 H 70 Z M 85 25 H 115 V 55 H 85 Z\"/>\n"
         "<circle id=\"disc\" cx=\"170\" cy=\"40\" r=\"15\"/>\n");
    ConnectAndRead();
    QTableWidget* List = Form().lvShapes;
    ASSERT_EQ(List->rowCount(), 3);
    // The plate's data-copies gives 3, and the other two shapes carry no such attribute and start
    // at 1.
    EXPECT_EQ(S(List->item(0, QuantityColumn)->text()), "3");
    EXPECT_EQ(S(List->item(1, QuantityColumn)->text()), "1");
    EXPECT_EQ(S(List->item(2, QuantityColumn)->text()), "1");
    EXPECT_TRUE(List->item(0, QuantityColumn)->flags() & Qt::ItemIsEditable);
    // The quantity is the last column, so this covers the columns before it.
    for (int Column = 0; Column < QuantityColumn; ++Column)
        EXPECT_FALSE(List->item(0, Column)->flags() & Qt::ItemIsEditable) << Column;

    Nest();
    // 3 plates, 1 frame and 1 disc.
    EXPECT_EQ(Form().Result().TotalCount, 5);
    // The user asks for two discs: the shown result no longer matches and goes.
    List->item(2, QuantityColumn)->setText(QStringLiteral(" 2 "));
    EXPECT_TRUE(Form().Result().Placements.empty());
    EXPECT_FALSE(Form().btnCopy->isEnabled());
    Nest();
    EXPECT_EQ(Form().Result().TotalCount, 6);
    EXPECT_EQ(Form().Result().Placements.size(), 6u);
    EXPECT_EQ(NestSummaryLog().rfind("6 / 6 parça 1 levhaya yerleşti.", 0), 0u) << LastLog();

    Press(Form().btnCopy);
    const QStringList After = Form().LogLines();
    EXPECT_EQ(S(After[After.size() - 2]).substr(10).rfind("6 vektör kopyası 1 levhayla ", 0), 0u);
    // Reads the saved file with a second host, so the check covers what was written and not what
    // the first host still holds in memory.
    TDrawHost Again;
    TVariant Doc = Again.OpenSvg(FSavePath, FDir.File("again.svg"));
    TVariant Layers = Doc.Get("ActivePage").Get("Layers");
    // Items are numbered from 1, so the count is also the number of the last layer, the one that
    // holds the export.
    TVariant Result = Layers.Get("Item", {Layers.Get("Count").AsInteger()});
    std::map<std::string, int> Copies;
    TVariant Shapes = Result.Get("Shapes");
    for (int I = 1; I <= Shapes.Get("Count").AsInteger(); ++I) ++Copies[Shapes.Get("Item", {I}).Get("Name").AsString()];
    // The six copies keep the names of their sources, and the layer has one further shape,
    // LEVHA_1.
    EXPECT_EQ(Copies, (std::map<std::string, int>{{"LEVHA_1", 1}, {"plate", 3}, {"frame", 1}, {"disc", 2}}));
}

TEST_F(MainFormTest, ABadQuantityIsLoggedWithItsRowAndKeepsTheResult) {
    Open(SmallDrawingBody());
    ConnectAndRead();
    Nest();
    const std::size_t Placed = Form().Result().Placements.size();
    QTableWidgetItem* Disc = Form().lvShapes->item(2, QuantityColumn);
    const std::string Rule = std::string(" geçersiz. ") + QuantityRuleText;
    // Zero, negative, fractional and non-numeric texts are refused, as is an empty cell. 10001 is
    // just over the limit, and the last text is too large for any built-in integer type.
    for (const char* Text : {"0", "-1", "2,5", "2.5", "abc", "", "10001", "99999999999999999999"}) {
        {
            // Put in without the change event, as a typed value that the start button then reads.
            const QSignalBlocker Quiet(Form().lvShapes);
            Disc->setText(QString::fromUtf8(Text));
        }
        const int LinesBefore = Form().LogLines().size();
        Form().StartButton()->click();
        EXPECT_FALSE(Form().Busy()) << Text;
        EXPECT_EQ(Form().LogLines().size(), LinesBefore + 1) << Text;
        // The message counts rows from 1, so table row 2 is reported as row 3, and it repeats the
        // refused text exactly as entered.
        EXPECT_EQ(LastLog(), "Hata: Adet (satır 3, \"disc\"): \"" + std::string(Text) + "\"" + Rule);
        EXPECT_EQ(Form().Result().Placements.size(), Placed) << Text;
        EXPECT_EQ(Form().lvShapes->rowCount(), 3) << Text;
    }
    // The whole job's limit counts too, before anything is sent.
    {
        const QSignalBlocker Quiet(Form().lvShapes);
        // Both values are allowed by themselves. Together with the one frame they make 9000 + 2000
        // + 1 = 11001, over the limit of 10000 for a job.
        Disc->setText(QStringLiteral("9000"));
        Form().lvShapes->item(0, QuantityColumn)->setText(QStringLiteral("2000"));
    }
    Form().StartButton()->click();
    EXPECT_FALSE(Form().Busy());
    EXPECT_EQ(LastLog(), "Hata: Toplam adet 11001; bir işte en fazla 10000 parça yerleştirilebilir.");
    EXPECT_EQ(Form().Result().Placements.size(), Placed);
}

// Copies that fit no sheet: the log has the summary and then a line per shape with its count; the status
// line keeps the summary.
TEST_F(MainFormTest, CopiesLeftOverAreLoggedPerShape) {
    Open("<rect id=\"small\" x=\"10\" y=\"10\" width=\"10\" height=\"10\"/>\n"
         "<rect id=\"big\" data-copies=\"2\" x=\"40\" y=\"10\" width=\"100\" height=\"100\"/>\n");
    ConnectAndRead();
    // On an 80 x 80 sheet the 100 x 100 shape cannot fit in any rotation, while the 10 x 10 one
    // can. Of the three copies, one is placed and two are left over.
    Form().Field(0)->setText(QStringLiteral("80"));
    Form().Field(1)->setText(QStringLiteral("80"));
    Form().Field(6)->setText(QStringLiteral("1"));
    Press(Form().StartButton());
    EXPECT_EQ(Form().Result().TotalCount, 3);
    EXPECT_EQ(Form().Result().Placements.size(), 1u);
    const QStringList Lines = Form().LogLines();
    // The nest's last three lines are the summary, the job's figures and one line for the shape
    // with copies left over. The small shape, fully placed, gets no such line.
    const std::string Summary = S(Lines[Lines.size() - 3]).substr(10);
    const std::string Job = S(Lines[Lines.size() - 2]).substr(10);
    EXPECT_EQ(Summary.rfind("1 / 3 parça 1 levhaya yerleşti. Yerleşmeyen: 2.", 0), 0u) << Summary;
    EXPECT_EQ(Job.rfind("Levha doluluğu: ", 0), 0u) << Job;
    EXPECT_EQ(LastLog(), "\"big\" (katman Parçalar): 0 / 2 adet yerleşti, 2 adet yerleşmedi.");
    // The status line keeps the summary with the job's figures beside it.
    EXPECT_EQ(S(Form().StatusText()), Summary + " " + Job);
}

// "Rapor…" after a nest: the report of the window's result where the user says, beside the drawing
// by default; a cancelled dialog writes nothing, a bad name is logged, a changed setting takes the
// result and the button away.
TEST_F(MainFormTest, TheReportButtonWritesTheLastNestsReport) {
    Open(SmallDrawingBody());
    ConnectAndRead();
    // A read selection is not enough: there is nothing to report until a nest has finished.
    EXPECT_FALSE(Form().btnReport->isEnabled());
    Nest();
    ASSERT_TRUE(Form().btnReport->isEnabled());

    std::vector<std::string> Suggested;
    // Stays empty for the first click, which is how the chooser signals a cancelled dialog.
    std::string Chosen;
    Form().SetReportPathChooser([&](const std::string& Path) {
        Suggested.push_back(Path);
        return Chosen;
    });
    const int Lines = Form().LogLines().size();
    Form().btnReport->click();  // cancelled
    EXPECT_EQ(Form().LogLines().size(), Lines);

    Chosen = FDir.File("job.txt");
    Form().btnReport->click();
    EXPECT_EQ(LastLog().rfind("Hata: Rapor dosyasının adı .pdf ile bitmelidir", 0), 0u) << LastLog();
    // The name is refused before anything is created under it.
    EXPECT_FALSE(std::filesystem::exists(Chosen));

    Chosen = FDir.File("drawing.report.pdf");
    Form().btnReport->click();
    EXPECT_EQ(LastLog(), "Rapor yazıldı: " + Chosen);
    // Three clicks so far, and the cancelled and the refused one asked for a path as well. The
    // first suggestion is the drawing's name with ".report.pdf".
    ASSERT_EQ(Suggested.size(), 3u);
    EXPECT_EQ(Suggested[0], FDir.File("drawing.report.pdf"));
    // The independent reader: one sheet, so three pages.
    const std::string Command = "pdfinfo '" + Chosen + "' | grep -c '^Pages: *3$'";
    FILE* P = popen(Command.c_str(), "r");
    ASSERT_NE(P, nullptr);
    char Count[16] = {};
    ASSERT_NE(fgets(Count, sizeof Count, P), nullptr);
    // A pipeline's exit status is that of its last command, here grep, which gives 0 when a line
    // matched.
    EXPECT_EQ(pclose(P), 0);
    EXPECT_STREQ(Count, "1\n");
    // The next report beside the drawing does not take the name of the one just written.
    Form().btnReport->click();
    EXPECT_EQ(Suggested.back(), FDir.File("drawing.report-2.pdf"));

    // Field 2 is the clearance. Changing it clears the result, and a report of a cleared result
    // must not be possible.
    Form().Field(2)->setText(QStringLiteral("5"));
    EXPECT_FALSE(Form().btnReport->isEnabled());
}

}  // namespace
}  // namespace tess
