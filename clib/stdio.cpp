// clib/stdio.cpp — the stdio table: file operations, character and line I/O, binary transfer.
// Relies on clib/streams for stream values, builtins/blob for typed transfer, the framework.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/blob.h"
#include "builtins/builtin.h"
#include "clib/arguments.h"
#include "clib/format.h"
#include "clib/streams.h"
#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "platform/files/files.h"
#include "platform/files/tempname.h"

namespace {

constexpr int32_t LineArea = Limits::LineArea;  // the work area of gets and of fgets without a limit

const char* TextParameter(int32_t index) {
    return StringText(GetParameter(index, Requirement::ByteString));
}
int32_t IntParameter(int32_t index) { return GetInt(GetParameter(index, Requirement::Numeric)); }
FILE* StreamParameter(int32_t index) { return StreamOf(GetParameter(index, Requirement::AnyValue)); }

// The line buffer shared by gets and fgets; it grows for fgets limits above its size.
char* Line = nullptr;
size_t LineCapacity = 0;

void ReserveLine(size_t n) {
    if (n <= LineCapacity) return;
    size_t grown = LineCapacity == 0 ? 4096 : LineCapacity;
    while (grown < n) grown *= 2;
    Line = static_cast<char*>(CheckedRealloc(Line, grown));
    LineCapacity = grown;
}

// What C fgets(buffer, limit, file) reads, into Line: at most limit - 1 characters, up to
// and including a newline. Returns the length, or -1 when fgets would return null.
int32_t ReadLine(FILE* file, int32_t limit) {
    if (limit <= 0) return -1;
    ReserveLine(1);
    Line[0] = '\0';
    size_t length = 0;
    size_t wanted = static_cast<size_t>(limit) - 1;
    bool first = true;
    while (length < wanted) {
        size_t piece = wanted - length < 4095 ? wanted - length : 4095;
        ReserveLine(length + piece + 1);
        if (fgets(Line + length, static_cast<int>(piece) + 1, file) == nullptr) {
            if (first) return -1;
            break;
        }
        first = false;
        size_t got = strlen(Line + length);
        length += got;
        // Short of the piece without a newline: end of input (or a zero byte) ends the line.
        if (got == 0 || Line[length - 1] == '\n' || got < piece) break;
    }
    return static_cast<int32_t>(length);
}

void SetTextResult(const char* text, size_t length, Variable* target) {
    Variable* result = NewString(text, length);
    if (target != nullptr) Assign(target, result);
    SetResult(result, ResultMode::Temporary);
}

void StdioRemove() { SetIntegerResult(remove(TextParameter(0))); }
void StdioRename() { SetIntegerResult(rename(TextParameter(0), TextParameter(1))); }
void StdioTmpfile() { SetResult(OpenFileRecord(nullptr, TemporaryFileMode), ResultMode::Temporary); }

void StdioTmpnam() {
    char name[Limits::PathBuffer];
    if (!ReserveTemporaryName(name, sizeof name)) name[0] = '\0';
    Variable* target = ArgumentCount() > 0 ? PrepareByteArrayArgument(0, true) : nullptr;
    SetTextResult(name, strlen(name), target);
}

void StdioFclose() { SetIntegerResult(CloseStream(GetParameter(0, Requirement::AnyValue))); }

void StdioFflush() {
    Variable* v = GetParameter(0, Requirement::AnyValue);
    if (IsScalar(v) && IsNull(v)) {
        SetIntegerResult(fflush(nullptr));
        return;
    }
    FILE* file = StreamOf(v);
    int result = fflush(file);
    if (result != 0) NoteWriteFailure(file);
    SetIntegerResult(result);
}

// The result of a character or text write, noted when it failed (EOF).
int32_t Written(int result, FILE* file) {
    if (result == EOF) NoteWriteFailure(file);
    return result;
}

void StdioFopen() {
    const char* name = TextParameter(0);
    const char* mode = TextParameter(1);
    SetResult(OpenFileRecord(name, mode), ResultMode::Temporary);
}

void StdioFreopen() {
    const char* name = TextParameter(0);
    const char* mode = TextParameter(1);
    Variable* stream = GetParameter(2, Requirement::AnyValue);
    if (FILE* standard = StandardStream(stream)) {
        char found[Limits::PathBuffer];
        const char* path = mode[0] != 'w' && ResolvePathIgnoringCase(name, found, sizeof found) ? found : name;
        int32_t value = GetInt(stream);
        // A failed freopen has closed the stream all the same.
        bool reopened = freopen(path, mode, standard) != nullptr;
        NoteStandardStream(standard, reopened);
        SetIntegerResult(reopened ? value : 0);
        return;
    }
    CloseStream(stream);
    Variable* record = OpenFileRecord(name, mode);
    if (!IsScalar(record)) Assign(stream, record);
    SetResult(record, ResultMode::Temporary);
}

void StdioFgetc() { SetIntegerResult(fgetc(StreamParameter(0))); }

// fgets(stream), fgets(target, stream), fgets(target, n, stream).
void StdioFgets() {
    int32_t n = ArgumentCount();
    int32_t limit = n == 3 ? IntParameter(1) : LineArea;
    if (limit == 0) limit = LineArea;
    FILE* file = StreamParameter(n - 1);
    Variable* target = n > 1 ? GetParameter(0, Requirement::AnyValue) : nullptr;
    int32_t length = ReadLine(file, limit);
    if (length < 0)
        SetIntegerResult(0);
    else
        SetTextResult(Line, static_cast<size_t>(length), target);
}

void StdioFputc() {
    int32_t c = IntParameter(0);
    FILE* file = StreamParameter(1);
    SetIntegerResult(Written(PutCharUnlocked(c, file), file));
}

void StdioFputs() {
    const char* text = TextParameter(0);
    FILE* file = StreamParameter(1);
    SetIntegerResult(Written(fputs(text, file), file));
}

void StdioGetchar() { SetIntegerResult(getchar()); }
void StdioPutchar() { SetIntegerResult(Written(PutCharUnlocked(IntParameter(0), stdout), stdout)); }

// gets([target]): one line of standard input without its newline, at most LineArea
// characters; the rest of a longer line comes with the next call.
void StdioGets() {
    Variable* target = ArgumentCount() > 0 ? GetParameter(0, Requirement::AnyValue) : nullptr;
    int32_t length = ReadLine(stdin, LineArea + 1);
    if (length < 0) {
        SetIntegerResult(0);
        return;
    }
    if (length > 0 && Line[length - 1] == '\n') {
        --length;
    } else if (length == LineArea) {
        // A line of exactly the work area's length keeps its newline out of the next line.
        int c = getchar();
        if (c != '\n' && c != EOF) ungetc(c, stdin);
    }
    SetTextResult(Line, static_cast<size_t>(length), target);
}

void StdioPuts() { SetIntegerResult(Written(puts(TextParameter(0)), stdout)); }

void StdioUngetc() {
    int32_t c = IntParameter(0);
    SetIntegerResult(ungetc(c, StreamParameter(1)));
}

// fread(target, size, stream): a byte count or a BLOb type; the value read goes to target.
void StdioFread() {
    Variable* target = GetParameter(0, Requirement::AnyValue);
    int32_t size = IntParameter(1);
    FILE* file = StreamParameter(2);
    Variable* value = GetTypedData(nullptr, 0, nullptr, file, size);  // sets the count result
    Assign(target, value);
    DestroyVariable(value, true);
}

void StdioFwrite() {
    int32_t size = IntParameter(1);
    FILE* file = StreamParameter(2);
    PutTypedData(nullptr, 0, nullptr, file, size, 0);
}

// fgetpos/fsetpos keep the 32-bit file offset in the first 4 bytes of a byte array.
void StdioFgetpos() {
    FILE* file = StreamParameter(0);
    Variable* pos = GetParameter(1, Requirement::AnyValue);
    PrepareType(pos, TypeCode::Byte, 1);
    SetByteAt(pos, 0, 3);
    long offset = ftell(file);
    if (offset < 0) {
        SetIntegerResult(-1);
        return;
    }
    uint32_t u = static_cast<uint32_t>(offset);
    uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                        static_cast<uint8_t>(u >> 24)};
    StoreElements(pos, bytes, 0, 4);
    SetIntegerResult(0);
}

void StdioFsetpos() {
    FILE* file = StreamParameter(0);
    Variable* pos = GetParameter(1, Requirement::AnyValue);
    if (TypeOf(pos) != TypeCode::Byte || DimensionCount(pos) != 1 || IsNull(pos) || GetSpan(pos, nullptr) < 3)
        ReportError(89);
    const uint8_t* b = static_cast<const uint8_t*>(ElementPointer(pos, 0));
    uint32_t u = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    SetIntegerResult(fseek(file, static_cast<long>(static_cast<int32_t>(u)), SEEK_SET) == 0 ? 0 : -1);
}

void StdioFseek() {
    FILE* file = StreamParameter(0);
    int32_t offset = IntParameter(1);
    int32_t whence = ArgumentCount() > 2 ? IntParameter(2) : SEEK_SET;
    SetIntegerResult(fseek(file, offset, whence));
}

void StdioFtell() { SetIntegerResult(static_cast<int32_t>(ftell(StreamParameter(0)))); }
void StdioRewind() { rewind(StreamParameter(0)); }
void StdioClearerr() { clearerr(StreamParameter(0)); }
void StdioFeof() { SetIntegerResult(feof(StreamParameter(0)) ? 32 : 0); }
void StdioFerror() { SetIntegerResult(ferror(StreamParameter(0)) ? 16 : 0); }

// perror leaves errno as it found it: the C library's own may change it on the way (it
// opens its own stream on the standard error), but a script reads errno after perror.
void StdioPerror() {
    int saved = errno;
    if (ArgumentCount() == 0 || IsNull(GetParameter(0, Requirement::AnyValue)))
        perror(nullptr);
    else
        perror(static_cast<const char*>(ValuePointer(PrepareByteArrayArgument(0, true))));
    errno = saved;
}

}  // namespace

const BuiltinEntry StdioTable[] = {
    {"remove", StdioRemove, 1, 1},          // C remove
    {"rename", StdioRename, 2, 2},          // C rename
    {"tmpfile", StdioTmpfile, 0, 0},        // record with path "*", or 0
    {"tmpnam", StdioTmpnam, 0, 1},          // a new unique name (the file is reserved)
    {"fclose", StdioFclose, 1, 1},          // C fclose
    {"fflush", StdioFflush, 1, 1},          // 0 flushes every stream
    {"fopen", StdioFopen, 2, 2},            // record or 0
    {"freopen", StdioFreopen, 3, 3},        // stream value or 0
    {"fgetc", StdioFgetc, 1, 1},            // byte or -1
    {"getc", StdioFgetc, 1, 1},             // byte or -1
    {"fgets", StdioFgets, 1, 3},            // the line, or 0
    {"fputc", StdioFputc, 2, 2},            // C fputc
    {"putc", StdioFputc, 2, 2},             // C fputc
    {"fputs", StdioFputs, 2, 2},            // C fputs
    {"getchar", StdioGetchar, 0, 0},        // byte or -1
    {"putchar", StdioPutchar, 1, 1},        // C putchar
    {"gets", StdioGets, 0, 1},              // the line without newline, or 0
    {"puts", StdioPuts, 1, 1},              // C puts
    {"ungetc", StdioUngetc, 2, 2},          // C ungetc
    {"fread", StdioFread, 3, 3},            // bytes or values read
    {"fwrite", StdioFwrite, 3, 3},          // items written
    {"fgetpos", StdioFgetpos, 2, 2},        // 0 or -1
    {"fsetpos", StdioFsetpos, 2, 2},        // 0 or -1 (89 itself)
    {"fseek", StdioFseek, 2, 3},            // C fseek
    {"ftell", StdioFtell, 1, 1},            // C ftell
    {"rewind", StdioRewind, 1, 1},          // no result
    {"clearerr", StdioClearerr, 1, 1},      // no result
    {"feof", StdioFeof, 1, 1},              // 32 or 0
    {"ferror", StdioFerror, 1, 1},          // 16 or 0
    {"perror", StdioPerror, 0, 1},          // no result
    {"printf", StdioPrintf, 1, -1},    // characters written
    {"fprintf", StdioFprintf, 2, -1},  // characters written
    {"sprintf", StdioSprintf, 2, -1},  // length of the text
    {"vprintf", StdioVprintf, 2, 2},   // characters written
    {"vfprintf", StdioVfprintf, 3, 3}, // characters written
    {"vsprintf", StdioVsprintf, 3, 3}, // length of the text
    {"scanf", StdioScanf, 1, -1},      // targets assigned, or EOF
    {"fscanf", StdioFscanf, 2, -1},    // targets assigned, or EOF
    {"sscanf", StdioSscanf, 2, -1},    // targets assigned, or EOF
    {"vscanf", StdioVscanf, 2, 2},     // targets assigned, or EOF
    {"vfscanf", StdioVfscanf, 3, 3},   // targets assigned, or EOF
    {"vsscanf", StdioVsscanf, 3, 3},   // targets assigned, or EOF
    {nullptr, nullptr, 0, 0},
};
