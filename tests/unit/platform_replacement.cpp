// tests/unit/platform_replacement.cpp — files written whole or not at all (BeginReplacement,
// CommitReplacement): what is left behind after a commit, a failed write and an interruption.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/files.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory of its own, holding only what the test puts there. That lets a
// test count the entries afterwards and notice a temporary file the replacement left behind.
class Replacement : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's directories.
        dir_ = fs::temp_directory_path() / ("tamro-replace-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
    fs::path dir_;
};

TEST_F(Replacement, ARegularFileIsReplacedWholeKeepingItsPermissions) {
    fs::path target = dir_ / "set.cmd";
    Write(target, "old\n");
    // A mode other than the usual 0644 or 0600 of a new file, so that keeping it cannot be
    // mistaken for a default.
    chmod(target.c_str(), 0640);
    FileReplacement r;
    ASSERT_TRUE(BeginReplacement(&r, target.c_str()));
    EXPECT_FALSE(r.inPlace);
    fputs("new\n", r.file);
    EXPECT_EQ(Read(target), "old\n");  // nothing changes before the commit
    ASSERT_TRUE(CommitReplacement(&r));
    EXPECT_EQ(Read(target), "new\n");
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(), 1u);  // no temporary file left
}

TEST_F(Replacement, AnInterruptedWriteLeavesTheOldFile) {
    fs::path target = dir_ / "set.cmd";
    Write(target, "old\n");
    pid_t child = fork();
    if (child == 0) {  // writes half and dies, as a killed program does
        FileReplacement r;
        if (BeginReplacement(&r, target.c_str())) {
            fputs("half", r.file);
            // _exit does not flush stdio buffers, so without this the half text would never reach
            // the file system and the test would prove nothing.
            fflush(r.file);
        }
        _exit(9);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(Read(target), "old\n");
}

TEST_F(Replacement, AFailedWriteIsNoSuccess) {
    FileReplacement r;
    ASSERT_TRUE(BeginReplacement(&r, "/dev/full"));  // a device: written in place
    EXPECT_TRUE(r.inPlace);
    // Writes to /dev/full fail with "no space", but fputs only fills the stdio buffer. The error
    // appears when the buffer is flushed, so the commit has to report it.
    fputs("does not fit\n", r.file);
    EXPECT_FALSE(CommitReplacement(&r));
}

TEST_F(Replacement, ALinkIsWrittenInPlace) {
    fs::path real = dir_ / "real.cmd", link = dir_ / "link.cmd";
    Write(real, "old\n");
    fs::create_symlink(real, link);
    FileReplacement r;
    ASSERT_TRUE(BeginReplacement(&r, link.c_str()));
    EXPECT_TRUE(r.inPlace);
    fputs("through the link\n", r.file);
    ASSERT_TRUE(CommitReplacement(&r));
    // Renaming a new file over the link's path would have turned the link into a regular file and
    // left real.cmd old, so both are checked.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), "through the link\n");
}

TEST_F(Replacement, ANewFileIsMade) {
    fs::path target = dir_ / "new.cmd";
    FileReplacement r;
    ASSERT_TRUE(BeginReplacement(&r, target.c_str()));
    fputs("made\n", r.file);
    ASSERT_TRUE(CommitReplacement(&r));
    EXPECT_EQ(Read(target), "made\n");
    // The one entry is new.cmd itself.
    EXPECT_EQ(Entries(), 1u);
}

}  // namespace
