// tests/unit/platform_signals.cpp — the ending signals: noted by the handler, the depth limit
// raised until the signal is taken, the limit as it was for value operations, and the safe
// point taking the signal through the installed end.
#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>

#include "base/safepoint.h"
#include "base/stackcheck.h"
#include "platform/process/signals.h"

namespace {

char* const Raised = reinterpret_cast<char*>(UINTPTR_MAX - Limits::StackReserve);

// The watched limit of these tests; StackLimit itself stays as the suite has it.
char* Limit = nullptr;

struct WatchedLimit : testing::Test {
    void SetUp() override {
        static char low[16];
        Limit = low;
        WatchEndingSignals(&Limit, Raised);
        TakePendingSignal();
    }
    void TearDown() override {
        TakePendingSignal();
        WatchEndingSignals(&StackLimit, Raised);  // as start-up leaves it
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
    }
};

TEST_F(WatchedLimit, SignalIsNotedAndTheLimitRaisedUntilTaken) {
    char* before = Limit;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        WatchEndingSignals(&Limit, Raised);
        raise(signal);
        EXPECT_EQ(PendingSignal, signal);
        EXPECT_EQ(Limit, Raised) << "the next depth check must fail";
        EXPECT_EQ(UnraisedLimit(), before) << "value operations check against the real limit";
        EXPECT_EQ(TakePendingSignal(), signal);
        EXPECT_EQ(PendingSignal, 0);
        EXPECT_EQ(Limit, before) << "the limit is given back when the signal is taken";
        EXPECT_EQ(TakePendingSignal(), 0);
    }
}

TEST_F(WatchedLimit, SecondNoteKeepsTheFirstLimit) {
    char* before = Limit;
    RaisePendingSignal(SIGTERM);
    RaisePendingSignal(SIGHUP);  // before the first was taken
    EXPECT_EQ(UnraisedLimit(), before);
    EXPECT_EQ(TakePendingSignal(), SIGHUP);
    EXPECT_EQ(Limit, before);
}

TEST_F(WatchedLimit, LimitSetMeanwhileIsKept) {
    RaisePendingSignal(SIGTERM);
    static char other[16];
    Limit = other;  // the run sequence set a new stack after the signal came
    EXPECT_EQ(TakePendingSignal(), SIGTERM);
    EXPECT_EQ(Limit, other);
}

TEST(SignalsIgnored, StayIgnored) {
    // Under nohup SIGHUP is ignored: watching the signals leaves it so.
    signal(SIGHUP, SIG_IGN);
    char* limit = nullptr;
    WatchEndingSignals(&limit, Raised);
    raise(SIGHUP);
    EXPECT_EQ(PendingSignal, 0);
    signal(SIGHUP, SIG_DFL);
    WatchEndingSignals(&StackLimit, Raised);
}

// The safe point: a pending signal goes to the installed end, which never returns.
jmp_buf EndJump;
int EndedWith = 0;
void RecordEnd(int signal) {
    EndedWith = signal;
    longjmp(EndJump, 1);
}

TEST(SafePoint, TakesThePendingSignalThroughTheInstalledEnd) {
    SetSignalEnd(RecordEnd);
    EndedWith = 0;
    CheckPendingSignal();  // nothing pending: returns
    EXPECT_EQ(EndedWith, 0);
    RaisePendingSignal(SIGTERM);
    if (setjmp(EndJump) == 0) CheckPendingSignal();
    EXPECT_EQ(EndedWith, SIGTERM);
    EXPECT_EQ(PendingSignal, 0);
}

TEST(SafePoint, DepthCheckTakesTheSignalOnlyAtASafePoint) {
    SetSignalEnd(RecordEnd);
    char* saved = StackLimit;
    static char low[16];
    StackLimit = low;  // far below this stack: not exhausted
    WatchEndingSignals(&StackLimit, Raised);
    RaisePendingSignal(SIGINT);
    // In a value operation the signal waits and the depth is checked against the real limit.
    EXPECT_FALSE(StackExhaustedInValue());
    EXPECT_EQ(PendingSignal, SIGINT);
    EndedWith = 0;
    if (setjmp(EndJump) == 0) (void)StackExhausted();
    EXPECT_EQ(EndedWith, SIGINT);
    EXPECT_EQ(StackLimit, low);
    EXPECT_FALSE(StackExhausted());
    StackLimit = saved;
}

}  // namespace
