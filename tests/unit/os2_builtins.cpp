// tests/unit/os2_builtins.cpp — what scripts cannot see of the OS/2 built-ins: the order of the
// members they create, and processlist on a system whose status data outgrows the first buffer.
#include <gtest/gtest.h>

#include <memory>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/process/procstatus.h"
#include "tests/unit/clib_support.h"

namespace {


Variable* Member(Variable* structure, const char* name) {
    return FindMember(MembersOf(structure), name, false, TypeCode::Unknown, 0);
}

Variable* Element(Variable* array, int32_t k) { return Keep(MakeReference(nullptr, nullptr, array, k, true)); }

using Names = std::vector<std::string>;

// The element of a process list for the process id, or null.
Variable* ProcessElement(Variable* list, int32_t pid) {
    for (int32_t k = 0; k <= GetSpan(list, nullptr); ++k) {
        Variable* e = Element(list, k);
        if (GetInt(Member(e, "id")) == pid) return e;
    }
    return nullptr;
}

TEST(Os2Builtins, MembersInTheirOrder) {
    EXPECT_EQ(MemberNames(Call("Info", {})), (Names{"Process", "Session", "WinHandle", "SwitchHandle", "hab"}));
    EXPECT_EQ(MemberNames(Call("ScreenSize", {})), (Names{"col", "row"}));
    EXPECT_EQ(MemberNames(Call("ScreenCursor", {})), (Names{"col", "row"}));
    EXPECT_EQ(MemberNames(Call("SplitFileName", {Text("a/b.c")})), (Names{"dir", "name", "ext"}));
    Variable* entries = Call("Directory", {Text("/*")});
    ASSERT_EQ(DimensionCount(entries), 1);
    EXPECT_EQ(MemberNames(Element(entries, 0)), (Names{"name", "attrib", "size", "Access", "Write", "Create"}));
    Variable* me = ProcessElement(Call("processlist", {Int(1)}), getpid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(MemberNames(me), (Names{"id", "parent", "name", "Threads"}));
    EXPECT_EQ(MemberNames(Element(Member(me, "Threads"), 0)), (Names{"ProcID", "SysID", "Priority", "Status"}));
    EXPECT_EQ(MemberNames(ProcessElement(Call("processlist", {}), getpid())), (Names{"id", "parent", "name"}));
}

// Threads of this process that wait until they are let go, to make the status data large.
class ParkedThreads {
public:
    explicit ParkedThreads(size_t count) {
        if (pipe(gate_) != 0) return;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 128 * 1024);
        for (size_t i = 0; i < count; ++i) {
            pthread_t thread;
            if (pthread_create(&thread, &attributes, Park, &gate_[0]) != 0) break;
            threads_.push_back(thread);
        }
        pthread_attr_destroy(&attributes);
    }
    ~ParkedThreads() {
        close(gate_[1]);
        for (pthread_t t : threads_) pthread_join(t, nullptr);
        close(gate_[0]);
    }
    size_t Count() const { return threads_.size(); }

private:
    static void* Park(void* gate) {
        char c;
        while (read(*static_cast<int*>(gate), &c, 1) > 0) {
        }
        return nullptr;
    }
    int gate_[2] = {-1, -1};
    std::vector<pthread_t> threads_;
};

// The first buffer holds 60000 bytes and the 16-bit call at most 65535: with enough threads the
// snapshot needs more than either. processlist grows its buffer and repeats the call, and every
// thread of this process is listed, with its whole id.
TEST(Os2Builtins, ProcesslistOutgrowsItsFirstBuffer) {
    ULONG needed = 0;
    ASSERT_EQ(QueryProcessStatus(nullptr, 0, &needed), ERROR_BUFFER_OVERFLOW);
    Variable* before = ProcessElement(Call("processlist", {Int(1)}), getpid());
    ASSERT_NE(before, nullptr);
    int32_t own = GetSpan(Member(before, "Threads"), nullptr) + 1;
    for (ULONG target : {63000u, 90000u}) {
        // On a busy machine the other processes' records shrink and grow between two calls, so
        // threads are parked until the snapshot really needs more than the first buffer.
        std::vector<std::unique_ptr<ParkedThreads>> groups;
        size_t more = 0;
        ULONG now = 0;
        for (int attempt = 0; attempt < 20; ++attempt) {
            QueryProcessStatus(nullptr, 0, &now);
            if (now >= target) break;
            size_t group = (target - now) / sizeof(QPSTHREAD) + 1;
            groups.push_back(std::make_unique<ParkedThreads>(group));
            ASSERT_EQ(groups.back()->Count(), group);
            more += group;
        }
        EXPECT_GT(now, 60000u) << target;
        Variable* me = ProcessElement(Call("processlist", {Int(1)}), getpid());
        ASSERT_NE(me, nullptr) << target;
        Variable* threads = Member(me, "Threads");
        EXPECT_EQ(GetSpan(threads, nullptr) + 1, own + static_cast<int32_t>(more)) << target;
        EXPECT_EQ(GetInt(Member(Element(threads, 0), "SysID")), getpid());  // the main thread
        EXPECT_EQ(GetInt(Member(Element(threads, 0), "ProcID")), 1);
    }
}

}  // namespace
