// compiler/macros.h — the macro table and the preprocessor directives.
// Macros are text; every later name token with a macro is replaced by its text.
#pragma once
#include <cstddef>
#include <cstdint>

struct SourceReader;

// The hash of a macro name, ignoring the case of ASCII letters: the index of the macro table.
constexpr uint32_t MacroNameHash(const char* name, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<uint8_t>(name[i]);
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + ('a' - 'A'));
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// One predefined constant of a built-in library: a row of the library's constant table, made
// when the program is compiled, hash included, so that defining a library's constants costs
// no copy, no conversion and no allocation at start-up. The text is `text`, or for an integer
// constant the decimal form of the value, as DefineIntegerConstant writes it.
struct PredefinedMacro {
    const char* name;
    const char* text;    // null for an integer constant: its text is `digits`
    uint32_t hash;       // MacroNameHash of the whole name
    uint32_t length;     // of the name
    char digits[12];     // an integer constant's text: a '-' and up to ten digits

    consteval PredefinedMacro(const char* constantName, int32_t value)
        : name(constantName), text(nullptr), hash(0), length(0), digits{} {
        Measure();
        char reversed[11] = {};
        int n = 0;
        int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
        do {
            reversed[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        int k = 0;
        if (value < 0) digits[k++] = '-';
        while (n > 0) digits[k++] = reversed[--n];
    }
    consteval PredefinedMacro(const char* constantName, const char* constantText)
        : name(constantName), text(constantText), hash(0), length(0), digits{} {
        Measure();
    }
    constexpr const char* Text() const { return text != nullptr ? text : digits; }

private:
    consteval void Measure() {
        while (name[length] != '\0') ++length;
        hash = MacroNameHash(name, length);
    }
};

// Replaces an entry of the same name (compared ignoring case), then adds copies at the head.
void DefineMacro(const char* name, size_t nameLength, const char* text, size_t textLength);
void DefineTextConstant(const char* name, const char* text);
void DefineIntegerConstant(const char* name, int32_t value);
// Defines every row of a constant table, with the meaning of DefineIntegerConstant or
// DefineTextConstant for each row in order (a later definition of a name replaces the earlier
// one, a #define of it replaces the row's), without copying anything: the rows stay the
// caller's and are looked up when a name has no defined macro.
void DefinePredefinedMacros(const PredefinedMacro* rows, size_t count);
template <size_t N>
void DefinePredefinedMacros(const PredefinedMacro (&rows)[N]) { DefinePredefinedMacros(rows, N); }
// Removes every macro, the defined constants and the predefined tables included (the fuzz
// targets define them again for each input).
void ForgetMacros();
// The table as it is now, for ForgetMacrosSince: the serial the next definition gets.
uint32_t MarkMacros();
// Removes every macro defined since the mark; false when one of the macros before it is gone
// too (replaced), so that the table is no longer what it was at the mark.
bool ForgetMacrosSince(uint32_t mark);
// The macro text of name (ignoring case, whole length), or null.
const char* FindMacro(const char* name, size_t nameLength);
// Called by the tokenizer at a "#"; may move the reader's position or make a new reader current.
void DispatchDirective(SourceReader* reader);
