// compiler/macros.cpp — the macro table and the directives #include and #define.
// Relies on compiler/source for the readers an include opens, values/ for string copies.
#include "compiler/macros.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "compiler/source.h"
#include "values/value.h"

namespace {

// One macro. The table is a list, newest first, with a hash index over the names (ignoring
// case) so that the tokenizer's lookup of every name costs the same however many constants
// the libraries define.
struct MacroEntry {
    MacroEntry* next;        // older entry
    MacroEntry* previous;    // newer entry (for removal)
    MacroEntry* bucketNext;  // next entry of the same hash bucket
    char* name;              // owned copy
    char* text;              // owned copy
    size_t nameLength;
    uint32_t hash;
    uint32_t serial;         // order of definition (MarkMacros)
};

MacroEntry* MacroTable = nullptr;
MacroEntry** Buckets = nullptr;
uint32_t BucketCount = 0;  // a power of two
uint32_t EntryCount = 0;
uint32_t NextSerial = 0;
uint32_t MarkedCount = 0;  // entries when MarkMacros was called

uint32_t HashName(const char* name, size_t length) { return MacroNameHash(name, length); }

void GrowBuckets() {
    uint32_t count = BucketCount == 0 ? 256 : BucketCount * 2;
    auto** buckets = static_cast<MacroEntry**>(CheckedAlloc(count * sizeof(MacroEntry*)));
    memset(buckets, 0, count * sizeof(MacroEntry*));
    for (MacroEntry* e = MacroTable; e != nullptr; e = e->next) {
        MacroEntry** slot = &buckets[e->hash & (count - 1)];
        e->bucketNext = *slot;
        *slot = e;
    }
    free(Buckets);
    Buckets = buckets;
    BucketCount = count;
}

MacroEntry** FindSlot(const char* name, size_t length, uint32_t hash) {
    if (BucketCount == 0) return nullptr;
    MacroEntry** slot = &Buckets[hash & (BucketCount - 1)];
    while (*slot != nullptr) {
        MacroEntry* e = *slot;
        if (e->hash == hash && e->nameLength == length && CompareIgnoringCase(e->name, name, length) == 0)
            return slot;
        slot = &e->bucketNext;
    }
    return nullptr;
}

void RemoveEntry(MacroEntry** slot) {
    MacroEntry* e = *slot;
    *slot = e->bucketNext;
    if (e->previous != nullptr) e->previous->next = e->next;
    else MacroTable = e->next;
    if (e->next != nullptr) e->next->previous = e->previous;
    free(e->name);
    free(e->text);
    free(e);
    --EntryCount;
}

// The predefined constants: the constant tables of the libraries, in the order they were
// defined, with an index of open addressing over their rows. A name that has an entry in the
// list above is that entry's; otherwise the newest row of the name (a table defined later
// replaces an earlier table's row, as a definition replaces the one before it).
struct PredefinedTable {
    const PredefinedMacro* rows;
    size_t count;
    uint32_t serial;  // order of definition (MarkMacros)
};
PredefinedTable* Tables = nullptr;
size_t TableCount = 0;
size_t TableCapacity = 0;
size_t PredefinedRows = 0;                 // rows of every table
constexpr size_t FirstIndexSlots = 256;    // enough for the libraries' constants as they are
const PredefinedMacro* FirstIndex[FirstIndexSlots] = {};
const PredefinedMacro** Index = FirstIndex;
size_t IndexSlots = FirstIndexSlots;      // a power of two, at least twice the rows

bool SameName(const PredefinedMacro* row, const char* name, size_t length, uint32_t hash) {
    return row->hash == hash && row->length == length && CompareIgnoringCase(row->name, name, length) == 0;
}

const PredefinedMacro** IndexSlot(const char* name, size_t length, uint32_t hash) {
    size_t mask = IndexSlots - 1;
    size_t i = hash & mask;
    while (Index[i] != nullptr && !SameName(Index[i], name, length, hash)) i = (i + 1) & mask;
    return &Index[i];
}

void IndexRows(const PredefinedTable& table) {
    for (size_t k = 0; k < table.count; ++k) {
        const PredefinedMacro* row = &table.rows[k];
        *IndexSlot(row->name, row->length, row->hash) = row;
    }
}

// The index made again over every table, in order; larger when the rows need it.
void RebuildIndex() {
    size_t slots = FirstIndexSlots;
    while (slots < 2 * PredefinedRows) slots *= 2;
    if (Index != FirstIndex) free(Index);
    if (slots == FirstIndexSlots) {
        Index = FirstIndex;
    } else {
        Index = static_cast<const PredefinedMacro**>(CheckedAlloc(slots * sizeof(const PredefinedMacro*)));
    }
    memset(Index, 0, slots * sizeof(const PredefinedMacro*));
    IndexSlots = slots;
    for (size_t t = 0; t < TableCount; ++t) IndexRows(Tables[t]);
}

const char* FindPredefined(const char* name, size_t length, uint32_t hash) {
    if (PredefinedRows == 0) return nullptr;
    const PredefinedMacro* row = *IndexSlot(name, length, hash);
    return row != nullptr ? row->Text() : nullptr;
}

// Drops the tables defined since serial `mark` (all of them for 0).
void ForgetTablesSince(uint32_t mark) {
    size_t kept = TableCount;
    while (kept > 0 && Tables[kept - 1].serial >= mark) --kept;
    if (kept == TableCount) return;
    TableCount = kept;
    PredefinedRows = 0;
    for (size_t t = 0; t < TableCount; ++t) PredefinedRows += Tables[t].count;
    RebuildIndex();
}

// The fields of the include being read; a global, so that they stay reachable when one of
// the include's messages ends the program.
char* IncludeFields[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// #define NAME text: the rest of the line, comments taken out.
void DefineDirective(SourceReader* reader) {
    const char* start = reader->position;
    size_t length = strlen(start);
    char* definition = static_cast<char*>(CheckedAlloc(length + 1));
    size_t n = 0;
    size_t i = 0;
    while (i < length) {
        if (start[i] == '/' && start[i + 1] == '/') break;
        if (start[i] == '/' && start[i + 1] == '*') {
            const char* close = strstr(start + i + 2, "*/");
            if (close == nullptr) break;  // the comment goes on: the tokenizer opens it
            definition[n++] = ' ';
            i = static_cast<size_t>(close - start) + 2;
            continue;
        }
        definition[n++] = start[i++];
    }
    reader->position = const_cast<char*>(start) + i;

    size_t first = 0;
    while (first < n && IsWhiteSpace(definition[first])) ++first;
    while (n > first && IsWhiteSpace(definition[n - 1])) --n;
    if (first < n) {
        size_t nameEnd = first;
        while (nameEnd < n && !IsWhiteSpace(definition[nameEnd])) ++nameEnd;
        size_t textStart = nameEnd;
        while (textStart < n && IsWhiteSpace(definition[textStart])) ++textStart;
        if (textStart < n)
            DefineMacro(definition + first, nameEnd - first, definition + textStart, n - textStart);
        else
            DefineMacro(definition + first, nameEnd - first, " ", 1);  // the name vanishes
    }
    free(definition);
}

// #include <name,extension,prefix,start marker,end marker> (or between quotes).
void IncludeDirective(SourceReader* reader) {
    const char* p = reader->position;
    char opening = *p;
    if (opening != '<' && opening != '"' && opening != '\'') ReportError(55);
    char closing = opening == '<' ? '>' : opening;
    const char* end = strchr(p + 1, closing);
    if (end == nullptr) ReportError(56, closing);

    // Up to five comma-separated fields, taken as written; empty ones stay absent.
    char** fields = IncludeFields;
    const char* s = p + 1;
    for (int k = 0; k < 5; ++k) {
        const char* comma = static_cast<const char*>(memchr(s, ',', static_cast<size_t>(end - s)));
        const char* fieldEnd = comma != nullptr ? comma : end;
        if (fieldEnd > s) fields[k] = CopyString(s, static_cast<size_t>(fieldEnd - s));
        if (comma == nullptr) {
            s = end;
            break;
        }
        s = comma + 1;
    }
    if (s < end) ReportError(57);
    if (fields[0] == nullptr) ReportError(54, "");  // no file to open
    // A file that includes itself (or a ring of them) would go on until nothing can be opened.
    int depth = 0;
    for (const SourceReader* r = reader; r != nullptr; r = r->parent) depth += r->file != nullptr;
    if (depth > Limits::IncludeNesting) ReportError(120, Limits::IncludeNesting, fields[0]);
    reader->position = const_cast<char*>(end) + 1;

    auto* included = static_cast<SourceReader*>(CheckedAlloc(sizeof(SourceReader)));
    CurrentReader = included;  // current (and reachable) before message 54 can end the program
    OpenSourceFile(included, reader, fields[0], fields[1], nullptr);
    SetMarkers(included, fields[2], fields[3], fields[4]);
    for (int k = 0; k < 5; ++k) {
        free(fields[k]);
        fields[k] = nullptr;
    }
    if (!ReadSourceLine(included)) {
        included->text[0] = '\0';
        included->position = included->text;
    }
}

using DirectiveRoutine = void (*)(SourceReader* reader);
struct DirectiveRow {
    const char* name;  // compared ignoring case, whole length
    DirectiveRoutine routine;
};

constexpr DirectiveRow DirectiveTable[] = {
    {"include", IncludeDirective},  // reads another file in place of the line
    {"define", DefineDirective},    // adds a text macro
    {nullptr, nullptr},
};

}  // namespace

void DefineMacro(const char* name, size_t nameLength, const char* text, size_t textLength) {
    uint32_t hash = HashName(name, nameLength);
    if (MacroEntry** slot = FindSlot(name, nameLength, hash)) RemoveEntry(slot);
    if (EntryCount >= BucketCount) GrowBuckets();
    auto* e = static_cast<MacroEntry*>(CheckedAlloc(sizeof(MacroEntry)));
    e->name = CopyString(name, nameLength);
    e->text = CopyString(text, textLength);
    e->nameLength = nameLength;
    e->hash = hash;
    e->serial = NextSerial++;
    e->previous = nullptr;
    e->next = MacroTable;
    if (MacroTable != nullptr) MacroTable->previous = e;
    MacroTable = e;
    MacroEntry** bucket = &Buckets[hash & (BucketCount - 1)];
    e->bucketNext = *bucket;
    *bucket = e;
    ++EntryCount;
}

void DefinePredefinedMacros(const PredefinedMacro* rows, size_t count) {
    // A row replaces a macro of its name that was defined before it.
    if (EntryCount > 0) {
        for (size_t k = 0; k < count; ++k)
            if (MacroEntry** slot = FindSlot(rows[k].name, rows[k].length, rows[k].hash)) RemoveEntry(slot);
    }
    if (TableCount == TableCapacity) {
        TableCapacity = TableCapacity == 0 ? 8 : TableCapacity * 2;
        Tables = static_cast<PredefinedTable*>(CheckedRealloc(Tables, TableCapacity * sizeof(PredefinedTable)));
    }
    Tables[TableCount++] = PredefinedTable{rows, count, NextSerial++};
    PredefinedRows += count;
    if (2 * PredefinedRows > IndexSlots) RebuildIndex();
    else IndexRows(Tables[TableCount - 1]);
}

void DefineTextConstant(const char* name, const char* text) {
    DefineMacro(name, strlen(name), text, strlen(text));
}

void DefineIntegerConstant(const char* name, int32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%d", static_cast<int>(value));
    DefineTextConstant(name, text);
}

uint32_t MarkMacros() {
    MarkedCount = EntryCount;
    return NextSerial;
}

bool ForgetMacrosSince(uint32_t mark) {
    // The newest entries are at the head of the list.
    while (MacroTable != nullptr && MacroTable->serial >= mark)
        RemoveEntry(FindSlot(MacroTable->name, MacroTable->nameLength, MacroTable->hash));
    ForgetTablesSince(mark);
    return EntryCount == MarkedCount;
}

void ForgetMacros() {
    while (MacroTable != nullptr) {
        MacroEntry* e = MacroTable;
        MacroEntry** slot = FindSlot(e->name, e->nameLength, e->hash);
        RemoveEntry(slot);
    }
    ForgetTablesSince(0);
    for (char*& field : IncludeFields) {
        free(field);
        field = nullptr;
    }
}

const char* FindMacro(const char* name, size_t nameLength) {
    uint32_t hash = HashName(name, nameLength);
    MacroEntry** slot = FindSlot(name, nameLength, hash);
    return slot != nullptr ? (*slot)->text : FindPredefined(name, nameLength, hash);
}

void DispatchDirective(SourceReader* reader) {
    char* hash = reader->position;
    char* name = hash + 1;
    char* p = name;
    while (*p != '\0' && !IsBlank(*p)) ++p;
    size_t length = static_cast<size_t>(p - name);
    const DirectiveRow* row = nullptr;
    if (length > 0 && *p != '\0') {
        for (const DirectiveRow* r = DirectiveTable; r->name != nullptr; ++r)
            if (strlen(r->name) == length && CompareIgnoringCase(r->name, name, length) == 0) row = r;
    }
    if (row == nullptr) ReportError(14, hash);
    while (IsBlank(*p)) ++p;
    reader->position = p;
    row->routine(reader);
}
