// The text output of the diagnostic runs: lines end with CR LF and go to the bound stream (standard
// output when none is bound), and the run of a diagnostic mode into its log file.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace tess {

// Binds the text output to Stream (nullptr restores standard output). Returns the previous binding.
std::ostream* BindTextOutput(std::ostream* Stream);
// Writes Text followed by CR LF to the bound stream.
void WriteLine(const std::string& Text);
// Pushes what was written so far to the bound stream's destination.
void FlushTextOutput();

// The shape of every diagnostic run: creates the log at LogPath (a folder, device or FIFO is refused
// before anything runs: std::ios_base::failure with CannotCreate + " " + the reason), binds the text
// output to it, runs Body, writes "ClassName: message" for an exception of the general class, closes
// the log and returns the exit code (0 when Body returned, 1 when it raised).
int RunLogged(const std::string& LogPath, const std::string& CannotCreate, const std::function<void()>& Body);

}  // namespace tess
