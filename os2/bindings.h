// os2/bindings.h — the end of the system bindings: what the exit sequence shuts down of them.
// Relies on the modules DynamicLink loaded (and later the PM bridge).
#pragma once

// Frees every module DynamicLink loaded. Called once, from the last stage of every way out of
// the program.
void ShutdownSystemBindings();
