// bench/callgate_bench.cpp — the cost of one call through the call gate: CallFlat32 into the C
// library's abs, beside a plain call through a pointer, and CallTiled16 into a two-instruction
// 16-bit routine, with the part its signal block takes. Relies on tamrocore and tamrocallgate; run ./build/callgate_bench (Release).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "callgate/callgate.h"
#include "platform/modules/modules.h"
#include "platform/memory/signalstack.h"
#include "platform/memory/tiled.h"

namespace {

volatile ULONG Sink;

template <typename Body>
void Measure(const char* what, int n, Body body) {
    body(n / 10);  // warm up
    const auto start = std::chrono::steady_clock::now();
    body(n);
    const auto end = std::chrono::steady_clock::now();
    printf("%-52s %8.2f ns\n", what, std::chrono::duration<double, std::nano>(end - start).count() / n);
}

}  // namespace

int main() {
    constexpr int N = 10000000;
    HMODULE libc = 0;
    PFN absEntry = nullptr;
    if (DosLoadModule(nullptr, 0, "libc.so.6", &libc) != NO_ERROR || DosQueryProcAddr(libc, 0, "abs", &absEntry) != NO_ERROR) {
        fprintf(stderr, "callgate_bench: abs not found in libc.so.6\n");
        return 1;
    }
    auto absFunction = reinterpret_cast<int (*)(int)>(reinterpret_cast<void (*)()>(absEntry));
    ULONG address = static_cast<ULONG>(reinterpret_cast<uintptr_t>(absEntry));

    Measure("reference: abs through a function pointer", N, [&](int n) {
        for (int k = 0; k < n; ++k) Sink = static_cast<ULONG>(absFunction(-k));
    });
    Measure("CallFlat32 into abs, CDECL, one slot", N, [&](int n) {
        for (int k = 0; k < n; ++k) {
            ULONG slot = static_cast<ULONG>(-k);
            Sink = CallFlat32(address, false, true, 1, &slot);
        }
    });

    const unsigned char code16[] = {0x31, 0xC0, 0xCB};  // xor ax, ax; retf
    ULONG flat = 0;
    if (LoadTiledCode(code16, sizeof code16, &flat) != NO_ERROR) {
        printf("%-52s %8s\n", "CallTiled16 (no LDT access here)", "-");
        return 0;
    }
    ULONG target = FlatToTiled(flat);
    Measure("CallTiled16 into xor ax,ax / retf, one word", N / 10, [&](int n) {
        for (int k = 0; k < n; ++k) {
            USHORT word = static_cast<USHORT>(k);
            Sink = CallTiled16(target, false, true, 1, &word);
        }
    });
    Measure("of which: the signal block (two rt_sigprocmask)", N / 10, [&](int n) {
        for (int k = 0; k < n; ++k) AsynchronousSignalBlock block;
    });
    DosFreeModule(libc);
    return 0;
}
