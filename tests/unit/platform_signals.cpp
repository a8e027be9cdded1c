// tests/unit/platform_signals.cpp — the ending signals: noted by the handler, the depth limit
// raised until the signal is taken, the limit as it was for value operations, the safe
// point taking the signal through the installed end, and the waits an ending signal ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "base/safepoint.h"
#include "base/stackcheck.h"
#include "platform/process/signals.h"
#include "platform/time/sleep.h"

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

// A wait ends when an ending signal is pending, one noted before it too, however busy the
// machine: the waits here are two minutes, which only a wait that missed the signal runs out.
// Another signal (SIGUSR1, handled) lets the wait go on to its end. Both waits are tried: the
// sleep, and a poll of a pipe that stays empty as the keyboard's reads make it (again after a
// signal that is not an ending one).
void IgnoreSignal(int) {}

bool PollEmptyPipe(uint32_t milliseconds) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    pollfd input = {ends[0], POLLIN, 0};
    int ready;
    while ((ready = PollUnlessEnding(&input, 1, static_cast<int>(milliseconds))) < 0 && errno == EINTR && PendingSignal == 0) {}
    close(ends[0]);
    close(ends[1]);
    return ready < 0 && errno == EINTR;
}

struct Wait {
    const char* what;
    bool (*run)(uint32_t milliseconds);  // true when an ending signal ended it
};
constexpr Wait Waits[] = {{"sleep", WaitUnlessEnding}, {"poll", PollEmptyPipe}};

struct WaitCase {
    const char* what;
    int before;   // noted before the wait begins, or 0
    int during;   // sent 20 ms into the wait by a timer, or 0
    uint32_t waitMs;
    bool ended;   // ended by the signal, long before its time
};

TEST_F(WatchedLimit, WaitEndsOnAnEndingSignalOnly) {
    signal(SIGUSR1, IgnoreSignal);
    const WaitCase cases[] = {
        {"noted before the wait", SIGTERM, 0, 120000, true},
        {"noted before the wait (the fuzz budget)", SIGPROF, 0, 120000, true},
        {"arrives during the wait", 0, SIGINT, 120000, true},
        {"another signal during the wait", 0, SIGUSR1, 200, false},
        {"no signal", 0, 0, 50, false},
    };
    for (const Wait& wait : Waits) {
        for (const WaitCase& c : cases) {
            SCOPED_TRACE(std::string(wait.what) + ": " + c.what);
            WatchEndingSignals(&Limit, Raised);  // a handled ending signal goes back to the default
            timer_t timer;
            sigevent event = {};
            event.sigev_notify = SIGEV_SIGNAL;
            event.sigev_signo = c.during;
            if (c.during != 0) {
                ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &event, &timer), 0);
                itimerspec after = {{0, 0}, {0, 20000000L}};
                ASSERT_EQ(timer_settime(timer, 0, &after, nullptr), 0);
            }
            if (c.before != 0) RaisePendingSignal(c.before);
            auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(wait.run(c.waitMs), c.ended);
            auto took = std::chrono::steady_clock::now() - start;
            if (c.ended)
                EXPECT_LT(took, std::chrono::milliseconds(c.waitMs / 2));
            else
                EXPECT_GE(took, std::chrono::milliseconds(c.waitMs));
            if (c.during != 0) timer_delete(timer);
            EXPECT_EQ(TakePendingSignal(), c.ended ? (c.before != 0 ? c.before : c.during) : 0);
        }
    }
    signal(SIGUSR1, SIG_DFL);
}

// Suspend and DosSleep: a signal that came after the last safe point before the sleep ends it.
TEST_F(WatchedLimit, SleepEndsOnASignalNotedBeforeIt) {
    RaisePendingSignal(SIGHUP);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DosSleep(120000), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(TakePendingSignal(), SIGHUP);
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
