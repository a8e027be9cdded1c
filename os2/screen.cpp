// os2/screen.cpp — ScreenSize, ScreenClear, ScreenCursor and the keyboard built-ins getch, getche
// and kbhit. Relies on the console part of the C run-time that platform/console/console.h offers.
#include <cstdint>

#include "builtins/builtin.h"
#include "os2/os2.h"
#include "platform/console/console.h"

namespace {

// A new structure {col, row} as the built-in's result.
void SetPositionResult(int32_t column, int32_t row) {
    Variable* result = CreateVariable(nullptr, nullptr, TypeCode::Struct, 0);
    MemberList* members = MembersOf(result);
    SetInt(AddMember(members, "col", TypeCode::Int, 0), column);
    SetInt(AddMember(members, "row", TypeCode::Int, 0), row);
    SetResult(result, ResultMode::Temporary);
}

// A coordinate not below the screen's extent becomes its last one; compared unsigned, so a
// negative one is clamped too.
int32_t Clamped(int32_t value, int extent) {
    uint32_t last = extent > 0 ? static_cast<uint32_t>(extent) - 1 : 0;
    return static_cast<uint32_t>(value) > last ? static_cast<int32_t>(last) : value;
}

}  // namespace

void CoreScreenSize() {
    int columns, rows;
    ConsoleScreenSize(&columns, &rows);
    SetPositionResult(columns, rows);
}

void CoreScreenClear() { ConsoleClearScreen(); }

void CoreScreenCursor() {
    int column, row;
    ConsoleWhereXY(&column, &row);
    int32_t newColumn = column - 1, newRow = row - 1;
    if (ArgumentCount() >= 1) newColumn = GetInt(GetParameter(0, Requirement::Numeric));
    if (ArgumentCount() >= 2) newRow = GetInt(GetParameter(1, Requirement::Numeric));
    int columns, rows;
    ConsoleScreenSize(&columns, &rows);
    newColumn = Clamped(newColumn, columns);
    newRow = Clamped(newRow, rows);
    ConsoleGotoXY(newColumn + 1, newRow + 1);
    SetPositionResult(newColumn, newRow);
}

void KeyboardGetch() { SetIntegerResult(ConsoleGetch()); }
void KeyboardGetche() { SetIntegerResult(ConsoleGetche()); }
void KeyboardKbhit() { SetIntegerResult(ConsoleKbhit()); }
