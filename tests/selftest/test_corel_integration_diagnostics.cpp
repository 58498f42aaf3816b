/*
 * Runs the integration self-test and the selection benchmark against a drawing host, then checks
 * both the text they log and the state they leave behind. Argument lists go through
 * ParseDiagnosticsRequest, and the Integration part of the request it returns is what the two runs
 * take. The fixture binds the shared text output to its own stream, and the tests read that back
 * as lines. The automation runtime is shared by the whole process, so it is reset before and after
 * a test, and a test that needs a user's host must register one before it starts a run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "corel/uCorelConnection.h"
#include "selftest/uCorelIntegrationDiagnostics.h"
#include "headless/uHeadlessNest.h"
#include "selftest/uNestJobDiagnostics.h"
#include "nesting/uNestJobFile.h"
#include "selftest/uTextOutput.h"
#include "platform/drawhost.h"
#include "platform/registry.h"

using namespace tess;
namespace fs = std::filesystem;

namespace {

// The build must define TESSARANT_SOURCE_DIR as a string. The benchmark tests rely on this
// drawing's content: ten shapes when it is named on the command line, five when "flanges" is
// selected.
const std::string SamplePath = std::string(TESSARANT_SOURCE_DIR) + "/samples/brackets.svg";

// Splits at LF and takes the CR off the end, so "a\r\nb\r\n" gives "a" and "b" with no empty line
// after the last break. A line without its CR is reported as a failure but still returned, so the
// caller's own checks also run.
std::vector<std::string> LogLines(const std::string& Text) {
    std::vector<std::string> Out;
    std::stringstream S(Text);
    for (std::string L; std::getline(S, L);) {
        EXPECT_TRUE(!L.empty() && L.back() == '\r') << L;
        if (!L.empty() && L.back() == '\r') L.pop_back();
        Out.push_back(L);
    }
    return Out;
}

// With a start position of 0, rfind can match only at the beginning of the line, which makes it a
// starts-with test. The bool it yields adds 0 or 1.
int CountPrefix(const std::vector<std::string>& Lines, const std::string& Prefix) {
    int N = 0;
    for (const std::string& L : Lines) N += L.rfind(Prefix, 0) == 0;
    return N;
}

// A user with the desktop program running: two documents, the first one active with one of its two
// shapes selected. The run must leave exactly this behind.
class IntegrationDiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ComRuntime().Reset();
        BindTextOutput(&Log);
        // The process id and the test's name are both in the folder name, so test processes
        // running side by side do not delete each other's files.
        Dir = fs::temp_directory_path() /
              ("tessarant-integ-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override {
        // Log is a member of the fixture, so the shared output has to let go of it before the
        // fixture is destroyed.
        BindTextOutput(nullptr);
        ComRuntime().Reset();
        fs::remove_all(Dir);
    }

    // The shapes must have their names before FindShape looks one up. UserDoc is activated last
    // because a second document has been created since, and the tests need the first one to be
    // active.
    void StartUserHost() {
        User = std::make_unique<TDrawHost>();
        User->Register();
        UserDoc = User->CreateDocument();
        TVariant Layer = UserDoc.Get("ActiveLayer");
        InvokeMethod(Layer, "CreateRectangle2", {10, 10, 30, 20, 0, 0, 0, 0}).Put("Name", "user-rect");
        InvokeMethod(Layer, "CreateRectangle2", {50, 10, 30, 20, 0, 0, 0, 0}).Put("Name", "user-other");
        Layer.Call("FindShape", {"user-rect"}).Call("CreateSelection");
        OtherDoc = User->CreateDocument();
        UserDoc.Call("Activate");
    }

    // The user's documents, active document and selection are as StartUserHost left them.
    void ExpectUserStateBack() {
        TVariant App = User->Application();
        EXPECT_EQ(App.Get("Documents").Get("Count").AsInteger(), 2);
        EXPECT_EQ(App.Get("ActiveDocument").Get("Name").AsString(), UserDoc.Get("Name").AsString());
        TVariant Sel = App.Get("ActiveSelectionRange");
        // Stops here on a wrong count, because the next line reads item 1, the first item in the
        // host's numbering.
        ASSERT_EQ(Sel.Get("Count").AsInteger(), 1);
        EXPECT_EQ(Sel.Get("Item", {1}).Get("Name").AsString(), "user-rect");
        EXPECT_EQ(UserDoc.Get("ActiveLayer").Get("Shapes").Get("Count").AsInteger(), 2);
    }

    // The run the program's parameters ask for (Argv with the executable first).
    static TDiagnosticsRequest Parsed(const std::vector<std::string>& Argv) {
        // Drops Argv[0] before parsing. A refused argument list is recorded as a failure and a
        // default request is returned, since a function with a result cannot use the ASSERT
        // macros.
        const std::optional<TDiagnosticsRequest> R =
            ParseDiagnosticsRequest(std::vector<std::string>(Argv.begin() + 1, Argv.end()), "/usr/bin/");
        EXPECT_TRUE(R.has_value());
        return R.value_or(TDiagnosticsRequest());
    }

    std::ostringstream Log;
    TDiagnosticsRequest Request;
    fs::path Dir;
    // Stays null in the tests that start without a user's host.
    std::unique_ptr<TDrawHost> User;
    TVariant UserDoc, OtherDoc;
};

}  // namespace

// The five variants share one host, so anything a run leaves behind would show up in the state
// check after it or disturb the next run.
TEST_F(IntegrationDiagnosticsTest, EveryVariantPassesAndTheUsersDocumentAndSelectionComeBack) {
    struct TCase {
        const char* Switch;
        const char* ExtraCheck;  // a check only this variant makes (or, plain, the placement check)
    };
    const TCase Cases[] = {{"", "PASS: All imported parts placed"},
                           {"-hole-fixtures", "PASS: Export preserves original compound hole"},
                           {"-multi-sheet-fixtures", "PASS: Overflow spans multiple sheets"},
                           {"-rotate-fixtures", "PASS: Fixture layout rotation validated"},
                           {"-diagonal-fixtures", "PASS: Fixture layout rotation validated"}};
    StartUserHost();
    for (const TCase& C : Cases) {
        // Empties the log so that the counts below cover this variant alone.
        Log.str("");
        std::vector<std::string> Params = {"tessarant", "-corel-test", "log"};
        // The plain case has an empty switch, whose first character is the terminating zero, so no
        // fourth parameter is added.
        if (*C.Switch) Params.push_back(C.Switch);
        Request = Parsed(Params);
        ASSERT_NO_THROW(RunCorelIntegrationTest(Request.Integration)) << C.Switch << "\n" << Log.str();
        const std::vector<std::string> L = LogLines(Log.str());
        ASSERT_GE(L.size(), 3u);
        EXPECT_EQ(L.front(), "Connecting to CorelDRAW (STA)...");
        EXPECT_EQ(L[1], "PASS: CorelDRAW connected: 17.0.0.0");
        // The number in the closing line is compared with the PASS lines actually counted, so
        // adding a check to the run does not break this test.
        EXPECT_EQ(L.back(), "SUCCESS: " + std::to_string(CountPrefix(L, "PASS: ")) + " Corel integration checks passed.");
        EXPECT_EQ(CountPrefix(L, "Transform PHASE3_"), 4) << C.Switch;
        EXPECT_GE(CountPrefix(L, C.ExtraCheck), 1) << C.Switch;
        ExpectUserStateBack();
    }
}

TEST_F(IntegrationDiagnosticsTest, MultiSheetFramesStandOneSheetAndTwentyMillimetresApart) {
    StartUserHost();
    Request = Parsed(std::vector<std::string>{"tessarant", "-corel-test", "log", "-multi-sheet-fixtures"});
    RunCorelIntegrationTest(Request.Integration);
    // Sheet left edges in the transform lines: 230 (20 mm right of the A4 page) and steps of 25 + 20.
    const std::vector<std::string> L = LogLines(Log.str());
    std::vector<double> Lefts;
    for (const std::string& Line : L)
        if (Line.rfind("Transform ", 0) == 0) {
            const std::size_t At = Line.find("; sheet ");
            ASSERT_NE(At, std::string::npos);
            // The marker "; sheet " is 8 characters long, so the number starts at At + 8 and runs
            // up to the next comma.
            std::string Number = Line.substr(At + 8, Line.find(',', At + 8) - At - 8);
            for (char& Ch : Number)
                if (Ch == ',') Ch = '.';
            Lefts.push_back(std::stod(Number));
        }
    ASSERT_EQ(Lefts.size(), 4u);
    for (double X : Lefts) {
        // A left edge of 275 gives (275 - 230) / 45 = 1, the second sheet. An edge of 250 would
        // give about 0.44 and fail as lying between two sheets.
        const double Steps = (X - 230.0) / 45.0;
        EXPECT_NEAR(Steps, std::round(Steps), 1e-9) << X;
        EXPECT_GE(Steps, 0.0);
    }
}

TEST_F(IntegrationDiagnosticsTest, AFailureStillClosesTheTestDocumentAndRestoresTheUser) {
    StartUserHost();
    // A host that puts every copy 0.01 mm off: the export refuses and removes its layer.
    User->SetMoveError(0.01, 0);
    Request = Parsed(std::vector<std::string>{"tessarant", "-corel-test", "log"});
    try {
        RunCorelIntegrationTest(Request.Integration);
        // Reached only if the run returns normally. ADD_FAILURE records the failure without
        // leaving the test, so the state checks below still run.
        ADD_FAILURE() << "a misplacing host passed";
    } catch (const Exception& E) {
        EXPECT_EQ(E.ClassName(), "ECorelError");
        EXPECT_EQ(E.Message().rfind("CorelDRAW konumu uygulamadı (hedef ", 0), 0u) << E.Message();
    }
    EXPECT_EQ(CountPrefix(LogLines(Log.str()), "SUCCESS"), 0);
    ExpectUserStateBack();

    // A failed check ends the run the same way: parts that fit no sheet.
    User->ClearFailures();
    Log.str("");
    Request = Parsed(std::vector<std::string>{"tessarant", "-corel-test", "log", "-hole-fixtures", "-multi-sheet-fixtures"});
    try {
        RunCorelIntegrationTest(Request.Integration);
        ADD_FAILURE() << "unplaceable fixtures passed";
    } catch (const Exception& E) {
        // A failed check raises the root class, unlike the ECorelError of the export failure
        // above.
        EXPECT_EQ(E.ClassName(), "Exception");
        EXPECT_EQ(E.Message(), "FAIL: All imported parts placed");
    }
    ExpectUserStateBack();
}

// User stays null here, so the run has to supply a host itself. That host is still running
// afterwards with no documents open, which is what lets the second run succeed on the same
// instance.
TEST_F(IntegrationDiagnosticsTest, WithoutAnyHostTheBuiltInOneIsRegisteredStartedAndLeftWithoutDocuments) {
    Request = Parsed(std::vector<std::string>{"tessarant", "-corel-test", "log"});
    RunCorelIntegrationTest(Request.Integration);
    EXPECT_EQ(LogLines(Log.str()).back().rfind("SUCCESS: ", 0), 0u);
    bool Generic = false;
    EXPECT_EQ(FindRegisteredVersions(Generic), std::vector<int>{DrawHostDefaultVersion});
    TVariant App = GetActiveOleObject(ComRuntime(), "CorelDRAW.Application.17");
    // Ends the test if no object came back, before properties are read from it.
    ASSERT_TRUE(IsDispatch(App));
    EXPECT_EQ(App.Get("Documents").Get("Count").AsInteger(), 0);
    // A second run attaches to the instance the first one started.
    Log.str("");
    RunCorelIntegrationTest(Request.Integration);
    EXPECT_EQ(LogLines(Log.str()).back().rfind("SUCCESS: ", 0), 0u);
}

TEST_F(IntegrationDiagnosticsTest, BenchmarkReadsTheUsersSelectionWritesTheJobAndChangesNothing) {
    User = std::make_unique<TDrawHost>();
    User->Register();
    const std::string Drawing = (Dir / "drawing.svg").string();
    // Works on a copy in the test's folder, so an export written beside the drawing would be found
    // by the last check of this test.
    fs::copy_file(SamplePath, Drawing);
    TVariant Doc = User->OpenSvg(Drawing);
    ASSERT_EQ(SelectPageShapes(User->Application(), Doc, "flanges"), 5);
    const std::string LogPath = (Dir / "bench.log").string();
    Request = Parsed(std::vector<std::string>{"tessarant", "-corel-test", LogPath, "-benchmark-selection"});
    BenchmarkSelection(Request.Integration);

    const std::vector<std::string> L = LogLines(Log.str());
    // Guards the fixed positions read below, L[0] and L[1].
    ASSERT_GE(L.size(), 8u);
    EXPECT_EQ(L[0], "Read-only active selection: 5 shapes.");
    EXPECT_EQ(L[1].rfind("Import seconds: ", 0), 0u);
    EXPECT_GE(CountPrefix(L, "Attempt: "), 1);
    EXPECT_EQ(CountPrefix(L, "Placed: 5/5"), 1);
    EXPECT_EQ(CountPrefix(L, "Unplaced: 0"), 1);
    EXPECT_EQ(L.back(), "Read-only benchmark complete; no shapes or documents modified.");

    // The job holds the selection's parts with the benchmark's settings.
    std::vector<TNestPart> Parts;
    TNestSettings S;
    // The job's name is the log path with ".job" appended, so bench.log gives bench.log.job.
    LoadDiagnosticJob(LogPath + ".job", Parts, S);
    ASSERT_EQ(Parts.size(), 5u);
    EXPECT_EQ(Parts[0].Name, "flange-round");
    EXPECT_EQ(S.SheetWidth, 1350.0);
    EXPECT_EQ(S.SheetHeight, 2000.0);
    EXPECT_EQ(S.Clearance, 13.0);
    EXPECT_EQ(S.BorderGap, 3.0);
    EXPECT_EQ(S.RotationStep, 45.0);
    EXPECT_EQ(S.TimeLimitSeconds, 60.0);

    // Nothing changed: no undo step, no extra layer, the selection as it was, nothing written.
    EXPECT_FALSE(Doc.Get("Dirty").AsBoolean());
    EXPECT_EQ(Doc.Get("ActivePage").Get("Layers").Get("Count").AsInteger(), 2);
    EXPECT_EQ(User->Application().Get("ActiveSelectionRange").Get("Count").AsInteger(), 5);
    EXPECT_FALSE(fs::exists(Dir / "drawing.nested.svg"));
}

// No host is registered, so the selection has to come from the drawing named as the last argument.
// Unlike the integration run, the benchmark takes down the host it started.
TEST_F(IntegrationDiagnosticsTest, BenchmarkWithoutAHostStartsOneWithTheNamedDrawing) {
    const std::string LogPath = (Dir / "bench.log").string();
    Request = Parsed(std::vector<std::string>{"tessarant", "-corel-test", LogPath, "-benchmark-selection", SamplePath});
    BenchmarkSelection(Request.Integration);
    const std::vector<std::string> L = LogLines(Log.str());
    ASSERT_FALSE(L.empty());
    EXPECT_EQ(L[0], "Read-only active selection: 10 shapes.");
    EXPECT_EQ(CountPrefix(L, "Placed: 10/10"), 1);
    EXPECT_TRUE(fs::exists(LogPath + ".job"));
    // The host it started is gone from the running-object table again.
    EXPECT_THROW(GetActiveOleObject(ComRuntime(), "CorelDRAW.Application.17"), EComError);
}
