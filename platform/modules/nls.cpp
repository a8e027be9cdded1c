// platform/modules/nls.cpp — NLS, national language support: its entries and their table (owntables.h tells
// how to add one). It serves no entry yet: a DosLoadModule of it succeeds, every lookup in it
// fails. The first row turns the empty table below into
//     constexpr OwnEntry Rows[] = { {ordinal, "DosName", 32, EntryAddress<Dos32Name>}, };
//     static_assert(OwnTables::FirstBadRow("NLS", Rows) == std::size(Rows), "...");
// and the function returns Rows.
#include "platform/modules/owntables.h"

std::span<const OwnEntry> NlsEntries() { return {}; }
