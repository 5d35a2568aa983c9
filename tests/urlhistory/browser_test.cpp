// The service against databases written by the real browsers: Debian's
// chromium and firefox-esr visit pages served on 127.0.0.1, and the service
// must deliver exactly those visits with their titles, after the browser has
// quit and while it is still running and holds its lock.
#include "browser_processes.h"
#include "history_fixture.h"
#include "loopback_http_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

using fixture::Record;
using namespace std::chrono_literals;

std::string Page(const std::string& headContent) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + headContent + "</head><body>Velmora test page</body></html>";
}

std::string LongTitle() {
    std::string title = "A long title:";
    for (int i = 0; title.size() < 2000; ++i) title += " word" + std::to_string(i);
    return title;
}

struct TestPage {
    std::string path;
    std::string head;           // what the page's head says about its title
    std::u16string storedTitle; // what the service must deliver
};

std::u16string Utf16(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

const std::vector<TestPage>& TestPages() {
    static const std::vector<TestPage> pages = {
        {"/non-ascii", "<title>Čeština, 日本語 and 🎉 — a non-ASCII title</title>",
         u"Čeština, 日本語 and 🎉 — a non-ASCII title"},
        {"/empty-title", "<title></title>", u""},
        {"/no-title", "", u""},
        {"/long-title", "<title>" + LongTitle() + "</title>", Utf16(LongTitle())},
    };
    return pages;
}

ULONGLONG FileTimeNow() {
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::microseconds>(since1970).count() +
                                  fixture::kMicrosFrom1601To1970) *
           10;
}

// A scratch home, the pages on a loopback server, and what they should give.
class RealBrowserTest : public testing::Test {
protected:
    RealBrowserTest() : m_server(Pages()), m_started(FileTimeNow() - 10'000'000) {}

    static std::map<std::string, std::string> Pages() {
        std::map<std::string, std::string> pages;
        for (const TestPage& page : TestPages()) pages[page.path] = Page(page.head);
        return pages;
    }

    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const TestPage& page : TestPages()) urls.push_back(m_server.Url(page.path));
        return urls;
    }

    // The expected records, without their times, in page order.
    std::vector<Record> Expected() const {
        std::vector<Record> records;
        for (const TestPage& page : TestPages()) records.push_back({Utf16(m_server.Url(page.path)), page.storedTitle, 0});
        return records;
    }

    // Checks the times (ascending, within the test's run) and returns the
    // records without them.
    std::vector<Record> WithoutTimes(const std::vector<Record>& records) const {
        std::vector<Record> stripped;
        const ULONGLONG now = FileTimeNow() + 10'000'000;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_GE(records[i].lastVisited, m_started) << records[i];
            EXPECT_LE(records[i].lastVisited, now) << records[i];
            if (i > 0) {
                EXPECT_LE(records[i - 1].lastVisited, records[i].lastVisited);
            }
            stripped.push_back({records[i].url, records[i].title, 0});
        }
        return stripped;
    }

    static std::vector<Record> Sorted(std::vector<Record> records) {
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.url < b.url; });
        return records;
    }

    // Enumerates until the records are the expected ones (in any order) or
    // the time is up, and checks that the database was locked throughout.
    std::vector<Record> AwaitWhileLocked(const std::string& database, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::vector<Record> records;
        for (;;) {
            const bool lockedBefore = fixture::HeldUnderExclusiveLock(database);
            fixture::StderrCapture ignored;  // a copy may be torn while the browser writes
            records = fixture::EnumerateHistory().records;
            const bool lockedAfter = fixture::HeldUnderExclusiveLock(database);
            if (lockedBefore && lockedAfter && Sorted(WithoutTimesQuietly(records)) == Sorted(Expected())) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the running browser's visits did not arrive, or its database was not locked ("
                              << lockedBefore << lockedAfter << ")";
                break;
            }
            std::this_thread::sleep_for(500ms);
        }
        return records;
    }

    static std::vector<Record> WithoutTimesQuietly(const std::vector<Record>& records) {
        std::vector<Record> stripped;
        for (const Record& r : records) stripped.push_back({r.url, r.title, 0});
        return stripped;
    }

    static std::string Require(const std::string& program, const std::string& package) {
        const std::string path = fixture::FindProgram(program);
        if (path.empty())
            ADD_FAILURE() << program << " is not installed: the browser tests need Debian's " << package
                          << " package (apt-get install " << package << ")";
        return path;
    }

    fixture::ScratchHome m_scratch;
    fixture::LoopbackHttpServer m_server;
    ULONGLONG m_started;
};

// ---- Chromium ---------------------------------------------------------------

class ChromiumTest : public RealBrowserTest {
protected:
    std::string UserDataDir() const { return m_scratch.InHome(".config/chromium"); }
    std::string History() const { return UserDataDir() + "/Default/History"; }
};

TEST_F(ChromiumTest, VisitsAreDeliveredAfterACleanExit) {
    const std::string chromium = Require("chromium", "chromium");
    ASSERT_FALSE(chromium.empty());
    // One page per run: --dump-dom loads the page and quits cleanly.
    for (const std::string& url : Urls()) {
        std::vector<std::string> command = fixture::ChromiumCommand(chromium, UserDataDir());
        command.push_back("--dump-dom");
        command.push_back(url);
        fixture::ChildProcess browser(command, fixture::BrowserEnvironment(m_scratch), m_scratch.Root() + "/chromium.log");
        EXPECT_EQ(browser.Wait(60s), std::optional<int>(0)) << url << "; see " << m_scratch.Root() << "/chromium.log";
    }
    ASSERT_FALSE(fixture::HeldUnderExclusiveLock(History()));

    fixture::StderrCapture stderrCapture;
    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(WithoutTimes(result.records), Expected());  // visited one after the other
    EXPECT_EQ(stderrCapture.Lines(), std::vector<std::string>{});
}

TEST_F(ChromiumTest, VisitsAreDeliveredWhileItRunsAndHoldsItsLock) {
    const std::string chromium = Require("chromium", "chromium");
    ASSERT_FALSE(chromium.empty());
    fixture::RunningChromium browser(chromium, m_scratch, UserDataDir());
    for (const std::string& url : Urls()) ASSERT_TRUE(browser.Open(url)) << url;

    // Chromium commits its history about ten seconds after a change.
    const std::vector<Record> records = AwaitWhileLocked(History(), 60s);
    EXPECT_EQ(Sorted(WithoutTimes(records)), Sorted(Expected()));
    EXPECT_TRUE(browser.Close()) << "Chromium did not quit when asked";
}

// ---- Firefox ----------------------------------------------------------------

class FirefoxTest : public RealBrowserTest {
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

TEST_F(FirefoxTest, VisitsAreDeliveredAfterACleanExit) {
    const std::string firefox = Require("firefox-esr", "firefox-esr");
    ASSERT_FALSE(firefox.empty());
    const std::string profile = CreateProfile(firefox);
    // One page per run: --screenshot loads the page and quits cleanly.
    for (const std::string& url : Urls()) {
        fixture::ChildProcess browser({firefox, "--headless", "--no-remote", "--profile", profile, "--screenshot",
                                       m_scratch.Root() + "/screenshot.png", url},
                                      fixture::BrowserEnvironment(m_scratch), m_scratch.Root() + "/firefox.log");
        EXPECT_EQ(browser.Wait(90s), std::optional<int>(0)) << url << "; see " << m_scratch.Root() << "/firefox.log";
    }
    ASSERT_FALSE(fixture::HeldUnderExclusiveLock(profile + "/places.sqlite"));

    fixture::StderrCapture stderrCapture;
    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(WithoutTimes(result.records), Expected());
    EXPECT_EQ(stderrCapture.Lines(), std::vector<std::string>{});
}

TEST_F(FirefoxTest, VisitsInItsWriteAheadLogAreDeliveredWhileItRuns) {
    const std::string firefox = Require("firefox-esr", "firefox-esr");
    ASSERT_FALSE(firefox.empty());
    const std::string profile = CreateProfile(firefox);
    std::vector<std::string> command = {firefox, "--headless", "--no-remote", "--profile", profile};
    for (const std::string& url : Urls()) command.push_back(url);  // one tab each
    fixture::ChildProcess browser(command, fixture::BrowserEnvironment(m_scratch), m_scratch.Root() + "/firefox.log");

    const std::vector<Record> records = AwaitWhileLocked(profile + "/places.sqlite", 60s);
    EXPECT_EQ(Sorted(WithoutTimes(records)), Sorted(Expected()));
    struct stat log{};
    EXPECT_EQ(stat((profile + "/places.sqlite-wal").c_str(), &log), 0);
    EXPECT_GT(log.st_size, 0);

    // Headless Firefox ignores SIGINT; its history is no longer needed, so
    // SIGTERM ends it (and the destructor kills it if even that fails).
    browser.Signal(SIGTERM);
    EXPECT_TRUE(browser.Wait(30s).has_value());
}

}  // namespace
