// clib/stdio_standin.cpp — temporary: the stdio and variable-argument tables before they land.
#include "builtins/builtin.h"

const BuiltinEntry VaTable[] = {{nullptr, nullptr, 0, 0}};
const BuiltinEntry StdioTable[] = {{nullptr, nullptr, 0, 0}};
