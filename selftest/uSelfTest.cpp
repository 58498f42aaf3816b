#include "selftest/uSelfTest.h"

#include <fstream>
#include <ios>
#include <memory>

#include "selftest/uTextOutput.h"
#include "support/uFileWrite.h"
#include "selftest/uGeometryDiagnostics.h"
#include "geometry/uNestTypes.h"
#include "selftest/uNestingDiagnostics.h"

namespace tess {

std::string SelfTestLogPath(const std::vector<std::string>& Params, const std::string& ExecutableFolder) {
    if (Params.size() >= 2) return Params[1];
    return ExecutableFolder + "SelfTests.log";
}

int RunSelfTest(const std::string& Path) {
    int ExitCode = 1;
    // A folder, device or FIFO as the log is refused here, before anything runs.
    std::unique_ptr<TFileWriterStream> LogFile;
    try {
        LogFile = std::make_unique<TFileWriterStream>(Path);
    } catch (const EFileWriteError& E) {
        throw std::ios_base::failure("Kayıt dosyası oluşturulamadı: " + Path + ". " + E.what());
    }
    TFileWriterStream& Log = *LogFile;
    TLogBinding Binding(Log);
    try {
        RunGeometryTests();
        RunNestingTests();
        ExitCode = 0;
    } catch (const Exception& E) {
        WriteLine(E.ClassName() + ": " + E.Message());
    }
    Binding.Finish();
    return ExitCode;
}

}  // namespace tess
