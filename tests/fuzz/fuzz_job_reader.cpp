// libFuzzer target: the diagnostic job reader on any bytes (through a file, as the program reads it).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "nesting/uNestJobFile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string& Path = fuzzsupport::InputFile("input.job", Data, Size);
    std::vector<tess::TNestPart> Parts;
    tess::TNestSettings Settings;
    try {
        tess::LoadDiagnosticJob(Path, Parts, Settings);
    } catch (const tess::Exception&) {
    }
    return 0;
}
