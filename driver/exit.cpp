// driver/exit.cpp — the ways out: the exit sequence, the end after an error, the exit
// functions, and the shallow point of the interpreter stack that both go back to.
#include "driver/exit.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "base/limits.h"
#include "base/messages.h"
#include "base/stackcheck.h"
#include "builtins/builtin.h"
#include "clib/clib.h"
#include "interp/call.h"
#include "os2/bindings.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "platform/stack.h"
#include "values/environment.h"

int ExitInProgress = 0;
char* StackLimit = nullptr;

namespace {


// The shallow point of the interpreter stack that the exit sequence and the end-after-error
// sequence go back to, so they run with the whole stack free whatever depth they came from.
enum : int { JumpExit = 1, JumpAbort = 2 };
jmp_buf BaseJump;
bool BaseJumpReady = false;
int32_t PendingExitCode = 0;

// The running exit function, abandoned when it fails after a fatal error.
jmp_buf HandlerJump;
bool HandlerJumpReady = false;

bool StreamsClosed = false;
bool ShutdownDone = false;

// The bells call a person at the console; in a file or a pipe they are only noise for tools.
bool StandardErrorIsConsole() {
    ULONG type, attribute;
    return DosQueryHType(2, &type, &attribute) == NO_ERROR && type == HANDTYPE_DEVICE &&
           (attribute & (DEVATTR_STDIN | DEVATTR_STDOUT)) != 0;
}

void CloseStreamsOnce() {
    if (StreamsClosed) return;
    StreamsClosed = true;  // set first: a failure while closing must not close again
    CloseAllStreams();
}

// A call that was left by a long jump restored nothing: forget its frame and pending result.
void ForgetAbandonedCalls(const CallFrame& frame) {
    Frame = frame;
    ResultVariable = nullptr;
}

void RunOneExitHandler(FunctionObject* function) {
    const CallFrame frameBefore = Frame;
    if (setjmp(HandlerJump) != 0) {
        HandlerJumpReady = false;
        ForgetAbandonedCalls(frameBefore);
        return;
    }
    HandlerJumpReady = true;
    VariableStack stack;
    InitStack(&stack);
    CallFunction(function, &stack, 0);
    ClearStack(&stack, false);
    HandlerJumpReady = false;
}

[[noreturn]] void FinishExit(int32_t code) {
    RunExitHandlers();
    CloseStreamsOnce();
    WriteSetFileAtExit();
    FinalExit(code);
}

[[noreturn]] void FinishAbort() {
    CloseStreamsOnce();
    FinalExit(1);
}

int32_t (*GuardedBody)() = nullptr;

// Runs on the interpreter stack; every way out of the program passes through here.
void RunGuardedBody(void*) {
    switch (setjmp(BaseJump)) {
        case 0:
            BaseJumpReady = true;
            ExitProgram(GuardedBody());
        case JumpExit:
            ForgetAbandonedCalls(CallFrame{nullptr, 0, nullptr, nullptr});
            FinishExit(PendingExitCode);
        default:
            ForgetAbandonedCalls(CallFrame{nullptr, 0, nullptr, nullptr});
            FinishAbort();
    }
}

}  // namespace

void RunGuarded(int32_t (*body)()) {
    StackRegion region;
    if (!CreateStack(&region, Limits::InterpreterStack)) ReportError(67);
    StackLimit = region.low;
    SetThreadStackBounds(region.low, region.high);
    GuardedBody = body;
    RunOnStack(&region, RunGuardedBody, nullptr);
    FinalExit(1);  // not reached: the guarded body never returns
}

void RunExitSequence(int32_t code) {
    // After a fatal error an exit function that calls exit is abandoned without a report.
    if (ExitInProgress || ErrorInProgress) ReportError(13);
    ExitInProgress = 1;
    PendingExitCode = code;
    if (BaseJumpReady) longjmp(BaseJump, JumpExit);
    FinishExit(code);
}

void FinalExit(int32_t code) {
    RunExitHandlers();
    if (!ShutdownDone) {
        ShutdownDone = true;
        ShutdownSystemBindings();
    }
    exit(code);
}

void RunExitHandlers() {
    while (FunctionObject* function = TakeExitHandler()) RunOneExitHandler(function);
}

void EndAfterError(int report) {
    if (!ErrorInProgress) {
        ErrorInProgress = 1;
        if (report == 1) {
            if (StandardErrorIsConsole()) fputs("\a\a", stderr);
            const char* file;
            uint32_t line;
            // Every report ends with a line break: the location line has its own, a report
            // without one gets it here.
            if (GetErrorLocation(&file, &line)) fprintf(stderr, GetMessageText(68), file, line);
            else fputc('\n', stderr);
        }
        // The first error leaves everything, a running exit function included.
        HandlerJumpReady = false;
    } else if (HandlerJumpReady) {
        longjmp(HandlerJump, 1);  // an exit function failed after the fatal error: the next one runs
    }
    if (BaseJumpReady) longjmp(BaseJump, JumpAbort);
    FinishAbort();
}
