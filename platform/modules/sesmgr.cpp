// platform/modules/sesmgr.cpp — SESMGR, the session manager's module: its entries and their table
// (owntables.h tells how to add one).
#include "platform/modules/owntables.h"

#include <cstring>

#include "platform/memory/access.h"
#include "platform/process/session.h"

namespace {

// The record as long as it says it is (what the layer reads of it), then what its pointers that
// the call follows name: the program, its argument text, its environment block.
APIRET CheckStartData(const STARTDATA* data) {
    if (data == nullptr) return NO_ERROR;
    USHORT told;  // the record may lie at any address: read as bytes
    if (APIRET rc = CheckArgumentRead(data, sizeof told)) return rc;
    memcpy(&told, data, sizeof told);
    STARTDATA given = {};
    ULONG length = told < sizeof given ? told : sizeof given;
    if (APIRET rc = CheckArgumentRead(data, length)) return rc;
    memcpy(&given, data, length);
    if (APIRET rc = CheckArgumentString(given.PgmName)) return rc;
    if (APIRET rc = CheckArgumentString(reinterpret_cast<PCSZ>(given.PgmInputs))) return rc;
    return CheckArgumentStrings(reinterpret_cast<PCSZ>(given.Environment));
}

}  // namespace

extern "C" {
OS2ENTRY Dos32StartSession(const STARTDATA* data, PULONG session, PPID pid) {
    if (APIRET rc = CheckStartData(data)) return rc;
    if (APIRET rc = CheckArgumentWrite(session, sizeof *session)) return rc;
    if (APIRET rc = CheckArgumentWrite(pid, sizeof *pid)) return rc;
    CallerValue alignedSession(session);
    CallerValue alignedPid(pid);
    return DosStartSession(data, alignedSession, alignedPid);
}
}

namespace {

constexpr OwnEntry Rows[] = {
    {37, "DosStartSession", 32, EntryAddress<Dos32StartSession>},  // no termination queues
};
static_assert(OwnTables::FirstBadRow("SESMGR", Rows) == std::size(Rows),
              "a SESMGR row (the first number of the note, from 0) is not a line of ordinals.tsv, or repeats an ordinal or a name");

}  // namespace

std::span<const OwnEntry> SesmgrEntries() { return Rows; }
