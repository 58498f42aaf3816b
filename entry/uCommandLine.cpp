/*
 * Keeps one process-wide copy of the command line and answers questions about it by index or
 * switch name. SetCommandLine has to run first; until then the list is empty and lookups find
 * nothing.
 */
#include "entry/uCommandLine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace tess {

namespace {
std::vector<std::string>& Params() {
    // Built on first use, so it does not depend on the initialization order of other globals.
    static std::vector<std::string> Value;
    return Value;
}

bool SameText(const std::string& A, const std::string& B) {
    if (A.size() != B.size()) return false;
    // tolower is undefined for negative char values, hence the casts.
    for (size_t I = 0; I < A.size(); ++I)
        if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
            return false;
    return true;
}
}  // namespace

void SetCommandLine(int argc, char** argv) {
    std::vector<std::string> Values;
    for (int I = 0; I < argc; ++I) Values.emplace_back(argv[I] ? argv[I] : "");
    SetCommandLine(Values);
}

void SetCommandLine(const std::vector<std::string>& Values) { Params() = Values; }

// Index 0 is the executable and is not counted; an empty list gives 0, not -1.
int ParamCount() { return Params().empty() ? 0 : static_cast<int>(Params().size()) - 1; }

std::string ParamStr(int I) {
    if (I < 0 || I >= static_cast<int>(Params().size())) return {};
    return Params()[I];
}

bool FindCmdLineSwitch(const std::string& Name) {
    for (int I = 1; I <= ParamCount(); ++I) {
        const std::string& P = Params()[I];
        // Just one leading character is removed, so "--nest" does not match "nest".
        if (P.size() >= 2 && (P[0] == '-' || P[0] == '/') && SameText(P.substr(1), Name)) return true;
    }
    return false;
}

std::string ExecutableFolder() {
    std::error_code Ec;
    std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", Ec);
    if (Ec) Exe = std::filesystem::absolute(ParamStr(0), Ec);
    std::string Folder = Exe.parent_path().string();
    if (Folder.empty() || Folder.back() != '/') Folder += '/';
    return Folder;
}

}  // namespace tess
