// Which stores the service finds and which records it delivers from them, in
// which order: tables of stores made with the browsers' real schemas and the
// records expected from them.
#include "history_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using fixture::Browser;
using fixture::Record;
using fixture::Row;
using fixture::Ticks;

constexpr fixture::UnixMicros kT = 1'700'000'000'000'000;  // 2023-11-14 22:13:20 UTC
constexpr fixture::UnixMicros kSecond = 1'000'000;

struct Store {
    std::string path;  // relative to the home folder
    Browser browser;
    std::vector<Row> rows;
};
struct TextFile {
    std::string path;  // relative to the home folder; "$HOME" in the text becomes the home folder
    std::string text;
};
struct Symlink {
    std::string path;  // relative to the home folder
    std::string target;
};
struct EnvVar {
    const char* name;
    std::string homeRelativeValue;
};
struct Expected {
    std::u16string url;
    std::u16string title;
    fixture::UnixMicros lastVisit;
};

struct Scenario {
    const char* name;
    std::vector<EnvVar> env;
    std::vector<TextFile> files;
    std::vector<Store> stores;
    std::vector<Symlink> links;
    std::vector<Expected> expected;
    friend void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
};

std::string ProfilesIni(const std::string& name, const std::string& path) {
    return "[General]\nStartWithLastProfile=1\nVersion=2\n\n[Profile0]\nName=" + name + "\nIsRelative=1\nPath=" +
           path + "\nDefault=1\n";
}

const std::vector<Scenario> kScenarios = {
    {
        "RecordsOfBothBrowsers",
        {},
        {{".mozilla/firefox/profiles.ini", ProfilesIni("default", "abcd1234.default")}},
        {
            {".mozilla/firefox/abcd1234.default/places.sqlite",
             Browser::Firefox,
             {
                 {1, "https://alpha.example/", "Alpha", kT + 10 * kSecond},
                 {2, "https://redirect-source.example/", "Hidden", kT + 11 * kSecond, 1},
                 {3, "https://bookmark-only.example/", "Bookmark only", std::nullopt},
                 {4, "https://null-title.example/", std::nullopt, kT + 13 * kSecond},
                 {5, "https://unicode.example/caf%C3%A9", "Café – 日本語 🎉", kT + 15 * kSecond},
                 {6, "https://same.example/", "Same in Firefox", kT + 16 * kSecond},
                 {7, "https://older.example/", "Older", kT + 1 * kSecond},
             }},
            {".config/chromium/Default/History",
             Browser::Chromium,
             {
                 {1, "https://beta.example/", "Beta", kT + 10 * kSecond + 1},
                 {2, "https://subframe.example/", "Hidden", kT + 12 * kSecond, 1},
                 {3, "https://never-visited.example/", "Never", std::nullopt},
                 {4, "https://empty-title.example/", "", kT + 14 * kSecond},
                 {5, "https://same.example/", "Same in Chromium", kT + 16 * kSecond},
                 {9, "https://tie-second.example/", "Tie, higher id", kT + 17 * kSecond},
                 {8, "https://tie-first.example/", "Tie, lower id", kT + 17 * kSecond},
                 {10, "https://null-title-chromium.example/", std::nullopt, kT + 18 * kSecond},
             }},
        },
        {},
        {
            {u"https://older.example/", u"Older", kT + 1 * kSecond},
            {u"https://alpha.example/", u"Alpha", kT + 10 * kSecond},
            {u"https://beta.example/", u"Beta", kT + 10 * kSecond + 1},
            {u"https://null-title.example/", u"", kT + 13 * kSecond},
            {u"https://empty-title.example/", u"", kT + 14 * kSecond},
            {u"https://unicode.example/caf%C3%A9", u"Café – 日本語 🎉", kT + 15 * kSecond},
            // The same URL in two browsers is two records; at the same time
            // the earlier root (Firefox) comes first.
            {u"https://same.example/", u"Same in Firefox", kT + 16 * kSecond},
            {u"https://same.example/", u"Same in Chromium", kT + 16 * kSecond},
            {u"https://tie-first.example/", u"Tie, lower id", kT + 17 * kSecond},
            {u"https://tie-second.example/", u"Tie, higher id", kT + 17 * kSecond},
            {u"https://null-title-chromium.example/", u"", kT + 18 * kSecond},
        },
    },
    {
        // All at the same time, so that only the profile order decides.
        "SeveralProfilesInProfileOrder",
        {},
        {{".mozilla/firefox/profiles.ini",
          "[Profile1]\nName=zeta\nIsRelative=1\nPath=z.zeta\n\n"
          "[Profile0]\nName=alpha\nIsRelative=0\nPath=$HOME/elsewhere/alpha-profile\n\n"
          "[Install4F96D1932A9F858E]\nDefault=z.zeta\nLocked=1\n\n"
          "[General]\nStartWithLastProfile=1\nVersion=2\n"}},
        {
            {".mozilla/firefox/z.zeta/places.sqlite", Browser::Firefox, {{1, "https://zeta.example/", "zeta", kT}}},
            {"elsewhere/alpha-profile/places.sqlite", Browser::Firefox, {{1, "https://alpha.example/", "alpha", kT}}},
            {".config/chromium/Profile 10/History", Browser::Chromium, {{1, "https://p10.example/", "10", kT}}},
            {".config/chromium/Profile 2/History", Browser::Chromium, {{1, "https://p2.example/", "2", kT}}},
            {".config/chromium/Default/History", Browser::Chromium, {{1, "https://default.example/", "d", kT}}},
            {".config/chromium/Guest Profile/History", Browser::Chromium, {{1, "https://guest.example/", "g", kT}}},
            {".config/chromium/System Profile/History", Browser::Chromium, {{1, "https://system.example/", "s", kT}}},
        },
        {},
        {
            {u"https://alpha.example/", u"alpha", kT},
            {u"https://zeta.example/", u"zeta", kT},
            {u"https://default.example/", u"d", kT},
            {u"https://p2.example/", u"2", kT},
            {u"https://p10.example/", u"10", kT},
        },
    },
    {
        "SameDatabaseReachedTwiceIsReadOnce",
        {},
        {{".mozilla/firefox/profiles.ini",
          "[Profile0]\nName=one\nIsRelative=1\nPath=p.one\n\n"
          "[Profile1]\nName=two\nIsRelative=0\nPath=$HOME/.mozilla/firefox/p.one\n\n"
          "[Profile2]\nName=three\nIsRelative=1\nPath=p.one\n"}},
        {
            {".mozilla/firefox/p.one/places.sqlite", Browser::Firefox, {{1, "https://firefox.example/", "F", kT}}},
            {".config/chromium/Default/History", Browser::Chromium, {{1, "https://chromium.example/", "C", kT + 1}}},
        },
        // The Chrome root is a symbolic link to Chromium's, the snap root's
        // profile folder to the same profile.
        {{".config/google-chrome", "chromium"}, {"snap/chromium/common/chromium/Default", "../../../../.config/chromium/Default"}},
        {
            {u"https://firefox.example/", u"F", kT},
            {u"https://chromium.example/", u"C", kT + 1},
        },
    },
    {
        "ConfigHomeFromXdgConfigHome",
        {{"XDG_CONFIG_HOME", "xdg"}},
        {{"xdg/mozilla/firefox/profiles.ini", ProfilesIni("x", "x.default")},
         {".config/mozilla/firefox/profiles.ini", ProfilesIni("ignored", "i.default")}},
        {
            {"xdg/mozilla/firefox/x.default/places.sqlite", Browser::Firefox, {{1, "https://xdg-firefox.example/", "", kT}}},
            {"xdg/chromium/Default/History", Browser::Chromium, {{1, "https://xdg-chromium.example/", "", kT + 1}}},
            {".config/mozilla/firefox/i.default/places.sqlite", Browser::Firefox, {{1, "https://not-read.example/", "", kT}}},
            {".config/chromium/Default/History", Browser::Chromium, {{1, "https://not-read.example/", "", kT}}},
        },
        {},
        {
            {u"https://xdg-firefox.example/", u"", kT},
            {u"https://xdg-chromium.example/", u"", kT + 1},
        },
    },
    {
        "ChromiumRootsFromChromeConfigHome",
        {{"XDG_CONFIG_HOME", "xdg"}, {"CHROME_CONFIG_HOME", "chrome-config"}},
        {{"xdg/mozilla/firefox/profiles.ini", ProfilesIni("x", "x.default")}},
        {
            {"xdg/mozilla/firefox/x.default/places.sqlite", Browser::Firefox, {{1, "https://firefox.example/", "", kT}}},
            {"chrome-config/google-chrome/Default/History", Browser::Chromium, {{1, "https://chrome.example/", "", kT + 1}}},
            {"xdg/google-chrome/Default/History", Browser::Chromium, {{1, "https://not-read.example/", "", kT}}},
        },
        {},
        {
            {u"https://firefox.example/", u"", kT},
            {u"https://chrome.example/", u"", kT + 1},
        },
    },
};

class StoresTest : public testing::TestWithParam<Scenario> {};

std::string ExpandHome(std::string text, const std::string& home) {
    for (std::size_t at; (at = text.find("$HOME")) != std::string::npos;) text.replace(at, 5, home);
    return text;
}

TEST_P(StoresTest, DeliversTheExpectedRecordsInOrder) {
    const Scenario& scenario = GetParam();
    fixture::ScratchHome scratch;
    for (const EnvVar& var : scenario.env) scratch.SetEnv(var.name, scratch.InHome(var.homeRelativeValue));
    for (const TextFile& file : scenario.files)
        fixture::WriteFile(scratch.InHome(file.path), ExpandHome(file.text, scratch.Home()));
    for (const Store& store : scenario.stores) fixture::WriteStore(store.browser, scratch.InHome(store.path), store.rows);
    for (const Symlink& link : scenario.links) {
        const std::string path = scratch.InHome(link.path);
        fixture::MakeDirs(path.substr(0, path.rfind('/')));
        ASSERT_EQ(symlink(link.target.c_str(), path.c_str()), 0) << path;
    }

    fixture::StderrCapture stderrLines;
    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(stderrLines.Lines(), std::vector<std::string>{});

    std::vector<Record> expected;
    for (const Expected& e : scenario.expected) expected.push_back(Record{e.url, e.title, Ticks(e.lastVisit)});
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, expected);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, StoresTest, testing::ValuesIn(kScenarios), fixture::CaseName());

// Every kind of root is read, not only the first that exists: one store in
// each, visited later the earlier its root comes in this list, so that the
// records arrive in the reverse of the list's order.
TEST(StoreRootsTest, EveryKnownRootIsRead) {
    struct Root {
        std::string path;  // relative to the home folder
        Browser browser;
        const char* profile;  // the folder of the database inside the root
    };
    const std::vector<Root> roots = {
        {".mozilla/firefox", Browser::Firefox, "native.default"},
        {".config/mozilla/firefox", Browser::Firefox, "xdg.default"},
        {"snap/firefox/common/.mozilla/firefox", Browser::Firefox, "snap.default"},
        {".var/app/org.mozilla.firefox/.mozilla/firefox", Browser::Firefox, "flatpak.default"},
        {".var/app/org.mozilla.firefox/config/mozilla/firefox", Browser::Firefox, "flatpak-xdg.default"},
        {".librewolf", Browser::Firefox, "lw.default"},
        {".var/app/io.gitlab.librewolf-community/.librewolf", Browser::Firefox, "lw-flatpak.default"},
        {".waterfox", Browser::Firefox, "wf.default"},
        {".var/app/net.waterfox.waterfox/.waterfox", Browser::Firefox, "wf-flatpak.default"},
        {".config/chromium", Browser::Chromium, "Default"},
        {".config/google-chrome", Browser::Chromium, "Default"},
        {".config/google-chrome-beta", Browser::Chromium, "Default"},
        {".config/google-chrome-unstable", Browser::Chromium, "Profile 1"},
        {".config/BraveSoftware/Brave-Browser", Browser::Chromium, "Default"},
        {".config/microsoft-edge", Browser::Chromium, "Default"},
        {".config/vivaldi", Browser::Chromium, "Default"},
        {".config/opera", Browser::Chromium, ""},  // History in the top folder
        {"snap/chromium/common/chromium", Browser::Chromium, "Default"},
        {".var/app/org.chromium.Chromium/config/chromium", Browser::Chromium, "Default"},
        {".var/app/com.google.Chrome/config/google-chrome", Browser::Chromium, "Default"},
        {".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser", Browser::Chromium, "Default"},
        {".var/app/com.microsoft.Edge/config/microsoft-edge", Browser::Chromium, "Default"},
        {".var/app/com.vivaldi.Vivaldi/config/vivaldi", Browser::Chromium, "Default"},
        {".var/app/com.opera.Opera/config/opera", Browser::Chromium, ""},
    };

    fixture::ScratchHome scratch;
    std::vector<Record> expected;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const Root& root = roots[i];
        const std::string folder = root.profile[0] != '\0' ? root.path + "/" + root.profile : root.path;
        if (root.browser == Browser::Firefox)
            fixture::WriteFile(scratch.InHome(root.path + "/profiles.ini"), ProfilesIni("p", root.profile));
        const std::string database = folder + (root.browser == Browser::Firefox ? "/places.sqlite" : "/History");
        const std::string url = "https://example.org/" + root.path;
        const fixture::UnixMicros visited = kT + static_cast<fixture::UnixMicros>(roots.size() - i) * kSecond;
        fixture::WriteStore(root.browser, scratch.InHome(database), {{1, url, root.path, visited}});
        expected.insert(expected.begin(), Record{std::u16string(url.begin(), url.end()),
                                                 std::u16string(root.path.begin(), root.path.end()), Ticks(visited)});
    }

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, expected);
}

// The stores are looked for when EnumUrls is called, not when the service is
// created, and a known instant comes out as the FILETIME of that instant.
TEST(StoreRootsTest, StoresAreFoundAtEnumUrlsTime) {
    fixture::ScratchHome scratch;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IUrlHistoryStg2* history = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_CUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                               reinterpret_cast<void**>(&history)),
              S_OK);

    // 2024-01-01 00:00:00 UTC is FILETIME 133485408000000000.
    fixture::WriteStore(Browser::Chromium, scratch.InHome(".config/chromium/Default/History"),
                        {{1, "https://new.example/", "New", 1'704'067'200'000'000}});
    IEnumSTATURL* records = nullptr;
    ASSERT_EQ(history->EnumUrls(&records), S_OK);
    STATURL statUrl{};
    ULONG fetched = 0;
    ASSERT_EQ(records->Next(1, &statUrl, &fetched), S_OK);
    EXPECT_EQ(std::u16string(statUrl.pwcsUrl), u"https://new.example/");
    EXPECT_EQ(FileTimeToUInt64(statUrl.ftLastVisited), 133485408000000000ull);
    CoTaskMemFree(statUrl.pwcsUrl);
    CoTaskMemFree(statUrl.pwcsTitle);
    records->Release();
    history->Release();
    CoUninitialize();
}

}  // namespace
