// Which stores the service finds and which records it delivers from them, in
// which order: tables of stores made with the browsers' real schemas and the
// records expected from them.
#include "history_fixture.h"
#include "store_roots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using fixture::Browser;
using fixture::Record;
using fixture::Row;
using fixture::Ticks;

using fixture::kSecond;
using fixture::kT;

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
    bool literal = false;  // the value as it stands, not inside the home folder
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
    return "[General]\nStartWithLastProfile=1\nVersion=2\n\n[Profile0]\nName=" + name + "\nIsRelative=1\nPath=" + path +
           "\nDefault=1\n";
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
        {{".config/google-chrome", "chromium"},
         {"snap/chromium/common/chromium/Default", "../../../../.config/chromium/Default"}},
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
            {"xdg/mozilla/firefox/x.default/places.sqlite",
             Browser::Firefox,
             {{1, "https://xdg-firefox.example/", "", kT}}},
            {"xdg/chromium/Default/History", Browser::Chromium, {{1, "https://xdg-chromium.example/", "", kT + 1}}},
            {".config/mozilla/firefox/i.default/places.sqlite",
             Browser::Firefox,
             {{1, "https://not-read.example/", "", kT}}},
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
            {"xdg/mozilla/firefox/x.default/places.sqlite",
             Browser::Firefox,
             {{1, "https://firefox.example/", "", kT}}},
            {"chrome-config/google-chrome/Default/History",
             Browser::Chromium,
             {{1, "https://chrome.example/", "", kT + 1}}},
            {"xdg/google-chrome/Default/History", Browser::Chromium, {{1, "https://not-read.example/", "", kT}}},
        },
        {},
        {
            {u"https://firefox.example/", u"", kT},
            {u"https://chrome.example/", u"", kT + 1},
        },
    },
    {
        // One row per URL; a URL GNOME Web knows but never visited has no
        // time and is no record. A page without a title is stored with its
        // URL as the title, and shown so.
        "GnomeWebRecords",
        {},
        {},
        {{".local/share/epiphany/ephy-history.db",
          Browser::GnomeWeb,
          {
              {1, "https://one.example/", "One", kT + 2 * kSecond},
              {2, "https://never.example/", "Never visited", std::nullopt},
              {3, "https://untitled.example/", "https://untitled.example/", kT + 1 * kSecond},
              {4, "https://tie.example/b", "Tie, higher id", kT + 3 * kSecond},
              {5, "https://tie.example/a", "Tie, higher id still", kT + 3 * kSecond},
          }}},
        {},
        {
            {u"https://untitled.example/", u"https://untitled.example/", kT + 1 * kSecond},
            {u"https://one.example/", u"One", kT + 2 * kSecond},
            {u"https://tie.example/b", u"Tie, higher id", kT + 3 * kSecond},
            {u"https://tie.example/a", u"Tie, higher id still", kT + 3 * kSecond},
        },
    },
    {
        // One row per URL, times in milliseconds; every profile folder.
        "FalkonRecordsOfEveryProfile",
        {},
        {},
        {
            {".config/falkon/profiles/default/browsedata.db",
             Browser::Falkon,
             {
                 {1, "https://falkon.example/", "Falkon", kT + 1'234'000},
                 {2, "https://no-title.example/", "no-title.example/", kT + 2 * kSecond},
             }},
            {".config/falkon/profiles/work/browsedata.db",
             Browser::Falkon,
             {{1, "https://work.example/", "Work", kT + 3 * kSecond}}},
        },
        {},
        {
            {u"https://falkon.example/", u"Falkon", kT + 1'234'000},
            {u"https://no-title.example/", u"no-title.example/", kT + 2 * kSecond},
            {u"https://work.example/", u"Work", kT + 3 * kSecond},
        },
    },
    {
        // One row per visit, in whole seconds. A URL is its latest visit that
        // was no redirect, with that visit's title; a URL reached only by
        // redirects is no record; visits in the same second keep row order.
        "QutebrowserLatestVisitPerUrl",
        {},
        {},
        {{".local/share/qutebrowser/history.sqlite",
          Browser::Qutebrowser,
          {
              {0, "about:blank", "", kT},
              {0, "https://twice.example/", "First title", kT + 1 * kSecond},
              {0, "https://redirect-source.example/", "Target's title", kT + 2 * kSecond, 1},
              {0, "https://target.example/", "Target's title", kT + 2 * kSecond},
              {0, "https://twice.example/", "Second title", kT + 5 * kSecond},
              {0, "https://twice.example/", "Redirected through later", kT + 6 * kSecond, 1},
              {0, "https://same-second.example/b", "B", kT + 7 * kSecond},
              {0, "https://same-second.example/a", "A", kT + 7 * kSecond},
          }}},
        {},
        {
            {u"about:blank", u"", kT},
            {u"https://target.example/", u"Target's title", kT + 2 * kSecond},
            {u"https://twice.example/", u"Second title", kT + 5 * kSecond},
            {u"https://same-second.example/b", u"B", kT + 7 * kSecond},
            {u"https://same-second.example/a", u"A", kT + 7 * kSecond},
        },
    },
    {
        // One record per entry, a redirect source included (it has no
        // title); an entry without a valid visit is none. Times are local
        // (in a zone half an hour off the hour here), in milliseconds.
        "KonquerorEntries",
        {{"TZ", "IST-5:30", true}},
        {},
        {{".local/share/konqueror/konq_history",
          Browser::Konqueror,
          {
              {0, "https://konqueror.example/%C3%A9", "Konqueror – é", kT + 1'500'000},
              {0, "https://redirect-source.example/", std::nullopt, kT + 1 * kSecond},
              {0, "https://no-visit.example/", "none", std::nullopt},
              {0, "https://earlier.example/", "Earlier", kT},
          }}},
        {},
        {
            {u"https://earlier.example/", u"Earlier", kT},
            {u"https://redirect-source.example/", u"", kT + 1 * kSecond},
            {u"https://konqueror.example/%C3%A9", u"Konqueror – é", kT + 1'500'000},
        },
    },
    {
        // One row per URI, in whole seconds, every row listed: one without a
        // title (luakit stores NULL until the page names one) has none; rows
        // of the same second follow their ids.
        "LuakitRows",
        {},
        {},
        {{".local/share/luakit/history.db",
          Browser::Luakit,
          {
              {1, "https://luakit.example/", "Luakit", kT + 2 * kSecond},
              {2, "https://untitled.example/", std::nullopt, kT + 1 * kSecond},
              {3, "https://same-second.example/b", "B", kT + 3 * kSecond},
              {4, "https://same-second.example/a", "A", kT + 3 * kSecond},
          }}},
        {},
        {
            {u"https://untitled.example/", u"", kT + 1 * kSecond},
            {u"https://luakit.example/", u"Luakit", kT + 2 * kSecond},
            {u"https://same-second.example/b", u"B", kT + 3 * kSecond},
            {u"https://same-second.example/a", u"A", kT + 3 * kSecond},
        },
    },
    {
        // One row per URL, in whole seconds, every row listed, rows of the
        // same second in rowid order (the table has no id).
        "AngelfishRows",
        {},
        {},
        {{".local/share/KDE/angelfish/angelfish.sqlite",
          Browser::Angelfish,
          {
              {7, "https://angelfish.example/", "Angelfish", kT + 2 * kSecond},
              {3, "https://untitled.example/", std::nullopt, kT + 1 * kSecond},
              {9, "https://same-second.example/b", "B", kT + 3 * kSecond},
              {8, "https://same-second.example/a", "A", kT + 3 * kSecond},
          }}},
        {},
        {
            {u"https://untitled.example/", u"", kT + 1 * kSecond},
            {u"https://angelfish.example/", u"Angelfish", kT + 2 * kSecond},
            {u"https://same-second.example/a", u"A", kT + 3 * kSecond},
            {u"https://same-second.example/b", u"B", kT + 3 * kSecond},
        },
    },
    {
        // One row per URL, whole seconds, rows of one second in rowid order;
        // a site taken off the New Tab page (history_hidden) is still in the
        // history view.
        "MorphRows",
        {},
        {},
        {{".local/share/morph-browser/history.sqlite",
          Browser::Morph,
          {
              {2, "https://morph.example/", "Morph", kT + 2 * kSecond},
              {5, "https://taken-off-new-tab.example/", "Hidden", kT + 1 * kSecond, 1},
              {9, "https://same-second.example/b", "B", kT + 3 * kSecond},
              {4, "https://same-second.example/a", "A", kT + 3 * kSecond},
          }}},
        {},
        {
            {u"https://taken-off-new-tab.example/", u"Hidden", kT + 1 * kSecond},
            {u"https://morph.example/", u"Morph", kT + 2 * kSecond},
            {u"https://same-second.example/a", u"A", kT + 3 * kSecond},
            {u"https://same-second.example/b", u"B", kT + 3 * kSecond},
        },
    },
    {
        // The default profile and the named ones; one visit each here.
        "OtterEveryProfile",
        {},
        {},
        {
            {".config/otter/browsingHistory.json",
             Browser::Otter,
             {{0, "https://otter.example/", "Otter", kT + 1 * kSecond}}},
            {".config/otter/profiles/work/browsingHistory.json",
             Browser::Otter,
             {{0, "https://work.example/", "", kT + 2 * kSecond}}},
        },
        {},
        {
            {u"https://otter.example/", u"Otter", kT + 1 * kSecond},
            {u"https://work.example/", u"", kT + 2 * kSecond},
        },
    },
    {
        // Every folder of ELinks: $ELINKS_CONFDIR's, ~/.elinks (up to 0.16)
        // and $XDG_CONFIG_HOME/elinks (0.17 on); a relative ELINKS_CONFDIR
        // counts as unset. Whole seconds; an entry without a title has none.
        "ElinksEveryFolder",
        {{"ELINKS_CONFDIR", "elinks-here"}},
        {},
        {
            {"elinks-here/globhist", Browser::Elinks, {{0, "https://confdir.example/", "Confdir", kT + 3 * kSecond}}},
            {".elinks/globhist", Browser::Elinks, {{0, "https://old.example/", std::nullopt, kT + 1 * kSecond}}},
            {".config/elinks/globhist", Browser::Elinks, {{0, "https://new.example/", "New", kT + 2 * kSecond}}},
        },
        {},
        {
            {u"https://old.example/", u"", kT + 1 * kSecond},
            {u"https://new.example/", u"New", kT + 2 * kSecond},
            {u"https://confdir.example/", u"Confdir", kT + 3 * kSecond},
        },
    },
    {
        // Both of NetSurf's folders; whole seconds; a row without a title
        // has none, and one never visited is no record.
        "NetsurfEveryFolder",
        {},
        {},
        {
            {".netsurf/URLs",
             Browser::Netsurf,
             {{0, "https://old.example/a", "", kT + 1 * kSecond}, {0, "https://none.example/", "Never", std::nullopt}}},
            {".config/netsurf/URLs", Browser::Netsurf, {{0, "http://new.example/", "New", kT + 2 * kSecond}}},
        },
        {},
        {
            {u"https://old.example/a", u"", kT + 1 * kSecond},
            {u"http://new.example/", u"New", kT + 2 * kSecond},
        },
    },
    {
        "ElinksRelativeConfdirIsUnset",
        {{"ELINKS_CONFDIR", "elinks-here", true}},
        {},
        {{".elinks/globhist", Browser::Elinks, {{0, "https://old.example/", "Old", kT}}}},
        {},
        {{u"https://old.example/", u"Old", kT}},
    },
    {
        // All at the same time, so that only the folder order decides: the
        // top folder of Opera before 102, then its profile folders, then its
        // extra profiles by their names (a file there is no profile).
        "OperaTopFolderThenProfileFoldersThenSideProfiles",
        {},
        {{".config/opera/_side_profiles/History", "not a profile"}},
        {
            {".config/opera/_side_profiles/3130_B/History",
             Browser::Chromium,
             {{1, "https://side-b.example/", "b", kT}}},
            {".config/opera/_side_profiles/3130_A/History",
             Browser::Chromium,
             {{1, "https://side-a.example/", "a", kT}}},
            {".config/opera/Profile 2/History", Browser::Chromium, {{1, "https://p2.example/", "2", kT}}},
            {".config/opera/Default/History", Browser::Chromium, {{1, "https://default.example/", "d", kT}}},
            {".config/opera/History", Browser::Chromium, {{1, "https://top.example/", "top", kT}}},
            {"snap/opera/current/.config/opera/Default/History",
             Browser::Chromium,
             {{1, "https://snap.example/", "snap", kT}}},
        },
        {},
        {
            {u"https://top.example/", u"top", kT},
            {u"https://default.example/", u"d", kT},
            {u"https://p2.example/", u"2", kT},
            {u"https://side-a.example/", u"a", kT},
            {u"https://side-b.example/", u"b", kT},
            {u"https://snap.example/", u"snap", kT},
        },
    },
    {
        // Every folder named with the web app prefix of the build, in the
        // order of their names; a folder of another build's web apps, or
        // with the bare prefix for a name, is none of them.
        "GnomeWebAppsEachFolderWithThePrefix",
        {},
        {{".local/share/org.gnome.Epiphany.WebApp_not-a-folder", "x"}},
        {
            {".local/share/org.gnome.Epiphany.WebApp_b2/ephy-history.db",
             Browser::GnomeWeb,
             {{1, "https://b2.example/", "b2", kT}}},
            {".local/share/org.gnome.Epiphany.WebApp_a1/ephy-history.db",
             Browser::GnomeWeb,
             {{1, "https://a1.example/", "a1", kT}}},
            {".local/share/org.gnome.Epiphany.WebApp_/ephy-history.db",
             Browser::GnomeWeb,
             {{1, "https://bare-prefix.example/", "", kT}}},
            {".local/share/org.gnome.Epiphany.Canary.WebApp_c/ephy-history.db",
             Browser::GnomeWeb,
             {{1, "https://other-build.example/", "", kT}}},
            {".var/app/org.gnome.Epiphany.Canary/data/org.gnome.Epiphany.Canary.WebApp_c/ephy-history.db",
             Browser::GnomeWeb,
             {{1, "https://canary.example/", "c", kT}}},
        },
        {},
        {
            {u"https://a1.example/", u"a1", kT},
            {u"https://b2.example/", u"b2", kT},
            {u"https://canary.example/", u"c", kT},
        },
    },
    {
        "HeliumRootFromHeliumConfigHome",
        {{"HELIUM_CONFIG_HOME", "helium-config"}, {"CHROME_CONFIG_HOME", "chrome-config"}},
        {},
        {
            {"helium-config/net.imput.helium/Default/History",
             Browser::Chromium,
             {{1, "https://helium.example/", "", kT}}},
            {"chrome-config/net.imput.helium/Default/History",
             Browser::Chromium,
             {{1, "https://not-read.example/", "", kT}}},
            {".config/net.imput.helium/Default/History", Browser::Chromium, {{1, "https://not-read.example/", "", kT}}},
        },
        {},
        {{u"https://helium.example/", u"", kT}},
    },
    {
        // Helium has a variable of its own, never CHROME_CONFIG_HOME: with
        // only that one set, Helium is still under XDG_CONFIG_HOME.
        "HeliumRootFromXdgConfigHomeWithOnlyChromeConfigHomeSet",
        {{"CHROME_CONFIG_HOME", "chrome-config"}},
        {},
        {
            {".config/net.imput.helium/Default/History", Browser::Chromium, {{1, "https://helium.example/", "", kT}}},
            {"chrome-config/net.imput.helium/Default/History",
             Browser::Chromium,
             {{1, "https://not-read.example/", "", kT}}},
        },
        {},
        {{u"https://helium.example/", u"", kT}},
    },
    {
        "DataHomeFromXdgDataHome",
        {{"XDG_DATA_HOME", "xdg-data"}},
        {},
        {
            {"xdg-data/qutebrowser/history.sqlite", Browser::Qutebrowser, {{0, "https://xdg.example/", "x", kT}}},
            {".local/share/qutebrowser/history.sqlite",
             Browser::Qutebrowser,
             {{0, "https://not-read.example/", "", kT}}},
        },
        {},
        {{u"https://xdg.example/", u"x", kT}},
    },
};

class UrlhistoryStores : public testing::TestWithParam<Scenario> {};

std::string ExpandHome(std::string text, const std::string& home) {
    for (std::size_t at; (at = text.find("$HOME")) != std::string::npos;) text.replace(at, 5, home);
    return text;
}

TEST_P(UrlhistoryStores, DeliversTheExpectedRecordsInOrder) {
    const Scenario& scenario = GetParam();
    fixture::ScratchHome scratch;
    for (const EnvVar& var : scenario.env)
        scratch.SetEnv(var.name, var.literal ? var.homeRelativeValue : scratch.InHome(var.homeRelativeValue));
    for (const TextFile& file : scenario.files)
        fixture::WriteFile(scratch.InHome(file.path), ExpandHome(file.text, scratch.Home()));
    for (const Store& store : scenario.stores)
        fixture::WriteStore(store.browser, scratch.InHome(store.path), store.rows);
    for (const Symlink& link : scenario.links) {
        const std::string path = scratch.InHome(link.path);
        fixture::MakeDirs(path.substr(0, path.rfind('/')));
        ASSERT_EQ(symlink(link.target.c_str(), path.c_str()), 0) << path;
    }

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.stderrLines, std::vector<std::string>{});

    std::vector<Record> expected;
    for (const Expected& e : scenario.expected) expected.push_back(Record{e.url, e.title, Ticks(e.lastVisit)});
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, expected);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, UrlhistoryStores, testing::ValuesIn(kScenarios), fixture::CaseName());

// Every root is read, not only the first that exists: one store in each,
// visited later the earlier its root comes in this list, so that the
// records arrive in the reverse of the list's order. The list is written out
// here, apart from the service's table, so that a wrong folder in the table
// shows; and it must name every root of the table.
TEST(UrlhistoryStoreRoots, EveryKnownRootIsRead) {
    struct Root {
        std::string path;  // relative to the home folder, with the default XDG folders
        Browser browser;
        const char* profile;  // the folder of the history file inside the root
    };
    const std::vector<Root> roots = {
        {".mozilla/firefox", Browser::Firefox, "native.default"},
        {".config/mozilla/firefox", Browser::Firefox, "xdg.default"},
        {"snap/firefox/common/.mozilla/firefox", Browser::Firefox, "snap.default"},
        {"snap/firefox/common/.config/mozilla/firefox", Browser::Firefox, "snap-xdg.default"},
        {".var/app/org.mozilla.firefox/.mozilla/firefox", Browser::Firefox, "flatpak.default"},
        {".var/app/org.mozilla.firefox/config/mozilla/firefox", Browser::Firefox, "flatpak-xdg.default"},
        {".librewolf", Browser::Firefox, "lw.default"},
        {".config/librewolf/librewolf", Browser::Firefox, "lw-xdg.default"},
        {".var/app/io.gitlab.librewolf-community/.librewolf", Browser::Firefox, "lw-flatpak.default"},
        {".var/app/io.gitlab.librewolf-community/config/librewolf/librewolf", Browser::Firefox, "lw-fx.default"},
        {".waterfox", Browser::Firefox, "wf.default"},
        {".var/app/net.waterfox.waterfox/.waterfox", Browser::Firefox, "wf-flatpak.default"},
        {".floorp", Browser::Firefox, "floorp.default"},
        {".config/floorp", Browser::Firefox, "floorp-xdg.default"},
        {".var/app/one.ablaze.floorp/.floorp", Browser::Firefox, "floorp-flatpak.default"},
        {".var/app/one.ablaze.floorp/config/floorp", Browser::Firefox, "floorp-fx.default"},
        {".zen", Browser::Firefox, "zen.default"},
        {".config/zen", Browser::Firefox, "zen-xdg.default"},
        {".var/app/app.zen_browser.zen/.zen", Browser::Firefox, "zen-flatpak.default"},
        {".var/app/app.zen_browser.zen/config/zen", Browser::Firefox, "zen-fx.default"},
        {".mozilla/seamonkey", Browser::Firefox, "sm.default"},
        {".moonchild productions/pale moon", Browser::Firefox, "pm.default"},
        {".mozilla/icecat", Browser::Firefox, "icecat.default"},
        {".moonchild productions/basilisk", Browser::Firefox, "bk.default"},
        {".cachy", Browser::Firefox, "cachy.default"},
        {".firedragon", Browser::Firefox, "fd.default"},
        {".midori", Browser::Firefox, "midori.default"},
        {".mullvad-browser/.mullvad/mullvadbrowser", Browser::Firefox, "mb.default"},
        {".mullvad/mullvadbrowser", Browser::Firefox, "mb-old.default"},
        {".var/app/net.mullvad.MullvadBrowser/.mullvad-browser/.mullvad/mullvadbrowser", Browser::Firefox,
         "mb-flatpak.default"},
        {".var/app/net.mullvad.MullvadBrowser/.mullvad/mullvadbrowser", Browser::Firefox, "mb-flatpak-old.default"},
        // A fixed profile: the root is the profile, with no profiles.ini.
        {".local/share/torbrowser/tbb/x86_64/tor-browser/Browser/TorBrowser/Data/Browser/profile.default",
         Browser::Firefox, ""},
        {".local/share/torbrowser/tbb/i686/tor-browser/Browser/TorBrowser/Data/Browser/profile.default",
         Browser::Firefox, ""},
        {".var/app/org.torproject.torbrowser-launcher/data/torbrowser/tbb/x86_64/tor-browser/Browser/TorBrowser/Data/"
         "Browser/profile.default",
         Browser::Firefox, ""},
        {".config/chromium", Browser::Chromium, "Default"},
        {".config/google-chrome", Browser::Chromium, "Default"},
        {".config/google-chrome-beta", Browser::Chromium, "Default"},
        {".config/google-chrome-unstable", Browser::Chromium, "Profile 1"},
        {".config/google-chrome-canary", Browser::Chromium, "Default"},
        {".config/BraveSoftware/Brave-Browser", Browser::Chromium, "Default"},
        {".config/BraveSoftware/Brave-Browser-Beta", Browser::Chromium, "Default"},
        {".config/BraveSoftware/Brave-Browser-Dev", Browser::Chromium, "Default"},
        {".config/BraveSoftware/Brave-Browser-Nightly", Browser::Chromium, "Default"},
        {".config/microsoft-edge", Browser::Chromium, "Default"},
        {".config/microsoft-edge-beta", Browser::Chromium, "Default"},
        {".config/microsoft-edge-dev", Browser::Chromium, "Default"},
        {".config/vivaldi", Browser::Chromium, "Default"},
        {".config/vivaldi-snapshot", Browser::Chromium, "Default"},
        {".config/opera", Browser::Chromium, ""},  // History in the top folder
        {".config/opera-beta", Browser::Chromium, ""},
        {".config/opera-developer", Browser::Chromium, ""},
        {".config/yandex-browser", Browser::Chromium, "Default"},
        {".config/yandex-browser-beta", Browser::Chromium, "Default"},
        {".config/thorium", Browser::Chromium, "Default"},
        {".config/net.imput.helium", Browser::Chromium, "Default"},
        {".config/net.imput.helium.dev", Browser::Chromium, "Default"},
        {".config/slimjet", Browser::Chromium, "Default"},
        {".config/iridium", Browser::Chromium, "Profile 2"},
        {"snap/chromium/common/chromium", Browser::Chromium, "Default"},
        {"snap/brave/current/.config/BraveSoftware/Brave-Browser", Browser::Chromium, "Default"},
        {"snap/brave/current/.config/BraveSoftware/Brave-Browser-Beta", Browser::Chromium, "Default"},
        {"snap/brave/current/.config/BraveSoftware/Brave-Browser-Dev", Browser::Chromium, "Default"},
        {"snap/brave/current/.config/BraveSoftware/Brave-Browser-Nightly", Browser::Chromium, "Default"},
        {"snap/vivaldi/current/.config/vivaldi", Browser::Chromium, "Default"},
        {"snap/opera/current/.config/opera", Browser::Chromium, "Default"},
        {"snap/opera-beta/current/.config/opera-beta", Browser::Chromium, ""},
        {"snap/opera-developer/current/.config/opera-developer", Browser::Chromium, "Profile 3"},
        {".var/app/org.chromium.Chromium/config/chromium", Browser::Chromium, "Default"},
        {".var/app/io.github.ungoogled_software.ungoogled_chromium/config/chromium", Browser::Chromium, "Default"},
        {".var/app/com.google.Chrome/config/google-chrome", Browser::Chromium, "Default"},
        {".var/app/com.google.ChromeDev/config/google-chrome-unstable", Browser::Chromium, "Default"},
        {".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser", Browser::Chromium, "Default"},
        {".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser-Beta", Browser::Chromium, "Default"},
        {".var/app/com.microsoft.Edge/config/microsoft-edge", Browser::Chromium, "Default"},
        {".var/app/com.microsoft.Edge/config/microsoft-edge-beta", Browser::Chromium, "Default"},
        {".var/app/com.microsoft.EdgeDev/config/microsoft-edge-dev", Browser::Chromium, "Default"},
        {".var/app/com.vivaldi.Vivaldi/config/vivaldi", Browser::Chromium, "Default"},
        {".var/app/com.opera.Opera/config/opera", Browser::Chromium, ""},
        {".local/share/epiphany", Browser::GnomeWeb, ""},
        {".var/app/org.gnome.Epiphany/data/epiphany", Browser::GnomeWeb, ""},
        {".var/app/org.gnome.Epiphany.Canary/data/epiphany", Browser::GnomeWeb, ""},
        {".var/app/org.gnome.Epiphany.Devel/data/epiphany", Browser::GnomeWeb, ""},
        // A web app's folder is the name up to the '*' and an id of the app's.
        {".local/share/org.gnome.Epiphany.WebApp_*", Browser::GnomeWeb, ""},
        {".var/app/org.gnome.Epiphany/data/org.gnome.Epiphany.WebApp_*", Browser::GnomeWeb, ""},
        {".var/app/org.gnome.Epiphany.Canary/data/org.gnome.Epiphany.Canary.WebApp_*", Browser::GnomeWeb, ""},
        {".var/app/org.gnome.Epiphany.Devel/data/org.gnome.Epiphany.Devel.WebApp_*", Browser::GnomeWeb, ""},
        {".config/falkon", Browser::Falkon, "profiles/default"},
        {".var/app/org.kde.falkon/config/falkon", Browser::Falkon, "profiles/default"},
        {".local/share/qutebrowser", Browser::Qutebrowser, ""},
        {".var/app/org.qutebrowser.qutebrowser/data/qutebrowser", Browser::Qutebrowser, ""},
        {".local/share/konqueror", Browser::Konqueror, ""},
        {".var/app/org.kde.konqueror/data/konqueror", Browser::Konqueror, ""},
        {".local/share/luakit", Browser::Luakit, ""},
        {".local/share/KDE/angelfish", Browser::Angelfish, ""},
        {".var/app/org.kde.angelfish/data/KDE/angelfish", Browser::Angelfish, ""},
        {"elinks-confdir", Browser::Elinks, ""},  // $ELINKS_CONFDIR, set below
        {".elinks", Browser::Elinks, ""},
        {".config/elinks", Browser::Elinks, ""},
        {".netsurf", Browser::Netsurf, ""},
        {".config/netsurf", Browser::Netsurf, ""},
        {".local/share/morph-browser", Browser::Morph, ""},
        {".config/otter", Browser::Otter, ""},
    };
    ASSERT_EQ(roots.size(), urlhistory::KnownStoreRoots().size()) << "a root of the service is missing here";

    const auto fileName = [](Browser browser) {
        switch (browser) {
            case Browser::Firefox:
            case Browser::Firefox3: return "/places.sqlite";
            case Browser::Chromium: return "/History";
            case Browser::GnomeWeb: return "/ephy-history.db";
            case Browser::Falkon: return "/browsedata.db";
            case Browser::Qutebrowser: return "/history.sqlite";
            case Browser::Konqueror: return "/konq_history";
            case Browser::Luakit: return "/history.db";
            case Browser::Angelfish: return "/angelfish.sqlite";
            case Browser::Elinks: return "/globhist";
            case Browser::Netsurf: return "/URLs";
            case Browser::Morph: return "/history.sqlite";
            case Browser::Otter: return "/browsingHistory.json";
        }
        return "";
    };
    fixture::ScratchHome scratch;
    scratch.SetEnv("ELINKS_CONFDIR", scratch.InHome("elinks-confdir"));
    std::vector<Record> expected;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const Root& root = roots[i];
        std::string folder = root.profile[0] != '\0' ? root.path + "/" + root.profile : root.path;
        if (folder.back() == '*') folder.replace(folder.size() - 1, 1, "9f2c1e");
        if (root.browser == Browser::Firefox && root.profile[0] != '\0')
            fixture::WriteFile(scratch.InHome(root.path + "/profiles.ini"), ProfilesIni("p", root.profile));
        const std::string url = "https://example.org/" + root.path;
        const fixture::UnixMicros visited = kT + static_cast<fixture::UnixMicros>(roots.size() - i) * kSecond;
        fixture::WriteStore(root.browser, scratch.InHome(folder + fileName(root.browser)),
                            {{1, url, root.path, visited}});
        expected.insert(expected.begin(),
                        Record{fixture::AsciiToUtf16(url), fixture::AsciiToUtf16(root.path), Ticks(visited)});
    }

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, expected);
}

// The stores are looked for when EnumUrls is called, not when the service is
// created, and a known instant comes out as the FILETIME of that instant.
TEST(UrlhistoryStoreRoots, StoresAreFoundAtEnumUrlsTime) {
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

// A time that is no number (not written by the browser) sorts after every
// number, as SQLite orders it, and keeps the time of the record before it, so
// that the merge stays in order. Checked for a store read through SQLite's
// order (Firefox) and one sorted in memory (Chromium).
TEST(UrlhistoryStoreRoots, ATimeThatIsNoNumberComesLast) {
    fixture::ScratchHome scratch;
    fixture::WriteFile(scratch.InHome(".mozilla/firefox/profiles.ini"), ProfilesIni("p", "p.default"));
    const std::vector<Row> rows = {
        {1, "https://one.example/", "1", kT + 1 * kSecond},
        {2, "https://text-time.example/", "2", kT + 2 * kSecond},
        {3, "https://three.example/", "3", kT + 3 * kSecond},
    };
    const std::string firefox = scratch.InHome(".mozilla/firefox/p.default/places.sqlite");
    const std::string chromium = scratch.InHome(".config/chromium/Default/History");
    fixture::WriteStore(Browser::Firefox, firefox, rows);
    fixture::WriteStore(Browser::Chromium, chromium, rows);
    fixture::ExecSql(firefox, "UPDATE moz_places SET last_visit_date = 'soon' WHERE id = 2");
    fixture::ExecSql(chromium, "UPDATE visits SET visit_time = 'soon' WHERE url = 2");

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, (std::vector<Record>{
                                  {u"https://one.example/", u"1", Ticks(kT + 1 * kSecond)},
                                  {u"https://one.example/", u"1", Ticks(kT + 1 * kSecond)},
                                  // Firefox's two at that time, then Chromium's.
                                  {u"https://three.example/", u"3", Ticks(kT + 3 * kSecond)},
                                  {u"https://text-time.example/", u"2", Ticks(kT + 3 * kSecond)},
                                  {u"https://three.example/", u"3", Ticks(kT + 3 * kSecond)},
                                  {u"https://text-time.example/", u"2", Ticks(kT + 3 * kSecond)},
                              }));
}

// A history file written by the real Konqueror 22.12 (see data/
// konq_history.txt): its local times are read in the user's time zone, so
// the same file gives other instants in another zone.
TEST(UrlhistoryStoreRoots, KonquerorsOwnFileIsReadInTheUsersTimeZone) {
    struct Zone {
        const char* tz;
        std::int64_t hoursAheadOfUtc;  // in December
    };
    // As rules rather than names, so that no time zone database is needed.
    for (const Zone zone :
         {Zone{"CET-1CEST,M3.5.0,M10.5.0/3", 1}, Zone{"UTC0", 0}, Zone{"EST5EDT,M3.2.0,M11.1.0", -5}}) {
        fixture::ScratchHome scratch;
        scratch.SetEnv("TZ", zone.tz);
        fixture::WriteFile(scratch.InHome(".local/share/konqueror/konq_history"),
                           fixture::ReadFile(std::string(URLHISTORY_TEST_DATA_DIR) + "/data/konq_history"));
        // The instants in Berlin, where the file was written, in ms since 1970.
        const auto at = [&](std::int64_t berlinMs) {
            return Ticks((berlinMs + (1 - zone.hoursAheadOfUtc) * 3'600'000) * 1000);
        };
        const std::u16string base = u"http://127.0.0.1:18081";
        EXPECT_EQ(fixture::EnumerateHistory().records,
                  (std::vector<Record>{
                      {base + u"/non-ascii", u"Čeština, 日本語 and 🎉 — a non-ASCII title", at(1797926759243)},
                      {base + u"/no-title", u"127.0.0.1:18081/no-title", at(1797926763322)},
                      {base + u"/redirect", u"", at(1797926771605)},
                      {base + u"/target", u"Redirect target", at(1797926771683)},
                      {base + u"/emoji", u"🎉🚀", at(1797926775815)},
                      {base + u"/twice", u"Visited twice", at(1797926779965)},
                  }))
            << zone.tz;
    }
}
