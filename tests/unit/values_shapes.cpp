// tests/unit/values_shapes.cpp — PrepareType in each of its cases, null arrays (MakeNull,
// FreeData) and comparisons between arrays and null numbers.
#include "values_support.h"

namespace {

using PrepareTypes = ValuesTest;

TEST_F(PrepareTypes, SameTypeAndShapeKeepsTheBlock) {
    Variable* a = Literal("{1, 2}");
    DataBlock* before = a->block;
    PrepareType(a, TypeCode::Int, 1);
    // Comparing the pointer, not just the contents, shows that no new block was made, so other
    // holders of it would stay joined.
    EXPECT_EQ(a->block, before);
    EXPECT_EQ(ElementsOf(a), "0:1 1:2");
    Destroy(a);
}

TEST_F(PrepareTypes, TypedValueMovesToANewBlock) {
    Variable* a = Literal("{1, 2, 3}");
    // The view shares a's block with its index 0 at element 1, which gives the block two holders
    // before one of them is retyped.
    Variable* view = MakeReference(nullptr, nullptr, a, 1, false);
    PrepareType(view, TypeCode::Byte, 1);  // another type: a new, empty block
    EXPECT_NE(view->block, a->block);
    // The offset of 1 applied to the old block, and keeping it would misplace index 0 in the new
    // one.
    EXPECT_EQ(view->offset, 0);
    EXPECT_EQ(TypeOf(view), TypeCode::Byte);
    // Listing the elements resolves index 0, which grows the empty block to a single zero.
    EXPECT_EQ(ElementsOf(view), "0:0");
    EXPECT_EQ(ElementsOf(a), "0:1 1:2 2:3");  // the other holder keeps the old block
    PrepareType(a, TypeCode::Int, 0);  // same type, fewer dimensions
    EXPECT_TRUE(IsScalar(a));
    EXPECT_EQ(GetInt(a), 0);
    Destroy(view);
    Destroy(a);
}

// Unlike a typed value, an undefined one keeps its block, so all who hold that block see the new
// type and shape.
TEST_F(PrepareTypes, UndefinedValueIsRaisedAndTyped) {
    struct Case {
        int dimensions;
        TypeCode type;
    } cases[] = {{0, TypeCode::Float}, {1, TypeCode::Byte}, {2, TypeCode::Int}, {3, TypeCode::Struct}};
    for (const Case& c : cases) {
        Variable* v = NewUndefined();
        DataBlock* before = v->block;
        PrepareType(v, c.type, c.dimensions);
        EXPECT_EQ(v->block, before);  // an undefined block is typed in place
        EXPECT_EQ(DimensionCount(v), c.dimensions);
        EXPECT_EQ(TypeOf(v), c.type);
        Destroy(v);
    }
}

TEST_F(PrepareTypes, UndefinedElementRaisesItsWholeArray) {
    Variable* x = NewUndefined("x");
    Variable* e = At(x, 2);
    // The element itself is to have one dimension, so the array around it needs 1 + 1 = 2.
    PrepareType(e, TypeCode::Float, 1);  // x[2] is to hold a row: x becomes two-dimensional
    EXPECT_EQ(DimensionCount(x), 2);
    EXPECT_EQ(TypeOf(x), TypeCode::Float);
    // Rows 0 and 1 were never asked for by the caller, yet they must match row 2, since all rows
    // of an array share one type and dimension count.
    for (int32_t k = 0; k < 3; ++k) {
        Variable* row = At(x, k);
        EXPECT_EQ(DimensionCount(row), 1);
        EXPECT_EQ(TypeOf(row), TypeCode::Float);
        Destroy(row);
    }
    Destroy(e);
    Destroy(x);
}

// The type is set at the innermost element a[2][1][0] and has to travel up to a and down again
// into rows that were not on that path.
TEST_F(PrepareTypes, TypeReachesEveryJoinedBlock) {
    Variable* a = NewUndefined("a");
    Variable* r2 = At(a, 2);
    Variable* c = At(r2, 1);
    Variable* d = At(c, 0);  // a is three-dimensional, every block undefined
    Variable* f = Literal("2.5");
    Assign(d, f);
    EXPECT_EQ(TypeOf(a), TypeCode::Float);
    Variable* r0 = At(a, 0);
    Variable* r00 = At(r0, 0);
    // a[0][0] lies outside the row that was assigned, so it can only have become Float through the
    // joined blocks.
    EXPECT_EQ(TypeOf(r00), TypeCode::Float);
    EXPECT_EQ(GetFloatAt(r00, 0), 0.0f);
    EXPECT_EQ(GetFloat(d), 2.5f);
    for (Variable* v : {r00, r0, f, d, c, r2, a}) Destroy(v);
}

using NullArrays = ValuesTest;

TEST_F(NullArrays, MakeNullAndRegrow) {
    Variable* s = Literal("\"abc\"");
    Variable* t = NewUndefined();
    // Assigning the string shares its block, so making t null below must show in s as well.
    Assign(t, s);
    MakeNull(t);
    EXPECT_TRUE(IsNull(s));
    EXPECT_EQ(s->block->count, 0);
    EXPECT_EQ(ValuePointer(s), nullptr);
    int32_t low;
    EXPECT_EQ(GetSpan(s, &low), -1);  // empty
    Variable* zero = MakeInteger(nullptr, 0, nullptr);
    Variable* half = Literal("0.5");
    Variable* one = MakeInteger(nullptr, 1, nullptr);
    EXPECT_EQ(CompareValues(s, zero), 0);
    EXPECT_EQ(CompareValues(half, s), 0);  // 0.5 counts as null
    EXPECT_NE(CompareValues(s, one), 0);
    EXPECT_FALSE(TruthValue(s));
    // The write goes through s, but t names the same block and so stops being null with it.
    SetByteAt(s, 'q', 0);  // a write makes it an array again
    EXPECT_FALSE(IsNull(t));
    EXPECT_EQ(TextOf(t), "q");
    EXPECT_TRUE(TruthValue(t));
    EXPECT_NE(CompareValues(t, zero), 0);
    EXPECT_LT(CompareValues(zero, t), 0);
    EXPECT_GT(CompareValues(t, zero), 0);
    for (Variable* v : {zero, half, one, t, s}) Destroy(v);
}

TEST_F(NullArrays, FreeDataReleasesRowsAndMembers) {
    Variable* a = NewUndefined("a");
    Variable* r1 = At(a, 1);
    Variable* s = Literal("\"row\"");
    Assign(r1, s);
    // r1 adds nothing to this count, because it refers to the block of a by index and not to the
    // row's block.
    EXPECT_EQ(s->block->refCount, 2);  // the literal's Variable and the slot
    FreeData(a->block);
    EXPECT_EQ(s->block->refCount, 1);
    // Releasing the slot must also remove the row's link to its parent, or raising the row later
    // would follow it to an array that no longer holds the row.
    EXPECT_EQ(s->block->parents, nullptr);
    EXPECT_TRUE(IsNull(a));
    Destroy(r1);
    Destroy(s);
    Destroy(a);
    Variable* structs = CreateVariable(nullptr, nullptr, TypeCode::Struct, 1);
    Variable* e = At(structs, 4);
    Variable* m = FindMember(MembersOf(e), "m", true, TypeCode::Int, 0);
    SetInt(m, 3);
    // Only the reference is destroyed here. The member m belongs to the element's list and is
    // released with it by FreeData.
    Destroy(e);
    FreeData(structs->block);  // the member lists go with the elements
    EXPECT_TRUE(IsNull(structs));
    Destroy(structs);
}

// The results follow the difference in dimensions: 1 - 0 for the array against the number, 0 - 1
// the other way round and 2 - 1 for m against a. A zero ranks below an array that is not null.
TEST_F(NullArrays, ComparisonsAcrossDimensions) {
    Variable* a = Literal("{1, 2}");
    Variable* number = MakeInteger(nullptr, 5, nullptr);
    Variable* m = CreateVariable(nullptr, nullptr, TypeCode::Int, 2);
    EXPECT_EQ(CompareValues(a, number), 1);  // dimension difference
    EXPECT_EQ(CompareValues(number, a), -1);
    EXPECT_EQ(CompareValues(m, a), 1);
    Variable* zero = MakeInteger(nullptr, 0, nullptr);
    EXPECT_EQ(CompareValues(zero, a), -1);
    EXPECT_EQ(CompareValues(a, zero), 1);
    for (Variable* v : {zero, m, number, a}) Destroy(v);
}

}  // namespace
