#include "entry/uSelfTest.h"

#include <fstream>
#include <ios>

#include "entry/uCommandLine.h"
#include "entry/uTextOutput.h"
#include "geometry/uGeometryDiagnostics.h"
#include "geometry/uNestTypes.h"
#include "nesting/uNestingDiagnostics.h"

namespace tess {

namespace {
std::string SelfTestLogPath() {
    if (ParamCount() >= 2) return ParamStr(2);
    return ExecutableFolder() + "SelfTests.log";
}

// Restores the previous text output and closes the log on every exit path.
struct TLogBinding {
    std::ofstream& Log;
    std::ostream* Previous;
    explicit TLogBinding(std::ofstream& L) : Log(L), Previous(BindTextOutput(&L)) {}
    ~TLogBinding() {
        BindTextOutput(Previous);
        Log.close();
    }
};
}  // namespace

int RunSelfTest() {
    int ExitCode = 1;
    const std::string Path = SelfTestLogPath();
    std::ofstream Log(Path, std::ios::binary | std::ios::trunc);
    if (!Log) throw std::ios_base::failure("Kayıt dosyası oluşturulamadı: " + Path);
    TLogBinding Binding(Log);
    try {
        RunGeometryTests();
        RunNestingTests();
        ExitCode = 0;
    } catch (const Exception& E) {
        WriteLine(E.ClassName() + ": " + E.Message());
    }
    return ExitCode;
}

}  // namespace tess
