// tests/unit/compiler_tokenizer_test.cpp — the token lists the compiler makes, compared whole.
// Relies on the rendering helper of compiler_support.
#include <gtest/gtest.h>

#include <string>

#include "compiler/macros.h"
#include "compiler/token.h"
#include "tests/unit/compiler_support.h"

namespace {

// The global code of command-line text: the braces around the tokens of the text.
std::string Global(const std::string& tokens, int closeAt) {
    // The opening brace and two markers take positions 0 to 2, so the text's own tokens start at
    // 3. The closing brace at closeAt links back to 0.
    return "10->" + std::to_string(closeAt) + ", file -, line 0, " + tokens + ", 11->0";
}

TEST(Tokenizer, DemoFileGivesTheTwoLists) {
    ScratchDirectory dir;
    dir.Write("DEMO.QEL", "x = 2; main()\n{\n  y = max(x, 3) + -1;\n}\n");
    WorkingDirectory cwd(dir.path);
    EXPECT_EQ(CompileFileNamed("DEMO.QEL"), "DEMO.QEL");
    EXPECT_EQ(RenderFunction("_GlobalInitialization"),
              "10->7, file DEMO.QEL, line 1, 5 x, 257, 6 int 2, 14, 11->0");
    EXPECT_EQ(RenderFunction("main"),
              "file DEMO.QEL, line 2, 30 main->3, 12->2, line 2, 10->19, line 3, 5 y, 257, "
              "30 max->13, 5 x, 31, 6 int 3, 12->9, 2817, 3332, 6 int 1, 14, line 4, 11->5");
}

struct TextCase {
    const char* text;
    const char* tokens;  // after the global "{" and markers; links count those three
};

class TokenizerText : public testing::TestWithParam<TextCase> {};

TEST_P(TokenizerText, GivesTokens) {
    const TextCase& c = GetParam();
    CompileText(c.text);
    std::string tokens = c.tokens;
    // The closing brace's position is worked out from the expected string: one token more than
    // there are commas, after the three leading ones. For "5 x, 257, 3332, 6 int 1" that is 3 + 3
    // + 1 = 7. A case must therefore expect at least one token and must not have a comma inside a
    // literal or name.
    int count = 3;  // "{", file marker, line marker
    for (char ch : tokens) count += ch == ',';
    ++count;
    // Each compile adds another function of this name and the newest is found first, so the list
    // is the one for this text.
    EXPECT_EQ(RenderFunction("_GlobalInitialization"), Global(tokens, count)) << c.text;
}

// Links in the expected lists are absolute positions, so adding or removing a token means
// renumbering the links that point past it. In "x = c ? a : b" the name x is at 3, the question
// mark at 6 and the colon at 8, hence 513->8 and 33->6. A comma is 31 between the arguments of a
// call but 32 inside a nested grouping or index. The colon after a case or label leaves no token.
// "08" is not valid octal and becomes a float, and 0xFFFFFFFF wraps to -1.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TokenizerText,
    testing::Values(
        // One- and two-operand minus and plus.
        TextCase{"x = a - -b", "5 x, 257, 5 a, 2818, 3332, 5 b"},
        TextCase{"x = -1", "5 x, 257, 3332, 6 int 1"},
        TextCase{"a[1]+b.c-(d)+f()-+2", "5 a, 3585->6, 6 int 1, 9->4, 2817, 5 b, 3586 c, 2818, 28->13, 5 d, "
                                        "8->11, 2817, 30 f->16, 12->15, 2818, 3331, 6 int 2"},
        // Calls, groupings and keywords in any case.
        TextCase{"foo (a)", "30 foo->5, 5 a, 12->3"},
        TextCase{"if (a) b;", "20, 28->6, 5 a, 8->4, 5 b, 14"},
        TextCase{"IF While RETURN elSe", "20, 25, 18, 21"},
        TextCase{"switch case default do for break continue",
                 "22, 23, 24, 26, 27, 15, 16"},
        // Commas: argument separators only at the call's own level.
        TextCase{"foo(a, b)", "30 foo->7, 5 a, 31, 5 b, 12->3"},
        TextCase{"x = (a, b)", "5 x, 257, 28->9, 5 a, 32, 5 b, 8->5"},
        TextCase{"foo((a, b), c)", "30 foo->11, 28->8, 5 a, 32, 5 b, 8->4, 31, 5 c, 12->3"},
        TextCase{"f(a[1,2], g(b, c))", "30 f->16, 5 a, 3585->9, 6 int 1, 32, 6 int 2, 9->5, 31, 30 g->15, 5 b, "
                                       "31, 5 c, 12->11, 12->3"},
        // Compound operators and pairs.
        TextCase{"a += b <<= c != d <= e", "5 a, 261, 5 b, 266, 5 c, 2050, 5 d, 2306, 5 e"},
        TextCase{"a = = b", "5 a, 257, 257, 5 b"},
        TextCase{"a === b", "5 a, 2049, 257, 5 b"},
        TextCase{"a -= b *= c /= d %= e &= f ^= g |= h >>= i >= j",
                 "5 a, 262, 5 b, 258, 5 c, 259, 5 d, 260, 5 e, 263, 5 f, 264, 5 g, 265, 5 h, 267, "
                 "5 i, 2308, 5 j"},
        TextCase{"a && b || !c & d | e ^ ~f << g >> h < i > j", "5 a, 1025, 5 b, 769, 3329, 5 c, 1793, 5 d, "
                 "1281, 5 e, 1537, 3330, 5 f, 2561, 5 g, 2562, 5 h, 2305, 5 i, 2307, 5 j"},
        TextCase{"a+++b", "5 a, 3333, 3331, 5 b"},
        TextCase{"++a-- * b / c % d", "3333, 5 a, 3334, 3073, 5 b, 3074, 5 c, 3075, 5 d"},
        TextCase{"a ++= b", "5 a, 3333, 257, 5 b"},
        // Numbers.
        TextCase{"10 0x1F 1.5 1e3 08 .5 12abc", "6 int 10, 6 int 31, 6 float 1.5, 6 float 1000, 6 float 8, "
                 "6 float 0.5, 6 int 12, 5 abc"},
        TextCase{"0xFFFFFFFF", "6 int -1"},
        // Quoted literals and their merging.
        TextCase{"\"ab\" \"cd\"", "6 string \"abcd\""},
        TextCase{"'a' \"bc\"", "6 string \"abc\""},
        TextCase{"'a' 'b'", "6 bytes 97 98"},
        TextCase{"\"ab\" 'c'", "6 string \"abc\""},
        TextCase{"'ab' 'c' \"\"", "6 string \"abc\""},
        TextCase{"x = 'a'; y = 'b'", "5 x, 257, 6 byte 'a', 14, 5 y, 257, 6 byte 'b'"},
        TextCase{"\"a\\x41\\101\\\"\"", "6 string \"aAA\"\""},
        TextCase{"`a\\n`", "6 string \"a\\n\""},
        TextCase{"\"a\" 1 \"b\"", "6 string \"a\", 6 int 1, 6 string \"b\""},
        // Comments.
        TextCase{"a /* b /* c */ d */ e", "5 a, 5 e"},
        TextCase{"a // b c", "5 a"},
        TextCase{"a/**/b", "5 a, 5 b"},
        // Members, goto and labels.
        TextCase{"s.field . x s.", "5 s, 3586 field, 3586 x, 5 s, 3586"},
        TextCase{"goto done; x; done: y", "17 done, 14, 5 x, 14, 13 done, 5 y"},
        TextCase{"goto", "17"},
        // Colons.
        TextCase{"x = c ? a : b", "5 x, 257, 5 c, 513->8, 5 a, 33->6, 5 b"},
        TextCase{"x = c ? (a ? b : d) : e", "5 x, 257, 5 c, 513->14, 28->13, 5 a, 513->11, 5 b, 33->9, 5 d, "
                 "8->7, 33->6, 5 e"},
        TextCase{"switch (x) { case 1: case (-1): case 'a': case y: default: ; }",
                 "22, 28->6, 5 x, 8->4, 10->21, 23, 6 int 1, 23, 28->14, 3332, 6 int 1, 8->11, 23, "
                 "6 byte 'a', 23, 5 y, 24, 14, 11->7"},
        TextCase{"{ a: b; }", "10->7, 13 a, 5 b, 14, 11->3"},
        // Names: any character outside the white-space and operator sets.
        TextCase{"$a\\b _c9", "5 $a\\b, 5 _c9"}));

// Global code before, between and after the definitions ends up in one list, with no marker where
// a function was taken out. The comma between the parameters p and q leaves no token, unlike the
// 31 between call arguments.
TEST(Tokenizer, FunctionsAreCutOutAndGlobalCodeJoins) {
    CompileText("a = 1; f(p, q) { return p; } b = 2; g() { } c = 3;");
    EXPECT_EQ(RenderFunction("_GlobalInitialization"),
              "10->15, file -, line 0, 5 a, 257, 6 int 1, 14, 5 b, 257, 6 int 2, 14, 5 c, 257, "
              "6 int 3, 14, 11->0");
    EXPECT_EQ(RenderFunction("f"), "30 f->3, 5 p, 5 q, 12->0, 10->8, 18, 5 p, 14, 11->4");
    EXPECT_EQ(RenderFunction("g"), "30 g->1, 12->0, 10->3, 11->2");
}

TEST(Tokenizer, BracesThatDefineNoFunction) {
    // A call followed by a brace inside a block, or after a keyword's grouping, is no definition.
    CompileText("{ inner() { } } if (x) { } g(1) + after() { }");
    // Functions stay registered for the whole run, so these checks need names that no other test
    // defines.
    EXPECT_EQ(RenderFunction("inner"), "(no function)");
    EXPECT_EQ(RenderFunction("after"), "(no function)");
}

TEST(Tokenizer, MacrosAreTokenisedInPlace) {
    // The text names ONE_UNIT before that is defined; this works because a macro's text is
    // tokenised where it is used, not where it is defined. The lower-case use below also shows
    // that case is ignored.
    DefineTextConstant("TWICE_UNIT", "2 * ONE_UNIT");
    DefineIntegerConstant("ONE_UNIT", 1);
    // A negative constant is read as text too, giving the one-operand minus 3332 and then 5.
    DefineIntegerConstant("MINUS_UNIT", -5);
    DefineTextConstant("EMPTY_UNIT", " ");
    // Four macro texts end here but only two line markers appear: ends with no token between them,
    // such as ONE_UNIT inside TWICE_UNIT, share one.
    CompileText("x = twice_unit + MINUS_UNIT EMPTY_UNIT;");
    // A line marker follows the end of each macro text.
    EXPECT_EQ(RenderFunction("_GlobalInitialization"),
              "10->14, file -, line 0, 5 x, 257, 6 int 2, 3073, 6 int 1, line 0, 2817, 3332, "
              "6 int 5, line 0, 14, 11->0");
}

TEST(Tokenizer, IncludedTextComesInPlaceWithItsOwnMarkers) {
    ScratchDirectory dir;
    dir.Write("lib.qel", "a = 4;\n\nb = 5;\n");
    dir.Write("Main.qel", "x = 1;\n#include \"lib.qel\" y = 2;\n#define TWO 2 // comment\nz = TWO;\n");
    WorkingDirectory cwd(dir.path);
    // The file is asked for as "main.qel", but the markers carry "Main.qel", the name on disk.
    CompileFileNamed("main.qel");
    // The code after the closing quote follows the whole included file.
    EXPECT_EQ(RenderFunction("_GlobalInitialization"),
              "10->31, file Main.qel, line 1, 5 x, 257, 6 int 1, 14, line 2, file lib.qel, line 1, "
              "5 a, 257, 6 int 4, 14, line 3, 5 b, 257, 6 int 5, 14, file Main.qel, line 2, 5 y, "
              "257, 6 int 2, 14, line 4, 5 z, 257, 6 int 2, line 4, 14, 11->0");
}

TEST(Tokenizer, MacroTextMayHoldDirectives) {
    ScratchDirectory dir;
    dir.Write("m.qel", "#define INC #include <part.qel>\nINC\nq = 1;\n");
    dir.Write("part.qel", "p = 0;\n");
    WorkingDirectory cwd(dir.path);
    CompileFileNamed("m.qel");
    EXPECT_EQ(RenderFunction("_GlobalInitialization"),
              "10->15, file m.qel, line 2, file part.qel, line 1, 5 p, 257, 6 int 0, 14, "
              "file m.qel, line 3, 5 q, 257, 6 int 1, 14, 11->0");
}

TEST(Tokenizer, LaterMacroReplacesEarlier) {
    DefineTextConstant("Twice_Defined", "1");
    DefineTextConstant("TWICE_DEFINED", "2");
    EXPECT_STREQ(FindMacro("twice_defined", 13), "2");
    // The length must match in full: the first 12 characters of a 13-character name find nothing.
    EXPECT_EQ(FindMacro("twice_define", 12), nullptr);
}

TEST(Tokenizer, DeletedTokenIsNotLastVisited) {
    // NewToken links the new token after the one given, and null starts a list, which makes a, b,
    // c.
    CodeToken* a = NewToken(nullptr);
    CodeToken* b = NewToken(a);
    CodeToken* c = NewToken(b);
    LastVisitedToken = b;
    // Deleting the last visited token moves LastVisitedToken to the previous one, so it never
    // points at a deleted token; the neighbours are joined to each other.
    DeleteToken(b, true);
    EXPECT_EQ(LastVisitedToken, a);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    LastVisitedToken = a;
    // With no previous token the pointer goes to the next one, and when the list becomes empty it
    // goes to null.
    DeleteToken(a, true);
    EXPECT_EQ(LastVisitedToken, c);
    DeleteToken(c, true);
    EXPECT_EQ(LastVisitedToken, nullptr);
}

}  // namespace
