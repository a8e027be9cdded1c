// os2/bindings.cpp — ShutdownSystemBindings: the system bindings ended at program exit.
// Relies on DynamicLink's module cache.
#include "os2/bindings.h"

#include "os2/dynamiclink.h"

void ShutdownSystemBindings() { FreeAllModules(); }
