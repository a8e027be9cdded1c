// driver/environment_standin.cpp — temporary until environment variables land.
#include <cctype>

#include "driver/environment.h"

// Holds no environment state; only the name test computes a result.
void CreateEnvironmentScope() {}
void WriteSetFileAtExit() {}
int WriteSetFile(const char*) { return 0; }
// One letter a-z rules a name out: Path fails, PATH_1 and an empty name pass.
bool IsEnvironmentName(const char* name) {
    for (; *name; ++name)
        if (*name >= 'a' && *name <= 'z') return false;
    return true;
}
Variable* EnvironmentVariable(const char*) { return nullptr; }
void RefreshEnvironmentTable() {}
