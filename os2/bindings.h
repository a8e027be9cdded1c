// os2/bindings.h — the end of the system bindings: what the exit sequence shuts down of them.
// Relies on the modules DynamicLink loaded (and later the PM bridge).
#pragma once

// Frees every module DynamicLink loaded and stops Tamro2PM when it was started. Called once,
// from the last stage of every way out of the program.
void ShutdownSystemBindings();
