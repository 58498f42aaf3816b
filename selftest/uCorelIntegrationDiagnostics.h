// The drawing-host integration test and the read-only benchmark of the user's selection, both run by
// the diagnostics runner ("corel-test") on the calling thread and writing their lines to the bound
// text output (the runner's log).
//
// The integration test builds a temporary document with known shapes and drives the whole chain of the
// window program without the window: read the selection, import, nest, audit, export, check the
// exported copies against the result, undo, and prove that a changed source is refused before anything
// changes. Its variants are the fixture sets of TIntegrationOptions (the switches "hole-fixtures",
// "multi-sheet-fixtures", "rotate-fixtures" and "diagonal-fixtures"). It always ends with the user's document active again
// (and its selection restored) and no test document open.
//
// The benchmark ("benchmark-selection") imports and nests the user's current selection with fixed
// production-like settings, writes the job file BenchmarkJobPath (LOG.job, LOG being the second
// command-line parameter) and changes nothing in the drawing.
//
// Where no drawing host is registered for automation (this platform has no desktop drawing program),
// both register the built-in host first, so that the connection starts it as it would start the
// desktop program. When no host runs, the benchmark starts the built-in one itself with a drawing open
// and every shape of its first page selected: BenchmarkDrawing (the first plain parameter after the log
// path) names the drawing, otherwise samples/brackets.svg is looked for in ExecutableFolder, in the
// folders above it and below the current folder.
#pragma once

#include <string>

namespace tess {

struct TIntegrationOptions {
    bool HoleFixtures = false;        // "hole-fixtures"
    bool MultiSheetFixtures = false;  // "multi-sheet-fixtures"
    bool RotateFixtures = false;      // "rotate-fixtures"
    bool DiagonalFixtures = false;    // "diagonal-fixtures"
    std::string BenchmarkDrawing;     // empty: look for the sample drawing
    std::string ExecutableFolder;     // with its trailing separator
    std::string BenchmarkJobPath;     // where the benchmark saves the job it nested
};

// Writes its lines; raises Exception "FAIL: <check>" on the first failed check, or the error that
// stopped the chain.
void RunCorelIntegrationTest(const TIntegrationOptions& Options = {});

// Writes its lines; raises on any error. It has no checks.
void BenchmarkSelection(const TIntegrationOptions& Options);

}  // namespace tess
