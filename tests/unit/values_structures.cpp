// tests/unit/values_structures.cpp — structures: member order and case-insensitive lookup,
// copying on assignment (arrays inside stay shared), comparison, undefining, arrays of them.
#include <cctype>
#include <cstring>

#include "values_support.h"

namespace {

using Structures = ValuesTest;

Variable* NewStruct(const char* name = nullptr) { return CreateVariable(nullptr, name, TypeCode::Struct, 0); }

// s.name = value for a literal value.
void SetLiteralMember(Variable* s, const char* name, const char* literal) {
    Variable* m = FindMember(MembersOf(s), name, true, TypeCode::Unknown, 0);
    Variable* value = Literal(literal);
    Assign(m, value);
    Destroy(value);
}

std::string MemberNames(Variable* s) {
    std::string names;
    const MemberList* list = MembersOf(s);
    const char* name;
    for (Variable* m = FirstMember(list, &name); m != nullptr; m = NextMember(list, m, &name)) {
        if (!names.empty()) names += ',';
        names += name;
    }
    return names;
}

TEST_F(Structures, MembersKeepCreationOrderAndIgnoreCase) {
    Variable* s = NewStruct("s");
    SetLiteralMember(s, "Count", "1");
    SetLiteralMember(s, "alpha", "2");
    SetLiteralMember(s, "count", "3");  // the same member
    SetLiteralMember(s, "Zed", "4");
    EXPECT_EQ(MemberNames(s), "Count,alpha,Zed");
    EXPECT_EQ(GetInt(FindMember(MembersOf(s), "COUNT", false, TypeCode::Unknown, 0)), 3);
    EXPECT_EQ(FindMember(MembersOf(s), "coun", false, TypeCode::Unknown, 0), nullptr);
    // Reading a missing member with create makes it (undefined), at the end.
    Variable* m = FindMember(MembersOf(s), "new", true, TypeCode::Unknown, 0);
    EXPECT_FALSE(IsDefined(m, false));
    EXPECT_EQ(m->name, nullptr);
    EXPECT_EQ(MemberNames(s), "Count,alpha,Zed,new");
    // A typed member for built-ins that fill structures.
    Variable* text = FindMember(MembersOf(s), "text", true, TypeCode::Byte, 1);
    EXPECT_EQ(DimensionCount(text), 1);
    EXPECT_EQ(TypeOf(text), TypeCode::Byte);
    Destroy(s);
}

// Lookups over names that share prefixes, differ only in case, in length, past their fourth
// character or only in the middle, and over letters outside ASCII (never folded), against a
// plain search.
TEST_F(Structures, LookupMatchesAPlainSearch) {
    const char* const names[] = {"a", "ab", "abc", "abcd", "abcde", "abcdf", "abcdefghij", "abcdefghik", "x1",
                                 "X2", "\xe4x", "\xc4x", "_", "a_b_c_d_e_f", "A_B_C_D_E_G", "abc_1_def", "abc_2_def"};
    Variable* s = NewStruct();
    int32_t k = 0;
    for (const char* name : names) SetInt(FindMember(MembersOf(s), name, true, TypeCode::Int, 0), ++k);
    EXPECT_EQ(MemberNames(s),
              "a,ab,abc,abcd,abcde,abcdf,abcdefghij,abcdefghik,x1,X2,\xe4x,\xc4x,_,a_b_c_d_e_f,A_B_C_D_E_G,abc_1_def,"
              "abc_2_def");
    const char* const probes[] = {"A", "AB", "aBc", "ABCD", "ABCDE", "abcdF", "ABCDEFGHIJ", "abcdefghiK", "X1", "x2",
                                  "\xe4X", "\xc4X", "\xe4", "abcdefghi", "abcdefghijk", "abcdg", "abce", "b", "",
                                  "A_b_C_d_E_f", "a_b_c_d_e_g", "a_b_c_d_e_h", "ABC_2_def", "abc_3_def", "Abc_1_DEF"};
    for (const char* probe : probes) {
        int32_t expected = 0;
        for (int32_t i = 0; i < static_cast<int32_t>(sizeof names / sizeof names[0]); ++i)
            if (expected == 0 && NameEquals(names[i], probe, strlen(probe))) expected = i + 1;
        Variable* m = FindMember(MembersOf(s), probe, false, TypeCode::Unknown, 0);
        EXPECT_EQ(m == nullptr ? 0 : GetInt(m), expected) << probe;
    }
    // Comparison looks members up by the other structure's names.
    Variable* t = NewStruct();
    for (int32_t i = static_cast<int32_t>(sizeof names / sizeof names[0]) - 1; i >= 0; --i) {
        char upper[16];
        size_t n = 0;
        for (; names[i][n] != 0; ++n) upper[n] = static_cast<char>(toupper(static_cast<unsigned char>(names[i][n])));
        upper[n] = 0;
        SetInt(FindMember(MembersOf(t), upper, true, TypeCode::Int, 0), i + 1);
    }
    EXPECT_EQ(CompareValues(s, t), 0);
    SetInt(FindMember(MembersOf(t), "ABCDF", false, TypeCode::Unknown, 0), 99);
    EXPECT_LT(CompareValues(s, t), 0);
    for (Variable* v : {t, s}) Destroy(v);
}

TEST_F(Structures, SetMemberReplacesInPlace) {
    Variable* s = NewStruct();
    SetLiteralMember(s, "a", "1");
    SetLiteralMember(s, "b", "2");
    SetMember(MembersOf(s), MakeInteger(nullptr, 9, "named"), "A");
    EXPECT_EQ(MemberNames(s), "a,b");
    Variable* a = FindMember(MembersOf(s), "a", false, TypeCode::Unknown, 0);
    EXPECT_EQ(GetInt(a), 9);
    EXPECT_EQ(a->name, nullptr);
    SetMember(MembersOf(s), MakeInteger(nullptr, 5, nullptr), "c");
    EXPECT_EQ(MemberNames(s), "a,b,c");
    ClearMembers(MembersOf(s));
    EXPECT_EQ(MemberNames(s), "");
    SetLiteralMember(s, "d", "1");  // appending works after clearing
    EXPECT_EQ(MemberNames(s), "d");
    Destroy(s);
}

TEST_F(Structures, AssignmentCopiesNumbersAndSharesArrays) {
    Variable* s = NewStruct("s");
    SetLiteralMember(s, "x", "1");
    SetLiteralMember(s, "name", "\"abc\"");
    FindMember(MembersOf(s), "never", true, TypeCode::Unknown, 0);
    Variable* inner = FindMember(MembersOf(s), "inner", true, TypeCode::Struct, 0);
    SetLiteralMember(inner, "y", "2");
    Variable* t = NewUndefined("t");
    Assign(t, s);
    EXPECT_EQ(TypeOf(t), TypeCode::Struct);
    EXPECT_EQ(MemberNames(t), "x,name,inner");  // undefined members are not copied
    SetInt(FindMember(MembersOf(t), "x", false, TypeCode::Unknown, 0), 2);
    EXPECT_EQ(GetInt(FindMember(MembersOf(s), "x", false, TypeCode::Unknown, 0)), 1);
    Variable* tInner = FindMember(MembersOf(t), "inner", false, TypeCode::Unknown, 0);
    SetInt(FindMember(MembersOf(tInner), "y", false, TypeCode::Unknown, 0), 7);
    EXPECT_EQ(GetInt(FindMember(MembersOf(inner), "y", false, TypeCode::Unknown, 0)), 2);
    // The string member is shared: a write through t shows in s.
    SetByteAt(FindMember(MembersOf(t), "name", false, TypeCode::Unknown, 0), 'X', 0);
    EXPECT_EQ(TextOf(FindMember(MembersOf(s), "name", false, TypeCode::Unknown, 0)), "Xbc");
    // Assigning again replaces all members.
    Variable* u = NewStruct();
    SetLiteralMember(u, "only", "5");
    Assign(t, u);
    EXPECT_EQ(MemberNames(t), "only");
    Assign(t, t);
    EXPECT_EQ(MemberNames(t), "only");
    for (Variable* v : {u, t, s}) Destroy(v);
}

// s = s.a and s.a = s: the source lives inside the target (or the reverse).
TEST_F(Structures, AssignmentWithinItself) {
    Variable* s = NewStruct("s");
    SetLiteralMember(s, "v", "1");
    Variable* a = FindMember(MembersOf(s), "a", true, TypeCode::Struct, 0);
    SetLiteralMember(a, "v", "2");
    Variable* aa = FindMember(MembersOf(a), "a", true, TypeCode::Struct, 0);
    SetLiteralMember(aa, "v", "3");
    Assign(s, a);  // walks one level down the chain
    EXPECT_EQ(MemberNames(s), "v,a");
    EXPECT_EQ(GetInt(FindMember(MembersOf(s), "v", false, TypeCode::Unknown, 0)), 2);
    Variable* next = FindMember(MembersOf(s), "a", false, TypeCode::Unknown, 0);
    EXPECT_EQ(GetInt(FindMember(MembersOf(next), "v", false, TypeCode::Unknown, 0)), 3);
    // A number member replacing the whole structure.
    Variable* v = FindMember(MembersOf(s), "v", false, TypeCode::Unknown, 0);
    Assign(s, v);
    EXPECT_EQ(TypeOf(s), TypeCode::Int);
    EXPECT_EQ(GetInt(s), 2);
    // The structure into one of its own members.
    Variable* t = NewStruct("t");
    SetLiteralMember(t, "k", "4");
    SetLiteralMember(t, "self", "5");
    Variable* self = FindMember(MembersOf(t), "self", false, TypeCode::Unknown, 0);
    Assign(self, t);  // the value of t before the assignment
    EXPECT_EQ(MemberNames(t), "k,self");
    EXPECT_EQ(MemberNames(self), "k,self");
    EXPECT_EQ(GetInt(FindMember(MembersOf(self), "self", false, TypeCode::Unknown, 0)), 5);
    Destroy(t);
    Destroy(s);
}

TEST_F(Structures, Comparison) {
    struct Case {
        const char* a;  // members as name=literal, separated by spaces
        const char* b;
        int sign;
    } cases[] = {
        {"x=1 y=2", "y=2 x=1", 0},  // order does not matter
        {"x=1 y=2 z=3", "x=1 y=2", 1},
        {"x=1", "x=1 y=2", -1},
        {"x=1 y=2", "x=1 q=2", 1},  // b lacks y
        {"x=1", "x=2", -1},
        {"x=\"s\"", "x=\"s\"", 1},  // distinct strings are never equal (sign by address)
        {"", "", 0},
    };
    for (const Case& c : cases) {
        Variable* pair[2] = {NewStruct(), NewStruct()};
        const char* patterns[2] = {c.a, c.b};
        for (int k = 0; k < 2; ++k) {
            char buffer[128];
            snprintf(buffer, sizeof buffer, "%s", patterns[k]);
            for (char* item = strtok(buffer, " "); item != nullptr; item = strtok(nullptr, " ")) {
                char* eq = strchr(item, '=');
                *eq = 0;
                SetLiteralMember(pair[k], item, eq + 1);
            }
        }
        FindMember(MembersOf(pair[0]), "undefinedOnlyInA", true, TypeCode::Unknown, 0);  // not counted
        const int32_t r = CompareValues(pair[0], pair[1]);
        if (strstr(c.a, "\"") != nullptr)
            EXPECT_NE(r, 0) << c.a;
        else
            EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        Destroy(pair[0]);
        Destroy(pair[1]);
    }
}

TEST_F(Structures, UndefineClearsMembers) {
    Variable* s = NewStruct("s");
    SetLiteralMember(s, "a", "1");
    Undefine(s);
    EXPECT_FALSE(IsDefined(s, false));
    EXPECT_FALSE(IsNull(s));
    Destroy(s);
}

// a[3].x = 1 on an undefined a.
TEST_F(Structures, ArrayOfStructures) {
    Variable* a = NewUndefined("a");
    Variable* e3 = At(a, 3);
    SetType(e3->block, TypeCode::Struct);  // what member access does to an undefined element
    EXPECT_EQ(TypeOf(a), TypeCode::Struct);
    EXPECT_EQ(DimensionCount(a), 1);
    SetLiteralMember(e3, "x", "1");
    EXPECT_EQ(GetSpan(a, nullptr), 3);
    for (int32_t k = 0; k < 3; ++k) {
        Variable* e = At(a, k);
        ASSERT_NE(MembersOf(e), nullptr);
        EXPECT_NE(MembersOf(e), MembersOf(e3));
        EXPECT_EQ(MemberNames(e), "");
        Destroy(e);
    }
    EXPECT_EQ(MemberNames(e3), "x");
    // Growing an array of structures gives each new element its own list; spans drop them.
    Variable* e9 = At(a, 9);
    SetLiteralMember(e9, "y", "2");
    SetSpan(a, 0, 5);
    // Copying a structure element into another element copies the members.
    Variable* e0 = At(a, 0);
    Assign(e0, e3);
    EXPECT_EQ(MemberNames(e0), "x");
    for (Variable* v : {e0, e9, e3, a}) Destroy(v);
}

}  // namespace
