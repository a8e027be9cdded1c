// tests/unit/clib_string.cpp — the string and memory built-ins: growth, views, counts, strtok.
// Calls the built-ins through the framework as a script call would.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mman.h>

#include "tests/unit/clib_support.h"

namespace {

Variable* View(Variable* v, int32_t delta) { return Keep(MakeReference(nullptr, nullptr, v, delta, false)); }

TEST(ClibString, CopyGrowsAndWritesThroughViews) {
    Variable* d = Undefined();
    Variable* r = Call("strcpy", {d, Text("hello")});
    EXPECT_EQ(BytesOf(d), std::string("hello\0", 6));
    EXPECT_EQ(r->block, d->block);  // the result shares the destination

    Variable* buf = Text("abc");
    Call("strcpy", {View(buf, 5), Text("xyz")});
    EXPECT_EQ(BytesOf(buf), std::string("abc\0\0xyz\0", 9));

    // strncpy over a longer text: n - 1 characters, a terminator, the old rest stays.
    Variable* s = Text("abcdefgh");
    Call("strncpy", {s, Text("XY"), Int(4)});
    EXPECT_EQ(BytesOf(s), std::string("XY\0\0efgh\0", 9));
    Variable* t = Text("");
    Call("strncpy", {t, Text("abcde"), Int(3)});
    EXPECT_EQ(BytesOf(t), std::string("ab\0", 3));
    for (int32_t n : {0, -5}) {
        Variable* u = Int(7);
        Call("strncpy", {u, Text("abc"), Int(n)});
        EXPECT_EQ(TypeOf(u), TypeCode::Byte);
        EXPECT_EQ(DimensionCount(u), 1);
        EXPECT_TRUE(u->block->isString);
    }
}

TEST(ClibString, ConcatenateItselfAndCounts) {
    Variable* s = Text("abc");
    Call("strcat", {s, s});
    EXPECT_EQ(BytesOf(s), std::string("abcabc\0", 7));
    Variable* v = Text("ab");
    Call("strcat", {View(v, 1), v});  // the source is read after the destination grew
    EXPECT_EQ(TextOf(v), "abab");
    Variable* d = Text("x");
    Call("strncat", {d, Text("12345"), Int(-1)});
    EXPECT_EQ(TextOf(d), "x12345");
    Call("strncat", {d, Text("abc"), Int(2)});
    EXPECT_EQ(BytesOf(d), std::string("x12345ab\0", 9));
}

TEST(ClibString, MemoryCopySetAndCompareCounts) {
    Variable* d = Undefined();
    Call("memcpy", {d, Text("hi")});
    EXPECT_EQ(BytesOf(d), std::string("hi\0", 3));
    // A count beyond the source is limited to what it holds: nothing outside is read.
    Variable* e = Undefined();
    Call("memmove", {e, Text("ab"), Int(100000)});
    EXPECT_EQ(GetSpan(e, nullptr), 2);

    Variable* b = Text("abc");
    Call("memset", {b, Int('x')});
    EXPECT_EQ(BytesOf(b), std::string("xxxx\0", 5));  // the terminator comes back after the fill
    Variable* g = Undefined();
    Call("memset", {g, Int(1), Int(3)});
    EXPECT_EQ(BytesOf(g), std::string("\1\1\1", 3));

    // Without a count the last byte of the shorter array is not compared.
    Variable* x = Bytes("aqa");
    Variable* y = Bytes("aqz");
    EXPECT_EQ(IntOf(Call("memcmp", {x, y})), 0);
    EXPECT_EQ(IntOf(Call("memcmp", {x, y, Int(3)})), -1);
    EXPECT_EQ(IntOf(Call("memcmp", {y, x, Int(99)})), 1);
    EXPECT_EQ(IntOf(Call("memcmp", {x, y, Int(-1)})), 0);
    EXPECT_EQ(IntOf(Call("memcmp", {Bytes("\xC8"), Bytes("d"), Int(1)})), 1);  // 200 against 100
    EXPECT_EQ(IntOf(Call("memicmp", {Text("abC"), Text("ABd"), Int(3)})), 'C' - 'D');
}

TEST(ClibString, ComparisonsAndSearches) {
    EXPECT_GT(IntOf(Call("strncmp", {Text("abc"), Text("ab"), Int(5)})), 0);
    EXPECT_EQ(IntOf(Call("strncmp", {Text("abc"), Text("ab"), Int(2)})), 0);
    // Case-insensitive comparisons compare in upper case: '_' sorts after letters.
    EXPECT_GT(IntOf(Call("stricmp", {Text("_"), Text("a")})), 0);
    EXPECT_EQ(IntOf(Call("strcmpi", {Text("HeLLo"), Text("hello")})), 0);
    EXPECT_EQ(IntOf(Call("strnicmp", {Text("abcX"), Text("ABCy"), Int(3)})), 0);
    EXPECT_LT(IntOf(Call("strncmpi", {Text("abcX"), Text("ABCy"), Int(4)})), 0);

    Variable* s = Text("hello");
    Variable* z = Call("strchr", {s, Int(0)});
    EXPECT_EQ(z->block, s->block);
    EXPECT_EQ(z->offset, 5);
    Variable* l = Call("strrchr", {s, Int('l')});
    EXPECT_EQ(l->offset, 3);
    EXPECT_EQ(TypeOf(Call("strrchr", {s, Int('q')})), TypeCode::Int);
    EXPECT_EQ(IntOf(Call("memchr", {s, Int('o'), Int(4)})), 0);
    EXPECT_EQ(Call("memchr", {s, Int('o')})->offset, 4);
    EXPECT_EQ(IntOf(Call("strspn", {s, Text("leh")})), 4);
    EXPECT_EQ(IntOf(Call("strcspn", {s, Text("lo")})), 2);
    EXPECT_EQ(Call("strpbrk", {s, Text("ol")})->offset, 2);

    // Writing through a strstr result changes the searched string.
    Variable* found = Call("strstr", {s, Text("ll")});
    SetByteAt(found, 'L', 0);
    EXPECT_EQ(TextOf(s), "heLlo");
    EXPECT_EQ(IntOf(Call("strstr", {s, Text("xyz")})), 0);
    EXPECT_EQ(IntOf(Call("strlen", {View(s, 2)})), 3);
    Call("strupr", {s});
    EXPECT_EQ(TextOf(s), "HELLO");
    Call("strlwr", {View(s, 3)});
    EXPECT_EQ(TextOf(s), "HELlo");
}

// A long string whose text runs on into a page without access: 12 readable letters, then
// the guard page, then a readable last page that ends in the string's terminator. A function
// that reads past its count from the start of the view touches the guard page and faults.
struct GuardedText {
    static constexpr int32_t Page = 4096;
    uint8_t* pages;
    Variable* text;
    uint8_t* savedData;
    int32_t savedCount, savedCapacity;

    GuardedText() {
        void* map = mmap(nullptr, 3 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(map, MAP_FAILED);
        pages = static_cast<uint8_t*>(map);
        std::memset(pages, 'x', 3 * Page);
        std::memcpy(pages + Page - 12, "hello, world", 12);
        pages[3 * Page - 1] = 0;
        mprotect(pages + Page, Page, PROT_NONE);
        Variable* s = Text("");
        DataBlock* b = s->block;
        savedData = b->data, savedCount = b->count, savedCapacity = b->capacity;
        b->data = pages, b->count = b->capacity = 3 * Page;
        text = View(s, Page - 12);
    }
    ~GuardedText() {
        DataBlock* b = text->block;
        b->data = savedData, b->count = savedCount, b->capacity = savedCapacity;
        munmap(pages, 3 * Page);
    }
};

TEST(ClibString, CountedFunctionsReadAtMostTheirCount) {
    GuardedText g;
    Variable* d = Undefined();
    Call("strncpy", {d, g.text, Int(6)});
    EXPECT_EQ(BytesOf(d), std::string("hello\0", 6));
    Variable* e = Text("<");
    Call("strncat", {e, g.text, Int(12)});
    EXPECT_EQ(TextOf(e), "<hello, world");
    EXPECT_EQ(IntOf(Call("strncmp", {g.text, Text("hello, world!"), Int(12)})), 0);
    EXPECT_EQ(IntOf(Call("strnicmp", {g.text, Text("HELLO, WORLD!"), Int(12)})), 0);
    EXPECT_EQ(IntOf(Call("memchr", {g.text, Int('!'), Int(12)})), 0);
    EXPECT_EQ(IntOf(Call("memcmp", {g.text, Text("hello, world!"), Int(12)})), 0);
    Variable* f = Undefined();
    EXPECT_EQ(IntOf(Call("sprintf", {f, Text("%.5s|%-7.3s|"), g.text, g.text})), 14);
    EXPECT_EQ(TextOf(f), "hello|hel    |");
}

TEST(ClibString, TokenWalkKeepsItsOwnString) {
    Variable* s = Text(",,one, two,,three");
    Variable* delimiters = Text(", ");
    EXPECT_EQ(TextOf(Call("strtok", {s, delimiters})), "one");
    DestroyVariable(s, true);  // the walk holds its own reference
    EXPECT_EQ(TextOf(Call("strtok", {Int(0), delimiters})), "two");
    Variable* three = Call("strtok", {Int(0), delimiters});
    EXPECT_EQ(TextOf(three), "three");
    EXPECT_EQ(TypeOf(Call("strtok", {Int(0), delimiters})), TypeCode::Int);
    EXPECT_EQ(TypeOf(Call("strtok", {Int(0), delimiters})), TypeCode::Int);

    // A string cut between calls ends the walk at its new end.
    Variable* t = Text("a b c d");
    Call("strtok", {t, delimiters});
    SetSpan(t, 0, 2);
    Variable* b = Call("strtok", {Int(0), delimiters});
    EXPECT_EQ(b->offset, 2);
    EXPECT_EQ(TypeOf(Call("strtok", {Int(0), delimiters})), TypeCode::Int);
}

TEST(ClibString, ErrorTextsAreTheLibrarys) {
    for (int n : {0, EINVAL, ENOENT, 9999})
        EXPECT_EQ(TextOf(Call("strerror", {Int(n)})), std::string(std::strerror(n)));
}

TEST(ClibStringDeath, ArgumentChecks) {
    EXPECT_EXIT(Call("strlen", {Int(5)}), testing::ExitedWithCode(1),
                "Error with parameter 1 to function \"strlen\": Must be an array of characters");
    EXPECT_EXIT(Call("strtok", {Int(3), Text(",")}), testing::ExitedWithCode(1), "Must be an array of characters");
    EXPECT_EXIT(Call("strcat", {Undefined(), Text("x")}), testing::ExitedWithCode(1), "parameter 1");
}

}  // namespace
