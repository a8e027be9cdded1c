// platform/sleep.h — the OS/2 DosSleep service: suspends the calling thread.
// Implemented over nanosleep; a sleep interrupted by a signal goes on for the time left.
#pragma once
#include <cstdint>

// Sleeps for the given number of milliseconds (0 yields the processor). Returns 0.
uint32_t DosSleep(uint32_t milliseconds);
