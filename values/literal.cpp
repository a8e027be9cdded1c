// values/literal.cpp — literal text to values (numbers, quoted text, brace lists) and the
// small text utilities: digits, integers, string copies, path splitting. Relies on the C library.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "values/storage.h"
#include "values/value.h"

namespace {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The terminating zero is not a blank, so the scan cannot run past the end of the text.
const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// Single precision from a strtod result; out-of-range values become infinities explicitly
// (the plain conversion of such a double is not defined).
float DoubleToFloat(double d) {
    // Infinities and NaN skip this branch and convert directly. A finite 1e39 exceeds FLT_MAX and
    // becomes infinity.
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return d > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(d);
}

// The elements of a literal while it is read: bytes, int32 or float values.
struct LiteralBuffer {
    // Points at local until the elements outgrow it, then at a heap block. Copying the struct
    // would leave the copy pointing into the original.
    uint8_t* bytes;
    int32_t count;     // elements held
    int32_t capacity;  // bytes available
    uint8_t local[256];
};

void StartBuffer(LiteralBuffer* b) {
    b->bytes = b->local;
    b->count = 0;
    b->capacity = sizeof b->local;
}

// Every element of one buffer must have the same size, because the write position is count times
// size.
void Append(LiteralBuffer* b, const void* element, int32_t size) {
    const int64_t used = static_cast<int64_t>(b->count) * size;
    if (used + size > b->capacity) {
        const int64_t capacity = static_cast<int64_t>(b->capacity) * 2;
        if (capacity > Limits::MaxDataBytes) ReportError(67);
        // A fresh block instead of a reallocation, since the old bytes may be the local array,
        // which is not on the heap.
        uint8_t* bytes = static_cast<uint8_t*>(CheckedAlloc(static_cast<size_t>(capacity)));
        memcpy(bytes, b->bytes, static_cast<size_t>(used));
        if (b->bytes != b->local) free(b->bytes);
        b->bytes = bytes;
        b->capacity = static_cast<int32_t>(capacity);
    }
    memcpy(b->bytes + used, element, static_cast<size_t>(size));
    ++b->count;
}

// Needed on failure paths as well, because a long literal may already have moved to the heap.
void EndBuffer(LiteralBuffer* b) {
    if (b->bytes != b->local) free(b->bytes);
}

// A one-dimensional array of the given type in storage holding exactly the buffer's elements.
void MakeArray(Variable* storage, TypeCode type, const LiteralBuffer* b) {
    CreateVariable(storage, nullptr, type, 1);
    DataBlock* block = storage->block;
    EnsureRange(block, 0, b->count, true);
    // The buffer's element width must equal the block's: one byte for Byte, four for Int and
    // Float.
    if (b->count > 0) memcpy(block->data, b->bytes, static_cast<size_t>(b->count) * block->elementSize);
}

// Reads the text both ways and lets the longer match win, with a tie going to the integer. "12" is
// an integer and "1.5" a float; "010" is octal 8, while "089" stops the integer reading after the
// 0 and becomes the float 89.
bool ParseNumber(const char* text, Variable* value, const char** end) {
    const char* integerEnd;
    const int32_t integer = ParseInteger(text, &integerEnd, 0);
    char* floatEnd;
    const double real = strtod(text, &floatEnd);
    if (integerEnd == text && floatEnd == text) return false;
    if (floatEnd > integerEnd) {
        CreateVariable(value, nullptr, TypeCode::Float, 0);
        SetFloat(value, DoubleToFloat(real));
        *end = floatEnd;
    } else {
        MakeInteger(value, integer, nullptr);
        *end = integerEnd;
    }
    return true;
}

// Single quotes give bytes, the other two quotes a zero-terminated string, and backquoted text
// keeps its backslashes. The value is created only when the result is true, which ParseLiteral
// relies on when it returns early.
bool ParseQuoted(const char* text, Variable* value, const char** end) {
    const char quote = *text;
    const char* p = text + 1;
    LiteralBuffer buffer;
    StartBuffer(&buffer);
    while (*p != 0 && *p != quote) {
        uint8_t c = static_cast<uint8_t>(*p++);
        if (c == '\\' && quote != '`') {
            if (*p == 0) break;  // a backslash at the very end: no closing quote follows
            const char e = *p++;
            int used = 0;
            switch (e) {
                case 'a': c = 7; break;
                case 'b': c = 8; break;
                case 'f': c = 12; break;
                case 'n': c = 10; break;
                case 'r': c = 13; break;
                case 't': c = 9; break;
                case 'v': c = 11; break;
                case 'x':
                case 'X':
                    // With no hex digit after the x, nothing more is consumed and the byte is 0.
                    c = static_cast<uint8_t>(ParseDigits(p, 16, 2, 255, &used));
                    p += used;
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        // The first octal digit has already been read, hence p - 1 here and used -
                        // 1 below. "\400" passes 255, so it uses all three digits and yields byte
                        // 0.
                        c = static_cast<uint8_t>(ParseDigits(p - 1, 8, 3, 255, &used));
                        p += used - 1;
                    } else {
                        // Any other character stands for itself, which is how an escaped backslash
                        // or quote is read.
                        c = static_cast<uint8_t>(e);
                    }
                    break;
            }
        }
        Append(&buffer, &c, 1);
    }
    bool ok = *p == quote;
    if (ok) {
        *end = p + 1;
        if (quote == '\'') {
            // Empty single quotes are no literal. One byte makes a scalar, and two or more make an
            // array without a terminating zero.
            if (buffer.count == 0)
                ok = false;
            else if (buffer.count == 1) {
                CreateVariable(value, nullptr, TypeCode::Byte, 0);
                value->block->inlineElement.byteValue = buffer.bytes[0];
            } else
                MakeArray(value, TypeCode::Byte, &buffer);
        } else {
            const uint8_t zero = 0;
            Append(&buffer, &zero, 1);
            MakeArray(value, TypeCode::Byte, &buffer);
            MarkString(value->block);
        }
    }
    EndBuffer(&buffer);
    return ok;
}

// Reads numbers separated by commas up to the closing brace. Each comma must be followed by a
// number, so both "{}" and "{1,}" are refused.
bool ParseList(const char* text, Variable* value, const char** end) {
    const char* p = text + 1;
    LiteralBuffer buffer;
    StartBuffer(&buffer);
    bool isFloat = false, ok = false;
    for (;;) {
        p = SkipBlanks(p);
        char* floatEnd;
        const double real = strtod(p, &floatEnd);
        const char* integerEnd = p;
        int32_t integer = 0;
        if (!isFloat) {
            integer = ParseInteger(p, &integerEnd, 0);
            // For "{1,2.5}" the stored integer 1 is rewritten as 1.0 when 2.5 is met. Both types
            // take four bytes, so the conversion works in place and the count stays valid.
            if (floatEnd > integerEnd) {
                // From here on the list is a float array: convert what was read so far.
                for (int32_t k = 0; k < buffer.count; ++k) {
                    int32_t x;
                    memcpy(&x, buffer.bytes + 4 * k, 4);
                    const float f = static_cast<float>(x);
                    memcpy(buffer.bytes + 4 * k, &f, 4);
                }
                isFloat = true;
            }
        }
        const char* after = isFloat ? floatEnd : integerEnd;
        if (after == p) break;
        if (isFloat) {
            const float f = DoubleToFloat(real);
            Append(&buffer, &f, 4);
        } else {
            Append(&buffer, &integer, 4);
        }
        p = SkipBlanks(after);
        if (*p != ',') {
            ok = *p == '}';
            break;
        }
        ++p;
    }
    if (ok) {
        *end = p + 1;
        MakeArray(value, isFloat ? TypeCode::Float : TypeCode::Int, &buffer);
    }
    EndBuffer(&buffer);
    return ok;
}

}  // namespace

bool ParseLiteral(Variable* target, const char* text, bool wholeText, const char** end) {
    const char* p = SkipBlanks(text);
    Variable value;
    const char* stop = p;
    bool ok;
    switch (*p) {
        case '"':
        case '\'':
        case '`': ok = ParseQuoted(p, &value, &stop); break;
        case '{': ok = ParseList(p, &value, &stop); break;
        default: ok = ParseNumber(p, &value, &stop); break;
    }
    // Nothing was created in value, so there is nothing to destroy.
    if (!ok) return false;
    // Trailing blanks count as leftover text: "12 " is refused when the whole text is required.
    const bool accepted = !wholeText || *stop == 0;
    if (accepted) {
        // The target changes only here, so a refused literal leaves its old value intact.
        Assign(target, &value);
        if (end != nullptr) *end = stop;
    }
    DestroyVariable(&value, false);
    return accepted;
}

uint32_t ParseDigits(const char* text, int radix, int maxDigits, uint32_t limit, int* used) {
    uint32_t value = 0;
    int n = 0;
    while (n < maxDigits) {
        const char c = text[n];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else
            break;
        if (digit >= radix) break;
        // With the limit at 4294967295 the check below can never trigger, and extra digits wrap:
        // hex 100000001 gives 1.
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);  // wraps mod 2^32
        ++n;
        if (value > limit) {
            // The digit that passed the limit is consumed with the others; the result is 0.
            value = 0;
            break;
        }
    }
    if (used != nullptr) *used = n;
    return value;
}

int32_t ParseInteger(const char* text, const char** end, int radix) {
    const char* p = SkipBlanks(text);
    // Hex digits are read as an unsigned bit pattern, so "0xFFFFFFFF" gives -1 and is not subject
    // to strtol's range limit.
    if ((radix == 0 || radix == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        int used;
        const uint32_t value = ParseDigits(p + 2, 16, 16, 4294967295u, &used);
        // A bare "0x" without digits counts as nothing read: the end goes back to the start of the
        // text.
        if (end != nullptr) *end = used > 0 ? p + 2 + used : text;
        return static_cast<int32_t>(value);
    }
    if (radix != 0 && (radix < 2 || radix > 36)) {
        // strtol reads nothing for such a radix (and may leave its end pointer unset), and
        // says why in errno.
        if (end != nullptr) *end = text;
        errno = EINVAL;
        return 0;
    }
    char* stop = const_cast<char*>(text);
    const long value = strtol(text, &stop, radix);
    // When strtol finds no digits, stop equals text, which callers take as no number.
    if (end != nullptr) *end = stop;
    return static_cast<int32_t>(value);
}

