// tamro2pm/requests.cpp — the requests of tamro carried out: calls through the call gate with their
// faults caught, copies of memory checked first, and the end of a shared block's access. Relies
// on platform/ and callgate/.
#include "tamro2pm/requests.h"

#include <iterator>

#include "callgate/callgate.h"
#include "platform/ipc/eventsem.h"
#include "platform/limits.h"
#include "platform/memory/access.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/memory/tiled.h"
#include "platform/process/faults.h"

RequestState Requests = {nullptr, 0, 0, 0};

namespace {

using namespace PmProtocol;

// The entry an address of the requester names, here: DLL code has one address in every
// process on the system these programs were written for; here each process loads its
// modules itself, so the same entry of the same module is found in this process. The last
// few are kept. A 16:16 address is translated through its flat form. 0 when it names no code.
ULONG LocalEntry(ULONG address, bool tiled) {
    struct Kept {
        ULONG requested, local;
    };
    static Kept kept[8];
    static unsigned next = 0;
    for (const Kept& k : kept)
        if (k.requested == address && k.local != 0) return k.local;
    ULONG flat = tiled ? TiledToFlat(address) : address;
    PFN entry = nullptr;
    if (ResolveForeignEntry(Requests.requester, flat, &entry) != NO_ERROR) return 0;
    ULONG local = reinterpret_cast<ULONG>(entry);
    if (tiled) local = FlatToTiled(local);
    kept[next++ % std::size(kept)] = {address, local};
    return local;
}

// One call of the block's entry, as CallCatchingFaults runs it.
struct Call {
    bool tiled;
    ULONG entry;
    ULONG count;  // at most what the block holds
    ULONG result;
};

void RunCall(void* pending) {
    auto* c = static_cast<Call*>(pending);
    const PmRequestBlock* b = Requests.block;
    c->result = c->tiled ? CallTiled16(c->entry, b->firstToLast != 0, b->callerPops != 0, c->count, b->words)
                         : CallFlat32(c->entry, b->firstToLast != 0, b->callerPops != 0, c->count, b->values);
}

// The buffers tamro shares with this program lie in the shared range: far pointers into it
// must work in 16-bit calls made here, so its tiles get data descriptors before the first one
// (where the system allows descriptors at all). Not at start: a descriptor for each of the
// range's tiles costs a system call, and most bridges make no 16-bit call.
void DescribeSharedRange() {
    static bool described = false;
    if (described) return;
    described = true;
    if (TiledMemoryStatus() == NO_ERROR)
        DescribeTiles(PlatformLimits::SharedArenaBase, PlatformLimits::SharedArenaSize, TileKind::Data);
}

// A call of the entry the block names: a fault inside it ends the call, not this program, and
// is told to tamro at offset 0.
void CarryOutCall(bool tiled) {
    PmRequestBlock* b = Requests.block;
    if (tiled) DescribeSharedRange();
    ULONG limit = tiled ? MaxWords : MaxValues;
    // An address that names no code here is not called (the call would only fault).
    Call call = {tiled, LocalEntry(b->entry, tiled), b->count <= limit ? b->count : limit, 0};
    if (call.entry == 0 || (tiled && PrepareTiled16Call(call.entry, call.count) != NO_ERROR)) {
        b->result = 0;
        return;
    }
    int signal = CallCatchingFaults(RunCall, &call);
    b->result = signal == 0 ? call.result : 0;
    if (signal != 0) b->command = PMREQ_FAULTED + static_cast<ULONG>(signal);
}

// A copy within this process, front to back, made only when every byte of both sides can be
// had, as peek and poke check theirs.
void CarryOutCopy() {
    PmRequestBlock* b = Requests.block;
    auto* to = reinterpret_cast<volatile uint8_t*>(b->result);
    auto* from = reinterpret_cast<const volatile uint8_t*>(b->entry);
    ULONG count = b->firstToLast;
    if (CheckMemoryAccess(const_cast<const uint8_t*>(from), count, false) != NO_ERROR) {
        b->command = PMREQ_UNREADABLE;
    } else if (CheckMemoryAccess(const_cast<uint8_t*>(to), count, true) != NO_ERROR) {
        b->command = PMREQ_UNWRITABLE;
    } else {
        for (ULONG i = 0; i < count; ++i) to[i] = from[i];
    }
}

}  // namespace

extern "C" MRESULT RequestWindowProc(HWND window, ULONG message, MPARAM parameter1, MPARAM parameter2) {
    if (message != WM_PMREQUEST || parameter1 != Requests.block || Requests.block == nullptr)
        return WinDefWindowProc(window, message, parameter1, parameter2);
    PmRequestBlock* b = Requests.block;
    switch (b->command) {
    case PMREQ_CALL32: CarryOutCall(false); break;
    case PMREQ_CALL16: CarryOutCall(true); break;
    case PMREQ_COPY: CarryOutCopy(); break;
    case PMREQ_FREE:
        DosFreeMem(reinterpret_cast<PVOID>(b->result));  // its code is of no interest
        break;
    case PMREQ_QUIT:
        WinPostMsg(Requests.frame, WM_QUIT, nullptr, nullptr);
        return nullptr;
    default:
        return reinterpret_cast<MRESULT>(1);
    }
    DosPostEventSem(Requests.semaphore);
    return nullptr;
}
