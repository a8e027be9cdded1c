// platform/nls/messages.h — the OS/2 message calls (MSG): messages fetched by number from a
// message file, with insert strings put in, and written to a handle.
#pragma once
#include "platform/files/handles.h"
#include "platform/os2.h"

inline constexpr APIRET ERROR_MR_MSG_TOO_LONG = 316;
inline constexpr APIRET ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr APIRET ERROR_MR_UN_ACC_MSGF = 318;
inline constexpr APIRET ERROR_MR_INV_MSGF_FORMAT = 319;
inline constexpr APIRET ERROR_MR_INV_IVCOUNT = 320;

inline constexpr ULONG MaxInsertStrings = 9;  // %1 to %9

// A message file is the compiled form OS/2's message tool writes: a header (0xFF "MKMSGF" 0,
// the three letters of the component, the number of messages and the first one's number, a
// flag for 16-bit offsets, ...), a table of offsets, and each message as its type letter
// (E error, W warning, I information, H help, P prompt) and its text. Error and warning
// messages are given with "CCCnnnn: " in front (component and four-digit number).
//
// The file is looked for under the name as given (ignoring case), and for a name without a
// directory in the current directory, along DPATH, and beside the interpreter. The system's own
// file OSO001.MSG, which Linux has not, is built in: the texts of the return codes the layer
// gives, component SYS.

// DosGetMessage as the MSG module exports it (the program's stub adds `boundMessages`, its
// table of messages bound into it: none here, any value is taken as that). Fetches message
// `number` of `file`, puts the insert strings in (as DosInsertMessage) and writes at most
// `size` bytes into buffer, not zero-terminated; *length is how many. When the message cannot
// be had, a text that says why is written instead (as OS/2 does) and the code tells it:
// ERROR_MR_MID_NOT_FOUND, ERROR_MR_UN_ACC_MSGF (no such file, or unreadable),
// ERROR_MR_INV_MSGF_FORMAT. Also ERROR_MR_MSG_TOO_LONG (cut to `size` bytes),
// ERROR_MR_INV_IVCOUNT (more than 9 insert strings), ERROR_INVALID_PARAMETER (null pointers).
APIRET DosTrueGetMessage(const void* boundMessages, PCHAR* inserts, ULONG insertCount, PCHAR buffer, ULONG size,
                         ULONG number, PCSZ file, PULONG length);

// Copies `messageLength` bytes of `message` into buffer (at most `size`), each %1 .. %9 replaced
// by insert string 1 .. 9 (zero-terminated) where there is one (else kept as it stands), each
// %0 left out (it marks a prompt's end). *length is the bytes written. NO_ERROR;
// ERROR_MR_MSG_TOO_LONG (cut to `size`); ERROR_MR_INV_IVCOUNT; ERROR_INVALID_PARAMETER.
APIRET DosInsertMessage(PCHAR* inserts, ULONG insertCount, PCSZ message, ULONG messageLength, PCHAR buffer,
                        ULONG size, PULONG length);

// Writes `length` bytes of `message` to the handle, as DosWrite does (the same handles, the
// same codes).
APIRET DosPutMessage(HFILE handle, ULONG length, PCHAR message);
