// tests/unit/compiler_source_test.cpp — source readers: pieces, markers, main kinds, search
// order and case-insensitive names; the platform's path helpers they rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/run.h"
#include "compiler/source.h"
#include "platform/files/files.h"
#include "tests/unit/compiler_support.h"

namespace {

// Every usable line of the reader as "number:text" (from the position on).
std::string Lines(SourceReader* reader, bool includeCurrent) {
    std::string out;
    auto add = [&] {
        if (!out.empty()) out += " | ";
        out += std::to_string(reader->lineNumber) + ":" + reader->position;
    };
    if (includeCurrent) add();
    while (ReadSourceLine(reader)) add();
    return out;
}

std::string IncludeLines(const std::string& path, const char* prefix, const char* start,
                         const char* end) {
    auto* reader = static_cast<SourceReader*>(malloc(sizeof(SourceReader)));
    OpenSourceFile(reader, nullptr, path.c_str(), nullptr, nullptr);
    SetMarkers(reader, prefix, start, end);
    std::string lines = Lines(reader, false);
    FreeReader(reader);
    return lines;
}

std::string MainLines(const char* sourceName, std::string* found = nullptr) {
    char* path = nullptr;
    SourceReader* reader = OpenMainSource(sourceName, &path);
    std::string lines = Lines(reader, true);
    if (found != nullptr) *found = path != nullptr ? path : "";
    free(path);
    FreeReader(reader);
    return lines;
}

TEST(SourceReader, LongLinesArriveInPiecesEachCountedAsALine) {
    ScratchDirectory dir;
    std::string longLine(2500, 'a');
    std::string exact(1000, 'b');
    std::string path = dir.Write("long.qel", longLine + "\n" + exact + "\nx\r\n" + exact + "\r\ny");
    std::string lines = IncludeLines(path, nullptr, nullptr, nullptr);
    EXPECT_EQ(lines, "1:" + std::string(1000, 'a') + " | 2:" + std::string(1000, 'a') + " | 3:" +
                         std::string(500, 'a') + " | 4:" + exact + " | 5:x | 6:" + exact + " | 7:y");
}

TEST(SourceReader, BlankLinesAndLeadingWhiteSpaceAreSkipped) {
    ScratchDirectory dir;
    std::string path = dir.Write("b.qel", "\n  \t\r\n\t a b\r\n\n c");
    EXPECT_EQ(IncludeLines(path, nullptr, nullptr, nullptr), "3:a b | 5:c");
}

TEST(SourceReader, MarkersChooseTheRegion) {
    ScratchDirectory dir;
    std::string path = dir.Write("m.cmd",
                                 "@echo off\n"
                                 "rem\n"
                                 "GOTO TAMRO_EXIT\n"
                                 "a\n"
                                 "b\n"
                                 ":TAMRO_EXIT\n"
                                 "c\n"
                                 "  goto tamro_exitAgain\n"
                                 "d\n"
                                 "  :tamro_exit\n"
                                 "e\n");
    EXPECT_EQ(IncludeLines(path, nullptr, "GOTO TAMRO_EXIT", ":TAMRO_EXIT"), "4:a | 5:b | 9:d");
    // Without a start marker the end marker ends the file.
    EXPECT_EQ(IncludeLines(path, nullptr, nullptr, ":TAMRO_EXIT"), "1:@echo off | 2:rem | 3:GOTO TAMRO_EXIT | 4:a | 5:b");
    // A prefix takes only the lines that begin with it, from just after it.
    std::string prefixed = dir.Write("p.qel", "//Q x = 1;\ny\n//q z\n//Q\n");
    EXPECT_EQ(IncludeLines(prefixed, "//Q", nullptr, nullptr), "1: x = 1; | 3: z");
}

TEST(SourceReader, MainSourceKinds) {
    ScratchDirectory dir;
    WorkingDirectory cwd(dir.path);
    dir.Write("batch.CMD", "@echo off\nrem\nGOTO TAMRO_EXIT\nx\n:TAMRO_EXIT\ny\n");
    dir.Write("rexx.cmd", "/* REXX */\nSIGNAL TAMRO_EXIT\nx\nTAMRO_EXIT:\nGOTO TAMRO_EXIT\ny\n");
    dir.Write("blank.cmd", " /* not REXX */\nSIGNAL TAMRO_EXIT\nx\nGOTO TAMRO_EXIT\ny\n:TAMRO_EXIT\n");
    dir.Write("ext.cmd", "\n  extproc tamro\nx\ny\n");
    dir.Write("extword.cmd", "EXTPROCESS\nGOTO TAMRO_EXIT\nz\n:TAMRO_EXIT\n");
    dir.Write("bang.qel", "#!/usr/bin/env tamro\nx\n");
    dir.Write("nobang.qel", "#x\n");
    dir.Write("none.cmd", "@echo off\nx\n");
    std::string found;
    EXPECT_EQ(MainLines("batch.cmd", &found), "4:x");
    EXPECT_EQ(found, "batch.CMD");  // the name as it is on disk
    EXPECT_EQ(MainLines("rexx.CMD"), "3:x");
    EXPECT_EQ(MainLines("blank.cmd"), "5:y");
    EXPECT_EQ(MainLines("ext.cmd"), "3:x | 4:y");
    EXPECT_EQ(MainLines("extword.cmd"), "3:z");
    EXPECT_EQ(MainLines("bang.qel.QEL", &found), "2:x");
    EXPECT_EQ(found, "bang.qel");
    EXPECT_EQ(MainLines("nobang.qel"), "1:#x");
    // An existing file is a script file whatever its name: every line, "#!" skipped.
    dir.Write("tool", "#!/usr/bin/env tamro\ny\n");
    dir.Write("notes.TXT", "n\n");
    EXPECT_EQ(MainLines("./tool", &found), "2:y");
    EXPECT_EQ(found, "./tool");
    EXPECT_EQ(MainLines("notes.txt", &found), "1:n");
    EXPECT_EQ(found, "notes.TXT");
    // A bare name prefers the default extension; a name with a directory the name as written.
    dir.Write("bang", "z\n");
    EXPECT_EQ(MainLines("BANG", &found), "2:x");
    EXPECT_EQ(found, "bang.qel");
    EXPECT_EQ(MainLines("./bang", &found), "1:z");
    dir.Write("sub/only.qel", "w\n");
    EXPECT_EQ(MainLines("sub/only", &found), "1:w");
    EXPECT_EQ(found, "sub/only.qel");
    // No start marker line: nothing to compile, an empty first line.
    EXPECT_EQ(MainLines("none.cmd"), "2:");
    // Anything else is the command-line text, as one line without file or number.
    CommandText = CommandTextRange{"x = 1;\ny", 8};
    EXPECT_EQ(MainLines("other.txt", &found), "0:x = 1;\ny");
    EXPECT_EQ(found, "");
    EXPECT_EQ(MainLines(nullptr), "0:x = 1;\ny");
}

TEST(SourceReader, MainScriptSetsItsDirectory) {
    ScratchDirectory dir;
    dir.Write("sub/Hello.qel", "x\n");
    WorkingDirectory cwd(dir.path);
    std::string found;
    EXPECT_EQ(MainLines("sub/./hello.QEL", &found), "1:x");
    EXPECT_EQ(found, "sub/./Hello.qel");
    char full[4096];
    ASSERT_TRUE(MakeFullPath("sub", full, sizeof full));
    EXPECT_STREQ(ScriptDirectory, full);
    ScriptDirectory[0] = '\0';
}

class SearchOrder : public testing::Test {
protected:
    ScratchDirectory dir;
    std::string savedPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
    std::string fileName;  // of the last reader Find opened
    std::string savedHome = HomeDirectory;
    void SetUp() override {
        for (const char* place : {"cwd", "script", "q1", "q2", "home", "p"})
            dir.Write((std::string(place) + "/.keep").c_str(), "");
        strcpy(ScriptDirectory, (dir.path + "/script").c_str());
        strcpy(HomeDirectory, (dir.path + "/home").c_str());
        setenv("QELPATH", (dir.path + "/q1;" + dir.path + "/q2/:").c_str(), 1);
        setenv("PATH", ("::" + dir.path + "/p").c_str(), 1);
    }
    void TearDown() override {
        ScriptDirectory[0] = '\0';
        strcpy(HomeDirectory, savedHome.c_str());
        unsetenv("QELPATH");
        setenv("PATH", savedPath.c_str(), 1);
    }
    // The path under which name (with the extension QEL) is found from the cwd place.
    std::string Find(const char* name) {
        WorkingDirectory cwd(dir.path + "/cwd");
        auto* reader = static_cast<SourceReader*>(malloc(sizeof(SourceReader)));
        char* found = nullptr;
        OpenSourceFile(reader, nullptr, name, ".QEL", &found);
        std::string result = found;
        fileName = reader->fileName;
        free(found);
        FreeReader(reader);
        return result.substr(0, dir.path.size()) == dir.path ? result.substr(dir.path.size()) : result;
    }
};

TEST_F(SearchOrder, PlacesAreTriedInOrderWithCaseIgnored) {
    dir.Write("p/lib.qel", "x");
    // The path found and the marker name are the file's name as it is on disk.
    EXPECT_EQ(Find("lib"), "/p/lib.qel");
    dir.Write("home/LIB.QEL", "x");
    EXPECT_EQ(Find("lib"), "/home/LIB.QEL");
    dir.Write("q2/Lib.Qel", "x");
    EXPECT_EQ(Find("lib"), "/q2/Lib.Qel");
    dir.Write("q1/lib.QEL", "x");
    EXPECT_EQ(Find("lib"), "/q1/lib.QEL");
    dir.Write("script/lib.qel", "x");
    EXPECT_EQ(Find("lib"), "/script/lib.qel");
    dir.Write("cwd/LIB.qel", "x");
    EXPECT_EQ(Find("lib"), "LIB.qel");
    EXPECT_EQ(fileName, "LIB.qel");
    // A name that ends in the extension gets no second one; any case matches.
    EXPECT_EQ(Find("LIB.qel"), "LIB.qel");
}

TEST_F(SearchOrder, AbsoluteNamesAreNeverSearched) {
    dir.Write("q1/lib.QEL", "x");
    EXPECT_EXIT(Find("/lib"), testing::ExitedWithCode(1),
                "Unable to open source file \"/lib.QEL\" for reading.");
    EXPECT_EXIT(Find("\\lib"), testing::ExitedWithCode(1),
                "Unable to open source file \"\\\\lib.QEL\" for reading.");
    std::string absolute = dir.path + "/Q1\\LIB";
    EXPECT_EQ(Find(absolute.c_str()), "/q1/lib.QEL");
    EXPECT_EQ(fileName, dir.path + "/q1/lib.QEL");  // the markers keep the directories
}

TEST(PlatformFiles, CaseVariantsResolveToTheFirstInByteOrder) {
    ScratchDirectory dir;
    dir.Write("Dir/b.TXT", "1");
    dir.Write("Dir/B.txt", "2");
    dir.Write("dIR/x", "3");
    char resolved[4096];
    ASSERT_TRUE(ResolvePathIgnoringCase((dir.path + "/dir/b.txt").c_str(), resolved, sizeof resolved));
    EXPECT_EQ(std::string(resolved), dir.path + "/Dir/B.txt");
    // Each component takes its first match: "DIR" is "Dir", which holds no x.
    EXPECT_FALSE(ResolvePathIgnoringCase((dir.path + "/DIR/X").c_str(), resolved, sizeof resolved));
    ASSERT_TRUE(ResolvePathIgnoringCase((dir.path + "\\dIR\\X").c_str(), resolved, sizeof resolved));
    EXPECT_EQ(std::string(resolved), dir.path + "/dIR/x");
    EXPECT_FALSE(ResolvePathIgnoringCase((dir.path + "/dir/none").c_str(), resolved, sizeof resolved));
    EXPECT_FALSE(ResolvePathIgnoringCase((dir.path + "/dir/b.txt").c_str(), resolved, 8));
    // Regular files only, found as above, also through a link; the name as it is on disk.
    ASSERT_EQ(symlink((dir.path + "/dIR/x").c_str(), (dir.path + "/link").c_str()), 0);
    ASSERT_TRUE(ResolveRegularFileIgnoringCase((dir.path + "/dir/B.TXT").c_str(), resolved, sizeof resolved));
    EXPECT_EQ(std::string(resolved), dir.path + "/Dir/B.txt");
    ASSERT_TRUE(ResolveRegularFileIgnoringCase((dir.path + "\\LINK").c_str(), resolved, sizeof resolved));
    EXPECT_EQ(std::string(resolved), dir.path + "/link");
    EXPECT_FALSE(ResolveRegularFileIgnoringCase((dir.path + "/dir").c_str(), resolved, sizeof resolved));
    EXPECT_FALSE(ResolveRegularFileIgnoringCase("/dev/null", resolved, sizeof resolved));
    EXPECT_FALSE(ResolveRegularFileIgnoringCase((dir.path + "/dir/none").c_str(), resolved, sizeof resolved));
    EXPECT_FALSE(ResolveRegularFileIgnoringCase((dir.path + "/dir/b.txt").c_str(), resolved, 8));
    // A name of many letters is matched by reading the directory, with the same outcome; the
    // first of several paths that denotes a regular file wins, each directory read once.
    dir.Write("Dir/Readme.Text", "4");
    dir.Write("Dir/README.text", "5");
    ASSERT_TRUE(ResolvePathIgnoringCase((dir.path + "/dir/readme.TEXT").c_str(), resolved, sizeof resolved));
    EXPECT_EQ(std::string(resolved), dir.path + "/Dir/README.text");
    const std::string none = dir.path + "/dir/readme.qel", folder = dir.path + "/dir";
    const std::string text = dir.path + "/DIR/readme.text";
    const char* forms[] = {none.c_str(), nullptr, folder.c_str(), text.c_str()};
    EXPECT_EQ(ResolveFirstRegularFileIgnoringCase(forms, 4, resolved, sizeof resolved), 3);
    EXPECT_EQ(std::string(resolved), dir.path + "/Dir/README.text");
    EXPECT_EQ(ResolveFirstRegularFileIgnoringCase(forms, 3, resolved, sizeof resolved), -1);
    // A directory does not open as a file; a new file is made under the exact name.
    EXPECT_EQ(OpenFileIgnoringCase((dir.path + "/DIR").c_str(), "r"), nullptr);
    FILE* f = OpenFileIgnoringCase((dir.path + "/dir/B.TXT").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), '2');
    fclose(f);
    f = OpenFileIgnoringCase((dir.path + "/Dir/New").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    f = OpenFileIgnoringCase((dir.path + "/Dir/new").c_str(), "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

TEST(PlatformFiles, FullPathsFoldDotsWithoutRequiringTheFile) {
    char out[4096];
    ASSERT_TRUE(MakeFullPath("/a/./b/../c//d/", out, sizeof out));
    EXPECT_STREQ(out, "/a/c/d");
    ASSERT_TRUE(MakeFullPath("\\..\\..\\x", out, sizeof out));
    EXPECT_STREQ(out, "/x");
    ASSERT_TRUE(MakeFullPath("/", out, sizeof out));
    EXPECT_STREQ(out, "/");
    ScratchDirectory dir;
    WorkingDirectory cwd(dir.path);
    char cwdPath[4096];
    ASSERT_TRUE(MakeFullPath(".", cwdPath, sizeof cwdPath));
    ASSERT_TRUE(MakeFullPath("missing/../sub", out, sizeof out));
    EXPECT_EQ(std::string(out), std::string(cwdPath) + "/sub");
    EXPECT_FALSE(MakeFullPath("/abcdef", out, 4));
}

}  // namespace
