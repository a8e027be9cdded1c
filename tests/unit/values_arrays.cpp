// tests/unit/values_arrays.cpp — arrays: growth in both directions, views, spans, strings and
// their terminator, dimensions added through parent links, sharing and null sub-arrays.
#include <vector>

#include "values_support.h"

namespace {

using Growth = ValuesTest;

TEST_F(Growth, UpAndDownKeepIndices) {
    Variable* x = NewUndefined("x");
    Variable* e = At(x, 5);
    Variable* one = MakeInteger(nullptr, 1, nullptr);
    Assign(e, one);
    Destroy(e);
    EXPECT_EQ(TypeOf(x), TypeCode::Int);
    EXPECT_EQ(ElementsOf(x), "0:0 1:0 2:0 3:0 4:0 5:1");
    int32_t low;
    EXPECT_EQ(GetSpan(x, &low), 5);
    EXPECT_EQ(low, 0);
    SetIntAt(x, 7, -2);
    EXPECT_EQ(ElementsOf(x), "-2:7 -1:0 0:0 1:0 2:0 3:0 4:0 5:1");
    EXPECT_EQ(x->block->minIndex, -2);
    Destroy(one);
    Destroy(x);
}

// Appending, prepending or widening an exact span one element at a time must not copy the
// whole array each time: the storage moves only O(log n) times.
TEST_F(Growth, ElementByElementIsAmortised) {
    for (int direction : {1, -1, 0}) {  // 0: SetSpan(0, k), then a write at k
        Variable* a = CreateVariable(nullptr, nullptr, TypeCode::Int, 1);
        int moves = 0;
        const uint8_t* last = a->block->data;
        for (int32_t k = 1; k <= 100000; ++k) {
            if (direction == 0) SetSpan(a, 0, k);
            SetIntAt(a, k, direction == 0 ? k : direction * k);
            // Growing down moves data by one element each time without a move of storage.
            const uint8_t* now = a->block->data;
            if (now != last && now != last - 4) ++moves;
            last = now;
        }
        EXPECT_LT(moves, 40) << direction;
        EXPECT_EQ(GetIntAt(a, direction == 0 ? 54321 : direction * 54321), 54321);
        EXPECT_EQ(GetIntAt(a, 0), 0);
        Destroy(a);
    }
}

// EnsureRange one index past either end, as a statement a[i] = n grows an array: new
// elements are zero (structures get their own member lists), the rest keeps its values.
TEST_F(Growth, EnsureRangeByOneAtEitherEnd) {
    for (TypeCode type : {TypeCode::Byte, TypeCode::Int, TypeCode::Struct}) {
        Variable* a = CreateVariable(nullptr, nullptr, type, 1);
        DataBlock* b = a->block;
        for (int32_t k = 1; k <= 300; ++k) {
            EnsureRange(b, k, 1, false);
            EnsureRange(b, -k, 1, false);
            if (type != TypeCode::Struct) {
                SetIntAt(a, k, k);
                SetIntAt(a, k, -k);
            }
        }
        EnsureRange(b, 300, 1, false);  // held: nothing changes
        EXPECT_EQ(b->minIndex, -300);
        EXPECT_EQ(b->count, 601);
        if (type == TypeCode::Struct) {
            Variable* e = At(a, -300);
            EXPECT_NE(MembersOf(e), nullptr);
            Destroy(e);
        } else {
            const int32_t mask = type == TypeCode::Byte ? 0xFF : -1;
            for (int32_t k : {-300, -129, -1, 0, 1, 255, 300}) EXPECT_EQ(GetIntAt(a, k), (k < 0 ? -k : k) & mask) << k;
        }
        Destroy(a);
    }
}

using Strings = ValuesTest;

TEST_F(Strings, KeepTheirTerminator) {
    Variable* s = Literal("\"abc\"");
    int32_t low;
    EXPECT_EQ(GetSpan(s, &low), 3);  // the span includes the terminator
    SetByteAt(s, 'd', 3);            // a letter over the terminator appends a new one
    EXPECT_EQ(GetSpan(s, nullptr), 4);
    EXPECT_EQ(TextOf(s), "abcd");
    SetByteAt(s, 0, 4);  // writing 0 at the last index appends nothing
    EXPECT_EQ(GetSpan(s, nullptr), 4);
    SetByteAt(s, 'z', 9);  // a far write grows with zeros, then terminates
    EXPECT_EQ(GetSpan(s, nullptr), 10);
    EXPECT_EQ(GetByteAt(s, 10), 0);
    const char tail[] = {'x', 'y'};
    StoreElements(s, tail, 10, 2);
    EXPECT_EQ(GetSpan(s, nullptr), 12);
    Destroy(s);
    // A byte array without the flag takes no terminator.
    Variable* b = Literal("'ab'");
    SetByteAt(b, 'c', 1);
    EXPECT_EQ(GetSpan(b, nullptr), 1);
    Destroy(b);
}

TEST_F(Strings, SpanChangesDoNotTerminate) {
    Variable* s = Literal("\"abcdef\"");
    SetSpan(s, 0, 2);
    EXPECT_EQ(GetSpan(s, nullptr), 2);
    EXPECT_EQ(GetByteAt(s, 2), 'c');
    Destroy(s);
}

using Views = ValuesTest;

TEST_F(Views, ShareTheBlockWithAnOffset) {
    Variable* s = Literal("\"hello\"");
    Variable* p = MakeReference(nullptr, nullptr, s, 2, false);
    int32_t low;
    EXPECT_EQ(GetSpan(p, &low), 3);
    EXPECT_EQ(low, -2);
    EXPECT_EQ(GetByteAt(p, 0), 'l');
    SetByteAt(p, '!', 10);  // grows s
    EXPECT_EQ(GetSpan(s, nullptr), 13);
    EXPECT_EQ(CompareValues(s, s), 0);
    EXPECT_GT(CompareValues(p, s), 0);
    EXPECT_LT(CompareValues(s, p), 0);
    EXPECT_EQ(ElementPointer(p, 0), ElementPointer(s, 2));
    EXPECT_EQ(ValuePointer(p), ElementPointer(s, 2));
    Destroy(p);
    Destroy(s);
}

TEST_F(Views, DistinctBlocksAreNeverEqual) {
    Variable* a = Literal("\"same\"");
    Variable* b = Literal("\"same\"");
    const int32_t ab = CompareValues(a, b), ba = CompareValues(b, a);
    EXPECT_NE(ab, 0);
    EXPECT_EQ(ab, -ba);  // a fixed total order
    Destroy(a);
    Destroy(b);
}

using Spans = ValuesTest;

TEST_F(Spans, ExactShrinkAndGrow) {
    Variable* a = CreateVariable(nullptr, nullptr, TypeCode::Int, 1);
    for (int32_t k = 0; k < 10; ++k) SetIntAt(a, k + 1, k);
    SetSpan(a, 0, 3);
    EXPECT_EQ(ElementsOf(a), "0:1 1:2 2:3 3:4");
    SetSpan(a, -1, 12);
    EXPECT_EQ(ElementsOf(a), "-1:0 0:1 1:2 2:3 3:4 4:0 5:0 6:0 7:0 8:0 9:0 10:0 11:0 12:0");
    SetSpan(a, 2, 3);  // drops at both ends; minIndex rises
    EXPECT_EQ(a->block->minIndex, 2);
    EXPECT_EQ(a->block->count, 2);
    // The next use of a resolves its index 0, which grows the array back down to it.
    EXPECT_EQ(ElementsOf(a), "0:0 1:0 2:3 3:4");
    Variable* p = MakeReference(nullptr, nullptr, a, 20, false);
    SetSpan(p, 0, 1);  // beyond everything held: all is dropped
    EXPECT_EQ(ElementsOf(p), "0:0 1:0");
    EXPECT_EQ(a->block->minIndex, 20);
    Destroy(p);
    SetSpan(a, 5, 4);  // an empty span is an empty array, not a null one
    EXPECT_EQ(a->block->count, 0);
    EXPECT_FALSE(IsNull(a));
    Destroy(a);
}

using Dimensions = ValuesTest;

TEST_F(Dimensions, IndexingTwiceAddsADimension) {
    Variable* a = NewUndefined("a");
    Variable* row = At(a, 1);
    Variable* cell = At(row, 2);
    Variable* three = MakeInteger(nullptr, 3, nullptr);
    Assign(cell, three);
    EXPECT_EQ(DimensionCount(a), 2);
    EXPECT_EQ(TypeOf(a), TypeCode::Int);
    Variable* row0 = At(a, 0);
    EXPECT_EQ(ElementsOf(row0), "0:0");
    EXPECT_EQ(ElementsOf(row), "0:0 1:0 2:3");
    for (Variable* v : {row0, cell, row, three, a}) Destroy(v);
}

// A block that is a row of another array gains its dimension in every array that holds it.
TEST_F(Dimensions, RaisedThroughParentLinks) {
    Variable* a = NewUndefined("a");
    Variable* r1 = At(a, 1);
    Variable* c = At(r1, 0);  // a is two-dimensional now
    Variable* d = At(c, 0);   // raises the row and, through its link, a
    EXPECT_EQ(DimensionCount(a), 3);
    Variable* r0 = At(a, 0);
    EXPECT_EQ(DimensionCount(r0), 2);  // the other row was raised too
    for (Variable* v : {d, c, r1, r0, a}) Destroy(v);
}

TEST_F(Dimensions, StringIntoUndefinedRowMarksEveryRow) {
    Variable* a = NewUndefined("a");
    Variable* r1 = At(a, 1);
    Variable* s = Literal("\"hi\"");
    Assign(r1, s);
    EXPECT_EQ(DimensionCount(a), 2);
    EXPECT_EQ(TypeOf(a), TypeCode::Byte);
    EXPECT_TRUE(a->block->isString);
    DataBlock* b;
    int32_t i;
    Resolve(r1, &b, &i);
    EXPECT_EQ(b, s->block);  // shared, not copied
    Variable* r0 = At(a, 0);
    EXPECT_TRUE(r0->block->isString || GetSlot(a->block, 0)->block->isString);
    EXPECT_EQ(GetSpan(r0, nullptr), 0);
    EXPECT_EQ(GetByteAt(r0, 0), 0);
    SetByteAt(s, 'H', 0);
    EXPECT_EQ(TextOf(r1), "Hi");
    for (Variable* v : {r0, s, r1, a}) Destroy(v);
}

TEST_F(Dimensions, NullAssignmentEmptiesTheRow) {
    Variable* a = NewUndefined("a");
    Variable* r1 = At(a, 1);
    Variable* s = Literal("\"hi\"");
    Assign(r1, s);
    Variable* zero = MakeInteger(nullptr, 0, nullptr);
    Assign(r1, zero);
    EXPECT_TRUE(IsNull(r1));
    EXPECT_TRUE(IsNull(s));  // the row block itself was made null
    EXPECT_EQ(CompareValues(r1, zero), 0);
    EXPECT_EQ(CompareValues(zero, r1), 0);
    // Writing through it makes it an array again.
    SetByteAt(r1, 'x', 0);
    EXPECT_FALSE(IsNull(r1));
    EXPECT_EQ(TextOf(r1), "x");
    for (Variable* v : {zero, s, r1, a}) Destroy(v);
}

TEST_F(Dimensions, ArgvLikeStringArray) {
    Variable* argv = CreateVariable(nullptr, "argv", TypeCode::Byte, 2);
    MarkString(argv->block);
    const char* args[] = {"prog", "1", "two"};
    for (int32_t k = 0; k < 3; ++k) {
        Variable* e = At(argv, k);
        StoreElements(e, args[k], 0, static_cast<int32_t>(strlen(args[k]) + 1));
        Destroy(e);
    }
    // A row added later to a string array is a string too: a letter gets its terminator.
    Variable* later = At(argv, 5);
    SetByteAt(later, 'x', 0);
    EXPECT_EQ(GetSpan(later, nullptr), 1);
    Destroy(later);
    for (int32_t k = 0; k < 3; ++k) {
        Variable* e = At(argv, k);
        EXPECT_EQ(TextOf(e), args[k]);
        EXPECT_EQ(GetSpan(e, nullptr), static_cast<int32_t>(strlen(args[k])));
        Destroy(e);
    }
    Destroy(argv);
}


using ElementReferences = ValuesTest;

// The typed reads and writes through a[i] convert as those of whole values do, whether the
// element is held or was dropped after the reference was made (it is then grown back).
TEST_F(ElementReferences, ConvertAndGrowLikeWholeValues) {
    struct Case {
        TypeCode type;
        int32_t written;  // through SetInt
        uint8_t asByte;
        int32_t asInt;
        float asFloat;
    } cases[] = {
        {TypeCode::Byte, 300, 44, 44, 44.0f},
        {TypeCode::Byte, -1, 255, 255, 255.0f},
        {TypeCode::Int, 300, 44, 300, 300.0f},
        {TypeCode::Int, -1, 255, -1, -1.0f},
        {TypeCode::Int, 16777217, 1, 16777217, 16777216.0f},
        {TypeCode::Float, 16777217, 0, 16777216, 16777216.0f},
        {TypeCode::Float, -3, 253, -3, -3.0f},
    };
    for (const Case& c : cases) {
        Variable* a = CreateVariable(nullptr, nullptr, c.type, 1);
        SetSpan(a, -2, 6);
        Variable* e = At(a, 4);
        SetInt(e, c.written);
        EXPECT_EQ(GetByte(e), c.asByte) << c.written;
        EXPECT_EQ(GetInt(e), c.asInt) << c.written;
        EXPECT_EQ(GetFloat(e), c.asFloat) << c.written;
        EXPECT_EQ(GetIntAt(a, 4), c.asInt) << c.written;
        EXPECT_EQ(GetIntAt(a, 3), 0) << c.written;
        SetByte(e, 200);
        EXPECT_EQ(GetInt(e), 200) << c.written;
        // Dropped under the reference: a read grows the array back and finds a zero.
        SetSpan(a, 0, 1);
        EXPECT_EQ(GetInt(e), 0) << c.written;
        EXPECT_EQ(GetSpan(a, nullptr), 4) << c.written;
        SetSpan(a, 0, 1);
        SetByte(e, 7);
        EXPECT_EQ(GetIntAt(a, 4), 7) << c.written;
        Destroy(a);  // the reference still holds the block
        EXPECT_EQ(GetInt(e), 7) << c.written;
        Destroy(e);
    }
    // A reference into an array of arrays reads nothing as a number.
    Variable* rows = CreateVariable(nullptr, nullptr, TypeCode::Int, 2);
    Variable* row = At(rows, 0);
    SetIntAt(row, 5, 0);
    EXPECT_EQ(GetInt(row), 0);
    EXPECT_EQ(GetByte(row), 0);
    for (Variable* v : {row, rows}) Destroy(v);
}

// A byte written through a reference into a string keeps the string terminated.
TEST_F(ElementReferences, WritesKeepAStringTerminated) {
    Variable* s = Literal("\"abc\"");
    Variable* middle = At(s, 1);
    SetByte(middle, 'X');
    EXPECT_EQ(GetSpan(s, nullptr), 3);
    Variable* end = At(s, 3);  // the terminator itself
    SetByte(end, 'd');
    EXPECT_EQ(GetSpan(s, nullptr), 4);
    EXPECT_EQ(TextOf(s), "aXcd");
    SetByte(end, 0);  // a zero before the terminator appends nothing
    EXPECT_EQ(GetSpan(s, nullptr), 4);
    Variable* last = At(s, 4);
    SetInt(last, 'e' + 256);  // the low bits, then a new terminator
    EXPECT_EQ(GetSpan(s, nullptr), 5);
    EXPECT_EQ(GetByteAt(s, 4), 'e');
    EXPECT_EQ(GetByteAt(s, 5), 0);
    for (Variable* v : {last, end, middle, s}) Destroy(v);
}
}  // namespace

namespace {

// Random writes and exact spans in both directions against a plain model of the indices held.
// Every access through `a` (view index 0) first makes index 0 exist, as resolving a view does.
TEST_F(Growth, RandomWritesAndSpansMatchAModel) {
    uint32_t seed = 12345;
    auto next = [&seed](int32_t range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(range));
    };
    Variable* a = CreateVariable(nullptr, nullptr, TypeCode::Int, 1);
    std::vector<int32_t> model(1, 0);
    int32_t low = 0;  // index of model[0]
    auto ensure = [&](int32_t i) {
        if (i < low) {
            model.insert(model.begin(), static_cast<size_t>(low - i), 0);
            low = i;
        }
        const int32_t high = low + static_cast<int32_t>(model.size()) - 1;
        if (i > high) model.resize(model.size() + static_cast<size_t>(i - high), 0);
    };
    for (int step = 0; step < 4000; ++step) {
        if (next(10) == 0) {
            int32_t lo = next(400) - 200, hi = lo + next(60) - 5;
            ensure(0);
            SetSpan(a, lo, hi);
            std::vector<int32_t> kept;
            for (int32_t i = lo; i <= hi; ++i) {
                const int32_t at = i - low;
                kept.push_back(at >= 0 && at < static_cast<int32_t>(model.size()) ? model[at] : 0);
            }
            model = kept;
            low = lo;
            if (model.empty()) continue;  // checked after the next write
        } else {
            const int32_t i = next(600) - 300, value = next(1000000);
            ensure(0);
            ensure(i);
            model[static_cast<size_t>(i - low)] = value;
            SetIntAt(a, value, i);
        }
        ensure(0);
        int32_t gotLow;
        const int32_t gotHigh = GetSpan(a, &gotLow);
        ASSERT_EQ(gotLow, low) << step;
        ASSERT_EQ(gotHigh, low + static_cast<int32_t>(model.size()) - 1) << step;
        if (step % 50 == 0) {
            for (int32_t i = gotLow; i <= gotHigh; ++i) ASSERT_EQ(GetIntAt(a, i), model[i - low]) << step;
        }
    }
    Destroy(a);
}

// The same kind of churn on an array of structures and on an array of strings: what the
// dropped elements own is released (the fixture's leak check).
TEST_F(Growth, ChurnReleasesWhatElementsOwn) {
    Variable* structs = CreateVariable(nullptr, nullptr, TypeCode::Struct, 1);
    Variable* rows = CreateVariable(nullptr, nullptr, TypeCode::Byte, 2);
    Variable* text = Literal("\"shared\"");
    for (int32_t k = 0; k < 200; ++k) {
        const int32_t i = (k * 37) % 101 - 50;
        Variable* e = At(structs, i);
        SetInt(FindMember(MembersOf(e), "k", true, TypeCode::Int, 0), k);
        Destroy(e);
        Variable* r = At(rows, i);
        Assign(r, text);
        Destroy(r);
        if (k % 17 == 0) {
            SetSpan(structs, i - 5, i + 5);
            SetSpan(rows, i - 5, i + 5);
        }
    }
    // The literal is held by its Variable and by every slot that still names it.
    int32_t sharing = 0;
    for (int32_t i = rows->block->minIndex; i < rows->block->minIndex + rows->block->count; ++i)
        if (GetSlot(rows->block, i)->block == text->block) ++sharing;
    EXPECT_GT(sharing, 0);
    EXPECT_EQ(text->block->refCount, 1 + sharing);
    for (Variable* v : {text, rows, structs}) Destroy(v);
}

}  // namespace
