// Special files for the write tests, all made inside a test's own temporary folder: FIFOs, device
// nodes, sockets, links, and a full disk.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace filetest {

namespace fs = std::filesystem;

inline std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

inline void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
}

// Every entry of a folder tree with its kind, mode and (for regular files) content: what "nothing else
// on disk changed" compares.
inline std::map<std::string, std::string> Snapshot(const fs::path& Dir) {
    std::map<std::string, std::string> Out;
    for (auto It = fs::recursive_directory_iterator(Dir); It != fs::recursive_directory_iterator(); ++It) {
        struct stat St {};
        ::lstat(It->path().c_str(), &St);
        std::string Entry = std::to_string(St.st_mode) + ":" + std::to_string(St.st_rdev);
        if (S_ISREG(St.st_mode)) Entry += ":" + ReadFile(It->path().string());
        if (S_ISLNK(St.st_mode)) Entry += "->" + fs::read_symlink(It->path()).string();
        Out[It->path().lexically_relative(Dir).string()] = Entry;
    }
    return Out;
}

inline mode_t ModeOf(const std::string& Path) {
    struct stat St {};
    ::lstat(Path.c_str(), &St);
    return St.st_mode;
}

// A character device like the system's null (1,3) or full (1,7) device, made in the test folder.
// False where the process may not make device nodes.
inline bool MakeDevice(const std::string& Path, unsigned Major, unsigned Minor) {
    return ::mknod(Path.c_str(), S_IFCHR | 0666, makedev(Major, Minor)) == 0;
}

// A listening Unix socket bound at Path; the descriptor is returned (closed by the caller).
inline int MakeSocket(const std::string& Path) {
    const int S = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);
    if (S < 0 || ::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) return -1;
    return S;
}

// A folder with almost no room: a small tmpfs mounted there, or, where mounting is not allowed, a
// file-size limit on this process (writes past Bytes then fail with EFBIG just as a full disk fails
// with ENOSPC). Undone by the destructor.
class TFullDisk {
public:
    TFullDisk(const fs::path& Dir, std::size_t Bytes) : FDir(Dir) {
        fs::create_directories(Dir);
        const std::string Options = "size=" + std::to_string(Bytes) + ",mode=0777";
        FMounted = ::mount("tessarant-test", Dir.c_str(), "tmpfs", 0, Options.c_str()) == 0;
        if (!FMounted) {
            ::getrlimit(RLIMIT_FSIZE, &FOld);
            rlimit Small = FOld;
            Small.rlim_cur = Bytes;
            ::setrlimit(RLIMIT_FSIZE, &Small);
            FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
        }
    }
    // Fills the tmpfs so that nothing more fits (no-op under the size limit).
    void Fill() {
        if (!FMounted) return;
        const int F = ::open((FDir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char Block[4096] = {};
        while (::write(F, Block, sizeof Block) > 0) {
        }
        ::close(F);
    }
    ~TFullDisk() {
        if (FMounted) {
            ::umount2(FDir.c_str(), MNT_DETACH);
        } else {
            ::setrlimit(RLIMIT_FSIZE, &FOld);
            std::signal(SIGXFSZ, FOldSignal);
        }
    }
    bool Mounted() const { return FMounted; }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

private:
    fs::path FDir;
    bool FMounted = false;
    rlimit FOld{};
    void (*FOldSignal)(int) = SIG_DFL;
};

}  // namespace filetest
