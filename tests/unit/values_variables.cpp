// tests/unit/values_variables.cpp — Variables: creation, conversions, truth and null rules,
// comparison of numbers, assignment, undefining and variable lists.
#include <cmath>
#include <limits>

#include "values_support.h"

namespace {

// The Variable is created as Float first because SetFloat converts into the type already there and
// has no effect on an undefined Variable. The caller must destroy the result, or the fixture's
// leak check fails.
Variable* MakeFloat(float f) {
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Float, 0);
    SetFloat(v, f);
    return v;
}

Variable* MakeByte(uint8_t b) {
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Byte, 0);
    SetByte(v, b);
    return v;
}

using Conversions = ValuesTest;

// Each source value read as byte, int and float.
TEST_F(Conversions, ReadsFollowTheTable) {
    struct Case {
        TypeCode type;
        // A double holds every row's integer exactly. A float field would already have turned
        // 16777217 into 16777216 before the Int row was built.
        double value;
        // The low eight bits of the value after truncation toward zero: 300 gives 300 - 256 = 44,
        // and -2.9 becomes -2, which reads as 254.
        uint8_t asByte;
        // 3e9 does not fit into 32 bits, so its low 32 bits are read as signed: 3000000000 -
        // 4294967296 = -1294967296.
        int32_t asInt;
        float asFloat;
    } cases[] = {
        {TypeCode::Byte, 200, 200, 200, 200.0f},
        {TypeCode::Int, 300, 44, 300, 300.0f},
        {TypeCode::Int, -1, 255, -1, -1.0f},
        {TypeCode::Int, 16777217, 1, 16777217, 16777216.0f},  // nearest float
        {TypeCode::Float, 2.9, 2, 2, 2.9f},
        {TypeCode::Float, -2.9, 254, -2, -2.9f},
        {TypeCode::Float, 300.7, 44, 300, 300.7f},
        {TypeCode::Float, 3e9, 0, -1294967296, 3e9f},  // low 32 bits of 3000000000
        {TypeCode::Float, 0.5, 0, 0, 0.5f},
    };
    for (const Case& c : cases) {
        Variable* v = c.type == TypeCode::Float ? MakeFloat(static_cast<float>(c.value))
                      : c.type == TypeCode::Int ? MakeInteger(nullptr, static_cast<int32_t>(c.value), nullptr)
                                                : MakeByte(static_cast<uint8_t>(c.value));
        EXPECT_EQ(GetByte(v), c.asByte) << c.value;
        EXPECT_EQ(GetInt(v), c.asInt) << c.value;
        EXPECT_EQ(GetFloat(v), c.asFloat) << c.value;
        Destroy(v);
    }
}

// Writes convert into the Variable's own type, through the setters and through Assign.
TEST_F(Conversions, WritesConvertToTheTargetType) {
    struct Case {
        TypeCode target;
        const char* literal;
        int32_t expectInt;
        float expectFloat;
    } cases[] = {
        {TypeCode::Byte, "300", 44, 44.0f},
        {TypeCode::Byte, "-1", 255, 255.0f},
        {TypeCode::Int, "2.9", 2, 2.0f},
        {TypeCode::Int, "-2.9", -2, -2.0f},
        {TypeCode::Float, "7", 7, 7.0f},
        {TypeCode::Float, "0.1", 0, 0.1f},
        {TypeCode::Int, "'A'", 65, 65.0f},
    };
    for (const Case& c : cases) {
        Variable* target = CreateVariable(nullptr, nullptr, c.target, 0);
        Variable* source = Literal(c.literal);
        // The target already has a number type, so it keeps that type and the value is converted
        // on the way in. An undefined target would take the source's type instead.
        Assign(target, source);
        EXPECT_EQ(TypeOf(target), c.target) << c.literal;
        EXPECT_EQ(GetInt(target), c.expectInt) << c.literal;
        // The loss happens at the write, not at the read: a Byte given 300 holds 44 and so reads
        // as 44.0f too.
        EXPECT_EQ(GetFloat(target), c.expectFloat) << c.literal;
        Destroy(source);
        Destroy(target);
    }
    Variable* b = CreateVariable(nullptr, nullptr, TypeCode::Byte, 0);
    // 511 is 0x1FF, and only the low byte 0xFF is kept.
    SetInt(b, 511);
    EXPECT_EQ(GetInt(b), 255);
    // -1.5 is truncated to -1, whose low byte is 255.
    SetFloat(b, -1.5f);
    EXPECT_EQ(GetInt(b), 255);
    Destroy(b);
}

// A plain C++ cast is undefined for NaN and for values outside the int64 range, so the conversion
// has to settle these itself: NaN gives 0 and anything out of range saturates. 9.3e18 lies just
// above 2^63 (about 9.22e18), while -2^63 is exactly representable and still in range.
TEST_F(Conversions, FloatToInt64IsDefinedEverywhere) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float f;
        int64_t expect;
    } cases[] = {
        {std::nanf(""), 0},          {inf, INT64_MAX},          {-inf, INT64_MIN},
        {1e30f, INT64_MAX},          {-1e30f, INT64_MIN},       {9.3e18f, INT64_MAX},
        {-9223372036854775808.0f, INT64_MIN}, {2.9f, 2},        {-2.9f, -2},
        {-0.0f, 0},                  {4294967296.0f, 4294967296LL},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToInt64(c.f), c.expect) << c.f;
    // The low bits of the saturated values: INT64_MAX reads as -1 in 32 bits, INT64_MIN as 0.
    Variable* v = MakeFloat(inf);
    EXPECT_EQ(GetInt(v), -1);
    EXPECT_EQ(GetByte(v), 255);
    SetFloat(v, -inf);
    EXPECT_EQ(GetInt(v), 0);
    SetFloat(v, std::nanf(""));
    EXPECT_EQ(GetInt(v), 0);
    Destroy(v);
}

TEST_F(Conversions, UndefinedAndStructuresTransferNothing) {
    Variable* u = NewUndefined();
    // Unlike Assign, a setter gives an undefined Variable no type, so the 5 is dropped and later
    // reads yield 0.
    SetInt(u, 5);
    EXPECT_FALSE(IsDefined(u, false));
    EXPECT_EQ(GetInt(u), 0);
    Variable* s = CreateVariable(nullptr, nullptr, TypeCode::Struct, 0);
    SetFloat(s, 1.5f);
    EXPECT_EQ(GetFloat(s), 0.0f);
    EXPECT_EQ(GetInt(s), 0);
    Destroy(s);
    Destroy(u);
}

using TruthAndNull = ValuesTest;

TEST_F(TruthAndNull, ScalarsFollowTheirValue) {
    struct Case {
        const char* literal;
        bool truth;
        // Null is a separate question from truth and agrees with the value truncated to an
        // integer: 0.5 is true as a float yet null, because it truncates to 0. Strings and arrays
        // are true and not null whatever they hold, even "" and {0}.
        bool null;
    } cases[] = {
        {"0", false, true},   {"7", true, false},     {"0.5", true, true},  {"-0.5", true, true},
        {"1.0", true, false}, {"0.0", false, true},   {"'\\0'", false, true}, {"'a'", true, false},
        {"\"\"", true, false}, {"\"text\"", true, false}, {"{0}", true, false},
    };
    for (const Case& c : cases) {
        Variable* v = Literal(c.literal);
        EXPECT_EQ(TruthValue(v), c.truth) << c.literal;
        EXPECT_EQ(IsNull(v), c.null) << c.literal;
        Destroy(v);
    }
    Variable* u = NewUndefined();
    // Undefined is a state apart from null: neither an undefined Variable nor a structure counts
    // as null, though both read as 0.
    EXPECT_FALSE(IsNull(u));
    Variable* s = CreateVariable(nullptr, nullptr, TypeCode::Struct, 0);
    EXPECT_FALSE(IsNull(s));
    Destroy(s);
    Destroy(u);
}

using NumberComparison = ValuesTest;

TEST_F(NumberComparison, ComparesInTheHigherType) {
    struct Case {
        const char* a;
        const char* b;
        // The extreme pair guards against comparing by subtraction: -2147483648 - 2147483647 would
        // wrap to 1 in 32 bits and give the wrong sign.
        int sign;
    } cases[] = {
        {"1", "2", -1},       {"2", "1", 1},         {"5", "5", 0},         {"'A'", "65", 0},
        {"'\\377'", "-1", 1},  // bytes are unsigned
        {"0.5", "0", 1},       {"1.5", "1", 1},       {"2", "2.0", 0},       {"-2147483648", "2147483647", -1},
        {"16777217", "16777216.0", 0},  // the integer is compared as the nearest float
    };
    for (const Case& c : cases) {
        Variable* a = Literal(c.a);
        Variable* b = Literal(c.b);
        const int32_t r = CompareValues(a, b);
        // Reduces the result to -1, 0 or 1, so that only its sign is tested and not its magnitude.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        Destroy(a);
        Destroy(b);
    }
}

TEST_F(NumberComparison, UndefinedStructuresAndNaN) {
    Variable* u1 = NewUndefined();
    Variable* u2 = NewUndefined();
    Variable* i = MakeInteger(nullptr, 0, nullptr);
    Variable* s = CreateVariable(nullptr, nullptr, TypeCode::Struct, 0);
    EXPECT_EQ(CompareValues(u1, u2), 0);
    // Operands of kinds that cannot be compared give 1 in both orders, so the result is no
    // ordering for them and means only "not equal".
    EXPECT_EQ(CompareValues(i, s), 1);
    EXPECT_EQ(CompareValues(s, i), 1);
    EXPECT_EQ(CompareValues(u1, i), 1);
    Variable* n = MakeFloat(std::nanf(""));
    // Both operands are the same Variable, so a shortcut that calls identical operands equal would
    // break this.
    EXPECT_NE(CompareValues(n, n), 0);  // a NaN equals nothing
    EXPECT_NE(CompareValues(n, i), 0);
    for (Variable* v : {u1, u2, i, s, n}) Destroy(v);
}

using Assignment = ValuesTest;

TEST_F(Assignment, NumbersAreCopied) {
    Variable* a = MakeInteger(nullptr, 5, "a");
    Variable* b = NewUndefined("b");
    // The undefined target takes type Int and gets a block of its own, which is why the later
    // write of 6 to a leaves b at 5.
    Assign(b, a);
    SetInt(a, 6);
    EXPECT_EQ(GetInt(b), 5);
    EXPECT_EQ(TypeOf(b), TypeCode::Int);
    EXPECT_NE(a->block, b->block);
    // A typed number given a string becomes the string (new block); the old value is kept by
    // its other holders.
    Variable* s = Literal("\"xy\"");
    Assign(a, s);
    EXPECT_EQ(TextOf(a), "xy");
    EXPECT_EQ(GetInt(b), 5);
    Destroy(s);
    Destroy(a);
    Destroy(b);
}

TEST_F(Assignment, ArraysAreShared) {
    Variable* s = NewUndefined("s");
    Variable* lit = Literal("\"hello\"");
    Assign(s, lit);
    // The string outlives the literal's Variable, because s now holds a reference to the same
    // block.
    Destroy(lit);
    Variable* t = NewUndefined("t");
    Assign(t, s);
    EXPECT_EQ(s->block, t->block);
    SetByteAt(t, 'J', 0);
    EXPECT_EQ(TextOf(s), "Jello");
    // Equal because both name one block; two separate strings with the same text would compare as
    // different.
    EXPECT_EQ(CompareValues(s, t), 0);
    Destroy(t);
    Destroy(s);
}

TEST_F(Assignment, UndefinedSourceUndefinesTheTarget) {
    Variable* t = MakeInteger(nullptr, 3, "t");
    Variable* u = NewUndefined();
    // Even a typed target loses its type here: there is no value to convert, so the Int does not
    // stay behind as 0.
    Assign(t, u);
    EXPECT_FALSE(IsDefined(t, false));
    Destroy(t);
    Destroy(u);
}

TEST_F(Assignment, UndefineDetachesAWholeVariable) {
    Variable* a = Literal("{1, 2, 3}");
    Variable* b = NewUndefined();
    Assign(b, a);
    // Only a lets go of the shared array and becomes an undefined scalar; b still holds the block
    // with its three elements.
    Undefine(a);
    EXPECT_FALSE(IsDefined(a, false));
    EXPECT_TRUE(IsScalar(a));
    EXPECT_EQ(ElementsOf(b), "0:1 1:2 2:3");
    // An element reference keeps its element.
    Variable* e = At(b, 1);
    // No effect on an element reference: the element belongs to the array b still uses, so it goes
    // on reading 2.
    Undefine(e);
    EXPECT_EQ(GetInt(e), 2);
    Destroy(e);
    Destroy(a);
    Destroy(b);
}

using Lists = ValuesTest;

TEST_F(Lists, AppendAndFindIgnoringCase) {
    VariableList list;
    InitVariableList(&list);
    // The list takes over the Variables appended to it. Nothing here destroys them one by one, so
    // ClearVariableList must give them back for the leak check to pass. The return value is the
    // new entry's index, counted from 0.
    EXPECT_EQ(AppendVariable(&list, MakeInteger(nullptr, 1, "alpha")), 0);
    EXPECT_EQ(AppendVariable(&list, MakeInteger(nullptr, 2, "Beta")), 1);
    EXPECT_EQ(AppendVariable(&list, MakeInteger(nullptr, 3, "beta2")), 2);
    EXPECT_EQ(list.count, 3);
    int32_t index = -1;
    // The name is given by pointer and length and need not end there: of "BETA+1" only the first
    // four characters count, which match "Beta" but not "beta2".
    Variable* v = FindVariable(&list, "BETA+1", 4, &index);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(GetInt(v), 2);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(FindVariable(&list, "alph", 4, nullptr), nullptr);  // exact length only
    EXPECT_EQ(FindVariable(&list, "beta2", 5, &index), list.head->next->next->variable);
    EXPECT_EQ(index, 2);
    ClearVariableList(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
    // The tail is the address of the link the next append fills. After clearing it must lead back
    // to head, or it would point into a node already given back.
    EXPECT_EQ(list.tail, &list.head);
}

using Creation = ValuesTest;

TEST_F(Creation, ShapesAndNames) {
    Variable* v = CreateVariable(nullptr, "argv", TypeCode::Byte, 2);
    EXPECT_STREQ(v->name, "argv");
    EXPECT_EQ(DimensionCount(v), 2);
    EXPECT_EQ(TypeOf(v), TypeCode::Byte);
    // Indexing the empty array grows it to hold element 0, and the new sub-array gets one
    // dimension fewer (2 - 1 = 1) and the same type.
    Variable* row = At(v, 0);
    EXPECT_EQ(DimensionCount(row), 1);
    EXPECT_EQ(TypeOf(row), TypeCode::Byte);
    Destroy(row);
    Destroy(v);
    // Storage given by the caller is only cleared.
    Variable local;
    MakeInteger(&local, 42, nullptr);
    EXPECT_EQ(GetInt(&local), 42);
    // A scalar's value lies inside its block, so it needs no separate allocation.
    EXPECT_EQ(ValuePointer(&local), &local.block->inlineElement);
    // Passing false because this Variable lies on the stack and its record must not go to the
    // pool; true is for records taken from there.
    DestroyVariable(&local, false);
}

TEST_F(Creation, IsDefinedWithoutReport) {
    Variable* v = NewUndefined("x");
    EXPECT_FALSE(IsDefined(v, false));
    // Setting the type on the block is enough to make the Variable defined; its value starts at
    // zero.
    SetType(v->block, TypeCode::Int);
    EXPECT_TRUE(IsDefined(v, true));
    Destroy(v);
}

}  // namespace
