// tests/unit/platform_eventsem.cpp — event semaphores: post counting, resets, time-outs, handles,
// and posts and waits between real processes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/ipc/eventsem.h"
#include "platform/ipc/registry.h"
#include "platform/limits.h"
#include "tests/unit/platform_children.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down: 79.9 ms counts as 79, so a lower bound of 80 passes only when
// the full time has gone by. The steady clock keeps changes of the system time out of the result.
long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits until `count` threads are in a wait on the semaphore (its slot's waiter count, which a
// waiter raises only after it has read the word it waits on): a post from then on is one they
// wait for, however late the machine lets them reach the system call. False after a minute.
bool AwaitWaiters(HEV semaphore, uint32_t count) {
    // The low 16 bits of a handle are its slot number, counted from 1, while the array counts from
    // 0: handle 0x00010003 leads to semaphores[2]. The handle must come from a successful create,
    // since a low half of 0 would wrap the index far past the array.
    SemaphoreRecord& record = MapRegistry()->semaphores[(semaphore & 0xFFFFu) - 1];
    // The count lives in a record other processes change too, hence the atomic load on each round,
    // about one a millisecond. More waiters than asked for also satisfy it.
    for (auto start = Clock::now(); MillisecondsSince(start) < 60000; usleep(1000))
        if (std::atomic_ref<uint32_t>(record.waiters).load() >= count) return true;
    return false;
}

TEST(PlatformEventSem, PostsAreCountedUntilTheReset) {
    HEV semaphore = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, 0), NO_ERROR);
    EXPECT_NE(semaphore, 0u);
    // Starts at a value no query here should give, so the 0 checked below must have been written
    // by the call.
    ULONG count = 99;
    EXPECT_EQ(DosQueryEventSem(semaphore, &count), NO_ERROR);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosPostEventSem(semaphore), NO_ERROR);
    // The error only tells that the semaphore was posted already; the post still counts, which is
    // why three calls give a count of 3 below.
    EXPECT_EQ(DosPostEventSem(semaphore), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosPostEventSem(semaphore), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosQueryEventSem(semaphore, &count), NO_ERROR);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(DosResetEventSem(semaphore, &count), NO_ERROR);
    EXPECT_EQ(count, 3u);
    // A reset hands back the count it clears. With nothing to clear it reports an error, yet still
    // writes the 0 over the 3 left in count.
    EXPECT_EQ(DosResetEventSem(semaphore, &count), ERROR_ALREADY_RESET);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);

    // The initial state counts as a first post: the query gives 1, and the next post finds the
    // semaphore already posted.
    ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, 0, 1), NO_ERROR);  // created posted
    EXPECT_EQ(DosQueryEventSem(semaphore, &count), NO_ERROR);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(DosPostEventSem(semaphore), ERROR_ALREADY_POSTED);
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
}

TEST(PlatformEventSem, PostsStopAtTheirLimit) {
    HEV semaphore = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, 0, 0), NO_ERROR);
    // The first post returns NO_ERROR and later ones ERROR_ALREADY_POSTED, so the loop rules out
    // only the limit's own error. The assertion stops at the first early refusal instead of
    // repeating it for each remaining round.
    for (ULONG i = 0; i < PlatformLimits::EventSemMaxPosts; ++i) ASSERT_NE(DosPostEventSem(semaphore), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(DosPostEventSem(semaphore), ERROR_TOO_MANY_POSTS);
    ULONG count = 0;
    EXPECT_EQ(DosResetEventSem(semaphore, &count), NO_ERROR);
    // The refused post left no trace: the count is exactly the limit, not one more. After this
    // reset the next post is a first one again and returns plain NO_ERROR.
    EXPECT_EQ(count, PlatformLimits::EventSemMaxPosts);
    EXPECT_EQ(DosPostEventSem(semaphore), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
}

TEST(PlatformEventSem, WaitsEndWhenPostedOrAtTheirTimeOut) {
    struct Case {
        BOOL posted;
        ULONG timeout;
        APIRET expected;
        long long atLeastMs;
    };
    // A posted semaphore ends the wait at once whatever the time-out, even an indefinite one. An
    // unposted one must use up its time: with 80 the wait may not return after 79 ms.
    const Case cases[] = {
        {1, SEM_IMMEDIATE_RETURN, NO_ERROR, 0},
        {1, SEM_INDEFINITE_WAIT, NO_ERROR, 0},
        {0, SEM_IMMEDIATE_RETURN, ERROR_TIMEOUT, 0},
        {0, 1, ERROR_TIMEOUT, 1},
        {0, 80, ERROR_TIMEOUT, 80},
    };
    for (const Case& c : cases) {
        HEV semaphore = 0;
        ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, c.posted), NO_ERROR);
        auto start = Clock::now();
        EXPECT_EQ(DosWaitEventSem(semaphore, c.timeout), c.expected) << "timeout " << c.timeout;
        long long elapsed = MillisecondsSince(start);
        EXPECT_GE(elapsed, c.atLeastMs) << "timeout " << c.timeout;
        // Two seconds of slack allow for a busy machine; the 80 ms case may take up to 2079 ms.
        EXPECT_LT(elapsed, c.atLeastMs + 2000) << "timeout " << c.timeout;
        EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
    }
}

// The wait sleeps in the kernel: no time slices, no wake-ups before its end (a polling wait
// would show one per round), and a signal handled meanwhile neither ends it nor shortens it.
void CountSignal(int) {}

TEST(PlatformEventSem, AWaitSleepsWithoutPollingThroughSignals) {
    HEV semaphore = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, 0), NO_ERROR);
    struct sigaction action = {};
    action.sa_handler = CountSignal;  // no SA_RESTART: the system call sees EINTR
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGALRM, &action, &before), 0);
    // The zero interval makes it fire once, 60 ms into the 250 ms wait. A wait cut short by the
    // signal would show about 60 ms elapsed. The handler has to be in place before the timer
    // starts, because SIGALRM's default action ends the process.
    itimerval timer = {{0, 0}, {0, 60 * 1000}};
    rusage start;
    getrusage(RUSAGE_SELF, &start);
    auto started = Clock::now();
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
    EXPECT_EQ(DosWaitEventSem(semaphore, 250), ERROR_TIMEOUT);
    long long elapsed = MillisecondsSince(started);
    rusage end;
    getrusage(RUSAGE_SELF, &end);
    sigaction(SIGALRM, &before, nullptr);
    EXPECT_GE(elapsed, 250);
    // Each sleep in the kernel costs a voluntary context switch. The wait needs one and its
    // resumption after the signal another, so ten leaves room, while polling every millisecond
    // would make about 250.
    EXPECT_LE(end.ru_nvcsw - start.ru_nvcsw, 10);
    long cpuMicros = (end.ru_utime.tv_sec - start.ru_utime.tv_sec) * 1000000L + (end.ru_utime.tv_usec - start.ru_utime.tv_usec) +
                     (end.ru_stime.tv_sec - start.ru_stime.tv_sec) * 1000000L + (end.ru_stime.tv_usec - start.ru_stime.tv_usec);
    EXPECT_LT(cpuMicros, 50000);
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
}

TEST(PlatformEventSem, HandlesAreCheckedAndEndWithTheLastClose) {
    ULONG count = 0;
    // Malformed in either half: 0 and 0x00010000 have slot number 0, which names no slot;
    // 0xFFFF0001 pairs slot 1 with a high half of 0xFFFF, and 0x0001FFFF asks for slot 65535.
    for (HEV bad : {0u, 0xFFFF0001u, 0x00010000u, 0x0001FFFFu}) {
        EXPECT_EQ(DosPostEventSem(bad), ERROR_INVALID_HANDLE) << bad;
        EXPECT_EQ(DosWaitEventSem(bad, 0), ERROR_INVALID_HANDLE) << bad;
        EXPECT_EQ(DosResetEventSem(bad, &count), ERROR_INVALID_HANDLE) << bad;
        EXPECT_EQ(DosQueryEventSem(bad, &count), ERROR_INVALID_HANDLE) << bad;
        EXPECT_EQ(DosCloseEventSem(bad), ERROR_INVALID_HANDLE) << bad;
        // Without a name, the open takes the handle to look up from the variable it also writes
        // its result to, so it must be filled in before the call.
        HEV opened = bad;
        EXPECT_EQ(DosOpenEventSem(nullptr, &opened), ERROR_INVALID_HANDLE) << bad;
    }
    HEV semaphore = 0;
    EXPECT_EQ(DosCreateEventSem(nullptr, nullptr, DC_SEM_SHARED, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosCreateEventSem(nullptr, &semaphore, 0x80, 0), ERROR_INVALID_PARAMETER);
    // The first name lies under another kind's prefix; the second has the right prefix but nothing
    // after it.
    EXPECT_EQ(DosCreateEventSem("\\QUEUES\\NAMED", &semaphore, DC_SEM_SHARED, 0), ERROR_INVALID_NAME);
    EXPECT_EQ(DosCreateEventSem("\\SEM32\\", &semaphore, DC_SEM_SHARED, 0), ERROR_INVALID_NAME);
    EXPECT_EQ(DosOpenEventSem(nullptr, nullptr), ERROR_INVALID_PARAMETER);

    ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, 0), NO_ERROR);
    EXPECT_EQ(DosResetEventSem(semaphore, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryEventSem(semaphore, nullptr), ERROR_INVALID_PARAMETER);
    // Opens are counted per handle: the create makes one and this open a second, so the first
    // close leaves the semaphore usable and only the second ends it.
    HEV opened = semaphore;
    EXPECT_EQ(DosOpenEventSem(nullptr, &opened), NO_ERROR);  // opened twice now
    EXPECT_EQ(opened, semaphore);
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(semaphore), NO_ERROR);  // still open once
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
    EXPECT_EQ(DosPostEventSem(semaphore), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCloseEventSem(semaphore), ERROR_INVALID_HANDLE);
    opened = semaphore;
    EXPECT_EQ(DosOpenEventSem(nullptr, &opened), ERROR_INVALID_HANDLE);  // it has ended

    // A new semaphore never has the handle of an ended one.
    HEV next = 0;
    // Even if the new semaphore lands in the slot just freed, its handle must differ, or a stale
    // handle would reach someone else's semaphore.
    ASSERT_EQ(DosCreateEventSem(nullptr, &next, DC_SEM_SHARED, 0), NO_ERROR);
    EXPECT_NE(next, semaphore);
    EXPECT_EQ(DosCloseEventSem(next), NO_ERROR);
}

TEST(PlatformEventSem, AnotherProcessWaitsUntilPostedOrTimedOut) {
    struct Case {
        ULONG timeout;     // the child's
        int postAfterMs;   // -1: no post
        APIRET expected;
        long long atLeastMs;
    };
    // The first two differ only in the child's time-out, so a post has to end both an indefinite
    // and a timed wait. In the third nobody posts, and the child's own 150 ms must end it.
    const Case cases[] = {
        {SEM_INDEFINITE_WAIT, 80, NO_ERROR, 80},
        {60000, 80, NO_ERROR, 80},
        {150, -1, ERROR_TIMEOUT, 150},
    };
    for (const Case& c : cases) {
        HEV semaphore = 0;
        ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, 0), NO_ERROR);
        ChildProcess child("semwait", {std::to_string(semaphore), std::to_string(c.timeout)});
        // The word after the tag is the child's return code from its open. Waiting for it also
        // keeps a failed open from showing up later as a missing waiter.
        ASSERT_EQ(child.Expect("opened").at(1), "0");
        if (c.postAfterMs >= 0) {
            ASSERT_TRUE(AwaitWaiters(semaphore, 1));  // its clock runs: the post comes later by the sleep
            usleep(static_cast<useconds_t>(c.postAfterMs) * 1000);
            EXPECT_EQ(DosPostEventSem(semaphore), NO_ERROR);
        }
        auto waited = child.Expect("waited");
        ASSERT_EQ(waited.size(), 3u);
        EXPECT_EQ(waited[1], std::to_string(c.expected)) << "timeout " << c.timeout;
        EXPECT_GE(std::stoll(waited[2]), c.atLeastMs) << "timeout " << c.timeout;
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
    }
}

TEST(PlatformEventSem, OnePostWakesEveryWaiterEvenWhenResetAtOnce) {
    HEV semaphore = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, 0), NO_ERROR);
    ChildProcess first("semwait", {std::to_string(semaphore), "60000"});
    ChildProcess second("semwait", {std::to_string(semaphore), "60000"});
    ASSERT_EQ(first.Expect("opened").at(1), "0");
    ASSERT_EQ(second.Expect("opened").at(1), "0");
    ASSERT_TRUE(AwaitWaiters(semaphore, 2));  // both are in their waits
    ULONG count = 0;
    EXPECT_EQ(DosPostEventSem(semaphore), NO_ERROR);
    // The reset may come before either child has run again. Both must still return 0, so a woken
    // waiter may not depend on finding the semaphore still posted.
    EXPECT_EQ(DosResetEventSem(semaphore, &count), NO_ERROR);
    for (ChildProcess* child : {&first, &second}) {
        auto waited = child->Expect("waited");
        ASSERT_EQ(waited.size(), 3u);
        EXPECT_EQ(waited[1], "0");
        EXPECT_LT(std::stoll(waited[2]), 50000);  // the post, well before the time-out
    }
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
}

TEST(PlatformEventSem, APostFromAnotherProcessEndsTheWaitHere) {
    HEV semaphore = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, 0), NO_ERROR);
    // No handshake is needed: a post that comes before the wait begins stays in force until a
    // reset, so either order ends the wait with NO_ERROR.
    ChildProcess child("sempost", {std::to_string(semaphore)});
    EXPECT_EQ(DosWaitEventSem(semaphore, 10000), NO_ERROR);
    EXPECT_EQ(child.Expect("posted").at(1), "0");
    ULONG count = 0;
    EXPECT_EQ(DosResetEventSem(semaphore, &count), NO_ERROR);
    // The wait itself takes nothing from the count; the child's single post is still there for the
    // reset to report.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
}

TEST(PlatformEventSem, APrivateSemaphoreIsOpenToItsCreatorOnly) {
    HEV semaphore = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, 0, 0), NO_ERROR);
    // Knowing the handle's value is not enough: the semaphore was created without DC_SEM_SHARED,
    // so the open in the child is refused. The time-out of 0 keeps the child from blocking.
    ChildProcess child("semwait", {std::to_string(semaphore), "0"});
    EXPECT_EQ(child.Expect("opened").at(1), std::to_string(ERROR_INVALID_HANDLE));
    EXPECT_EQ(child.Wait(), 0);
    // The creator can open it again by handle, which adds a second open and so calls for the two
    // closes that follow.
    HEV again = semaphore;
    EXPECT_EQ(DosOpenEventSem(nullptr, &again), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
}

}  // namespace
