// The text output of the diagnostic runs: lines end with CR LF and go to the bound stream (standard
// output when none is bound), and the binding of a run's log file.
#pragma once

#include <ostream>
#include <string>

namespace tess {

class TFileWriterStream;

// Binds the text output to Stream (nullptr restores standard output). Returns the previous binding.
std::ostream* BindTextOutput(std::ostream* Stream);
// Writes Text followed by CR LF to the bound stream.
void WriteLine(const std::string& Text);
// Pushes what was written so far to the bound stream's destination.
void FlushTextOutput();

// Binds the text output to a run's log for the binding's lifetime and closes the log on every exit
// path, writing out all buffered text.
class TLogBinding {
public:
    explicit TLogBinding(TFileWriterStream& Log);
    // The normal end: the log replaces the old one, and a failed write (a full disk) is raised.
    void Finish();
    // Leaving by an exception still keeps what was logged, as far as it can be written.
    ~TLogBinding();
    TLogBinding(const TLogBinding&) = delete;
    TLogBinding& operator=(const TLogBinding&) = delete;

private:
    TFileWriterStream& FLog;
    std::ostream* FPrevious;
    bool FFinished = false;
};

}  // namespace tess
