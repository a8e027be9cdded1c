// compiler/token.h — code tokens: the compiled form of a script that the interpreter walks.
// Token codes are the system's own numbers (operator codes are level * 256 + number).
#pragma once
#include <cstdint>

struct Variable;
struct FunctionObject;

// Token codes. Written out with their values: scripts' error messages show them.
namespace TokenCode {
inline constexpr int32_t FileMarker = 1;      // value.text: file name or null (command-line text)
inline constexpr int32_t LineMarker = 2;      // value.number: line number
inline constexpr int32_t Empty = 4;           // the slot the tokenizer writes the next token into
inline constexpr int32_t Name = 5;            // value.text: owned name
inline constexpr int32_t Value = 6;           // value.variable: literal, global or environment variable
inline constexpr int32_t LocalSlot = 7;       // value.number: local slot (parameters negative)
inline constexpr int32_t GroupClose = 8;      // ")" of a grouping; link: its "(" (28)
inline constexpr int32_t IndexClose = 9;      // "]"; link: its "[" (3585)
inline constexpr int32_t BlockOpen = 10;      // "{"; link: its "}"
inline constexpr int32_t BlockClose = 11;     // "}"; link: its "{"
inline constexpr int32_t CallClose = 12;      // ")" of a call; link: the call token
inline constexpr int32_t Label = 13;          // value.text: owned label name
inline constexpr int32_t Semicolon = 14;
inline constexpr int32_t Break = 15;
inline constexpr int32_t Continue = 16;
inline constexpr int32_t Goto = 17;           // value.text: owned target label name, or null
inline constexpr int32_t Return = 18;
inline constexpr int32_t If = 20;
inline constexpr int32_t Else = 21;
inline constexpr int32_t Switch = 22;
inline constexpr int32_t Case = 23;
inline constexpr int32_t Default = 24;
inline constexpr int32_t While = 25;
inline constexpr int32_t Do = 26;
inline constexpr int32_t For = 27;
inline constexpr int32_t GroupOpen = 28;      // "(" of a grouping; link: its ")" (8)
inline constexpr int32_t ResolvedCall = 29;   // value.function: the FunctionObject found
inline constexpr int32_t Call = 30;           // value.text: owned function name; link: its ")" (12)
inline constexpr int32_t ArgumentComma = 31;
inline constexpr int32_t Comma = 32;          // the comma operator
inline constexpr int32_t ConditionalColon = 33;  // link: its "?" (513)

// Level 1: assignments.
inline constexpr int32_t Assign = 257, MulAssign = 258, DivAssign = 259, ModAssign = 260,
                         AddAssign = 261, SubAssign = 262, AndAssign = 263, XorAssign = 264,
                         OrAssign = 265, ShlAssign = 266, ShrAssign = 267;
inline constexpr int32_t Question = 513;      // link: its ":" (33)
inline constexpr int32_t LogicalOr = 769;
inline constexpr int32_t LogicalAnd = 1025;
inline constexpr int32_t BitOr = 1281;
inline constexpr int32_t BitXor = 1537;
inline constexpr int32_t BitAnd = 1793;
inline constexpr int32_t Equal = 2049, NotEqual = 2050;
inline constexpr int32_t Less = 2305, LessEqual = 2306, Greater = 2307, GreaterEqual = 2308;
inline constexpr int32_t ShiftLeft = 2561, ShiftRight = 2562;
inline constexpr int32_t Add = 2817, Subtract = 2818;
inline constexpr int32_t Multiply = 3073, Divide = 3074, Remainder = 3075;
inline constexpr int32_t Not = 3329, Complement = 3330, UnaryPlus = 3331, UnaryMinus = 3332,
                         Increment = 3333, Decrement = 3334;
inline constexpr int32_t IndexOpen = 3585;    // "["; link: its "]" (9)
inline constexpr int32_t Member = 3586;       // value.text: owned member name, or null
}  // namespace TokenCode

// Precedence level of a token code: its high byte (0 for everything that is no operator).
constexpr int32_t TokenLevel(int32_t code) { return code >> 8; }

union TokenValue {
    void* pointer;
    char* text;                // codes 1, 5, 13, 17, 30, 3586
    Variable* variable;        // code 6
    int32_t number;            // codes 2 (line number) and 7 (slot)
    FunctionObject* function;  // code 29
};

// One element of compiled code; five 32-bit fields, in this order.
struct CodeToken {
    int32_t code;
    TokenValue value;
    CodeToken* prev;
    CodeToken* next;
    CodeToken* link;
};
static_assert(sizeof(CodeToken) == 20, "a code token is five 32-bit fields");

// Error-location globals (read by GetErrorLocation).
extern const char* CompileFile;          // file of the line being compiled, null when done
extern uint32_t CompileLine;             // line number of the last line marker made
extern const CodeToken* LastVisitedToken;  // set by PrevToken and NextToken

// The nearest token before / after t whose code is above 3 (markers are stepped over),
// or null. Every token passed, markers included, becomes LastVisitedToken.
inline CodeToken* NextToken(CodeToken* t) {
    t = t->next;
    while (t != nullptr && t->code <= 3) {
        LastVisitedToken = t;
        t = t->next;
    }
    if (t != nullptr) LastVisitedToken = t;
    return t;
}
inline CodeToken* PrevToken(CodeToken* t) {
    t = t->prev;
    while (t != nullptr && t->code <= 3) {
        LastVisitedToken = t;
        t = t->prev;
    }
    if (t != nullptr) LastVisitedToken = t;
    return t;
}

// The token NextToken would return, without visiting anything.
inline CodeToken* PeekNext(CodeToken* t) {
    t = t->next;
    while (t != nullptr && t->code <= 3) t = t->next;
    return t;
}

// The code of a token, 0 for none (the end of a list).
inline int32_t CodeOf(const CodeToken* t) { return t != nullptr ? t->code : 0; }

// A token of code 4 with no value and no link, inserted directly after `after` (or alone).
CodeToken* NewToken(CodeToken* after);
// Unlinks the token, frees its value by its code, frees the record when asked.
// A deleted token never stays LastVisitedToken.
void DeleteToken(CodeToken* token, bool freeRecord);
