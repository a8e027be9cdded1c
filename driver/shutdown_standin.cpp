// driver/shutdown_standin.cpp — temporary: no system bindings exist yet, so none to shut down.
#include "driver/run.h"

void ShutdownSystemBindings() {}
