// tamro2pm/requests.cpp — the requests of tamro carried out: calls through the call gate, copies,
// and the end of a shared block's access. Relies on platform/ and callgate/.
#include "tamro2pm/requests.h"

#include <iterator>

#include "callgate/callgate.h"
#include "platform/ipc/eventsem.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/memory/tiled.h"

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

}  // namespace

extern "C" MRESULT RequestWindowProc(HWND window, ULONG message, MPARAM parameter1, MPARAM parameter2) {
    if (message != WM_PMREQUEST || parameter1 != Requests.block || Requests.block == nullptr)
        return WinDefWindowProc(window, message, parameter1, parameter2);
    PmRequestBlock* b = Requests.block;
    switch (b->command) {
    case PMREQ_CALL32: {
        // An address that names no code here is not called (the call would only fault).
        ULONG entry = LocalEntry(b->entry, false);
        ULONG count = b->count <= MaxValues ? b->count : MaxValues;
        b->result = entry != 0 ? CallFlat32(entry, b->firstToLast != 0, b->callerPops != 0, count, b->values) : 0;
        break;
    }
    case PMREQ_CALL16: {
        ULONG entry = LocalEntry(b->entry, true);
        ULONG count = b->count <= MaxWords ? b->count : MaxWords;
        b->result = entry != 0 && PrepareTiled16Call(entry, count) == NO_ERROR
                        ? CallTiled16(entry, b->firstToLast != 0, b->callerPops != 0, count, b->words)
                        : 0;
        break;
    }
    case PMREQ_COPY: {
        auto* to = reinterpret_cast<volatile uint8_t*>(b->result);
        auto* from = reinterpret_cast<const volatile uint8_t*>(b->entry);
        for (ULONG i = 0; i < b->firstToLast; ++i) to[i] = from[i];  // front to back
        break;
    }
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
