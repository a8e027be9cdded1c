// clib/string.cpp — the string and memory built-ins over growing byte arrays.
// Destinations grow to hold what is written; pointer results are views on the same block.
#include <cstring>

#include "builtins/blob.h"
#include "builtins/builtin.h"
#include "clib/arguments.h"
#include "base/messages.h"

namespace {

inline uint8_t UpperAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }
inline uint8_t LowerAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

inline int32_t Smaller(int32_t a, int32_t b) { return a < b ? a : b; }

// Text lengths fit the 32-bit element indices of the block they lie in.
inline int32_t TextLength(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

struct ByteArrayPair {
    Variable* first;
    Variable* second;
    char* text1;
    char* text2;
};

// Arguments 1 and 2 as byte arrays; with mark set both are marked as strings. Marking the
// second cannot move the first's text: a block it reaches is already terminated.
ByteArrayPair GetTwoByteArrays(bool mark) {
    Variable* first = GetParameter(0, Requirement::ByteArray);
    Variable* second = GetParameter(1, Requirement::ByteArray);
    if (!mark) return {first, second, StringText(first), StringText(second)};
    char* text1 = MarkText(first);
    return {first, second, text1, MarkText(second)};
}

// Stores n bytes of source (from its view index 0) at target index start. The target grows
// first and the source address is taken afterwards, so a shared block is copied correctly;
// overlapping ranges are copied as by memmove.
void CopyIntoArray(Variable* target, int32_t start, int32_t n, Variable* source) {
    if (n <= 0) return;
    DataBlock* block;
    uint8_t* to = GrowView(target, start, n, &block);
    std::memmove(to, ElementPointer(source, 0), static_cast<size_t>(n));
    if (block->isString) EnsureTerminator(block);
}

// A view on searched at the found byte, or the integer 0 when nothing was found.
void SetPositionResult(Variable* searched, const void* found, const void* base) {
    if (found == nullptr) {
        SetIntegerResult(0);
        return;
    }
    auto delta = static_cast<int32_t>(static_cast<const uint8_t*>(found) - static_cast<const uint8_t*>(base));
    SetResult(MakeReference(nullptr, nullptr, searched, delta, false), ResultMode::Temporary);
}

// An explicit count (argument index), limited to what the array holds from its view start.
int32_t LimitedCount(int32_t index, int32_t available) {
    return Smaller(GetInt(GetParameter(index, Requirement::Numeric)), available);
}

// strcpy (dest, src), strncpy (dest, src, n): copies at most count - 1 characters and
// always terminates at count - 1; bytes behind that stay as they were.
void StringStrcpy() {
    Variable* source = GetParameter(1, Requirement::ByteString);
    bool counted = ArgumentCount() == 3;
    int32_t count = counted ? GetInt(GetParameter(2, Requirement::Numeric)) : 0;
    Variable* dest = PrepareByteArrayArgument(0, true);
    const char* text = StringText(source);
    int32_t length = counted ? 0 : TextLength(text);
    if (!counted) count = length + 1;
    if (count > 0) {
        // strncpy reads at most count - 1 characters of the source, however long its text is.
        int32_t copied = counted ? static_cast<int32_t>(strnlen(text, static_cast<size_t>(count) - 1)) : length;
        uint8_t* to = GrowView(dest, 0, count);
        std::memmove(to, ElementPointer(source, 0), static_cast<size_t>(copied));
        std::memset(to + copied, 0, static_cast<size_t>(count - copied));
    }
    SetArrayResult(dest);
}

// strcat (dest, src), strncat (dest, src, n): a negative n appends the whole text; at most
// n characters of the source are read.
void StringStrcat() {
    ByteArrayPair p = GetTwoByteArrays(true);
    uint32_t limit = ArgumentCount() == 3 ? static_cast<uint32_t>(GetInt(GetParameter(2, Requirement::Numeric)))
                                          : UINT32_MAX;
    auto appended = static_cast<uint32_t>(strnlen(p.text2, limit));
    int64_t start = TextLength(p.text1);
    if (start + appended >= INT32_MAX) ReportError(67);
    auto k = static_cast<int32_t>(appended);
    uint8_t* to = GrowView(p.first, static_cast<int32_t>(start), k + 1);
    std::memmove(to, IsHeldArray(p.second) ? HeldText(p.second) : ElementPointer(p.second, 0), appended);
    to[k] = 0;
    SetArrayResult(p.first);
}

// memcpy, memmove (dest, src [, n]): overlap is safe for both.
void StringMemcpy() {
    Variable* source = GetParameter(1, Requirement::ByteArray);
    int32_t available = ArraySize(source);
    int32_t count = ArgumentCount() == 3 ? LimitedCount(2, available) : available;
    Variable* dest = PrepareByteArrayArgument(0, false);
    CopyIntoArray(dest, 0, count, source);
    SetArrayResult(dest);
}

// memset (dest, c [, n]): dest grows to n bytes; a string is terminated again afterwards.
void StringMemset() {
    Variable* dest = PrepareByteArrayArgument(0, false);
    uint8_t c = GetByte(GetParameter(1, Requirement::Numeric));
    int32_t count = ArgumentCount() == 3 ? GetInt(GetParameter(2, Requirement::Numeric)) : ArraySize(dest);
    if (count > 0) {
        DataBlock* block;
        uint8_t* to = GrowView(dest, 0, count, &block);
        std::memset(to, c, static_cast<size_t>(count));
        if (block->isString) EnsureTerminator(block);
    }
    SetArrayResult(dest);
}

// memchr (buf, c [, n]): without a count the whole array is searched and then marked.
void StringMemchr() {
    Variable* buffer = GetParameter(0, Requirement::ByteArray);
    uint8_t c = GetByte(GetParameter(1, Requirement::Numeric));
    int32_t available = ArraySize(buffer);
    int32_t count = available;
    if (ArgumentCount() == 3)
        count = LimitedCount(2, available);
    else
        MarkText(buffer);
    const void* data = ElementPointer(buffer, 0);
    SetPositionResult(buffer, count > 0 ? std::memchr(data, c, static_cast<size_t>(count)) : nullptr, data);
}

// strchr (s, c): the terminator can be found.
void StringStrchr() {
    Variable* s = GetParameter(0, Requirement::ByteString);
    uint8_t c = GetByte(GetParameter(1, Requirement::Numeric));
    const char* text = StringText(s);
    SetPositionResult(s, std::memchr(text, c, std::strlen(text) + 1), text);
}

// strrchr (s, c): the last match among the text and its terminator.
void StringStrrchr() {
    Variable* s = GetParameter(0, Requirement::ByteString);
    auto c = static_cast<uint8_t>(GetInt(GetParameter(1, Requirement::Numeric)));
    const char* text = StringText(s);
    SetPositionResult(s, memrchr(text, c, std::strlen(text) + 1), text);
}

struct ComparedBytes {
    const uint8_t* a;
    const uint8_t* b;
    int32_t count;
};

// memcmp and memicmp arguments. Without a count, the smaller of the two maximum indices
// (the last byte of the shorter array is not compared); a count is limited to both arrays.
ComparedBytes GetComparedBytes() {
    Variable* a = GetParameter(0, Requirement::ByteArray);
    Variable* b = GetParameter(1, Requirement::ByteArray);
    int32_t available = Smaller(ArraySize(a), ArraySize(b));
    int32_t count = ArgumentCount() == 3 ? LimitedCount(2, available) : available - 1;
    return {static_cast<const uint8_t*>(ElementPointer(a, 0)), static_cast<const uint8_t*>(ElementPointer(b, 0)),
            count};
}

void StringMemcmp() {
    ComparedBytes c = GetComparedBytes();
    int r = c.count > 0 ? std::memcmp(c.a, c.b, static_cast<size_t>(c.count)) : 0;
    SetIntegerResult(r < 0 ? -1 : (r > 0 ? 1 : 0));
}

void StringMemicmp() {
    ComparedBytes c = GetComparedBytes();
    int32_t r = 0;
    for (int32_t i = 0; i < c.count; ++i) {
        r = UpperAscii(c.a[i]) - UpperAscii(c.b[i]);
        if (r != 0) break;
    }
    SetIntegerResult(r);
}

// strcmp (a, b), strncmp (a, b, n): a negative n, taken unsigned, compares whole texts.
void StringStrcmp() {
    ByteArrayPair p = GetTwoByteArrays(true);
    int r = ArgumentCount() == 3
                ? std::strncmp(p.text1, p.text2, static_cast<uint32_t>(GetInt(GetParameter(2, Requirement::Numeric))))
                : std::strcmp(p.text1, p.text2);
    SetIntegerResult(r);
}

// stricmp, strcmpi (a, b), strnicmp, strncmpi (a, b, n): characters compared in upper case.
void StringStrcmpi() {
    ByteArrayPair p = GetTwoByteArrays(true);
    uint32_t limit = ArgumentCount() == 3 ? static_cast<uint32_t>(GetInt(GetParameter(2, Requirement::Numeric)))
                                          : UINT32_MAX;
    auto a = reinterpret_cast<const uint8_t*>(p.text1);
    auto b = reinterpret_cast<const uint8_t*>(p.text2);
    int32_t r = 0;
    for (uint32_t i = 0; i < limit; ++i) {
        r = UpperAscii(a[i]) - UpperAscii(b[i]);
        if (r != 0 || a[i] == 0) break;
    }
    SetIntegerResult(r);
}

void StringStrlen() { SetIntegerResult(TextLength(StringText(GetParameter(0, Requirement::ByteString)))); }

template <uint8_t (*Convert)(uint8_t)>
void StringConvertCase() {
    Variable* s = GetParameter(0, Requirement::ByteString);
    for (auto* c = reinterpret_cast<uint8_t*>(StringText(s)); *c != 0; ++c) *c = Convert(*c);
    SetArrayResult(s);
}

void StringStrspn() {
    ByteArrayPair p = GetTwoByteArrays(true);
    SetIntegerResult(static_cast<int32_t>(std::strspn(p.text1, p.text2)));
}

void StringStrcspn() {
    ByteArrayPair p = GetTwoByteArrays(true);
    SetIntegerResult(static_cast<int32_t>(std::strcspn(p.text1, p.text2)));
}

void StringStrpbrk() {
    ByteArrayPair p = GetTwoByteArrays(true);
    SetPositionResult(p.first, std::strpbrk(p.text1, p.text2), p.text1);
}

void StringStrstr() {
    ByteArrayPair p = GetTwoByteArrays(true);
    SetPositionResult(p.first, std::strstr(p.text1, p.text2), p.text1);
}

void StringStrerror() {
    const char* text = std::strerror(GetInt(GetParameter(0, Requirement::Numeric)));
    SetResult(NewString(text, std::strlen(text)), ResultMode::Temporary);
}

// strtok keeps its own view on the remembered string and the scan position as an index,
// so the script may change, grow or drop the string between calls.
Variable* TokenString = nullptr;
int32_t TokenIndex = 0;

// The delimiter table of the last call, with the delimiters it was made of when they are
// few: a loop that splits with one set of delimiters makes its table once.
struct DelimiterSet {
    bool kept;       // text holds the delimiters the table was made of
    char text[32];
    bool isDelimiter[256];
};
DelimiterSet Delimiters = {};

const bool* DelimiterTable(const char* delimiters) {
    if (Delimiters.kept && std::strcmp(Delimiters.text, delimiters) == 0) return Delimiters.isDelimiter;
    std::memset(Delimiters.isDelimiter, 0, sizeof Delimiters.isDelimiter);
    for (auto* d = reinterpret_cast<const uint8_t*>(delimiters); *d != 0; ++d) Delimiters.isDelimiter[*d] = true;
    const size_t n = std::strlen(delimiters);
    Delimiters.kept = n < sizeof Delimiters.text;
    if (Delimiters.kept) std::memcpy(Delimiters.text, delimiters, n + 1);
    return Delimiters.isDelimiter;
}

void StringStrtok() {
    Variable* first = GetArgument(1);
    if (IsScalar(first)) {
        // Only the number 0 continues; anything else fails the string check.
        if (!IsNumericType(TypeOf(first)) || GetInt(first) != 0) GetParameter(0, Requirement::ByteString);
    } else if (!IsNull(first)) {
        Variable* s = GetParameter(0, Requirement::ByteString);
        if (TokenString != nullptr) DestroyVariable(TokenString, true);
        TokenString = MakeReference(nullptr, nullptr, s, 0, false);
        TokenIndex = 0;
    }
    if (TokenString == nullptr) {
        SetIntegerResult(0);
        return;
    }
    const bool* isDelimiter = DelimiterTable(StringText(GetParameter(1, Requirement::ByteString)));
    // The span bounds the scan: the string may have been cut or changed since the last call.
    int32_t size = ArraySize(TokenString);
    if (TokenIndex >= size) {
        SetIntegerResult(0);
        return;
    }
    auto* text = static_cast<uint8_t*>(ElementPointer(TokenString, 0));
    int32_t i = TokenIndex;
    while (i < size && text[i] != 0 && isDelimiter[text[i]]) ++i;
    if (i >= size || text[i] == 0) {
        TokenIndex = i;
        SetIntegerResult(0);
        return;
    }
    int32_t start = i;
    while (i < size && text[i] != 0 && !isDelimiter[text[i]]) ++i;
    if (i < size && text[i] != 0) {
        text[i] = 0;
        ++i;
    }
    TokenIndex = i;
    SetResult(MakeReference(nullptr, nullptr, TokenString, start, false), ResultMode::Temporary);
}

}  // namespace

const BuiltinEntry StringTable[] = {
    {"memchr", StringMemchr, 2, 3},                   // view at the byte, or 0
    {"memcmp", StringMemcmp, 2, 3},                // -1, 0, 1
    {"memcpy", StringMemcpy, 2, 3},                   // dest grows
    {"memicmp", StringMemicmp, 2, 3},   // difference in upper case
    {"memmove", StringMemcpy, 2, 3},                  // same as memcpy
    {"memset", StringMemset, 2, 3},                    // dest grows
    {"strcat", StringStrcat, 2, 2},            // dest grows
    {"strchr", StringStrchr, 2, 2},                   // view, or 0
    {"strcmp", StringStrcmp, 2, 2},                // C result
    {"strcmpi", StringStrcmpi, 2, 2},   // same as stricmp
    {"strcpy", StringStrcpy, 2, 2},                   // dest grows
    {"strcspn", StringStrcspn, 2, 2},        // integer
    {"strerror", StringStrerror, 1, 1},                // new string
    {"stricmp", StringStrcmpi, 2, 2},   // upper-case comparison
    {"strlen", StringStrlen, 1, 1},                 // integer
    {"strlwr", StringConvertCase<LowerAscii>, 1, 1},  // in place
    {"strncat", StringStrcat, 3, 3},           // at most n bytes appended
    {"strncmp", StringStrcmp, 3, 3},               // C result
    {"strncpy", StringStrcpy, 3, 3},                  // at most n - 1 bytes, terminated
    {"strnicmp", StringStrcmpi, 3, 3},  // upper-case comparison
    {"strpbrk", StringStrpbrk, 2, 2},               // view, or 0
    {"strrchr", StringStrrchr, 2, 2},              // view, or 0
    {"strspn", StringStrspn, 2, 2},                   // integer
    {"strstr", StringStrstr, 2, 2},               // view, or 0
    {"strtok", StringStrtok, 2, 2},                  // view on the remembered string, or 0
    {"strupr", StringConvertCase<UpperAscii>, 1, 1},  // in place
    {"strncmpi", StringStrcmpi, 3, 3},  // same as strnicmp
    {nullptr, nullptr, 0, 0},
};
