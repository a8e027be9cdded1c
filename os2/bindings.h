// os2/bindings.h — the end of the system bindings: what the exit sequence shuts down of them.
// Relies on Info's anchor block and the modules DynamicLink loaded (and later the PM bridge).
#pragma once

// Ends the PM use that Info began (WinTerminate of its anchor block) and frees every module
// DynamicLink loaded. Called once, from the last stage of every way out of the program.
void ShutdownSystemBindings();
