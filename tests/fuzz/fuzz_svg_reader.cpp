// libFuzzer target: the SVG reader on any bytes. A refusal (ESvgError or another of the program's
// exceptions) is a correct answer; a crash, a sanitizer report, a leak or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/svgdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    try {
        tess::TSvgDrawing D = tess::ReadSvgText(Text);
        // What was read must also write.
        (void)tess::WriteSvgText(D.Page, D.Unit, D.Extras);
    } catch (const tess::Exception&) {
    }
    return 0;
}
