// The drawings the window program starts with: the files named on its command line, or the first
// sample drawing, opened in the built-in drawing host with every shape of their first page selected,
// so that connecting finds the host and reading the selection has something to read.
#pragma once

#include <string>
#include <vector>

#include "platform/drawhost.h"
#include "ui/uWindowTexts.h"

namespace tess {

// The folder the sample drawings live in, below the source tree or beside the program.
inline constexpr const char* SampleFolderName = "samples";
// Files the host writes beside an opened drawing end like this (or .nested-N.svg); they are never
// taken as samples.
inline constexpr const char* NestedDrawingSuffix = ".nested.svg";

// Folders searched for the sample drawing, in order: beside the program, above it (a build folder
// inside the source tree), the source tree this program was built from, the current folder.
std::vector<std::string> SampleFolders(const std::string& ExecutableDir);
// The first .svg drawing (by name) in the first folder that has one, host output files skipped;
// empty when there is none.
std::string FindSampleDrawing(const std::vector<std::string>& Folders);

// Selects every top-level shape of the document's first page, layer by layer, and makes that page
// the active one. Returns the number of shapes selected.
int SelectFirstPageShapes(const TVariant& Application, const TVariant& Document);

struct TOpenedDrawings {
    std::vector<std::string> LogLines;  // one line per drawing: opened (with its save path) or refused
    std::string SavePath;               // where the active drawing's changes are written; "" when none
    int OpenedCount = 0;
};

// Opens each file in the host and selects the shapes of its first page; the first one that opens
// becomes the active document. A file the host refuses is reported and skipped.
TOpenedDrawings OpenDrawings(TDrawHost& Host, const std::vector<std::string>& Paths);

}  // namespace tess
