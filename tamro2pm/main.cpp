// tamro2pm/main.cpp — Tamro2PM: the helper program that carries out tamro's PM requests inside
// a PM process of its own. Relies on platform/, callgate/ and the protocol header only.
#include <cstdlib>

#include "platform/ipc/eventsem.h"
#include "platform/memory/memory.h"
#include "platform/pm/pm.h"
#include "platform/process/process.h"
#include "platform/ipc/sharedmem.h"
#include "pmbridge/protocol.h"
#include "tamro2pm/requests.h"

int main(int argc, char** argv) {
    using namespace PmProtocol;
    // Exactly the five numbers, the marker first; anything else ends at once, touching nothing.
    if (argc != 6 || atoi(argv[1]) != static_cast<int>(Marker)) return 0;
    auto part = [&](int i) { return static_cast<ULONG>(atoi(argv[i])) & 0xFFFFu; };
    auto* block = reinterpret_cast<PmRequestBlock*>((part(2) << 16) | part(3));
    HEV semaphore = (part(4) << 16) | part(5);
    if (block == nullptr || semaphore == 0) return 0;
    PIB* process = nullptr;
    PID requester = DosGetInfoBlocks(nullptr, &process) == NO_ERROR ? process->pib_ulppid : 0;

    HEV opened = semaphore;
    if (DosOpenEventSem(nullptr, &opened) != NO_ERROR) return 0;
    bool announced = false;
    if (DosGetSharedMem(block, PAG_READ | PAG_WRITE) == NO_ERROR) {
        HAB anchor = WinInitialize(0);
        if (anchor != 0) {
            HMQ queue = WinCreateMsgQueue(anchor, 0);
            if (queue != 0) {
                if (WinRegisterClass(anchor, WindowClass, RequestWindowProc, 0, 0)) {
                    ULONG flags = 0;  // no frame controls; style 0: not visible
                    HWND client = 0;
                    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, WindowClass, nullptr, 0, 0, 0, &client);
                    if (frame != 0) {
                        Requests = {block, semaphore, frame, requester};
                        announced = true;
                        block->result = frame;       // offset 4
                        block->firstToLast = anchor;  // offset 12
                        block->entry = WinQuerySwitchHandle(frame, 0);  // offset 8
                        DosPostEventSem(semaphore);
                        QMSG message;
                        while (WinGetMsg(anchor, &message, 0, 0, 0)) WinDispatchMsg(anchor, &message);
                        WinDestroyWindow(frame);
                    }
                }
                WinDestroyMsgQueue(queue);
            }
            WinTerminate(anchor);
        }
        DosFreeMem(block);
    }
    if (announced) DosPostEventSem(semaphore);  // completes the quit request
    DosCloseEventSem(semaphore);
    return 0;
}
