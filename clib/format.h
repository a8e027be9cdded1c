// clib/format.h — the printf and scanf families over script values.
// Rows of the stdio table; each routine reads its arguments from the running call frame.
#pragma once
#include <cstddef>
#include <cstdint>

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

// The text that sprintf makes of the format in parameter formatIndex and the values after it,
// however long, in the formatter's own buffer (valid until the next formatted call); *length
// receives its length. Null when the C formatting fails (a width or precision beyond int).
const char* FormatParametersToText(int32_t formatIndex, size_t* length);
