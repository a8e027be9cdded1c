// platform/time/timer.h — OS/2's high-resolution timer (DosTmrQueryFreq, DosTmrQueryTime) over
// CLOCK_MONOTONIC, counted at the rate of the PC's timer chip that OS/2 programs expect.
#pragma once
#include "platform/os2.h"

inline constexpr ULONG TimerFrequency = 1193182;  // ticks a second

// A 64-bit count as OS/2 keeps it: the low half first.
struct QWORD {
    ULONG ulLo;
    ULONG ulHi;
};

// The ticks of the timer in a second. NO_ERROR, or ERROR_INVALID_PARAMETER for a null pointer.
APIRET DosTmrQueryFreq(PULONG frequency);

// The ticks since an arbitrary start (the monotonic clock's). NO_ERROR, or
// ERROR_INVALID_PARAMETER for a null pointer.
APIRET DosTmrQueryTime(QWORD* ticks);
