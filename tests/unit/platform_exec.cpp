// tests/unit/platform_exec.cpp — child processes: spawnvp in its three modes, system with and
// without COMSPEC, DosExecPgm's blocks and result codes; exit codes, signals and failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/process/exec.h"

namespace {

namespace fs = std::filesystem;

// An argument vector or environment table of owned strings.
class Table {
public:
    // The pointers lead into the strings of texts_, so texts_ is complete before the first pointer
    // is taken and is not changed afterwards. Moving or reassigning a string could leave its
    // pointer dangling, and a copied Table would still point into the original's strings.
    Table(std::initializer_list<std::string> entries) : texts_(entries) {
        for (std::string& t : texts_) pointers_.push_back(t.data());
        // The null pointer marks the end of the list, as the exec functions expect of argv and
        // envp.
        pointers_.push_back(nullptr);
    }
    char* const* Get() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

class PlatformExec : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/tamro-exec-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    // A file that could not be opened reads as an empty string, so a program that did not run
    // shows up as a text mismatch.
    std::string Read(const char* name) const {
        std::ifstream in(dir / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A shell script that records its arguments, one per line, in the file `output`.
    std::string MakeRecorder(const char* name, const char* output) {
        std::string path = Path(name);
        // The stream is a temporary, closed at the end of this statement. That matters because
        // Linux refuses to execute a file that is still open for writing. In the script, "$@"
        // keeps an argument with blanks in one piece.
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << Path(output) << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    fs::path dir;
};

TEST_F(PlatformExec, WaitGivesTheExitCodeAndPassesTheVectorWithoutAShell) {
    std::string recorder = MakeRecorder("record", "args.txt");
    // Blanks, quotes, a variable and an empty argument would each come out changed if a shell
    // parsed the vector on the way.
    Table argv = {recorder, "one", "two words", "\"quoted\"", "$HOME", ""};
    EXPECT_EQ(SpawnProgram(P_WAIT, recorder.c_str(), argv.Get(), nullptr), 0);
    // The empty last argument accounts for the lone newline at the end.
    EXPECT_EQ(Read("args.txt"), "one\ntwo words\n\"quoted\"\n$HOME\n\n");

    struct Case {
        const char* script;
        int expected;
    };
    // An exit code passes through unchanged up to 255, the largest a process can report. A signal
    // is added to 128: SIGTERM is 15 and gives 143, SIGKILL is 9 and gives 137.
    const Case cases[] = {
        {"exit 7", 7},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + SIGTERM},  // a signal: as a shell reports it
        {"kill -KILL $$", 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Table shell = {"sh", "-c", c.script};
        EXPECT_EQ(SpawnProgram(P_WAIT, "sh", shell.Get(), nullptr), c.expected);
    }
}

TEST_F(PlatformExec, TheChildGetsTheEnvironmentTableGiven) {
    Table env = {"TAMRO_CODE=42", "PATH=/usr/bin:/bin"};
    // The code 42 needs both halves: HOME must be missing, which shows that the table replaces the
    // parent's environment instead of adding to it, and TAMRO_CODE must have arrived. With HOME
    // set, the test command fails and the shell ends with 1.
    Table shell = {"sh", "-c", "test -z \"$HOME\" && exit $TAMRO_CODE"};
    EXPECT_EQ(SpawnProgram(P_WAIT, "sh", shell.Get(), env.Get()), 42);
    EXPECT_EQ(RunCommand("test -z \"$HOME\" && exit $TAMRO_CODE", env.Get()), 42);
}

TEST_F(PlatformExec, NoWaitReturnsTheProcessIdAndEndedChildrenAreReaped) {
    Table slow = {"sh", "-c", "sleep 0.1; exit 3"};
    int pid = SpawnProgram(P_NOWAIT, "sh", slow.Get(), nullptr);
    ASSERT_GT(pid, 0);
    int status = 0;
    // The caller can still collect the child itself, since no other child is started between the
    // spawn and this wait.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);

    // One that nobody waits for is reaped when the next child starts.
    Table quick = {"true"};
    pid = SpawnProgram(P_NOWAIT, "true", quick.Get(), nullptr);
    ASSERT_GT(pid, 0);
    siginfo_t info;
    // Waiting here removes a race: the first child has surely ended before the next spawn, and
    // WNOWAIT leaves it there to be collected. Otherwise it might still be running at that moment
    // and be passed over.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
    EXPECT_EQ(SpawnProgram(P_WAIT, "true", quick.Get(), nullptr), 0);
    errno = 0;
    // A child still waiting to be collected would give its pid, and a running one 0. The result -1
    // with ECHILD means that the process has no such child any more.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(PlatformExec, OverlayRunsTheChildThenEndsWithCodeZero) {
    // In a process of its own, since it ends the process.
    std::string marker = Path("ran");
    // Text still in the stdio buffers would be copied by fork and could be written by both
    // processes.
    fflush(nullptr);
    pid_t tester = fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        std::string script = "echo ran > " + marker + "; exit 5";
        Table shell = {"sh", "-c", script};
        SpawnProgram(P_OVERLAY, "sh", shell.Get(), nullptr);
        // _exit keeps the forked copy from running the test program's exit handlers, and 99 tells
        // a call that returned from the expected 0.
        _exit(99);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status));
    // The script ends with 5, yet the process ends with 0: the child's code is not handed on.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read("ran"), "ran\n");

    // A program that cannot start: the call returns, the process goes on.
    tester = fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        Table argv = {"no-such-program-tamro"};
        int r = SpawnProgram(P_OVERLAY, "no-such-program-tamro", argv.Get(), nullptr);
        // A failed expectation in the forked process would not reach the parent's test results, so
        // the return value and errno are folded into one exit code.
        _exit(r == -1 && errno == ENOENT ? 21 : 22);
    }
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    EXPECT_EQ(WEXITSTATUS(status), 21);
}

TEST_F(PlatformExec, FailuresReturnMinusOneWithErrno) {
    std::string plain = Path("plain");
    std::ofstream(plain) << "not a program\n";
    struct Case {
        int mode;
        const char* program;
        int error;
    };
    // The plain file has no execute permission and a directory cannot be executed, hence EACCES
    // for both. Modes 3 and -1 come with a program that could run, so the mode alone causes the
    // refusal.
    const Case cases[] = {
        {P_WAIT, "no-such-program-tamro", ENOENT},
        {P_NOWAIT, "/nowhere/program", ENOENT},
        {P_WAIT, plain.c_str(), EACCES},
        {P_WAIT, dir.c_str(), EACCES},
        {3, "true", EINVAL},
        {-1, "true", EINVAL},
        {P_WAIT, nullptr, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program != nullptr ? c.program : "(null)");
        // Neighbouring cases expect the same error, so a value left by the one before must not
        // count.
        errno = 0;
        EXPECT_EQ(SpawnProgram(c.mode, c.program, nullptr, nullptr), -1);
        EXPECT_EQ(errno, c.error);
    }
}

TEST_F(PlatformExec, SystemUsesComspecWhenItNamesAProgram) {
    EXPECT_EQ(RunCommand("exit 3", nullptr), 3);
    // A null command runs nothing and asks whether a command processor is available, as with the C
    // library's system; 1 means yes.
    EXPECT_EQ(RunCommand(nullptr, nullptr), 1);

    // COMSPEC is given "/c" and the command as one argument.
    std::string processor = MakeRecorder("cmd", "comspec.txt");
    std::string comspec = "COMSPEC=" + processor;
    Table env = {comspec, "PATH=/usr/bin:/bin"};
    EXPECT_EQ(RunCommand("dir /w *.qel", env.Get()), 0);
    // Two lines show two arguments: the blank did not split the command and the asterisk was not
    // expanded.
    EXPECT_EQ(Read("comspec.txt"), "/c\ndir /w *.qel\n");
    EXPECT_EQ(RunCommand(nullptr, env.Get()), 1);

    // One that names nothing runnable leaves the work to /bin/sh.
    Table foreign = {"COMSPEC=C:\\OS2\\CMD.EXE", "PATH=/usr/bin:/bin"};
    EXPECT_EQ(RunCommand("exit 6", foreign.Get()), 6);
    // The recorder's output file exists by now but is not executable, which differs from the case
    // above, where the named file does not exist.
    Table notExecutable = {"COMSPEC=" + Path("comspec.txt")};
    EXPECT_EQ(RunCommand("exit 2", notExecutable.Get()), 2);
}

TEST_F(PlatformExec, ExecPgmBlocksAndResultCodes) {
    // The 99s keep an untouched structure from passing for a result.
    RESULTCODES result = {99, 99};
    // The argument text is split at blanks; quotes group.
    static const char arguments[] = "sh\0-c \"exit 4\"\0";
    EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, arguments, nullptr, &result, "sh"), NO_ERROR);
    EXPECT_EQ(result.codeTerminate, TC_EXIT);
    EXPECT_EQ(result.codeResult, 4u);

    // Each setting ends with a NUL, and the literal's own terminator adds the empty string that
    // closes the block.
    static const char environment[] = "TAMRO_CODE=9\0PATH=/usr/bin:/bin\0";
    static const char useEnvironment[] = "sh\0-c \"exit $TAMRO_CODE\"\0";
    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, useEnvironment, environment, &result, "/bin/sh"), NO_ERROR);
    EXPECT_EQ(result.codeResult, 9u);

    struct Signalled {
        const char* arguments;
        ULONG terminate;
        ULONG signal;
    };
    static const char term[] = "sh\0-c \"kill -TERM $$\"\0";
    static const char segv[] = "sh\0-c \"kill -SEGV $$\"\0";
    // The kind of ending goes into codeTerminate and the bare signal number into codeResult,
    // without the 128 that SpawnProgram adds: 15 for SIGTERM, 11 for SIGSEGV.
    const Signalled signalled[] = {{term, TC_KILLPROCESS, SIGTERM}, {segv, TC_TRAP, SIGSEGV}};
    for (const Signalled& s : signalled) {
        // Skips "sh" and its NUL, three bytes, so that the trace shows the differing argument
        // text.
        SCOPED_TRACE(s.arguments + 3);
        ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, s.arguments, nullptr, &result, "sh"), NO_ERROR);
        EXPECT_EQ(result.codeTerminate, s.terminate);
        EXPECT_EQ(result.codeResult, s.signal);
    }

    ASSERT_EQ(DosExecPgm(nullptr, 0, EXEC_ASYNC, nullptr, nullptr, &result, "true"), NO_ERROR);
    // For an asynchronous start, codeTerminate carries the process id of the running child instead
    // of a kind of ending.
    pid_t pid = static_cast<pid_t>(result.codeTerminate);
    int status;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);

    char failed[8] = "xxxxxxx";
    EXPECT_EQ(DosExecPgm(failed, sizeof failed, EXEC_SYNC, nullptr, nullptr, &result, "/nowhere/program"),
              ERROR_FILE_NOT_FOUND);
    // Eight bytes hold seven characters and the NUL, so "/nowhere/program" is cut to "/nowher".
    EXPECT_STREQ(failed, "/nowher");
    EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, nullptr, nullptr, &result, "/etc/passwd"), ERROR_ACCESS_DENIED);
    // The program named here could run, so these two refusals come from the execution mode.
    EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_TRACE, nullptr, nullptr, &result, "true"), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_LOAD, nullptr, nullptr, &result, "true"), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, nullptr, nullptr, nullptr, "true"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosExecPgm(nullptr, 0, EXEC_SYNC, nullptr, nullptr, &result, nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
