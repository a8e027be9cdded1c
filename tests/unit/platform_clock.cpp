// tests/unit/platform_clock.cpp — the millisecond counter and the date and time services.
// Compared with the C library's own clock and local time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/time/clock.h"

namespace {

TEST(PlatformClock, MillisecondCounter) {
    // The counter moves on by the milliseconds the monotonic clock saw pass around the two
    // reads (however long a busy machine made them), one more for the rounding of each.
    auto milliseconds = [] {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    uint32_t first = 0;
    uint32_t second = 0;
    long long before = milliseconds();
    ASSERT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &first, sizeof first), 0u);
    timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    ASSERT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &second, sizeof second), 0u);
    long long passed = milliseconds() - before;
    EXPECT_GE(second - first, 20u);
    EXPECT_LE(second - first, passed + 2);
    EXPECT_EQ(DosQuerySysInfo(0, 1, &first, sizeof first), 87u);
    EXPECT_EQ(DosQuerySysInfo(QSV_MAX + 1, QSV_MAX + 1, &first, sizeof first), 87u);
    EXPECT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &first, 2), 111u);
}

TEST(PlatformClock, DateAndTimeAreLocal) {
    setenv("TZ", "EST5", 1);
    tzset();
    DATETIME now{};
    ASSERT_EQ(DosGetDateTime(&now), 0u);
    time_t t = std::time(nullptr);
    tm local = *std::localtime(&t);
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon + 1);
    EXPECT_EQ(now.weekday, local.tm_wday);
    EXPECT_LT(now.hundredths, 100);
    EXPECT_EQ(now.timezone, 300);  // five hours west of UTC
    EXPECT_EQ(DosGetDateTime(nullptr), 87u);
}

}  // namespace
