// os2/dynamiclink.h — DynamicLink: calls into any entry of any module, 32-bit or 16-bit, with
// script values as arguments. Relies on the layer's module calls and on callgate/.
#pragma once
#include <cstdint>

#include "platform/os2.h"

// The body of DynamicLink (viaPm false) and of PMDynamicLink (viaPm true: the call is carried
// out by the helper program and every buffer the callee sees lives in memory shared with it).
// Fetches the running call's arguments, loads the module, finds the entry, marshals the
// arguments, calls, copies back what the callee wrote and sets the integer result. Ends the
// program with messages 111, 96, 97, 98, 99, 100, 101 or 67, in the order they are checked.
void InvokeDynamicLink(bool viaPm);

// The handle of the module named as the script gave it, loaded once per base name (the name
// part of the path, compared without regard to case): a later load by another directory or
// extension gets the first handle. Message 98 when the module cannot be loaded.
HMODULE LoadModuleCached(const char* moduleName);

// Frees every module loaded for DynamicLink; the cache is empty afterwards. Called once by
// ShutdownSystemBindings at program exit.
void FreeAllModules();

// Defines BIT16, BIT32, CDECL, STDCALL and PASCAL (a constant definer of the built-in tables).
void DefineDynamicLinkConstants();

// The built-in row's routine.
void SystemDynamicLink();
