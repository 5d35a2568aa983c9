// CollectHistory takes every success code as success: S_FALSE or another
// positive status from creation, EnumUrls or Next is neither a failure nor
// the end of the records. And it runs only where COM has been initialised,
// asking for the service in-process, as the real service is registered.
#include "CollectHistory.h"
#include "scripted_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

constexpr ULONGLONG kSecond = 10000000ULL;
constexpr ULONGLONG k2024 = 133485408000000000ULL;  // 2024-01-01 00:00:00 UTC

// A success code of an interface's own (facility ITF), neither S_OK nor S_FALSE.
constexpr HRESULT kOtherSuccess = 0x00040200;

ScriptedRecord Record(std::u16string url, ULONGLONG visited, HRESULT result = S_OK) {
    return ScriptedRecord{std::move(url), u"T", visited, visited, 0, result};
}

std::vector<std::string> Urls(CHistoryEntryList& list) {
    std::vector<std::string> urls;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) urls.emplace_back(list.GetNext(pos).m_strUrl);
    return urls;
}

TEST(HistorySuccessCodes, AnySuccessCodeIsSuccessAndNotTheEnd) {
    const auto a = Record(u"https://a.example/", k2024);
    const auto b = Record(u"https://b.example/", k2024 + kSecond);
    const std::vector<std::string> both = {"https://a.example/", "https://b.example/"};
    const Log fullRun = {"create",  "EnumUrls",           "Next(1)",        "Next(1)",
                         "Next(1)", "release enumerator", "release service"};
    struct Case {
        const char* name;
        HistoryScript script;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"creation answers S_FALSE", {.createResult = S_FALSE, .records = {a, b}}, both},
        {"creation answers another success code", {.createResult = kOtherSuccess, .records = {a, b}}, both},
        {"EnumUrls answers S_FALSE", {.enumResult = S_FALSE, .records = {a, b}}, both},
        {"EnumUrls answers another success code", {.enumResult = kOtherSuccess, .records = {a, b}}, both},
        {"Next delivers the last record with S_FALSE",
         {.records = {a, Record(u"https://b.example/", k2024 + kSecond, S_FALSE)}},
         both},
        {"Next delivers the first record with S_FALSE",
         {.records = {Record(u"https://a.example/", k2024, S_FALSE), b}},
         both},
        {"Next delivers a record with another success code",
         {.records = {Record(u"https://a.example/", k2024, kOtherSuccess), b}},
         both},
        {"every call answers S_FALSE",
         {.createResult = S_FALSE,
          .enumResult = S_FALSE,
          .records = {Record(u"https://a.example/", k2024, S_FALSE),
                      Record(u"https://b.example/", k2024 + kSecond, S_FALSE)}},
         both},
    };
    const ScopedComInit com;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHistoryService service(c.script);
        {
            CHistoryEntryList list;
            EXPECT_EQ(CollectHistory(list), TRUE);
            EXPECT_EQ(Urls(list), c.urls);
        }
        EXPECT_EQ(service.Log(), fullRun);
        EXPECT_EQ(service.LiveObjects(), 0);
        EXPECT_TRUE(service.Memory().live.empty()) << "a delivered string was not freed";
    }
}

TEST(HistorySuccessCodes, WithoutComInitialisedNothingIsCreated) {
    ScriptedHistoryService service({.records = {Record(u"https://a.example/", k2024)}});
    CHistoryEntryList list;
    EXPECT_EQ(CollectHistory(list), FALSE);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(service.Log().empty()) << "the service was created on a thread without COM";

    // The same call succeeds once COM is initialised.
    const ScopedComInit com;
    EXPECT_EQ(CollectHistory(list), TRUE);
    EXPECT_EQ(Urls(list), std::vector<std::string>{"https://a.example/"});
}

// The scripted service answers only the requests the real one would: those
// that allow an in-process server.
TEST(HistorySuccessCodes, TheScriptedServiceIsInProcessOnly) {
    struct Case {
        const char* name;
        DWORD context;
        HRESULT result;
    };
    const Case cases[] = {
        {"in-process server", CLSCTX_INPROC_SERVER, S_OK},
        {"any context", CLSCTX_ALL, S_OK},
        {"in-process handler", CLSCTX_INPROC_HANDLER, REGDB_E_CLASSNOTREG},
        {"local server", CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
    };
    const ScopedComInit com;
    ScriptedHistoryService service({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IUrlHistoryStg2* history = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_CUrlHistory, nullptr, c.context, IID_IUrlHistoryStg2,
                                   reinterpret_cast<void**>(&history)),
                  c.result);
        EXPECT_EQ(history != nullptr, SUCCEEDED(c.result));
        if (history != nullptr) history->Release();
    }
}

}  // namespace
