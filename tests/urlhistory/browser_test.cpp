// The service against databases written by the real browsers: Debian's
// chromium and firefox-esr visit the test pages served on 127.0.0.1, and the
// service must deliver exactly those visits with their titles, after the
// browser has quit and while it is still running and holds its lock, and
// exactly the rows of each browser's own view of its history.
#include "real_browser_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using fixture::Record;
using namespace std::chrono_literals;
namespace page = fixture::page;

// What each stores of the visit sequence.

// An empty or missing title is stored as ''. A redirect's source is a URL
// of its own, not hidden, but its visit starts a redirect chain without
// ending it, and chrome://history does not list it.
const std::vector<fixture::ExpectedRecord>& ChromiumRecords() {
    static const std::vector<fixture::ExpectedRecord> records =
        fixture::RecordsOfTheVisits([](const std::string& path) -> std::optional<std::u16string> {
            if (path == page::kRedirect) return std::nullopt;
            return fixture::DeclaredTitle(path);
        });
    return records;
}

// An empty or missing title is stored as NULL; a redirect's source is a
// hidden place, which the service leaves out.
const std::vector<fixture::ExpectedRecord>& FirefoxRecords() {
    static const std::vector<fixture::ExpectedRecord> records =
        fixture::RecordsOfTheVisits([](const std::string& path) -> std::optional<std::u16string> {
            if (path == page::kRedirect) return std::nullopt;
            return fixture::DeclaredTitle(path);
        });
    return records;
}

// ---- Chromium ---------------------------------------------------------------

class UrlhistoryChromium : public fixture::RealBrowserTest {
protected:
    std::string UserDataDir() const { return m_scratch.InHome(".config/chromium"); }
    std::string History() const { return UserDataDir() + "/Default/History"; }
};

TEST_F(UrlhistoryChromium, VisitsAreDeliveredAfterACleanExit) {
    const std::string chromium = Require("chromium", "chromium");
    ASSERT_FALSE(chromium.empty());
    // One page per run: --dump-dom loads the page and quits cleanly.
    for (const std::string& url : VisitUrls()) {
        std::vector<std::string> command = fixture::ChromiumCommand(chromium, UserDataDir());
        command.push_back("--dump-dom");
        command.push_back(url);
        fixture::ChildProcess browser(command, fixture::BrowserEnvironment(m_scratch),
                                      m_scratch.Root() + "/chromium.log");
        EXPECT_EQ(browser.Wait(60s), std::optional<int>(0)) << url << "; see " << m_scratch.Root() << "/chromium.log";
    }
    ASSERT_FALSE(fixture::HeldUnderExclusiveLock(History()));

    ExpectDelivered(ChromiumRecords());  // visited one after the other
}

TEST_F(UrlhistoryChromium, VisitsAreDeliveredWhileItRunsAndHoldsItsLock) {
    const std::string chromium = Require("chromium", "chromium");
    ASSERT_FALSE(chromium.empty());
    fixture::RunningChromium browser(chromium, m_scratch, UserDataDir());
    for (const std::string& url : VisitUrls()) ASSERT_TRUE(browser.Open(url)) << url;

    // Chromium commits its history about ten seconds after a change.
    const std::vector<Record> records = AwaitWhileLocked(History(), Records(ChromiumRecords()), 60s);
    EXPECT_EQ(Sorted(WithoutTimes(records)), Sorted(Records(ChromiumRecords())));
    EXPECT_TRUE(browser.Close()) << "Chromium did not quit when asked";
}

// What chrome://history lists is what the service delivers: pages reached
// through redirects of every kind, frames, error answers, a reload, a state
// pushed by the page and a fragment, visited in a running Chromium; its own
// history page read over DevTools before a clean quit gives each URL it
// lists with the time of the latest visit it lists. Firefox's History
// sidebar is held to the same pages (its test is below).
namespace history_page {

std::string Html(const std::string& title, const std::string& body = "") {
    return "<!doctype html><meta charset=utf-8><title>" + title + "</title><body>" + body + "</body>";
}

// The pages of the test, on a server of its own.
fixture::LoopbackHttpServer Server() {
    using fixture::HttpAnswer;
    std::map<std::string, std::string> pages = {
        {"/visited-twice", Html("Visited twice")},
        {"/landing-301", Html("Where the 301 lands")},
        {"/landing-302", Html("Where the 302 lands")},
        {"/chain-end", Html("Where the chain ends")},
        {"/meta-refresh", Html("Refreshing", "<meta http-equiv=refresh content='0;url=/refreshed'>")},
        {"/refreshed", Html("Refreshed")},
        {"/framed", Html("A page with a frame", "<iframe src=/frame-inner></iframe>")},
        {"/frame-inner", Html("The frame",
                              "<a id=l href=/frame-link>on</a><script>onload = function () {"
                              " document.getElementById('l').click(); };</script>")},
        {"/frame-link", Html("Followed in the frame")},
        {"/reloaded", Html("Reloaded",
                           "<script>if (!sessionStorage.getItem('r')) {"
                           " sessionStorage.setItem('r', '1'); location.reload(); }</script>")},
        {"/pushing", Html("Pushing a state", "<script>history.pushState({}, '', '/pushed-state');</script>")},
        {"/with-fragment", Html("With a fragment",
                                "<p id=part>part</p><script>setTimeout(function () {"
                                " location.hash = 'part'; }, 200);</script>")},
        {"/script-replace", Html("Replaced by script", "<script>location.replace('/script-replaced');</script>")},
        {"/script-replaced", Html("Where the replace lands")},
        {"/script-assign", Html("Left by script", "<script>location.href = '/script-assigned';</script>")},
        {"/script-assigned", Html("Where the assignment lands")},
        {"/downloading", Html("Starting a download",
                              "<script>onload = function () { setTimeout(function () {"
                              " location.href = '/download'; }, 200); };</script>")},
    };
    std::map<std::string, HttpAnswer> answers = {
        {"/moved-permanently", {301, "/landing-301", ""}},
        {"/found", {302, "/landing-302", ""}},
        {"/chain-1", {302, "/chain-2", ""}},
        {"/chain-2", {307, "/chain-3", ""}},
        {"/chain-3", {301, "/chain-end", ""}},
        {"/forbidden", {403, "", Html("Forbidden here")}},
        {"/missing", {404, "", Html("Not here")}},
        {"/broken", {500, "", Html("Broken here")}},
        {"/download", {200, "", "downloaded bytes\n", "Content-Disposition: attachment; filename=download.txt\r\n"}},
    };
    return fixture::LoopbackHttpServer(std::move(pages), {}, std::move(answers));
}

const std::vector<std::string> kVisits = {
    "/visited-twice", "/moved-permanently", "/found",         "/chain-1", "/meta-refresh",
    "/framed",        "/forbidden",         "/missing",       "/broken",  "/reloaded",
    "/pushing",       "/with-fragment",     "/visited-twice",
};

// Firefox besides visits pages that script sends on and one that starts a
// download, before the last visit.
std::vector<std::string> FirefoxVisits() {
    std::vector<std::string> visits = kVisits;
    visits.insert(visits.end() - 1, {"/script-replace", "/script-assign", "/downloading"});
    return visits;
}

// The page's rows by URL, with the latest time they list, in microseconds
// since 1970; "waiting" until the page has its data. A row groups the
// similar visits of a day (same host and title) under its latest URL and
// lists the times of each of their URLs in allTimestamps, so every URL of a
// row is listed. Those times are read in whichever unit they come (seen:
// milliseconds since 1970, as the row's own time).
const char kReadRows[] =
    "(function () {"
    " var app = document.querySelector('history-app');"
    " var list = app && app.shadowRoot && app.shadowRoot.querySelector('history-list');"
    " var data = list && list.historyData_;"
    " if (!data || data.length === 0) return 'waiting';"
    " var latest = {};"
    " function listed(url, micros) { latest[url] = Math.max(latest[url] || 0, micros); }"
    " data.forEach(function (item) {"
    "  listed(item.url, Math.round(item.time * 1000));"
    "  var all = item.allTimestamps || {};"
    "  Object.keys(all).forEach(function (url) {"
    "   [].concat(all[url]).forEach(function (t) { t = Number(t);"
    "    listed(url, Math.round(t > 1e16 ? t - 11644473600000000 : t > 1e14 ? t : t * 1000)); }); }); });"
    " return 'ready' + Object.keys(latest).map(function (url) {"
    " return ' ' + encodeURIComponent(url) + ' ' + latest[url]; }).join('');"
    "})()";

// The rows of the page's answer, URL to microseconds since 1970.
std::map<std::string, std::int64_t> Rows(const std::string& answer) {
    std::map<std::string, std::int64_t> rows;
    std::istringstream words(answer.substr(std::string("ready").size()));
    std::string url;
    std::int64_t micros = 0;
    while (words >> url >> micros) rows[fixture::PercentDecoded(url)] = micros;
    return rows;
}

}  // namespace history_page

TEST_F(UrlhistoryChromium, RecordsAreTheRowsOfItsOwnHistoryPage) {
    const std::string chromium = Require("chromium", "chromium");
    ASSERT_FALSE(chromium.empty());
    fixture::LoopbackHttpServer server = history_page::Server();
    std::map<std::string, std::int64_t> page;
    {
        fixture::RunningChromium browser(chromium, m_scratch, UserDataDir());
        for (const std::string& path : history_page::kVisits) {
            ASSERT_TRUE(browser.Open(server.Url(path))) << path;
            std::this_thread::sleep_for(1500ms);  // its redirects, frame and scripts run
        }
        const std::string historyTab = browser.OpenTab("chrome://history");
        ASSERT_FALSE(historyTab.empty());
        // The page has its rows once two readings a second apart agree.
        std::string previous;
        for (int attempt = 0; attempt < 60; ++attempt) {
            std::this_thread::sleep_for(1000ms);
            const std::string answer = browser.EvaluateString(historyTab, history_page::kReadRows).value_or("");
            if (answer.rfind("ready", 0) == 0 && answer == previous) break;
            previous = answer;
        }
        page = history_page::Rows(previous);
        EXPECT_TRUE(browser.Close()) << "Chromium did not quit when asked";
    }
    // What this Chromium lists and leaves out, so that an empty or
    // unreadable page cannot pass.
    for (const char* listed : {"/visited-twice", "/landing-301", "/landing-302", "/chain-end", "/refreshed"})
        EXPECT_TRUE(page.count(server.Url(listed))) << listed << " is not on chrome://history";
    for (const char* left : {"/moved-permanently", "/found", "/chain-1", "/chain-2", "/missing", "/frame-inner"})
        EXPECT_FALSE(page.count(server.Url(left))) << left << " is on chrome://history";

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    std::map<std::string, std::int64_t> delivered;
    for (const Record& record : result.records)
        delivered[fixture::Utf8(record.url)] =
            static_cast<std::int64_t>(record.lastVisited / 10) - fixture::kMicrosFrom1601To1970;
    EXPECT_EQ(delivered, page);
}

// ---- Firefox ----------------------------------------------------------------

namespace history_page {

// The rows of the History sidebar by last visit, as the sidebar asks for
// them: the history's URIs, hidden ones left out, newest first; each with
// its time, microseconds since 1970. "ready" and the rows, URL and time.
const char kReadSidebar[] =
    "const { PlacesUtils } = ChromeUtils.importESModule('resource://gre/modules/PlacesUtils.sys.mjs');"
    " const history = PlacesUtils.history;"
    " const options = history.getNewQueryOptions();"
    " options.resultType = options.RESULTS_AS_URI;"
    " options.sortingMode = options.SORT_BY_DATE_DESCENDING;"
    " options.includeHidden = false;"
    " const root = history.executeQuery(history.getNewQuery(), options).root;"
    " root.containerOpen = true;"
    " const rows = [];"
    " for (let i = 0; i < root.childCount; ++i) {"
    "  const node = root.getChild(i); rows.push(' ' + encodeURIComponent(node.uri) + ' ' + node.time); }"
    " root.containerOpen = false;"
    " return 'ready' + rows.join('');";

}  // namespace history_page

class UrlhistoryFirefox : public fixture::RealBrowserTest {
protected:
    // A profile that Firefox itself enters into profiles.ini, with the
    // offline prefs as its user.js.
    std::string CreateProfile(const std::string& firefox) {
        const std::string dir = m_scratch.InHome(".config/mozilla/firefox/velmora.test");
        fixture::ChildProcess create({firefox, "--headless", "-CreateProfile", "velmora " + dir},
                                     fixture::BrowserEnvironment(m_scratch), m_scratch.Root() + "/firefox.log");
        EXPECT_EQ(create.Wait(60s), std::optional<int>(0));
        fixture::WriteFile(dir + "/user.js", fixture::FirefoxOfflinePrefs());
        return dir;
    }
};

TEST_F(UrlhistoryFirefox, VisitsAreDeliveredAfterACleanExit) {
    const std::string firefox = Require("firefox-esr", "firefox-esr");
    ASSERT_FALSE(firefox.empty());
    const std::string profile = CreateProfile(firefox);
    // One page per run: --screenshot loads the page and quits cleanly.
    for (const std::string& url : VisitUrls()) {
        fixture::ChildProcess browser({firefox, "--headless", "--no-remote", "--profile", profile, "--screenshot",
                                       m_scratch.Root() + "/screenshot.png", url},
                                      fixture::BrowserEnvironment(m_scratch), m_scratch.Root() + "/firefox.log");
        EXPECT_EQ(browser.Wait(90s), std::optional<int>(0)) << url << "; see " << m_scratch.Root() << "/firefox.log";
    }
    ASSERT_FALSE(fixture::HeldUnderExclusiveLock(profile + "/places.sqlite"));

    ExpectDelivered(FirefoxRecords());
}

// What Firefox's History sidebar lists (by last visited) is what the service
// delivers: the pages of chrome://history's test, and pages left by script
// and a download, visited in a running Firefox; the sidebar's rows, read
// over Marionette before a clean quit, give each URL with its time.
TEST_F(UrlhistoryFirefox, RecordsAreTheRowsOfItsHistorySidebar) {
    const std::string firefox = Require("firefox-esr", "firefox-esr");
    ASSERT_FALSE(firefox.empty());
    const std::string profile = CreateProfile(firefox);
    // A download goes to a folder of the scratch home, without a question.
    fixture::WriteFile(profile + "/user.js",
                       fixture::FirefoxOfflinePrefs() +
                           "user_pref(\"browser.download.folderList\", 2);\n"
                           "user_pref(\"browser.download.useDownloadDir\", true);\n"
                           "user_pref(\"browser.download.always_ask_before_handling_new_types\", false);\n"
                           "user_pref(\"browser.download.dir\", \"" +
                           m_scratch.InHome("Downloads") + "\");\n");
    fixture::LoopbackHttpServer server = history_page::Server();
    std::map<std::string, std::int64_t> sidebar;
    {
        fixture::RunningFirefox browser(firefox, m_scratch, profile);
        ASSERT_TRUE(browser.Ready()) << "no Marionette session; see " << m_scratch.Root() << "/firefox.log";
        for (const std::string& path : history_page::FirefoxVisits()) {
            EXPECT_TRUE(browser.Navigate(server.Url(path))) << path;
            std::this_thread::sleep_for(1500ms);  // its redirects, frame and scripts run
        }
        // The sidebar has its rows once two readings a second apart agree.
        std::string previous;
        for (int attempt = 0; attempt < 30; ++attempt) {
            const std::string answer = browser.ChromeScriptString(history_page::kReadSidebar).value_or("");
            if (answer.rfind("ready", 0) == 0 && answer == previous) break;
            previous = answer;
            std::this_thread::sleep_for(1000ms);
        }
        sidebar = history_page::Rows(previous);
        EXPECT_TRUE(browser.Quit()) << "Firefox did not quit when asked";
    }
    ASSERT_FALSE(fixture::HeldUnderExclusiveLock(profile + "/places.sqlite"));
    // What this Firefox lists and leaves out (redirect sources, frames and
    // links followed in them are hidden), so that an empty or unreadable
    // sidebar cannot pass.
    for (const char* listed : {"/visited-twice", "/landing-301", "/landing-302", "/chain-end", "/script-replaced"})
        EXPECT_TRUE(sidebar.count(server.Url(listed))) << listed << " is not in the History sidebar";
    for (const char* left : {"/moved-permanently", "/found", "/chain-1", "/chain-2", "/frame-inner", "/frame-link"})
        EXPECT_FALSE(sidebar.count(server.Url(left))) << left << " is in the History sidebar";

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
    std::map<std::string, std::int64_t> delivered;
    for (const Record& record : result.records)
        delivered[fixture::Utf8(record.url)] =
            static_cast<std::int64_t>(record.lastVisited / 10) - fixture::kMicrosFrom1601To1970;
    EXPECT_EQ(delivered, sidebar);
}

TEST_F(UrlhistoryFirefox, VisitsInItsWriteAheadLogAreDeliveredWhileItRuns) {
    const std::string firefox = Require("firefox-esr", "firefox-esr");
    ASSERT_FALSE(firefox.empty());
    const std::string profile = CreateProfile(firefox);
    std::vector<std::string> command = {firefox, "--headless", "--no-remote", "--profile", profile};
    for (const std::string& url : VisitUrls()) command.push_back(url);  // one tab each
    fixture::ChildProcess browser(command, fixture::BrowserEnvironment(m_scratch), m_scratch.Root() + "/firefox.log");

    const std::vector<Record> records = AwaitWhileLocked(profile + "/places.sqlite", Records(FirefoxRecords()), 60s);
    EXPECT_EQ(Sorted(WithoutTimes(records)), Sorted(Records(FirefoxRecords())));
    struct stat log = {};
    EXPECT_EQ(stat((profile + "/places.sqlite-wal").c_str(), &log), 0);
    EXPECT_GT(log.st_size, 0);

    // Headless Firefox ignores SIGINT; its history is no longer needed, so
    // SIGTERM ends it (and the destructor kills it if even that fails).
    browser.Signal(SIGTERM);
    EXPECT_TRUE(browser.Wait(30s).has_value());
}

}  // namespace
