// The process's command line: parameters by index and switch lookup.
#pragma once

#include <string>
#include <vector>

namespace tess {

// Stores the parameters once, at the top of main. Parameter 0 is the executable.
void SetCommandLine(int argc, char** argv);
void SetCommandLine(const std::vector<std::string>& Params);
// Number of parameters after the executable.
int ParamCount();
// Parameter I (0 = executable); empty when out of range.
std::string ParamStr(int I);
// True when some parameter is "-" or "/" followed by Name, compared without regard to case.
bool FindCmdLineSwitch(const std::string& Name);
// Folder of the executable with its trailing separator.
std::string ExecutableFolder();

}  // namespace tess
