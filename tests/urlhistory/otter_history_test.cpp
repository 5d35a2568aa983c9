// Otter Browser's browsingHistory.json as Otter reads it: a row per URL at
// its latest visit, the time's text read as UTC whatever its offset, and
// what is no JSON array of visits.
#include "otter_history.h"
#include "history_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    std::string url;
    std::string title;
    std::int64_t seconds;
    friend bool operator==(const Entry&, const Entry&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
        return os << "{" << e.url << " | \"" << e.title << "\" | " << e.seconds << "}";
    }
};

struct Case {
    const char* name;
    std::string file;
    std::vector<Entry> entries;  // in file order of their rows
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// 2023-11-14T22:13:20 UTC.
constexpr std::int64_t kT = 1'700'000'000;

const std::vector<Case> kCases = {
    // Its latest visit makes a URL's row, with that visit's title; of two at
    // the same time, the later in the file.
    {"ARowPerUrlAtItsLatestVisit",
     R"([{"url": "https://a.example/", "title": "A first", "time": "2023-11-14T22:13:20Z"},
         {"url": "https://b.example/", "title": "B", "time": "2023-11-14T22:13:21Z"},
         {"url": "https://a.example/", "title": "A latest", "time": "2023-11-14T22:13:25Z"},
         {"url": "https://a.example/", "title": "A older", "time": "2023-11-14T22:13:22Z"},
         {"url": "https://b.example/", "title": "B again", "time": "2023-11-14T22:13:21Z"}])",
     {{"https://a.example/", "A latest", kT + 5}, {"https://b.example/", "B again", kT + 1}}},
    // The date and time of the text, taken as UTC: an offset is dropped.
    {"TheTimeIsReadAsUtc",
     R"([{"url": "https://z.example/", "title": "Z", "time": "2023-11-14T22:13:20Z"},
         {"url": "https://offset.example/", "title": "Offset", "time": "2023-11-14T22:13:20+05:30"},
         {"url": "https://naive.example/", "title": "", "time": "2023-11-14T22:13:20.250"}])",
     {{"https://z.example/", "Z", kT}, {"https://offset.example/", "Offset", kT}, {"https://naive.example/", "", kT}}},
    {"AVisitWithoutAValidTimeIsNone",
     R"([{"url": "https://none.example/", "title": "None"},
         {"url": "https://bad.example/", "title": "Bad", "time": "yesterday"},
         {"url": "https://number.example/", "title": "Number", "time": 1700000000},
         "not an object",
         {"url": "https://kept.example/", "title": "Kept", "time": "2023-11-14T22:13:20Z"}])",
     {{"https://kept.example/", "Kept", kT}}},
    {"NonAsciiText",
     R"([{"url": "https://caf\u00e9.example/", "title": "Caf\u00e9 \ud83c\udf89", "time": "2023-11-14T22:13:20Z"}])",
     {{"https://caf\xC3\xA9.example/", "Caf\xC3\xA9 \xF0\x9F\x8E\x89", kT}}},
    {"EmptyArray", "[]", {}},
};

class UrlhistoryOtterHistory : public testing::TestWithParam<Case> {};

TEST_P(UrlhistoryOtterHistory, RowsAreThoseOtterLists) {
    std::vector<urlhistory::MemoryRecord> records;
    std::string error;
    ASSERT_TRUE(urlhistory::ParseOtterHistory(GetParam().file, records, error)) << error;
    std::vector<Entry> entries;
    for (const urlhistory::MemoryRecord& record : records)
        entries.push_back(
            {record.url, record.title, static_cast<std::int64_t>(record.lastVisited / 10'000'000) - 11'644'473'600});
    EXPECT_EQ(entries, GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(Files, UrlhistoryOtterHistory, testing::ValuesIn(kCases), fixture::CaseName());

TEST(UrlhistoryOtterHistoryFiles, WhatIsNoArrayOfVisitsIsRefused) {
    for (const char* file : {"", "{\"url\": \"https://a.example/\"}", "[{\"url\": ", "\xEF\xBB\xBF[]x"}) {
        std::vector<urlhistory::MemoryRecord> records;
        std::string error;
        EXPECT_FALSE(urlhistory::ParseOtterHistory(file, records, error)) << file;
        EXPECT_NE(error.find("not a history of Otter Browser"), std::string::npos) << error;
    }
}

}  // namespace
