// driver/exit.cpp — the ways out: the exit sequence, the end after an error, the exit
// functions, and the shallow point of the interpreter stack that both go back to.
#include "driver/exit.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "base/limits.h"
#include "base/messages.h"
#include "base/safepoint.h"
#include "base/stackcheck.h"
#include "builtins/builtin.h"
#include "clib/clib.h"
#include "compiler/token.h"
#include "interp/call.h"
#include "os2/bindings.h"
#include "platform/files/handles.h"
#include "platform/process/process.h"
#include "platform/process/signals.h"
#include "platform/memory/stack.h"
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
int EndingSignal = 0;  // the ending signal taken: the process ends by it after the sequence

// The bells call a person at the console; in a file or a pipe they are only noise for tools.
bool StandardErrorIsConsole() {
    ULONG type, attribute;
    return DosQueryHType(2, &type, &attribute) == NO_ERROR && type == HANDTYPE_DEVICE &&
           (attribute & (DEVATTR_STDIN | DEVATTR_STDOUT)) != 0;
}

void CloseStreamsOnce() {
    if (StreamsClosed) return;
    StreamsClosed = true;  // set first: a failure while closing must not close again
    // The script has ended: a stream that fails now has no line of it to blame (the last one
    // reached would be main's closing brace).
    LastVisitedToken = nullptr;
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
    // A signal that came after the last safe point of the script (in its last sleep, read or
    // wait) ends it as any signal does, not with the script's exit code; so does one that comes
    // while the exit functions run or the streams are closed.
    CheckPendingSignal();
    RunExitHandlers();
    CloseStreamsOnce();
    CheckPendingSignal();
    WriteSetFileAtExit();
    FinalExit(code);
}

[[noreturn]] void FinishAbort() {
    CloseStreamsOnce();
    FinalExit(1);
}

int32_t (*GuardedBody)() = nullptr;

// The end of a run in a program that runs many (SetProcessEnd): FinalExit jumps back to the
// guarded body's frame, which returns from the interpreter stack.
ProcessEndHandler ProcessEnd = nullptr;
jmp_buf EndJump;
bool EndJumpReady = false;
int32_t EndCode = 0;

// Runs on the interpreter stack; every way out of the program passes through here.
void RunGuardedBody(void*) {
    if (ProcessEnd != nullptr) {
        if (setjmp(EndJump) != 0) return;
        EndJumpReady = true;
    }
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

void SetProcessEnd(ProcessEndHandler handler) { ProcessEnd = handler; }

void RunGuarded(int32_t (*body)()) {
    // One stack for every run of a program that runs many.
    static StackRegion region;
    static bool regionMade = false;
    if (!regionMade && !CreateStack(&region, Limits::InterpreterStack)) ReportError(67);
    regionMade = true;
    // Every run starts with the ways out unused (the first one of tamro's finds them so).
    ExitInProgress = ErrorInProgress = 0;
    BaseJumpReady = HandlerJumpReady = false;
    StreamsClosed = ShutdownDone = false;
    EndingSignal = 0;
    PendingExitCode = 0;
    StackLimit = region.low;
    SetThreadStackBounds(region.low, region.high);
    GuardedBody = body;
    RunOnStack(&region, RunGuardedBody, nullptr);
    // Back from the interpreter stack only through SetProcessEnd's jump.
    EndJumpReady = false;
    BaseJumpReady = HandlerJumpReady = false;
    StackLimit = nullptr;
    if (ProcessEnd != nullptr) ProcessEnd(EndCode);
    FinalExit(1);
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
    if (EndJumpReady) {
        EndCode = EndingSignal != 0 ? 128 + EndingSignal : code;
        longjmp(EndJump, 1);
    }
    if (EndingSignal != 0) {
        fflush(nullptr);  // raising the signal again flushes nothing itself
        EndBySignal(EndingSignal);
    }
    exit(code);
}

void RunExitHandlers() {
    while (FunctionObject* function = TakeExitHandler()) RunOneExitHandler(function);
}

void EndAfterSignal(int signal) {
    // As abort: no report; the streams are closed and the exit functions run (an exit function
    // that was running when the signal came is left); then the process ends by the signal.
    if (EndingSignal == 0) EndingSignal = signal;
    EndAfterError(0);
}

void EndAfterError(int report) {
    if (!ErrorInProgress) {
        // abort and the ending signals print nothing themselves: a stream that cannot be
        // written is reported (message 81) as at the end of the run, before the error state
        // would silence it.
        if (report == 0) CloseStreamsOnce();
        ErrorInProgress = 1;
        // The tool form's one line is whole already: no bells, no second location.
        if (report == 1 && GetMessageForm() == MessageForm::Described) {
            if (StandardErrorIsConsole()) fputs("\a\a", stderr);
            const char* file;
            uint32_t line;
            // Every report ends with a line break: the location line has its own, a report
            // without one gets it here.
            if (GetErrorLocation(&file, &line)) WriteDescribedLocation(file, line);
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
