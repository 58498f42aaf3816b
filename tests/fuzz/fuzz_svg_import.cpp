// libFuzzer target: the whole import of an SVG drawing into parts, as the headless nest runs it: the
// built-in host opens the drawing, the first page's shapes are selected, read through the automation
// layer and imported as validated parts. Refusals are correct answers.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "corel/uCorelConnection.h"
#include "corel/uCorelGeometry.h"
#include "corel/uCorelSelection.h"
#include "headless/uHeadlessNest.h"
#include "fuzz_support.h"
#include "nesting/uNestModels.h"
#include "platform/drawhost.h"
#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string& Path = fuzzsupport::InputFile("input.svg", Data, Size);
    try {
        tess::TComRuntime Runtime;
        tess::TDrawHost Host;
        Host.Register(Runtime);
        tess::TVariant Document = Host.OpenSvg(Path);
        tess::SelectPageShapes(Host.Application(), Document, "");
        tess::TCorelConnection Connection(Runtime);
        Connection.Connect(false);
        tess::TCorelSelection Selection(Connection);
        // A fiftieth of the program's points: a drawing at the limit takes well under the run's
        // per-input time under the sanitizers, so an input that still runs out of time does work the
        // limit does not count.
        Selection.SetMaxImportPoints(tess::MaxImportPoints / 50);
        Selection.ReadSelection();
        const tess::TNestSettings Settings = tess::DefaultNestSettings();
        (void)Selection.ImportParts(Settings.EffectiveFlattenTolerance(), [] { return false; });
    } catch (const std::exception&) {
        // Every refusal of the chain is an exception of the program's own (or the automation layer's).
    }
    return 0;
}
