// tests/unit/platform_faults.cpp — CallCatchingFaults: a fault in the called code ends the call, with
// the signal mask and the thread's registers as they were; a fault elsewhere still ends the process.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <sys/wait.h>

#include "platform/memory/signalstack.h"
#include "platform/process/faults.h"

namespace {

sigset_t CurrentMask() {
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

bool SameMask(const sigset_t& a, const sigset_t& b) {
    for (int signal = 1; signal < 64; ++signal)
        if (sigismember(&a, signal) != sigismember(&b, signal)) return false;
    return true;
}

void Returns(void* ran) { *static_cast<bool*>(ran) = true; }
// The faults in machine code, as a callee's would be (the sanitizers would report them first
// in C++).
void WritesThroughNull(void*) { asm volatile("movl $1, 16" ::: "memory"); }
// The callee's own abort: the C library's, as a failed assertion of a callee calls it.
void Aborts(void*) { abort(); }
void DividesByZero(void*) { asm volatile("xorl %%ecx, %%ecx\n\tmovl $7, %%eax\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx"); }
// A fault while the asynchronous signals are held back, as in a 16-bit call.
void FaultsInsideASignalBlock(void*) {
    AsynchronousSignalBlock block;
    WritesThroughNull(nullptr);
}
void Nested(void* inner) { *static_cast<int*>(inner) = CallCatchingFaults(WritesThroughNull, nullptr); }

TEST(Faults, ACallThatReturnsGivesZero) {
    bool ran = false;
    EXPECT_EQ(CallCatchingFaults(Returns, &ran), 0);
    EXPECT_TRUE(ran);
}

TEST(Faults, AFaultEndsTheCallWithTheMaskAsItWas) {
    sigset_t before = CurrentMask();
    uint16_t gs;
    asm("movw %%gs, %0" : "=r"(gs));
    struct {
        void (*body)(void*);
        void* context;
        int signal;
    } cases[] = {
        {WritesThroughNull, nullptr, SIGSEGV},
        {DividesByZero, nullptr, SIGFPE},
        {FaultsInsideASignalBlock, nullptr, SIGSEGV},
        {Aborts, nullptr, SIGABRT},
        {WritesThroughNull, nullptr, SIGSEGV},  // once more: the handler stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallCatchingFaults(c.body, c.context), c.signal);
        EXPECT_TRUE(SameMask(CurrentMask(), before));
        EXPECT_EQ(AsynchronousSignalBlock::Innermost(), nullptr);
        uint16_t now;
        asm("movw %%gs, %0" : "=r"(now));
        EXPECT_EQ(now, gs);
    }
    EXPECT_STREQ(FaultSignalName(SIGSEGV), "SIGSEGV");
    EXPECT_STREQ(FaultSignalName(SIGFPE), "SIGFPE");
    EXPECT_STREQ(FaultSignalName(SIGABRT), "SIGABRT");
}

TEST(Faults, TheInnermostCallCatches) {
    int inner = 0;
    EXPECT_EQ(CallCatchingFaults(Nested, &inner), 0);
    EXPECT_EQ(inner, SIGSEGV);
}

TEST(Faults, AFaultOutsideACaughtCallStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ran = false;
            CallCatchingFaults(Returns, &ran);  // the handlers are installed now
            WritesThroughNull(nullptr);
        },
#if TAMRO_SANITIZE
        // The sanitizer's own handler was there before: it reports the fault and exits.
        [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
#else
        testing::KilledBySignal(SIGSEGV), "");
#endif
}

}  // namespace
