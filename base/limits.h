// base/limits.h — every fixed size and limit of the interpreter in one place.
// Plain constants only; included from every subsystem.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/limits.h"

namespace Limits {
inline constexpr int MessageCount = 128;          // message numbers 0..127 (0, 25, 48 unused)
inline constexpr size_t PromptBuffer = 300;       // one typed line of at most 299 characters
inline constexpr size_t CaughtReport = 2048;      // the text of one report that the check takes (cut)
inline constexpr size_t PathBuffer = PlatformLimits::PathBuffer;  // ScriptDirectory / HomeDirectory (Linux PATH_MAX)
inline constexpr size_t SourceLine = 1000;        // a source line is read in pieces of this many characters
inline constexpr size_t SourceLineBuffer = SourceLine + 1;
inline constexpr int MacroNesting = 64;           // macro readers open at once before expansion is refused
inline constexpr int IncludeNesting = 64;         // files included inside one another (message 120)
// Source text read by one compilation, in MB (message 121): more than a 32-bit process can
// compile, and an end for a source that never ends (a device, an endless pipe).
inline constexpr uint32_t SourceTextMegabytes = 256;
inline constexpr size_t TokenChunk = 4096;        // code tokens allocated together by NewToken
#ifdef TAMRO_SANITIZE
// AddressSanitizer cleans the stack up after a long jump only from at most 64 MB deep.
inline constexpr size_t InterpreterStack = 60u * 1024 * 1024;
#else
inline constexpr size_t InterpreterStack = 128u * 1024 * 1024;  // stack the script runs on
#endif
inline constexpr size_t StackReserve = 1u * 1024 * 1024;        // kept free below the depth check
// Value model: the elements of one block never take more bytes than an int32 can count, so
// index and size arithmetic on them cannot overflow; larger arrays end in message 67.
inline constexpr int64_t MaxDataBytes = 0x7FFFFFFF;
inline constexpr int MaxDimensions = 255;  // DataBlock::dimensions is one byte
inline constexpr int32_t StrftimeDefaultSize = 1000;        // strftime without a maximum size
inline constexpr size_t StrftimeBufferLimit = 16u * 1024 * 1024;  // work buffer of a larger maximum
// Work areas and batches.
inline constexpr int32_t LineArea = 1000;          // gets and fgets without a limit read lines of at most this many characters
inline constexpr int32_t TextPiece = 1000;         // scanf reads a text field without a width from a stream in pieces this long
inline constexpr int32_t BlobFileChunk = 65536;    // raw file reads grow the result array chunk by chunk
inline constexpr uint32_t RecordBatch = 256;       // Variables, blocks and list nodes taken from the system together
inline constexpr int StackEntryBatch = 256;        // entries of the variable stack taken together
inline constexpr int32_t LocalsKept = 32;          // arrays of local slots kept for reuse up to this many slots
inline constexpr int32_t DynamicLinkArguments = 4096;  // call arguments of DynamicLink (each takes stack room in the call)
inline constexpr uint32_t PmLivenessCheckMs = 1000;    // a wait for Tamro2PM looks this often whether it still runs
inline constexpr uint32_t PmEndWaitMs = 2000;          // at exit, how long Tamro2PM may take to end after its quit
// Plans (the shortcuts of the walk): longer or deeper expressions are left to the general walk.
inline constexpr int32_t PlanSteps = 64;           // steps of one integer plan
inline constexpr int32_t PlanNesting = 64;         // nesting of the operands a plan decodes
inline constexpr size_t PlanArenaChunk = 16384;    // plans are kept in chunks of this many bytes
inline constexpr int VersionMajor = 1;
inline constexpr int VersionMinor = 6;
inline constexpr const char* ReleaseLabel = "linux";  // shared with VERSION_STRING
}  // namespace Limits

// The shortcuts beside the general walk (integer plans, statement shortcuts, the operators'
// integer path, the formatter's own conversions). Built with TAMRO_SHORTCUTS=0 every one of
// them declines and the general walk runs everything: the same results, only slower.
#ifndef TAMRO_SHORTCUTS
#define TAMRO_SHORTCUTS 1
#endif
inline constexpr bool ShortcutsEnabled = TAMRO_SHORTCUTS != 0;
