// builtins/standin.cpp — temporary: no built-in tables yet.
#include "builtins/builtin.h"

FunctionObject* FindBuiltin(const char*) { return nullptr; }
