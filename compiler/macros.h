// compiler/macros.h — the macro table and the preprocessor directives.
// Macros are text; every later name token with a macro is replaced by its text.
#pragma once
#include <cstddef>
#include <cstdint>

struct SourceReader;

// Replaces an entry of the same name (compared ignoring case), then adds copies at the head.
void DefineMacro(const char* name, size_t nameLength, const char* text, size_t textLength);
void DefineTextConstant(const char* name, const char* text);
void DefineIntegerConstant(const char* name, int32_t value);
// Removes every macro, the defined constants included (the fuzz targets define them again
// for each input).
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
