// interp/standin.cpp — temporary: running script code arrives with the evaluator.
#include "interp/interp.h"

void RunScriptFunction(FunctionObject*) {}
