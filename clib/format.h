// clib/format.h — the printf and scanf families over script values.
// Rows of the stdio table; each routine reads its arguments from the running call frame.
#pragma once

void BuiltinPrintf();
void BuiltinFprintf();
void BuiltinSprintf();
void BuiltinVprintf();
void BuiltinVfprintf();
void BuiltinVsprintf();
void BuiltinScanf();
void BuiltinFscanf();
void BuiltinSscanf();
void BuiltinVscanf();
void BuiltinVfscanf();
void BuiltinVsscanf();
