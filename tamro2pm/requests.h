// tamro2pm/requests.h — the window procedure of Tamro2PM that carries out tamro's requests, and
// the state it works on. Relies on platform/ and the protocol header.
#pragma once
#include "platform/os2.h"
#include "platform/ipc/eventsem.h"
#include "platform/pm/pm.h"
#include "pmbridge/protocol.h"

// Set once at start-up, before the first message.
struct RequestState {
    PmRequestBlock* block;  // the request block tamro gave on the command line
    HEV semaphore;          // posted when a request of commands 0 to 3 is complete
    HWND frame;             // the frame window (PMREQ_QUIT posts WM_QUIT to it)
    PID requester;          // the process whose entry addresses the requests name
};
extern RequestState Requests;

// WM_PMREQUEST with parameter 1 equal to the block: carries out the command at offset 0 (the
// result at offset 4 for calls), posts the semaphore for commands 0 to 3, and returns 0. A call
// whose entry faults, or a copy of memory this process cannot read or write, leaves
// PMREQ_FAULTED + the signal, PMREQ_UNREADABLE or PMREQ_UNWRITABLE at offset 0; for
// PMREQ_QUIT posts WM_QUIT to the frame and returns 0 without posting; for any other command
// returns 1 without posting. Any other message goes to WinDefWindowProc.
extern "C" MRESULT RequestWindowProc(HWND window, ULONG message, MPARAM parameter1, MPARAM parameter2);
