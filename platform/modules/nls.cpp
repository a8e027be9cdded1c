// platform/modules/nls.cpp — NLS, national language support: its entries and their table (owntables.h
// tells how to add one), over platform/nls/nls.h.
#include "platform/modules/owntables.h"

#include "platform/memory/access.h"
#include "platform/nls/nls.h"

extern "C" {
// Serves four national language calls to programs that reach them by ordinal or name. Each entry
// checks the caller's pointers in argument order, returns the first failure, and only then wraps
// the fixed-size arguments in CallerValue and calls the layer. The table at the end lists the
// entries for the module lookup.
OS2ENTRY Dos32QueryCtryInfo(ULONG size, const COUNTRYCODE* which, COUNTRYINFO* info, PULONG written) {
    if (APIRET rc = CheckArgumentRead(which, sizeof(COUNTRYCODE))) return rc;
    // Checked for the caller's `size`, not sizeof(COUNTRYINFO), so a shorter buffer is accepted
    // here.
    if (APIRET rc = CheckArgumentWrite(info, size)) return rc;
    if (APIRET rc = CheckArgumentWrite(written, sizeof *written)) return rc;
    CallerValue alignedWhich(which);
    CallerValue alignedWritten(written);
    return DosQueryCtryInfo(size, alignedWhich, info, alignedWritten);
}
OS2ENTRY Dos32QueryDBCSEnv(ULONG size, const COUNTRYCODE* which, PCHAR ranges) {
    if (APIRET rc = CheckArgumentRead(which, sizeof(COUNTRYCODE))) return rc;
    if (APIRET rc = CheckArgumentWrite(ranges, size)) return rc;
    CallerValue alignedWhich(which);
    return DosQueryDBCSEnv(size, alignedWhich, ranges);
}
OS2ENTRY Dos32MapCase(ULONG size, const COUNTRYCODE* which, PCHAR text) {
    if (APIRET rc = CheckArgumentRead(which, sizeof(COUNTRYCODE))) return rc;
    if (APIRET rc = CheckArgumentWrite(text, size)) return rc;
    CallerValue alignedWhich(which);
    return DosMapCase(size, alignedWhich, text);
}
OS2ENTRY Dos32QueryCollate(ULONG size, const COUNTRYCODE* which, PCHAR table, PULONG written) {
    if (APIRET rc = CheckArgumentRead(which, sizeof(COUNTRYCODE))) return rc;
    // At most 256 bytes are checked: size 100 checks 100, size 1000 checks 256. DosQueryCollate
    // still gets the full size, so it must write no further than that.
    if (APIRET rc = CheckArgumentWrite(table, size < 256 ? size : 256)) return rc;
    if (APIRET rc = CheckArgumentWrite(written, sizeof *written)) return rc;
    CallerValue alignedWhich(which);
    CallerValue alignedWritten(written);
    return DosQueryCollate(size, alignedWhich, table, alignedWritten);
}
}

namespace {

// Row positions fix the stub addresses: a row added here shifts every QUECALLS stub, so programs
// sharing addresses need identical tables.
constexpr OwnEntry Rows[] = {
    {5, "DosQueryCtryInfo", 32, EntryAddress<Dos32QueryCtryInfo>},  // from the locale
    {6, "DosQueryDBCSEnv", 32, EntryAddress<Dos32QueryDBCSEnv>},
    {7, "DosMapCase", 32, EntryAddress<Dos32MapCase>},  // to upper case
    {8, "DosQueryCollate", 32, EntryAddress<Dos32QueryCollate>},
};
// With four good rows the result is 4; a third row repeating an ordinal gives 2.
static_assert(OwnTables::FirstBadRow("NLS", Rows) == std::size(Rows),
              "an NLS row (the first number of the note, from 0) is not a line of ordinals.tsv, or repeats an ordinal or a name");

}  // namespace

std::span<const OwnEntry> NlsEntries() { return Rows; }
