// platform/memory/signalstack.h — signals around code that runs on a stack of its own: an alternate
// stack for fault handlers, and asynchronous signals held back while a 16-bit call runs.
#pragma once
#include <cstdint>

// Gives the calling thread an alternate signal stack of PlatformLimits::AlternateSignalStack
// bytes (with a guard page below it), where handlers installed with SA_ONSTACK run. Fault
// handlers must be: while SS holds a 16-bit selector, no handler can run on the interrupted
// stack. A thread that already has one at least that large (the sanitizer's, for one) keeps
// it. True when the thread has one afterwards. Repeated calls change nothing; the stack lives
// as long as the process.
bool InstallAlternateSignalStack();

// While an AsynchronousSignalBlock lives, every asynchronous signal of the thread is blocked
// (those already blocked stay so); its destructor puts the previous mask back, and a signal
// that came meanwhile is delivered then. It uses the raw rt_sigprocmask system call: the C
// library's wrapper leaves the library's own two signals open. The fault signals (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS) stay open: blocked, a fault would end the process
// without its handler running.
class AsynchronousSignalBlock {
public:
    AsynchronousSignalBlock();
    ~AsynchronousSignalBlock();
    AsynchronousSignalBlock(const AsynchronousSignalBlock&) = delete;
    AsynchronousSignalBlock& operator=(const AsynchronousSignalBlock&) = delete;

    // The innermost block still alive (null: none).
    static const AsynchronousSignalBlock* Innermost();

    // Forgets every block alive inside `outer` (the innermost at some earlier time; null for
    // all), whose scopes a fault left so that their destructors will not run, and writes the
    // mask the outermost of them would have put back to mask[0..1]. False, mask untouched,
    // when no block lives inside `outer`. Async-signal-safe: for a fault handler.
    static bool Abandon(const AsynchronousSignalBlock* outer, uint32_t mask[2]);

private:
    uint32_t saved_[2];  // the mask before, as the kernel lays out its 64 signals
    AsynchronousSignalBlock* outer_;
};
