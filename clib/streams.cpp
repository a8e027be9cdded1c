// clib/streams.cpp — the open-stream list, FileRecord building, resolution and reopening.
// Relies on the value model for the record bytes and on platform/files for names and paths.
#include "clib/streams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clib/clib.h"
#include "compiler/macros.h"
#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "platform/files/files.h"

namespace {

// One open C stream. The handle bytes of a record hold the slot index + 1.
struct StreamSlot {
    FILE* file;  // null: the slot is free
    uint8_t readable;
    uint8_t writable;
    int writeError;  // errno of the first write that failed, 0 while none has
};

// One record that is open in this run.
struct OpenStream {
    OpenStream* next;
    Variable* view;  // offset 0 on the record's storage; owned
    uint32_t slot;
};

// The standard streams that the script closed itself (fclose, a failed freopen): they are
// not flushed again at the end of the run.
bool StandardClosed[3] = {false, false, false};
// errno of the first failed write to standard input, output and error (0: none yet).
int StandardWriteError[3] = {0, 0, 0};

int StandardIndex(FILE* f) { return f == stdin ? 0 : f == stdout ? 1 : f == stderr ? 2 : -1; }

StreamSlot* Slots = nullptr;
uint32_t SlotCount = 0;
OpenStream* OpenStreams = nullptr;  // newest first

uint32_t TakeSlot(FILE* file, const char* mode) {
    uint32_t i = 0;
    while (i < SlotCount && Slots[i].file != nullptr) ++i;
    if (i == SlotCount) {
        uint32_t grown = SlotCount == 0 ? 16 : SlotCount * 2;
        Slots = static_cast<StreamSlot*>(CheckedRealloc(Slots, grown * sizeof(StreamSlot)));
        memset(Slots + SlotCount, 0, (grown - SlotCount) * sizeof(StreamSlot));
        SlotCount = grown;
    }
    // What the file was opened for: "r" reads, "w"/"a" write, "+" both.
    bool update = strchr(mode, '+') != nullptr;
    Slots[i].file = file;
    Slots[i].writeError = 0;
    Slots[i].readable = mode[0] == 'r' || update;
    Slots[i].writable = mode[0] != 'r' || update;
    return i;
}

void StoreWord(Variable* record, int32_t index, uint32_t value) {
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    StoreElements(record, bytes, index, 4);
}

uint32_t LoadWord(const uint8_t* bytes) {
    return bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

void AddOpenStream(Variable* record, uint32_t slot) {
    auto* node = static_cast<OpenStream*>(CheckedAlloc(sizeof(OpenStream)));
    node->view = MakeReference(nullptr, nullptr, record, 0, false);
    node->slot = slot;
    node->next = OpenStreams;
    OpenStreams = node;
}

void RemoveOpenStream(OpenStream* node) {
    OpenStream** link = &OpenStreams;
    while (*link != node) link = &(*link)->next;
    *link = node->next;
    Slots[node->slot].file = nullptr;
    DestroyVariable(node->view, true);
    free(node);
}

// Existing files are found ignoring case for reading, updating and appending; "w" creates
// (or truncates) the file of the exact name.
FILE* OpenForMode(const char* path, const char* mode) {
    if (mode[0] != 'w') return OpenFileIgnoringCase(path, mode);
    return OpenAllowed(path, mode) ? fopen(path, mode) : nullptr;
}

// The open-stream node of a well-formed record, reopening it when it is not open in this run.
OpenStream* FileRecordOf(Variable* value) {
    if (TypeOf(value) != TypeCode::Byte || DimensionCount(value) != 1 || IsNull(value)) ReportError(81);
    int32_t size = GetSpan(value, nullptr) + 1;
    if (size <= FileRecord::Overhead) ReportError(81);
    const uint8_t* bytes = static_cast<const uint8_t*>(ElementPointer(value, 0));
    const char* path = reinterpret_cast<const char*>(bytes + FileRecord::Path);
    size_t pathLength = strnlen(path, static_cast<size_t>(size - FileRecord::Path));
    if (pathLength + FileRecord::Overhead != static_cast<size_t>(size)) ReportError(81);
    if (LoadWord(bytes + FileRecord::Handle) == 0) ReportError(81);
    for (OpenStream* node = OpenStreams; node != nullptr; node = node->next)
        if (CompareValues(node->view, value) == 0) return node;

    // The temporary file of an earlier run is gone with it.
    if (strcmp(path, "*") == 0) ReportError(81);
    char mode[4];
    char* m = mode;
    if (bytes[FileRecord::Append] == 'a') {
        *m++ = 'a', *m++ = '+';
    } else if (bytes[FileRecord::Writable] == 'w') {
        *m++ = 'r', *m++ = '+';
    } else {
        *m++ = 'r';
    }
    if (bytes[FileRecord::Mode] == 'b') *m++ = 'b';
    *m = '\0';
    uint32_t position = LoadWord(bytes + FileRecord::Position);
    FILE* file = OpenFileIgnoringCase(path, mode);
    if (file == nullptr) ReportError(81);
    bool placed = position == FileRecord::PositionAtEnd ? fseek(file, 0, SEEK_END) == 0 : SetStreamPosition(file, position);
    if (!placed) {
        fclose(file);
        ReportError(81);
    }
    uint32_t slot = TakeSlot(file, mode);
    StoreWord(value, FileRecord::Handle, slot + 1);
    AddOpenStream(value, slot);
    return OpenStreams;
}

}  // namespace

Variable* OpenFileRecord(const char* name, const char* mode) {
    char full[Limits::PathBuffer];
    FILE* file;
    const char* path;
    if (mode == TemporaryFileMode) {
        mode = "w+b";
        path = "*";
        file = tmpfile();
    } else {
        if (name[0] == '\0' || !MakeFullPath(name, full, sizeof full)) return MakeInteger(nullptr, 0, nullptr);
        path = full;
        file = OpenForMode(full, mode);
    }
    if (file == nullptr) return MakeInteger(nullptr, 0, nullptr);
    uint32_t slot = TakeSlot(file, mode);
    size_t pathLength = strlen(path);
    Variable* record = CreateVariable(nullptr, nullptr, TypeCode::Byte, 1);
    uint8_t head[FileRecord::Path] = {
        static_cast<uint8_t>(strchr(mode, 'b') != nullptr ? 'b' : 't'), '-', '-',
        static_cast<uint8_t>(strchr(mode, 'a') != nullptr ? 'a' : '-'), 0, 0, 0, 0, '-', '-', '-', '-'};
    StoreElements(record, head, 0, FileRecord::Path);
    StoreElements(record, path, FileRecord::Path, static_cast<int32_t>(pathLength) + 1);
    StoreWord(record, FileRecord::Handle, slot + 1);
    AddOpenStream(record, slot);
    return record;
}

FILE* StandardStream(Variable* value) {
    if (!IsScalar(value) || !IsNumericType(TypeOf(value))) return nullptr;
    switch (GetInt(value)) {
        case 98: return stdin;
        case 99: return stdout;
        case 100: return stderr;
        default: ReportError(81);
    }
}

FILE* StreamOf(Variable* value) {
    if (FILE* standard = StandardStream(value)) return standard;
    // The node first: reopening a record takes a slot, which may grow (and move) the table.
    uint32_t slot = FileRecordOf(value)->slot;
    return Slots[slot].file;
}

void NoteWriteFailure(FILE* stream) {
    int error = errno != 0 ? errno : EIO;
    int* noted = nullptr;
    if (int i = StandardIndex(stream); i >= 0) noted = &StandardWriteError[i];
    for (uint32_t i = 0; noted == nullptr && i < SlotCount; ++i)
        if (Slots[i].file == stream) noted = &Slots[i].writeError;
    if (noted != nullptr && *noted == 0) *noted = error;
}

void NoteStandardStream(FILE* stream, bool open) {
    int i = StandardIndex(stream);
    if (i < 0) return;
    StandardClosed[i] = !open;
    StandardWriteError[i] = 0;  // a reopened stream starts without a failure
}

int CloseStream(Variable* value) {
    if (FILE* standard = StandardStream(value)) {
        NoteStandardStream(standard, false);
        return fclose(standard);
    }
    OpenStream* node = FileRecordOf(value);
    int result = fclose(Slots[node->slot].file);
    StoreWord(node->view, FileRecord::Handle, 0);
    RemoveOpenStream(node);
    return result;
}

namespace {

// The end of the run found that a stream did not take what was written: message 124 with the
// stream's name and the system's reason. `error` is the errno of the first write that failed
// (NoteWriteFailure), else of the flush or close that failed just now; 0 when neither is known.
[[noreturn]] void ReportLostOutput(const char* name, int error) {
    ReportError(124, name, error != 0 ? strerror(error) : "an earlier write failed");
}

// Flushes a standard stream at the end; true when everything written reached it. *error: the
// reason of the first write that failed, else of the flush.
bool FlushedWhole(FILE* stream, int* error) {
    errno = 0;
    bool flushFailed = fflush(stream) != 0;
    int flushError = flushFailed ? errno : 0;
    int noted = StandardWriteError[StandardIndex(stream)];
    *error = noted != 0 ? noted : flushError;
    return !flushFailed && !ferror(stream);
}

}  // namespace

void CloseAllStreams() {
    while (OpenStream* node = OpenStreams) {
        StreamSlot& s = Slots[node->slot];
        uint8_t flags[2] = {static_cast<uint8_t>(s.readable ? 'r' : '-'), static_cast<uint8_t>(s.writable ? 'w' : '-')};
        StoreElements(node->view, flags, FileRecord::Readable, 2);
        // A stream that cannot seek (a terminal, a pipe) records position 0; one at 4 GB - 1 or
        // beyond, where the record's four bytes end, records "at the end".
        uint64_t position = 0;
        if (!StreamPosition(s.file, &position)) position = 0;
        StoreWord(node->view, FileRecord::Position,
                  position >= FileRecord::PositionAtEnd ? FileRecord::PositionAtEnd : static_cast<uint32_t>(position));
        FILE* file = s.file;
        // A write that failed before (and lost its data) counts as well as one that fails now.
        bool failed = s.writable && ferror(file);
        int noted = s.writeError;
        // The name for a report, taken before the record is let go.
        char name[Limits::PathBuffer + 2];
        const char* path = static_cast<const char*>(ElementPointer(node->view, FileRecord::Path));
        if (strcmp(path, "*") == 0) snprintf(name, sizeof name, "the temporary file");
        else snprintf(name, sizeof name, "\"%s\"", path);
        RemoveOpenStream(node);  // first, so a failing close cannot be met again
        errno = 0;
        bool closeFailed = fclose(file) != 0;
        int error = noted != 0 ? noted : closeFailed ? errno : 0;
        if (closeFailed || failed) ReportLostOutput(name, error);
    }
    // What the script wrote to standard output must reach it: a write that cannot be made (a
    // full disk, a closed pipe reader) is a failure of the run, as for the streams above.
    int error;
    if (!StandardClosed[1] && !FlushedWhole(stdout, &error)) ReportLostOutput("standard output", error);
    // The report itself is lost then, but the exit code still tells.
    if (!StandardClosed[2] && !FlushedWhole(stderr, &error)) ReportLostOutput("standard error", error);
}

namespace {
constexpr PredefinedMacro StdioConstants[] = {
    {"EOF", -1}, {"SEEK_SET", 0}, {"SEEK_CUR", 1}, {"SEEK_END", 2},
    {"stdin", 98}, {"stdout", 99}, {"stderr", 100},
};
}  // namespace

void DefineStdioConstants() { DefinePredefinedMacros(StdioConstants); }
