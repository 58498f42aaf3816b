// The standard text output of the headless runs: lines end with CR LF and go to the bound stream.
#pragma once

#include <ostream>
#include <string>

namespace tess {

// Binds the text output to Stream (nullptr restores standard output). Returns the previous binding.
std::ostream* BindTextOutput(std::ostream* Stream);
// Writes Text followed by CR LF to the bound stream.
void WriteLine(const std::string& Text);
// Pushes what was written so far to the bound stream's destination.
void FlushTextOutput();

}  // namespace tess
