// The input of a file-reading target, written to one file in a temporary folder of this process.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport {

inline const std::string& InputFile(const char* Name, const std::uint8_t* Data, std::size_t Size) {
    static const std::string Path = [&] {
        const auto Dir = std::filesystem::temp_directory_path() / ("tessarant-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
        static const std::string Folder = Dir.string();
        std::atexit([] {
            std::error_code Ec;
            std::filesystem::remove_all(Folder, Ec);
        });
        return (Dir / Name).string();
    }();
    std::FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) std::abort();
    if (Size > 0 && std::fwrite(Data, 1, Size, F) != Size) std::abort();
    std::fclose(F);
    return Path;
}

}  // namespace fuzzsupport
