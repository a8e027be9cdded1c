// tests/unit/platform_pm.cpp — the PM subset: queues, frame and client windows, posting within
// and between processes, the poster's user, switch entries, and the bridge's round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/ipc/eventsem.h"
#include "platform/pm/pm.h"
#include "tests/unit/platform_children.h"

namespace {

// Drives the window and message queue calls within one process and between two. RecordingProcedure
// logs what reaches a window of the class "Recording" in Calls before handing it to the default
// procedure, so tests can compare what was posted with what was delivered. The fixture sets up
// anchor block, queue and class in that order, and clears the shared log and refusal switch for
// each test. The two-process tests start a child that owns the window, and learn of its progress
// from its output lines and a shared event semaphore.
struct Call {
    HWND window;
    ULONG message;
    uintptr_t parameter1;
    uintptr_t parameter2;
};
std::vector<Call> Calls;
// While true, the recording procedure refuses WM_CREATE. SetUp clears it again, so a test that
// stops early cannot spoil the next one.
bool RefuseCreate = false;

// The call is logged before the refusal is decided, so a refused WM_CREATE is in Calls too. A
// non-zero result to WM_CREATE is what refuses the window.
extern "C" MRESULT RecordingProcedure(HWND window, ULONG message, MPARAM parameter1, MPARAM parameter2) {
    Calls.push_back({window, message, reinterpret_cast<uintptr_t>(parameter1), reinterpret_cast<uintptr_t>(parameter2)});
    if (message == WM_CREATE && RefuseCreate) return reinterpret_cast<MRESULT>(1);
    return WinDefWindowProc(window, message, parameter1, parameter2);
}

// A PM process of its own: anchor block, queue and the recording class, ended after the test.
class PlatformPm : public ::testing::Test {
protected:
    void SetUp() override {
        Calls.clear();
        RefuseCreate = false;
        anchor = WinInitialize(0);
        ASSERT_NE(anchor, 0u);
        queue = WinCreateMsgQueue(anchor, 0);
        ASSERT_NE(queue, 0u);
        ASSERT_TRUE(WinRegisterClass(anchor, "Recording", RecordingProcedure, 0, 0));
    }
    // Reverse order of SetUp: the queue was created with the anchor block, so it goes first.
    void TearDown() override {
        WinDestroyMsgQueue(queue);
        WinTerminate(anchor);
    }
    // The client handle is optional: with a null pointer the client of class "Recording" is not
    // reported to the caller.
    HWND NewFrame(HWND* client) {
        ULONG flags = 0;
        return WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Recording", nullptr, 0, 0, 0, client);
    }
    // All-zero arguments mean no filter. WinGetMsg waits until a message fits, so a matching one
    // must be in the queue or on its way. Its result goes to got, which the next call overwrites,
    // so check it straight away; it is false for WM_QUIT.
    QMSG Next(HWND window = 0, ULONG first = 0, ULONG last = 0) {
        QMSG message = {};
        got = WinGetMsg(anchor, &message, window, first, last);
        return message;
    }
    HAB anchor = 0;
    HMQ queue = 0;
    BOOL got = 0;
};

TEST_F(PlatformPm, AnchorBlockAndQueueAreOnePerProcess) {
    EXPECT_EQ(WinInitialize(0), anchor);  // counted: one more WinTerminate
    EXPECT_TRUE(WinTerminate(anchor));
    // The anchor block is still valid here, because the terminate above only undid the second
    // initialize; the refusal is due to the queue that SetUp made.
    EXPECT_EQ(WinCreateMsgQueue(anchor, 0), 0u);
    EXPECT_EQ(WinCreateMsgQueue(anchor + 1, 0), 0u);
    EXPECT_FALSE(WinTerminate(anchor + 1));
    EXPECT_FALSE(WinDestroyMsgQueue(queue + 1));
    EXPECT_FALSE(WinRegisterClass(anchor, "NoProcedure", nullptr, 0, 0));
    EXPECT_FALSE(WinRegisterClass(anchor, "", RecordingProcedure, 0, 0));
    EXPECT_FALSE(WinRegisterClass(anchor, std::string(200, 'x').c_str(), RecordingProcedure, 0, 0));
    EXPECT_FALSE(WinRegisterClass(anchor + 1, "Foreign", RecordingProcedure, 0, 0));
}

TEST_F(PlatformPm, AMessagePostedToTheFrameReachesTheClientProcedure) {
    HWND client = 0;
    HWND frame = NewFrame(&client);
    ASSERT_NE(frame, 0u);
    ASSERT_NE(client, 0u);
    EXPECT_NE(frame, client);
    // The size is asserted before indexing, since a missing call would otherwise read past the end
    // of Calls.
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].window, client);
    EXPECT_EQ(Calls[0].message, WM_CREATE);

    ASSERT_TRUE(WinPostMsg(frame, WM_USER + 7, reinterpret_cast<MPARAM>(11), reinterpret_cast<MPARAM>(22)));
    QMSG message = Next();
    EXPECT_TRUE(got);
    // The fetched message still carries the frame's handle. Only the dispatch below leads it to
    // the client, which is the window the procedure records.
    EXPECT_EQ(message.hwnd, frame);
    EXPECT_EQ(message.msg, WM_USER + 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(message.mp1), 11u);
    EXPECT_EQ(WinDispatchMsg(anchor, &message), nullptr);
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].window, client);
    EXPECT_EQ(Calls[1].message, WM_USER + 7);
    EXPECT_EQ(Calls[1].parameter1, 11u);
    EXPECT_EQ(Calls[1].parameter2, 22u);

    // WM_CLOSE falls to the default procedure, which asks the loop to end with WM_QUIT.
    ASSERT_TRUE(WinPostMsg(frame, WM_CLOSE, nullptr, nullptr));
    message = Next();
    EXPECT_TRUE(got);
    WinDispatchMsg(anchor, &message);
    message = Next();
    EXPECT_FALSE(got);
    EXPECT_EQ(message.msg, WM_QUIT);

    // Drops the creation and the posted messages recorded so far, so that WM_DESTROY must be the
    // single entry left by the destruction.
    Calls.clear();
    EXPECT_TRUE(WinDestroyWindow(frame));
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].window, client);
    EXPECT_EQ(Calls[0].message, WM_DESTROY);
    // Destroying the frame took the client with it, so both handles are refused from now on.
    EXPECT_FALSE(WinDestroyWindow(frame));
    EXPECT_FALSE(WinDestroyWindow(client));
}

TEST_F(PlatformPm, MessagesForADestroyedWindowAreDropped) {
    HWND gone = NewFrame(nullptr);
    HWND kept = NewFrame(nullptr);
    // Posted while the window still exists, so the message is already queued when its window goes;
    // the next fetch must skip it and return the later one for the other window.
    ASSERT_TRUE(WinPostMsg(gone, WM_USER + 1, nullptr, nullptr));
    ASSERT_TRUE(WinDestroyWindow(gone));
    ASSERT_TRUE(WinPostMsg(kept, WM_USER + 2, nullptr, nullptr));
    QMSG message = Next();
    EXPECT_EQ(message.hwnd, kept);
    EXPECT_EQ(message.msg, WM_USER + 2);
    EXPECT_EQ(WinDispatchMsg(anchor, &message), nullptr);
    // Built by hand to stand for a message fetched before its window was destroyed. Dispatching it
    // must yield null.
    QMSG stale = {gone, WM_USER, nullptr, nullptr, 0, {0, 0}, 0};
    EXPECT_EQ(WinDispatchMsg(anchor, &stale), nullptr);
    EXPECT_TRUE(WinDestroyWindow(kept));
}

TEST_F(PlatformPm, AFilteredFetchKeepsTheOthersInOrder) {
    HWND one = NewFrame(nullptr);
    HWND two = NewFrame(nullptr);
    // Fetching by number takes 0x1003 and leaves 0x1001, 0x1002, 0x1004. Fetching by window two
    // takes 0x1002. The reversed range admits both of the remaining messages, its own end values,
    // so the older 0x1001 comes first and 0x1004 is left for the unfiltered fetch.
    const ULONG posted[][2] = {{one, 0x1001}, {two, 0x1002}, {one, 0x1003}, {two, 0x1004}};
    for (const auto& p : posted) ASSERT_TRUE(WinPostMsg(p[0], p[1], nullptr, nullptr));
    EXPECT_EQ(Next(0, 0x1003, 0x1003).msg, 0x1003u);   // by number
    EXPECT_EQ(Next(two, 0, 0).msg, 0x1002u);            // by window
    EXPECT_EQ(Next(0, 0x1004, 0x1001).msg, 0x1001u);    // first > last: all but those between
    EXPECT_EQ(Next().msg, 0x1004u);
    WinDestroyWindow(one);
    WinDestroyWindow(two);
}

TEST_F(PlatformPm, CreationChecksItsArguments) {
    // Starts non-zero so that the 0 checked afterwards shows that a failed creation clears the
    // client handle.
    HWND client = 99;
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, nullptr, "NoSuchClass", nullptr, 0, 0, 0, &client), 0u);
    EXPECT_EQ(client, 0u);
    EXPECT_EQ(WinCreateStdWindow(12345, 0, nullptr, "Recording", nullptr, 0, 0, 0, &client), 0u);
    RefuseCreate = true;
    // The client's refusal undoes the whole creation: no frame is returned either.
    EXPECT_EQ(NewFrame(&client), 0u);  // the client's WM_CREATE said no
    EXPECT_EQ(client, 0u);
    RefuseCreate = false;
    HWND frame = WinCreateStdWindow(HWND_OBJECT, 0, nullptr, nullptr, nullptr, 0, 0, 0, &client);
    EXPECT_NE(frame, 0u);  // a frame without a client
    EXPECT_EQ(client, 0u);
    EXPECT_TRUE(WinPostMsg(frame, WM_USER, nullptr, nullptr));
    QMSG message = Next();
    EXPECT_EQ(WinDispatchMsg(anchor, &message), nullptr);
    EXPECT_TRUE(WinDestroyWindow(frame));
    // Neither the two parent constants nor the handles of the anchor block and the queue may pass
    // for a window that can be posted to.
    for (HWND bad : {0u, HWND_DESKTOP, HWND_OBJECT, 0xFF000001u, anchor, queue})
        EXPECT_FALSE(WinPostMsg(bad, WM_USER, nullptr, nullptr)) << bad;
}

TEST_F(PlatformPm, PostingToAFullQueueFailsInsteadOfBlocking) {
    HWND frame = NewFrame(nullptr);
    int delivered = 0;
    // Counts the successes, so the test depends on the capacity only in that it lies between 1 and
    // 999 messages.
    for (int i = 0; i < 1000; ++i) delivered += WinPostMsg(frame, WM_USER + 1, nullptr, nullptr) ? 1 : 0;
    EXPECT_GT(delivered, 0);
    EXPECT_LT(delivered, 1000);
    // Fetches exactly as many as were accepted; one more fetch would wait for a message that never
    // comes.
    for (int i = 0; i < delivered; ++i) EXPECT_EQ(Next().msg, WM_USER + 1);
    EXPECT_TRUE(WinPostMsg(frame, WM_USER + 2, nullptr, nullptr));  // room again
    EXPECT_EQ(Next().msg, WM_USER + 2);
    WinDestroyWindow(frame);
}

TEST_F(PlatformPm, AProcessOfAnotherUserCannotPost) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to post as another user";
    HWND frame = NewFrame(nullptr);
    // The second round is the control: the same post from a forked child that stays root must
    // succeed, so the refusal in the first round comes from the user and not from the fork.
    for (bool otherUser : {true, false}) {
        fflush(nullptr);
        pid_t child = fork();
        // The child gives up its group before its user, because without root it could no longer
        // change the group.
        if (child == 0) {
            // A real post through the layer (the child still has the registry mapped), refused
            // once the process is no longer root.
            if (otherUser && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(2);
            bool posted = WinPostMsg(frame, WM_USER + 1, nullptr, nullptr);
            // Success means posted and otherUser differ: another user's post fails, the same
            // user's goes through. _exit ends the child without running TearDown on the parent's
            // windows and queue.
            _exit(posted != otherUser ? 0 : 1);
        }
        int status = -1;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << (otherUser ? " other user" : " same user");
        // This marker is queued after whatever the child posted. If the other user's message had
        // slipped in, the fetch below would return WM_USER + 1 instead of the marker.
        ASSERT_TRUE(WinPostMsg(frame, WM_USER + 2, nullptr, nullptr));
        if (!otherUser) {
            EXPECT_EQ(Next().msg, WM_USER + 1u);
        }
        EXPECT_EQ(Next().msg, WM_USER + 2u) << (otherUser ? "other user" : "same user");
    }
    WinDestroyWindow(frame);
}

TEST_F(PlatformPm, EveryLiveProcessHasASwitchEntry) {
    HSWITCH own = WinQuerySwitchHandle(0, static_cast<PID>(getpid()));
    ASSERT_NE(own, 0u);
    SWCNTRL entry;
    ASSERT_EQ(WinQuerySwitchEntry(own, &entry), 0u);
    EXPECT_EQ(entry.idProcess, static_cast<PID>(getpid()));
    EXPECT_EQ(entry.idSession, static_cast<ULONG>(getsid(0)));
    // No frame exists yet, and still the type below is PROG_PM, so the type does not depend on
    // having a window.
    EXPECT_EQ(entry.hwnd, 0u);
    EXPECT_EQ(entry.bProgType, PROG_PM);

    HWND first = NewFrame(nullptr);
    HWND second = NewFrame(nullptr);
    // Looking up by window and looking up by process give the same handle.
    EXPECT_EQ(WinQuerySwitchHandle(first, 0), own);
    ASSERT_EQ(WinQuerySwitchEntry(own, &entry), 0u);
    EXPECT_EQ(entry.hwnd, first);  // the first frame the process created
    WinDestroyWindow(first);
    ASSERT_EQ(WinQuerySwitchEntry(own, &entry), 0u);
    EXPECT_EQ(entry.hwnd, second);
    WinDestroyWindow(second);
    ASSERT_EQ(WinQuerySwitchEntry(own, &entry), 0u);
    EXPECT_EQ(entry.hwnd, 0u);

    // A process that never used the layer has an entry without a window.
    HSWITCH init = WinQuerySwitchHandle(0, 1);
    ASSERT_NE(init, 0u);
    ASSERT_EQ(WinQuerySwitchEntry(init, &entry), 0u);
    EXPECT_EQ(entry.idProcess, 1u);
    EXPECT_EQ(entry.hwnd, 0u);
    EXPECT_EQ(entry.bProgType, PROG_WINDOWABLEVIO);

    pid_t ended = fork();
    if (ended == 0) _exit(0);
    // The child must be waited for first: until then it would linger as a zombie and its process
    // id would still exist.
    waitpid(ended, nullptr, 0);
    EXPECT_EQ(WinQuerySwitchHandle(0, static_cast<PID>(ended)), 0u);
    // Composes the handle from the flag and the process id, to show that a well-formed handle of
    // an ended process is refused; the next line passes a live process id without the flag.
    EXPECT_NE(WinQuerySwitchEntry(SwitchHandleFlag | static_cast<PID>(ended), &entry), 0u);
    EXPECT_NE(WinQuerySwitchEntry(static_cast<HSWITCH>(getpid()), &entry), 0u);
    EXPECT_EQ(WinQuerySwitchHandle(0, 0), 0u);
    EXPECT_EQ(WinQuerySwitchEntry(own, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(PlatformPmProcesses, AnotherProcessPostsToTheFrameAndFindsItInTheSwitchList) {
    HEV done = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &done, DC_SEM_SHARED, 0), NO_ERROR);
    // The semaphore travels to the child as its handle in decimal text, which the child can use
    // because it was created shared.
    ChildProcess child("window", {std::to_string(done)});
    auto ready = child.Expect("ready");
    // The word "ready" itself counts as the first of the four; the frame, the client and the
    // anchor block follow.
    ASSERT_EQ(ready.size(), 4u);
    HWND frame = static_cast<HWND>(Number(ready[1]));
    HWND client = static_cast<HWND>(Number(ready[2]));
    EXPECT_NE(Number(ready[3]), 0u);  // its anchor block

    // The frame is discoverable from here, as Info and the bridge need it.
    HSWITCH handle = WinQuerySwitchHandle(0, static_cast<PID>(child.Pid()));
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(WinQuerySwitchHandle(frame, 0), handle);
    SWCNTRL entry;
    ASSERT_EQ(WinQuerySwitchEntry(handle, &entry), 0u);
    EXPECT_EQ(entry.hwnd, frame);
    EXPECT_EQ(entry.idProcess, static_cast<PID>(child.Pid()));
    EXPECT_EQ(entry.idSession, static_cast<ULONG>(getsid(child.Pid())));
    EXPECT_EQ(entry.bProgType, PROG_PM);

    ASSERT_TRUE(WinPostMsg(frame, TestWhere, nullptr, nullptr));
    // The child reports the window its procedure was called for: the client, although the post
    // went to the frame.
    EXPECT_EQ(child.Expect("client").at(1), std::to_string(client));
    ASSERT_EQ(DosWaitEventSem(done, 10000), NO_ERROR);

    // WM_QUIT ends its loop; it posts once more when it has shut down, as the helper does.
    ULONG count = 0;
    // The semaphore is still posted from the step before, so without this reset the next wait
    // would return at once. It has to come before WM_QUIT is posted, or it could wipe out the
    // child's final post.
    DosResetEventSem(done, &count);
    ASSERT_TRUE(WinPostMsg(frame, WM_QUIT, nullptr, nullptr));
    EXPECT_EQ(DosWaitEventSem(done, 10000), NO_ERROR);
    EXPECT_EQ(child.Expect("quit").size(), 1u);
    EXPECT_EQ(child.Wait(), 0);
    // With its process gone the frame's handle no longer accepts posts.
    EXPECT_FALSE(WinPostMsg(frame, WM_USER, nullptr, nullptr));
    DosCloseEventSem(done);
}

TEST(PlatformPmProcesses, ARoundTripBetweenTwoProcessesCompletes) {
    HEV done = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &done, DC_SEM_SHARED, 0), NO_ERROR);
    ChildProcess child("window", {std::to_string(done)});
    auto ready = child.Expect("ready");
    ASSERT_EQ(ready.size(), 4u);
    HWND frame = static_cast<HWND>(Number(ready[1]));

    // The bridge's pattern: reset, post the request, wait for the completion post.
    constexpr int Rounds = 2000;
    std::vector<double> micros;
    micros.reserve(Rounds);
    for (int i = 0; i < Rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        ULONG count = 0;
        // Resetting after the post instead could erase a completion that had already arrived, and
        // the wait would run into its timeout.
        DosResetEventSem(done, &count);
        ASSERT_TRUE(WinPostMsg(frame, TestEcho, nullptr, nullptr));
        ASSERT_EQ(DosWaitEventSem(done, 10000), NO_ERROR);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    // Taken from the sorted times: with 2000 rounds the median is at index 1000 and the 90th
    // percentile at index 1800.
    double median = micros[Rounds / 2];
    double p90 = micros[Rounds * 9 / 10];
    double mean = 0;
    for (double m : micros) mean += m / Rounds;
    printf("[ measured ] round trip (reset, WinPostMsg, DosWaitEventSem) between two processes: "
           "median %.1f us, mean %.1f us, 90th percentile %.1f us, best %.1f us\n",
           median, mean, p90, micros.front());
    RecordProperty("RoundTripMedianMicroseconds", static_cast<int>(median));
    // A bound that holds on a loaded machine; that the waits sleep without polling is shown
    // in platform_eventsem.cpp.
    EXPECT_LT(median, 5000.0);

    ASSERT_TRUE(WinPostMsg(frame, WM_QUIT, nullptr, nullptr));
    EXPECT_EQ(child.Expect("quit").size(), 1u);
    EXPECT_EQ(child.Wait(), 0);
    // Closed only after the child has ended, since the child posts to it while shutting down.
    DosCloseEventSem(done);
}

}  // namespace
