// tests/unit/driver_exit.cpp — the exit sequence, the exit functions and the error report,
// each in a child process (death tests): exact bytes on standard error and the exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "compiler/token.h"
#include "base/memory.h"
#include "base/messages.h"
#include "builtins/builtin.h"
#include "driver/exit.h"
#include "driver/run.h"
#include "base/stackcheck.h"
#include "interp/call.h"

namespace {

using testing::ExitedWithCode;

// An exit function made of C code: writes its name to standard error, then does its part.
void Say(FunctionObject* f) { fprintf(stderr, "%s ran\n", f->name); }
void SayAndExit(FunctionObject* f) {
    Say(f);
    ExitProgram(5);
}
void SayAndFail(FunctionObject* f) {
    Say(f);
    ReportError(49);
    fputs("carried on after the error\n", stderr);
}
FunctionObject LastHandler = {Say, const_cast<char*>("last"), nullptr};
void SayAndAddHandler(FunctionObject* f) {
    Say(f);
    AddExitHandler(&LastHandler);
}

FunctionObject A = {Say, const_cast<char*>("a"), nullptr};
FunctionObject B = {Say, const_cast<char*>("b"), nullptr};
FunctionObject Exiting = {SayAndExit, const_cast<char*>("exiting"), nullptr};
FunctionObject Failing = {SayAndFail, const_cast<char*>("failing"), nullptr};
FunctionObject Adding = {SayAndAddHandler, const_cast<char*>("adding"), nullptr};

// Standard error is no console here (a death test reads it from a pipe): no bells.
const std::string Report70 = "\n\rVariable \"x\" is undefined.\n\r";

TEST(ErrorReport, ExactBytesWithoutLocation) {
    // The report ends with a line break also without a location line.
    EXPECT_EXIT(ReportError(70, "x"), ExitedWithCode(1), testing::Eq(Report70 + "\n"));
}

// What a report writes when standard error is a terminal: the two bells come back.
TEST(ErrorReport, BellsOnlyAtTheConsole) {
    int controller, terminal;
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    termios mode;
    ASSERT_EQ(tcgetattr(terminal, &mode), 0);
    cfmakeraw(&mode);  // the bytes as written, without line-end translation
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &mode), 0);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(terminal, 2);
        close(controller);
        ReportError(70, "x");
    }
    close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::string written;
    char buffer[256];
    for (ssize_t n; (n = read(controller, buffer, sizeof buffer)) > 0;) written.append(buffer, n);
    close(controller);
    EXPECT_EQ(written, Report70 + "\a\a\n");
}

TEST(ErrorReport, ExactBytesWithCompileLocation) {
    auto report = [] {
        CompileFile = "DEMO.QEL";
        CompileLine = 3;
        ReportError(49);
    };
    EXPECT_EXIT(report(), ExitedWithCode(1),
                testing::Eq(std::string("\n\rCannot divide by zero.\n\r"
                                        "Error near: File \"DEMO.QEL\", Line Number 3\n")));
}

TEST(ErrorReport, TheToolFormIsOneLineWithThePathAndTheNumber) {
    auto report = [](MessageForm form) {
        SetMessageForm(form);
        CompileFile = "proj/lib/DEMO.QEL";
        CompileLine = 3;
        ReportError(49);
    };
    EXPECT_EXIT(report(MessageForm::Tool), ExitedWithCode(1),
                testing::Eq(std::string("proj/lib/DEMO.QEL:3: error 49: Cannot divide by zero.\n")));
    // The described form names the base name.
    EXPECT_EXIT(report(MessageForm::Described), ExitedWithCode(1),
                testing::Eq(std::string("\n\rCannot divide by zero.\n\r"
                                        "Error near: File \"DEMO.QEL\", Line Number 3\n")));
}

TEST(ErrorReport, ToolLinesForWarningsAndReportsThatGoOn) {
    testing::internal::CaptureStderr();
    ReportWarning("a/b.qel", 7, "name \"%s\" is read but never assigned", "cuont");
    ReportWarning(nullptr, 0, "two\nlines\r");
    WriteToolReport(70, "x.qel", 2, GetMessageText(70), "y");
    SetMessageForm(MessageForm::Tool);
    WriteErrorReport("x.qel", 4, 44, "f");
    SetMessageForm(MessageForm::Described);
    WriteErrorReport("dir/x.qel", 4, 44, "f");
    WriteErrorReport(nullptr, 0, 44, "f");
    std::string long_text(3000, 'n');
    WriteToolReport(44, nullptr, 0, GetMessageText(44), long_text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "a/b.qel:7: warning: name \"cuont\" is read but never assigned\n"
              "tamro: warning: two lines \n"
              "x.qel:2: error 70: Variable \"y\" is undefined.\n"
              "x.qel:4: error 44: Could not locate function \"f\".\n"
              "\n\rCould not locate function \"f\".\n\rError near: File \"x.qel\", Line Number 4\n"
              "\n\rCould not locate function \"f\".\n\r\n"
              "tamro: error 44: Could not locate function \"" + long_text + "\".\n");
    EXPECT_EQ(ErrorInProgress, 0);  // none of them ends the program
}

TEST(ErrorReport, LocationFromTheLastVisitedToken) {
    auto report = [] {
        static CodeToken file = {TokenCode::FileMarker, {}, nullptr, nullptr, nullptr};
        static CodeToken line = {TokenCode::LineMarker, {}, &file, nullptr, nullptr};
        static CodeToken name = {TokenCode::Name, {}, &line, nullptr, nullptr};
        file.value.text = const_cast<char*>("demo.qel");
        line.value.number = 12;
        CompileFile = nullptr;
        LastVisitedToken = &name;
        ReportError(70, "x");
    };
    EXPECT_EXIT(report(), ExitedWithCode(1),
                testing::Eq(Report70 + "Error near: File \"demo.qel\", Line Number 12\n"));
}

TEST(ExitSequence, ExitFunctionsRunNewestFirstWithTheExitCode) {
    auto run = [] {
        AddExitHandler(&A);
        AddExitHandler(&B);
        ExitProgram(7);
    };
    EXPECT_EXIT(run(), ExitedWithCode(7), testing::Eq(std::string("b ran\na ran\n")));
}

TEST(ExitSequence, AbortRunsTheExitFunctionsSilently) {
    auto run = [] {
        AddExitHandler(&A);
        AbortProgram(0);
    };
    EXPECT_EXIT(run(), ExitedWithCode(1), testing::Eq(std::string("a ran\n")));
}

TEST(ExitSequence, ExitInsideAnExitFunctionIsMessage13) {
    // The exit function that called exit is not called again; the ones still listed run.
    auto run = [] {
        AddExitHandler(&A);
        AddExitHandler(&Exiting);
        ExitProgram(0);
    };
    EXPECT_EXIT(run(), ExitedWithCode(1),
                testing::Eq(std::string("exiting ran\n\n\rCalling exit recursively.\n\r\na ran\n")));
}

TEST(ExitSequence, ExitFunctionsRunAfterAFatalErrorAndAFailingOneIsAbandoned) {
    auto run = [] {
        AddExitHandler(&A);
        AddExitHandler(&Failing);
        AddExitHandler(&B);
        ReportError(70, "x");
    };
    EXPECT_EXIT(run(), ExitedWithCode(1), testing::Eq(Report70 + "\nb ran\nfailing ran\na ran\n"));
}

TEST(ExitSequence, AFailingExitFunctionAfterExitEndsWithCode1) {
    auto run = [] {
        AddExitHandler(&A);
        AddExitHandler(&Failing);
        ExitProgram(3);
    };
    EXPECT_EXIT(run(), ExitedWithCode(1),
                testing::Eq(std::string("failing ran\n\n\rCannot divide by zero.\n\r\na ran\n")));
}

TEST(ExitSequence, FunctionsAddedWhileExitFunctionsRunAreNotRun) {
    auto run = [] {
        AddExitHandler(&Adding);
        ExitProgram(0);
    };
    EXPECT_EXIT(run(), ExitedWithCode(0), testing::Eq(std::string("adding ran\n")));
}

TEST(OutOfMemory, CheckedAllocationReports67) {
#ifdef TAMRO_SANITIZE  // the sanitizer's allocator warns before it returns null
    const testing::Matcher<const std::string&> report67 =
        testing::ContainsRegex("\n\rInsufficient Memory to continue operation\\.\n\r\n$");
#else
    const testing::Matcher<const std::string&> report67 =
        testing::Eq(std::string("\n\rInsufficient Memory to continue operation.\n\r\n"));
#endif
    EXPECT_EXIT(CheckedAlloc(0xF0000000u), ExitedWithCode(1), report67);
    EXPECT_EXIT(CheckedRealloc(nullptr, 0xF0000000u), ExitedWithCode(1), report67);
#ifndef TAMRO_SANITIZE  // the sanitizer's operator new ends the program itself
    auto allocate = [] {
        InstallOutOfMemoryHandler();
        volatile size_t size = 0xF0000000u;
        char* p = new char[size];
        fprintf(stderr, "allocated at %p\n", static_cast<void*>(p));
    };
    EXPECT_EXIT(allocate(), ExitedWithCode(1), report67);
#endif
}

// ---- Errors and exits deep in the interpreter stack ---------------------------------------

int DeepestLevel = 0;

// Recursion that the compiler cannot turn into a loop: work remains after each call.
[[gnu::noinline]] int Descend(int level, int (*atBottom)(int)) {
    volatile char frame[256];
    frame[level % 256] = 1;
    if (StackExhausted()) return atBottom(level);
    int below = Descend(level + 1, atBottom);
    return below + frame[level % 256];
}

int Record(int level) {
    DeepestLevel = level;
    return 0;
}
int FailAtBottom(int level) {
    DeepestLevel = level;
    ReportError(67);
}
int ExitAtBottom(int level) {
    DeepestLevel = level;
    ExitProgram(3);
}

// An exit function that needs most of the stack: it reaches nearly the depth of the code that
// failed only when the failure unwound to a shallow point first.
void DescendAgain(FunctionObject*) {
    int before = DeepestLevel;
    Descend(0, Record);
    fprintf(stderr, "handler reached %s depth\n", DeepestLevel * 10 >= before * 9 ? "the full" : "a shallow");
}
FunctionObject DeepHandler = {DescendAgain, const_cast<char*>("deep"), nullptr};

TEST(InterpreterStack, DeepErrorUnwindsBeforeTheExitFunctionsRun) {
    auto run = [] {
        AddExitHandler(&DeepHandler);
        RunGuarded([]() -> int32_t { return Descend(0, FailAtBottom); });
    };
    EXPECT_EXIT(run(), ExitedWithCode(1),
                testing::Eq(std::string("\n\rInsufficient Memory to continue operation.\n\r\n"
                                        "handler reached the full depth\n")));
}

TEST(InterpreterStack, DeepExitUnwindsBeforeTheExitFunctionsRun) {
    auto run = [] {
        AddExitHandler(&DeepHandler);
        RunGuarded([]() -> int32_t { return Descend(0, ExitAtBottom); });
    };
    EXPECT_EXIT(run(), ExitedWithCode(3), testing::Eq(std::string("handler reached the full depth\n")));
}

TEST(InterpreterStack, ReturnValueIsTheExitCode) {
    EXPECT_EXIT(RunGuarded([]() -> int32_t { return 42; }), ExitedWithCode(42), testing::Eq(std::string()));
}

}  // namespace
