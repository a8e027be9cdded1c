// clib/streams.h — script stream values: the standard streams 98/99/100 and FileRecord arrays.
// Used by the stdio built-ins, the formatted I/O functions and fread/fwrite.
#pragma once
#include <cstdio>

#include "values/value.h"

// A FileRecord: a one-dimensional byte array of path length + 13 bytes.
namespace FileRecord {
inline constexpr int32_t Mode = 0;       // 'b' or 't'
inline constexpr int32_t Readable = 1;   // '-'; 'r' once recorded at the end of a run
inline constexpr int32_t Writable = 2;   // '-'; 'w' once recorded at the end of a run
inline constexpr int32_t Append = 3;     // 'a' or '-'
inline constexpr int32_t Handle = 4;     // 4 bytes: non-zero while open (index + 1 of the stream table)
inline constexpr int32_t Position = 8;   // 4 bytes: file offset (unsigned, 0xFFFFFFFF: the end); "----" until recorded
// The recorded position that stands for "at the end": a position of 4 GB - 1 or more, which the
// four bytes cannot hold, is recorded as this one, and the stream reopens at its end.
inline constexpr uint32_t PositionAtEnd = 0xFFFFFFFFu;
inline constexpr int32_t Path = 12;      // full path, zero-terminated ("*" for a temporary file)
inline constexpr int32_t Overhead = 13;  // record size = path length + Overhead
}  // namespace FileRecord

// The temporary-file marker for OpenFileRecord's mode.
inline constexpr const char* TemporaryFileMode = nullptr;

// Opens name (made a full path) with the script's fopen mode, or a temporary file when mode
// is TemporaryFileMode. Returns a new temporary Variable: a view on the new record, which is
// put in the open-stream list; or the integer 0 when the file cannot be opened.
Variable* OpenFileRecord(const char* name, const char* mode);

// The process stream of a numeric scalar 98, 99, 100; message 81 for any other number;
// null for a value that is no number.
FILE* StandardStream(Variable* value);

// The open C stream of a stream value (standard stream or record). A record that claims to
// be open but is not in the open-stream list is reopened from its path, flags and position.
// Message 81 for anything that is no valid, open stream.
FILE* StreamOf(Variable* value);

// Closes a stream value: a standard stream with fclose, a record with fclose, its handle
// set to 0 and its node removed. Returns fclose's result. Message 81 as StreamOf.
int CloseStream(Variable* value);

// Notes that a write to the stream just failed, with errno as the write left it: the reason the
// end of the run gives (message 124) when the stream lost what was written. The first failure
// of a stream is kept. Writers call it when a write falls short; it does nothing else.
void NoteWriteFailure(FILE* stream);

// Records that the script closed a standard stream (open false) or reopened it (open true), so
// that the end of the run does not flush a closed one. Other streams are ignored.
void NoteStandardStream(FILE* stream, bool open);
