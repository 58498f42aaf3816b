#include "selftest/uTextOutput.h"

#include <ios>
#include <iostream>
#include <memory>

#include "geometry/uGeometryTypes.h"
#include "support/uFileWrite.h"

namespace tess {

namespace {

std::ostream* GBound = nullptr;

// Binds the text output to a run's log for the binding's lifetime and closes the log on every exit
// path, writing out all buffered text.
class TLogBinding {
public:
    explicit TLogBinding(TFileWriterStream& Log) : FLog(Log), FPrevious(BindTextOutput(&Log)) {}
    // The normal end: the log replaces the old one, and a failed write (a full disk) is raised.
    void Finish() {
        BindTextOutput(FPrevious);
        FFinished = true;
        FLog.Commit();
    }
    // Leaving by an exception still keeps what was logged, as far as it can be written.
    ~TLogBinding() {
        if (FFinished) return;
        BindTextOutput(FPrevious);
        try {
            FLog.Commit();
        } catch (...) {
        }
    }
    TLogBinding(const TLogBinding&) = delete;
    TLogBinding& operator=(const TLogBinding&) = delete;

private:
    TFileWriterStream& FLog;
    std::ostream* FPrevious;
    bool FFinished = false;
};

}  // namespace

std::ostream* BindTextOutput(std::ostream* Stream) {
    std::ostream* Previous = GBound;
    GBound = Stream;
    return Previous;
}

void WriteLine(const std::string& Text) {
    std::ostream& Out = GBound ? *GBound : std::cout;
    Out << Text << "\r\n";
}

void FlushTextOutput() { (GBound ? *GBound : std::cout).flush(); }

int RunLogged(const std::string& LogPath, const std::string& CannotCreate, const std::function<void()>& Body) {
    std::unique_ptr<TFileWriterStream> LogFile;
    try {
        LogFile = std::make_unique<TFileWriterStream>(LogPath);
    } catch (const EFileWriteError& E) {
        throw std::ios_base::failure(CannotCreate + " " + E.what());
    }
    int ExitCode = 1;
    TLogBinding Binding(*LogFile);
    try {
        Body();
        ExitCode = 0;
    } catch (const Exception& E) {
        WriteLine(E.ClassName() + ": " + E.Message());
    }
    Binding.Finish();
    return ExitCode;
}

}  // namespace tess
