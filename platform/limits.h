// platform/limits.h — the fixed sizes and time-outs of the platform layer's services in one place.
// Plain constants only; included by the layer's own modules (nothing above platform/ needs them).
#pragma once
#include <cstddef>
#include <cstdint>

namespace PlatformLimits {
// Console
inline constexpr uint16_t DefaultScreenColumns = 80;  // the screen when there is no terminal
inline constexpr uint16_t DefaultScreenRows = 25;
inline constexpr int EscapeWaitMs = 100;           // how long the rest of a key's escape sequence may take
inline constexpr int CursorReportWaitMs = 500;     // how long the terminal may take to report the cursor
inline constexpr size_t KeyBytes = 64;             // bytes read from the keyboard, not yet decoded
inline constexpr size_t KeyLookAhead = 32;         // decoded keys waiting to be read
inline constexpr size_t EscapeSequenceLength = 16; // longer escape sequences are dropped as noise
inline constexpr size_t SignalStack = 64 * 1024;   // alternate stack for the console's signal handlers

// Directory search
inline constexpr int FindHandles = 64;             // searches open at once, the system handle included
inline constexpr size_t FindPattern = 4096;        // longest search pattern, directory included (PATH_MAX)

// Process status
inline constexpr uint32_t ThreadsPerProcess = 0xFFFF;  // the thread count field is 16 bits wide
inline constexpr uint32_t ModuleHandles = 0xFFFF;      // so is a module handle
inline constexpr size_t ProcFileBuffer = 4096;         // one /proc/<pid>/stat or cmdline line read
}  // namespace PlatformLimits
