// The one way Tessarant writes a file: drawings, job files, logs.
//
// A write never destroys what it should not:
// - a symbolic link is followed and its final target written; the link itself stays;
// - an existing target that is not a regular file (folder, FIFO, device, socket) is refused before
//   anything is written, and so is a target whose folder does not exist;
// - the content goes to a temporary file in the target's folder, is flushed to the disk (fsync) and
//   then renamed over the target, so a reader sees either the old file or the whole new one;
// - an existing target's permission bits are kept, and its owner and group when running as root;
// - a failed write, flush or close (a full disk, a size limit) is reported as EFileWriteError, the old
//   file stays as it was and the temporary file is removed.
// The messages are Turkish, as the user reads them.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "support/uErrors.h"

namespace tess {

// The file a write to Path changes: Path itself, or the final target of the symbolic links it names.
// Raises EFileWriteError (fwRefused) when that file exists and is not a regular file, when its folder
// does not exist, or when the links loop.
std::string ResolveWriteTarget(const std::string& Path);

// True when the two paths name the same file (also through links or different spellings).
bool SameFilePath(const std::string& A, const std::string& B);

// A file being written. Nothing is visible at the target until Commit; destroying an uncommitted
// writer removes its temporary file and leaves the target untouched.
class TFileWriter {
public:
    explicit TFileWriter(const std::string& Path);
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    void Write(const void* Data, std::size_t Size);
    void Write(std::string_view Text) { Write(Text.data(), Text.size()); }
    // Flushes to the disk, closes and renames over the target. Raises EFileWriteError on any failure,
    // after which the target is unchanged and the temporary file gone.
    void Commit();
    // Drops what was written; the target is unchanged.
    void Discard() noexcept;

    const std::string& Path() const noexcept { return FPath; }          // as given
    const std::string& TargetPath() const noexcept { return FTarget; }  // what Commit replaces
    bool Committed() const noexcept { return FCommitted; }

private:
    [[noreturn]] void FailWrite(int Error);

    std::string FPath, FTarget, FTemp;
    int FFile = -1;
    bool FCommitted = false;
};

// The whole content at once.
void WriteFileSafely(const std::string& Path, std::string_view Content);

// A text stream into a TFileWriter, for logs written while a run goes on. Commit ends it; a stream
// destroyed without Commit discards its file. After a failed write the stream's badbit is set and
// Commit raises the failure.
class TFileWriterStream : public std::ostream {
public:
    explicit TFileWriterStream(const std::string& Path);
    ~TFileWriterStream() override;
    void Commit();
    TFileWriter& Writer() noexcept;

private:
    class TBuffer;
    std::unique_ptr<TBuffer> FBuffer;
};

}  // namespace tess
