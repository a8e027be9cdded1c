// tests/unit/clib_library.cpp — character classes, math, stdlib and time built-ins.
// Where a result comes from the C library, the expectation is computed with the C function.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/unit/clib_support.h"

namespace {

// Runs the built-ins by name through Call, with kept Variables as arguments, and compares results
// with the host's C functions or with fixed numbers. Output arguments are read back from the same
// Variable after the call, which shows both the stored value and the type it took. Sorting also
// needs script-callable functions, so the sort fixture links its comparison functions into the
// global FunctionList first. The function list, errno, the random seed and the TZ setting are
// process-wide, so a test that depends on one sets it before the calls it checks.
int32_t CallInt(const char* name, std::initializer_list<Variable*> args) { return IntOf(Call(name, args)); }

// The false asks for a plain lookup, so a missing member shows up as null; Structure passes true
// instead to have its members made.
Variable* Member(Variable* structure, const char* name) {
    return FindMember(MembersOf(structure), name, false, TypeCode::Unknown, 0);
}


TEST(ClibCtype, ClassesAgreeWithTheCLocaleAndGiveTheirBits) {
    struct Row {
        const char* name;
        int (*c)(int);
    };
    const Row rows[] = {{"isalnum", isalnum}, {"isalpha", isalpha}, {"iscntrl", iscntrl}, {"isdigit", isdigit},
                        {"isgraph", isgraph}, {"islower", islower}, {"isprint", isprint}, {"ispunct", ispunct},
                        {"isspace", isspace}, {"isupper", isupper}, {"isxdigit", isxdigit}};
    for (const Row& r : rows)
        for (int c = -1; c < 256; ++c) {
            // The range test comes first, so the host function sees only 0 to 127. For -1 and for
            // 128 to 255 the built-in must answer false, whatever the host would say.
            bool expected = c >= 0 && c < 128 && r.c(c) != 0;
            EXPECT_EQ(CallInt(r.name, {Int(c)}) != 0, expected) << r.name << " " << c;
        }
    struct Exact {
        const char* name;
        int32_t argument, result;
    };
    // A class test returns the bit of the class that matched, not just 1: 'Q' gives isalnum 4, the
    // same bit isupper gives for 'A'. Larger arguments are mostly cut to their low byte: 353 - 256
    // = 97, 'a', so toupper gives 65. The rows also pin exceptions: -1 passes through toupper and
    // tolower unchanged, and isgraph gives 0 for 289 although its low byte is 33, '!'.
    const Exact exact[] = {
        {"isdigit", '7', 2},    {"ispunct", '!', 64},   {"isxdigit", 'a', 16}, {"isxdigit", '1', 2},
        {"isalnum", 'Q', 4},    {"isalpha", 'q', 8},    {"isspace", 11, 1},    {"iscntrl", 9, 32},
        {"isalpha", 200, 0},    {"toupper", 200, 200},  {"toupper", 353, 65},  {"tolower", 300, 44},
        {"toascii", 200, 72},   {"tolower", -1, -1},    {"toupper", -1, -1},   {"isascii", -1, 0},
        {"isascii", 127, 1},    {"isgraph", 289, 0},    {"isdigit", 256 + '5', 2},  // low 8 bits
        {"isupper", -191, 4},  // -191 has the low byte 'A'
    };
    for (const Exact& e : exact) EXPECT_EQ(CallInt(e.name, {Int(e.argument)}), e.result) << e.name << " " << e.argument;
    // 55.9 is cut to 55, the code of '7'; rounding to 56 would still be a digit, so this row
    // proves acceptance of floats rather than the direction of rounding.
    EXPECT_EQ(CallInt("isdigit", {Float(55.9f)}), 2);  // numbers are taken as integers
}

TEST(ClibMath, SinglePrecisionResultsAndOutputArguments) {
    Variable* r = Call("sqrt", {Int(2)});
    EXPECT_EQ(TypeOf(r), TypeCode::Float);
    // The expected value is computed in double and narrowed once at the end, so the comparison can
    // be exact instead of within a tolerance.
    EXPECT_EQ(GetFloat(r), static_cast<float>(std::sqrt(2.0)));
    EXPECT_EQ(GetFloat(Call("pow", {Int(2), Float(0.5f)})), static_cast<float>(std::pow(2.0, 0.5)));
    EXPECT_EQ(GetFloat(Call("atan2", {Int(1), Int(-1)})), static_cast<float>(std::atan2(1.0, -1.0)));
    EXPECT_EQ(GetFloat(Call("fmod", {Float(7.5f), Int(2)})), 1.5f);
    EXPECT_EQ(GetFloat(Call("ldexp", {Float(0.75f), Float(3.9f)})), 6.0f);  // n truncated to 3

    // 8 is 0.5 * 2^4, so the fraction is the result and the exponent 4 goes to the second
    // argument, which turns from undefined into an integer.
    Variable* e = Undefined();
    EXPECT_EQ(GetFloat(Call("frexp", {Int(8), e})), 0.5f);
    EXPECT_EQ(TypeOf(e), TypeCode::Int);
    EXPECT_EQ(GetInt(e), 4);
    Variable* i = Undefined();
    EXPECT_EQ(GetFloat(Call("modf", {Float(-2.5f), i})), -0.5f);
    EXPECT_EQ(TypeOf(i), TypeCode::Float);
    EXPECT_EQ(GetFloat(i), -2.0f);
    // An output argument that is already a number keeps its type: the whole part of 3.75 is stored
    // as integer 3, while the undefined variable above became a float.
    Variable* n = Int(0);
    Call("modf", {Float(3.75f), n});
    EXPECT_EQ(TypeOf(n), TypeCode::Int);
    EXPECT_EQ(GetInt(n), 3);
    Variable* text = Text("x");
    Call("frexp", {Int(1), text});  // not a number: replaced by an integer
    EXPECT_EQ(TypeOf(text), TypeCode::Int);
    EXPECT_TRUE(std::isnan(GetFloat(Call("sqrt", {Int(-1)}))));
}

TEST(ClibMathDeath, Assert) {
    EXPECT_EQ(Call("assert", {Int(1)}), nullptr);
    // EXPECT_EXIT runs the statement in a child process, so the exit with code 1 does not end the
    // test run; the pattern is matched against the child's stderr.
    EXPECT_EXIT(Call("assert", {Int(0)}), testing::ExitedWithCode(1), "Assertion Failed:");
    EXPECT_EQ(Call("assert", {Float(0.25f)}), nullptr);  // a float is true when it is not 0.0
}

// A comparison function as the interpreter would call it: integer difference of its two
// arguments; counts its calls.
int ComparisonCalls = 0;
void CompareDifference(FunctionObject*) {
    ++ComparisonCalls;
    SetIntegerResult(GetInt(GetArgument(1)) - GetInt(GetArgument(2)));
}
// Gives a result of the wrong type, while CompareNothing sets none at all; sorting must refuse
// both with the same message.
void CompareAsText(FunctionObject*) { SetResult(Text("no"), ResultMode::Temporary); }
void CompareNothing(FunctionObject*) {}

// Puts the new entry at the head of the global list. The list keeps pointing at it, so the object
// and its duplicated name must not be freed while lookups can still happen.
void AddFunction(const char* name, CallOperation call) {
    auto* f = new FunctionObject{call, DuplicateString(name), FunctionList};
    FunctionList = f;
}

// GetSpan gives the highest index rather than a count, hence the <= in the loop: three elements
// have span 2.
std::vector<int32_t> IntsOf(Variable* v) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i <= GetSpan(v, nullptr); ++i) values.push_back(GetIntAt(v, i));
    return values;
}

class ClibSort : public testing::Test {
protected:
    // Runs once for the whole suite; a per-test SetUp would link the same three names into the
    // list again for every test.
    static void SetUpTestSuite() {
        AddFunction("difference", CompareDifference);
        AddFunction("astext", CompareAsText);
        AddFunction("nothing", CompareNothing);
    }
};

TEST_F(ClibSort, SortsCopiesWithTheScriptFunction) {
    Variable* a = IntArray({3, 1, 2});
    Call("qsort", {a, Text("difference")});
    EXPECT_EQ(IntsOf(a), (std::vector<int32_t>{1, 2, 3}));
    Variable* b = IntArray({3, 1, 2});
    // The optional count limits the sort to the leading elements: only 3 and 1 are ordered, and
    // the final 2 stays where it is.
    Call("qsort", {b, Int(2), Text("difference")});
    EXPECT_EQ(IntsOf(b), (std::vector<int32_t>{1, 3, 2}));
    // The earlier sorts have raised the counter, so it is reset here. An explicit count of 0 must
    // mean no elements, not be taken as a missing count.
    ComparisonCalls = 0;
    Call("qsort", {b, Int(0), Text("difference")});
    EXPECT_EQ(ComparisonCalls, 0);
    EXPECT_EQ(IntsOf(b), (std::vector<int32_t>{1, 3, 2}));

    Variable* sorted = IntArray({1, 3, 7, 9});
    // The result is an index, with -1 for not found. With a count of 3 only 1, 3 and 7 are
    // searched, so the 9 at index 3 is not found.
    EXPECT_EQ(CallInt("bsearch", {Int(7), sorted, Text("difference")}), 2);
    EXPECT_EQ(CallInt("bsearch", {Int(4), sorted, Text("difference")}), -1);
    EXPECT_EQ(CallInt("bsearch", {Int(9), sorted, Int(3), Text("difference")}), -1);
    EXPECT_EQ(CallInt("bsearch", {Int(1), sorted, Int(0), Text("difference")}), -1);
}

TEST_F(ClibSort, Failures) {
    EXPECT_EXIT(Call("qsort", {IntArray({2, 1}), Text("astext")}), testing::ExitedWithCode(1),
                "qsort compare function must return an integer.");
    EXPECT_EXIT(Call("bsearch", {Int(1), IntArray({2, 1}), Text("nothing")}), testing::ExitedWithCode(1),
                "qsort compare function must return an integer.");
    EXPECT_EXIT(Call("qsort", {IntArray({2, 1}), Int(3), Text("difference")}), testing::ExitedWithCode(1),
                "qsort element count is bigger than array.");
    // A negative count is refused with the same message as one that is too large.
    EXPECT_EXIT(Call("qsort", {IntArray({2, 1}), Int(-1), Text("difference")}), testing::ExitedWithCode(1),
                "qsort element count is bigger than array.");
    EXPECT_EXIT(Call("qsort", {IntArray({2, 1}), Text("nosuchfunction")}), testing::ExitedWithCode(1),
                "Could not locate function \"nosuchfunction\".");
}

TEST(ClibStdlib, ConversionsWithEndArguments) {
    Variable* end = Undefined();
    EXPECT_EQ(CallInt("strtol", {Text("0x1F"), end}), 31);
    EXPECT_EQ(TextOf(end), "");
    Variable* s = Text("12ab");
    EXPECT_EQ(CallInt("strtol", {s, end}), 12);
    EXPECT_EQ(TextOf(end), "ab");
    EXPECT_EQ(end->block, s->block);  // a view into the same text
    // Without a base the prefix decides, as with 0x1F above; here base 8 is given, and 7 * 64 + 7
    // * 8 + 7 = 511.
    EXPECT_EQ(CallInt("strtol", {Text("777"), end, Int(8)}), 511);
    // All 32 bits set come back as the signed value -1 instead of being clamped to the largest
    // integer.
    EXPECT_EQ(CallInt("strtol", {Text("0xFFFFFFFF")}), -1);
    Variable* d = Call("strtod", {Text(" 2.5e1xyz"), end});
    EXPECT_EQ(GetFloat(d), 25.0f);
    EXPECT_EQ(TextOf(end), "xyz");
    EXPECT_EQ(GetFloat(Call("atof", {Text("0.1")})), static_cast<float>(std::atof("0.1")));
    EXPECT_EQ(CallInt("atoi", {Text("  -42x")}), -42);
    EXPECT_EQ(CallInt("atol", {Text("nothing")}), 0);
}

TEST(ClibStdlib, IntegerHelpersAndTies) {
    // Division truncates toward zero and the remainder takes the dividend's sign: -3 * 2 + -1 =
    // -7.
    Variable* q = Call("div", {Int(-7), Int(2)});
    EXPECT_EQ(MemberNames(q), (std::vector<std::string>{"quot", "rem"}));
    EXPECT_EQ(GetInt(Member(q, "quot")), -3);
    EXPECT_EQ(GetInt(Member(q, "rem")), -1);
    // The true quotient, 2^31, does not fit in 32 bits, and plain C division is undefined here.
    // The built-in must wrap to INT_MIN with remainder 0.
    Variable* w = Call("ldiv", {Int(INT_MIN), Int(-1)});
    EXPECT_EQ(GetInt(Member(w, "quot")), INT_MIN);
    EXPECT_EQ(GetInt(Member(w, "rem")), 0);
    EXPECT_EQ(CallInt("abs", {Int(INT_MIN)}), INT_MIN);
    EXPECT_EQ(CallInt("labs", {Float(-3.9f)}), 3);
    EXPECT_EXIT(Call("div", {Int(1), Int(0)}), testing::ExitedWithCode(1), "Cannot divide by zero.");

    // On a tie the earlier argument wins together with its type, so the order of equal integer and
    // float arguments is visible in the result.
    Variable* m = Call("max", {Int(3), Int(7), Float(7.0f)});
    EXPECT_EQ(TypeOf(m), TypeCode::Int);  // the first 7 stays
    EXPECT_EQ(GetInt(m), 7);
    Variable* n = Call("min", {Float(2.0f), Int(2), Int(5)});
    EXPECT_EQ(TypeOf(n), TypeCode::Float);
    EXPECT_EQ(CallInt("max", {Int(-4)}), -4);
}

TEST(ClibStdlib, RandomSequencesAreThePortableOnes) {
    // The C standard's example generator with seed 1.
    Call("srand", {Int(1)});
    std::vector<int32_t> first;
    for (int i = 0; i < 4; ++i) first.push_back(CallInt("rand", {}));
    // The first value can be checked by hand: 1 * 1103515245 + 12345 = 1103527590, and divided by
    // 65536 that gives 16838, already below 32768.
    EXPECT_EQ(first, (std::vector<int32_t>{16838, 5758, 10113, 17515}));
    Call("srand", {Int(-123)});
    int32_t a = CallInt("rand", {});
    Call("srand", {Int(-123)});
    EXPECT_EQ(CallInt("rand", {}), a);
    for (int i = 0; i < 1000; ++i) {
        int32_t r = CallInt("rand", {});
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
    Call("srand", {});
}

TEST(ClibStdlib, EnvironmentAndErrno) {
    setenv("CLIB_UNIT_VALUE", "some text", 1);
    EXPECT_EQ(TextOf(Call("getenv", {Text("CLIB_UNIT_VALUE")})), "some text");
    EXPECT_EQ(TypeOf(Call("getenv", {Text("CLIB_UNIT_MISSING")})), TypeCode::Int);
    Call("sqrt", {Int(-1)});
    // Reads the error number left by the sqrt call just before, so no other call may come between
    // the two.
    EXPECT_EQ(CallInt("__errno", {}), EDOM);
}

TEST(ClibStdlibDeath, AbortEndsQuietly) {
    // The pattern matches only an empty stderr, so any message printed by abort would fail the
    // test.
    EXPECT_EXIT(Call("abort", {}), testing::ExitedWithCode(1), "^$");
}

class ClibTime : public testing::Test {
protected:
    // ClibLocalTime sets another zone in the same process, so UTC is set again before each test;
    // tzset makes the C library take up the changed variable.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// Fields use the C conventions: years count from 1900 and months from 0, so (99, 11, 31) is 31
// December 1999. timegm works in UTC whatever TZ says.
tm Record(int year, int mon, int mday, int hour, int min, int sec) {
    tm t{};
    t.tm_year = year;
    t.tm_mon = mon;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    t.tm_isdst = 0;
    timegm(&t);  // fills the week and year days
    return t;
}

Variable* Structure(const tm& t, bool withDst = true) {
    Variable* s = Keep(CreateVariable(nullptr, nullptr, TypeCode::Struct, 0));
    // Both arrays must stay in the same order, because one index pairs a name with its field.
    // tm_isdst must stay last, since leaving it out is done by stopping at eight.
    const int tm::*fields[] = {&tm::tm_sec, &tm::tm_min, &tm::tm_hour, &tm::tm_mday, &tm::tm_mon,
                               &tm::tm_year, &tm::tm_wday, &tm::tm_yday, &tm::tm_isdst};
    const char* names[] = {"tm_sec", "tm_min", "tm_hour", "tm_mday", "tm_mon", "tm_year", "tm_wday", "tm_yday",
                           "tm_isdst"};
    for (int i = 0; i < (withDst ? 9 : 8); ++i)
        SetInt(FindMember(MembersOf(s), names[i], true, TypeCode::Int, 0), t.*fields[i]);
    return s;
}

TEST_F(ClibTime, BrokenDownTimes) {
    Variable* t = Call("localtime", {Int(0)});
    EXPECT_EQ(MemberNames(t), (std::vector<std::string>{"tm_sec", "tm_min", "tm_hour", "tm_mday", "tm_mon",
                                                         "tm_year", "tm_wday", "tm_yday", "tm_isdst"}));
    EXPECT_EQ(GetInt(Member(t, "tm_year")), 70);
    EXPECT_EQ(GetInt(Member(t, "tm_mon")), 0);
    EXPECT_EQ(GetInt(Member(t, "tm_mday")), 1);
    // 1 January 1970 was a Thursday, day 4 counting from Sunday as 0.
    EXPECT_EQ(GetInt(Member(t, "tm_wday")), 4);
    Variable* g = Call("gmtime", {Int(86400 * 365)});
    EXPECT_EQ(GetInt(Member(g, "tm_year")), 71);

    // mktime normalises: month 12 is January of the next year; a missing tm_isdst is 0 and
    // is created.
    Variable* s = Structure(Record(99, 11, 31, 0, 0, 0), false);
    SetInt(Member(s, "tm_mon"), 12);
    // The result depends on UTC: 10957 days up to 2000 plus 30 makes 10987, times 86400. The
    // normalised fields are written back into the script's own structure.
    EXPECT_EQ(CallInt("mktime", {s}), 949276800);  // 2000-01-31
    EXPECT_EQ(GetInt(Member(s, "tm_mon")), 0);
    EXPECT_EQ(GetInt(Member(s, "tm_year")), 100);
    EXPECT_EQ(GetInt(Member(s, "tm_yday")), 30);
    EXPECT_EQ(GetInt(Member(s, "tm_wday")), 1);
    ASSERT_NE(Member(s, "tm_isdst"), nullptr);
    EXPECT_EQ(MemberNames(s).back(), "tm_isdst");
    EXPECT_EQ(CallInt("difftime", {Int(10), Int(4)}), 6);
    EXPECT_EQ(TypeOf(Call("difftime", {Int(10), Int(4)})), TypeCode::Float);
}

TEST_F(ClibTime, TextsAreTheLibrarys) {
    // Covers the epoch, 29 February 2000 and both ends of the 32-bit range, one of them before
    // 1970.
    for (int32_t when : {0, 951782400, 2147483647, -2147483647}) {
        time_t t = when;
        EXPECT_EQ(TextOf(Call("ctime", {Int(when)})), std::string(std::ctime(&t)));
        // gmtime returns a pointer to static storage that later time calls may overwrite, so the
        // record is copied at once.
        tm r = *std::gmtime(&t);
        EXPECT_EQ(TextOf(Call("asctime", {Structure(r)})), std::string(std::asctime(&r)));
        const char* formats[] = {"%c|%A %B %j %U %w %y %Y %H:%M:%S %p %%", "%Y-%m-%d", "%x %X %a %b %d"};
        for (const char* f : formats) {
            char expected[200];
            size_t n = std::strftime(expected, sizeof expected, f, &r);
            Variable* dest = Undefined();
            EXPECT_EQ(CallInt("strftime", {dest, Text(f), Structure(r)}), static_cast<int32_t>(n));
            EXPECT_EQ(TextOf(dest), std::string(expected));
        }
    }
    // Years far outside four digits are formatted whole, never cut or overrun.
    tm big = Record(2000, 0, 1, 0, 0, 0);
    // INT_MAX + 1900 = 2147485547 no longer fits in 32 bits, so the year must be added in a wider
    // type. The weekday, month, day and time before it take 19 characters.
    big.tm_year = INT_MAX;
    EXPECT_EQ(TextOf(Call("asctime", {Structure(big)})).substr(19), " 2147485547\n");
    // Weekdays run from 0 to 6; one outside that range must print as question marks rather than
    // index past the names.
    big.tm_wday = 9;
    EXPECT_EQ(TextOf(Call("asctime", {Structure(big)})).substr(0, 4), "??? ");
}

TEST(ClibLocalTime, StrftimeZonesAreThoseOfLocalTime) {
    // Five hours behind UTC, with summer time from the second Sunday in March to the first Sunday
    // in November; the two moments fall on either side of that change.
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    for (int32_t when : {0, 1183000000}) {  // January 1970 and June 2007
        time_t t = when;
        tm r = *std::localtime(&t);
        char expected[100];
        size_t n = std::strftime(expected, sizeof expected, "%z %Z %c", &r);
        Variable* dest = Undefined();
        // The script structure has only the nine tm_ members and none for the zone, yet %z and %Z
        // must match what the host's full record gives.
        EXPECT_EQ(CallInt("strftime", {dest, Text("%z %Z %c"), Call("localtime", {Int(when)})}), static_cast<int32_t>(n));
        EXPECT_EQ(TextOf(dest), std::string(expected));
    }
}

TEST_F(ClibTime, StrftimeSizes) {
    Variable* t = Structure(Record(94, 5, 1, 0, 0, 0));
    Variable* dest = Text("previous text");
    EXPECT_EQ(CallInt("strftime", {dest, Text("%Y"), t}), 4);
    // Only five bytes are written, "1994" and its terminator; the other nine of the original
    // fourteen keep their old contents.
    EXPECT_EQ(BytesOf(dest), std::string("1994\0ous text\0", 14));
    // The size counts the terminator, so four characters need 5. When the text does not fit, the
    // result is 0 and the destination becomes empty instead of holding a cut text.
    for (int32_t size : {4, 0, -3}) {
        Variable* d = Text("abc");
        EXPECT_EQ(CallInt("strftime", {d, Int(size), Text("%Y"), t}), 0);
        EXPECT_EQ(TextOf(d), "");
    }
    Variable* d = Undefined();
    EXPECT_EQ(CallInt("strftime", {d, Int(5), Text("%Y"), t}), 4);
    // A text longer than the default buffer fits when the size allows it.
    std::string longFormat(3000, 'x');
    EXPECT_EQ(CallInt("strftime", {d, Text(longFormat.c_str()), t}), 0);
    EXPECT_EQ(CallInt("strftime", {d, Int(5000), Text(longFormat.c_str()), t}), 3000);
    EXPECT_EQ(TextOf(d), longFormat);
}

TEST_F(ClibTime, ClockAndTime) {
    int32_t c = CallInt("clock", {});
    EXPECT_GE(c, 0);
    EXPECT_LT(c, 600000);
    Variable* u = Undefined();
    int32_t now = CallInt("time", {u});
    EXPECT_EQ(TypeOf(u), TypeCode::Int);
    EXPECT_EQ(GetInt(u), now);
    // The two clock readings happen at different moments, so a small difference is allowed.
    EXPECT_LE(std::abs(now - static_cast<int32_t>(std::time(nullptr))), 2);
    // Only the type is checked here: a float has 24 significant bits and cannot hold every
    // present-day count of seconds exactly.
    Variable* f = Float(0);
    Call("time", {f});
    EXPECT_EQ(TypeOf(f), TypeCode::Float);
    EXPECT_EXIT(Call("ctime", {Float(1.5f)}), testing::ExitedWithCode(1), "Must be LONG");
}

}  // namespace
