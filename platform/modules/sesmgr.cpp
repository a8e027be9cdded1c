// platform/modules/sesmgr.cpp — SESMGR, the session manager's module: its entries and their table
// (owntables.h tells how to add one).
#include "platform/modules/owntables.h"

#include <cstring>

#include "platform/modules/entrychecks.h"
#include "platform/process/session.h"

namespace {

// The record and the texts it names, as far as its Length says it goes.
bool StartDataReadable(const STARTDATA* data) {
    if (data == nullptr) return true;
    if (!Readable(data, sizeof data->Length)) return false;
    ULONG length = data->Length < sizeof(STARTDATA) ? data->Length : sizeof(STARTDATA);
    if (!Readable(data, length)) return false;
    STARTDATA given = {};
    memcpy(&given, data, length);
    return ReadableText(given.PgmName) && ReadableText(reinterpret_cast<const char*>(given.PgmInputs)) &&
           ReadableTextBlock(reinterpret_cast<const char*>(given.Environment));
}

}  // namespace

extern "C" {
OS2ENTRY Dos32StartSession(const STARTDATA* data, PULONG session, PPID pid) {
    if (!StartDataReadable(data) || !WritableWord(session) || !WritableWord(pid)) return ERROR_INVALID_ADDRESS;
    return DosStartSession(data, session, pid);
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
