// platform/time/sleep.h — the OS/2 calls that let time pass: DosSleep and DosBeep.
// A sleep interrupted by a signal goes on for the time left; an ending signal ends it.
#pragma once
#include <cstdint>

// Sleeps for the given number of milliseconds (0 yields the processor). Returns 0.
uint32_t DosSleep(uint32_t milliseconds);

// Sounds a tone of `frequency` hertz for `duration` milliseconds: here no sound is made, but
// the call takes its time as OS/2's does. Returns 0, or 395 (ERROR_INVALID_FREQUENCY) for a
// frequency outside 37 .. 32767 hertz, without waiting.
uint32_t DosBeep(uint32_t frequency, uint32_t duration);
