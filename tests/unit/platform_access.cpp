// tests/unit/platform_access.cpp — the access checks of the caller's memory (platform/memory/access.h):
// bytes up to the edge of what is mapped pass, a byte beyond it fails with 487, a write check
// leaves the bytes as they were (also while another thread writes them), and strings end at
// their zero.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/memory/access.h"

namespace {

// Two pages: the first readable and writable, the second inaccessible.
class AccessTest : public testing::Test {
protected:
    void SetUp() override {
        page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base = static_cast<char*>(p);
        ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
        memset(base, 'x', page);
    }
    void TearDown() override { munmap(base, 2 * page); }
    char* end() const { return base + page; }  // the first inaccessible byte
    size_t page = 0;
    char* base = nullptr;
};

TEST_F(AccessTest, BytesUpToTheEdgePassAndOneMoreFails) {
    struct Case {
        const void* address;
        ULONG size;
        APIRET expected;
    };
    const Case cases[] = {
        {base, static_cast<ULONG>(page), NO_ERROR},
        {end() - 1, 1, NO_ERROR},
        {end() - 1, 2, ERROR_INVALID_ADDRESS},
        {end(), 1, ERROR_INVALID_ADDRESS},
        {base + 100, static_cast<ULONG>(page + 10000), ERROR_INVALID_ADDRESS},  // several pieces
        {reinterpret_cast<void*>(16), 4, ERROR_INVALID_ADDRESS},
        {reinterpret_cast<void*>(0xFFFFFFF0u), 0x20, ERROR_INVALID_ADDRESS},  // wraps around
        {end(), 0, NO_ERROR},  // nothing to touch
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckArgumentRead(c.address, c.size), c.expected) << c.address << " " << c.size;
        EXPECT_EQ(CheckArgumentWrite(c.address, c.size), c.expected) << c.address << " " << c.size;
    }
    // Null is the call's to judge for an entry's argument; peek and poke refuse it.
    EXPECT_EQ(CheckArgumentRead(nullptr, 4), NO_ERROR);
    EXPECT_EQ(CheckArgumentWrite(nullptr, 4), NO_ERROR);
    EXPECT_EQ(CheckMemoryAccess(nullptr, 4, false), ERROR_INVALID_ADDRESS);
}

TEST_F(AccessTest, AWriteCheckFailsOnReadOnlyBytesAndChangesNothing) {
    base[0] = 'a';
    base[page - 1] = 'z';
    EXPECT_EQ(CheckArgumentWrite(base, static_cast<ULONG>(page)), NO_ERROR);
    EXPECT_EQ(base[0], 'a');
    EXPECT_EQ(base[page - 1], 'z');
    ASSERT_EQ(mprotect(base, page, PROT_READ), 0);
    EXPECT_EQ(CheckArgumentRead(base, 16), NO_ERROR);
    EXPECT_EQ(CheckArgumentWrite(base, 16), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(CheckMemoryAccess(base, 16, true), ERROR_INVALID_ADDRESS);  // what peek and poke use
    EXPECT_EQ(base[0], 'a');
}

// Memory shared with another process is written while an entry checks it: the check must not
// undo those writes (a copy of the bytes written back would lose what came in between).
TEST_F(AccessTest, AWriteCheckLosesNoWriteOfAnotherThread) {
    auto* counter = reinterpret_cast<unsigned*>(base);
    *counter = 0;
    std::atomic<bool> stop{false};
    unsigned added = 0;
    std::thread writer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            __atomic_fetch_add(counter, 1u, __ATOMIC_RELAXED);
            ++added;
        }
    });
    for (int i = 0; i < 20000; ++i) EXPECT_EQ(CheckArgumentWrite(base, 16), NO_ERROR);
    stop = true;
    writer.join();
    EXPECT_EQ(*counter, added);
}

TEST_F(AccessTest, AStringEndsAtItsZero) {
    char* last = end() - 4;
    memcpy(last, "abc", 4);  // its zero is the page's last byte
    EXPECT_EQ(CheckArgumentString(last), NO_ERROR);
    EXPECT_EQ(CheckArgumentString(end() - 1), NO_ERROR);  // the empty string
    end()[-1] = 'd';  // no zero before the inaccessible page
    EXPECT_EQ(CheckArgumentString(last), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(CheckArgumentString(base), ERROR_INVALID_ADDRESS);  // a page of 'x' and more
    EXPECT_EQ(CheckArgumentString(end()), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(CheckArgumentString(reinterpret_cast<PCSZ>(16)), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(CheckArgumentString(nullptr), NO_ERROR);
}

TEST_F(AccessTest, StringsEndAtAnEmptyOneOrAfterTheirCount) {
    static const char block[] = "A=1\0B=22\0";  // and the terminating zero of the literal
    EXPECT_EQ(CheckArgumentStrings(block), NO_ERROR);
    EXPECT_EQ(CheckArgumentStrings("\0"), NO_ERROR);  // an empty block
    // A block whose last string runs into the inaccessible page, and one that has no empty string
    // before it.
    char* tail = end() - 8;
    memcpy(tail, "P=1\0Q=2", 7);
    end()[-1] = 'x';
    EXPECT_EQ(CheckArgumentStrings(tail), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(CheckArgumentStrings(tail, 1), NO_ERROR);
    EXPECT_EQ(CheckArgumentStrings(tail, 2), ERROR_INVALID_ADDRESS);
    end()[-1] = '\0';
    EXPECT_EQ(CheckArgumentStrings(tail, 2), NO_ERROR);
    EXPECT_EQ(CheckArgumentStrings(tail), ERROR_INVALID_ADDRESS);  // the empty string would lie beyond
    EXPECT_EQ(CheckArgumentStrings(nullptr, 2), NO_ERROR);
}

}  // namespace
