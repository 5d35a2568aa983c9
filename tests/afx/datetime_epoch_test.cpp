// A FILETIME with a fraction of a second becomes the whole second it falls in:
// rounded toward the past, on both sides of 1970 (where the ticks since
// 1970 change sign), in UTC and in zones east and west of it.
#include "afxdisp.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kUnixEpoch = 116444736000000000;  // 1970-01-01 in FILETIME ticks

struct Case {
    const char* name;
    std::int64_t ticksFrom1970;  // signed: before 1970 is negative
    std::int64_t second;         // the whole second since 1970 UTC it falls in
};

const Case kCases[] = {
    {"1970 exactly", 0, 0},
    {"one tick after 1970", 1, 0},
    {"the last tick of 1970's first second", kTicksPerSecond - 1, 0},
    {"the second after 1970", kTicksPerSecond, 1},
    {"one tick before 1970", -1, -1},
    {"the first tick of 1969's last second", -(kTicksPerSecond - 1), -1},
    {"one second before 1970 exactly", -kTicksPerSecond, -1},
    {"one tick more before", -kTicksPerSecond - 1, -2},
    {"a second and a half before", -kTicksPerSecond * 3 / 2, -2},
    {"one tick before 1969-12-31", -86400 * kTicksPerSecond - 1, -86401},
    {"half a second into 1900", -2208988800 * kTicksPerSecond + kTicksPerSecond / 2, -2208988800},
    {"one tick before 1900", -2208988800 * kTicksPerSecond - 1, -2208988801},
    {"one tick into 1601", -kUnixEpoch + 1, -11644473600},
    {"the last tick of 1601's first second", -kUnixEpoch + kTicksPerSecond - 1, -11644473600},
};

TEST(AfxDateTimeEpoch, SubSecondTicksRoundTowardThePast) {
    struct Zone {
        const char* tz;
        long offset;  // seconds east of UTC, the same all year
    };
    const Zone zones[] = {
        {"UTC", 0},
        {"<+0530>-05:30", 5 * 3600 + 30 * 60},
        {"<-03>3", -3 * 3600},
    };
    for (const Zone& zone : zones) {
        SCOPED_TRACE(zone.tz);
        const fixture::ScopedTimeZone scoped(zone.tz);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            const FILETIME ft = UInt64ToFileTime(static_cast<ULONGLONG>(kUnixEpoch + c.ticksFrom1970));
            const COleDateTime dt(ft);
            ASSERT_EQ(dt.GetStatus(), COleDateTime::valid);

            // The local wall clock of that second, as the C library has it.
            const std::time_t local = static_cast<std::time_t>(c.second + zone.offset);
            std::tm tm{};
            ASSERT_NE(gmtime_r(&local, &tm), nullptr);
            EXPECT_EQ(dt, COleDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
            EXPECT_EQ(dt.GetSecond(), tm.tm_sec);
            EXPECT_EQ(dt.GetMinute(), tm.tm_min);
            EXPECT_EQ(dt.GetHour(), tm.tm_hour);
            EXPECT_EQ(dt.GetDay(), tm.tm_mday);
            EXPECT_EQ(dt.GetYear(), tm.tm_year + 1900);
        }
    }
}

// The same instants written out, so that a wrong clock in the C library
// cannot hide a fault that agrees with it.
TEST(AfxDateTimeEpoch, TheSecondsAroundTheEpochAsText) {
    struct Text {
        const char* tz;
        std::int64_t ticksFrom1970;
        const char* text;
    };
    const Text cases[] = {
        {"UTC", 0, "1970-01-01 00:00:00"},
        {"UTC", -1, "1969-12-31 23:59:59"},
        {"UTC", -kTicksPerSecond, "1969-12-31 23:59:59"},
        {"UTC", -kTicksPerSecond - 1, "1969-12-31 23:59:58"},
        {"UTC", kTicksPerSecond - 1, "1970-01-01 00:00:00"},
        {"<+0530>-05:30", -1, "1970-01-01 05:29:59"},
        {"<-03>3", -1, "1969-12-31 20:59:59"},
        {"<-03>3", -kTicksPerSecond * 3 / 2, "1969-12-31 20:59:58"},
    };
    for (const Text& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tz << " " << c.ticksFrom1970);
        const fixture::ScopedTimeZone scoped(c.tz);
        const COleDateTime dt(UInt64ToFileTime(static_cast<ULONGLONG>(kUnixEpoch + c.ticksFrom1970)));
        EXPECT_STREQ(dt.Format("%Y-%m-%d %H:%M:%S"), c.text);
    }
}

}  // namespace
