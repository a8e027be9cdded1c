// platform/time/clock.cpp — the millisecond counter and DosGetDateTime over Linux.
// Relies on clock_gettime and the C library's local-time rules (TZ).
#include "platform/time/clock.h"

#include <cstring>
#include <ctime>

namespace {
constexpr uint32_t ErrorInvalidParameter = 87;
}  // namespace

// The 32-bit arithmetic wraps by design: 4294968 seconds give 4294968000 - 4294967296 = 704. `*ms`
// is left untouched on failure.
bool MillisecondCount(uint32_t* ms) {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *ms = static_cast<uint32_t>(now.tv_sec) * 1000u + static_cast<uint32_t>(now.tv_nsec / 1000000);
    return true;
}

uint32_t DosGetDateTime(DATETIME* dateTime) {
    if (dateTime == nullptr) return ErrorInvalidParameter;
    timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return ErrorInvalidParameter;
    time_t seconds = now.tv_sec;
    tm local;
    // The last step that can fail comes before the first write, so an error leaves the caller's
    // record unchanged.
    if (localtime_r(&seconds, &local) == nullptr) return ErrorInvalidParameter;
    dateTime->hours = static_cast<uint8_t>(local.tm_hour);
    dateTime->minutes = static_cast<uint8_t>(local.tm_min);
    dateTime->seconds = static_cast<uint8_t>(local.tm_sec);
    // Truncates, so even 999999999 ns gives 99 and never 100.
    dateTime->hundredths = static_cast<uint8_t>(now.tv_nsec / 10000000);
    dateTime->day = static_cast<uint8_t>(local.tm_mday);
    dateTime->month = static_cast<uint8_t>(local.tm_mon + 1);
    dateTime->year = static_cast<uint16_t>(local.tm_year + 1900);
    // `tm_gmtoff` counts seconds east of UTC, daylight saving included, hence the sign change:
    // UTC+2 (7200) gives -120, UTC-5 (-18000) gives 300.
    dateTime->timezone = static_cast<int16_t>(-local.tm_gmtoff / 60);
    dateTime->weekday = static_cast<uint8_t>(local.tm_wday);
    return 0;
}
