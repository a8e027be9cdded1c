// platform/memory/signalstack.cpp — sigaltstack for fault handlers, and the raw rt_sigprocmask that
// holds asynchronous signals back. Relies on the kernel's 64-bit signal set (bit n-1: signal n).
#include "platform/memory/signalstack.h"

#include <csignal>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/limits.h"

namespace {

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};

struct KernelMask {
    uint32_t bits[2];
};

// Signal n is bit (n-1) % 32 of word (n-1) / 32: SIGSEGV, 11, clears bit 10 of bits[0]. Every bit
// not cleared here stays set, so bits[1] remains all ones.
constexpr KernelMask AsynchronousSignals() {
    KernelMask mask = {{0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (int signal : FaultSignals) mask.bits[(signal - 1) / 32] &= ~(1u << ((signal - 1) % 32));
    return mask;
}
constexpr KernelMask Asynchronous = AsynchronousSignals();

}  // namespace

bool InstallAlternateSignalStack() {
    stack_t current;
    // An existing stack that is too small is not kept; the code below installs a larger one in its
    // place.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= PlatformLimits::AlternateSignalStack)
        return true;
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = PlatformLimits::AlternateSignalStack;
    void* p = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) return false;
    mprotect(p, page, PROT_NONE);  // an overflowing handler faults instead of writing below
    stack_t stack = {};
    // ss_sp is the lowest usable byte, not the top, so it starts just above the guard page.
    stack.ss_sp = static_cast<char*>(p) + page;
    stack.ss_size = size;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(p, size + page);
        return false;
    }
    return true;
}

namespace {
AsynchronousSignalBlock* volatile InnermostBlock = nullptr;
}

AsynchronousSignalBlock::AsynchronousSignalBlock() : saved_{0, 0}, outer_(InnermostBlock) {
    // The size passed must be the kernel's 8-byte set, or the call fails with EINVAL.
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, &Asynchronous, saved_, sizeof Asynchronous);
    InnermostBlock = this;
}

AsynchronousSignalBlock::~AsynchronousSignalBlock() {
    // Unlinked before the mask goes back, because a pending signal may be delivered as soon as it
    // does, and its handler must not find this block.
    InnermostBlock = outer_;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, saved_, nullptr, sizeof saved_);
}

const AsynchronousSignalBlock* AsynchronousSignalBlock::Innermost() { return InnermostBlock; }

bool AsynchronousSignalBlock::Abandon(const AsynchronousSignalBlock* outer, uint32_t mask[2]) {
    bool any = false;
    // Each pass overwrites mask, so the last block unlinked decides it: with A holding B holding C
    // and outer = A, C's mask is replaced by B's. The thread's mask itself is left to the caller.
    while (InnermostBlock != nullptr && InnermostBlock != outer) {
        mask[0] = InnermostBlock->saved_[0];
        mask[1] = InnermostBlock->saved_[1];
        InnermostBlock = InnermostBlock->outer_;
        any = true;
    }
    return any;
}
