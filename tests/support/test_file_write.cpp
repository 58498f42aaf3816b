/*
 * Tests the safe file writer on real files in a temporary folder: a table of target kinds,
 * ownership, a full disk, and writers given up before they commit. The usual pattern is to take a
 * snapshot of the folder, write, and compare the folder with the snapshot, changed only where the
 * write was meant to succeed. A stray temporary file or a replaced link therefore fails a test
 * just as wrong content does. The fixture fixes the process's umask so that the modes of new files
 * are predictable, and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/uFileWrite.h"
#include "tests/support/file_fixtures.h"

using namespace tess;
using namespace filetest;

namespace {

class FileWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("tessarant-write-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        // With this mask a file created with 0666 gets 0644, the mode the table expects for new
        // files. umask returns the former mask, which TearDown restores; it belongs to the whole
        // process, not to the test.
        OldMask = ::umask(022);
    }
    void TearDown() override {
        ::umask(OldMask);
        fs::remove_all(Dir);
    }
    std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

    fs::path Dir;
    mode_t OldMask = 022;
};

// Returns the error's text, or an empty string when the write went through. Only EFileWriteError
// is caught, so an exception of another type escapes and fails the test.
std::string WriteError(const std::string& Path, const std::string& Content) {
    try {
        WriteFileSafely(Path, Content);
    } catch (const EFileWriteError& E) {
        return E.what();
    }
    return "";
}

}  // namespace

// Every kind of target: written where it is a file (or a link to one), refused before anything is
// written otherwise. Beyond the written file nothing in the folder changes, and no temporary stays.
TEST_F(FileWriteTest, EveryKindOfTargetIsWrittenOrRefusedAndNothingElseChanges) {
    struct TCase {
        std::string Name;
        std::function<bool()> Make;  // false: this kind cannot be made here
        std::string Target;                         // what is written to
        // This field selects the branch in the loop. It differs from Target when the target is a
        // link, because the content must then arrive in the file the link leads to.
        std::string Written;                        // the file that then holds the content; empty: refused
        std::string Refusal;                        // a part of the refusal's text
        mode_t Mode = 0;                            // the written file's mode
    };
    auto Regular = [this](const char* Name, mode_t Mode) {
        // The inner lambda runs long after this call has returned, so it copies Name and Mode.
        // Name is copied as a pointer and must refer to a string literal.
        return [=, this] {
            WriteFile(Path(Name), "old");
            return ::chmod(Path(Name).c_str(), Mode) == 0;
        };
    };
    const std::vector<TCase> Cases = {
        {"new file", [] { return true; }, "new.svg", "new.svg", "", 0644},
        {"regular 0600", Regular("a.svg", 0600), "a.svg", "a.svg", "", 0600},
        {"regular 0751", Regular("a.svg", 0751), "a.svg", "a.svg", "", 0751},
        {"symlink", [this] {
             WriteFile(Path("real.svg"), "old");
             ::chmod(Path("real.svg").c_str(), 0640);
             // A relative link target is resolved from the folder that holds the link, not from
             // the working directory.
             fs::create_symlink("real.svg", Path("link.svg"));
             return true;
         }, "link.svg", "real.svg", "", 0640},
        {"chain of links into a subfolder", [this] {
             fs::create_directories(Path("sub"));
             WriteFile(Path("sub/real.svg"), "old");
             fs::create_symlink("sub/real.svg", Path("one"));
             // This link is absolute while the one it leads to is relative, so the chain covers
             // both forms.
             fs::create_symlink(Path("one"), Path("two"));
             return true;
         }, "two", "sub/real.svg", "", 0644},
        {"dangling link", [this] {
             // The target does not exist yet. The write has to create later.svg and leave the link
             // a link.
             fs::create_symlink("later.svg", Path("link.svg"));
             return true;
         }, "link.svg", "later.svg", "", 0644},
        {"FIFO", [this] { return ::mkfifo(Path("fifo").c_str(), 0644) == 0; }, "fifo", "",
         "adlandırılmış boru", 0},
        {"link to a FIFO", [this] {
             fs::create_symlink("fifo", Path("link"));
             return ::mkfifo(Path("fifo").c_str(), 0644) == 0;
         }, "link", "", "bağlantının hedefi: ", 0},
        {"null device", [this] { return MakeDevice(Path("null"), 1, 3); }, "null", "",
         "karakter aygıtı", 0},
        {"full device", [this] { return MakeDevice(Path("full"), 1, 7); }, "full", "",
         "karakter aygıtı", 0},
        {"socket", [this] { return MakeSocket(Path("sock")) >= 0; }, "sock", "", "soket", 0},
        {"folder", [this] { return fs::create_directory(Path("folder")); }, "folder", "",
         "bir klasör", 0},
        {"missing folder", [] { return true; }, "no/such/out.svg", "", "klasör bulunamadı", 0},
        {"path through a file", Regular("plain", 0644), "plain/out.svg", "", "klasör bulunamadı", 0},
        {"link loop", [this] {
             fs::create_symlink("b", Path("a"));
             fs::create_symlink("a", Path("b"));
             return true;
         }, "a", "", "döngü", 0},
    };
    for (const TCase& C : Cases) {
        // Cases reuse names such as a.svg and link.svg, so each one starts with an empty folder.
        for (const auto& E : fs::directory_iterator(Dir)) fs::remove_all(E.path());
        if (!C.Make()) {
            // Device nodes, for one, usually need special rights. Such a case is noted and skipped
            // instead of failing the test.
            std::printf("[ note ] %s: cannot be made here, not checked\n", C.Name.c_str());
            continue;
        }
        // Taken after the target is made and before the write, so it describes exactly what a
        // refused write must leave behind.
        auto Expected = Snapshot(Dir);
        const std::string Error = WriteError(Path(C.Target), "new content");
        if (C.Written.empty()) {
            EXPECT_NE(Error.find(C.Refusal), std::string::npos) << C.Name << ": " << Error;
            EXPECT_EQ(Error.rfind("Dosya yazılamaz: ", 0), 0u) << C.Name << ": " << Error;
        } else {
            EXPECT_EQ(Error, "") << C.Name;
            EXPECT_EQ(ReadFile(Path(C.Written)), "new content") << C.Name;
            // The mode is read without following links, so this also proves that the written path
            // is a regular file itself.
            EXPECT_EQ(ModeOf(Path(C.Written)), S_IFREG | C.Mode) << C.Name;
            // Builds the entry in the snapshot's own format of mode, device number and content.
            // For mode 0644 the sum is 32768 + 420, so the entry reads "33188:0:new content". The
            // assignment replaces an existing file's entry or adds one for a new file.
            Expected[C.Written] = std::to_string(S_IFREG | C.Mode) + ":0:new content";
        }
        EXPECT_EQ(Snapshot(Dir), Expected) << C.Name;
    }
}

TEST_F(FileWriteTest, AnExistingFileKeepsItsOwnerWhenRootWrites) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
    WriteFile(Path("theirs.svg"), "old");
    // The owner is set before the mode because chown can clear the setuid and setgid bits.
    ASSERT_EQ(::chown(Path("theirs.svg").c_str(), 4321, 8765), 0);
    ::chmod(Path("theirs.svg").c_str(), 02640);
    WriteFileSafely(Path("theirs.svg"), "new");
    struct stat St {};
    ::stat(Path("theirs.svg").c_str(), &St);
    EXPECT_EQ(St.st_uid, 4321u);
    EXPECT_EQ(St.st_gid, 8765u);
    // The mask drops the file type but keeps the special bits, so the setgid bit in 02640 has to
    // survive the write too.
    EXPECT_EQ(St.st_mode & 07777, 02640u);
    EXPECT_EQ(ReadFile(Path("theirs.svg")), "new");
}

// A full disk fails the write: the old file stays whole and no temporary is left.
TEST_F(FileWriteTest, AFullDiskIsReportedAndTheOldFileStays) {
    const fs::path Disk = Dir / "disk";
    fs::create_directories(Disk);
    // Created after the fixture's folder and destroyed at the end of the test body, so the mount
    // or the limit is gone before TearDown deletes the folder.
    TFullDisk Full(Disk, 64 * 1024);
    // Has to be written before Fill, while the disk still has room.
    WriteFile((Disk / "out.svg").string(), "old drawing");
    Full.Fill();
    const auto Before = Snapshot(Disk);
    // Starts at a stage other than the expected one, so a write that raises nothing fails the
    // check below.
    EFileWriteError::TStage Stage = EFileWriteError::fwRefused;
    std::string Message;
    try {
        // 256 KiB is four times the 64 KiB allowed, so the write fails under the file-size limit
        // as well, where Fill does nothing.
        WriteFileSafely((Disk / "out.svg").string(), std::string(256 * 1024, 'x'));
    } catch (const EFileWriteError& E) {
        Stage = E.Stage();
        Message = E.what();
    }
    EXPECT_EQ(Stage, EFileWriteError::fwWrite);
    // The two ways of simulating a full disk give different system errors, hence two texts.
    EXPECT_NE(Message.find(Full.Mounted() ? "disk dolu" : "dosya boyutu sınırı aşıldı"), std::string::npos) << Message;
    EXPECT_NE(Message.find("Önceki dosya değiştirilmedi."), std::string::npos) << Message;
    EXPECT_EQ(ReadFile((Disk / "out.svg").string()), "old drawing");
    EXPECT_EQ(Snapshot(Disk), Before);
}

// A writer left without Commit (an exception on the way) changes nothing; a log stream shows its text
// only once committed, and a failed write inside it comes out of Commit.
TEST_F(FileWriteTest, UncommittedWritersLeaveNothingAndStreamsReportTheirFailures) {
    WriteFile(Path("job"), "old job");
    {
        TFileWriter W(Path("job"));
        W.Write("half");
    }
    EXPECT_EQ(ReadFile(Path("job")), "old job");
    // Counts the folder's entries: only "job" may be there, and a temporary left by the abandoned
    // writer would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);

    {
        TFileWriterStream Log(Path("run.log"));
        Log << "line 1\n";
        // Flushing must not publish the file; the check that follows expects the name to be
        // missing until Commit.
        Log.flush();
        EXPECT_FALSE(fs::exists(Path("run.log")));
        Log << "line 2\n";
        Log.Commit();
    }
    EXPECT_EQ(ReadFile(Path("run.log")), "line 1\nline 2\n");

    const fs::path Disk = Dir / "disk";
    TFullDisk Full(Disk, 16 * 1024);
    Full.Fill();
    TFileWriterStream Log((Disk / "big.log").string());
    // The full run would be 10000 lines of 41 bytes, about 400 KB against 16 KiB, so the limit is
    // hit even if the stream buffers. The loop ends as soon as the stream reports an error.
    for (int I = 0; I < 10000 && Log; ++I) Log << "a log line that does not fit on the disk\n";
    EXPECT_FALSE(Log.good());
    // Stream output does not throw here; the failure is kept in the stream's state and raised by
    // Commit, so a caller that skips Commit does not see an exception.
    EXPECT_THROW(Log.Commit(), EFileWriteError);
    EXPECT_FALSE(fs::exists(Disk / "big.log"));
}
