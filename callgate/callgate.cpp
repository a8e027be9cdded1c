// callgate/callgate.cpp — what CallTiled16 prepares around the machine routine: the 16-bit code
// object in a code tile, the low stack, the descriptors, the blocked signals. Relies on platform/.
#include "callgate/callgate.h"

#include <cstddef>
#include <cstring>

#include "callgate/thunk16.h"
#include "platform/limits.h"
#include "platform/memory/signalstack.h"
#include "platform/memory/tiled.h"

namespace {

// Thunk16Return as callgate.S lays it out (callgate/thunk16.h).
struct Thunk16Record {
    ULONG target;      // 16:16 target of the call in progress
    ULONG ebp;         // the 32-bit side's EBP, ESP and SS
    ULONG esp;
    USHORT ss;
    USHORT unused0;
    ULONG remembered;  // ESP before the words were pushed
    ULONG stackSp;     // the 16-bit SS:SP
    USHORT stackSelector;
    USHORT unused1;
    ULONG codeOffset;  // where the 16-bit code object lies: offset in its tile and selector
    USHORT codeSelector;
    USHORT unused2;
};
static_assert(offsetof(Thunk16Record, target) == T16_TARGET && offsetof(Thunk16Record, ebp) == T16_EBP &&
                  offsetof(Thunk16Record, esp) == T16_ESP && offsetof(Thunk16Record, ss) == T16_SS &&
                  offsetof(Thunk16Record, remembered) == T16_REMEMBERED &&
                  offsetof(Thunk16Record, stackSp) == T16_STACK_SP &&
                  offsetof(Thunk16Record, stackSelector) == T16_STACK_SEL &&
                  offsetof(Thunk16Record, codeOffset) == T16_CODE_OFFSET &&
                  offsetof(Thunk16Record, codeSelector) == T16_CODE_SEL && sizeof(Thunk16Record) == T16_SIZE,
              "Thunk16Return has the layout callgate.S uses");

constexpr size_t Thunk16CodeBytes = 15;

}  // namespace

extern "C" {
extern Thunk16Record Thunk16Return;
extern const unsigned char Thunk16Code[], Thunk16CodeSelector[], Thunk16CodeEnd[];
ULONG CallTiled16Machine(ULONG target16_16, bool firstToLast, ULONG wordCount, const USHORT* words, ULONG lowStackTop);
}

namespace {

ULONG LowStackTop = 0;  // one past the layer's low stack: a tile of its own
APIRET SetUpState = ERROR_NOT_ENOUGH_MEMORY;
bool SetUpTried = false;

// Copies the code object into a code tile with the flat code selector in its far jump back,
// makes the low stack, and installs the alternate signal stack for fault handlers. Once.
APIRET SetUpTiled16() {
    if (SetUpTried) return SetUpState;
    SetUpTried = true;
    if (APIRET rc = TiledMemoryStatus(); rc != NO_ERROR) return SetUpState = rc;
    unsigned char image[Thunk16CodeBytes];
    if (static_cast<size_t>(Thunk16CodeEnd - Thunk16Code) != sizeof image) return SetUpState = ERROR_INVALID_FUNCTION;
    memcpy(image, Thunk16Code, sizeof image);
    USHORT flatCode;
    asm("movw %%cs, %0" : "=r"(flatCode));
    memcpy(image + (Thunk16CodeSelector - Thunk16Code), &flatCode, sizeof flatCode);
    ULONG code = 0;
    if (APIRET rc = LoadTiledCode(image, sizeof image, &code); rc != NO_ERROR) return SetUpState = rc;
    void* stack = AllocateLowMemory(PlatformLimits::TileSize, LowRead | LowWrite, LowMemoryOwner::Layer);
    if (stack == nullptr) return SetUpState = ERROR_NOT_ENOUGH_MEMORY;
    ULONG base = static_cast<ULONG>(reinterpret_cast<uintptr_t>(stack));
    if (APIRET rc = DescribeTiles(base, PlatformLimits::TileSize, TileKind::Data); rc != NO_ERROR) return SetUpState = rc;
    LowStackTop = base + PlatformLimits::TileSize;
    Thunk16Return.codeOffset = code & 0xFFFFu;
    Thunk16Return.codeSelector = static_cast<USHORT>(FlatToTiled(code) >> 16);
    InstallAlternateSignalStack();
    return SetUpState = NO_ERROR;
}

// The stack a 16-bit call runs on when the current one is low: its tile, and the next lower
// one for when the tile-boundary rule moves the words there.
APIRET DescribeCurrentStack(ULONG frame) {
    ULONG tile = frame & ~(PlatformLimits::TileSize - 1);
    ULONG lower = tile >= PlatformLimits::TileSize ? tile - PlatformLimits::TileSize : tile;
    return DescribeTiles(lower, frame - lower + 1, TileKind::Data);
}

}  // namespace

APIRET PrepareTiled16Call(ULONG address16_16, ULONG wordCount) {
    if (APIRET rc = SetUpTiled16(); rc != NO_ERROR) return rc;
    if (wordCount > PlatformLimits::Tiled16MaxWords) return ERROR_INVALID_PARAMETER;
    // Only the layer's tile selectors (LDT, privilege 3) lead to code of this process; a GDT
    // selector would reach the system's own segments.
    ULONG flat = TiledToFlat(address16_16);
    if (((address16_16 >> 16) & 7) != 7 || flat < PlatformLimits::TileSize) return ERROR_INVALID_ADDRESS;
    return DescribeTiles(flat, 1, TileKind::Code);
}

ULONG CallTiled16(ULONG address16_16, bool firstToLast, bool callerPops, ULONG wordCount, const USHORT* words) {
    (void)callerPops;  // SS:ESP is restored whatever the callee removed
    if (PrepareTiled16Call(address16_16, wordCount) != NO_ERROR) return 0;
    ULONG frame = static_cast<ULONG>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    ULONG stackTop = LowStackTop;
    if (frame < PlatformLimits::TiledSpace) {
        if (DescribeCurrentStack(frame) != NO_ERROR) return 0;
        stackTop = 0;  // stay: the current stack can be tiled
    }
    AsynchronousSignalBlock block;
    return CallTiled16Machine(address16_16, firstToLast, wordCount, words, stackTop);
}
