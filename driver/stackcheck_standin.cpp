// driver/stackcheck_standin.cpp — temporary: no separate interpreter stack yet, so no limit.
#include "driver/stackcheck.h"

char* StackLimit = nullptr;
