/*
 * Finds the folder of the running program from Linux's /proc link, or else from the first argument
 * made absolute against the current directory.
 */
#include "entry/uExecutableFolder.h"

#include <filesystem>
#include <system_error>

namespace tess {

std::string ExecutableFolder(const std::string& Argv0) {
    std::error_code Ec;
    std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", Ec);
    if (Ec) Exe = std::filesystem::absolute(Argv0, Ec);
    std::string Folder = Exe.parent_path().string();
    // A program in the root directory already yields "/", which must not be doubled.
    if (Folder.empty() || Folder.back() != '/') Folder += '/';
    return Folder;
}

}  // namespace tess
