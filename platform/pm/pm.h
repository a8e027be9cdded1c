// platform/pm/pm.h — the little of Presentation Manager that Tamro needs: anchor block, a message
// queue other processes can post to, frame and client windows, the switch list. Relies on the
// registry of the user's directory in /dev/shm, which holds the queues (registry.h).
#pragma once
#include "platform/os2.h"

using HAB = LHANDLE;      // anchor block
using HMQ = LHANDLE;      // message queue
using HWND = LHANDLE;     // window: the owning process's registry record, its generation, a number
using PHWND = HWND*;
using HSWITCH = LHANDLE;  // switch-list entry: SwitchHandleFlag | pid
using HPROGRAM = LHANDLE;
using MPARAM = void*;
using MRESULT = void*;

// A window procedure has OS/2's shape; it is an extern "C" function of the program.
extern "C" {
typedef MRESULT (*PFNWP)(HWND window, ULONG message, MPARAM parameter1, MPARAM parameter2);
}

struct POINTL {
    LONG x;
    LONG y;
};

// A message as WinGetMsg hands it out.
struct QMSG {
    HWND hwnd;      // the window it was posted to
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;     // when it was posted, in milliseconds of the system's monotonic clock
    POINTL ptl;     // pointer position: always 0, 0
    ULONG reserved;
};
static_assert(sizeof(QMSG) == 32, "QMSG has OS/2's 32 bytes");

inline constexpr ULONG MAXNAMEL = 60;

// A switch-list entry.
struct SWCNTRL {
    HWND hwnd;                  // the first frame window the process created and still has, or 0
    HWND hwndIcon;              // 0
    HPROGRAM hprog;             // 0
    PID idProcess;
    ULONG idSession;            // the process's session id
    ULONG uchVisibility;        // SWL_VISIBLE when that frame has WS_VISIBLE, else SWL_INVISIBLE
    ULONG fbJump;               // SWL_JUMPABLE
    CHAR szSwtitle[MAXNAMEL + 4];  // the process's command name
    ULONG bProgType;            // PROG_PM for a process with a message queue, else PROG_WINDOWABLEVIO
};
static_assert(sizeof(SWCNTRL) == 96, "SWCNTRL has OS/2's 96 bytes");

inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;

inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_USER = 0x1000;

inline constexpr ULONG WS_VISIBLE = 0x80000000u;

inline constexpr ULONG SWL_INVISIBLE = 0x01;
inline constexpr ULONG SWL_VISIBLE = 0x04;
inline constexpr ULONG SWL_JUMPABLE = 0x02;
inline constexpr ULONG PROG_WINDOWABLEVIO = 2;
inline constexpr ULONG PROG_PM = 3;

inline constexpr HSWITCH SwitchHandleFlag = 0x40000000u;  // Linux pids stay below 2^22

// Starts PM use for the calling process: returns its anchor block (non-zero), the same one on
// a repeated call (each call then needs its WinTerminate). 0 when the registry cannot be had.
HAB WinInitialize(ULONG options);

// Ends one WinInitialize; the last one also destroys the message queue and its windows.
// True, or false for an anchor block that is not this process's.
BOOL WinTerminate(HAB anchor);

// Creates the process's message queue in the user's registry, which any process of the same
// user can post to and no other user can reach. It holds PlatformLimits::QueueMessages
// messages; `size` is not used. Returns the queue, or 0 for a foreign anchor block or a second
// queue.
HMQ WinCreateMsgQueue(HAB anchor, LONG size);

// Destroys the queue and every window of the process. True, or false for another handle.
BOOL WinDestroyMsgQueue(HMQ queue);

// Registers a window class of this process: a name (at most 63 bytes) and its window
// procedure. Registering a name again replaces its procedure. False for a foreign anchor
// block, a missing name or procedure, or when the table is full.
BOOL WinRegisterClass(HAB anchor, PCSZ className, PFNWP procedure, ULONG style, ULONG windowData);

// Creates a frame window and, when a client class is named, its client window, and sends the
// client WM_CREATE (a non-zero result ends the creation). Messages for the frame that the
// frame itself does not handle (it handles only its own WM_CREATE and WM_DESTROY) go to the
// client's window procedure with the client's handle. The first frame of a process becomes
// the window of its switch entry, where other processes find it. The client's handle goes to
// *client (0 without a client). Returns the frame, or 0: no message queue, a parent other than
// HWND_DESKTOP or HWND_OBJECT, an unknown class, or no room. The frame creation flags, title,
// resource module and id are accepted and not used.
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, PULONG createFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE resources, ULONG resourceId, PHWND client);

// Destroys a window of this process (a frame with its client), sending WM_DESTROY to the
// window procedures. True, or false for a window it does not have.
BOOL WinDestroyWindow(HWND window);

// Posts a message to a window of any process of the user (this one included); never blocks.
// Needs no anchor block. True when the message is in the owner's queue; false for a window
// whose process is gone or has no queue, when that queue is full, or when the calling process
// no longer runs as the registry's user.
BOOL WinPostMsg(HWND window, ULONG message, MPARAM parameter1, MPARAM parameter2);

// Waits for the next message of the process's queue for `window` (0: any) with a number from
// `first` to `last` (both 0: any; first > last: all but those between), and stores it in
// *message. Messages that do not match wait for a later call. Messages for windows the process
// no longer has are dropped. While the queue is empty it is watched for a moment before the
// wait sleeps (SpinWhileUnchanged). Maps the objects given to the process first
// (AcceptGivenSharedMem). Returns false for WM_QUIT (and for a foreign anchor block or a
// queue that fails), true for any other message.
BOOL WinGetMsg(HAB anchor, QMSG* message, HWND window, ULONG first, ULONG last);

// Calls the window procedure of the message's window and returns its result; 0 when the
// process has no such window.
MRESULT WinDispatchMsg(HAB anchor, const QMSG* message);

// The default processing of a message: WM_CLOSE posts WM_QUIT to the window; every message
// gives 0.
MRESULT WinDefWindowProc(HWND window, ULONG message, MPARAM parameter1, MPARAM parameter2);

// The switch-list handle of the process that owns `window`, or of process `pid` when window is
// 0. Every live process has an entry; 0 when the process is gone or both arguments are 0.
HSWITCH WinQuerySwitchHandle(HWND window, PID pid);

// Fills *entry for a switch-list handle. Returns 0, or ERROR_INVALID_HANDLE when the process
// of the handle is gone (ERROR_INVALID_PARAMETER for a null entry).
ULONG WinQuerySwitchEntry(HSWITCH handle, SWCNTRL* entry);
