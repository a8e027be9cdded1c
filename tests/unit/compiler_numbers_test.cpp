// tests/unit/compiler_numbers_test.cpp — number literals of one type and value share a block
// (each token keeps its own Variable), the macro table goes back to a mark, and the libraries'
// constant tables mean what a definition of each row would.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/macros.h"
#include "compiler/token.h"
#include "interp/call.h"
#include "tests/unit/compiler_support.h"
#include "values/value.h"

namespace {

// The literal Variables of the global code, in order.
std::vector<Variable*> GlobalLiterals() {
    std::vector<Variable*> found;
    for (FunctionObject* f = FunctionList; f != nullptr; f = f->next) {
        if (f->call != RunScriptFunction || strcmp(f->name, "_GlobalInitialization") != 0) continue;
        for (CodeToken* t = reinterpret_cast<ScriptFunction*>(f)->body; t != nullptr; t = t->next)
            if (t->code == TokenCode::Value && t->value.variable->name == nullptr) found.push_back(t->value.variable);
        break;
    }
    return found;
}

TEST(NumberLiterals, EqualNumbersShareABlockAndOthersDoNot) {
    CompileText("x = 7 + 7 + 7.0 + 7.0 + 8 + 07 + 0x7 + 'a' + \"7\" + \"7\";");
    std::vector<Variable*> v = GlobalLiterals();
    ASSERT_EQ(v.size(), 10u);
    for (size_t i = 0; i + 1 < v.size(); ++i)
        for (size_t k = i + 1; k < v.size(); ++k) EXPECT_NE(v[i], v[k]) << "each token owns its Variable";
    EXPECT_EQ(v[0]->block, v[1]->block);  // 7, 7
    EXPECT_EQ(v[2]->block, v[3]->block);  // 7.0, 7.0
    EXPECT_NE(v[0]->block, v[2]->block);  // an integer and a float of the same value
    EXPECT_NE(v[0]->block, v[4]->block);  // 7, 8
    EXPECT_EQ(v[0]->block, v[5]->block);  // 07 is 7
    EXPECT_EQ(v[0]->block, v[6]->block);  // 0x7 is 7
    EXPECT_NE(v[8]->block, v[9]->block);  // quoted literals are never shared (they may merge)
    // Held by its four tokens; the compiler's own reference is given back at the end.
    EXPECT_EQ(v[0]->block->refCount, 4);
    EXPECT_EQ(GetInt(v[0]), 7);
    EXPECT_EQ(GetFloat(v[2]), 7.0f);
}

TEST(NumberLiterals, DeletingOneTokenLeavesTheOthers) {
    CompileText("x = 11 + 11;");
    std::vector<Variable*> v = GlobalLiterals();
    ASSERT_EQ(v.size(), 2u);
    DataBlock* shared = v[0]->block;
    ASSERT_EQ(shared, v[1]->block);
    for (FunctionObject* f = FunctionList; f != nullptr; f = f->next) {
        if (f->call != RunScriptFunction || strcmp(f->name, "_GlobalInitialization") != 0) continue;
        for (CodeToken* t = reinterpret_cast<ScriptFunction*>(f)->body; t != nullptr; t = t->next)
            if (t->code == TokenCode::Value && t->value.variable == v[0]) {
                DeleteToken(t, true);
                break;
            }
        break;
    }
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(GetInt(v[1]), 11);
}

TEST(MacroMarks, DefinitionsSinceTheMarkGoAndEarlierOnesStay) {
    DefineTextConstant("MARK_KEPT", "1");
    uint32_t mark = MarkMacros();
    DefineTextConstant("MARK_ADDED", "2");
    DefineTextConstant("MARK_ADDED_TOO", "3");
    EXPECT_TRUE(ForgetMacrosSince(mark));
    EXPECT_EQ(FindMacro("MARK_ADDED", 10), nullptr);
    EXPECT_EQ(FindMacro("MARK_ADDED_TOO", 14), nullptr);
    ASSERT_NE(FindMacro("MARK_KEPT", 9), nullptr);
    EXPECT_STREQ(FindMacro("MARK_KEPT", 9), "1");
    // A macro from before the mark replaced since: the table is no longer what it was.
    mark = MarkMacros();
    DefineTextConstant("MARK_KEPT", "changed");
    EXPECT_FALSE(ForgetMacrosSince(mark));
    EXPECT_EQ(FindMacro("MARK_KEPT", 9), nullptr);
}

constexpr PredefinedMacro FirstTable[] = {
    {"ROW_ONE", 1}, {"ROW_NEGATIVE", -42}, {"ROW_LOWEST", INT32_MIN}, {"Row_Text", "f(x)"}, {"ROW_LATER", 1},
};
constexpr PredefinedMacro SecondTable[] = {{"row_later", 2}, {"ROW_DEFINED", 3}};

TEST(PredefinedMacros, RowsAreFoundIgnoringCaseWithTheirTexts) {
    DefinePredefinedMacros(FirstTable);
    EXPECT_STREQ(FindMacro("row_one", 7), "1");
    EXPECT_STREQ(FindMacro("ROW_NEGATIVE", 12), "-42");
    EXPECT_STREQ(FindMacro("Row_Lowest", 10), "-2147483648");
    EXPECT_STREQ(FindMacro("ROW_TEXT", 8), "f(x)");
    EXPECT_EQ(FindMacro("ROW_ON", 6), nullptr);  // whole names only
    EXPECT_EQ(FindMacro("ROW_ONE_", 8), nullptr);
    ForgetMacros();
    EXPECT_EQ(FindMacro("ROW_ONE", 7), nullptr);
}

TEST(PredefinedMacros, LaterDefinitionsReplaceRowsAsTheyReplaceMacros) {
    DefineTextConstant("ROW_DEFINED", "before");  // a macro older than the table that defines it
    DefinePredefinedMacros(FirstTable);
    DefinePredefinedMacros(SecondTable);
    EXPECT_STREQ(FindMacro("ROW_LATER", 9), "2");
    EXPECT_STREQ(FindMacro("ROW_DEFINED", 11), "3");
    uint32_t mark = MarkMacros();
    DefineTextConstant("row_one", "changed");
    EXPECT_STREQ(FindMacro("ROW_ONE", 7), "changed");
    // Forgetting the definition brings the row back: the table is what it was at the mark.
    EXPECT_TRUE(ForgetMacrosSince(mark));
    EXPECT_STREQ(FindMacro("ROW_ONE", 7), "1");
    // A table defined since the mark goes too.
    mark = MarkMacros();
    constexpr static PredefinedMacro Third[] = {{"ROW_ONE", 9}, {"ROW_THIRD", 4}};
    DefinePredefinedMacros(Third);
    EXPECT_STREQ(FindMacro("ROW_ONE", 7), "9");
    EXPECT_TRUE(ForgetMacrosSince(mark));
    EXPECT_STREQ(FindMacro("ROW_ONE", 7), "1");
    EXPECT_EQ(FindMacro("ROW_THIRD", 9), nullptr);
    ForgetMacros();
}

}  // namespace
