// tests/unit/platform_find.cpp — directory searches and path information over a small fixture tree:
// wildcards ignoring case, OS/2's attribute rules, records, handles and time stamp words.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/files/find.h"
#include "platform/limits.h"

namespace {

namespace fs = std::filesystem;

// The fixture tree, made fresh for each test in a directory of its own:
//   alpha.QEL (10 bytes)   beta.qel (read-only)   .hidden.qel   Readme
//   sub.qel/   sub/inner.qel   link.qel -> alpha.QEL   dirlink -> sub
class PlatformFind : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tamro-find-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        Write("alpha.QEL", "0123456789");
        Write("beta.qel", "b");
        Write(".hidden.qel", "h");
        Write("Readme", "r");
        fs::create_directory(root / "sub.qel");
        fs::create_directory(root / "sub");
        Write("sub/inner.qel", "i");
        // The target is relative to the link's own directory, so it resolves inside the fixture
        // wherever that was created.
        fs::create_symlink("alpha.QEL", root / "link.qel");
        fs::create_directory_symlink("sub", root / "dirlink");
        // The write permission goes last, because Write has to open the file for writing first.
        chmod((root / "beta.qel").c_str(), 0444);
    }
    void TearDown() override {
        chmod((root / "beta.qel").c_str(), 0644);
        fs::remove_all(root);
    }
    void Write(const char* name, const char* text) {
        FILE* f = fopen((root / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // No NUL is written, so the file size equals the text length: 10 bytes for alpha.QEL.
        fputs(text, f);
        fclose(f);
    }
    // Joining with an empty name gives the directory a trailing separator. The pattern is then
    // appended as plain text, so backslashes stay as they are and an empty pattern leaves a path
    // that ends in a separator.
    std::string InRoot(const std::string& pattern) const { return (root / "").string() + pattern; }

    // What a caller gets searching one entry per call with a 286-byte buffer: the names sorted.
    std::vector<std::string> ListNames(const std::string& pattern, ULONG attribute) {
        std::vector<std::string> names;
        FILEFINDBUF3 record;
        HDIR handle = HDIR_CREATE;
        // The count goes both ways: on entry the number of records wanted, on return the number
        // delivered. After a successful call it is 1 again, so the loop can pass it on unchanged.
        ULONG count = 1;
        APIRET rc = DosFindFirst(pattern.c_str(), &handle, attribute, &record, sizeof record, &count, FIL_STANDARD);
        while (rc == NO_ERROR && count == 1) {
            names.push_back(record.achName);
            EXPECT_EQ(record.cchName, strlen(record.achName));
            rc = DosFindNext(handle, &record, sizeof record, &count);
        }
        // A search that matches nothing leaves no handle open, so there is something to close just
        // when a name came back.
        if (!names.empty()) {
            EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
            EXPECT_EQ(DosFindClose(handle), NO_ERROR);
        }
        // The file system decides the order of directory entries, so sorting makes the lists
        // comparable. The order is by byte value: "." comes before letters and "Readme" before
        // "alpha.QEL".
        std::sort(names.begin(), names.end());
        return names;
    }

    // The record of the one entry that the pattern matches.
    FILEFINDBUF3 Entry(const std::string& pattern, ULONG attribute) {
        // Clearing the record gives the caller defined contents even if the search fails.
        FILEFINDBUF3 record = {};
        HDIR handle = HDIR_CREATE;
        ULONG count = 1;
        EXPECT_EQ(DosFindFirst(pattern.c_str(), &handle, attribute, &record, sizeof record, &count, FIL_STANDARD),
                  NO_ERROR);
        // The result is ignored: after a failed search the handle is still HDIR_CREATE, which
        // cannot be closed.
        DosFindClose(handle);
        return record;
    }

    fs::path root;
};

using NameList = std::vector<std::string>;

TEST_F(PlatformFind, PatternsAndAttributesSelectEntries) {
    struct Case {
        const char* pattern;
        ULONG attribute;
        // Has to be in byte order, since it is compared with the sorted output of ListNames.
        NameList expected;
    };
    // Two groups of bits work differently: a FILE_ bit admits further entries beside the plain
    // files, while a MUST_HAVE_ bit drops those without the attribute. MUST_HAVE_ARCHIVED
    // therefore loses dirlink, which carries no attributes, and the directories. In patterns, a
    // final ".*" also accepts a name without a dot, so "readme.*" finds "Readme". A question mark
    // stands for one character: "?" finds "." but not "..". The pattern must cover the whole name,
    // so "*.q" finds nothing.
    const Case cases[] = {
        // Plain files only: no directories, no hidden entries; the link to a directory is no
        // directory.
        {"*", FILE_NORMAL, {"Readme", "alpha.QEL", "beta.qel", "dirlink", "link.qel"}},
        {"*", FILE_DIRECTORY, {".", "..", "Readme", "alpha.QEL", "beta.qel", "dirlink", "link.qel", "sub", "sub.qel"}},
        {"*", FILE_HIDDEN, {".hidden.qel", "Readme", "alpha.QEL", "beta.qel", "dirlink", "link.qel"}},
        // Read-only and archived entries always qualify; the bits only matter as must-haves.
        {"*", FILE_READONLY | FILE_ARCHIVED, {"Readme", "alpha.QEL", "beta.qel", "dirlink", "link.qel"}},
        {"*.qel", FILE_READONLY | FILE_DIRECTORY | FILE_ARCHIVED, {"alpha.QEL", "beta.qel", "link.qel", "sub.qel"}},
        {"*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, {".", "..", "sub", "sub.qel"}},
        {"*", MUST_HAVE_DIRECTORY, {".", "..", "sub", "sub.qel"}},  // a must-have bit lets its entries through
        {"*", MUST_HAVE_HIDDEN, {".hidden.qel"}},
        {"*", MUST_HAVE_READONLY, {"beta.qel"}},
        {"*", MUST_HAVE_ARCHIVED | FILE_DIRECTORY, {"Readme", "alpha.QEL", "beta.qel", "link.qel"}},
        {"*", MUST_HAVE_SYSTEM | FILE_SYSTEM | FILE_HIDDEN | FILE_DIRECTORY, {}},
        // Wildcards, ignoring case.
        {"*.*", FILE_NORMAL, {"Readme", "alpha.QEL", "beta.qel", "dirlink", "link.qel"}},
        {"readme.*", FILE_NORMAL, {"Readme"}},
        {"?EADME", FILE_NORMAL, {"Readme"}},
        {"ALPHA.qel", FILE_NORMAL, {"alpha.QEL"}},
        {"B*.Q?L", FILE_NORMAL, {"beta.qel"}},
        {"*L*K*", FILE_NORMAL, {"dirlink", "link.qel"}},
        {"*.q", FILE_NORMAL, {}},
        {"?", FILE_DIRECTORY, {"."}},
        {"??", FILE_DIRECTORY, {".."}},
        {"su?.*", FILE_DIRECTORY, {"sub", "sub.qel"}},
        // The directory part: '\' separates as '/' does, and it is found ignoring case.
        {"sub/*.qel", FILE_NORMAL, {"inner.qel"}},
        {"sub\\*.QEL", FILE_NORMAL, {"inner.qel"}},
        {"SUB/INNER.QEL", FILE_NORMAL, {"inner.qel"}},
    };
    for (const Case& c : cases) {
        // Many cases share the pattern "*", so the attribute is needed to tell them apart in a
        // failure message.
        SCOPED_TRACE(std::string(c.pattern) + " attribute " + std::to_string(c.attribute));
        EXPECT_EQ(ListNames(InRoot(c.pattern), c.attribute), c.expected);
    }
}

TEST_F(PlatformFind, RecordsCarryAttributesSizesAndNames) {
    struct Case {
        const char* name;
        ULONG attributes;
        ULONG size;
    };
    const Case cases[] = {
        {"alpha.QEL", FILE_ARCHIVED, 10},
        {"beta.qel", FILE_ARCHIVED | FILE_READONLY, 1},
        {".hidden.qel", FILE_ARCHIVED | FILE_HIDDEN, 1},
        {"sub", FILE_DIRECTORY, 0xFFFFFFFF},  // a directory's size is the file system's
        {"link.qel", FILE_ARCHIVED, 10},      // the file the link points to
        {"dirlink", FILE_NORMAL, 3},          // the link itself: its size is its text "sub"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both bits are needed for the whole table: without them the hidden file and the directory
        // would not be found.
        FILEFINDBUF3 record = Entry(InRoot(c.name), FILE_HIDDEN | FILE_DIRECTORY);
        EXPECT_STREQ(record.achName, c.name);
        EXPECT_EQ(record.attrFile, c.attributes);
        // 0xFFFFFFFF in the table means that the size is not checked.
        if (c.size != 0xFFFFFFFF) {
            EXPECT_EQ(record.cbFile, c.size);
        }
        // A single record is also the last of its chain, which an offset of 0 marks.
        EXPECT_EQ(record.oNextEntryOffset, 0u);
    }
}

TEST_F(PlatformFind, TimeStampWordsAreLocalTimeInTwoSecondSteps) {
    const char* savedZone = getenv("TZ");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = savedZone != nullptr ? savedZone : "";
    setenv("TZ", "EST5", 1);  // five hours west of UTC, no daylight saving
    // Makes the C library take up the new zone; localtime_r is not required to look at TZ by
    // itself.
    tzset();

    // 2021-06-15 13:45:39 local (18:45:39 UTC) written, 1975 accessed.
    timespec times[2] = {{170000000, 0}, {1623782739, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root / "alpha.QEL").c_str(), times, 0), 0);
    FILEFINDBUF3 record = Entry(InRoot("alpha.qel"), FILE_NORMAL);
    // The day is in the low five bits, the month starts at bit 5 and the years since 1980 at bit
    // 9: 15 + 6 * 32 + 41 * 512 = 21199.
    EXPECT_EQ(std::bit_cast<USHORT>(record.fdateLastWrite), 15 | 6 << 5 | (2021 - 1980) << 9);
    // Seconds are stored halved, then minutes from bit 5 and hours from bit 11. The 39 seconds
    // become 19, losing the odd one: 19 + 45 * 32 + 13 * 2048 = 28083.
    EXPECT_EQ(std::bit_cast<USHORT>(record.ftimeLastWrite), 19 | 45 << 5 | 13 << 11);
    EXPECT_EQ(record.fdateLastWrite.year, 41);
    EXPECT_EQ(record.ftimeLastWrite.twosecs, 19);
    // Before 1980: the earliest moment the words can hold, which is not "absent".
    EXPECT_EQ(std::bit_cast<USHORT>(record.fdateLastAccess), 1 | 1 << 5);
    EXPECT_EQ(std::bit_cast<USHORT>(record.ftimeLastAccess), 0);

    // Creation comes from the birth time where the file system keeps one, else both words are 0.
    struct statx x;
    ASSERT_EQ(statx(AT_FDCWD, (root / "alpha.QEL").c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &x), 0);
    USHORT createdDate = std::bit_cast<USHORT>(record.fdateCreation);
    USHORT createdTime = std::bit_cast<USHORT>(record.ftimeCreation);
    // statx can succeed without delivering a birth time, so the mask decides which outcome to
    // expect.
    if ((x.stx_mask & STATX_BTIME) != 0) {
        time_t born = static_cast<time_t>(x.stx_btime.tv_sec);
        tm local;
        localtime_r(&born, &local);
        // tm_mon counts from 0 and tm_year from 1900, while the word counts months from 1 and
        // years from 1980. For 2021, tm_year is 121 and gives 41.
        EXPECT_EQ(createdDate, local.tm_mday | (local.tm_mon + 1) << 5 | (local.tm_year - 80) << 9);
        EXPECT_EQ(createdTime, local.tm_sec / 2 | local.tm_min << 5 | local.tm_hour << 11);
    } else {
        EXPECT_EQ(createdDate, 0);
        EXPECT_EQ(createdTime, 0);
    }

    // The zone belongs to the whole process, so later tests would see the change. A variable that
    // was not set is removed again.
    if (savedZone != nullptr) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST_F(PlatformFind, SeveralRecordsPerCallAreChainedAndNoneIsLost) {
    // Ten entries asked for: all six plain and hidden files come in one buffer, each record
    // reached through the offset of the one before.
    alignas(4) char buffer[4096];
    HDIR handle = HDIR_CREATE;
    ULONG count = 10;
    ASSERT_EQ(DosFindFirst(InRoot("*").c_str(), &handle, FILE_HIDDEN, buffer, sizeof buffer, &count, FIL_STANDARD),
              NO_ERROR);
    EXPECT_NE(handle, HDIR_SYSTEM);
    EXPECT_EQ(count, 6u);
    NameList names;
    size_t offset = 0;
    for (ULONG i = 0; i < count; ++i) {
        FILEFINDBUF3 record;
        // The copy takes a full-size structure although a chained record may be shorter. What
        // follows the name's NUL may belong to the next record, and nothing here reads it.
        memcpy(&record, buffer + offset, sizeof record);
        names.push_back(record.achName);
        EXPECT_EQ(offset % 4, 0u);
        if (i + 1 < count) {
            // The next record must begin after the fixed part, the name and its NUL. For "Readme"
            // that is at least 7 bytes past the start of achName; more is allowed, as padding to a
            // multiple of 4.
            EXPECT_GE(record.oNextEntryOffset, offsetof(FILEFINDBUF3, achName) + record.cchName + 1);
        } else {
            EXPECT_EQ(record.oNextEntryOffset, 0u);
        }
        offset += record.oNextEntryOffset;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (NameList{".hidden.qel", "Readme", "alpha.QEL", "beta.qel", "dirlink", "link.qel"}));
    // The first call left 6 here, so the request is set anew.
    count = 1;
    EXPECT_EQ(DosFindNext(handle, buffer, sizeof buffer, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);

    // A buffer too small for the next record: it stays for the next call.
    handle = HDIR_CREATE;
    count = 1;
    ASSERT_EQ(DosFindFirst(InRoot("*").c_str(), &handle, FILE_NORMAL, buffer, sizeof buffer, &count, FIL_STANDARD),
              NO_ERROR);
    // Starts the list afresh with the one name delivered, dropping the names of the first search.
    names = {reinterpret_cast<FILEFINDBUF3*>(buffer)->achName};
    count = 1;
    // One byte for the name cannot hold even a single character and its NUL, so whichever entry
    // comes next does not fit.
    EXPECT_EQ(DosFindNext(handle, buffer, offsetof(FILEFINDBUF3, achName) + 1, &count), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(count, 0u);
    // The count is set to 1 before each call because the failed one left 0, and a request for 0
    // records would not continue the search.
    for (count = 1; DosFindNext(handle, buffer, sizeof buffer, &count) == NO_ERROR; count = 1)
        names.push_back(reinterpret_cast<FILEFINDBUF3*>(buffer)->achName);
    std::sort(names.begin(), names.end());
    // The complete list shows that the entry refused for lack of room was delivered later.
    EXPECT_EQ(names, (NameList{"Readme", "alpha.QEL", "beta.qel", "dirlink", "link.qel"}));
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
}

TEST_F(PlatformFind, HandlesAndFailures) {
    FILEFINDBUF3 record;
    ULONG count = 1;

    // The system handle is reused, a closed handle is gone, a failed search leaves none open.
    HDIR handle = HDIR_SYSTEM;
    ASSERT_EQ(DosFindFirst(InRoot("*").c_str(), &handle, 0, &record, sizeof record, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(handle, HDIR_SYSTEM);
    // Starting a second search on the system handle replaces the first. The "*" search still had
    // entries left, yet the following DosFindNext finds none.
    ASSERT_EQ(DosFindFirst(InRoot("beta.qel").c_str(), &handle, 0, &record, sizeof record, &count, FIL_STANDARD),
              NO_ERROR);
    EXPECT_STREQ(record.achName, "beta.qel");
    EXPECT_EQ(DosFindNext(handle, &record, sizeof record, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    EXPECT_EQ(DosFindClose(handle), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindNext(handle, &record, sizeof record, &count), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindClose(0), ERROR_INVALID_HANDLE);
    // HDIR_CREATE is a request for a new handle and does not name an open search.
    EXPECT_EQ(DosFindClose(HDIR_CREATE), ERROR_INVALID_HANDLE);

    struct Case {
        std::string pattern;
        ULONG level;
        APIRET expected;
    };
    // A missing directory, or a file used as one, gives a path error, while an existing directory
    // without a match gives ERROR_NO_MORE_FILES. A pattern ending in a separator has no name to
    // look for. The last pattern has exactly FindPattern characters and is already too long.
    const Case cases[] = {
        {InRoot("*.none"), FIL_STANDARD, ERROR_NO_MORE_FILES},
        {InRoot("missing/*"), FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {InRoot("alpha.QEL/*"), FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {InRoot(""), FIL_STANDARD, ERROR_FILE_NOT_FOUND},
        {"", FIL_STANDARD, ERROR_FILE_NOT_FOUND},
        {InRoot("*"), 2, ERROR_INVALID_LEVEL},
        {std::string(PlatformLimits::FindPattern, 'x'), FIL_STANDARD, ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        // Cuts the very long last pattern to a readable length.
        SCOPED_TRACE(c.pattern.substr(0, 80));
        handle = HDIR_CREATE;
        count = 1;
        EXPECT_EQ(DosFindFirst(c.pattern.c_str(), &handle, 0, &record, sizeof record, &count, c.level), c.expected);
        // A failed search leaves the caller's handle variable as it was.
        EXPECT_EQ(handle, HDIR_CREATE);
    }
    handle = HDIR_CREATE;
    count = 0;
    EXPECT_EQ(DosFindFirst(InRoot("*").c_str(), &handle, 0, &record, sizeof record, &count, FIL_STANDARD),
              ERROR_INVALID_PARAMETER);
    count = 1;
    // Twenty bytes leave no room for a name after the offset, the time stamps and the size.
    EXPECT_EQ(DosFindFirst(InRoot("*").c_str(), &handle, 0, &record, 20, &count, FIL_STANDARD), ERROR_BUFFER_OVERFLOW);
    // A number that is neither one of the two constants nor an open handle is refused, not taken
    // as a wish for a new search.
    handle = 12345;
    count = 1;
    EXPECT_EQ(DosFindFirst(InRoot("*").c_str(), &handle, 0, &record, sizeof record, &count, FIL_STANDARD),
              ERROR_INVALID_HANDLE);

    // Every handle but the system one taken: the next request is refused; all come back.
    std::vector<HDIR> open;
    for (;;) {
        handle = HDIR_CREATE;
        count = 1;
        APIRET rc = DosFindFirst(InRoot("*").c_str(), &handle, 0, &record, sizeof record, &count, FIL_STANDARD);
        if (rc != NO_ERROR) {
            EXPECT_EQ(rc, ERROR_NO_MORE_SEARCH_HANDLES);
            break;
        }
        open.push_back(handle);
        // Ends the loop if the limit is not enforced.
        ASSERT_LT(open.size(), 1000u);
    }
    // The limit includes the system handle, which HDIR_CREATE does not hand out. The exact count
    // also relies on earlier tests in this process having closed their handles.
    EXPECT_EQ(open.size(), static_cast<size_t>(PlatformLimits::FindHandles - 1));
    for (HDIR h : open) EXPECT_EQ(DosFindClose(h), NO_ERROR);
}

TEST_F(PlatformFind, PathInformation) {
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    // Read back after the change of directory, so that symbolic links in the path of the temporary
    // directory are already resolved.
    std::string here = fs::current_path().string();

    struct Case {
        const char* path;
        std::string expected;
    };
    // The names are worked out as text and need not exist: "a/.." cancels out although there is no
    // "a". Backslashes become slashes, a leading one makes the path absolute, a trailing one is
    // dropped, and ".." at the root stays there.
    const Case cases[] = {
        {"", here},
        {".", here},
        {"a/../b/./c", here + "/b/c"},
        {"missing\\file.txt", here + "/missing/file.txt"},
        {"\\x\\y\\", "/x/y"},
        {"/../..", "/"},
    };
    char buffer[CCHMAXPATH * 4];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DosQueryPathInfo(c.path, FIL_QUERYFULLNAME, buffer, sizeof buffer), NO_ERROR);
        EXPECT_EQ(buffer, c.expected);
    }
    // The name "/tmp" needs four characters and a NUL, so 4 bytes are too few and 5 are enough.
    EXPECT_EQ(DosQueryPathInfo("/tmp", FIL_QUERYFULLNAME, buffer, 4), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQueryPathInfo("/tmp", FIL_QUERYFULLNAME, buffer, 5), NO_ERROR);

    FILESTATUS3 status;
    EXPECT_EQ(DosQueryPathInfo("BETA.QEL", FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.attrFile, FILE_ARCHIVED | FILE_READONLY);
    EXPECT_EQ(status.cbFile, 1u);
    // Here the link is followed and its target, a directory, is described. A search reports the
    // same entry as the link itself, with no attributes.
    EXPECT_EQ(DosQueryPathInfo("dirlink", FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.attrFile, FILE_DIRECTORY);
    EXPECT_EQ(DosQueryPathInfo("sub/.", FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.attrFile, FILE_DIRECTORY);
    EXPECT_EQ(DosQueryPathInfo(".hidden.qel", FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.attrFile, FILE_ARCHIVED | FILE_HIDDEN);
    EXPECT_EQ(DosQueryPathInfo("nothing.qel", FIL_STANDARD, &status, sizeof status), ERROR_FILE_NOT_FOUND);
    // As in a search, a missing directory is told apart from a missing last name.
    EXPECT_EQ(DosQueryPathInfo("nowhere/nothing.qel", FIL_STANDARD, &status, sizeof status), ERROR_PATH_NOT_FOUND);
    // One byte less than the structure is refused, so a caller does not get a partly filled
    // status.
    EXPECT_EQ(DosQueryPathInfo("alpha.qel", FIL_STANDARD, &status, sizeof status - 1), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQueryPathInfo("alpha.qel", 4, &status, sizeof status), ERROR_INVALID_LEVEL);

    // The working directory is shared by the whole process, so it is put back before TearDown
    // removes the fixture.
    ASSERT_EQ(chdir(saved), 0);
}

}  // namespace
