// platform/modules/entrychecks.cpp — the text checks of entrychecks.h: a text is checked a page
// at a time, so that the check never reads past memory that exists.
#include "platform/modules/entrychecks.h"

#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

// The length of the text at p when all of it and its zero can be read; false otherwise.
bool CheckedLength(const char* p, size_t* length) {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const char* at = p;
    for (;;) {
        auto address = reinterpret_cast<uintptr_t>(at);
        ULONG piece = static_cast<ULONG>(page - address % page);
        if (CheckMemoryAccess(at, piece, false) != NO_ERROR) return false;
        if (const void* zero = memchr(at, '\0', piece)) {
            *length = static_cast<size_t>(static_cast<const char*>(zero) - p);
            return true;
        }
        at += piece;
        if (reinterpret_cast<uintptr_t>(at) < address) return false;  // ran off the top
    }
}

}  // namespace

bool ReadableText(const char* p) {
    size_t length;
    return p == nullptr || CheckedLength(p, &length);
}

bool ReadableTexts(const char* p, ULONG count) {
    if (p == nullptr) return true;
    for (ULONG k = 0; k < count; ++k) {
        size_t length;
        if (!CheckedLength(p, &length)) return false;
        p += length + 1;
    }
    return true;
}

bool ReadableTextBlock(const char* p) {
    if (p == nullptr) return true;
    for (;;) {
        size_t length;
        if (!CheckedLength(p, &length)) return false;
        if (length == 0) return true;
        p += length + 1;
    }
}
