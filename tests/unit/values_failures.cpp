// tests/unit/values_failures.cpp — the value model's fatal reports, each in a child process:
// messages 67 (sizes that cannot be allocated), 69, 70, 71, 72 and 73.
#include "values_support.h"

namespace {

constexpr const char* NoMemory = "Insufficient Memory to continue operation\\.";

// The child ends inside the failing call; what it made stays reachable from here, so the
// leak checker of a sanitizer build has nothing to report at its exit.
Variable* Kept[8];
int KeptCount = 0;
Variable* Keep(Variable* v) { return Kept[KeptCount++ % 8] = v; }

void WriteAt(TypeCode type, int32_t index) {
    Variable* x = Keep(CreateVariable(nullptr, "x", type, 1));
    SetIntAt(x, 1, index);
}

void ReferenceAt(int32_t first, int32_t delta) {
    Variable* x = Keep(CreateVariable(nullptr, "x", TypeCode::Int, 1));
    Variable* p = Keep(MakeReference(nullptr, nullptr, x, first, false));
    MakeReference(nullptr, nullptr, p, delta, true);
}

void SpanOf(TypeCode type, int32_t low, int32_t high) {
    Variable* x = Keep(CreateVariable(nullptr, "x", type, 1));
    SetSpan(x, low, high);
}

using FatalReports = ValuesTest;

TEST_F(FatalReports, IndicesThatCannotBeAllocated) {
    EXPECT_EXIT(WriteAt(TypeCode::Int, 2147483647), ::testing::ExitedWithCode(1), NoMemory);
    EXPECT_EXIT(WriteAt(TypeCode::Int, -2147483647 - 1), ::testing::ExitedWithCode(1), NoMemory);
    EXPECT_EXIT(WriteAt(TypeCode::Byte, 2147483647), ::testing::ExitedWithCode(1), NoMemory);
    EXPECT_EXIT(WriteAt(TypeCode::Byte, -2147483647 - 1), ::testing::ExitedWithCode(1), NoMemory);
    // A view offset plus an index beyond 32 bits.
    EXPECT_EXIT(ReferenceAt(2000000000, 2000000000), ::testing::ExitedWithCode(1), NoMemory);
    EXPECT_EXIT(SpanOf(TypeCode::Byte, -2147483647 - 1, 2147483647), ::testing::ExitedWithCode(1), NoMemory);
    EXPECT_EXIT(SpanOf(TypeCode::Int, 0, 1000000000), ::testing::ExitedWithCode(1), NoMemory);
}

TEST_F(FatalReports, TypeAndShapeErrors) {
    EXPECT_EXIT(
        {
            Variable* s = Keep(CreateVariable(nullptr, "s", TypeCode::Struct, 0));
            TruthValue(s);
        },
        ::testing::ExitedWithCode(1), "Cannot evaluate Boolean value of a structure\\.");
    EXPECT_EXIT(TruthValue(Keep(NewUndefined("count"))), ::testing::ExitedWithCode(1), "Variable \"count\" is undefined\\.");
    EXPECT_EXIT(IsDefined(Keep(NewUndefined()), true), ::testing::ExitedWithCode(1),
                "Function returned no value \\(void\\), or variable is undefined\\.");
    // An undefined array cannot be made to hold fewer dimensions.
    EXPECT_EXIT(
        {
            Variable* x = Keep(NewUndefined("x"));
            Destroy(At(x, 3));
            Assign(x, Keep(MakeInteger(nullptr, 5, nullptr)));
        },
        ::testing::ExitedWithCode(1), "Cannot set Array to lower dimension\\.");
    // An element of a typed array cannot change its type or shape.
    EXPECT_EXIT(
        {
            Variable* s = Keep(Literal("\"text\""));
            Variable* e = Keep(At(s, 1));
            Assign(e, Keep(Literal("\"other\"")));
        },
        ::testing::ExitedWithCode(1), "Cannot change variable type if it is an element of array\\.");
    EXPECT_EXIT(
        {
            Variable* a = Keep(Literal("{1, 2}"));
            Variable* e = Keep(At(a, 0));
            Assign(e, Keep(Literal("1.5e0")));  // numbers convert: no error
            Assign(e, Keep(CreateVariable(nullptr, nullptr, TypeCode::Struct, 0)));
        },
        ::testing::ExitedWithCode(1), "Cannot change variable type if it is an element of array\\.");
}

}  // namespace
