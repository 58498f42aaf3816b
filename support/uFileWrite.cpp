/*
 * Replaces a file by filling a temporary file beside it and renaming that over the target, so the
 * old file stays untouched until the rename. The path is first resolved through its symbolic links
 * and refused unless it ends at a regular file or a free name in an existing folder. TFileWriter
 * owns the descriptor and the temporary file and needs Write before Commit; destroyed without
 * Commit, it drops the temporary file. TFileWriterStream puts a buffered std::ostream on top of
 * it.
 */
#include "support/uFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <streambuf>
#include <system_error>
#include <vector>

#include "support/uSupportTexts.h"
#include "support/uText.h"

namespace tess {

namespace {

namespace fs = std::filesystem;

// Links followed before the chain counts as a loop (the kernel's own limit).
constexpr int MaxLinkHops = 40;
constexpr int MaxTempAttempts = 100;
constexpr std::size_t StreamBufferSize = 64 * 1024;

std::string OsText(int Error) {
    switch (Error) {
        case ENOSPC: return NoSpaceText;
        case EDQUOT: return QuotaText;
        case EFBIG: return FileTooBigText;
        case EACCES:
        case EPERM: return NoPermissionText;
        case EROFS: return ReadOnlyText;
        case EIO: return IoErrorText;
        case ENOENT: return NotFoundText;
        case ENOTDIR: return NotFolderText;
        case ELOOP: return LinkLoopText;
        case ENAMETOOLONG: return NameTooLongText;
        default: return std::strerror(Error);
    }
}

const char* KindText(mode_t Mode) {
    if (S_ISDIR(Mode)) return FolderKindText;
    if (S_ISFIFO(Mode)) return FifoKindText;
    if (S_ISCHR(Mode)) return CharDeviceKindText;
    if (S_ISBLK(Mode)) return BlockDeviceKindText;
    if (S_ISSOCK(Mode)) return SocketKindText;
    return OtherKindText;
}

std::string Named(const std::string& Path, const std::string& Target) {
    return Target == Path ? Path : Path + FormatText(LinkTargetIsFormat, Target.c_str());
}

std::string FolderOf(const std::string& Path) {
    const fs::path Parent = fs::path(Path).parent_path();
    return Parent.empty() ? std::string(".") : Parent.string();
}

[[noreturn]] void Refuse(const std::string& Message, int Error = 0) {
    throw EFileWriteError(Message, EFileWriteError::fwRefused, Error);
}

void CheckFolder(const std::string& Path, const std::string& Target) {
    const std::string Folder = FolderOf(Target);
    struct stat St {};
    if (::stat(Folder.c_str(), &St) != 0) {
        const int Error = errno;
        if (Error == ENOENT || Error == ENOTDIR)
            Refuse(WriteRefusedPrefix + (FolderMissingText + Folder) +
                       (Target == Path ? std::string() : FormatText(LinkTargetOfFormat, Path.c_str())),
                   Error);
        Refuse(WriteRefusedPrefix + Named(Path, Target) + ": " + OsText(Error), Error);
    }
    if (!S_ISDIR(St.st_mode)) Refuse(WriteRefusedPrefix + (FolderMissingText + Folder), ENOTDIR);
}

std::string TempName(const std::string& Target) {
    static std::atomic<unsigned> Counter{0};
    const auto Now = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned long long Mix = static_cast<unsigned long long>(Now) * 6364136223846793005ULL +
                                   static_cast<unsigned long long>(::getpid()) * 1442695040888963407ULL +
                                   Counter.fetch_add(1);
    char Suffix[17];
    std::snprintf(Suffix, sizeof Suffix, "%016llx", Mix);
    const fs::path T(Target);
    return (T.parent_path() / ("." + T.filename().string() + "." + std::string(Suffix, 8) + ".tmp")).string();
}

}  // namespace

// If both paths exist, the files themselves are compared, so hard links to one file count as the
// same. Otherwise the absolute paths are compared with links resolved as far as they exist, and
// the plain strings if that fails.
bool SameFilePath(const std::string& A, const std::string& B) {
    std::error_code Ec;
    if (fs::exists(A, Ec) && fs::exists(B, Ec)) {
        const bool Same = fs::equivalent(A, B, Ec);
        if (!Ec) return Same;
    }
    std::error_code Ec1, Ec2;
    const fs::path PA = fs::weakly_canonical(fs::absolute(A, Ec1), Ec1);
    const fs::path PB = fs::weakly_canonical(fs::absolute(B, Ec2), Ec2);
    if (Ec1 || Ec2) return A == B;
    return PA == PB;
}

// Follows links by hand so that the link stays and the file it leads to is replaced; a rename onto
// the link would replace the link itself. A link to a missing file gives that missing name.
std::string ResolveWriteTarget(const std::string& Path) {
    if (Path.empty()) Refuse(std::string(WriteRefusedPrefix) + EmptyFileNameText);
    std::string Current = Path;
    for (int Hops = 0;; ++Hops) {
        struct stat St {};
        if (::lstat(Current.c_str(), &St) != 0) {
            const int Error = errno;
            if (Error != ENOENT && Error != ENOTDIR)
                Refuse(WriteRefusedPrefix + Named(Path, Current) + ": " + OsText(Error), Error);
            CheckFolder(Path, Current);
            return Current;
        }
        if (S_ISLNK(St.st_mode)) {
            // Links met at Hops 0 to 39 are followed; the 41st is refused with ELOOP.
            if (Hops >= MaxLinkHops) Refuse(WriteRefusedPrefix + Path + ": " + OsText(ELOOP), ELOOP);
            // The extra byte tells a complete read from a cut one: a 10-byte link returns 10 in an
            // 11-byte buffer, while a full buffer is doubled and read again.
            std::vector<char> Link(static_cast<std::size_t>(St.st_size > 0 ? St.st_size : 255) + 1);
            ssize_t N;
            while ((N = ::readlink(Current.c_str(), Link.data(), Link.size())) == static_cast<ssize_t>(Link.size()))
                Link.resize(Link.size() * 2);
            if (N < 0) Refuse(WriteRefusedPrefix + Named(Path, Current) + ": " + OsText(errno), errno);
            const std::string To(Link.data(), static_cast<std::size_t>(N));
            // A relative link counts from the link's own folder: /a/x pointing to b/c becomes
            // /a/b/c.
            Current = (!To.empty() && To[0] == '/') ? To : (fs::path(Current).parent_path() / To).string();
            continue;
        }
        if (!S_ISREG(St.st_mode))
            Refuse(WriteRefusedPrefix + Named(Path, Current) + FormatText(NotRegularFileFormat, KindText(St.st_mode)));
        return Current;
    }
}

TFileWriter::TFileWriter(const std::string& Path) : FPath(Path), FTarget(ResolveWriteTarget(Path)) {
    struct stat Old {};
    const bool Exists = ::stat(FTarget.c_str(), &Old) == 0 && S_ISREG(Old.st_mode);
    int Error = 0;
    for (int Attempt = 0; Attempt < MaxTempAttempts; ++Attempt) {
        FTemp = TempName(FTarget);
        // O_EXCL fails with EEXIST if the name is taken, so another writer's file is not opened;
        // only that error leads to another attempt with a new name.
        FFile = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFile >= 0) break;
        Error = errno;
        if (Error != EEXIST) break;
    }
    if (FFile < 0)
        throw EFileWriteError(WriteFailedPrefix + Named(FPath, FTarget) + ": " + OsText(Error),
                              EFileWriteError::fwCreate, Error);
    if (Exists) {
        // The owner first: changing it clears the set-user-ID bits the mode then puts back.
        if (::geteuid() == 0 && (Old.st_uid != ::geteuid() || Old.st_gid != ::getegid()))
            if (::fchown(FFile, Old.st_uid, Old.st_gid) != 0) { /* the mode is still kept below */ }
        // A new file gets 0666 less the umask, while a replaced one passes on its permissions:
        // 07777 drops the file type, so 0100644 becomes 0644.
        if (::fchmod(FFile, Old.st_mode & 07777) != 0) { /* a file system without modes keeps its own */ }
    }
}

TFileWriter::~TFileWriter() { Discard(); }

void TFileWriter::Discard() noexcept {
    if (FFile >= 0) {
        ::close(FFile);
        FFile = -1;
    }
    if (!FCommitted && !FTemp.empty()) {
        ::unlink(FTemp.c_str());
        FTemp.clear();
    }
}

// Cleans up before throwing, which leaves the writer closed. Error is passed by value, so the
// close and unlink in Discard cannot change the reported cause.
void TFileWriter::FailWrite(int Error) {
    Discard();
    throw EFileWriteError(WriteFailedPrefix + Named(FPath, FTarget) + ": " + OsText(Error) + OldFileKeptText,
                          EFileWriteError::fwWrite, Error);
}

void TFileWriter::Write(const void* Data, std::size_t Size) {
    if (FFile < 0) FailWrite(EBADF);
    const char* P = static_cast<const char*>(Data);
    // write may accept only part of the data: of 100 bytes with 60 taken, the next pass sends the
    // remaining 40.
    while (Size > 0) {
        const ssize_t N = ::write(FFile, P, Size);
        if (N < 0) {
            if (errno == EINTR) continue;
            FailWrite(errno);
        }
        // Without this check a result of 0 would leave Size unchanged and the loop would not end.
        if (N == 0) FailWrite(ENOSPC);
        P += N;
        Size -= static_cast<std::size_t>(N);
    }
}

void TFileWriter::Commit() {
    if (FFile < 0) FailWrite(EBADF);
    // The data must reach the disk before the rename; otherwise a crash could leave the target
    // name on an incomplete file.
    if (::fsync(FFile) != 0) FailWrite(errno);
    const int File = FFile;
    // Cleared before close so that, if close fails, Discard does not close the same descriptor
    // again and only removes the temporary file.
    FFile = -1;
    if (::close(File) != 0) FailWrite(errno);
    if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) FailWrite(errno);
    FCommitted = true;
    FTemp.clear();
    // The rename itself reaches the disk with the folder; a folder that cannot be synced changes nothing.
    const int Folder = ::open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Folder >= 0) {
        (void)::fsync(Folder);
        ::close(Folder);
    }
}

void WriteFileSafely(const std::string& Path, std::string_view Content) {
    TFileWriter W(Path);
    W.Write(Content);
    W.Commit();
}

// ---------------------------------------------------------------------------------------------

class TFileWriterStream::TBuffer : public std::streambuf {
public:
    explicit TBuffer(const std::string& Path) : Writer(Path), FData(StreamBufferSize) {
        setp(FData.data(), FData.data() + FData.size());
    }
    void Commit() {
        // A failure kept from an earlier drain is raised here too, before the target is replaced.
        if (!Drain() && Failure) std::rethrow_exception(Failure);
        Writer.Commit();
    }

    TFileWriter Writer;
    std::exception_ptr Failure;

protected:
    // Called when the buffer is full: draining makes room, then C becomes the first buffered
    // character. With eof it only drains.
    int_type overflow(int_type C) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(C, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(C);
            pbump(1);
        }
        return traits_type::not_eof(C);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    // std::ostream turns an exception from its buffer into badbit, so the exception is kept in
    // Failure for Commit to raise. After one failure, later drains are refused at once.
    bool Drain() {
        if (Failure) return false;
        const std::size_t N = static_cast<std::size_t>(pptr() - pbase());
        try {
            if (N > 0) Writer.Write(pbase(), N);
        } catch (...) {
            Failure = std::current_exception();
            return false;
        }
        setp(FData.data(), FData.data() + FData.size());
        return true;
    }

    std::vector<char> FData;
};

TFileWriterStream::TFileWriterStream(const std::string& Path)
    : std::ostream(nullptr), FBuffer(std::make_unique<TBuffer>(Path)) {
    rdbuf(FBuffer.get());
}

// Members are destroyed before the std::ostream base, so the stream lets go of the buffer first.
// Text not yet drained is not written here.
TFileWriterStream::~TFileWriterStream() { rdbuf(nullptr); }

void TFileWriterStream::Commit() { FBuffer->Commit(); }

TFileWriter& TFileWriterStream::Writer() noexcept { return FBuffer->Writer; }

}  // namespace tess
