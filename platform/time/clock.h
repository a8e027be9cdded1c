// platform/time/clock.h — the OS/2 timer and date services: the millisecond counter and the clock.
// Implemented over the Linux clocks (CLOCK_MONOTONIC, clock_gettime and localtime_r).
#pragma once
#include <cstdint>

#include "platform/process/sysinfo.h"  // DosQuerySysInfo and its QSV_MS_COUNT

// The date and time record of DosGetDateTime, as OS/2 lays it out (local time).
struct __attribute__((packed)) DATETIME {
    uint8_t hours;       // 0-23
    uint8_t minutes;     // 0-59
    uint8_t seconds;     // 0-59 (60 during a leap second)
    uint8_t hundredths;  // 0-99
    uint8_t day;         // 1-31
    uint8_t month;       // 1-12
    uint16_t year;       // four digits
    int16_t timezone;    // minutes west of UTC (local time + timezone = UTC)
    uint8_t weekday;     // 0 = Sunday
};
static_assert(sizeof(DATETIME) == 11, "DATETIME is 11 bytes");

// The millisecond counter of QSV_MS_COUNT: a monotonic clock, wrapping at 2^32 as OS/2's does
// after about 49 days. False when the clock cannot be read.
bool MillisecondCount(uint32_t* ms);

// Fills dateTime with the current local date and time. Returns 0, or 87 when dateTime
// is null or the local time cannot be determined.
uint32_t DosGetDateTime(DATETIME* dateTime);
