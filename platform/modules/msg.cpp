// platform/modules/msg.cpp — MSG, the message services' module: its entries and their table
// (owntables.h tells how to add one), over platform/nls/messages.h.
#include "platform/modules/owntables.h"

#include "platform/memory/access.h"
#include "platform/nls/messages.h"

namespace {

// The insert strings of a message call: the table of `count` pointers, then each text it names.
// The table may lie at any address: it is read as bytes, into `aligned`, which the call is handed.
APIRET CheckInserts(PCHAR* inserts, ULONG count, PCHAR (&aligned)[MaxInsertStrings], PCHAR** handed) {
    *handed = inserts;
    if (count > MaxInsertStrings || inserts == nullptr) return NO_ERROR;  // the call refuses these itself
    if (APIRET rc = CheckArgumentRead(inserts, count * sizeof(PCHAR))) return rc;
    memcpy(aligned, inserts, count * sizeof(PCHAR));
    for (ULONG k = 0; k < count; ++k)
        if (APIRET rc = CheckArgumentString(aligned[k])) return rc;
    *handed = aligned;
    return NO_ERROR;
}

// What a program's MSGSEG32 header takes: its mark, its flags and the offset of its table.
constexpr ULONG BoundHeaderBytes = 18;

}  // namespace

extern "C" {
// DosGetMessage's stub in a program pushes the address of its bound messages and jumps here.
OS2ENTRY Dos32TrueGetMessage(const void* bound, PCHAR* inserts, ULONG count, PCHAR buffer, ULONG size, ULONG number,
                             PCSZ file, PULONG length) {
    if (APIRET rc = CheckArgumentRead(bound, BoundHeaderBytes)) return rc;
    PCHAR aligned[MaxInsertStrings];
    if (APIRET rc = CheckInserts(inserts, count, aligned, &inserts)) return rc;
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    if (APIRET rc = CheckArgumentString(file)) return rc;
    if (APIRET rc = CheckArgumentWrite(length, sizeof *length)) return rc;
    CallerValue alignedLength(length);
    return DosTrueGetMessage(bound, inserts, count, buffer, size, number, file, alignedLength);
}
OS2ENTRY Dos32InsertMessage(PCHAR* inserts, ULONG count, PCSZ message, ULONG messageLength, PCHAR buffer, ULONG size,
                            PULONG length) {
    PCHAR aligned[MaxInsertStrings];
    if (APIRET rc = CheckInserts(inserts, count, aligned, &inserts)) return rc;
    if (APIRET rc = CheckArgumentRead(message, messageLength)) return rc;
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    if (APIRET rc = CheckArgumentWrite(length, sizeof *length)) return rc;
    CallerValue alignedLength(length);
    return DosInsertMessage(inserts, count, message, messageLength, buffer, size, alignedLength);
}
OS2ENTRY Dos32PutMessage(HFILE handle, ULONG length, PCHAR message) {
    if (APIRET rc = CheckArgumentRead(message, length)) return rc;
    return DosPutMessage(handle, length, message);
}
}

namespace {

constexpr OwnEntry Rows[] = {
    {4, "DosInsertMessage", 32, EntryAddress<Dos32InsertMessage>},
    {5, "DosPutMessage", 32, EntryAddress<Dos32PutMessage>},
    {6, "DosTrueGetMessage", 32, EntryAddress<Dos32TrueGetMessage>},  // 8 arguments: the bound messages first
};
static_assert(OwnTables::FirstBadRow("MSG", Rows) == std::size(Rows),
              "a MSG row (the first number of the note, from 0) is not a line of ordinals.tsv, or repeats an ordinal or a name");

}  // namespace

std::span<const OwnEntry> MsgEntries() { return Rows; }
