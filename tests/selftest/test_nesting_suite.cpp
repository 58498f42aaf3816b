// The nesting suite of the self-test run, end to end: its log lines, their order and its summary.
// Slow on purpose (a 3 s pause inside one check and a dense 19-part job); no time is asserted.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "selftest/uTextOutput.h"
#include "selftest/uNestingDiagnostics.h"

namespace {

// Compared by position, so the order counts as much as the text. "Placement has the expected sheet
// index" stands three times because that check is logged three times in a row; the names therefore
// cannot be tested for uniqueness. The last entry has a place of its own, after the elapsed-time
// line, so a new check belongs before it unless the suite logs it later.
const std::vector<std::string> ExpectedNames = {
    "Ten rectangles placed with real clearance",
    "No missing rectangles",
    "Usage uses net part area",
    "Input geometry preserved",
    "Rotation required to fit",
    "Rotation disabled reports unplaced",
    "Concave L notch accepts another part",
    "True shape placement overlaps bounding boxes",
    "Placed contours maintain clearance",
    "Hole nesting disabled when requested",
    "Result audit rejects overlap",
    "Immediate cancellation",
    "Cancellation during search",
    "Invalid clearance rejected",
    "Non-finite settings rejected",
    "Empty job handled",
    "All angles compared even when zero degrees already fits",
    "Progress reports placement and final validation phases",
    "EvenOdd fill resolved",
    "NonZero fill resolved",
    "Hole enabled accepts an inner filler",
    "Hole filler retains physical clearance",
    "Hole usage counts only actual material",
    "Result audit enforces disabled hole setting",
    "Hole disabled rejects inner filler",
    "Multiple fillers can share a hole",
    "Hole fillers keep distance from host and each other",
    "Thin host precedes larger-net-area filler",
    "Hole rejects insufficient wall clearance",
    "Material island inside a hole remains an obstacle",
    "Filler rotates to enter a narrow hole",
    "NFP candidates expose a valid concave notch contact",
    "Relative-angle NFP cache preserves rotated concave contacts",
    "Reversed NFP pair reuses the cached contact geometry",
    "NFP candidate generation observes cancellation deadline",
    "Spatial edge index matches exhaustive collision in 1764 hole/island cases",
    "Convex partition retains concave material area",
    "Convex pieces cover the original region without gaps",
    "Linear convex Minkowski matches the vertex-sum hull for 24 rotations",
    "Open curved recess test places all parts",
    "Two fillers share an open curved recess with clearance",
    "Search refines the footprint after all parts fit",
    "Multi-sheet search reserves a pass to fill the current sheet",
    "Remaining parts use free space before a second sheet is opened",
    "Overflow uses three identical sheets",
    "Placement has the expected sheet index",
    "Placement has the expected sheet index",
    "Placement has the expected sheet index",
    "Oversized part retains its original index",
    "Usage includes the area of all used sheets",
    "Overlapping sheet-local positions are rejected on the same sheet",
    "Oversized-only selection creates no sheet",
    "Zero settings fit two touching rectangles on an exact-size sheet",
    "Zero clearance accepts a shared edge",
    "Zero clearance rejects overlapping interiors",
    "A shared diagonal is accepted",
    "A narrow diagonal overlap is rejected",
    "Two straight pieces fit with a 0.1 mm gap",
    "Straight pieces keep the requested 0.1 mm gap",
    "Small gaps trigger finer curve import",
    "Approximated contours retain their clearance reserve",
    "Nineteen dense contours placed within search budget",
};

// Restores the previous text output even when the suite raises.
struct TBoundOutput {
    std::ostream* Previous;
    // The stream is held by address only and must outlive this object.
    explicit TBoundOutput(std::ostream& Stream) : Previous(tess::BindTextOutput(&Stream)) {}
    ~TBoundOutput() { tess::BindTextOutput(Previous); }
};

// Splits on CR LF; a line end of any other form fails the test.
std::vector<std::string> SplitCrLf(const std::string& Text) {
    std::vector<std::string> Lines;
    std::size_t Start = 0;
    // "A\r\nB\r\n" gives "A" and "B" and ends with Start at the text's size. For "A\r\nB" the rest
    // "B" is reported and left out of the result.
    while (Start < Text.size()) {
        const std::size_t End = Text.find("\r\n", Start);
        if (End == std::string::npos) {
            // Records the failure without leaving the function, so the lines found so far still
            // reach the caller's checks.
            ADD_FAILURE() << "text after the last CR LF: " << Text.substr(Start);
            break;
        }
        Lines.push_back(Text.substr(Start, End - Start));
        Start = End + 2;
    }
    return Lines;
}

struct TSuiteRun {
    // Differs from every possible count, so an unset result cannot pass for one.
    int Returned = -1;
    std::vector<std::string> Lines;
};

TSuiteRun RunSuite() {
    std::ostringstream Out;
    TSuiteRun Run;
    {
        // The inner block ends the binding before the text is read. Out is declared outside it and
        // so outlives the binding, also when the suite raises.
        TBoundOutput Binding(Out);
        Run.Returned = tess::RunNestingTests();
    }
    Run.Lines = SplitCrLf(Out.str());
    return Run;
}

TEST(NestingSuite, WritesEveryCheckInOrderThenTheSummary) {
    // Checks the list before the run, since the loop and the fixed positions below depend on its
    // 62 entries.
    ASSERT_EQ(ExpectedNames.size(), 62u);
    const TSuiteRun Run = RunSuite();
    EXPECT_EQ(Run.Returned, 62);

    // 62 PASS lines, the elapsed line right before the last one, the summary last.
    ASSERT_EQ(Run.Lines.size(), 64u);
    for (std::size_t K = 0; K < 61; ++K) EXPECT_EQ(Run.Lines[K], "PASS: " + ExpectedNames[K]) << "line " << K;
    const std::string Elapsed = "Dense contour job elapsed seconds: ";
    // The text after this prefix is cut out next, so a line that starts differently has to end the
    // test.
    ASSERT_EQ(Run.Lines[61].rfind(Elapsed, 0), 0u) << Run.Lines[61];
    const std::string Seconds = Run.Lines[61].substr(Elapsed.size());
    // "0.000" form: digits, one decimal separator (point or the locale's comma), three decimals.
    ASSERT_GE(Seconds.size(), 5u);
    // The separator is found by counting from the end, which leaves the number of leading digits
    // free: in "12.345", of size 6, it is at index 2. The shortest form, "0.000", has it at index
    // 1, and the size check above keeps the subtraction from wrapping around.
    EXPECT_TRUE(Seconds[Seconds.size() - 4] == '.' || Seconds[Seconds.size() - 4] == ',') << Seconds;
    for (std::size_t K = 0; K < Seconds.size(); ++K) {
        // Each character other than the separator must be a digit, which also rules out a sign, a
        // space or an exponent.
        if (K != Seconds.size() - 4) {
            EXPECT_TRUE(Seconds[K] >= '0' && Seconds[K] <= '9') << Seconds;
        }
    }
    // The one line whose index differs from that of its name, because the elapsed time was written
    // before this check.
    EXPECT_EQ(Run.Lines[62], "PASS: " + ExpectedNames[61]);
    EXPECT_EQ(Run.Lines[63], "SUCCESS: 62 nesting checks passed.");
}

}  // namespace
