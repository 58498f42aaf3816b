// The CorelDRAW integration test and the read-only benchmark of the user's selection, both run by
// the diagnostics runner under the "corel-test" switch and writing to its log.
#pragma once

namespace tess {

// Drives the whole chain on a temporary document: selection, import, nesting, audit, export,
// undo, refusal of a changed source. Writes its lines; raises on the first failed check or error.
void RunCorelIntegrationTest();

// Imports and nests the user's current selection with fixed production-like settings, saves the
// job file beside the log, reports timings; changes nothing in the drawing. Raises on any error.
void BenchmarkSelection();

}  // namespace tess
