// platform/time/clock.cpp — DosQuerySysInfo (millisecond counter) and DosGetDateTime over Linux.
// Relies on clock_gettime and the C library's local-time rules (TZ).
#include "platform/time/clock.h"

#include <cstring>
#include <ctime>

namespace {
constexpr uint32_t ErrorInvalidParameter = 87;
constexpr uint32_t ErrorBufferOverflow = 111;
}  // namespace

uint32_t DosQuerySysInfo(uint32_t first, uint32_t last, void* buffer, uint32_t bufferLength) {
    if (first != QSV_MS_COUNT || last != QSV_MS_COUNT || buffer == nullptr) return ErrorInvalidParameter;
    if (bufferLength < sizeof(uint32_t)) return ErrorBufferOverflow;
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return ErrorInvalidParameter;
    // The counter is 32 bits wide and wraps, as the OS/2 one does after about 49 days.
    uint32_t ms = static_cast<uint32_t>(now.tv_sec) * 1000u + static_cast<uint32_t>(now.tv_nsec / 1000000);
    std::memcpy(buffer, &ms, sizeof ms);
    return 0;
}

uint32_t DosGetDateTime(DATETIME* dateTime) {
    if (dateTime == nullptr) return ErrorInvalidParameter;
    timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return ErrorInvalidParameter;
    time_t seconds = now.tv_sec;
    tm local;
    if (localtime_r(&seconds, &local) == nullptr) return ErrorInvalidParameter;
    dateTime->hours = static_cast<uint8_t>(local.tm_hour);
    dateTime->minutes = static_cast<uint8_t>(local.tm_min);
    dateTime->seconds = static_cast<uint8_t>(local.tm_sec);
    dateTime->hundredths = static_cast<uint8_t>(now.tv_nsec / 10000000);
    dateTime->day = static_cast<uint8_t>(local.tm_mday);
    dateTime->month = static_cast<uint8_t>(local.tm_mon + 1);
    dateTime->year = static_cast<uint16_t>(local.tm_year + 1900);
    dateTime->timezone = static_cast<int16_t>(-local.tm_gmtoff / 60);
    dateTime->weekday = static_cast<uint8_t>(local.tm_wday);
    return 0;
}
