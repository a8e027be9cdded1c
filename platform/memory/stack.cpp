// platform/memory/stack.cpp — the interpreter stack: mmap in the low 512 MB, switched to on the same
// thread by a few instructions; under AddressSanitizer the switches are announced as fibers.
#include "platform/memory/stack.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/limits.h"

#ifdef TAMRO_SANITIZE
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr uintptr_t LowLimit = 0x20000000u;  // 512 MB
constexpr uintptr_t LowStart = 0x01000000u;  // keep clear of the first 16 MB
constexpr uintptr_t Step = 0x01000000u;      // candidate positions 16 MB apart

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

void* MapAt(uintptr_t address, size_t size) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK;
    if (address != 0) flags |= MAP_FIXED_NOREPLACE;
    void* p = mmap(reinterpret_cast<void*>(address), size, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // A kernel without MAP_FIXED_NOREPLACE takes the address as a hint only.
    if (address != 0 && reinterpret_cast<uintptr_t>(p) != address) {
        munmap(p, size);
        return nullptr;
    }
    return p;
}

// Calls function(argument) with the stack pointer at `top` (16-byte aligned, as the i386 ABI
// wants at a call) and returns to the caller's stack when the function returns.
extern "C" void TamroCallOnStack(char* top, void (*function)(void*), void* argument);
asm(R"(
    .text
    .p2align 4
    .globl TamroCallOnStack
    .hidden TamroCallOnStack
    .type TamroCallOnStack, @function
TamroCallOnStack:
    .cfi_startproc
    pushl %ebp
    .cfi_def_cfa_offset 8
    .cfi_offset %ebp, -8
    movl %esp, %ebp
    .cfi_def_cfa_register %ebp
    movl 8(%ebp), %eax
    movl 12(%ebp), %ecx
    movl 16(%ebp), %edx
    movl %eax, %esp
    andl $-16, %esp
    subl $12, %esp
    pushl %edx
    call *%ecx
    movl %ebp, %esp
    popl %ebp
    .cfi_def_cfa %esp, 4
    ret
    .cfi_endproc
    .size TamroCallOnStack, .-TamroCallOnStack
)");

struct SwitchState {
    void (*function)(void*);
    void* argument;
    const void* callerBottom;  // the caller's stack, for the switch back (sanitizer builds)
    size_t callerSize;
};

void StartSwitch(void** fakeStack, const void* bottom, size_t size) {
#ifdef TAMRO_SANITIZE
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#else
    (void)fakeStack, (void)bottom, (void)size;
#endif
}

void FinishSwitch(void* fakeStack, const void** bottom, size_t* size) {
#ifdef TAMRO_SANITIZE
    __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
#else
    (void)fakeStack, (void)bottom, (void)size;
#endif
}

void Trampoline(void* argument) {
    auto* s = static_cast<SwitchState*>(argument);
    FinishSwitch(nullptr, &s->callerBottom, &s->callerSize);
    s->function(s->argument);
    StartSwitch(nullptr, s->callerBottom, s->callerSize);  // this stack's frames are done
}

}  // namespace

bool CreateStack(StackRegion* region, size_t size) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size = (size + page - 1) / page * page;
    size_t total = size + page;
    char* base = nullptr;
    // The highest free place in the low 512 MB first, so low memory stays free below it. The
    // range of the shared objects, reserved before main, lies at its top: the search starts
    // below it rather than trying every place that overlaps it.
    constexpr uintptr_t Top = PlatformLimits::SharedArenaBase < LowLimit ? PlatformLimits::SharedArenaBase : LowLimit;
    if (total < Top - LowStart) {
        for (uintptr_t end = Top; base == nullptr && end - total >= LowStart; end -= Step)
            base = static_cast<char*>(MapAt((end - total) / page * page, total));
    }
    if (base == nullptr) base = static_cast<char*>(MapAt(0, total));
    if (base == nullptr) return false;
    mprotect(base, page, PROT_NONE);  // guard page
    region->low = base + page;
    region->high = base + total;
#ifdef TAMRO_SANITIZE
    // Values that only the interpreter stack refers to are not leaks.
    __lsan_register_root_region(region->low, size);
#endif
    return true;
}

void RunOnStack(const StackRegion* region, void (*function)(void*), void* argument) {
    SwitchState state = {function, argument, nullptr, 0};
    void* fakeStack = nullptr;
    StartSwitch(&fakeStack, region->low, static_cast<size_t>(region->high - region->low));
    TamroCallOnStack(region->high, Trampoline, &state);
    FinishSwitch(fakeStack, nullptr, nullptr);
}
