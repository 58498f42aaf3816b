// libFuzzer target: the DXF reader on any bytes, then what the nest makes of the drawing: loose
// outlines chained into contours and sorted into parts, and the drawing written again. A refusal (one
// of the program's exceptions) is a correct answer; a crash, a sanitizer report, a leak, a hang or a
// blow-up of memory is a finding.
//
// The work budgets are a fiftieth of the program's: with them a drawing at the budget takes well under
// the run's per-input limit under the sanitizers, so any input that still runs out of time or memory
// does work the budgets do not count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "headless/uDxfNest.h"
#include "fuzz_support.h"
#include "platform/dxfdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string& Path = fuzzsupport::InputFile("drawing.dxf", Data, Size);
    try {
        const tess::TDxfDrawing D = tess::ReadDxfFile(Path, tess::DxfMaxExpansion / 50);
        (void)tess::WriteDxfText(D);
        (void)tess::BuildDxfParts(D, 0.1, 0.01, std::string(), tess::DxfMaxFlattenedPoints / 50);
    } catch (const tess::Exception&) {
    }
    return 0;
}
