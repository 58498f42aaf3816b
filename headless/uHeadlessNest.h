// The headless nest: `tessarant -nest IN.svg OUT.svg [name=value ...]` runs the window's whole chain
// without a window, on the calling thread. It opens IN in the built-in drawing host, selects every shape
// of its first page (or of one layer), reads the selection, imports it, nests it, exports the result
// into the drawing and saves the drawing to OUT; IN itself is never written.
//
// Settings by short name, each at most once, starting from the window's defaults:
//   sheet=WIDTHxHEIGHT  gap=  border=  rotation=  search=  time=  tolerance=  holes=yes|no  improve=yes|no
//   layer=NAME  copies=N|KEY:N,KEY:N,... (corel/uPartQuantities.h)  join=  per-sheet=yes|no (the DXF
//   nest, see uDxfNest)  report=FILE.pdf (the nest report, report/uNestReport.h, written after OUT)
// Numbers are read as the window reads its fields: blanks around them are ignored and a comma or a
// point is the decimal separator. Progress goes to standard error; the completion messages and the
// path of OUT go to standard output. Layers holding an earlier result (YERLESTIRME_...) and the layer
// of selection copies are left out unless layer= names one; the result goes to the right of
// everything already drawn.
//
// Exit codes: 0 every part placed; 2 some parts left over (OUT is written, the summary counts the copies
// placed and left over of every such shape, and every leftover is named by its label or id and layer on
// standard error); 1 refused or failed (nothing written): "Hata: " and
// the message, and shapes that do not import are all named (up to MaxReportedShapes).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "headless/uHeadlessNestOptions.h"
#include "nesting/uNestModels.h"
#include "platform/automation.h"

namespace tess {

struct TShapeImportFailure;

// Selects, in the drawing host, every top-level shape of the document's first page in layer order
// (bottom first), or of the one layer named LayerName (exact name) when it is not empty, and makes that
// page the active one. Returns the number of shapes selected; raises EHeadlessNestError when the layer
// does not exist or holds nothing.
int SelectPageShapes(const TVariant& Application, const TVariant& Document, const std::string& LayerName);

// True for a layer that holds an earlier result or the selection copies.
bool IsResultOrCopyLayer(const std::string& Name);


// The lines of the summary that say how the drawing was read: filled shapes and cut lines, repairs,
// duplicates, texts carried and left out, lines and pictures left out. Empty lines are not written.
std::string ImportSummaryLines(const TImportSummary& Summary);

// One refusal naming every shape that does not import (up to MaxReportedShapes, the rest counted).
std::string ImportFailuresMessage(const std::vector<TShapeImportFailure>& Failures);

// The whole run on the given command-line parameters (without the executable); returns the exit code.
// WriteReport writes the report= file (the program body gives Qt's); without one report= is refused.
int RunHeadlessNest(const std::vector<std::string>& Params, std::ostream& Out, std::ostream& Err,
                    const TNestReportWriter& WriteReport = {});
// The same with standard output and standard error; Ctrl+C stops the run as a cancel.
int RunHeadlessNest(const std::vector<std::string>& Params, const TNestReportWriter& WriteReport = {});

}  // namespace tess
