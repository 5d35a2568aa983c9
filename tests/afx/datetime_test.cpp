#include "afxdisp.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

namespace {

constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr ULONGLONG kUnixEpoch = 116444736000000000ULL;

FILETIME FromUnixSeconds(std::int64_t seconds) {
    return UInt64ToFileTime(kUnixEpoch + static_cast<ULONGLONG>(seconds) * kTicksPerSecond);
}

using fixture::ScopedTimeZone;

std::string Text(const COleDateTime& dt, const char* pattern = "%X %x") {
    return std::string(dt.Format(pattern).View());
}

TEST(AfxDateTime, IsTheLocalTimeOfTheInstant) {
    const FILETIME instant = FromUnixSeconds(1719835200 + 5);  // 2024-07-01 12:00:05 UTC
    struct Case {
        const char* tz;
        const char* text;
    };
    const Case cases[] = {
        {"UTC", "12:00:05 07/01/24"},
        {"America/New_York", "08:00:05 07/01/24"},  // summer time, UTC-4
        {"Asia/Tokyo", "21:00:05 07/01/24"},
        {"Pacific/Kiritimati", "02:00:05 07/02/24"},  // UTC+14: the next day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        ScopedTimeZone zone(c.tz);
        const COleDateTime dt(instant);
        EXPECT_EQ(dt.GetStatus(), COleDateTime::valid);
        EXPECT_EQ(Text(dt), c.text);
    }
}

TEST(AfxDateTime, FormatIgnoresTheProcessLocale) {
    ScopedTimeZone zone("UTC");
    const COleDateTime dt(FromUnixSeconds(1704164645));  // 2024-01-02 03:04:05 UTC
    const std::string inC = Text(dt);
    EXPECT_EQ(inC, "03:04:05 01/02/24");
    EXPECT_EQ(Text(dt, "%A %B %p"), "Tuesday January AM");

    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(name);
        if (!fixture::LocaleInstalled(name)) {
            std::setlocale(LC_ALL, saved.c_str());
            GTEST_SKIP() << "the locale " << name << " is not installed (Debian: locales-all)";
        }
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr);
        // The locale really formats differently here...
        char native[64];
        const std::time_t t = 1704164645;
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::strftime(native, sizeof native, "%X %x", &tm);
        if (std::string(name) == "de_DE.UTF-8") {
            EXPECT_NE(std::string(native), inC);
        }
        // ...and the framework's text does not change with it.
        EXPECT_EQ(Text(dt), inC);
        EXPECT_EQ(Text(dt, "%A %B %p"), "Tuesday January AM");
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(AfxDateTime, EdgesOfTheRange) {
    ScopedTimeZone zone("UTC");
    struct Case {
        const char* name;
        ULONGLONG ticks;
        COleDateTime::DateTimeStatus status;
        const char* text;
    };
    const Case cases[] = {
        {"zero FILETIME is 1601-01-01", 0, COleDateTime::valid, "00:00:00 01/01/01"},
        {"the last second of 9999", kUnixEpoch + 253402300799ULL * kTicksPerSecond, COleDateTime::valid,
         "23:59:59 12/31/99"},
        {"one second past 9999", kUnixEpoch + 253402300800ULL * kTicksPerSecond, COleDateTime::invalid,
         "Invalid DateTime"},
        {"the largest FILETIME", ~0ULL, COleDateTime::invalid, "Invalid DateTime"},
        {"sub-second part is dropped", kUnixEpoch + 9999999ULL, COleDateTime::valid, "00:00:00 01/01/70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const COleDateTime dt(UInt64ToFileTime(c.ticks));
        EXPECT_EQ(dt.GetStatus(), c.status);
        EXPECT_EQ(Text(dt), c.text);
    }
    EXPECT_EQ(COleDateTime(UInt64ToFileTime(0)).GetYear(), 1601);
}

// The conversion keeps what it learnt of recent days; it must still give
// the C library's local time for every second, across daylight-saving
// changes, half-hour zones and a change of TZ.
TEST(AfxDateTime, AgreesWithTheCLibraryAcrossOffsetChanges) {
    const char* zones[] = {"Europe/Berlin",    "America/New_York", "Australia/Lord_Howe",
                           "America/St_Johns", "Asia/Kolkata",     "UTC"};
    for (const char* tz : zones) {
        SCOPED_TRACE(tz);
        ScopedTimeZone zone(tz);
        int mismatches = 0;
        // Two years in steps of 37 minutes, each followed by the zero time (an
        // entry's expiry), as the history delivers them.
        for (std::int64_t t = 1679000000; t < 1679000000 + 2 * 365 * 86400LL; t += 37 * 60) {
            const COleDateTime dt(FromUnixSeconds(t));
            const COleDateTime zero(UInt64ToFileTime(0));
            (void)zero;
            const std::time_t tt = static_cast<std::time_t>(t);
            std::tm tm{};
            localtime_r(&tt, &tm);
            char expected[32];
            std::strftime(expected, sizeof expected, "%H:%M:%S %m/%d/%y", &tm);
            if (Text(dt) != expected && ++mismatches <= 3) ADD_FAILURE() << t << ": " << Text(dt) << " != " << expected;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// However TZ is changed (and tzset() called, as the C library wants), the
// next conversion follows it: set when it was unset, replaced, put, unset,
// and with other variables added and removed around it.
TEST(AfxDateTime, FollowsEveryChangeOfTZ) {
    ScopedTimeZone restored("UTC");
    static char putTokyo[] = "TZ=Asia/Tokyo";
    const std::pair<const char*, void (*)()> steps[] = {
        {"unset", [] { unsetenv("TZ"); }},
        {"set when unset", [] { setenv("TZ", "America/New_York", 1); }},
        {"another variable added", [] { setenv("VELMORA_TEST_EXTRA", "1", 1); }},
        {"replaced", [] { setenv("TZ", "Australia/Lord_Howe", 1); }},
        {"put", [] { putenv(putTokyo); }},
        {"another variable removed", [] { unsetenv("VELMORA_TEST_EXTRA"); }},
        {"unset again", [] { unsetenv("TZ"); }},
        {"set back", [] { setenv("TZ", "America/St_Johns", 1); }},
    };
    const std::time_t instant = 1719835205;  // 2024-07-01 12:00:05 UTC
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        (void)COleDateTime(FromUnixSeconds(instant));  // what was learnt before the change
        change();
        tzset();
        std::tm tm{};
        localtime_r(&instant, &tm);
        char expected[32];
        std::strftime(expected, sizeof expected, "%H:%M:%S %m/%d/%y", &tm);
        EXPECT_EQ(Text(COleDateTime(FromUnixSeconds(instant))), expected);
    }
}

TEST(AfxDateTime, DigitConversionsMatchStrftime) {
    ScopedTimeZone zone("UTC");
    const COleDateTime dt(FromUnixSeconds(946782245));  // 2000-01-02 03:04:05 UTC
    const char* patterns[] = {"%X %x",    "%H%M%S", "%d/%m/%y", "100%% %X", "%Y-%m-%d",
                              "%a %b %e", "%j %U",  "%",        "plain",    "%x%X%x"};
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        const std::time_t t = 946782245;
        std::tm tm{};
        gmtime_r(&t, &tm);
        char expected[64] = "";
        std::strftime(expected, sizeof expected, pattern, &tm);
        EXPECT_EQ(Text(dt, pattern), expected);
    }
}

TEST(AfxDateTime, DefaultIsTheZeroDate) {
    const COleDateTime dt;
    EXPECT_EQ(dt.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(Text(dt, "%Y-%m-%d %H:%M:%S %a"), "1899-12-30 00:00:00 Sat");
    COleDateTime nullDate;
    nullDate.SetStatus(COleDateTime::null);
    EXPECT_EQ(Text(nullDate), "");
}

}  // namespace
