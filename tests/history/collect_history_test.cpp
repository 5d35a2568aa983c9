#include "CollectHistory.h"
#include "scripted_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

constexpr ULONGLONG kSecond = 10000000ULL;
constexpr ULONGLONG k2024 = 133485408000000000ULL;  // 2024-01-01 00:00:00 UTC

ScriptedRecord Record(std::u16string url, std::u16string title, ULONGLONG visited) {
    return ScriptedRecord{std::move(url), std::move(title), visited, visited - 60 * kSecond, 0};
}

std::vector<std::string> Urls(CHistoryEntryList& list) {
    std::vector<std::string> urls;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) urls.emplace_back(list.GetNext(pos).m_strUrl);
    return urls;
}

struct Scenario {
    const char* name;
    HistoryScript script;
    BOOL expectedResult;
    std::vector<std::string> expectedUrls;
    Log expectedLog;
};

const Log kFullRun2 = {"create", "EnumUrls", "Next(1)", "Next(1)", "Next(1)", "release enumerator", "release service"};

std::vector<Scenario> Scenarios() {
    const auto a = Record(u"https://a.example/", u"A", k2024);
    const auto b = Record(u"https://b.example/", u"B", k2024 + kSecond);
    std::vector<Scenario> s;
    s.push_back({"creation fails: nothing else is called", {.createResult = E_FAIL}, FALSE, {}, {"create"}});
    s.push_back({"enumeration refused: the service is released",
                 {.enumResult = E_ACCESSDENIED},
                 FALSE,
                 {},
                 {"create", "EnumUrls", "release service"}});
    s.push_back(
        {"empty history", {}, TRUE, {}, {"create", "EnumUrls", "Next(1)", "release enumerator", "release service"}});
    s.push_back({"Next fails at once, with a count that must not be believed",
                 {.endResult = E_FAIL, .endFetched = 1},
                 TRUE,
                 {},
                 {"create", "EnumUrls", "Next(1)", "release enumerator", "release service"}});
    s.push_back({"Next fails after two records",
                 {.records = {a, b}, .endResult = E_UNEXPECTED},
                 TRUE,
                 {"https://a.example/", "https://b.example/"},
                 kFullRun2});
    s.push_back({"success code with nothing fetched ends the enumeration",
                 {.records = {a, b}, .endResult = S_OK, .endFetched = 0},
                 TRUE,
                 {"https://a.example/", "https://b.example/"},
                 kFullRun2});
    s.push_back({"the same URL twice gives two entries",
                 {.records = {a, Record(u"https://a.example/", u"A again", k2024 + 2 * kSecond)}},
                 TRUE,
                 {"https://a.example/", "https://a.example/"},
                 kFullRun2});
    return s;
}

TEST(HistoryCollect, FollowsEachScript) {
    const ScopedComInit com;
    for (Scenario& scenario : Scenarios()) {
        SCOPED_TRACE(scenario.name);
        ScriptedHistoryService service(scenario.script);
        {
            CHistoryEntryList list;
            EXPECT_EQ(CollectHistory(list), scenario.expectedResult);
            EXPECT_EQ(Urls(list), scenario.expectedUrls);
            // Released before CollectHistory returned, while the list still exists.
            EXPECT_EQ(service.LiveObjects(), 0);
        }
        EXPECT_EQ(service.Log(), scenario.expectedLog);
        EXPECT_TRUE(service.Memory().live.empty()) << "a delivered string was not freed";
        EXPECT_EQ(service.Memory().unknownFrees, 0);
    }
}

TEST(HistoryCollect, AnEmptyInterfaceAfterSuccessRaisesEPointer) {
    struct Case {
        const char* name;
        HistoryScript script;
        Log expectedLog;
    };
    const Case cases[] = {
        {"creation succeeds without a service", {.createLeavesEmpty = true}, {"create"}},
        {"enumeration succeeds without an enumerator",
         {.enumLeavesEmpty = true},
         {"create", "EnumUrls", "release service"}},
    };
    const ScopedComInit com;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHistoryService service(c.script);
        CHistoryEntryList list;
        try {
            CollectHistory(list);
            ADD_FAILURE() << "no _com_error was raised";
        } catch (const _com_error& e) {
            EXPECT_EQ(e.Error(), E_POINTER);
        }
        EXPECT_EQ(service.Log(), c.expectedLog);
        EXPECT_EQ(service.LiveObjects(), 0);
        EXPECT_EQ(list.GetCount(), 0);
    }
}

TEST(HistoryCollect, FailsWhenNoServiceIsRegistered) {
    CoInitialize(nullptr);
    CHistoryEntryList list;
    EXPECT_EQ(CollectHistory(list), FALSE);
    CoUninitialize();
}

TEST(HistoryCollect, EntriesHoldTheirOwnTextsAndEachDateByName) {
    // Distinct dates, so that a date taken from the wrong field shows.
    ScriptedRecord first{u"https://ex.example/caf\u00e9", u"Caf\u00e9 \u6771\u4eac", k2024 + 3600 * kSecond,
                         k2024 + 7200 * kSecond, k2024 + 86400 * kSecond};
    ScriptedRecord second{u"https://ex.example/2", u"", k2024 + 10 * kSecond, k2024 + 20 * kSecond, 0};
    const ScopedComInit com;
    ScriptedHistoryService service({.records = {first, second}});

    CHistoryEntryList list;
    ASSERT_EQ(CollectHistory(list), TRUE);
    ASSERT_EQ(list.GetCount(), 2);

    // Each string was freed once, url before title, record by record.
    const auto [url0, title0] = service.DeliveredStrings(0);
    const auto [url1, title1] = service.DeliveredStrings(1);
    EXPECT_EQ(service.Memory().freed, (std::vector<void*>{url0, title0, url1, title1}));

    POSITION pos = list.GetHeadPosition();
    const CHistoryEntry& e0 = list.GetNext(pos);
    const CHistoryEntry& e1 = list.GetNext(pos);
    EXPECT_EQ(pos, nullptr);
    EXPECT_STREQ(e0.m_strUrl, "https://ex.example/caf\xC3\xA9");
    EXPECT_STREQ(e0.m_strTitle, "Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC");
    EXPECT_EQ(e0.m_dtLastVisited, COleDateTime(UInt64ToFileTime(first.lastVisited)));
    EXPECT_EQ(e0.m_dtLastUpdated, COleDateTime(UInt64ToFileTime(first.lastUpdated)));
    EXPECT_EQ(e0.m_dtExpires, COleDateTime(UInt64ToFileTime(first.expires)));
    EXPECT_NE(e0.m_dtLastVisited, e0.m_dtLastUpdated);
    EXPECT_STREQ(e1.m_strUrl, "https://ex.example/2");
    EXPECT_TRUE(e1.m_strTitle.IsEmpty());
}

}  // namespace
