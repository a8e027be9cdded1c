// platform/environ.cpp — the process environment over the C library's environ pointer.
// Keeps a private copy of the block the process started with.
#include "platform/environ.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

char** InitialEnvironment() {
    static char** initial = nullptr;
    if (initial == nullptr) {
        size_t n = 0;
        while (environ != nullptr && environ[n] != nullptr) ++n;
        initial = static_cast<char**>(calloc(n + 1, sizeof(char*)));
        for (size_t i = 0; i < n; ++i) initial[i] = strdup(environ[i]);
    }
    return initial;
}

void PublishEnvironment(char** table) { environ = table; }
