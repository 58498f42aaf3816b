// What main reads of the process besides its parameters: the executable's folder.
#pragma once

#include <string>

namespace tess {

// Folder of the running executable with its trailing separator; Argv0 (the first argument) is the
// fallback where the system does not tell.
std::string ExecutableFolder(const std::string& Argv0);

}  // namespace tess
