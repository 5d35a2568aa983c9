// Times far in the future, up to the largest a store's column holds: each
// is delivered as the latest time whose date can be shown, 9999-12-31, in
// the order of the stored values.
#include "history_fixture.h"
#include "store_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

using urlhistory::kLatestShownFileTime;
using urlhistory::StoreTimeToFileTime;

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMicrosFrom1601To1970 = urlhistory::kMicrosFrom1601To1970;

TEST(UrlhistoryFarTimes, TheLatestTimeIsTheLastDayOfTheYear9999InEveryTimeZone) {
    std::tm lastDay = {};
    lastDay.tm_year = 9999 - 1900;
    lastDay.tm_mon = 11;
    lastDay.tm_mday = 31;
    // timegm reads the fields as UTC, so this is the midnight that starts 31 December,
    // 253,402,214,400 s. Zones ahead of UTC, by up to 14 hours, still show the 31st and those
    // behind it the 30th, so the year stays 9999 everywhere.
    const auto unixSeconds = static_cast<std::int64_t>(timegm(&lastDay));
    EXPECT_EQ(kLatestShownFileTime, static_cast<ULONGLONG>(unixSeconds * 1'000'000 + kMicrosFrom1601To1970) * 10);
}

// One time as a store holds it: value counts units of unitMicros microseconds from an epoch that
// lies epochMicros after 1601. ticks is the expected result in units of 100 ns.
struct FarTime {
    const char* name;
    std::int64_t value, unitMicros, epochMicros;
    ULONGLONG ticks;
};

// kLargest / 5 is 1,844,674,407,370,955,161 µs, whose ticks, 18,446,744,073,709,551,610, still fit
// 64 unsigned bits but not 64 signed ones. The qutebrowser rows bracket the limit: at it, one
// second (10,000,000 ticks) below it, which passes unchanged, and a day above it.
const FarTime kFarTimes[] = {
    {"ChromiumLargest", kLargest, 1, 0, kLatestShownFileTime},
    {"ChromiumPastFileTime", kLargest / 5, 1, 0, kLatestShownFileTime},
    {"FirefoxLargest", kLargest, 1, kMicrosFrom1601To1970, kLatestShownFileTime},
    {"FalkonMillisecondsLargest", kLargest, 1'000, kMicrosFrom1601To1970, kLatestShownFileTime},
    {"QutebrowserSecondsAtTheLatest", 253'402'214'400, 1'000'000, kMicrosFrom1601To1970, kLatestShownFileTime},
    {"QutebrowserSecondsASecondBefore", 253'402'214'399, 1'000'000, kMicrosFrom1601To1970,
     kLatestShownFileTime - 10'000'000},
    {"QutebrowserSecondsYear10000", 253'402'300'800, 1'000'000, kMicrosFrom1601To1970, kLatestShownFileTime},
    {"BeforeFileTimeStarts", -kLargest, 1, kMicrosFrom1601To1970, 0},
};

class UrlhistoryFarTime : public testing::TestWithParam<FarTime> {};

TEST_P(UrlhistoryFarTime, IsDeliveredNoLaterThanTheLatestShownTime) {
    const FarTime& t = GetParam();
    EXPECT_EQ(StoreTimeToFileTime(t.value, t.unitMicros, t.epochMicros), t.ticks);
}

INSTANTIATE_TEST_SUITE_P(Times, UrlhistoryFarTime, testing::ValuesIn(kFarTimes), fixture::CaseName());

// Through a whole store: the largest time a Chromium visit can have.
TEST(UrlhistoryFarTimes, AVisitAtTheLargestTimeIsDeliveredAtTheLatestShownTime) {
    fixture::ScratchHome scratch;
    const std::string path = scratch.InHome(".config/chromium/Default/History");
    fixture::WriteStore(
        fixture::Browser::Chromium, path,
        {{1, "https://now.example/", "Now", fixture::kT}, {2, "https://far.example/", "Far", fixture::kT}});
    // WriteStore adds the 1601 offset to a Chromium time, so the rows go in with an ordinary time
    // and the raw column value is set afterwards, in visits and urls alike, to keep the two in
    // agreement.
    fixture::ExecSql(path,
                     "UPDATE visits SET visit_time = 9223372036854775807 WHERE url = 2;"
                     "UPDATE urls SET last_visit_time = 9223372036854775807 WHERE id = 2;");

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.records,
              (std::vector<fixture::Record>{{u"https://now.example/", u"Now", fixture::Ticks(fixture::kT)},
                                            {u"https://far.example/", u"Far", kLatestShownFileTime}}));
}

}  // namespace
