// tests/unit/values_literals.cpp — literal forms, digit and integer reading, string copies and
// the splitting of file patterns.
#include <cstring>

#include "values_support.h"

namespace {

using Literals = ValuesTest;

// Describes a value for comparison: type, dimension count and contents.
std::string Describe(Variable* v) {
    // Holds one formatted number at a time. Each return or append copies it into a std::string, so
    // the array never outlives the call.
    char buffer[64];
    if (IsScalar(v)) {
        switch (TypeOf(v)) {
            case TypeCode::Int: snprintf(buffer, sizeof buffer, "int %d", GetInt(v)); return buffer;
            // %g drops trailing zeros and keeps six significant digits, so 1e3 is expected as
            // "float 1000" and 1. as "float 1".
            case TypeCode::Float: snprintf(buffer, sizeof buffer, "float %g", GetFloat(v)); return buffer;
            case TypeCode::Byte: snprintf(buffer, sizeof buffer, "byte %d", GetInt(v)); return buffer;
            default: return "other";
        }
    }
    // Whatever is neither Float nor Int is labelled "bytes" here, so the label proves Byte only
    // for values a literal can produce.
    std::string s = TypeOf(v) == TypeCode::Float ? "floats" : TypeOf(v) == TypeCode::Int ? "ints" : "bytes";
    if (v->block->isString) s += "(string)";
    // The span's top index counts a string's terminator, which is why "" is described as
    // "bytes(string) 0". The loop starts at 0, so elements at negative indices would not show.
    const int32_t top = GetSpan(v, nullptr);
    for (int32_t k = 0; k <= top; ++k) {
        if (TypeOf(v) == TypeCode::Float)
            snprintf(buffer, sizeof buffer, " %g", GetFloatAt(v, k));
        else
            snprintf(buffer, sizeof buffer, " %d", GetIntAt(v, k));
        s += buffer;
    }
    return s;
}

// Each text must be used up completely and give the type its form implies. One fractional element
// turns a whole list into floats. A single quoted character is a scalar byte, while two make an
// array without a terminator. In "\1234" the escape takes 123 octal, 64 + 16 + 3 = 83, and the 4
// stays a character of its own, 52.
TEST_F(Literals, EveryForm) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"17", "int 17"},
        {"0x1F", "int 31"},
        {"0x10", "int 16"},
        {"0XfF", "int 255"},
        {"0xFFFFFFFF", "int -1"},
        {"0x123456789", "int 591751049"},  // wraps modulo 2^32
        {"017", "int 15"},
        {"-5", "int -5"},
        {"1.5", "float 1.5"},
        {"1e3", "float 1000"},
        {".5", "float 0.5"},
        {"1.", "float 1"},
        {"08", "float 8"},
        {"  \t\r\n42", "int 42"},
        {"\"a\\x41\\101\"", "bytes(string) 97 65 65 0"},
        {"\"\"", "bytes(string) 0"},
        {"\"\\a\\b\\f\\n\\r\\t\\v\\q\\\\\\\"\"", "bytes(string) 7 8 12 10 13 9 11 113 92 34 0"},
        {"\"\\x\"", "bytes(string) 0 0"},      // no hex digit gives 0
        {"\"\\xfg\"", "bytes(string) 15 103 0"},  // at most the hex digits there are
        {"\"\\1234\"", "bytes(string) 83 52 0"},  // three octal digits at most
        {"`raw\\n`", "bytes(string) 114 97 119 92 110 0"},
        {"'a'", "byte 97"},
        {"'\\n'", "byte 10"},
        {"'ab'", "bytes 97 98"},
        {"{1, 2, 3}", "ints 1 2 3"},
        {"{1, 2.5, 3}", "floats 1 2.5 3"},
        {"{ -1 ,0x10}", "ints -1 16"},
        {"{7}", "ints 7"},
    };
    for (const Case& c : cases) {
        Variable* v = NewUndefined();
        // The target starts undefined, so the type described comes from the literal alone.
        const char* end = nullptr;
        // A failed parse ends the test here, because the checks below rely on end and on a value
        // having been set.
        ASSERT_TRUE(ParseLiteral(v, c.text, true, &end)) << c.text;
        EXPECT_EQ(end, c.text + strlen(c.text)) << c.text;
        EXPECT_EQ(Describe(v), c.expect) << c.text;
        Destroy(v);
    }
}

// With the third argument true, text left after a complete literal is a failure too: "12abc" and
// "1.5 " are refused here, while prefix reading below accepts "12abc" as 12.
TEST_F(Literals, TextsThatAreNoLiteral) {
    const char* bad[] = {"", "   ", "abc", "''", "\"open", "'open", "\"ends in \\", "{}", "{1,}", "{1, 2",
                         "{1 2}", "{x}", "12abc", "1.5 "};
    for (const char* text : bad) {
        // 99 appears in none of the texts, so even a partial result would show. "{1, 2" fails only
        // after two good elements, so nothing may reach the target before the whole text is
        // accepted.
        Variable* v = MakeInteger(nullptr, 99, nullptr);
        EXPECT_FALSE(ParseLiteral(v, text, true, nullptr)) << text;
        EXPECT_EQ(GetInt(v), 99) << text;  // untouched
        Destroy(v);
    }
}

// With the third argument false, the literal may be followed by anything, and end tells the caller
// where to go on.
TEST_F(Literals, PrefixReadingStopsAtTheEnd) {
    struct Case {
        const char* text;
        const char* expect;
        size_t used;
    } cases[] = {
        {"12abc", "int 12", 2},
        {"'x'+1", "byte 120", 3},
        {"\"s\" rest", "bytes(string) 115 0", 3},
        {"{1,2}; x", "ints 1 2", 5},
        {"0xg", "float 0", 1},  // "0x" with no digit reads nothing as an integer
    };
    for (const Case& c : cases) {
        Variable* v = NewUndefined();
        const char* end = nullptr;
        ASSERT_TRUE(ParseLiteral(v, c.text, false, &end)) << c.text;
        // The count includes quotes and braces: "{1,2}; x" stops just after the closing brace, at
        // 5.
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
        EXPECT_EQ(Describe(v), c.expect) << c.text;
        Destroy(v);
    }
}

// The same target is parsed into twice: a number keeps the target's type, while a string replaces
// both type and shape.
TEST_F(Literals, AssignedIntoAnExistingTarget) {
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Float, 0);
    ASSERT_TRUE(ParseLiteral(v, "3", true, nullptr));
    EXPECT_EQ(TypeOf(v), TypeCode::Float);  // numbers convert into the target's type
    EXPECT_EQ(GetFloat(v), 3.0f);
    ASSERT_TRUE(ParseLiteral(v, "\"s\"", true, nullptr));
    EXPECT_EQ(TypeOf(v), TypeCode::Byte);
    EXPECT_EQ(DimensionCount(v), 1);
    EXPECT_EQ(v->block->refCount, 1);  // the temporary value is gone
    Destroy(v);
}

using TextUtilities = ValuesTest;

// The limit bounds the value, not the reading: "777" is 511, above 255, so the result is 0
// although all three digits are used. "1019" stops at three digits, 64 + 1 = 65, and "zz" is 35 *
// 36 + 35 = 1295.
TEST_F(TextUtilities, ParseDigits) {
    struct Case {
        const char* text;
        int radix, maxDigits;
        uint32_t limit;
        uint32_t expect;
        int used;
    } cases[] = {
        {"777", 8, 3, 255, 0, 3},  // passes the limit: 0
        {"377", 8, 3, 255, 255, 3},
        {"1019", 8, 3, 255, 65, 3},
        {"18", 8, 3, 255, 1, 1},
        {"fFz", 16, 2, 255, 255, 2},
        {"g", 16, 2, 255, 0, 0},
        {"FFFFFFFF", 16, 16, 4294967295u, 4294967295u, 8},
        {"100000000", 16, 16, 4294967295u, 0, 9},  // wraps to 0
        {"zz", 36, 5, 4294967295u, 1295, 2},
    };
    for (const Case& c : cases) {
        // Starts at -1, so that a call that read no digit, as for "g", must still store 0.
        int used = -1;
        EXPECT_EQ(ParseDigits(c.text, c.radix, c.maxDigits, c.limit, &used), c.expect) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

// Radix 0 lets the prefix choose: "0x" is hexadecimal and a leading 0 octal, so "010" gives 8, but
// 10 when radix 10 is forced.
TEST_F(TextUtilities, ParseInteger) {
    struct Case {
        const char* text;
        int radix;
        int32_t expect;
        size_t used;
    } cases[] = {
        {"  42z", 0, 42, 4},     {"0x7fffffff", 0, 2147483647, 10}, {"0x80000000", 16, INT32_MIN, 10},
        {"0xz", 0, 0, 0},        {"-0x10", 0, -16, 5},              {"010", 0, 8, 3},
        {"010", 10, 10, 3},      {"ff", 16, 255, 2},                {"0x10", 10, 0, 1},
        {"nothing", 0, 0, 0},    {"99999999999", 10, INT32_MAX, 11},  // strtol clamps
        {"12", 1, 0, 0},  // an invalid radix reads nothing
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(ParseInteger(c.text, &end, c.radix), c.expect) << c.text;
        // Leading blanks count as used, so "  42z" gives 4. When nothing is read, end is the start
        // of the text, which tells a failure from a real 0: "0xz" uses 0 characters, "0x10" in
        // radix 10 uses 1.
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
}

TEST_F(TextUtilities, Copies) {
    // The length cuts the copy to three characters, and the copy still gets its own terminator.
    char* a = CopyString("abcdef", 3);
    EXPECT_STREQ(a, "abc");
    char* b = DuplicateString("");
    EXPECT_STREQ(b, "");
    // Both copies belong to the caller and are released with free, not delete.
    free(a);
    free(b);
}

// The directory runs through the last backslash, slash or colon. The extension starts at the first
// dot after it, not the last, so "a.b.c" splits into "a" and ".b.c", and the dot in "dir.d/file"
// belongs to the directory.
TEST_F(TextUtilities, SplitPath) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    } cases[] = {
        {"C:\\DIR\\NAME.EXT", "C:\\DIR\\", "NAME", ".EXT"},
        {"NAME", "", "NAME", ""},
        {"\\DIR\\", "\\DIR\\", "", ""},
        {"a.b.c", "", "a", ".b.c"},
        {"/usr/lib/x.so.1", "/usr/lib/", "x", ".so.1"},
        {"dir.d/file", "dir.d/", "file", ""},
        {"C:name.q", "C:", "name", ".q"},
        {"mixed\\dir/sub:f.", "mixed\\dir/sub:", "f", "."},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const PathParts p = SplitPath(c.path);
        // The parts are compared by pointer and length, since a part may be followed directly by
        // the next one instead of a terminator.
        EXPECT_EQ(std::string(p.directory, p.directoryLength), c.directory) << c.path;
        EXPECT_EQ(std::string(p.name, p.nameLength), c.name) << c.path;
        EXPECT_EQ(std::string(p.extension, p.extensionLength), c.extension) << c.path;
    }
}

}  // namespace
