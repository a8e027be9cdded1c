// driver/limits.h — every fixed size and limit of the interpreter in one place.
// Plain constants only; included from every subsystem.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/limits.h"

namespace Limits {
inline constexpr int MessageCount = 119;          // message numbers 0..118 (0, 25, 48 unused)
inline constexpr size_t PromptBuffer = 300;       // one typed line of at most 299 characters
inline constexpr size_t PathBuffer = PlatformLimits::PathBuffer;  // ScriptDirectory / HomeDirectory (Linux PATH_MAX)
inline constexpr size_t SourceLine = 1000;        // a source line is read in pieces of this many characters
inline constexpr size_t SourceLineBuffer = SourceLine + 1;
inline constexpr int MacroNesting = 64;           // macro readers open at once before expansion is refused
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
inline constexpr int VersionMajor = 1;
inline constexpr int VersionMinor = 6;
inline constexpr const char* ReleaseLabel = "linux";  // shared with VERSION_STRING
}  // namespace Limits
