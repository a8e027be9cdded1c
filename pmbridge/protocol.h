// pmbridge/protocol.h — what crosses between tamro and Tamro2PM: the command line, the shared
// request block, the commands and the request message. Shared by both programs; plain data only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/os2.h"

namespace PmProtocol {

// The protocol marker, the first of the five numbers on Tamro2PM's command line.
inline constexpr ULONG Marker = 1;
// The command line tamro gives Tamro2PM: the marker, the block address's high and low 16
// bits, the semaphore handle's high and low 16 bits, in decimal.
inline constexpr const char CommandLineFormat[] = "%u %u %u %u %u";
// The program, in the directory of the running interpreter's executable.
inline constexpr const char ProgramName[] = "Tamro2PM.exe";
// Tamro2PM's window class.
inline constexpr const char WindowClass[] = "Tamro2PM";

// The request message: parameter 1 the block's address, parameter 2 zero.
inline constexpr ULONG WM_PMREQUEST = 0x1017;  // WM_USER + 23

// The commands, at offset 0 of the block.
inline constexpr ULONG PMREQ_CALL32 = 0;  // CallFlat32 with the entry and the 32-bit values
inline constexpr ULONG PMREQ_CALL16 = 1;  // CallTiled16 with the 16:16 entry and the words
inline constexpr ULONG PMREQ_COPY = 2;    // copy bytes within Tamro2PM's address space
inline constexpr ULONG PMREQ_FREE = 3;    // give up access to a shared block
inline constexpr ULONG PMREQ_QUIT = 4;    // end the message loop; completed by the last post

// What Tamro2PM leaves at offset 0 when it has completed a request of commands 0 to 2 that it
// could not carry out as asked (offset 0 holds the command as tamro wrote it otherwise):
inline constexpr ULONG PMREQ_FAULTED = 0x100;     // + the signal: the called entry faulted; result 0
inline constexpr ULONG PMREQ_UNREADABLE = 0x200;  // the copy's source cannot be read there: nothing copied
inline constexpr ULONG PMREQ_UNWRITABLE = 0x201;  // the copy's destination cannot be written there

inline constexpr ULONG MaxValues = 200;  // 32-bit values of a call
inline constexpr ULONG MaxWords = 400;   // 16-bit words of a call

// Start-up (Tamro2PM's answer) and the time tamro waits for it.
inline constexpr ULONG StartupWaitMs = 15000;
inline constexpr int StartAttempts = 20;
inline constexpr ULONG StartRetryMs = 100;

}  // namespace PmProtocol

// The shared request block: 824 bytes, all fields 32-bit little-endian. What a field holds
// depends on the moment and the command (start-up: the handles Tamro2PM reports).
struct PmRequestBlock {
    ULONG command;     // 0: the command
    ULONG result;      // 4: call result / copy destination / address to free / start-up: frame window
    ULONG entry;       // 8: entry address / copy source / start-up: switch-list handle
    ULONG firstToLast; // 12: 0 or 1 / copy byte count / start-up: anchor block
    ULONG callerPops;  // 16: 0 or 1
    ULONG count;       // 20: 32-bit values (command 0) or 16-bit words (command 1)
    union {
        ULONG values[PmProtocol::MaxValues];  // 24: the arguments, in argument order
        USHORT words[PmProtocol::MaxWords];
    };
};
static_assert(sizeof(PmRequestBlock) == 824, "the request block is 824 bytes");
static_assert(offsetof(PmRequestBlock, values) == 24, "the arguments begin at offset 24");
