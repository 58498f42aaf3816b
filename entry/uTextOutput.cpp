/*
 * Sends lines to one process-wide bound stream, or to standard output while none is bound; the
 * stream is borrowed and must outlive its binding.
 */
#include "entry/uTextOutput.h"

#include <iostream>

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

}  // namespace tess
