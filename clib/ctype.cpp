// clib/ctype.cpp — the character-class built-ins over 7-bit ASCII (the C locale).
// Each is one CallIntFunction of the framework; bytes 128 to 255 belong to no class.
#include <array>

#include "builtins/builtin.h"
#include "os2/os2.h"

namespace {

enum ClassBit : uint8_t {
    Space = 0x01,
    Digit = 0x02,
    Upper = 0x04,
    Lower = 0x08,
    HexLetter = 0x10,
    Control = 0x20,
    Punctuation = 0x40,
};

consteval std::array<uint8_t, 256> BuildClassTable() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 128; ++c) {
        uint8_t bits = 0;
        if (c == ' ' || (c >= 9 && c <= 13)) bits |= Space;
        if (c < 32 || c == 127) bits |= Control;
        if (c >= '0' && c <= '9') bits |= Digit;
        if (c >= 'A' && c <= 'Z') bits |= Upper;
        if (c >= 'a' && c <= 'z') bits |= Lower;
        if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= HexLetter;
        if (c >= 33 && c <= 126 && (bits & (Digit | Upper | Lower)) == 0) bits |= Punctuation;
        table[c] = bits;
    }
    return table;
}

// Indexed by the low 8 bits of the argument: -1 (end of file) lands on 255, which has no
// class, as does every other argument outside -1 .. 255 whose low byte is not ASCII.
constexpr std::array<uint8_t, 256> ClassTable = BuildClassTable();

static_assert(ClassTable['0'] == Digit && ClassTable['!'] == Punctuation && ClassTable['a'] == (Lower | HexLetter));
static_assert(ClassTable[9] == (Control | Space) && ClassTable[' '] == Space && ClassTable[127] == Control);
static_assert(ClassTable[200] == 0 && ClassTable[255] == 0);

inline int32_t ClassOf(int32_t c) { return ClassTable[static_cast<uint32_t>(c) & 0xFF]; }

int32_t IsAlphanumeric(int32_t c) { return ClassOf(c) & (Digit | Upper | Lower); }
int32_t IsAlphabetic(int32_t c) { return ClassOf(c) & (Upper | Lower); }
int32_t IsDigit(int32_t c) { return ClassOf(c) & Digit; }
int32_t IsLower(int32_t c) { return ClassOf(c) & Lower; }
int32_t IsUpper(int32_t c) { return ClassOf(c) & Upper; }
int32_t IsHexDigit(int32_t c) { return ClassOf(c) & (Digit | HexLetter); }
int32_t IsSpace(int32_t c) { return ClassOf(c) & Space; }
int32_t IsControl(int32_t c) { return ClassOf(c) & Control; }
int32_t IsPunctuation(int32_t c) { return ClassOf(c) & Punctuation; }
int32_t IsGraphic(int32_t c) { return c >= 33 && c <= 126; }
int32_t IsPrintable(int32_t c) { return c >= 32 && c <= 126; }
int32_t IsAscii(int32_t c) { return static_cast<uint32_t>(c) < 128; }
int32_t ToAscii(int32_t c) { return c & 0x7F; }

int32_t ToLower(int32_t c) {
    if (c == -1) return -1;
    int32_t low = c & 0xFF;
    return (low >= 'A' && low <= 'Z') ? low + 32 : low;
}

int32_t ToUpper(int32_t c) {
    if (c == -1) return -1;
    int32_t low = c & 0xFF;
    return (low >= 'a' && low <= 'z') ? low - 32 : low;
}

template <int32_t (*F)(int32_t)>
void ClassRoutine() {
    CallIntFunction(F);
}

}  // namespace

const BuiltinEntry KeyboardTable[] = {
    {"getch", KeyboardGetch, 0, 0},    // key without echo; 0, then the scan code
    {"getche", KeyboardGetche, 0, 0},  // as getch, echoed
    {"kbhit", KeyboardKbhit, 0, 0},    // 64 when a key waits, else 0
    {nullptr, nullptr, 0, 0},
};

const BuiltinEntry CtypeTable[] = {
    {"isalnum", ClassRoutine<IsAlphanumeric>, 1, 1},  // class AND 0x0E
    {"isalpha", ClassRoutine<IsAlphabetic>, 1, 1},    // class AND 0x0C
    {"isascii", ClassRoutine<IsAscii>, 1, 1},         // below 128 unsigned
    {"iscntrl", ClassRoutine<IsControl>, 1, 1},       // class AND 0x20
    {"isdigit", ClassRoutine<IsDigit>, 1, 1},         // class AND 0x02
    {"isgraph", ClassRoutine<IsGraphic>, 1, 1},       // 33 .. 126
    {"islower", ClassRoutine<IsLower>, 1, 1},         // class AND 0x08
    {"isprint", ClassRoutine<IsPrintable>, 1, 1},     // 32 .. 126
    {"ispunct", ClassRoutine<IsPunctuation>, 1, 1},   // class AND 0x40
    {"isspace", ClassRoutine<IsSpace>, 1, 1},         // class AND 0x01
    {"isupper", ClassRoutine<IsUpper>, 1, 1},         // class AND 0x04
    {"isxdigit", ClassRoutine<IsHexDigit>, 1, 1},     // class AND 0x12
    {"toascii", ClassRoutine<ToAscii>, 1, 1},         // low 7 bits
    {"tolower", ClassRoutine<ToLower>, 1, 1},         // low 8 bits, lowered
    {"toupper", ClassRoutine<ToUpper>, 1, 1},         // low 8 bits, raised
    {nullptr, nullptr, 0, 0},
};
