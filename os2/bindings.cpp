// os2/bindings.cpp — ShutdownSystemBindings: the system bindings ended at program exit.
// Relies on DynamicLink's module cache and on the anchor block Info took.
#include "os2/bindings.h"

#include "os2/dynamiclink.h"
#include "os2/os2.h"
#include "platform/pm/pm.h"
#include "pmbridge/client.h"

void ShutdownSystemBindings() {
    if (InfoCache.infoInitialised && InfoCache.anchorBlock != 0) WinTerminate(InfoCache.anchorBlock);
    FreeAllModules();
    StopPmProgram();
}
