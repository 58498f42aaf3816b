// The window program, composed here: the application object, the built-in drawing host registered
// with the drawings named on the command line (or the sample drawing) open, the worker the window
// drives, the main window and the message loop.
#pragma once

namespace tess {

// Runs the window program and returns the process exit code.
int RunMainWindow(int argc, char** argv);

}  // namespace tess
