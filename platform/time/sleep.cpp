// platform/time/sleep.cpp — DosSleep as a wait on the monotonic clock, and DosBeep as a silent
// wait. Resumes after signals so the whole interval passes, unless an ending signal is pending.
#include "platform/time/sleep.h"

#include "platform/process/signals.h"

#include <sched.h>

uint32_t DosSleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return 0;
    }
    // An ending signal ends the wait, one that came just before it too: the interpreter takes
    // it at its next safe point.
    WaitUnlessEnding(milliseconds);
    return 0;
}

uint32_t DosBeep(uint32_t frequency, uint32_t duration) {
    constexpr uint32_t ErrorInvalidFrequency = 395;
    if (frequency < 0x25 || frequency > 0x7FFF) return ErrorInvalidFrequency;
    return DosSleep(duration);
}
