// platform/time/sleep.cpp — DosSleep over nanosleep, and DosBeep as a silent wait.
// Resumes after signals so the whole interval passes, unless an ending signal is pending.
#include "platform/time/sleep.h"

#include "platform/process/signals.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

uint32_t DosSleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return 0;
    }
    timespec left = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An ending signal ends the wait: the interpreter takes it at its next safe point.
    while (nanosleep(&left, &left) != 0 && errno == EINTR && PendingSignal == 0) {
    }
    return 0;
}

uint32_t DosBeep(uint32_t frequency, uint32_t duration) {
    constexpr uint32_t ErrorInvalidFrequency = 395;
    if (frequency < 0x25 || frequency > 0x7FFF) return ErrorInvalidFrequency;
    return DosSleep(duration);
}
