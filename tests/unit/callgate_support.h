// tests/unit/callgate_support.h — what the module, tiled-memory and call-gate tests share: the
// fixtures built beside the tests (libcallfixture.so, fixture16.bin) and how to reach them.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/memory/tiled.h"

inline std::string FixturePath(const char* name) { return std::string(TAMRO_FIXTURE_DIR) + "/" + name; }

inline ULONG Flat(const void* p) { return static_cast<ULONG>(reinterpret_cast<uintptr_t>(p)); }

// The 16-bit fixture loaded into a code tile of its own, once per process; 0 when it cannot be
// (no LDT access, or the image is missing).
inline ULONG Fixture16Base() {
    static ULONG base = 0;
    static bool tried = false;
    if (tried) return base;
    tried = true;
    std::vector<unsigned char> image;
    if (FILE* f = fopen(FixturePath("fixture16.bin").c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF) image.push_back(static_cast<unsigned char>(c));
        fclose(f);
    }
    if (image.empty() || LoadTiledCode(image.data(), static_cast<ULONG>(image.size()), &base) != NO_ERROR) base = 0;
    return base;
}
