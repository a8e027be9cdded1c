// tests/unit/builtins_framework.cpp — the built-in framework, BLOb transfer and the output walk,
// called the way the interpreter calls them: arguments on a VariableStack, CallFunction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/blob.h"
#include "builtins/builtin.h"
#include "clib/clib.h"
#include "clib/streams.h"
#include "clib/varargs.h"
#include "base/limits.h"
#include "platform/files/tempname.h"
#include "base/messages.h"

namespace {

// Every Variable a test makes is destroyed when the test ends.
std::vector<Variable*> Made;
// Hands the pointer straight back, so a creation can be wrapped where it is used. A Variable must
// be registered once only: TearDown destroys each entry, so a second entry would destroy it twice.
Variable* Keep(Variable* v) {
    Made.push_back(v);
    return v;
}

class BuiltinsTest : public testing::Test {
  protected:
    // Runs after each test body. The list is emptied as well as its Variables destroyed, because
    // it is a global and the next test would otherwise destroy them again. Variables made inside
    // an EXPECT_EXIT statement belong to the child process and never enter this list.
    void TearDown() override {
        for (Variable* v : Made) DestroyVariable(v, true);
        Made.clear();
    }
};
class Framework : public BuiltinsTest {};
class Core : public BuiltinsTest {};
class Format : public BuiltinsTest {};
class Scan : public BuiltinsTest {};
class VaList : public BuiltinsTest {};

Variable* Int(int32_t v) { return Keep(MakeInteger(nullptr, v, nullptr)); }

Variable* Float(float f) {
    Variable* v = Keep(CreateVariable(nullptr, nullptr, TypeCode::Float, 0));
    SetFloat(v, f);
    return v;
}

// Builds a one-dimensional byte array whose block is marked as a string before the bytes are
// stored. The count handed to StoreElements is strlen, so the zero byte is not part of it; for
// "ab" it is 2.
Variable* Text(const char* s) {
    Variable* v = Keep(CreateVariable(nullptr, nullptr, TypeCode::Byte, 1));
    MarkString(v->block);
    StoreElements(v, s, 0, static_cast<int32_t>(strlen(s)));
    return v;
}

// The text as a death-test pattern that matches it literally.
std::string Literally(const std::string& text) {
    // EXPECT_EXIT takes a regular expression, so each metacharacter gets a backslash in front:
    // "a.b(" becomes "a\.b\(".
    std::string out;
    for (char c : text) {
        if (strchr("\\.^$|()[]{}*+?", c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

// A scalar with no type yet. The tests pass it as an output argument, to see which type and shape
// the built-in gives it.
Variable* Undefined() { return Keep(CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0)); }

// Reads up to the first zero byte, so the array must be terminated and a blob with zeros inside
// comes out cut short; BytesOf is the one to use there.
std::string TextOf(Variable* v) { return static_cast<const char*>(ElementPointer(v, 0)); }

// GetSpan gives the highest index, not a count, hence the + 1: a blob of two bytes has span 1.
// Elements at negative indices are not listed.
std::vector<int> BytesOf(Variable* v) {
    std::vector<int> out;
    int32_t n = GetSpan(v, nullptr) + 1;
    for (int32_t i = 0; i < n; ++i) out.push_back(GetByteAt(v, i));
    return out;
}

// One call of a built-in as a script makes it: the argument Variables (owned by the test)
// are passed by reference. The result, if any, is copied out before the stack is cleared.
struct Result {
    // Stays false when the built-in returns nothing. The other fields then keep their defaults, so
    // a 0 in i does not by itself show that a value came back.
    bool has = false;
    TypeCode type = TypeCode::Unknown;
    int dimensions = 0;
    int32_t i = 0;
    float f = 0;
    std::string text;
};

// Goes through FindFunction and CallFunction, so argument counts are checked as for a script. The
// arguments are pushed in order, and the tests read them afterwards to see what the built-in did
// to them.
Result Call(const char* name, std::vector<Variable*> args) {
    FunctionObject* f = FindFunction(name, true);
    VariableStack stack;
    InitStack(&stack);
    // The stack entry owns its token only. The Variable itself has to outlive ClearStack, since
    // tests look at it after the call and TearDown destroys it.
    for (Variable* a : args) PushValue(&stack, a, Ownership::OwnsToken, true);
    Result r;
    if (CallFunction(f, &stack, static_cast<int32_t>(args.size()))) {
        // The result is the top entry and lives only until ClearStack, so whatever a test needs is
        // copied into r first.
        Variable* v = EntryVariable(stack.top);
        r.has = true;
        r.type = TypeOf(v);
        r.dimensions = DimensionCount(v);
        // A numeric scalar is read both ways, whatever its type, so a test can compare an integer
        // result through f as well.
        if (r.dimensions == 0 && IsNumericType(r.type)) r.i = GetInt(v), r.f = GetFloat(v);
        if (r.dimensions == 1 && r.type == TypeCode::Byte) r.text = TextOf(v);
    }
    ClearStack(&stack, false);
    return r;
}

// ---- Framework -------------------------------------------------------------------------------

TEST_F(Framework, FindsRowsIgnoringCaseUnderTheTableSpelling) {
    FunctionObject* f = FindFunction("datatype", false);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "DataType");
    EXPECT_EQ(FindFunction("DATATYPE", false), f);  // found again in the function list
    EXPECT_EQ(FindFunction("NoSuchBuiltin", false), nullptr);
}

TEST_F(Framework, CountOutsideTheRowIsMessage112) {
    // EXPECT_EXIT runs the statement in a child process, which must end with code 1 and print the
    // message on standard error. The test itself carries on with its state unchanged.
    EXPECT_EXIT(Call("DataType", {}), testing::ExitedWithCode(1),
                "Invalid parameter count 0 passed to function \"DataType\"\\.");
    Variable* a = Int(1);
    Variable* b = Int(2);
    // Called in lower case, yet the message must show the spelling of the table.
    EXPECT_EXIT(Call("datatype", {a, b}), testing::ExitedWithCode(1),
                "Invalid parameter count 2 passed to function \"DataType\"\\.");
}

// GetParameter with each requirement kind, against values of each shape.
TEST_F(Framework, RequirementKinds) {
    // Each case holds a function that makes its value, not the value itself, so a Variable comes
    // into being only when its case runs and is not shared with another. Lambdas without captures
    // convert to this plain pointer.
    struct Case {
        Requirement kind;
        Variable* (*make)();
        int refusal;  // 0: accepted
    };
    // The wrong shape is reported before the wrong type: a text given for a number, or an array of
    // structures for a structure, yields 78 and not the message of the kind. 2.5 separates two
    // kinds: Numeric takes it, WholeNumber refuses it with 105. A byte array made null is refused
    // like something that is no byte array.
    const Case cases[] = {
        {Requirement::AnyValue, Undefined, 0},
        {Requirement::WholeNumber, [] { return Int(3); }, 0},
        {Requirement::WholeNumber, [] { return Float(2.5f); }, 105},
        {Requirement::WholeNumber, [] { return Text("ab"); }, 78},
        {Requirement::Numeric, [] { return Float(2.5f); }, 0},
        {Requirement::Numeric, Undefined, 106},
        {Requirement::Numeric, [] { return Text("ab"); }, 78},
        {Requirement::LongOnly, [] { return Int(3); }, 0},
        {Requirement::LongOnly, [] { Variable* v = Keep(CreateVariable(nullptr, nullptr, TypeCode::Byte, 0)); return v; }, 107},
        {Requirement::ByteString, [] { return Text("ab"); }, 0},
        {Requirement::ByteString, [] { return Int(5); }, 108},
        {Requirement::ByteString, [] { return Keep(CreateVariable(nullptr, nullptr, TypeCode::Int, 1)); }, 108},
        {Requirement::ByteArray, [] { Variable* v = Text("ab"); MakeNull(v); return v; }, 108},
        {Requirement::AnyArray, [] { return Keep(CreateVariable(nullptr, nullptr, TypeCode::Int, 1)); }, 0},
        {Requirement::AnyArray, [] { return Int(1); }, 109},
        {Requirement::Structure, [] { return Keep(CreateVariable(nullptr, nullptr, TypeCode::Struct, 0)); }, 0},
        {Requirement::Structure, [] { return Int(1); }, 110},
        {Requirement::Structure, [] { return Keep(CreateVariable(nullptr, nullptr, TypeCode::Struct, 1)); }, 78},
    };
    for (const Case& c : cases) {
        VariableStack stack;
        InitStack(&stack);
        Variable* other = Int(0);
        Variable* v = c.make();
        // A filler at index 0 puts the tested value at index 1, which shows that GetParameter
        // counts from 0 while its messages count from 1 ("parameter 2").
        PushValue(&stack, other, Ownership::OwnsToken, true);
        PushValue(&stack, v, Ownership::OwnsToken, true);
        // Frame is global and describes the running call. The test sets it by hand to use
        // GetParameter without a built-in around it, and links the saved one as its caller.
        CallFrame saved = Frame;
        Frame = {&stack, 2, "probe", &saved};
        if (c.refusal == 0) {
            // The pointer must be the very Variable that was pushed, not a copy, or built-ins
            // could not change their arguments.
            EXPECT_EQ(GetParameter(1, c.kind), v) << static_cast<int>(c.kind);
        } else {
            std::string expected = "Error with parameter 2 to function \"probe\": ";
            expected += GetMessageText(c.refusal);
            EXPECT_EXIT(GetParameter(1, c.kind), testing::ExitedWithCode(1), Literally(expected))
                << static_cast<int>(c.kind);
        }
        // Has to come before the end of the iteration, because Frame points at stack and saved,
        // which are locals of the loop body.
        Frame = saved;
        ClearStack(&stack, false);
    }
}

TEST_F(Framework, MissingParameterIsMessage45) {
    VariableStack stack;
    InitStack(&stack);
    CallFrame saved = Frame;
    Frame = {&stack, 0, "probe", &saved};
    EXPECT_EXIT(GetParameter(0, Requirement::AnyValue), testing::ExitedWithCode(1),
                "Expected parameter 1 has not been passed to function \"probe\"\\.");
    // The number shown is the index plus one, which for INT32_MAX does not fit in 32 bits. The
    // pattern therefore stops before the number and asks only for an orderly report.
    EXPECT_EXIT(GetParameter(INT32_MAX, Requirement::AnyValue), testing::ExitedWithCode(1), "Expected parameter");
    Frame = saved;
}

// Fetching a byte string changes the caller's own Variable: it gets the string mark and, where the
// last byte is not zero, a terminator. Both halves of the test pass such a text through the
// built-in "function".
TEST_F(Framework, ByteStringMarksAndTerminates) {
    Variable* s = Text("abcdef");
    SetSpan(s, 0, 2);  // "abc" without its zero byte
    Result r = Call("function", {Text("DataDimension"), s});
    EXPECT_EQ(r.i, 1);
    Variable* name = Keep(CreateVariable(nullptr, nullptr, TypeCode::Byte, 1));
    StoreElements(name, "DataType", 0, 8);  // not marked, not terminated
    Call("function", {name, s});
    EXPECT_EQ(name->block->isString, 1);
    // Eight characters fill indices 0 to 7, so a span of 8 means that one byte was added at index
    // 8.
    EXPECT_EQ(GetSpan(name, nullptr), 8);  // the terminator was added
}

// ---- Core built-ins --------------------------------------------------------------------------

TEST_F(Core, FunctionPassesArgumentsByReferenceAndReturnsTheResult) {
    // The argument travels through two calls, "function" and then the named built-in. 2.75 becomes
    // 2, so the fraction is dropped and not rounded.
    Variable* v = Float(2.75f);
    Result r = Call("function", {Text("integer"), v});
    EXPECT_EQ(r.type, TypeCode::Int);
    EXPECT_EQ(r.i, 2);
    // undefine has to reach x itself through both calls; working on a copy would leave it an Int.
    Variable* x = Int(5);
    Call("function", {Text("undefine"), x});
    EXPECT_EQ(TypeOf(x), TypeCode::Unknown);
    EXPECT_EXIT(Call("function", {Text("nosuch")}), testing::ExitedWithCode(1),
                "Could not locate function \"nosuch\"\\.");
}

TEST_F(Core, BlobTypesRoundTrip) {
    struct Case {
        int32_t type;
        float value;
        std::vector<int> bytes;
        TypeCode readType;
        float readBack;
    };
    // Bytes are stored lowest first: 300 is 44 + 1 * 256, hence {44, 1}. Rows whose value and
    // readBack differ show the type at work: 255 read as a signed byte is -1, -1 read as an
    // unsigned word is 65535, and 7.9 loses its fraction. A 32-bit unsigned value still comes back
    // as a signed Int, so -2 stays -2.
    const Case cases[] = {
        {BlobType::UWord8, 255, {255}, TypeCode::Byte, 255},
        {BlobType::SWord8, 255, {255}, TypeCode::Int, -1},
        {BlobType::UWord16, -1, {255, 255}, TypeCode::Int, 65535},
        {BlobType::SWord16, 300, {44, 1}, TypeCode::Int, 300},
        {BlobType::SWord16, 65535, {255, 255}, TypeCode::Int, -1},
        {BlobType::UWord32, -2, {254, 255, 255, 255}, TypeCode::Int, -2},
        {BlobType::SWord32, 7.9f, {7, 0, 0, 0}, TypeCode::Int, 7},
        {BlobType::Float32, 1.5f, {0, 0, 192, 63}, TypeCode::Float, 1.5f},
        {BlobType::Float64, 1.5f, {0, 0, 0, 0, 0, 0, 248, 63}, TypeCode::Float, 1.5f},
        {BlobType::Float80, 1.5f, {0, 0, 0, 0, 0, 0, 0, 192, 255, 63}, TypeCode::Float, 1.5f},
    };
    for (const Case& c : cases) {
        Variable* b = Undefined();
        Variable* value = Float(c.value);
        Variable* type = Int(c.type);
        Result put = Call("BLObPut", {b, Int(0), value, type});
        // BLObPut returns the offset just after what it wrote; as writing starts at 0, that equals
        // the number of bytes.
        EXPECT_EQ(put.i, static_cast<int32_t>(c.bytes.size())) << c.type;
        EXPECT_EQ(BytesOf(b), c.bytes) << c.type;
        Result got = Call("BLObGet", {b, Int(0), type});
        EXPECT_EQ(got.type, c.readType) << c.type;
        // Compared as a float for every row, which works because Call fills f for integer results
        // too.
        EXPECT_EQ(got.f, c.readBack) << c.type;
    }
}

TEST_F(Core, BlobOffsetsGrowthAndMessages) {
    Variable* b = Undefined();
    EXPECT_EQ(Call("BLObPut", {b, Int(65), Int(BlobType::UWord8)}).i, 1);
    EXPECT_EQ(Call("BLObPut", {b, Int(66), Int(BlobType::UWord8)}).i, 2);  // appends
    // Writing at offset 10 into a blob of two bytes fills the gap, indices 2 to 9, with zeros. The
    // two bytes of 300 follow, so the returned offset is 12.
    EXPECT_EQ(Call("BLObPut", {b, Int(10), Int(300), Int(BlobType::UWord16)}).i, 12);
    EXPECT_EQ(BytesOf(b), (std::vector<int>{65, 66, 0, 0, 0, 0, 0, 0, 0, 0, 44, 1}));
    // A raw copy of a blob into itself at a later offset (its storage moves while growing).
    EXPECT_EQ(Call("BLObPut", {b, Int(12), b, Int(12)}).i, 24);
    // Byte 10 of the blob, 44, was copied to 12 + 10 = 22. This fails if the source is still read
    // from its old storage after the blob has grown.
    EXPECT_EQ(GetByteAt(b, 22), 44);
    // Negative numbers in the last argument name a type, and -10 is none of them. A positive
    // number is a byte count for a raw copy, as in the next check, where 5 bytes are asked of a
    // text of two characters.
    EXPECT_EXIT(Call("BLObPut", {b, Int(0), Int(1), Int(-10)}), testing::ExitedWithCode(1),
                "BLOb type -10 is invalid\\.");
    EXPECT_EXIT(Call("BLObPut", {b, Int(0), Text("ab"), Int(5)}), testing::ExitedWithCode(1),
                "The buffer size you specified is bigger than its source\\.");
    // The blob holds 24 bytes, and four bytes from offset 22 would run to 26.
    EXPECT_EXIT(Call("BLObGet", {b, Int(22), Int(BlobType::UWord32)}), testing::ExitedWithCode(1),
                "You specified reading more bytes than the BLOb contains\\.");
    EXPECT_EXIT(Call("BLObGet", {b, Int(-1), Int(BlobType::UWord8)}), testing::ExitedWithCode(1),
                "Negative offsets are invalid on a BLOb; you specified -1\\.");
    // BLObSize marks the blob as a string: the terminator is added once.
    Variable* c = Undefined();
    // Without an offset each put appends, so c holds the four bytes 1 to 4, the last of them not
    // zero; BLObSize then counts five with the terminator.
    for (int k = 1; k <= 4; ++k) Call("BLObPut", {c, Int(k), Int(BlobType::UWord8)});
    EXPECT_EQ(Call("BLObSize", {c}).i, 5);
    EXPECT_EQ(Call("BLObSize", {c, Int(4)}).i, 4);
}

TEST_F(Core, PeekAndPokeUseRealAddresses) {
    int32_t cell = 0;
    // Script integers have 32 bits, so this test needs an address that fits in them.
    auto address = static_cast<int32_t>(reinterpret_cast<uintptr_t>(&cell));
    Result after = Call("poke", {Int(address), Int(-300), Int(BlobType::SWord32)});
    EXPECT_EQ(cell, -300);
    // poke returns the address after the bytes it wrote, four for a 32-bit word, so that calls can
    // be chained.
    EXPECT_EQ(after.i, address + 4);
    // Reads only the low half of cell. -300 fits in 16 bits, so the sign survives and the value is
    // the same.
    EXPECT_EQ(Call("peek", {Int(address), Int(BlobType::SWord16)}).i, -300);
    Variable* v = Int(77);
    Result p = Call("pointer", {v});
    EXPECT_EQ(Call("peek", {Int(p.i)}).i, 77);
    EXPECT_EXIT(Call("pointer", {Keep(CreateVariable(nullptr, nullptr, TypeCode::Struct, 0))}), testing::ExitedWithCode(1),
                "Parameter to pointer\\(\\) must be numeric");
}

TEST_F(Core, SpanMessages) {
    Variable* a = Keep(CreateVariable(nullptr, nullptr, TypeCode::Int, 1));
    Call("SetArraySpan", {a, Int(-2), Int(3)});
    Variable* low = Undefined();
    // The upper bound is the return value; the lower one is written into the second argument,
    // which is passed by reference.
    EXPECT_EQ(Call("GetArraySpan", {a, low}).i, 3);
    EXPECT_EQ(GetInt(low), -2);
    EXPECT_EXIT(Call("SetArraySpan", {a, Int(1), Int(3)}), testing::ExitedWithCode(1),
                "Array span Minimum index must be 0 or negative\\.");
    // A single bound is taken as the maximum, so -1 draws the message about the maximum, not the
    // minimum.
    EXPECT_EXIT(Call("SetArraySpan", {a, Int(-1)}), testing::ExitedWithCode(1),
                "Array span Maximum index must be 0 or positive\\.");
    // This span has 2^32 elements, a count that wraps to 0 in 32 bits. It must be reported as too
    // large and not be allocated as an empty array.
    EXPECT_EXIT(Call("SetArraySpan", {a, Int(INT32_MIN), Int(INT32_MAX)}), testing::ExitedWithCode(1),
                "Insufficient Memory");
}

// ---- Formatted output against the C library ----------------------------------------------------

TEST_F(Format, SprintfEqualsTheCLibrary) {
    struct Case {
        const char* format;     // the script's format
        const char* rewritten;  // what C is given
        int kind;               // 0 integer, 1 float, 2 text, 3 character
        double number;
        const char* text;
    };
    // The script's %d has no length letter, while the C side is given a long, hence the added l.
    // The rows printing negative numbers with %u, %x or %o agree only where long has 32 bits: -1
    // is then 4294967295 on both sides. A doubled '-' flag counts once, and "100%%" leaves its
    // extra argument unused.
    const Case cases[] = {
        {"%d", "%ld", 0, -42, nullptr},          {"%5d|", "%5ld|", 0, 42, nullptr},
        {"%-5d|", "%-5ld|", 0, 42, nullptr},     {"%05d", "%05ld", 0, -42, nullptr},
        {"%+d", "%+ld", 0, 42, nullptr},         {"% d", "% ld", 0, 42, nullptr},
        {"%.3d", "%.3ld", 0, 7, nullptr},        {"%x", "%lx", 0, 255, nullptr},
        {"%#X", "%#lX", 0, 255, nullptr},        {"%#o", "%#lo", 0, 8, nullptr},
        {"%u", "%lu", 0, -1, nullptr},           {"%i", "%li", 0, 2.9, nullptr},
        {"%f", "%f", 1, 3, nullptr},             {"%5.2f", "%5.2f", 1, 3.14159, nullptr},
        {"%e", "%e", 1, 12345.678, nullptr},     {"%E", "%E", 1, 0.000123, nullptr},
        {"%g", "%g", 1, 0.0001, nullptr},        {"%G", "%G", 1, 1e20, nullptr},
        {"%#.0f", "%#.0f", 1, 2, nullptr},       {"%-+10.3e|", "%-+10.3e|", 1, -1.5, nullptr},
        {"%s", "%s", 2, 0, "hello"},             {"%10s|", "%10s|", 2, 0, "hi"},
        {"%-10s|", "%-10s|", 2, 0, "hi"},        {"%.2s", "%.2s", 2, 0, "hello"},
        {"%c", "%c", 3, 321, nullptr},           {"%3c|", "%3c|", 3, 65, nullptr},
        {"100%%", "100%%", 0, 0, nullptr},       {"%--5d|", "%-5ld|", 0, 1, nullptr},
        {"%016d", "%016ld", 0, -5, nullptr},     {"%-16x|", "%-16lx|", 0, -5, nullptr},
        {"%8o", "%8lo", 0, 511, nullptr},        {"%12X", "%12lX", 0, 48879, nullptr},
        {"%d", "%ld", 0, -2147483648.0, nullptr}, {"%u", "%lu", 0, -2147483648.0, nullptr},
        {"%0d", "%0ld", 0, 0, nullptr},          {"%-3s|", "%-3s|", 2, 0, "abcd"},
        {"%17d|", "%17ld|", 0, 9, nullptr},      {"%05s|", "%05s|", 2, 0, "ab"},
        {"%x", "%lx", 0, -2147483648.0, nullptr}, {"%o", "%lo", 0, -1, nullptr},
        {"%08X|", "%08lX|", 0, -48879, nullptr}, {"%-6o|", "%-6lo|", 0, 64, nullptr},
        {"%u", "%lu", 0, 4000000, nullptr},      {"%-05u|", "%-05lu|", 0, 12, nullptr},
    };
    for (const Case& c : cases) {
        char expected[256];
        Variable* value;
        if (c.kind == 0) {
            // Integer conversions are fed a Float on purpose: the built-in must convert it as
            // GetInt does, so 2.9 with %i prints 2.
            value = Float(static_cast<float>(c.number));
            snprintf(expected, sizeof expected, c.rewritten, static_cast<long>(GetInt(value)));
        } else if (c.kind == 1) {
            value = Float(static_cast<float>(c.number));
            // The Variable holds a float, so the C side must see the number rounded to float as
            // well; 3.14159 as a double is a slightly different value.
            snprintf(expected, sizeof expected, c.rewritten, static_cast<double>(static_cast<float>(c.number)));
        } else if (c.kind == 2) {
            value = Text(c.text);
            snprintf(expected, sizeof expected, c.rewritten, c.text);
        } else {
            value = Int(static_cast<int32_t>(c.number));
            snprintf(expected, sizeof expected, c.rewritten, static_cast<int>(static_cast<uint8_t>(c.number)));
        }
        Variable* buffer = Undefined();
        Result r = Call("sprintf", {buffer, Text(c.format), value});
        EXPECT_EQ(TextOf(buffer), expected) << c.format;
        // The result counts the characters without the terminator.
        EXPECT_EQ(r.i, static_cast<int32_t>(strlen(expected))) << c.format;
    }
}

TEST_F(Format, IntegersAtDigitCountBoundaries) {
    // Every count of decimal digits, bare and padded, in both signs.
    std::vector<int32_t> values = {0, INT32_MAX, INT32_MIN};
    // p is 64 bits wide because the step that ends the loop takes it to 10^10. For p = 10 the
    // values are 9, 10 and 11 with their negatives, so each change in the number of digits is
    // crossed from both sides.
    for (int64_t p = 1; p <= 1000000000; p *= 10) {
        for (int64_t v : {p - 1, p, p + 1}) {
            values.push_back(static_cast<int32_t>(v));
            values.push_back(static_cast<int32_t>(-v));
        }
    }
    for (int32_t v : values) {
        char expected[128];
        // The unsigned fields go through uint32_t first, so a negative v prints as its 32-bit
        // pattern however wide long is.
        snprintf(expected, sizeof expected, "<%ld|%li|%12ld|%-12lu|%lu>", static_cast<long>(v), static_cast<long>(v),
                 static_cast<long>(v), static_cast<unsigned long>(static_cast<uint32_t>(v)),
                 static_cast<unsigned long>(static_cast<uint32_t>(v)));
        Variable* buffer = Undefined();
        Variable* x = Int(v);
        // The same Variable serves all five conversions, so formatting must not alter its
        // argument.
        Call("sprintf", {buffer, Text("<%d|%i|%12d|%-12u|%u>"), x, x, x, x, x});
        EXPECT_EQ(TextOf(buffer), expected) << v;
    }
}

TEST_F(Format, StarWidthsAndLongTexts) {
    Variable* buffer = Text("previous content that is long");
    // Each star takes the next argument ahead of the value: 8 and 2 belong to 3.14159, -4 to 7. A
    // negative width means left-justified in that many columns, giving "7   ". The fields and bars
    // add up to 8 + 1 + 4 + 1 = 14. The buffer starts with a longer text, so nothing of it may
    // remain.
    Result r = Call("sprintf", {buffer, Text("%*.*f|%-*d|"), Int(8), Int(2), Float(3.14159f), Int(-4), Int(7)});
    EXPECT_EQ(TextOf(buffer), "    3.14|7   |");
    EXPECT_EQ(r.i, 14);
    std::string big(5000, 'x');
    r = Call("sprintf", {buffer, Text("%s%s"), Text(big.c_str()), Text("end")});
    EXPECT_EQ(r.i, 5003);
    EXPECT_EQ(TextOf(buffer), big + "end");
}

TEST_F(Format, BadFormatsAreReported) {
    Variable* b = Undefined();
    EXPECT_EXIT(Call("sprintf", {b, Text("%ld"), Int(5)}), testing::ExitedWithCode(1),
                "Unknown Format Type Specifier \"l\" in \\?printf string\\.");
    // The format ends inside a conversion, after a flag; the parser must report this and not read
    // past the end of the text.
    EXPECT_EXIT(Call("sprintf", {b, Text("abc%-")}), testing::ExitedWithCode(1), "Unknown Format Type Specifier");
    // Parameters are numbered over the whole call: buffer, format and the first value are 1 to 3,
    // so the value missing for the second %d is 4.
    EXPECT_EXIT(Call("sprintf", {b, Text("%d %d"), Int(1)}), testing::ExitedWithCode(1),
                "Expected parameter 4 has not been passed to function \"sprintf\"\\.");
    EXPECT_EXIT(Call("sprintf", {b, Text("%s"), Int(5)}), testing::ExitedWithCode(1),
                "Error with parameter 3 to function \"sprintf\": Must be an array of characters\\.");
}

// ---- Formatted input -------------------------------------------------------------------------

TEST_F(Scan, AssignsTargetsWithTheirTypes) {
    Variable* i = Undefined();
    Variable* f = Undefined();
    Variable* s = Undefined();
    // The targets start without a type and take it from their conversion: Int for %d, Float for
    // %f, a byte array for %s.
    EXPECT_EQ(Call("sscanf", {Text("12 3.5 ab"), Text("%d %f %s"), i, f, s}).i, 3);
    EXPECT_EQ(TypeOf(i), TypeCode::Int);
    EXPECT_EQ(GetInt(i), 12);
    EXPECT_EQ(GetFloat(f), 3.5f);
    EXPECT_EQ(TextOf(s), "ab");
    Variable* j = Undefined();
    EXPECT_EQ(Call("sscanf", {Text("x"), Text("%d"), j}).i, 0);
    // The failed match assigned nothing, yet the target has already been made an Int.
    EXPECT_EQ(TypeOf(j), TypeCode::Int);
    // A starred conversion reads its field but needs no target and is not counted.
    EXPECT_EQ(Call("sscanf", {Text("7"), Text("%*d")}).i, 0);
    // Input that ends before the first conversion gives -1, unlike the 0 of a mismatch.
    EXPECT_EQ(Call("sscanf", {Text(""), Text("%d"), j}).i, -1);
    // The text is the source even when it is also a target.
    Variable* t = Text("one two");
    // Storing "one" into t must not disturb the scan, or "two" would be gone before the second %s
    // reads it.
    EXPECT_EQ(Call("sscanf", {t, Text("%s %s"), t, s}).i, 2);
    EXPECT_EQ(TextOf(t), "one");
    EXPECT_EQ(TextOf(s), "two");
    // Scan sets, a ']' first in the set, widths, characters.
    Variable* c = Undefined();
    // The set holds ']', 'a' and 'b', so it takes "]]ab" and stops at the '-', which %c then
    // reads. For %3c only "cd" is left; it still counts as assigned, and the third byte is 0.
    EXPECT_EQ(Call("sscanf", {Text("]]ab-cd"), Text("%[]a-b]%c%3c"), s, c, t}).i, 3);
    EXPECT_EQ(TextOf(s), "]]ab");
    EXPECT_EQ(GetInt(c), '-');
    EXPECT_EQ(GetByteAt(t, 0), 'c');
    EXPECT_EQ(GetByteAt(t, 1), 'd');
    EXPECT_EQ(GetByteAt(t, 2), 0);
    // Without a width a text takes its whole field, however long; nothing is left for the
    // next conversion.
    std::string long_(1500, 'q');
    EXPECT_EQ(Call("sscanf", {Text(long_.c_str()), Text("%s%s"), s, t}).i, 1);
    EXPECT_EQ(TextOf(s).size(), 1500u);
}

TEST_F(Scan, BadFormatsAreReported) {
    Variable* s = Undefined();
    EXPECT_EXIT(Call("sscanf", {Text("abc"), Text("%0s"), s}), testing::ExitedWithCode(1), "Zero width is invalid\\.");
    EXPECT_EXIT(Call("sscanf", {Text("a"), Text("%[a-z"), s}), testing::ExitedWithCode(1),
                "\"\\]\" character not found in scanf format string\\.");
    EXPECT_EXIT(Call("sscanf", {Text("1"), Text("%ld"), s}), testing::ExitedWithCode(1),
                "Unrecognized Type character \"l\" in \\?scanf format\\.");
}

// ---- va_list records -------------------------------------------------------------------------

TEST_F(VaList, ForgedRecordIsMessage87) {
    Variable* list = Keep(CreateVariable(nullptr, nullptr, TypeCode::Byte, 1));
    uint8_t junk[20];
    // No byte is zero, so no field of the supposed record can pass for an empty one.
    memset(junk, 0x41, sizeof junk);
    StoreElements(list, junk, 0, 20);
    EXPECT_EXIT(Call("va_arg", {list}), testing::ExitedWithCode(1), "Invalid VA_LIST\\.");
    // The check has to hold in each built-in that takes a list, not just in va_arg.
    EXPECT_EXIT(Call("vprintf", {Text("%d"), list}), testing::ExitedWithCode(1), "Invalid VA_LIST\\.");
    Variable* shortList = Text("short");
    EXPECT_EXIT(Call("va_end", {shortList}), testing::ExitedWithCode(1), "Invalid VA_LIST\\.");
}

}  // namespace

// ---- Streams kept over the end of a run --------------------------------------------------------

namespace {

class Streams : public BuiltinsTest {};

// At the end of a run an open record gets its access flags and position and stays "open";
// used again (here, as in a later run) it is reopened there.
TEST_F(Streams, RecordKeptOverTheEndOfARunIsReopenedAtItsPosition) {
    char name[Limits::PathBuffer];
    ASSERT_TRUE(ReserveTemporaryName(name, sizeof name));
    Variable* record = Keep(OpenFileRecord(name, "w"));
    // A file record is an array of bytes. If a scalar comes back instead, the test stops here,
    // before StreamOf uses it.
    ASSERT_FALSE(IsScalar(record));
    fputs("one\ntwo\n", StreamOf(record));
    Variable* kept = Keep(CreateVariable(nullptr, nullptr, TypeCode::Byte, 1));
    CloseAllStreams();
    // A copy of the bytes in storage of its own, as a record read back from a file would be.
    StoreElements(kept, ElementPointer(record, 0), 0, GetSpan(record, nullptr) + 1);
    const uint8_t* bytes = static_cast<const uint8_t*>(ElementPointer(kept, 0));
    EXPECT_EQ(bytes[0], 't');
    EXPECT_EQ(bytes[1], '-');  // opened with "w": not readable
    EXPECT_EQ(bytes[2], 'w');
    EXPECT_EQ(bytes[3], '-');
    // Only asks that one of the four bytes is not zero, as their value differs from run to run.
    EXPECT_NE(bytes[4] | bytes[5] | bytes[6] | bytes[7], 0);  // still claims to be open
    EXPECT_EQ(bytes[8], 8);                                   // the position after "one\ntwo\n"
    FILE* reopened = StreamOf(kept);                           // "r+" at offset 8
    fputs("three\n", reopened);
    // C requires a repositioning between writing and reading on the same stream. Offset 4 is the
    // start of "two", so the two reads cover the old text and the new line after it.
    fseek(reopened, 4, SEEK_SET);
    char line[16];
    ASSERT_NE(fgets(line, sizeof line, reopened), nullptr);
    EXPECT_STREQ(line, "two\n");
    ASSERT_NE(fgets(line, sizeof line, reopened), nullptr);
    EXPECT_STREQ(line, "three\n");
    EXPECT_EQ(CloseStream(kept), 0);
    remove(name);
}

}  // namespace

// ---- %f without the C library --------------------------------------------------------------------

namespace {

class FixedPoint : public BuiltinsTest {};

// The interpreter formats %f of a float itself; it must match the C library for every float,
// rounding included. Random bit patterns over the whole range it handles, and exact ties.
TEST_F(FixedPoint, MatchesTheCLibrary) {
    const char* formats[] = {"%f", "%.0f", "%.1f", "%.2f", "%.3f", "%.5f", "%.9f", "%8.3f", "%-9.2f|", "%012.4f", "%3f"};
    // The buffer, the value and the formats are made once and used again throughout: whatever goes
    // through Keep stays allocated until the test ends, and the loop makes up to 220000 calls.
    Variable* buffer = Undefined();
    Variable* value = Float(0);
    std::vector<Variable*> formatValues;
    for (const char* f : formats) formatValues.push_back(Text(f));
    // A fixed seed, so each run tests the same numbers and a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    int mismatches = 0;
    // The limit is looked at between numbers only, so the last one may still report a mismatch for
    // each of its formats.
    for (int i = 0; i < 20000 && mismatches < 5; ++i) {
        float x;
        if (i % 3 == 0) {
            // A tie at some precision: an odd number of halves of a power of ten's unit.
            // Also zero, a subnormal, the largest float below 2^31 and the smallest above it.
            static const float specials[] = {0.5f,  0.125f, 0.375f, 2.5f,          0.0625f,      1.5f,
                                             1048576.5f, 0.001953125f, 0.0f, 1e-45f, 2147483520.0f, 2147483648.0f};
            x = specials[next() % 12] * ((next() & 1) ? -1.0f : 1.0f);
        } else {
            uint32_t bits = next();
            // The biased exponent runs from 87 to 158. It never reaches 0 or 255, so these
            // patterns are neither subnormal nor infinite nor NaN.
            uint32_t exponent = 127 - 40 + next() % 72;  // 2^-40 .. 2^31
            // The mask keeps the random sign and the 23 fraction bits, and clears the eight
            // exponent bits for the chosen ones.
            bits = (bits & 0x807FFFFF) | (exponent << 23);
            memcpy(&x, &bits, 4);
        }
        SetFloat(value, x);
        for (size_t k = 0; k < formatValues.size(); ++k) {
            char expected[128];
            // Widening a float to double is exact, so both sides round the same number.
            snprintf(expected, sizeof expected, formats[k], static_cast<double>(x));
            Call("sprintf", {buffer, formatValues[k], value});
            if (TextOf(buffer) != expected) {
                ADD_FAILURE() << formats[k] << " of " << x << ": " << TextOf(buffer) << " != " << expected;
                ++mismatches;
            }
        }
    }
}

}  // namespace
