// platform/time/timer.cpp — DosTmrQueryFreq and DosTmrQueryTime over clock_gettime(CLOCK_MONOTONIC).
#include "platform/time/timer.h"

#include <ctime>

APIRET DosTmrQueryFreq(PULONG frequency) {
    if (frequency == nullptr) return ERROR_INVALID_PARAMETER;
    *frequency = TimerFrequency;
    return NO_ERROR;
}

APIRET DosTmrQueryTime(QWORD* ticks) {
    if (ticks == nullptr) return ERROR_INVALID_PARAMETER;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds and the part of one apart, so that nothing overflows 64 bits.
    uint64_t count = static_cast<uint64_t>(now.tv_sec) * TimerFrequency +
                     static_cast<uint64_t>(now.tv_nsec) * TimerFrequency / 1000000000u;
    ticks->ulLo = static_cast<ULONG>(count);
    ticks->ulHi = static_cast<ULONG>(count >> 32);
    return NO_ERROR;
}
