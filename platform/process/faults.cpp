// platform/process/faults.cpp — the fault signals caught around calls of foreign code: a handler on
// the alternate stack jumps back to the call's start. Relies on sigaction and siglongjmp.
#include "platform/process/faults.h"

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/memory/signalstack.h"

namespace {

constexpr int Caught[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// One call in progress: where to go back to, and the registers the callee may have changed
// that the handler itself needs (GS holds the C library's thread pointer).
struct Catcher {
    sigjmp_buf back;
    uint16_t fs, gs;
    const AsynchronousSignalBlock* block;  // the innermost signal block at the call
    Catcher* outer;
};
Catcher* volatile Active = nullptr;

struct sigaction Previous[NSIG];
volatile sig_atomic_t Installed[NSIG];

// Nothing here may touch the thread pointer before GS is the thread's own again: no stack
// protector (its guard is read through GS), no errno.
// The way back takes the signal mask of the call with it: the mask the fault interrupted, or,
// when the fault came inside a signal block of the callee's call (a 16-bit call holds the
// asynchronous signals back), the mask from before that block. So the mask is saved only
// when a fault happens, not on every call (a system call each time).
// A fault is one the processor raised, or the callee's own abort (a failed assertion, the C
// library finding its heap broken): SIGABRT this process sent itself. The registers of the
// interrupted code come back with the handler's return, so GS is made the thread's own first
// (the system call that asks for the process id goes through it).
[[gnu::no_stack_protector]] void OnFault(int signal, siginfo_t* info, void* context) {
    Catcher* catcher = Active;
    if (catcher != nullptr && info != nullptr && (info->si_code > 0 || signal == SIGABRT)) {
        asm volatile("movw %0, %%gs" : : "r"(catcher->gs));
        asm volatile("movw %0, %%fs" : : "r"(catcher->fs));
    }
    if (catcher != nullptr && info != nullptr && (info->si_code > 0 || (signal == SIGABRT && info->si_pid == getpid()))) {
        uint32_t mask[2];
        if (!AsynchronousSignalBlock::Abandon(catcher->block, mask))
            memcpy(mask, &static_cast<ucontext_t*>(context)->uc_sigmask, sizeof mask);
        syscall(SYS_rt_sigprocmask, SIG_SETMASK, mask, nullptr, sizeof mask);
        siglongjmp(catcher->back, signal);
    }
    // Not a fault of a caught call: the handler before takes it. A fault returns to the faulting
    // instruction, which faults again under that handler; a sent signal is raised again.
    sigaction(signal, &Previous[signal], nullptr);
    Installed[signal] = 0;
    if (info == nullptr || info->si_code <= 0) raise(signal);
}

bool AllInstalled() {
    for (int signal : Caught)
        if (!Installed[signal]) return false;
    return true;
}

void InstallHandlers() {
    for (int signal : Caught) {
        if (Installed[signal]) continue;
        struct sigaction action = {};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, &Previous[signal]) == 0) Installed[signal] = 1;
    }
}

}  // namespace

int CallCatchingFaults(void (*body)(void*), void* context) {
    static bool stackTried = false;
    if (!stackTried) {
        stackTried = true;
        InstallAlternateSignalStack();
    }
    if (!AllInstalled()) InstallHandlers();
    Catcher catcher;
    asm volatile("movw %%fs, %0" : "=r"(catcher.fs));
    asm volatile("movw %%gs, %0" : "=r"(catcher.gs));
    catcher.block = AsynchronousSignalBlock::Innermost();
    catcher.outer = Active;
    int signal = sigsetjmp(catcher.back, 0);
    if (signal == 0) {
        Active = &catcher;
        body(context);
    }
    Active = catcher.outer;
    return signal;
}

const char* FaultSignalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}
