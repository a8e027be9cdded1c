// os2/os2.h — the operating-system built-ins: their routines (rows of the tables in builtins/ and
// clib/) and what the exit sequence reads of them. Relies on the framework of builtins/builtin.h.
#pragma once
#include <cstdint>

// ---- Process and session information (os2/info.cpp; rows of SystemTable) ----

// What the first Info call learns, kept for the rest of the run. All 0 until then.
struct InfoCacheRecord {
    int32_t infoInitialised;  // 0 or 1
    uint32_t processId;       // this process
    uint32_t sessionId;       // from this process's switch-list entry, or 0
    uint32_t windowHandle;    // from that entry, or 0
    uint32_t switchHandle;    // this process's switch-list handle, or 0
    uint32_t anchorBlock;     // what WinInitialize gave this process (0 when it gave none)
};
// Read by ShutdownSystemBindings: WinTerminate(anchorBlock) when infoInitialised and the
// anchor block is not 0.
extern InfoCacheRecord InfoCache;

// Sets the built-in's result to a new structure {Process, Session, WinHandle, SwitchHandle,
// hab} of integers, in that order (also the result of PMInfo).
void MakeSessionInfo(uint32_t process, uint32_t session, uint32_t window, uint32_t switchHandle,
                     uint32_t anchorBlock);

void SystemInfo();         // Info(): the session information of this process
void SystemPMInfo();       // PMInfo(): the same of Tamro2PM (started first; 103 when it cannot be)
void SystemProcesslist();  // processlist([threads]): every process; 0 when none (95 on failure)
void SystemSomMethod();    // somMethod(...): message 102, always

// ---- Screen and keyboard (os2/screen.cpp; rows of CoreTable and KeyboardTable) ----

void CoreScreenSize();    // ScreenSize(): {col, row} = columns and rows of the screen
void CoreScreenClear();   // ScreenClear(): blanks everywhere, cursor top left
void CoreScreenCursor();  // ScreenCursor([col [, row]]): {col, row} of the cursor after the move
void KeyboardGetch();     // getch(): a key without echo; 0 then the scan code for extended keys
void KeyboardGetche();    // getche(): as getch, echoing the value returned
void KeyboardKbhit();     // kbhit(): 64 when a key waits, else 0

// ---- Files and directories (os2/files.cpp; rows of CoreTable) ----

void CoreSplitFileName();  // SplitFileName(name): {dir, name, ext}
void CoreFullPath();       // FullPath(name): the full name, or 0
void CoreDirectory();      // Directory([pattern [, recurse [, include [, require]]]]): entries, or 0

// ---- Child processes (os2/spawn.cpp; rows of CoreTable and StdlibTable) ----

void CoreSpawn();     // spawn(mode, command, ...): exit code, process id, or -1 (92, 93)
void StdlibSystem();  // system(command) / system(format, values ...) / system(0)
