// tests/unit/driver_platform.cpp — the platform services of the run sequence: the information
// blocks, the executable's path, DosSleep and the interpreter stack.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/limits.h"
#include "base/stackcheck.h"
#include "platform/process/process.h"
#include "platform/time/sleep.h"
#include "platform/memory/stack.h"

namespace {

std::string ReadWholeFile(const char* path) {
    std::string text;
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

TEST(Platform, InformationBlocksDescribeTheProcessAsItStarted) {
    TIB* thread = nullptr;
    PIB* process = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(&thread, &process), NO_ERROR);
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(thread->tib_ptib2->tib2_ultid, 1u);

    std::string stat = ReadWholeFile("/proc/self/stat");
    EXPECT_EQ(process->pib_ulpid, std::stoul(stat));

    // Command-line block: the program name, a zero, the arguments joined with single blanks.
    std::string cmdline = ReadWholeFile("/proc/self/cmdline");
    std::string program = cmdline.substr(0, cmdline.find('\0'));
    std::string arguments = cmdline.substr(program.size() + 1);
    if (!arguments.empty()) arguments.pop_back();  // the last argument's zero
    for (char& c : arguments)
        if (c == '\0') c = ' ';
    EXPECT_STREQ(process->pib_pchcmd, program.c_str());
    EXPECT_STREQ(process->pib_pchcmd + program.size() + 1, arguments.c_str());

    // Environment block: the strings the process was started with, then one more zero.
    std::string environment = ReadWholeFile("/proc/self/environ");
    const char* block = process->pib_pchenv;
    size_t size = 0;
    while (block[size] != '\0') size += strlen(block + size) + 1;
    EXPECT_EQ(std::string(block, size), environment);
}

TEST(Platform, ExecutablePathIsTheFullPathOfTheProgram) {
    EXPECT_EQ(std::string(ExecutablePath()), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(ExecutablePath()[0], '/');
}

TEST(Platform, DosSleepWaitsAtLeastTheGivenTime) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DosSleep(30), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(DosSleep(0), 0u);
}

struct StackProbe {
    const StackRegion* region;
    bool ranOnTheRegion;
    int depth;
};
uintptr_t DeepestFrame = 0;

[[gnu::noinline]] int Recurse(int level) {
    volatile char frame[512];
    frame[level % 512] = 1;
    if (StackExhausted()) {
        DeepestFrame = reinterpret_cast<uintptr_t>(&frame[0]);
        return level;
    }
    int deepest = Recurse(level + 1);
    return deepest + frame[level % 512] - 1;
}

void Probe(void* argument) {
    auto* probe = static_cast<StackProbe*>(argument);
    char here;
    probe->ranOnTheRegion = &here > probe->region->low && &here < probe->region->high;
    probe->depth = Recurse(0);
}

TEST(Platform, InterpreterStackLiesLowAndStopsRecursionBeforeItsEnd) {
    StackRegion region;
    ASSERT_TRUE(CreateStack(&region, Limits::InterpreterStack));
    EXPECT_TRUE(IsLowAddress(region.high - 1));
    EXPECT_GE(static_cast<size_t>(region.high - region.low), Limits::InterpreterStack);

    char* saved = StackLimit;
    StackLimit = region.low;
    StackProbe probe = {&region, false, 0};
    RunOnStack(&region, Probe, &probe);  // returns to this stack when Probe returns
    StackLimit = saved;
    EXPECT_TRUE(probe.ranOnTheRegion);
    // The recursion used the whole stack down to the reserve, and ended at the check, not in
    // a fault.
    EXPECT_GT(probe.depth, 50000);
    uintptr_t reserveEnd = reinterpret_cast<uintptr_t>(region.low) + Limits::StackReserve;
    EXPECT_GE(DeepestFrame, reserveEnd - 4096);
    EXPECT_LT(DeepestFrame, reserveEnd + 4096);
}

}  // namespace
