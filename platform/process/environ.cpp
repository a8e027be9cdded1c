// platform/process/environ.cpp — the process environment as the C library sees it, and DosScanEnv.
// Relies on the C library's environ and on the start-up block of platform/process.
#include "platform/process/environ.h"

#include <cstring>
#include <unistd.h>

#include "platform/process/process.h"

void PublishEnvironment(char** table) { environ = table; }

APIRET DosScanEnv(PCSZ name, PSZ* value) {
    if (name == nullptr || value == nullptr) return ERROR_INVALID_PARAMETER;
    PIB* process = nullptr;
    if (APIRET rc = DosGetInfoBlocks(nullptr, &process); rc != NO_ERROR) return rc;
    size_t n = strlen(name);
    // NAME=value strings, each ended by a zero; an empty string ends the block.
    for (char* entry = process->pib_pchenv; *entry != '\0'; entry += strlen(entry) + 1) {
        if (strncmp(entry, name, n) == 0 && entry[n] == '=') {
            *value = entry + n + 1;
            return NO_ERROR;
        }
    }
    return ERROR_ENVVAR_NOT_FOUND;
}
