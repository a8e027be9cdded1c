// values/environment.cpp — environment variables as typed script variables, and the SET file.
// The interpreter's own NAME=value table is published to the C library after every change.
#include "values/environment.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "base/messages.h"
#include "base/stackcheck.h"
#include "platform/process/environ.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "values/value.h"

namespace {

// The environment table: NAME=value strings, ended by a null slot. The entries the process
// started with are the strings of its environment block (DosGetInfoBlocks), which lives as
// long as the process and is never written: they are not copied. Every entry added later is
// owned by the table.
struct EnvironmentTable {
    char** entries;
    int32_t count;
    int32_t capacity;
    int32_t cursor;        // index of the entry returned last by FindEntries / NextEntry
    const char* prefix;    // the name searched for
    size_t prefixLength;
    const char* startBegin;  // the environment block the first entries lie in
    const char* startEnd;
};

struct EnvironmentScope {
    VariableList variables;  // the environment variables the script has referred to
    EnvironmentTable table;
};

// Static storage starts zeroed, so the first growth reallocates from a null pointer, and capacity
// goes from 0 to 16.
EnvironmentScope Scope;

// These end a member name inside an entry. The set includes "=", "." and "[", so ApplyEntry can go
// on from the character where the name stopped.
constexpr const char* OperatorCharacters = "+-<>&|=!*/%^~?:,{};()[].'\"`#";

// Growing the table may move the array, so this has to run after a batch of changes, not before
// it.
void Publish() { PublishEnvironment(Scope.table.entries); }

// Where the name part of an entry ends: the first "=", "." or "[".
size_t NamePartLength(const char* entry) { return strcspn(entry, "=.["); }

// The character after the name must end it: "PATH" matches "PATH=..." and "PATH[0]=..." but not
// "PATHEXT=...". A zero length matches every entry.
bool BelongsTo(const char* entry, const char* name, size_t length) {
    if (length == 0) return true;
    if (CompareIgnoringCase(entry, name, length) != 0) return false;
    char c = entry[length];
    return c == '=' || c == '.' || c == '[';
}

// There is one cursor for the whole table, so only one walk can be under way at a time. After a
// null result the cursor stands at count, and RemoveEntry must not be called.
char* NextEntry() {
    EnvironmentTable& t = Scope.table;
    for (++t.cursor; t.cursor < t.count; ++t.cursor)
        if (BelongsTo(t.entries[t.cursor], t.prefix, t.prefixLength)) return t.entries[t.cursor];
    return nullptr;
}

char* FindEntries(const char* prefix, size_t length) {
    Scope.table.prefix = prefix;
    Scope.table.prefixLength = length;
    // NextEntry steps forward before it looks, so -1 makes it begin with entry 0.
    Scope.table.cursor = -1;
    return NextEntry();
}

// Deletes the entry returned last; the cursor stays so that NextEntry goes on after it.
void RemoveEntry() {
    EnvironmentTable& t = Scope.table;
    char* entry = t.entries[t.cursor];
    if (entry < t.startBegin || entry >= t.startEnd) free(entry);
    memmove(&t.entries[t.cursor], &t.entries[t.cursor + 1], sizeof(char*) * static_cast<size_t>(t.count - t.cursor));
    --t.count;
    --t.cursor;
}

// Appends without looking for an entry of the same name, so the caller removes old ones first. The
// whole name part is put in upper case, member names included; the value is copied unchanged.
void AddEntry(const char* name, size_t nameLength, const char* text) {
    EnvironmentTable& t = Scope.table;
    // Leaves room for the new entry and the null slot: with count 15 and capacity 16 the table
    // grows to 48.
    if (t.count + 1 >= t.capacity) {
        t.capacity = t.capacity * 2 + 16;
        t.entries = static_cast<char**>(CheckedRealloc(t.entries, sizeof(char*) * static_cast<size_t>(t.capacity)));
    }
    size_t textLength = strlen(text);
    // The two extra bytes are for "=" and the terminating zero.
    char* entry = static_cast<char*>(CheckedAlloc(nameLength + textLength + 2));
    for (size_t i = 0; i < nameLength; ++i) entry[i] = static_cast<char>(toupper(static_cast<unsigned char>(name[i])));
    entry[nameLength] = '=';
    memcpy(entry + nameLength + 1, text, textLength + 1);
    t.entries[t.count++] = entry;
    t.entries[t.count] = nullptr;
}

// ---- Reading an entry into a variable ------------------------------------------------------

[[noreturn]] void BadEntry(const char* entry) { ReportError(118, entry); }

// Consumes one step of the path and calls itself for the remainder. For "A[2].X=5" the first call
// selects element 2, the second member X, and the third stores 5. The full entry is passed along
// only for the error message.
void ApplyEntry(Variable* v, const char* rest, const char* entry) {
    if (*rest == '=') {
        const char* value = rest + 1;
        // The literal must use up the whole text: "12" becomes an integer, while "12 apples" or an
        // empty value is refused and stored below as a string. A refused literal leaves v
        // unchanged.
        if (ParseLiteral(v, value, true, nullptr)) return;
        size_t n = strlen(value);
        PrepareType(v, TypeCode::Byte, 1);
        MarkString(v->block);
        StoreElements(v, value, 0, static_cast<int32_t>(n + 1));
        return;
    }
    if (*rest == '.') {
        const char* member = rest + 1;
        // Member names cannot be empty or begin with a digit.
        if (*member == '\0' || isdigit(static_cast<unsigned char>(*member))) BadEntry(entry);
        size_t length = strcspn(member, OperatorCharacters);
        if (length == 0) BadEntry(entry);
        // A scalar that is already a struct is kept, so that "A.X=1" followed by "A.Y=2" fills two
        // members of the same struct. Anything else defined is prepared afresh as a struct.
        if (!IsDefined(v, false) && IsScalar(v))
            SetType(v->block, TypeCode::Struct);
        else if (!(IsScalar(v) && TypeOf(v) == TypeCode::Struct))
            PrepareType(v, TypeCode::Struct, 0);
        // The name is not zero-terminated inside the entry, so the lookup gets a temporary copy.
        char* name = CopyString(member, length);
        Variable* m = FindMember(MembersOf(v), name, true, TypeCode::Unknown, 0);
        free(name);
        ApplyEntry(m, member + length, entry);
        return;
    }
    if (*rest == '[') {
        const char* digits = rest + 1;
        // ParseInteger would accept leading blanks or a sign; this test refuses "[ 1]" and "[-1]".
        if (!isdigit(static_cast<unsigned char>(*digits))) BadEntry(entry);
        const char* end = nullptr;
        // Radix 10 makes "[010]" mean ten, not eight, and stops "[0x1]" at the "x", which the next
        // test rejects.
        int32_t index = ParseInteger(digits, &end, 10);
        if (*end != ']') BadEntry(entry);
        Variable* element = MakeReference(nullptr, nullptr, v, index, true);
        ApplyEntry(element, end + 1, entry);
        // The reference only served to reach the element, so it is released once the rest of the
        // entry has been applied.
        DestroyVariable(element, true);
        return;
    }
    BadEntry(entry);
}

// Applies the matching entries in table order, so a later one acts on what earlier ones stored.
// The variable joins the scope even when nothing matched; later lookups then find it without
// another scan.
Variable* ImportEnvironmentVariable(const char* name) {
    Variable* v = CreateVariable(nullptr, name, TypeCode::Unknown, 0);
    size_t length = strlen(name);
    for (char* entry = FindEntries(name, length); entry != nullptr; entry = NextEntry())
        ApplyEntry(v, entry + length, entry);
    AppendVariable(&Scope.variables, v);
    return v;
}

// ---- Writing a variable back as entries -----------------------------------------------------

// A growable text for building entry values.
struct Text {
    // Null until the first append. Whoever declares a Text frees this pointer.
    char* data;
    size_t length;
    size_t capacity;
};

void Append(Text* t, const char* s, size_t n) {
    // Room for the terminating zero is always counted. Even appending an empty string to a fresh
    // Text therefore allocates and leaves a valid "".
    if (t->length + n + 1 > t->capacity) {
        t->capacity = (t->length + n + 1) * 2;
        t->data = static_cast<char*>(CheckedRealloc(t->data, t->capacity));
    }
    // The source must not lie inside this same text, because the reallocation above may have moved
    // it.
    memcpy(t->data + t->length, s, n);
    t->length += n;
    t->data[t->length] = '\0';
}

void AppendText(Text* t, const char* s) { Append(t, s, strlen(s)); }

// The escapes shared by the quoted forms: control bytes, the backslash, 255 and the quote.
void AppendEscaped(Text* t, const uint8_t* bytes, size_t n, char quote) {
    static const char Letters[] = "abtnvfr";  // 7 .. 13
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        // Bytes 128 to 254 pass through unescaped. The quote has no letter form and is written in
        // octal: a double quote, byte 34, becomes \42.
        if (b >= 32 && b != '\\' && b != 255 && b != static_cast<uint8_t>(quote)) {
            char c = static_cast<char>(b);
            Append(t, &c, 1);
            continue;
        }
        char buffer[8];
        if (b == '\\') {
            snprintf(buffer, sizeof buffer, "\\\\");
        } else if (b >= 7 && b <= 13) {
            snprintf(buffer, sizeof buffer, "\\%c", Letters[b - 7]);
        } else {
            // ParseQuoted takes up to three octal digits. Byte 1 followed by the character 2 would
            // read back from \12 as byte 10, so it is written as \0012.
            bool digitFollows = i + 1 < n && isdigit(bytes[i + 1]);
            snprintf(buffer, sizeof buffer, digitFollows ? "\\%03o" : "\\%o", b);
        }
        AppendText(t, buffer);
    }
}

void AppendNumber(Text* t, const Variable* element) {
    char buffer[64];
    if (TypeOf(element) == TypeCode::Float)
        snprintf(buffer, sizeof buffer, "%f", static_cast<double>(GetFloat(element)));
    else
        snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(GetInt(element)));
    AppendText(t, buffer);
}

// The text of a value as an entry holds it (empty when there is nothing to write).
void FormatEnvironmentValue(Variable* v, Text* out) {
    int dims = DimensionCount(v);
    TypeCode type = TypeOf(v);
    if ((type == TypeCode::Int || type == TypeCode::Float) && dims == 0) {
        AppendNumber(out, v);
    } else if ((type == TypeCode::Int || type == TypeCode::Float) && dims == 1) {
        int32_t max = GetSpan(v, nullptr);
        // An empty array leaves the text empty, and ExportVariable then adds no entry.
        if (max < 0) return;
        AppendText(out, "{");
        for (int32_t i = 0; i <= max; ++i) {
            Variable* e = MakeReference(nullptr, nullptr, v, i, true);
            AppendNumber(out, e);
            DestroyVariable(e, true);
            AppendText(out, i < max ? "," : "}");
        }
    } else if (type == TypeCode::Byte && dims == 1 && v->block->isString) {
        const char* s = static_cast<const char*>(ValuePointer(v));
        int32_t max = GetSpan(v, nullptr);
        // Stops at the first zero or after the last element, so a string that fills its array
        // without a terminator is not read past its end.
        size_t n = 0;
        while (static_cast<int32_t>(n) <= max && s[n] != '\0') ++n;
        Append(out, s, n);
    } else if (type == TypeCode::Byte && dims == 0) {
        uint8_t b = GetByte(v);
        AppendText(out, "'");
        AppendEscaped(out, &b, 1, '\'');
        AppendText(out, "'");
    } else if (type == TypeCode::Byte && dims == 1) {
        int32_t max = GetSpan(v, nullptr);
        AppendText(out, "'");
        // All max + 1 bytes are written here; a zero becomes an escape and does not end the text.
        if (max >= 0) AppendEscaped(out, static_cast<const uint8_t*>(ValuePointer(v)), static_cast<size_t>(max) + 1, '\'');
        AppendText(out, "'");
    }
}

// The reverse of ApplyEntry: walks arrays and structs down to single values and adds one entry for
// each. The name buffer is shared by all levels, each appending its own index or member, such as
// "A", "A[2]", "A[2].X".
void ExportVariable(Variable* v, Text* name) {
    if (StackExhaustedInValue()) ReportError(67);  // a value nested deeper than the stack goes
    int dims = DimensionCount(v);
    size_t nameLength = name->length;
    if (dims > 0 && IsNull(v)) {
        AddEntry(name->data, nameLength, "0");
    } else if (dims > 1 || (dims == 1 && TypeOf(v) == TypeCode::Struct)) {
        int32_t max = GetSpan(v, nullptr);
        for (int32_t i = 0; i <= max; ++i) {
            Variable* e = MakeReference(nullptr, nullptr, v, i, true);
            // Undefined elements get no entry; the explicit index of the others keeps their
            // positions on import.
            if (IsDefined(e, false)) {
                char index[24];
                snprintf(index, sizeof index, "[%ld]", static_cast<long>(i));
                AppendText(name, index);
                ExportVariable(e, name);
                // Cuts the path back to this level's name so the next element does not extend the
                // previous one's path.
                name->length = nameLength;
                name->data[nameLength] = '\0';
            }
            DestroyVariable(e, true);
        }
    } else if (dims == 0 && TypeOf(v) == TypeCode::Struct) {
        MemberList* list = MembersOf(v);
        const char* memberName = nullptr;
        for (Variable* m = FirstMember(list, &memberName); m != nullptr; m = NextMember(list, m, &memberName)) {
            if (!IsDefined(m, false)) continue;
            AppendText(name, ".");
            AppendText(name, memberName);
            ExportVariable(m, name);
            name->length = nameLength;
            name->data[nameLength] = '\0';
        }
    } else {
        Text value = {nullptr, 0, 0};
        // Makes value.data a valid string even if formatting appends nothing.
        AppendText(&value, "");
        FormatEnvironmentValue(v, &value);
        // A value with empty text, such as an empty string, gets no entry at all.
        if (value.length > 0) AddEntry(name->data, nameLength, value.data);
        free(value.data);
    }
}

// The name in the entry is not zero-terminated, so equal lengths are required before the
// characters are compared.
bool IsScopeName(const char* entry, size_t length, bool definedOnly) {
    for (VariableNode* n = Scope.variables.head; n != nullptr; n = n->next) {
        const char* name = n->variable->name;
        if (strlen(name) == length && CompareIgnoringCase(name, entry, length) == 0)
            return !definedOnly || IsDefined(n->variable, false);
    }
    return false;
}

// One "SET NAME=value" line. A value holding a line break is written as a double-quoted
// literal with escapes, which reads back as the same string: a bare line break would end
// the SET command and make the rest of the value a command of its own.
void WriteSetLine(FILE* file, const char* entry) {
    const char* equals = strchr(entry, '=');
    const char* value = equals != nullptr ? equals + 1 : entry + strlen(entry);
    if (strpbrk(value, "\r\n") == nullptr) {
        fprintf(file, "SET %s\n", entry);
        return;
    }
    Text quoted = {nullptr, 0, 0};
    AppendText(&quoted, "\"");
    AppendEscaped(&quoted, reinterpret_cast<const uint8_t*>(value), strlen(value), '"');
    AppendText(&quoted, "\"");
    // The printed prefix runs through the "=": for a value starting at offset 2, "A=" comes first
    // and the quoted literal follows.
    fprintf(file, "SET %.*s%s\n", static_cast<int>(value - entry), entry, quoted.data);
    free(quoted.data);
}

// The environment block the process started with: NAME=value strings, each ended by a zero,
// and one more zero after the last.
const char* StartEnvironment() {
    PIB* process = nullptr;
    APIRET rc = DosGetInfoBlocks(nullptr, &process);
    if (rc != 0) ReportError(117, static_cast<int>(rc));
    return process->pib_pchenv;
}

}  // namespace

// Only what follows the name is applied; the name itself is not checked against v.
void ReadEnvironmentEntry(Variable* v, const char* entry) { ApplyEntry(v, entry + NamePartLength(entry), entry); }

void CreateEnvironmentScope() {
    InitVariableList(&Scope.variables);
    EnvironmentTable& t = Scope.table;
    const char* start = StartEnvironment();
    int32_t started = 0;
    const char* end = start;
    for (; *end != '\0'; end += strlen(end) + 1) ++started;
    if (t.count + started + 1 >= t.capacity) {
        t.capacity = t.count + started + 16;
        t.entries = static_cast<char**>(CheckedRealloc(t.entries, sizeof(char*) * static_cast<size_t>(t.capacity)));
    }
    for (const char* s = start; *s != '\0'; s += strlen(s) + 1) t.entries[t.count++] = const_cast<char*>(s);
    t.startBegin = start;
    t.startEnd = end;
    t.entries[t.count] = nullptr;
    Publish();
}


// The table is read only once per name. Later calls return the same variable with whatever the
// script has stored in it.
Variable* EnvironmentVariable(const char* name) {
    Variable* v = FindVariable(&Scope.variables, name, strlen(name), nullptr);
    return v != nullptr ? v : ImportEnvironmentVariable(name);
}

void RefreshEnvironmentTable() {
    for (VariableNode* n = Scope.variables.head; n != nullptr; n = n->next) {
        const char* name = n->variable->name;
        // Removes the plain entry together with all member and index entries, so elements that no
        // longer exist do not linger.
        for (char* e = FindEntries(name, strlen(name)); e != nullptr; e = NextEntry()) RemoveEntry();
    }
    for (VariableNode* n = Scope.variables.head; n != nullptr; n = n->next) {
        // The old entries are already gone, so an undefined variable disappears from the
        // environment.
        if (!IsDefined(n->variable, false)) continue;
        Text name = {nullptr, 0, 0};
        AppendText(&name, n->variable->name);
        ExportVariable(n->variable, &name);
        free(name.data);
    }
    Publish();
}

int WriteSetFile(const char* fileName) {
    RefreshEnvironmentTable();
    // Written whole or not at all: a program killed half-way leaves the old file.
    FileReplacement replacement;
    if (!BeginReplacement(&replacement, fileName)) return 0;
    FILE* file = replacement.file;
    // First clears every start entry that belongs to a variable in the scope, defined or not. If
    // the process began with "A[3]=x" and the array has since shrunk, "SET A[3]=" removes the
    // leftover. The current values must come after these lines, or they would be cleared too.
    for (const char* s = StartEnvironment(); *s != '\0'; s += strlen(s) + 1) {
        const char* equals = strchr(s, '=');
        if (equals == nullptr) continue;
        if (IsScopeName(s, NamePartLength(s), false)) fprintf(file, "SET %.*s\n", static_cast<int>(equals - s + 1), s);
    }
    for (int32_t i = 0; i < Scope.table.count; ++i) {
        const char* e = Scope.table.entries[i];
        // Entries the script never referred to are left out of the file.
        if (IsScopeName(e, NamePartLength(e), true)) WriteSetLine(file, e);
    }
    // A write that failed (a full disk) is no success: the file stays as it was.
    return CommitReplacement(&replacement) ? 1 : 0;
}

void WriteSetFileAtExit() {
    const char* name = getenv("TAMRO_ESET");
    if (name == nullptr) return;
    char* copy = DuplicateString(name);  // the refresh may replace the entry holding it
    WriteSetFile(copy);
    free(copy);
}
