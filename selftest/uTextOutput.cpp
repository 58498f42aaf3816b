#include "selftest/uTextOutput.h"

#include <iostream>

#include "support/uFileWrite.h"

namespace tess {

namespace {
std::ostream* GBound = nullptr;
}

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

TLogBinding::TLogBinding(TFileWriterStream& Log) : FLog(Log), FPrevious(BindTextOutput(&Log)) {}

void TLogBinding::Finish() {
    BindTextOutput(FPrevious);
    FFinished = true;
    FLog.Commit();
}

TLogBinding::~TLogBinding() {
    if (FFinished) return;
    BindTextOutput(FPrevious);
    try {
        FLog.Commit();
    } catch (...) {
    }
}

}  // namespace tess
