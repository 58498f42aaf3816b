#include "entry/uSelfTest.h"

#include <fstream>
#include <ios>
#include <memory>

#include "entry/uCommandLine.h"
#include "entry/uTextOutput.h"
#include "support/uFileWrite.h"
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
    TFileWriterStream& Log;
    std::ostream* Previous;
    bool Finished = false;
    explicit TLogBinding(TFileWriterStream& L) : Log(L), Previous(BindTextOutput(&L)) {}
    // The normal end: the log replaces the old one, and a failed write (a full disk) is raised.
    void Finish() {
        BindTextOutput(Previous);
        Finished = true;
        Log.Commit();
    }
    // Leaving by an exception still keeps what was logged, as far as it can be written.
    ~TLogBinding() {
        if (Finished) return;
        BindTextOutput(Previous);
        try {
            Log.Commit();
        } catch (...) {
        }
    }
    TLogBinding(const TLogBinding&) = delete;
    TLogBinding& operator=(const TLogBinding&) = delete;
};
}  // namespace

int RunSelfTest() {
    int ExitCode = 1;
    const std::string Path = SelfTestLogPath();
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
