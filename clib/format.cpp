// clib/format.cpp — printf and scanf over script values: the format walks and the twelve built-ins.
// Output is formatted conversion by conversion into one reusable buffer (the common forms
// directly, the rest by the C library); input is scanned by the C library one conversion at a
// time. Relies on clib/streams and clib/varargs for the stream and va_list arguments.
#include "clib/format.h"
#include "base/limits.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/builtin.h"
#include "clib/arguments.h"
#include "clib/streams.h"
#include "clib/varargs.h"
#include "base/memory.h"
#include "base/messages.h"
#include "platform/files/files.h"

namespace {

// ---- Buffers ------------------------------------------------------------------------------

// A growable byte buffer that lives for the whole run, so a call allocates nothing once it
// has reached the size its texts need.
struct TextBuffer {
    char* data;
    size_t length;
    size_t capacity;
};

void Reserve(TextBuffer* b, size_t n) {
    if (n <= b->capacity) return;
    size_t grown = b->capacity == 0 ? 256 : b->capacity;
    while (grown < n) {
        if (grown > SIZE_MAX / 2) ReportError(67);
        grown *= 2;
    }
    b->data = static_cast<char*>(CheckedRealloc(b->data, grown));
    b->capacity = grown;
}

void Append(TextBuffer* b, const char* text, size_t n) {
    Reserve(b, b->length + n + 1);
    memcpy(b->data + b->length, text, n);
    b->length += n;
    b->data[b->length] = '\0';
}

void AppendChar(TextBuffer* b, char c) { Append(b, &c, 1); }

// Copies of the script's format and of the scanned text: storing into targets may change or
// free the arrays they came from.
TextBuffer FormatCopy = {nullptr, 0, 0};
TextBuffer InputCopy = {nullptr, 0, 0};
TextBuffer Output = {nullptr, 0, 0};
TextBuffer Conversion = {nullptr, 0, 0};  // one rewritten conversion, as snprintf gets it
TextBuffer Piece = {nullptr, 0, 0};
TextBuffer Work = {nullptr, 0, 0};

const char* CopyText(TextBuffer* b, const char* text) {
    b->length = 0;
    Append(b, text, strlen(text));
    return b->data;
}

// ---- Where the values come from ------------------------------------------------------------

// The next value: parameter `next` of the call, or va_list offset `next`.
struct ValueSource {
    VaListRecord vaList;  // a copy of the script's record, when fromVaList
    bool fromVaList;
    int32_t next;
};

// The call's own parameters from index first on.
ValueSource Parameters(int32_t first) {
    ValueSource source = {};
    source.next = first;
    return source;
}

// The values of the va_list in parameter index (message 87 when it is none).
ValueSource VaListValues(int32_t index) {
    ValueSource source = {};
    AsVaList(GetParameter(index, Requirement::AnyValue), true, &source.vaList);
    source.fromVaList = true;
    return source;
}

Variable* FetchValue(ValueSource* source, Requirement requirement) {
    Variable* v = source->fromVaList ? VaArgument(&source->vaList, source->next, requirement)
                                     : GetParameter(source->next, requirement);
    ++source->next;
    return v;
}

const char* FormatParameter(int32_t index) {
    return CopyText(&FormatCopy, StringText(GetParameter(index, Requirement::ByteString)));
}

// ---- Output --------------------------------------------------------------------------------

// Digits of a width or precision; a value beyond int is saturated (the C formatting then
// fails as it does for such a format).
int64_t ReadNumber(const char** p) {
    int64_t n = 0;
    while (static_cast<unsigned char>(**p - '0') < 10) {
        if (n <= INT32_MAX) n = n * 10 + (**p - '0');
        ++*p;
    }
    return n;
}

// Room for n more bytes of Output and a zero after them; returns where they go.
inline char* OutputRoom(size_t n) {
    if (n >= Output.capacity - Output.length) [[unlikely]]
        Reserve(&Output, Output.length + n + 1);
    return Output.data + Output.length;
}

// The pieces of one formatted line are mostly a few bytes long: a plain loop copies them
// faster than a call.
inline char* CopyBytes(char* to, const char* from, size_t n) {
    if (n > 16) return static_cast<char*>(memcpy(to, from, n)) + n;
    while (n-- > 0) *to++ = *from++;
    return to;
}

inline char* FillBlanks(char* to, size_t n) {
    if (n > 16) return static_cast<char*>(memset(to, ' ', n)) + n;
    while (n-- > 0) *to++ = ' ';
    return to;
}

// Formats one value with the C library at the end of Output; false when C reports failure.
template <typename T>
bool Emit(int stars, int first, int second, T value) {
    for (;;) {
        size_t room = Output.capacity - Output.length;
        char* at = Output.data + Output.length;
        int n = stars == 0   ? snprintf(at, room, Conversion.data, value)
                : stars == 1 ? snprintf(at, room, Conversion.data, first, value)
                             : snprintf(at, room, Conversion.data, first, second, value);
        if (n < 0) return false;
        if (static_cast<size_t>(n) < room) {
            Output.length += static_cast<size_t>(n);
            return true;
        }
        Reserve(&Output, Output.length + static_cast<size_t>(n) + 1);
    }
}

// The common conversions without the C library: integers and texts with at most a width and
// the '-' or '0' flag. The text is exactly what the C formatting makes of them.
void AppendPadded(const char* text, size_t length, size_t width, bool left) {
    size_t pad = width > length ? width - length : 0;
    char* at = OutputRoom(length + pad);
    if (!left) at = FillBlanks(at, pad);
    at = CopyBytes(at, text, length);
    if (left) at = FillBlanks(at, pad);
    Output.length = static_cast<size_t>(at - Output.data);
}

// The decimal digits of u written backwards so that they end just before end; returns where
// they begin. Two digits per step, by a constant divisor (a multiplication).
char* DecimalDigits(char* end, uint32_t u) {
    static constexpr char Pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    while (u >= 100) {
        uint32_t pair = u % 100;
        u /= 100;
        end -= 2;
        end[0] = Pairs[2 * pair];
        end[1] = Pairs[2 * pair + 1];
    }
    if (u >= 10) {
        end -= 2;
        end[0] = Pairs[2 * u];
        end[1] = Pairs[2 * u + 1];
    } else {
        *--end = static_cast<char>('0' + u);
    }
    return end;
}

// Number of decimal digits of u.
int DecimalLength(uint32_t u) {
    int n = 1;
    for (uint32_t limit = 10; n < 10 && u >= limit; limit *= 10) ++n;
    return n;
}

// %d or %i without flags, width or precision: the digits go straight into Output.
void AppendDecimal(int32_t value) {
    bool negative = value < 0;
    uint32_t u = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    size_t length = static_cast<size_t>(DecimalLength(u)) + negative;
    char* at = OutputRoom(length);
    if (negative) *at = '-';
    DecimalDigits(at + length, u);
    Output.length += length;
}

void AppendInteger(char conversion, int32_t value, size_t width, bool left, bool zero) {
    // Room for the widest text the caller lets through: a width of 16 and a sign.
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    bool negative = (conversion == 'd' || conversion == 'i') && value < 0;
    uint32_t u = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (conversion == 'd' || conversion == 'i' || conversion == 'u') {
        p = DecimalDigits(end, u);
    } else {
        uint32_t shift = conversion == 'o' ? 3 : 4;
        const char* set = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            *--p = set[u & ((1u << shift) - 1)];
            u >>= shift;
        } while (u != 0);
    }
    if (zero && !left) {
        // Zeros go between the sign and the digits.
        size_t length = static_cast<size_t>(end - p) + negative;
        while (length < width && p > digits + 1) *--p = '0', ++length;
    }
    if (negative) *--p = '-';
    AppendPadded(p, static_cast<size_t>(end - p), width, left);
}

// %f of a float with a precision up to 9 and a magnitude below 2^31, exactly as the C
// formatting rounds it (the float's exact binary value, ties to even). False when the value
// is outside that range; the C library formats it then.
bool AppendFixed(float value, int64_t precision, size_t width, bool left, bool zero) {
    static constexpr uint64_t Powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    if (precision > 9) return false;
    uint32_t bits;
    memcpy(&bits, &value, 4);
    bool negative = (bits >> 31) != 0;
    int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF);
    uint64_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF || exponent >= 127 + 31) return false;  // infinities, NaN, 2^31 and more
    int32_t shift;  // value = mantissa * 2^shift
    if (exponent == 0) {
        shift = -149;
    } else {
        mantissa |= 0x800000;
        shift = exponent - 150;
    }
    uint64_t scaled = mantissa * Powers[precision];  // below 2^54
    uint64_t units;                                  // value * 10^precision, rounded
    if (shift >= 0) {
        units = scaled << shift;  // below 2^31 * 10^9
    } else if (shift <= -64) {
        units = 0;  // far below half a unit of the last digit
    } else {
        int32_t right = -shift;
        units = scaled >> right;
        uint64_t rest = scaled & ((uint64_t{1} << right) - 1);
        uint64_t half = uint64_t{1} << (right - 1);
        if (rest > half || (rest == half && (units & 1) != 0)) ++units;
    }
    char text[40];
    char* end = text + sizeof text;
    char* p = end;
    uint64_t fraction = units % Powers[precision];
    uint64_t whole = units / Powers[precision];
    for (int64_t i = 0; i < precision; ++i, fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
    if (precision > 0) *--p = '.';
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (zero && !left) {
        size_t length = static_cast<size_t>(end - p) + negative;
        while (length < width && p > text + 1) *--p = '0', ++length;
    }
    if (negative) *--p = '-';  // also for a value that rounds to zero, as C prints it
    AppendPadded(p, static_cast<size_t>(end - p), width, left);
    return true;
}

// Stands in for the C formatting (Emit) of a bare %d, %i or %s at *p: appended directly, *p
// then past it. False for anything else.
inline bool TryBareConversion(const char** p, ValueSource* source) {
    if constexpr (!ShortcutsEnabled) return false;
    char c = **p;
    if (c == 'd' || c == 'i') {
        ++*p;
        AppendDecimal(GetInt(FetchValue(source, Requirement::Numeric)));
        return true;
    }
    if (c != 's') return false;
    ++*p;
    const char* text = StringText(FetchValue(source, Requirement::ByteString));
    size_t length = strlen(text);
    char* to = OutputRoom(length);
    CopyBytes(to, text, length);
    Output.length += length;
    return true;
}

// Stands in for the C formatting (Emit) of an integer, text or character conversion with at
// most a width up to 16 and the '-' or '0' flag. False for anything else.
inline bool TryPaddedConversion(char conversion, size_t width, bool minus, bool zero, ValueSource* source) {
    if constexpr (!ShortcutsEnabled) return false;
    switch (conversion) {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            AppendInteger(conversion, GetInt(FetchValue(source, Requirement::Numeric)), width, minus, zero);
            return true;
        case 's': {
            if (zero) return false;
            const char* text = StringText(FetchValue(source, Requirement::ByteString));
            AppendPadded(text, strlen(text), width, minus);
            return true;
        }
        case 'c': {
            if (zero) return false;
            char c = static_cast<char>(GetByte(FetchValue(source, Requirement::Numeric)));
            AppendPadded(&c, 1, width, minus);
            return true;
        }
        default:
            return false;
    }
}

// Walks the format of formatLength bytes, appending the text to Output; the format must not
// move while the values are fetched (see FormatInPlace). Returns false when the C formatting
// fails (a width or precision beyond int); Output then holds the text before that point.
// Output always ends in a zero byte.
bool FormatOutput(const char* format, size_t formatLength, ValueSource* source) {
    const char* formatEnd = format + formatLength;
    Output.length = 0;
    Reserve(&Output, 256);
    const char* p = format;
    for (;;) {
        // The text up to the next conversion, copied as it is scanned; at most the rest of
        // the format is copied, so room for that is made once per run of text.
        char* at = OutputRoom(static_cast<size_t>(formatEnd - p));
        while (*p != '%' && *p != '\0') *at++ = *p++;
        Output.length = static_cast<size_t>(at - Output.data);
        *at = '\0';
        if (*p == '\0') return true;
        ++p;
        // The most common conversions, bare: no flags, width or precision to read.
        if (TryBareConversion(&p, source)) continue;
        if (*p == '%') {
            AppendChar(&Output, '%');
            ++p;
            continue;
        }
        // Flags, collected as a set in any order: repeating one changes nothing in C.
        bool minus = false, plus = false, space = false, hash = false, zero = false;
        for (;; ++p) {
            if (*p == '-') minus = true;
            else if (*p == '+') plus = true;
            else if (*p == ' ') space = true;
            else if (*p == '#') hash = true;
            else if (*p == '0') zero = true;
            else break;
        }
        int stars = 0;
        int starValues[2] = {0, 0};
        int64_t width = 0, precision = -1;
        bool starWidth = false, starPrecision = false;
        if (*p == '*') {
            starValues[stars++] = GetInt(FetchValue(source, Requirement::Numeric));
            starWidth = true;
            ++p;
        } else {
            width = ReadNumber(&p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                starValues[stars++] = GetInt(FetchValue(source, Requirement::Numeric));
                starPrecision = true;
                ++p;
            } else {
                precision = ReadNumber(&p);
            }
        }
        if (width > INT32_MAX || precision > INT32_MAX) return false;
        char conversion = *p;
        switch (conversion) {
            case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            case 'e': case 'E': case 'f': case 'g': case 'G': case 'c': case 's':
                break;
            default:
                // A format that ends inside a conversion reports the terminating zero it found.
                ReportError(82, conversion);
        }
        ++p;

        if (!plus && !space && !hash && stars == 0 && precision < 0 && width <= 16 &&
            TryPaddedConversion(conversion, static_cast<size_t>(width), minus, zero, source))
            continue;
        Conversion.length = 0;
        Reserve(&Conversion, 64);
        char* s = Conversion.data;
        *s++ = '%';
        if (minus) *s++ = '-';
        if (plus) *s++ = '+';
        if (space) *s++ = ' ';
        if (hash) *s++ = '#';
        if (zero) *s++ = '0';
        if (starWidth) *s++ = '*';
        else if (width > 0) s += snprintf(s, 16, "%d", static_cast<int>(width));
        if (starPrecision) *s++ = '.', *s++ = '*';
        else if (precision >= 0) s += snprintf(s, 16, ".%d", static_cast<int>(precision));
        bool ok;
        switch (conversion) {
            case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': {
                *s++ = 'l', *s++ = conversion, *s = '\0';
                long value = GetInt(FetchValue(source, Requirement::Numeric));
                ok = Emit(stars, starValues[0], starValues[1], value);
                break;
            }
            case 'c': {
                *s++ = 'c', *s = '\0';
                int value = GetByte(FetchValue(source, Requirement::Numeric));
                ok = Emit(stars, starValues[0], starValues[1], value);
                break;
            }
            case 's': {
                *s++ = 's', *s = '\0';
                const char* value = StringText(FetchValue(source, Requirement::ByteString));
                ok = Emit(stars, starValues[0], starValues[1], value);
                break;
            }
            default: {
                *s++ = conversion, *s = '\0';
                float value = GetFloat(FetchValue(source, Requirement::Numeric));
                if (ShortcutsEnabled && conversion == 'f' && !plus && !space && !hash && stars == 0 && width <= 16 &&
                    AppendFixed(value, precision < 0 ? 6 : precision, static_cast<size_t>(width), minus, zero)) {
                    ok = true;
                    break;
                }
                ok = Emit(stars, starValues[0], starValues[1], static_cast<double>(value));
                break;
            }
        }
        if (!ok) {
            Output.data[Output.length] = '\0';
            return false;
        }
    }
}

// The result of a formatted write: the count, or -1 when formatting or writing failed.
int32_t WriteOutput(FILE* file, bool formatted) {
    size_t written = Output.length > 0 ? WriteUnlocked(file, Output.data, Output.length) : 0;
    if (written < Output.length) NoteWriteFailure(file);
    if (!formatted || written < Output.length || Output.length > INT32_MAX) return -1;
    return static_cast<int32_t>(Output.length);
}

void PrintTo(FILE* file, const char* format, size_t formatLength, ValueSource* source) {
    bool formatted = FormatOutput(format, formatLength, source);
    SetIntegerResult(WriteOutput(file, formatted));
}

// sprintf/vsprintf: the whole text, however long, becomes the string of parameter 0.
void PrintToString(const char* format, size_t formatLength, ValueSource* source) {
    bool formatted = FormatOutput(format, formatLength, source);
    if (Output.length > static_cast<size_t>(INT32_MAX) - 1) ReportError(67);
    Variable* target = GetParameter(0, Requirement::AnyValue);
    if (IsHeldString(target)) {
        // Already a terminated string (PrepareType would change nothing): the text and its
        // zero go in, and the block still ends in a zero byte (its old last one or ours).
        uint8_t* to = GrowView(target, 0, static_cast<int32_t>(Output.length) + 1);
        memcpy(to, Output.data, Output.length + 1);
        SetIntegerResult(formatted ? static_cast<int32_t>(Output.length) : -1);
        return;
    }
    PrepareType(target, TypeCode::Byte, 1);
    DataBlock* block;
    int32_t index;
    Resolve(target, &block, &index);
    MarkString(block);
    SetByteAt(target, 0, 0);
    StoreElements(target, Output.data, 0, static_cast<int32_t>(Output.length) + 1);
    SetIntegerResult(formatted ? static_cast<int32_t>(Output.length) : -1);
}

// ---- Input ---------------------------------------------------------------------------------

// What a scanned conversion delivers into its target.
enum class ScanKind : uint8_t {
    None = 0,       // suppressed, or the literal text after the last conversion
    Character = 1,  // %c: one byte
    Integer = 2,    // %d %i %o %u %x: long
    Float = 3,      // %e %f %g: float
    Text = 4,       // %s %[: zero-terminated, at most limit characters
    Block = 5,      // %c with a width: exactly limit bytes
};

// One conversion with the literal text before it, ready for the C scanner.
struct ScanStep {
    size_t formatStart;  // offset in FormatCopy of the literal text before the conversion
    size_t formatEnd;    // offset just after the conversion (the literal text ends at specStart)
    size_t specStart;    // offset of the '%'
    size_t setStart;     // scan set "[...]" offset and length (length 0 for other conversions)
    size_t setLength;
    Variable* target;
    int32_t width;       // -1: none written
    int32_t limit;
    char conversion;     // as written, but 's' and 'c' in lower case
    ScanKind kind;
    bool suppressed;
};

ScanStep* Steps = nullptr;
size_t StepCapacity = 0;

ScanStep* NewStep(size_t count) {
    if (count >= StepCapacity) {
        StepCapacity = StepCapacity == 0 ? 16 : StepCapacity * 2;
        Steps = static_cast<ScanStep*>(CheckedRealloc(Steps, StepCapacity * sizeof(ScanStep)));
    }
    return &Steps[count];
}

bool IsNumericScalar(const Variable* v) { return IsScalar(v) && IsNumericType(TypeOf(v)); }

void PrepareNumber(Variable* target, TypeCode type) {
    if (!IsNumericScalar(target)) PrepareType(target, type, 0);
}

// The text read without a width stops after this many characters.
constexpr int32_t DefaultTextLimit = Limits::TextPiece;

// Walks the input format in FormatCopy: checks every conversion, fetches and prepares the
// targets. Returns the number of steps; the last one is the literal text after the last
// conversion (kind None, not suppressed).
size_t ParseInput(ValueSource* source) {
    const char* format = FormatCopy.data;
    size_t count = 0;
    size_t literalStart = 0;
    const char* p = format;
    for (;;) {
        const char* percent = strchr(p, '%');
        if (percent == nullptr) break;
        if (percent[1] == '%') {
            p = percent + 2;
            continue;
        }
        ScanStep step = {};
        step.formatStart = literalStart;
        step.specStart = static_cast<size_t>(percent - format);
        p = percent + 1;
        step.suppressed = *p == '*';
        if (step.suppressed) ++p;
        if (!step.suppressed) step.target = FetchValue(source, Requirement::AnyValue);
        step.width = -1;
        if (isdigit(static_cast<unsigned char>(*p))) {
            int64_t width = ReadNumber(&p);
            if (width == 0) ReportError(83);
            step.width = width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
        }
        char conversion = *p;
        switch (tolower(static_cast<unsigned char>(conversion))) {
            case '[': {
                // As in C, a ']' right after "[" or "[^" belongs to the set.
                const char* q = p + 1;
                if (*q == '^') ++q;
                if (*q == ']') ++q;
                const char* close = strchr(q, ']');
                if (close == nullptr) ReportError(84);
                step.setStart = static_cast<size_t>(p - format);
                step.setLength = static_cast<size_t>(close - p) + 1;
                p = close;
                step.kind = ScanKind::Text;
                break;
            }
            case 's':
                conversion = 's';  // the C library's %S reads wide characters
                step.kind = ScanKind::Text;
                break;
            case 'c':
                conversion = 'c';  // the C library's %C reads a wide character
                step.kind = step.width > 0 ? ScanKind::Block : ScanKind::Character;
                break;
            case 'd': case 'i': case 'o': case 'u': case 'x':
                step.kind = ScanKind::Integer;
                break;
            case 'e': case 'f': case 'g':
                step.kind = ScanKind::Float;
                break;
            default:
                // Also a format that ends inside a conversion: the terminating zero.
                ReportError(85, conversion);
        }
        step.conversion = conversion;
        step.limit = step.kind == ScanKind::Text && step.width < 0 ? DefaultTextLimit : step.width;
        ++p;
        step.formatEnd = static_cast<size_t>(p - format);
        literalStart = step.formatEnd;
        if (!step.suppressed) {
            switch (step.kind) {
                case ScanKind::Text: {
                    PrepareType(step.target, TypeCode::Byte, 1);
                    DataBlock* block;
                    int32_t index;
                    Resolve(step.target, &block, &index);
                    MarkString(block);
                    break;
                }
                case ScanKind::Block: PrepareType(step.target, TypeCode::Byte, 1); break;
                case ScanKind::Character: PrepareNumber(step.target, TypeCode::Byte); break;
                case ScanKind::Integer: PrepareNumber(step.target, TypeCode::Int); break;
                case ScanKind::Float: PrepareNumber(step.target, TypeCode::Float); break;
                case ScanKind::None: break;
            }
        } else {
            step.kind = ScanKind::None;
        }
        *NewStep(count++) = step;
    }
    ScanStep tail = {};
    tail.formatStart = literalStart;
    tail.specStart = tail.formatEnd = strlen(format);
    tail.width = -1;
    *NewStep(count++) = tail;
    return count;
}

// Builds the C format of one step in Piece: the literal text, the rewritten conversion with
// the given width (none when 0 or less) and a %n that tells how far the scan came.
void BuildPiece(const ScanStep& step, int32_t width) {
    const char* format = FormatCopy.data;
    Piece.length = 0;
    Append(&Piece, format + step.formatStart, step.specStart - step.formatStart);
    if (step.specStart == step.formatEnd) {
        Append(&Piece, "%n", 2);
        return;
    }
    char head[24];
    int n = snprintf(head, sizeof head, "%%%s", step.suppressed ? "*" : "");
    Append(&Piece, head, static_cast<size_t>(n));
    if (width > 0) Append(&Piece, head, static_cast<size_t>(snprintf(head, sizeof head, "%d", width)));
    if (tolower(static_cast<unsigned char>(step.conversion)) != '[' &&
        strchr("diouxDIOUX", step.conversion) != nullptr)
        AppendChar(&Piece, 'l');
    if (step.setLength > 0)
        Append(&Piece, format + step.setStart, step.setLength);
    else
        AppendChar(&Piece, step.conversion);
    Append(&Piece, "%n", 2);
}

// Where the scanned characters come from.
struct ScanInput {
    FILE* file;        // null: the text
    const char* text;  // InputCopy, advanced as the steps consume it
};

int ScanOne(ScanInput* input, void* target, int* consumed) {
    if (input->file != nullptr)
        return target != nullptr ? fscanf(input->file, Piece.data, target, consumed)
                                 : fscanf(input->file, Piece.data, consumed);
    return target != nullptr ? sscanf(input->text, Piece.data, target, consumed)
                             : sscanf(input->text, Piece.data, consumed);
}

// The rest of a text field without a width after its first piece of width characters: read
// on from the stream in pieces of the same width while the field goes on (the next character
// is no blank for %s; for %[ a piece that matches nothing ends it), appending to Work when
// the text is kept.
void ReadRestOfField(FILE* file, const ScanStep& step, int32_t width, bool keep) {
    size_t have = keep ? strlen(Work.data) : 0;
    if (keep && have < static_cast<size_t>(width)) return;  // the field ended inside the piece
    ScanStep rest = step;
    rest.formatStart = rest.specStart;  // no literal text before the conversion
    BuildPiece(rest, width);
    for (;;) {
        int c = getc(file);
        if (c == EOF) return;
        ungetc(c, file);
        if (step.conversion == 's' && isspace(c)) return;
        int consumed = -1;
        int result;
        if (keep) {
            Reserve(&Work, have + static_cast<size_t>(width) + 1);
            memset(Work.data + have, 0, static_cast<size_t>(width) + 1);
            result = fscanf(file, Piece.data, Work.data + have, &consumed);
        } else {
            result = fscanf(file, Piece.data, &consumed);
        }
        if (result == EOF || consumed <= 0) return;
        if (!keep) continue;
        size_t got = strlen(Work.data + have);
        have += got;
        if (got < static_cast<size_t>(width)) return;
    }
}

// A step "literal%d" scanned from a text where the C scanner's outcome is plain: the literal,
// ordinary characters only (no blank, no "%%"), is the text's next characters, then come
// blanks, a sign and one to nine digits. Gives the value and the characters consumed, as the
// step's piece with its %n would; false, with nothing read, wherever the C scanner must
// decide (a mismatch, the text's end, no digit, a number that may not fit).
bool ScanPlainDecimal(const ScanStep& step, const char* text, long* value, int* consumed) {
    if constexpr (!ShortcutsEnabled) return false;
    const char* literal = FormatCopy.data + step.formatStart;
    const size_t literalLength = step.specStart - step.formatStart;
    const char* p = text;
    for (size_t k = 0; k < literalLength; ++k, ++p) {
        const char c = literal[k];
        if (c == '%' || isspace(static_cast<unsigned char>(c)) || *p != c) return false;
    }
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long n = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 9) return false;
        n = n * 10 + (*p - '0');
    }
    if (digits == 0) return false;
    *value = negative ? -n : n;
    *consumed = static_cast<int>(p - text);
    return true;
}

// Scans step by step and stores each value at once. Returns the number of targets
// assigned, or EOF when the input ended before any was.
int32_t ScanSteps(ScanInput* input, size_t count) {
    int32_t assigned = 0;
    for (size_t i = 0; i < count; ++i) {
        const ScanStep& step = Steps[i];
        // A text without a width reads its whole field: from a text, with a width of all
        // that is left of it (reading the same and needing no more room than the text has);
        // from a stream, in pieces of the limit (ReadRestOfField). Scanning a text, a width
        // beyond what is left of it reads the same too.
        int32_t width = step.width >= 0 ? step.width : step.limit;
        bool text = step.conversion == 's' || step.conversion == '[';  // kept or suppressed
        bool wholeField = text && step.width < 0;
        if (input->file == nullptr && text && width > 0) {
            size_t left = strlen(input->text);
            if (wholeField || left < static_cast<size_t>(width))
                width = left == 0 ? 1 : left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
        }
        char c = 0;
        long l = 0;
        float f = 0;
        void* slot = nullptr;
        if (!step.suppressed) {
            switch (step.kind) {
                case ScanKind::Character: slot = &c; break;
                case ScanKind::Integer: slot = &l; break;
                case ScanKind::Float: slot = &f; break;
                case ScanKind::Text:
                case ScanKind::Block: {
                    size_t room = static_cast<size_t>(step.kind == ScanKind::Text ? width : step.limit);
                    Work.length = 0;
                    Reserve(&Work, room + 1);
                    memset(Work.data, 0, room + 1);
                    slot = Work.data;
                    break;
                }
                case ScanKind::None: break;
            }
        }
        int consumed = -1;
        int result;
        if (input->file == nullptr && step.kind == ScanKind::Integer && step.conversion == 'd' && step.width < 0 &&
            !step.suppressed && ScanPlainDecimal(step, input->text, &l, &consumed)) {
            result = 1;
        } else {
            BuildPiece(step, width);
            result = ScanOne(input, slot, &consumed);
        }
        if (result == EOF) return assigned > 0 ? assigned : EOF;
        if (consumed < 0) return assigned;  // a matching failure
        if (input->file == nullptr) input->text += consumed;
        if (wholeField && input->file != nullptr) ReadRestOfField(input->file, step, width, slot != nullptr);
        if (slot == nullptr) continue;
        ++assigned;
        // A target named twice keeps the shape its last conversion gave it.
        Variable* t = step.target;
        switch (step.kind) {
            case ScanKind::Character: if (IsNumericScalar(t)) SetByte(t, static_cast<uint8_t>(c)); break;
            case ScanKind::Integer: if (IsNumericScalar(t)) SetInt(t, static_cast<int32_t>(l)); break;
            case ScanKind::Float: if (IsNumericScalar(t)) SetFloat(t, f); break;
            case ScanKind::Text:
                if (TypeOf(t) == TypeCode::Byte && DimensionCount(t) == 1)
                    StoreElements(t, Work.data, 0, static_cast<int32_t>(strlen(Work.data)) + 1);
                break;
            case ScanKind::Block:
                if (TypeOf(t) == TypeCode::Byte && DimensionCount(t) == 1) StoreElements(t, Work.data, 0, step.limit);
                break;
            case ScanKind::None: break;
        }
    }
    return assigned;
}

void ScanFrom(FILE* file, const char* text, ValueSource* source) {
    size_t count = ParseInput(source);
    ScanInput input = {file, text};
    SetIntegerResult(ScanSteps(&input, count));
}

const char* InputText(int32_t index) {
    return CopyText(&InputCopy, StringText(GetParameter(index, Requirement::ByteString)));
}

// ---- The built-ins -------------------------------------------------------------------------

// Where a formatted function writes or reads: the standard stream, the stream of parameter
// 0, or the text of parameter 0.
enum class Channel : uint8_t { Standard, Stream, Text };

// The stream or text comes first, then the format at formatIndex, then the values from the
// next parameter or from the va_list there.
// True when the format of a call can be walked where it lies: fetching the values from
// parameter first on cannot grow, mark or terminate any array, since each one is a whole
// scalar or a held string (IsHeldString), which the checks and reads leave as they are.
bool FormatInPlace(int32_t first) {
    const StackEntry* e = Frame.stack->top;  // the last argument
    for (int32_t k = ArgumentCount() - 1; k >= first; --k, e = e->next) {
        const Variable* v = EntryVariable(e);
        if ((v->isElement || v->block->dimensions != 0) && !IsHeldString(v)) return false;
    }
    return true;
}

void FormattedOutput(Channel channel, int32_t formatIndex, bool vaList) {
    FILE* file = channel == Channel::Stream ? StreamOf(GetParameter(0, Requirement::AnyValue)) : stdout;
    const char* format = StringText(GetParameter(formatIndex, Requirement::ByteString));
    size_t formatLength;
    if (!vaList && FormatInPlace(formatIndex + 1)) {
        formatLength = strlen(format);
    } else {
        format = CopyText(&FormatCopy, format);
        formatLength = FormatCopy.length;
    }
    ValueSource source = vaList ? VaListValues(formatIndex + 1) : Parameters(formatIndex + 1);
    if (channel == Channel::Text)
        PrintToString(format, formatLength, &source);
    else
        PrintTo(file, format, formatLength, &source);
}

void FormattedInput(Channel channel, int32_t formatIndex, bool vaList) {
    FILE* file = channel == Channel::Stream ? StreamOf(GetParameter(0, Requirement::AnyValue)) : stdin;
    const char* text = channel == Channel::Text ? InputText(0) : nullptr;
    FormatParameter(formatIndex);
    ValueSource source = vaList ? VaListValues(formatIndex + 1) : Parameters(formatIndex + 1);
    ScanFrom(text != nullptr ? nullptr : file, text, &source);
}

}  // namespace

const char* FormatParametersToText(int32_t formatIndex, size_t* length) {
    const char* format = FormatParameter(formatIndex);
    ValueSource source = Parameters(formatIndex + 1);
    if (!FormatOutput(format, FormatCopy.length, &source)) return nullptr;
    *length = Output.length;
    return Output.data;
}

void StdioPrintf() { FormattedOutput(Channel::Standard, 0, false); }
void StdioFprintf() { FormattedOutput(Channel::Stream, 1, false); }
void StdioSprintf() { FormattedOutput(Channel::Text, 1, false); }
void StdioVprintf() { FormattedOutput(Channel::Standard, 0, true); }
void StdioVfprintf() { FormattedOutput(Channel::Stream, 1, true); }
void StdioVsprintf() { FormattedOutput(Channel::Text, 1, true); }
void StdioScanf() { FormattedInput(Channel::Standard, 0, false); }
void StdioFscanf() { FormattedInput(Channel::Stream, 1, false); }
void StdioSscanf() { FormattedInput(Channel::Text, 1, false); }
void StdioVscanf() { FormattedInput(Channel::Standard, 0, true); }
void StdioVfscanf() { FormattedInput(Channel::Stream, 1, true); }
void StdioVsscanf() { FormattedInput(Channel::Text, 1, true); }
