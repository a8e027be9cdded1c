// os2/keptbuffer.h — a byte buffer that a built-in keeps for the whole run and reuses, so that a
// call allocates nothing once the buffer has reached the size its texts need. Relies on base/memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "base/messages.h"

struct KeptBuffer {
    char* data = nullptr;
    size_t length = 0;    // bytes in use
    size_t capacity = 0;  // bytes allocated

    // Room for n bytes in all (message 67 when memory runs out); the contents stay.
    void Reserve(size_t n) {
        if (n <= capacity) return;
        size_t grown = capacity == 0 ? 256 : capacity;
        while (grown < n) {
            if (grown > SIZE_MAX / 2) ReportError(67);
            grown *= 2;
        }
        data = static_cast<char*>(CheckedRealloc(data, grown));
        capacity = grown;
    }
    // Appends n bytes and keeps a zero byte after them (not counted in length).
    void Append(const void* bytes, size_t n) {
        if (n > SIZE_MAX - length - 1) ReportError(67);
        Reserve(length + n + 1);
        if (n > 0) memcpy(data + length, bytes, n);
        length += n;
        data[length] = '\0';
    }
    void Append(const char* text) { Append(text, strlen(text)); }
    // Back to the first n bytes, still followed by a zero byte.
    void Truncate(size_t n) {
        length = n;
        if (data != nullptr) data[length] = '\0';
    }
};
