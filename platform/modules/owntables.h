// platform/modules/owntables.h — what a file of one own module needs: the row of an entry table,
// the entry convention, and the check that holds every row to OS/2's list of ordinals.
//
// Each own module has one file (doscalls.cpp, sesmgr.cpp, msg.cpp, nls.cpp, quecalls.cpp) with
// its entries and one constant table of rows {ordinal, name, bit size, routine}. To serve one
// more call:
//   1. write its entry in the module's file: a 32-bit entry is
//          OS2ENTRY Dos32Name(...) { return DosName(...); }
//      taking and returning what OS/2's 32-bit call does (inside extern "C"), over the layer's
//      function of that name; a 16-bit entry is far code of its own (doscalls16.cpp). Before it
//      calls the layer, the entry checks every pointer it is handed, as platform/memory/access.h
//      says (ERROR_INVALID_ADDRESS for memory that is not the process's, never a fault):
//          OS2ENTRY Dos32Name(PCSZ name, PULONG out) {
//              if (APIRET rc = CheckArgumentString(name)) return rc;
//              if (APIRET rc = CheckArgumentWrite(out, sizeof *out)) return rc;
//              return DosName(name, out);
//          }
//   2. add its row: {ordinal, "DosName", 32, EntryAddress<Dos32Name>}, or for a 16-bit entry
//      {ordinal, "DosName", 16, the function that loads it and gives its address}.
// The table's static_assert refuses a row whose name, module, ordinal and bit size are not one
// line of ordinals.tsv, and a second row with the same ordinal or name.
#pragma once
#include <cstddef>
#include <span>

#include "platform/modules/ownmodules.h"
#include "platform/os2.h"

// OS/2's 32-bit convention is the i386 C convention, with one difference kept here: OS/2
// promises a 4-byte aligned stack only, while the functions behind the entries may have been
// compiled for 16 bytes; force_align_arg_pointer realigns on entry.
#define OS2ENTRY [[gnu::force_align_arg_pointer]] APIRET

// The address of an entry as a PFN; through void (*)(), the type that stands for any function.
template <auto Entry>
PFN EntryAddress() {
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(Entry));
}

// The tables of the own modules, one in each module's file, in no particular order of rows.
std::span<const OwnEntry> DoscallsEntries();
std::span<const OwnEntry> SesmgrEntries();
std::span<const OwnEntry> MsgEntries();
std::span<const OwnEntry> NlsEntries();
std::span<const OwnEntry> QuecallsEntries();

namespace OwnTables {

// One line of ordinals.tsv: an entry of OS/2's modules with its ordinal and bit size.
struct KnownOrdinal {
    const char* name;
    const char* module;
    ULONG ordinal;
    ULONG bits;
};

inline constexpr KnownOrdinal Known[] = {
#include "platform/modules/ordinals.inc"
};
inline constexpr size_t KnownCount = std::size(Known);

constexpr bool Same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// Whether a row is a line of the list: the same name, module, ordinal and bit size.
constexpr bool IsKnown(const char* module, const OwnEntry& row) {
    for (const KnownOrdinal& k : Known)
        if (k.ordinal == row.ordinal && k.bits == row.bits && Same(k.module, module) && Same(k.name, row.name))
            return true;
    return false;
}

// The index of the first row of `module`'s table that breaks a rule, N when none does: every
// row is a line of the list (so its ordinal is not 0, which asks for a lookup by name, and its
// bit size 16 or 32), and no two rows share an ordinal or a name. Checked as
// static_assert(OwnTables::FirstBadRow("MODULE", Rows) == std::size(Rows)), so that the
// compiler's note names the row.
template <size_t N>
consteval size_t FirstBadRow(const char* module, const OwnEntry (&rows)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (!IsKnown(module, rows[i])) return i;
        for (size_t j = 0; j < i; ++j)
            if (rows[i].ordinal == rows[j].ordinal || Same(rows[i].name, rows[j].name)) return i;
    }
    return N;
}

}  // namespace OwnTables
