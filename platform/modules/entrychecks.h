// platform/modules/entrychecks.h — the checks an entry of an own module makes on the pointers a
// caller hands it, before the layer's call touches them: an address that is no memory of the
// process makes the entry answer ERROR_INVALID_ADDRESS instead of faulting. Over
// CheckMemoryAccess (platform/memory/memory.h).
#pragma once
#include "platform/memory/memory.h"
#include "platform/os2.h"

// Null passes every check: the layer's call answers for a pointer that is missing (as OS/2
// does, with its own code where the pointer may not be null).

// `size` bytes at p can be read.
inline bool Readable(const void* p, ULONG size) { return p == nullptr || CheckMemoryAccess(p, size, false) == NO_ERROR; }

// `size` bytes at p can be written (and read).
inline bool Writable(void* p, ULONG size) { return p == nullptr || CheckMemoryAccess(p, size, true) == NO_ERROR; }

// A ULONG (or another 4-byte value) at p can be written.
inline bool WritableWord(void* p) { return Writable(p, 4); }

// The zero-terminated text at p can be read to its end (each page checked before it is read).
bool ReadableText(const char* p);

// `count` texts follow each other at p, each ended by its zero (an argument block is 2).
bool ReadableTexts(const char* p, ULONG count);

// Texts follow each other at p, each ended by its zero, up to an empty one (an environment block).
bool ReadableTextBlock(const char* p);
