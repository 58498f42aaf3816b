// libFuzzer target: the DXF reader on any bytes, then what the nest makes of the drawing: loose
// outlines chained into contours and sorted into parts, and the drawing written again. A refusal (one
// of the program's exceptions) is a correct answer; a crash, a sanitizer report, a leak or a hang is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corel/uDxfNest.h"
#include "fuzz_support.h"
#include "platform/dxfdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string& Path = fuzzsupport::InputFile("drawing.dxf", Data, Size);
    try {
        const tess::TDxfDrawing D = tess::ReadDxfFile(Path);
        (void)tess::WriteDxfText(D);
        (void)tess::BuildDxfParts(D, 0.1, 0.01, std::string());
    } catch (const tess::Exception&) {
    }
    return 0;
}
