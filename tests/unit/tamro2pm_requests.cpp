// tests/unit/tamro2pm_requests.cpp — Tamro2PM's window procedure on a request block of the
// test's own: which commands complete (a post of the semaphore) and what they answer.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ipc/eventsem.h"
#include "pmbridge/protocol.h"
#include "tamro2pm/requests.h"

namespace {

using namespace PmProtocol;

class Requests_ : public testing::Test {
protected:
    void SetUp() override {
        memset(&block_, 0, sizeof block_);
        ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore_, DC_SEM_SHARED, 0), NO_ERROR);
        Requests = {&block_, semaphore_, 0, 0};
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
    block_.result = 77;
    EXPECT_EQ(Send(PMREQ_CALL32, &block_), nullptr);
    EXPECT_EQ(block_.result, 0u);
    EXPECT_EQ(Posts(), 1u);
}

}  // namespace
