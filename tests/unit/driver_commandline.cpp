// tests/unit/driver_commandline.cpp — ProcessCommandText: trimming, quotes, the prompt, the
// rebuilt argument vector and the default-extension decision.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "compiler/source.h"
#include "base/messages.h"
#include "driver/commandline.h"

namespace {

using Words = std::vector<std::string>;

// What one call left behind, copied into strings the outcome owns. The vector and CommandText can
// therefore still be compared after Process has freed the rebuilt vector, or after a later call
// has replaced the text.
struct Outcome {
    bool run;
    Words argv;
    bool rebuilt;
    std::string commandText;
};

// Runs ProcessCommandText on a process vector; the prompt line, if any, comes from `typed`.
// What it prints is captured, unless `capture` is false (a death test: the capture's file would
// stay behind when the call ends the process).
Outcome Process(const Words& words, const char* typed = nullptr,
                WithoutArguments without = WithoutArguments::Prompt, bool capture = true) {
    std::vector<char*> original;
    // The vector borrows the characters of `words`, so `words` must stay alive until the results
    // are copied out below. The null pushed after the loop ends the vector as a real argv ends.
    for (const std::string& w : words) original.push_back(const_cast<char*>(w.c_str()));
    original.push_back(nullptr);
    std::string arguments;
    // Joins everything after the program name with single blanks: {"tamro", "test", "1", "2"}
    // gives "test 1 2". An empty word still adds its blank, so {"hello", ""} gives "hello " and
    // the case table expects the trimmed "hello".
    for (size_t i = 1; i < words.size(); ++i) {
        if (i > 1) arguments += ' ';
        arguments += words[i];
    }

    FILE* input = tmpfile();
    if (typed != nullptr) fputs(typed, input);
    // Writing left the position at the end of the file, and a stream must be repositioned before
    // it turns from writing to reading. With no `typed` the file is empty, so a prompt meets end
    // of input at once.
    rewind(input);
    int argc = static_cast<int>(words.size());
    char** argv = original.data();
    bool rebuilt = false;
    if (capture) testing::internal::CaptureStdout();
    Outcome o;
    // argc and argv go in by address because the call may shorten the vector or put another in its
    // place. From here on, use these two and not `original`.
    o.run = ProcessCommandText(arguments.c_str(), &argc, &argv, &rebuilt, without, input);
    if (capture) testing::internal::GetCapturedStdout();
    fclose(input);
    for (int i = 0; i < argc; ++i) o.argv.push_back(argv[i]);
    // Whichever vector comes back, its end must be marked by a null at argv[argc].
    EXPECT_EQ(argv[argc], nullptr);
    o.rebuilt = rebuilt;
    o.commandText.assign(CommandText.text, CommandText.length);
    // Only a rebuilt vector is freed; otherwise argv still refers to the local `original`. This
    // has to follow the copying loop, which reads the same strings.
    if (rebuilt) FreeArgumentVector(argc, argv);
    return o;
}

struct Case {
    Words given;
    Words expected;  // the vector afterwards
    std::string commandText;
};

// The table pins down when the first word gets ".qel". A dot in its name prevents it ("hello."
// stays), and so does an operator character in any word: "test" alone becomes "test.qel", but
// "test =" and "hello -v" stay as given.
TEST(CommandLine, DefaultExtensionAndSourceText) {
    const Case cases[] = {
        {{"tamro", "test"}, {"tamro", "test.qel"}, "test"},
        {{"tamro", "test", "="}, {"tamro", "test", "="}, "test ="},
        {{"tamro", "test", "1", "2"}, {"tamro", "test.qel", "1", "2"}, "test 1 2"},
        {{"tamro", "\"x=1\""}, {"tamro", "\"x=1\""}, "x=1"},
        {{"tamro", "'x=1'"}, {"tamro", "'x=1'"}, "x=1"},
        {{"tamro", "x=1"}, {"tamro", "x=1"}, "x=1"},
        {{"tamro", "notes.txt"}, {"tamro", "notes.txt"}, "notes.txt"},
        {{"tamro", "my.script", "1"}, {"tamro", "my.script", "1"}, "my.script 1"},
        {{"tamro", "HelloW.qel", "1", "2"}, {"tamro", "HelloW.qel", "1", "2"}, "HelloW.qel 1 2"},
        {{"tamro", "hello."}, {"tamro", "hello."}, "hello."},
        // '/' is a directory separator, not an operator character.
        {{"tamro", "scripts/hello", "1", "2"}, {"tamro", "scripts/hello.qel", "1", "2"}, "scripts/hello 1 2"},
        {{"tamro", "/opt/tools/demo"}, {"tamro", "/opt/tools/demo.qel"}, "/opt/tools/demo"},
        {{"tamro", "hello", "/tmp/data"}, {"tamro", "hello.qel", "/tmp/data"}, "hello /tmp/data"},
        {{"tamro", "C:\\TOOLS\\DEMO"}, {"tamro", "C:\\TOOLS\\DEMO.qel"}, "C:\\TOOLS\\DEMO"},
        {{"tamro", "x=6/3"}, {"tamro", "x=6/3"}, "x=6/3"},
        {{"tamro", "printf(\"hi\\n\")"}, {"tamro", "printf(\"hi\\n\")"}, "printf(\"hi\\n\")"},
        {{"tamro", "hello", "-v"}, {"tamro", "hello", "-v"}, "hello -v"},
        {{"tamro", "a", "+", "b"}, {"tamro", "a", "+", "b"}, "a + b"},
        {{"tamro", "dir/"}, {"tamro", "dir/"}, "dir/"},
        {{"tamro", "hello", ""}, {"tamro", "hello.qel", ""}, "hello"},
    };
    for (const Case& c : cases) {
        Outcome o = Process(c.given);
        EXPECT_TRUE(o.run) << c.commandText;
        EXPECT_EQ(o.argv, c.expected) << c.commandText;
        // A new vector is expected exactly when a word changes: "test" to "test.qel" reports true,
        // "x=1" reports false.
        EXPECT_EQ(o.rebuilt, c.expected != c.given) << c.commandText;
        EXPECT_EQ(o.commandText, c.commandText);
    }
}

// Run in a scratch directory holding these files.
struct InDirectory {
    std::string path;
    std::string previous;
    // Makes the entries in list order, so a directory must come before the files in it: "sub/"
    // before "sub/run". A name ending in a slash becomes a directory, any other an empty file.
    explicit InDirectory(std::initializer_list<const char*> files) {
        // A writable array, not a literal, because mkdtemp replaces the X characters in place.
        char templ[] = "/tmp/tamro-commandline.XXXXXX";
        path = mkdtemp(templ);
        char cwd[4096];
        previous = getcwd(cwd, sizeof cwd);
        for (const char* f : files) {
            std::string full = path + "/" + f;
            if (full.back() == '/') mkdir(full.c_str(), 0755);
            else fclose(fopen(full.c_str(), "w"));
        }
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~InDirectory() {
        // The working directory belongs to the whole process, so it is restored for later tests,
        // and before the scratch directory is removed from under it.
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::string command = "rm -rf '" + path + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
};

TEST(CommandLine, AnExistingFileIsTheScriptAsNamed) {
    // `dir` must live until the loop is done, since the relative names below resolve inside it.
    // "sub/run" shows the effect: with no such file it would get the extension, as "scripts/hello"
    // does above.
    InDirectory dir({"my-args", "tool", "notes.txt", "both", "both.qel", "sub/", "sub/run", "folder/"});
    const Case cases[] = {
        // No default extension for a file that exists as named (or "-", standard input).
        {{"tamro", "my-args", "1"}, {"tamro", "my-args", "1"}, "my-args 1"},
        {{"tamro", "./tool", "-v"}, {"tamro", "./tool", "-v"}, "./tool -v"},
        {{"tamro", "sub/run"}, {"tamro", "sub/run"}, "sub/run"},
        {{"tamro", "both"}, {"tamro", "both"}, "both"},  // OpenMainSource takes both.qel
        {{"tamro", "-", "a"}, {"tamro", "-", "a"}, "- a"},
        // A directory is no script: the rules of a name that does not exist.
        {{"tamro", "folder"}, {"tamro", "folder.qel"}, "folder"},
        {{"tamro", "missing"}, {"tamro", "missing.qel"}, "missing"},
    };
    for (const Case& c : cases) {
        Outcome o = Process(c.given);
        EXPECT_TRUE(o.run) << c.commandText;
        EXPECT_EQ(o.argv, c.expected) << c.commandText;
        EXPECT_EQ(o.commandText, c.commandText);
    }
}

TEST(CommandLine, HelpAndVersionRunNothing) {
    for (const char* option : {"--help", "-h", "--version"}) {
        Outcome o = Process({"tamro", option, "x"});
        EXPECT_FALSE(o.run) << option;
        EXPECT_FALSE(o.rebuilt) << option;
    }
    // Only as the first argument, and only exactly so.
    EXPECT_TRUE(Process({"tamro", "x", "--help"}).run);
    EXPECT_TRUE(Process({"tamro", "-help"}).run);
}

TEST(CommandLine, LeadingOptionsAreTakenOffTheVectorAndTheText) {
    const Case cases[] = {
        {{"tamro", "--messages=gnu", "x=1"}, {"tamro", "x=1"}, "x=1"},
        {{"tamro", "--messages=gnu", "'x = 1'"}, {"tamro", "'x = 1'"}, "x = 1"},
        {{"tamro", "--messages=default", "--messages=gnu", "hello", "1"}, {"tamro", "hello.qel", "1"}, "hello 1"},
        // Only before the script: afterwards it is an argument (here of source text).
        {{"tamro", "x=1", "--messages=gnu"}, {"tamro", "x=1", "--messages=gnu"}, "x=1 --messages=gnu"},
    };
    for (const Case& c : cases) {
        // The form is process-wide and outlives a call. Resetting it for each case lets the check
        // after the loop prove that the last case left it alone.
        SetMessageForm(MessageForm::Described);
        Outcome o = Process(c.given);
        EXPECT_TRUE(o.run) << c.commandText;
        EXPECT_EQ(o.argv, c.expected) << c.commandText;
        EXPECT_EQ(o.commandText, c.commandText);
    }
    EXPECT_EQ(GetMessageForm(), MessageForm::Described);  // the last case took no option
    Process({"tamro", "--messages=gnu", "x=1"});
    EXPECT_EQ(GetMessageForm(), MessageForm::Tool);
    // The option takes effect even though --version then ends the handling: the form goes from
    // Tool back to Described while `run` is false.
    EXPECT_FALSE(Process({"tamro", "--messages=default", "--version"}).run);
    EXPECT_EQ(GetMessageForm(), MessageForm::Described);
    EXPECT_EXIT(Process({"tamro", "--messages=GNU", "x=1"}, nullptr, WithoutArguments::Prompt, false),
                testing::ExitedWithCode(1),
                "Unknown form of messages \"GNU\"; --messages= takes gnu or default");
}

TEST(CommandLine, WithoutArgumentsStandardInputIsTheScriptUnlessAtATerminal) {
    // Once its option is taken off, the second vector has no arguments left, so it must behave
    // like the bare program name.
    for (const Words& given : {Words{"tamro"}, Words{"tamro", "--messages=gnu"}}) {
        Outcome o = Process(given, "x = 1;\n", WithoutArguments::ReadScript);
        EXPECT_TRUE(o.run);
        EXPECT_EQ(o.argv, (Words{"tamro", "-"}));
        EXPECT_EQ(o.commandText, "-");
    }
    // Undoes the Tool form that the second vector has just set.
    SetMessageForm(MessageForm::Described);
    EXPECT_FALSE(Process({"tamro"}, "x = 1;\n", WithoutArguments::RunNothing).run);
    // Arguments run as they are, whatever standard input is.
    EXPECT_EQ(Process({"tamro", "x=1"}, "", WithoutArguments::ReadScript).argv, (Words{"tamro", "x=1"}));
}

// Blanks go first outside the quotes, then one matching pair of quotes, then the blanks inside: "
// \"x=1\"  " and "\" x = 1 \"" both lose all three.
TEST(CommandLine, TrimmingAndEnclosingQuotes) {
    const std::pair<const char*, const char*> cases[] = {
        {" \t x = 1 \r\n", "x = 1"},
        {"\" x = 1 \"", "x = 1"},
        {"' x = 1 '", "x = 1"},
        {"  \"x=1\"  ", "x=1"},
        {"\"x=1'", "\"x=1'"},      // different quotes stay
        {"\"", "\""},              // a lone quote is no pair
        {"\"\"x\"\"", "\"x\""},    // one pair only
        {"'\"x\"'", "\"x\""},
    };
    for (const auto& [text, trimmed] : cases) {
        Outcome o = Process({"tamro", text});
        EXPECT_EQ(o.commandText, trimmed) << text;
    }
    // Quotes around nothing leave nothing, but argv[1] exists: something to run.
    Outcome empty = Process({"tamro", "\"\""});
    EXPECT_EQ(empty.commandText, "");
    // The same two quotes typed at the prompt run nothing, as the next test shows.
    EXPECT_TRUE(empty.run);
}

TEST(CommandLine, PromptEndsWithoutRunningAtEndOfInputAndOnAnEmptyLine) {
    for (const char* typed : {"", "\n", " \t \r\n", "\"\"\n"}) {
        Outcome o = Process({"tamro"}, typed);
        EXPECT_FALSE(o.run) << typed;
        EXPECT_EQ(o.argv, Words{"tamro"});
        EXPECT_FALSE(o.rebuilt);
    }
}

TEST(CommandLine, TypedLineBecomesTheArgumentVector) {
    // Blanks and tabs separate words, and a quote groups words only where it opens one: "two
    // words" stays together, while a"b c splits into a"b and c. An unclosed quote runs to the end
    // of the line.
    const std::pair<const char*, Words> cases[] = {
        {"myscript 1 2\n", {"tamro", "myscript.qel", "1", "2"}},
        {"  myscript\t 1   2  \r\n", {"tamro", "myscript.qel", "1", "2"}},
        {"myscript", {"tamro", "myscript.qel"}},  // no line break before end of input
        {"run \"two words\" x\n", {"tamro", "run.qel", "two words", "x"}},
        {"run \"open to the end\n", {"tamro", "run.qel", "open to the end"}},
        {"'x=1'\n", {"tamro", "x=1"}},
        {"printf(\"%d\\n\", 6/3)\n", {"tamro", "printf(\"%d\\n\",", "6/3)"}},
        {"a\"b c\n", {"tamro", "a\"b", "c"}},
    };
    for (const auto& [typed, expected] : cases) {
        Outcome o = Process({"tamro"}, typed);
        EXPECT_TRUE(o.run) << typed;
        // Even without an added extension, as for 'x=1', the words come from the typed line, so
        // the vector is new.
        EXPECT_TRUE(o.rebuilt) << typed;
        EXPECT_EQ(o.argv, expected) << typed;
    }
    // The vector splits this source at its blank, but the command text must keep it in one piece.
    Outcome source = Process({"tamro"}, "printf(\"%d\\n\", 6/3)\n");
    EXPECT_EQ(source.commandText, "printf(\"%d\\n\", 6/3)");
}

TEST(CommandLine, LongTypedLineIsKeptWhole) {
    // Far beyond the 300-byte prompt buffer: the buffer grows, nothing is cut or overrun.
    for (size_t length : {298u, 299u, 300u, 301u, 5000u}) {
        // The lengths straddle the buffer size: 298 characters with the line break and a final
        // zero fill exactly 300 bytes, and 299 no longer fit.
        std::string line(length, 'a');
        Outcome o = Process({"tamro"}, (line + "\n").c_str());
        EXPECT_EQ(o.commandText, line);
        EXPECT_EQ(o.argv, (Words{"tamro", line + ".qel"}));
    }
    std::string code;
    while (code.size() < 1000) code += "x = x + 1; ";
    // Each piece has 11 characters, so the loop stops at 91 pieces, 1001 characters. No line break
    // follows, so end of input closes the line, and 1000 characters remain after trimming.
    Outcome o = Process({"tamro"}, code.c_str());
    EXPECT_EQ(o.commandText, code.substr(0, code.size() - 1));  // the trailing blank is trimmed
}

}  // namespace
