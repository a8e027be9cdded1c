// platform/environ.cpp — the process environment as the C library sees it.
// The interpreter keeps its own table and publishes it here after every change.
#include "platform/environ.h"

#include <unistd.h>

void PublishEnvironment(char** table) { environ = table; }
