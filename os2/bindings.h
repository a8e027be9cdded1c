// os2/bindings.h — the end of the system bindings: what the exit sequence shuts down of them.
// Relies on Info's anchor block, the modules DynamicLink loaded and the PM bridge's client.
#pragma once

// Ends the PM use that Info began (WinTerminate of its anchor block), frees every module
// DynamicLink loaded and stops Tamro2PM when it was started. Called once, from the last stage
// of every way out of the program.
void ShutdownSystemBindings();
