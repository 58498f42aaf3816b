// Tessarant as an Inkscape effect: Inkscape runs the executable as
//
//   tessarant --inkscape-effect=true --id=ID ... --NAME=VALUE ... DOCUMENT
//
// with one --id per selected object (selection order), one --NAME=VALUE per dialog setting and the path
// of a temporary copy of the document last (it need not end in .svg). The run opens that copy in the
// built-in drawing host, selects the objects by their ids, imports them, nests them, exports the result
// into the drawing as the host does (a layer "YERLESTIRME_...", one frame "LEVHA_k" per sheet to the right
// of the drawing, one copy per placement) and writes the whole new document to standard output. The
// document's own markup comes back unchanged around the new layer.
//
// Inkscape shows whatever the effect writes to standard error in a message box, even after a success,
// and keeps its document when standard output is empty. So: a refusal writes one Turkish message to
// standard error, nothing to standard output, and exits with EffectExitRefused; a success writes to
// standard error only what the user must read (parts left unplaced, selected ids that are not drawn
// objects) and exits with 0. No progress is written; Inkscape shows its own "working" window.
//
// Settings: the dialog's names are the headless nest's (gap, border, rotation, search, time, tolerance,
// holes, improve), except that the sheet comes as sheet_width and sheet_height; drawn_holes and report
// (true|false) are the dialog's own. Each at most once,
// starting from the window's defaults.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "corel/uCorelTexts.h"
#include "headless/uHeadlessNest.h"

namespace tess {

// The switch Inkscape passes (a hidden parameter of the .inx), as --inkscape-effect=true.
inline constexpr const char* InkscapeEffectSwitch = "--inkscape-effect";

inline constexpr int EffectExitDone = 0;
inline constexpr int EffectExitRefused = 1;

// True when the parameters are an Inkscape effect call (one of them is --inkscape-effect=...).
bool IsInkscapeEffectRequest(const std::vector<std::string>& Params);

struct TInkscapeEffectOptions {
    std::string DocumentPath;
    std::vector<std::string> Ids;  // in selection order, each once
    TNestSettings Settings = THeadlessNestOptions::ProductSettings();
    bool HolesFromShapes = false;  // holes=auto
    bool Report = false;           // --report=true: the nest report beside the drawing
    std::string DrawingPath;       // the drawing Inkscape works on (DOCUMENT_PATH), empty when unsaved
};

// Reads and validates the parameters (without the executable). Raises EHeadlessNestError for a
// malformed call or an unknown or repeated setting, ESettingsError for a value that does not read,
// EGeometryError for a value out of range.
TInkscapeEffectOptions ParseInkscapeEffectCommandLine(const std::vector<std::string>& Params);

// The whole effect on the given parameters; the new document goes to Out, messages to Err.
// With --report=true the report is written by WriteReport beside the drawing Inkscape names in
// DOCUMENT_PATH (NAME.report.pdf, or NAME.report-2.pdf, ... when that exists); a report that cannot
// be written is said on Err and the nest still comes back.
int RunInkscapeEffect(const std::vector<std::string>& Params, std::ostream& Out, std::ostream& Err,
                      const TNestReportWriter& WriteReport = {});
// The same with standard output and standard error.
int RunInkscapeEffect(const std::vector<std::string>& Params, const TNestReportWriter& WriteReport = {});

}  // namespace tess
