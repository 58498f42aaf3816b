// The program's parameters as a value: switch lookup. main reads the process's arguments once and
// hands them on; nothing below it reads the process's command line.
#pragma once

#include <string>
#include <vector>

namespace tess {

// True when some parameter is "-" or "/" followed by Name, compared without regard to case.
// Params are the parameters after the executable.
bool HasSwitch(const std::vector<std::string>& Params, const std::string& Name);

}  // namespace tess
