// clib/format.h — the printf and scanf families over script values.
// Rows of the stdio table; each routine reads its arguments from the running call frame.
#pragma once

void StdioPrintf();
void StdioFprintf();
void StdioSprintf();
void StdioVprintf();
void StdioVfprintf();
void StdioVsprintf();
void StdioScanf();
void StdioFscanf();
void StdioSscanf();
void StdioVscanf();
void StdioVfscanf();
void StdioVsscanf();
