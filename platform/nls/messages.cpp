// platform/nls/messages.cpp — DosGetMessage, DosInsertMessage and DosPutMessage over message files
// in OS/2's compiled format, with the system's messages built in. Relies on filehandles.h for
// the handle a message is written to and on files.h for names that ignore case.
#include "platform/nls/messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/files/filecalls.h"
#include "platform/files/filehandles.h"
#include "platform/files/files.h"
#include "platform/limits.h"
#include "platform/process/process.h"

namespace {

// ---- The system's messages ---------------------------------------------------------------------
// What OSO001.MSG holds for the return codes the layer gives, in this layer's own words.
struct SystemMessage {
    ULONG number;
    // The bare sentence: SystemMessageOf adds the type letter, the component and the line end.
    const char* text;
};
// Searched from the top by SystemMessageOf. Rows 317, 318 and 319 must stay: DosTrueGetMessage
// looks up the code of its own failure here and counts on finding a text.
constexpr SystemMessage SystemMessages[] = {
    {1, "The function is not valid here."},
    {2, "The file cannot be found."},
    {3, "The path cannot be found."},
    {4, "Too many files are open."},
    {5, "Access is denied."},
    {6, "The handle is not valid."},
    {8, "There is not enough memory."},
    {11, "The program has a format that is not valid."},
    {12, "The access code is not valid."},
    {15, "The drive does not exist."},
    {16, "The current directory cannot be removed."},
    {17, "The file cannot be moved to another device."},
    {18, "There are no more files."},
    {19, "The medium is write-protected."},
    {24, "The length is not valid."},
    {32, "The file is in use by another open that does not share it."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {82, "The directory entry cannot be made."},
    {87, "A parameter is not valid."},
    {95, "A signal interrupted the call."},
    {100, "No more semaphores can be made."},
    {103, "The semaphore is requested too often."},
    {105, "The owner of the semaphore ended without releasing it."},
    {109, "The pipe has no reader."},
    {110, "The file cannot be opened as asked."},
    {111, "The buffer is too small."},
    {112, "The disk is full."},
    {113, "No more search handles are free."},
    {114, "The target handle is not valid."},
    {118, "The verify switch is not valid."},
    {122, "The data area is too small."},
    {123, "The name is not valid."},
    {124, "The information level is not valid."},
    {126, "The module cannot be found."},
    {127, "The procedure cannot be found."},
    {128, "There are no child processes to wait for."},
    {129, "The child process has not ended."},
    {131, "The position is before the start of the file."},
    {132, "The position of a device or pipe cannot be set."},
    {182, "The ordinal is not valid."},
    {183, "The name exists already."},
    {187, "The semaphore cannot be found."},
    {191, "The file is not a program."},
    {193, "The program's format is not valid."},
    {203, "The environment variable cannot be found."},
    {206, "The name is too long."},
    {282, "Extended attributes are not supported."},
    {285, "The name exists already."},
    {288, "The caller does not own the semaphore."},
    {291, "The semaphore is opened too often."},
    {298, "The semaphore is posted too often."},
    {299, "The semaphore is posted already."},
    {300, "The semaphore is reset already."},
    {301, "The semaphore is in use."},
    {303, "The process does not exist."},
    {304, "The priority change is not valid."},
    {307, "The priority class is not valid."},
    {308, "The priority scope is not valid."},
    {309, "The thread does not exist."},
    {316, "The message is longer than the buffer."},
    {317, "The message cannot be found in the message file."},
    {318, "The message file cannot be read."},
    {319, "The message file has a format that is not valid."},
    {320, "There are too many insert strings."},
    {330, "The queue belongs to another process."},
    {332, "A queue of that name exists already."},
    {333, "The queue element does not exist."},
    {334, "There is not enough memory for the queue."},
    {335, "The queue name is not valid."},
    {336, "The queue priority is not valid."},
    {337, "The queue handle is not valid."},
    {342, "The queue is empty."},
    {343, "No queue has that name."},
    {395, "The frequency is not valid."},
    {398, "The country is not known."},
    {399, "The table was cut short."},
    {472, "The code page is not valid."},
    {473, "The code page list is too small."},
    {476, "The code page cannot be found."},
    {487, "The address is not valid."},
    {640, "The time-out has passed."},
};
constexpr const char* SystemFileName = "OSO001.MSG";

// One message as a file gives it: its type letter and text, with the component for the prefix.
struct FoundMessage {
    char type;
    std::string text;
    // Three letters and a zero byte, so that Presented can print it as a string.
    char component[4];
};

// ---- Message files ---------------------------------------------------------------------------
#pragma pack(push, 1)
struct MessageFileHeader {
    unsigned char magic[8];  // 0xFF "MKMSGF" 0
    char component[3];
    USHORT count;            // messages in the file
    USHORT first;            // the first one's number
    // Chooses the width of a table entry, 2 or 4 bytes; MessageOfFile steps through the table by
    // it.
    UCHAR offsets16;         // non-zero: the offset table holds 16-bit offsets
    USHORT version;
    USHORT indexOffset;      // where the offset table starts
    USHORT countryOffset;    // where the country block starts (after the messages)
    ULONG nextHeader;
    UCHAR reserved[5];
};
#pragma pack(pop)
// 8 + 3 + 2 + 2 + 1 + 2 + 2 + 2 + 4 + 5 = 31. Without the packing, count would move from offset 11
// to 12 and the fields after it would be read from the wrong bytes.
static_assert(sizeof(MessageFileHeader) == 31, "the header of a message file");
constexpr unsigned char FileMagic[8] = {0xFF, 'M', 'K', 'M', 'S', 'G', 'F', 0};

// Appends to *bytes, so the caller passes an empty vector. False means that the file could not be
// opened or that a read failed.
bool ReadWholeFile(const char* path, std::vector<char>* bytes) {
    FILE* f = fopen(path, "rbe");
    if (f == nullptr) return false;
    char chunk[8192];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + n);
        // Tested after the chunk is added, so the vector may pass the limit by up to one chunk.
        // Reading ends there without an error, and MessageOfFile measures its offsets against the
        // bytes that were read.
        if (bytes->size() > PlatformLimits::MessageFileBytes) break;
    }
    // ferror has to be asked before fclose, which ends the life of the stream. It tells a failed
    // read from the end of the file, as fread gives 0 for both.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Message `number` of the file's bytes: NO_ERROR, ERROR_MR_MID_NOT_FOUND or ERROR_MR_INV_MSGF_FORMAT.
APIRET MessageOfFile(const std::vector<char>& bytes, ULONG number, FoundMessage* out) {
    MessageFileHeader h;
    // Must come before the copy below, which reads all 31 bytes. The header is copied out because
    // the bytes of a vector promise no alignment or type for it.
    if (bytes.size() < sizeof h) return ERROR_MR_INV_MSGF_FORMAT;
    memcpy(&h, bytes.data(), sizeof h);
    if (memcmp(h.magic, FileMagic, sizeof FileMagic) != 0) return ERROR_MR_INV_MSGF_FORMAT;
    size_t width = h.offsets16 ? 2 : 4;
    // The sum is made in size_t, so it cannot wrap: at most 65535 + 65535 * 4 = 327675. Once it
    // holds, offsetAt stays inside the bytes for each k below count.
    if (h.indexOffset + size_t{h.count} * width > bytes.size()) return ERROR_MR_INV_MSGF_FORMAT;
    // The test against first must come first: the numbers are unsigned, and a smaller number would
    // wrap in the subtraction. With first 100 and count 5, the numbers 100 to 104 pass.
    if (number < h.first || number - h.first >= h.count) return ERROR_MR_MID_NOT_FOUND;
    auto offsetAt = [&](size_t k) {
        ULONG value = 0;
        // Copied as bytes, since an entry may lie at an odd address. A 16-bit entry fills the low
        // half of the zeroed value, which counts on a little-endian machine: the bytes 34 12 (hex)
        // give 0x1234.
        memcpy(&value, bytes.data() + h.indexOffset + k * width, width);
        return value;
    };
    size_t k = number - h.first;
    ULONG start = offsetAt(k);
    // A message ends where the next one starts. The last one has no next entry: it ends at the
    // country block if that lies after its start and within the file, otherwise at the end of the
    // file.
    ULONG end = k + 1 < h.count ? offsetAt(k + 1)
                : h.countryOffset > start && h.countryOffset <= bytes.size() ? h.countryOffset
                                                                             : static_cast<ULONG>(bytes.size());
    // Leaves at least one byte, the type letter, and keeps the whole message within the bytes. The
    // offsets come from the file, so the two reads below depend on this test.
    if (start >= end || end > bytes.size()) return ERROR_MR_INV_MSGF_FORMAT;
    out->type = bytes[start];
    // The text starts after the type letter. With start 100 and end 120, the letter is byte 100
    // and the text the 19 bytes from 101 on.
    out->text.assign(bytes.data() + start + 1, end - start - 1);
    memcpy(out->component, h.component, 3);
    out->component[3] = '\0';
    return NO_ERROR;
}

// Where a message file of this name is: as given, then (a bare name) the current directory,
// DPATH and the interpreter's own directory; found ignoring case.
bool FindMessageFile(const char* file, std::string* path) {
    char found[PlatformLimits::PathBuffer];
    char slashed[PlatformLimits::PathBuffer];
    // A name that SlashedName refuses counts as not found, so FindMessage may still answer from
    // the built-in messages if it is the system file's.
    if (!SlashedName(file, slashed)) return false;
    if (ResolvePathIgnoringCase(slashed, found, sizeof found)) {
        *path = found;
        return true;
    }
    // A name that holds a directory is tried only as given; the places below are for bare names.
    if (strchr(slashed, '/') != nullptr) return false;
    std::string places = getenv("DPATH") != nullptr ? getenv("DPATH") : "";
    // The program's directory goes to the end of the list, so DPATH comes before it. From
    // /opt/x/run the part before the last slash, /opt/x, is added.
    std::string home = ExecutablePath();
    size_t slash = home.rfind('/');
    if (slash != std::string::npos) {
        places.push_back(';');
        places.append(home, 0, slash);
    }
    for (size_t at = 0; at < places.size();) {
        // Both ';' and ':' part the directories, so "/a;/b:/c" gives /a, /b and /c in that order,
        // and the first one that has the file wins.
        size_t n = places.find_first_of(";:", at);
        std::string directory = places.substr(at, n == std::string::npos ? std::string::npos : n - at);
        at = n == std::string::npos ? places.size() : n + 1;
        // An empty entry comes from an unset DPATH or from two separators in a row. Without this
        // line its candidate would be "/" and the name, which looks in the root directory.
        if (directory.empty()) continue;
        std::string candidate = directory + "/" + slashed;
        if (ResolvePathIgnoringCase(candidate.c_str(), found, sizeof found)) {
            *path = found;
            return true;
        }
    }
    return false;
}

// Compares only what follows the last '/', '\' or ':', ignoring case, so C:\OS2\oso001.msg counts
// as the system's file whatever its directory.
bool IsSystemFile(const char* file) {
    const char* name = file;
    for (const char* p = file; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
    return strcasecmp(name, SystemFileName) == 0;
}

// Leaves *out untouched when the number is not in the table.
APIRET SystemMessageOf(ULONG number, FoundMessage* out) {
    for (const SystemMessage& m : SystemMessages) {
        if (m.number == number) {
            out->type = 'E';
            // The line end matters beyond its looks: DosTrueGetMessage puts its details in front
            // of these last two bytes.
            out->text = std::string(m.text) + "\r\n";
            strcpy(out->component, "SYS");
            return NO_ERROR;
        }
    }
    return ERROR_MR_MID_NOT_FOUND;
}

APIRET FindMessage(PCSZ file, ULONG number, FoundMessage* out) {
    std::string path;
    // A file that is found decides the answer, even one named OSO001.MSG: if it cannot be read, is
    // malformed or lacks the number, that error is returned and the built-in table is not asked.
    // The table serves only when the search finds nothing.
    if (FindMessageFile(file, &path)) {
        std::vector<char> bytes;
        if (!ReadWholeFile(path.c_str(), &bytes)) return ERROR_MR_UN_ACC_MSGF;
        return MessageOfFile(bytes, number, out);
    }
    if (IsSystemFile(file)) return SystemMessageOf(number, out);
    return ERROR_MR_UN_ACC_MSGF;
}

// The text of a message with its prefix, if its type has one.
std::string Presented(const FoundMessage& m, ULONG number) {
    if (m.type != 'E' && m.type != 'W') return m.text;
    char prefix[32];
    // %04u sets a least width, not a limit: component SYS with number 2 gives "SYS0002: ", with
    // 12345 "SYS12345: ". The longest prefix, with ten digits, takes 16 bytes with its zero.
    snprintf(prefix, sizeof prefix, "%s%04u: ", m.component, static_cast<unsigned>(number));
    return prefix + m.text;
}

// Substitutes the inserts; returns what it made (untruncated).
std::string Inserted(PCHAR* inserts, ULONG insertCount, const char* message, ULONG length) {
    std::string out;
    out.reserve(length);
    // Goes by length, not by a zero byte, as the message need not have one. Insert strings are
    // added whole and not scanned again, so a %2 inside an insert stays as it is.
    for (ULONG k = 0; k < length; ++k) {
        char c = message[k];
        // k + 1 < length keeps the look at the digit inside the message, so a '%' as the last byte
        // is copied. Only one digit is read: %12 is insert 1 followed by the character 2.
        if (c == '%' && k + 1 < length && message[k + 1] >= '0' && message[k + 1] <= '9') {
            ULONG n = static_cast<ULONG>(message[k + 1] - '0');
            if (n == 0) {
                // Steps over the digit, while the loop steps over the '%'.
                ++k;
                continue;
            }
            // With no such insert, or a null one, control falls to the plain copy: the '%' is
            // added now and its digit in the next turn. With the single insert "A", "Copy %1 to
            // %2%0" becomes "Copy A to %2".
            if (n <= insertCount && inserts[n - 1] != nullptr) {
                out += inserts[n - 1];
                ++k;
                continue;
            }
        }
        out += c;
    }
    return out;
}

APIRET Deliver(const std::string& text, PCHAR buffer, ULONG size, PULONG length) {
    // The smaller of the two lengths, so the copy stays within the buffer. A text of 14 bytes with
    // size 10 gives 10 bytes, *length 10 and ERROR_MR_MSG_TOO_LONG; a text of exactly 10 gives
    // NO_ERROR. No zero byte is added.
    ULONG n = text.size() < size ? static_cast<ULONG>(text.size()) : size;
    memcpy(buffer, text.data(), n);
    *length = n;
    return text.size() > size ? ERROR_MR_MSG_TOO_LONG : NO_ERROR;
}

}  // namespace

APIRET DosInsertMessage(PCHAR* inserts, ULONG insertCount, PCSZ message, ULONG messageLength, PCHAR buffer,
                        ULONG size, PULONG length) {
    // A null insert table is allowed with a count of 0, because Inserted looks into the table only
    // for numbers up to the count.
    if (message == nullptr || buffer == nullptr || length == nullptr || (inserts == nullptr && insertCount != 0))
        return ERROR_INVALID_PARAMETER;
    if (insertCount > MaxInsertStrings) return ERROR_MR_INV_IVCOUNT;
    return Deliver(Inserted(inserts, insertCount, message, messageLength), buffer, size, length);
}

APIRET DosTrueGetMessage(const void* boundMessages, PCHAR* inserts, ULONG insertCount, PCHAR buffer, ULONG size,
                         ULONG number, PCSZ file, PULONG length) {
    (void)boundMessages;  // a program's bound messages: a script has none
    if (buffer == nullptr || length == nullptr || file == nullptr || (inserts == nullptr && insertCount != 0))
        return ERROR_INVALID_PARAMETER;
    if (insertCount > MaxInsertStrings) return ERROR_MR_INV_IVCOUNT;
    // Filled only when FindMessage gives NO_ERROR; the failure branch below does not use it.
    FoundMessage m;
    APIRET rc = FindMessage(file, number, &m);
    if (rc != NO_ERROR) {
        // What went wrong, as the system's own message with the number and the file put in.
        FoundMessage failure;
        // The result needs no test: FindMessage fails only with 317, 318 or 319, and the table has
        // a text for each.
        SystemMessageOf(rc, &failure);
        char asked[16];
        snprintf(asked, sizeof asked, "%04u", static_cast<unsigned>(number));
        std::string text = Presented(failure, rc);
        // Goes in before the closing line end. Asking app.msg for a missing message 5 gives
        // "SYS0317: The message cannot be found in the message file. (message 0005, file app.msg)"
        // and the line end. The caller's inserts are not put into this text.
        text.insert(text.size() - 2, std::string(" (message ") + asked + ", file " + file + ")");
        // The code of Deliver is dropped on purpose of the return below: the caller learns why the
        // message was not had, even if the text was cut to size.
        Deliver(text, buffer, size, length);
        return rc;
    }
    // The prefix is put on before the inserts and the cut, so its characters count towards size
    // and *length.
    std::string text = Presented(m, number);
    return Deliver(Inserted(inserts, insertCount, text.data(), static_cast<ULONG>(text.size())), buffer, size, length);
}

APIRET DosPutMessage(HFILE handle, ULONG length, PCHAR message) {
    if (message == nullptr && length != 0) return ERROR_INVALID_PARAMETER;
    // DosWrite needs a place for its count. DosPutMessage has no argument to hand it on, so the
    // caller gets only the code.
    ULONG written = 0;
    return DosWrite(handle, message, length, &written);
}
