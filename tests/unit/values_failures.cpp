// tests/unit/values_failures.cpp — the value model's fatal reports, each in a child process:
// messages 67 (sizes that cannot be allocated), 69, 70, 71, 72 and 73.
#include "values_support.h"

#ifdef TAMRO_SANITIZE
// A refused huge allocation must come back as null (and so as message 67), as it does without
// the sanitizer, instead of ending the child with the sanitizer's own report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

constexpr const char* NoMemory = "Insufficient Memory to continue operation\\.";

void WriteAt(TypeCode type, int32_t index) {
    Variable* x = CreateVariable(nullptr, "x", type, 1);
    SetIntAt(x, 1, index);
}

void ReferenceAt(int32_t first, int32_t delta) {
    Variable* x = CreateVariable(nullptr, "x", TypeCode::Int, 1);
    Variable* p = MakeReference(nullptr, nullptr, x, first, false);
    MakeReference(nullptr, nullptr, p, delta, true);
}

void SpanOf(TypeCode type, int32_t low, int32_t high) {
    Variable* x = CreateVariable(nullptr, "x", type, 1);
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
            Variable* s = CreateVariable(nullptr, "s", TypeCode::Struct, 0);
            TruthValue(s);
        },
        ::testing::ExitedWithCode(1), "Cannot evaluate Boolean value of a structure\\.");
    EXPECT_EXIT(TruthValue(NewUndefined("count")), ::testing::ExitedWithCode(1), "Variable \"count\" is undefined\\.");
    EXPECT_EXIT(IsDefined(NewUndefined(), true), ::testing::ExitedWithCode(1),
                "Function returned no value \\(void\\), or variable is undefined\\.");
    // An undefined array cannot be made to hold fewer dimensions.
    EXPECT_EXIT(
        {
            Variable* x = NewUndefined("x");
            At(x, 3);
            Assign(x, MakeInteger(nullptr, 5, nullptr));
        },
        ::testing::ExitedWithCode(1), "Cannot set Array to lower dimension\\.");
    // An element of a typed array cannot change its type or shape.
    EXPECT_EXIT(
        {
            Variable* s = Literal("\"text\"");
            Variable* e = At(s, 1);
            Assign(e, Literal("\"other\""));
        },
        ::testing::ExitedWithCode(1), "Cannot change variable type if it is an element of array\\.");
    EXPECT_EXIT(
        {
            Variable* a = Literal("{1, 2}");
            Variable* e = At(a, 0);
            Assign(e, Literal("1.5e0"));  // numbers convert: no error
            Assign(e, CreateVariable(nullptr, nullptr, TypeCode::Struct, 0));
        },
        ::testing::ExitedWithCode(1), "Cannot change variable type if it is an element of array\\.");
}

}  // namespace
