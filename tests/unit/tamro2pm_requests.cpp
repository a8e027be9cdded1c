// tests/unit/tamro2pm_requests.cpp — Tamro2PM's window procedure on a request block of the
// test's own: which commands complete (a post of the semaphore) and what they answer.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/ipc/eventsem.h"
#include "platform/modules/modules.h"
#include "pmbridge/protocol.h"
#include "tamro2pm/requests.h"

namespace {

using namespace PmProtocol;

class Requests_ : public testing::Test {
protected:
    void SetUp() override {
        memset(&block_, 0, sizeof block_);
        ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore_, DC_SEM_SHARED, 0), NO_ERROR);
        Requests = {&block_, semaphore_, 0, static_cast<PID>(getpid())};
    }
    void TearDown() override {
        Requests = {nullptr, 0, 0, 0};
        DosCloseEventSem(semaphore_);
    }
    ULONG Posts() {
        ULONG count = 0;
        DosQueryEventSem(semaphore_, &count);
        return count;
    }
    MRESULT Send(ULONG command, void* parameter1) {
        block_.command = command;
        return RequestWindowProc(1, WM_PMREQUEST, parameter1, nullptr);
    }
    PmRequestBlock block_;
    HEV semaphore_ = 0;
};

TEST_F(Requests_, AnUnknownCommandAnswersOneWithoutCompleting) {
    EXPECT_EQ(Send(5, &block_), reinterpret_cast<MRESULT>(1));
    EXPECT_EQ(Posts(), 0u);
    EXPECT_EQ(Send(0xFFFFFFFF, &block_), reinterpret_cast<MRESULT>(1));
    EXPECT_EQ(Posts(), 0u);
}

TEST_F(Requests_, ACopyCompletesOnce) {
    char from[] = "copied", to[8] = {};
    block_.result = reinterpret_cast<ULONG>(to);
    block_.entry = reinterpret_cast<ULONG>(from);
    // Seven bytes, the ending null included, which fits the eight of the target; entry is the
    // source and result the destination.
    block_.firstToLast = sizeof from;
    EXPECT_EQ(Send(PMREQ_COPY, &block_), nullptr);
    EXPECT_STREQ(to, "copied");
    EXPECT_EQ(Posts(), 1u);
}

TEST_F(Requests_, AnotherBlockOrMessageIsNotARequest) {
    char from[] = "x", to[2] = {'y', 0};
    block_.result = reinterpret_cast<ULONG>(to);
    block_.entry = reinterpret_cast<ULONG>(from);
    block_.firstToLast = 1;
    PmRequestBlock other = block_;
    EXPECT_EQ(Send(PMREQ_COPY, &other), nullptr);  // WinDefWindowProc's answer
    EXPECT_EQ(RequestWindowProc(1, WM_PMREQUEST + 1, &block_, nullptr), nullptr);
    EXPECT_EQ(to[0], 'y');
    EXPECT_EQ(Posts(), 0u);
}

TEST_F(Requests_, ACallOfNoCodeIsNotMadeButCompletes) {
    block_.entry = 0x1234;  // no module's code, in any process
    block_.count = 0;
    // Any value but 0 will do: it shows that the procedure itself wrote the 0 expected below.
    block_.result = 77;
    EXPECT_EQ(Send(PMREQ_CALL32, &block_), nullptr);
    EXPECT_EQ(block_.result, 0u);
    EXPECT_EQ(Posts(), 1u);
}

TEST_F(Requests_, ACopyOfMemoryThatIsNotThereCopiesNothingAndSaysWhichSide) {
    // A page that can be read followed by one that is not there.
    auto* pages = static_cast<char*>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    munmap(pages + 4096, 4096);
    memset(pages, 'p', 4096);
    static const char constant[8] = "const";
    char to[16] = {};
    struct Case {
        void* to;
        const void* from;
        ULONG count;
        ULONG outcome;
    };
    const Case cases[] = {
        {to, nullptr, 1, PMREQ_UNREADABLE},                       // PMpeek(0)
        {to, pages + 4090, 16, PMREQ_UNREADABLE},                 // read past the end of what is there
        {nullptr, "x", 1, PMREQ_UNWRITABLE},                      // PMpoke(0, 1)
        {const_cast<char*>(constant), "x", 1, PMREQ_UNWRITABLE},  // read-only memory
        {pages + 4095, "xy", 2, PMREQ_UNWRITABLE},                // the last byte is not there
        {to, pages + 4080, 16, PMREQ_COPY},                       // up to the end: copied
    };
    for (const Case& c : cases) {
        memset(to, 0, sizeof to);
        block_.result = reinterpret_cast<ULONG>(c.to);
        block_.entry = reinterpret_cast<ULONG>(c.from);
        block_.firstToLast = c.count;
        ULONG before = Posts();
        EXPECT_EQ(Send(PMREQ_COPY, &block_), nullptr);
        EXPECT_EQ(block_.command, c.outcome) << "count " << c.count;
        EXPECT_EQ(Posts(), before + 1);  // completed all the same
        EXPECT_EQ(to[0], c.outcome == PMREQ_COPY && c.to == to ? 'p' : 0);
    }
    EXPECT_EQ(pages[4095], 'p');
    EXPECT_STREQ(constant, "const");
    munmap(pages, 4096);
}

TEST_F(Requests_, ACallThatFaultsIsToldAndTheNextCallWorks) {
    HMODULE libc = 0;
    PFN strlenEntry = nullptr;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "libc.so.6", &libc), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(libc, 0, "strlen", &strlenEntry), NO_ERROR);
    static const char text[] = "four";
    struct Case {
        ULONG argument;
        ULONG outcome;
        ULONG result;
    };
    for (Case c : {Case{0, PMREQ_FAULTED + SIGSEGV, 0}, Case{reinterpret_cast<ULONG>(text), PMREQ_CALL32, 4}}) {
        block_.entry = reinterpret_cast<ULONG>(strlenEntry);
        block_.firstToLast = 0;
        block_.callerPops = 1;
        block_.count = 1;
        block_.values[0] = c.argument;
        block_.result = 77;
        ULONG before = Posts();
        EXPECT_EQ(Send(PMREQ_CALL32, &block_), nullptr);
        EXPECT_EQ(block_.command, c.outcome);
        EXPECT_EQ(block_.result, c.result);
        EXPECT_EQ(Posts(), before + 1);
    }
    DosFreeModule(libc);
}

}  // namespace
