// compiler/macros_standin.cpp — temporary: the macro table is not here yet, so constants that
// the run sequence and the libraries define are dropped. Deleted when compiler/macros.cpp lands.
#include "compiler/macros.h"

void DefineIntegerConstant(const char*, int32_t) {}
void DefineTextConstant(const char*, const char*) {}
