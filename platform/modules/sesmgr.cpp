// platform/modules/sesmgr.cpp — SESMGR, the session manager's module: its entries and their table
// (owntables.h tells how to add one).
#include "platform/modules/owntables.h"

#include "platform/process/session.h"

extern "C" {
OS2ENTRY Dos32StartSession(const STARTDATA* data, PULONG session, PPID pid) {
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
