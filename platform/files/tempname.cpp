// platform/files/tempname.cpp — temporary file names over mkstemp.
// The file mkstemp creates stays, empty, as the reservation of its name.
#include "platform/files/tempname.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

bool ReserveTemporaryName(char* out, size_t size) {
    const char* directory = getenv("TMPDIR");
    if (directory == nullptr || directory[0] == '\0') directory = "/tmp";
    int n = snprintf(out, size, "%s/tamro%s", directory, "XXXXXX");
    if (n < 0 || static_cast<size_t>(n) >= size) return false;
    int fd = mkstemp(out);
    if (fd < 0) return false;
    close(fd);
    return true;
}
