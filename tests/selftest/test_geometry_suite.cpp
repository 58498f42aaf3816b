// The geometry self-check suite: every check runs once, in its fixed order, and a failure stops it.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "selftest/uCheckHarness.h"
#include "selftest/uTextOutput.h"
#include "selftest/uGeometryDiagnostics.h"
#include "geometry/uGeometryTypes.h"

namespace tess {
namespace {

// Binds the text output to a string stream for the life of the object.
struct TCapturedOutput {
    std::ostringstream Text;
    // Must stay declared after Text: members are initialized in declaration order, and the
    // initializer of Previous already hands out the address of Text.
    std::ostream* Previous;
    TCapturedOutput() : Previous(BindTextOutput(&Text)) {}
    // Puts back whatever was bound before instead of null, so these objects can be nested.
    ~TCapturedOutput() { BindTextOutput(Previous); }
};

// For "a\r\nb\r\n" the search finds breaks at 1 and 4, gives "a" and "b", and leaves Start at 6,
// the text's length. A lone LF stays inside its line. An unfinished last line is reported as a
// failure and is not returned.
std::vector<std::string> SplitCrLfLines(const std::string& Text) {
    std::vector<std::string> Lines;
    size_t Start = 0;
    for (size_t End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2)
        Lines.push_back(Text.substr(Start, End - Start));
    EXPECT_EQ(Start, Text.size()) << "text after the last CR LF";
    return Lines;
}

// Check names in suite order; true marks the rows logged with their expected and actual values.
std::vector<std::pair<std::string, bool>> ExpectedChecks() {
    // These 35 rows, the 100 rotation rows and the 23 operation rows make the 158 checks the test
    // expects. A check added to the suite needs a row here at the same position, and the totals
    // below have to change with it.
    std::vector<std::pair<std::string, bool>> Rows = {
        {"Open polygon rejected", false},
        {"Self-intersection rejected", false},
        {"Duplicate consecutive vertex rejected", false},
        {"Adjacent backtracking edge rejected", false},
        {"Zero area rejected", false},
        {"Repeated closing point normalized", false},
        {"Touching contour topology rejected", false},
        {"Crossing contour topology rejected", false},
        {"Non-finite coordinate rejected", false},
        {"Coordinate overflow range rejected", false},
        {"Adaptive tolerance changes vertex density", false},
        {"Sampled cubic/chord error within 0.05 mm", false},
        {"Cubic enclosed area approaches analytic area", true},
        {"Closed curve stores no duplicate closing vertex", false},
        {"Non-positive flatten tolerance rejected", false},
        {"Unachievable flatten tolerance rejected", false},
        {"Open/disconnected curve rejected", false},
        {"Net area: outer minus hole plus island", true},
        {"Hole found independent of input order", false},
        {"Island inside hole classified", false},
        {"Hole winding normalized clockwise", false},
        {"Topology normalization does not mutate input", false},
        {"Outer material point", false},
        {"Hole point is empty", false},
        {"Island point is material", false},
        {"Hole boundary classified explicitly", false},
        {"B-like two-hole area", true},
        {"Concave L area", true},
        {"L notch usable despite overlapping bounding boxes", false},
        {"C opening usable", false},
        {"45 degree rotation preserves area", true},
        {"1 degree rotation preserves area", true},
        {"Mirroring preserves area", true},
        {"Transform does not mutate source array", true},
        {"Translation in mm", true},
    };
    for (int N = 1; N <= 100; ++N) Rows.push_back({"Irregular contour rotation " + std::to_string(N), true});
    const std::vector<std::pair<std::string, bool>> Operations = {
        {"Union area", true},
        {"Intersection area", true},
        {"Difference area", true},
        {"Union with empty region", true},
        {"Empty region never collides", false},
        {"Positive offset min X", true},
        {"Positive offset max Y", true},
        {"Rounded rectangle offset area", true},
        {"Negative offset erodes material", true},
        {"Complete erosion produces empty region", false},
        {"Positive offset shrinks hole", false},
        {"Offset preserves remaining hole", false},
        {"Part inside true hole with exact clearance accepted", false},
        {"Insufficient hole clearance rejected", false},
        {"Filled containment collides without edge crossing", false},
        {"Sub-clipping-grid containment still collides", false},
        {"Boundary contact treated as collision", false},
        {"Boundary distance", true},
        {"Exact positive clearance accepted", false},
        {"Too-small clearance rejected", false},
        {"Negative clearance rejected", false},
        {"NaN clearance rejected", false},
        {"Infinite offset rejected", false},
    };
    Rows.insert(Rows.end(), Operations.begin(), Operations.end());
    return Rows;
}

TEST(GeometrySuite, RunsEveryCheckOnceInOrderThenWritesSuccess) {
    const auto Expected = ExpectedChecks();
    // Checks the table itself first, so a row lost while editing it is not mistaken for a fault in
    // the suite.
    ASSERT_EQ(Expected.size(), 158u);

    TCapturedOutput Output;
    // PassCount is shared by the whole program. Starting from a value the suite could not reach by
    // itself shows whether the suite resets it.
    PassCount = 12345;  // the suite must start its own count
    int Count = -1;
    try {
        Count = RunGeometryTests();
    } catch (const Exception& E) {
        FAIL() << "suite stopped: " << E.ClassName() << ": " << E.Message();
    }
    EXPECT_EQ(Count, 158);
    EXPECT_EQ(PassCount, 158);

    const std::vector<std::string> Lines = SplitCrLfLines(Output.Text.str());
    // One line more than there are checks, for the closing SUCCESS line. The assertion also keeps
    // Lines[I] within range in the loop.
    ASSERT_EQ(Lines.size(), Expected.size() + 1);
    EXPECT_EQ(Lines.back(), "SUCCESS: 158 geometry checks passed.");

    // Group 1 is the check's name, followed by both values with exactly nine decimals after a
    // point or a comma. A row without values does not match, and its whole text is then the name.
    const std::regex Values(R"((.*) \[expected -?\d+[.,]\d{9}, actual -?\d+[.,]\d{9}\]$)");
    std::set<std::string> Seen;
    for (size_t I = 0; I < Expected.size(); ++I) {
        const std::string& Line = Lines[I];
        ASSERT_EQ(Line.rfind("PASS: ", 0), 0u) << "line " << I << ": " << Line;
        // Skips the 6 characters of "PASS: ".
        std::string Name = Line.substr(6);
        std::smatch Match;
        const bool HasValues = std::regex_match(Name, Match, Values);
        // Match refers into Name's own characters. The group is first converted to a separate
        // string, which then replaces Name, so Match must not be read after this line.
        if (HasValues) Name = Match[1];
        EXPECT_EQ(Name, Expected[I].first) << "line " << I;
        EXPECT_EQ(HasValues, Expected[I].second) << "line " << I << ": " << Line;
        // insert reports false for a name already in the set, which catches a check that was
        // logged twice.
        EXPECT_TRUE(Seen.insert(Name).second) << "written twice: " << Name;
    }
}

// A failure has to leave both the count and the output untouched, otherwise the totals in the
// closing line would include checks that did not pass.
TEST(GeometrySuite, FailedCheckRaisesFailWithoutWritingOrCounting) {
    TCapturedOutput Output;
    PassCount = 3;
    try {
        Check(false, "throwaway check");
        // FAIL leaves the test by returning, not by throwing, so the handlers below do not catch
        // it.
        FAIL() << "a false check returned";
    } catch (const EGeometryError&) {
        FAIL() << "a failed check must raise the general exception class";
    } catch (const Exception& E) {
        EXPECT_EQ(E.ClassName(), "Exception");
        EXPECT_EQ(E.Message(), "FAIL: throwaway check");
    }
    // A procedure that raises nothing fails its CheckRaises the same way.
    try {
        CheckRaises("throwaway raise", [] {});
        FAIL() << "CheckRaises passed a procedure that raised nothing";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "FAIL: throwaway raise");
    }
    // Still the 3 set at the start, after two failed checks.
    EXPECT_EQ(PassCount, 3);
    EXPECT_EQ(Output.Text.str(), "");
}

}  // namespace
}  // namespace tess
