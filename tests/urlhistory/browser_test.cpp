// The service against databases written by the real browsers: Debian's
// chromium and firefox-esr visit the test pages served on 127.0.0.1, and the
// service must deliver exactly those visits with their titles, after the
// browser has quit and while it is still running and holds its lock.
#include "real_browser_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

namespace {

using fixture::Record;
using namespace std::chrono_literals;
namespace page = fixture::page;

// What each stores of the visit sequence.

// An empty or missing title is stored as ''. A redirect's source is a URL
// of its own with the target's title, not hidden: only its visit's
// transition marks it as the start of a redirect chain.
const std::vector<fixture::ExpectedRecord>& ChromiumRecords() {
    static const std::vector<fixture::ExpectedRecord> records =
        fixture::RecordsOfTheVisits([](const std::string& path) {
            return fixture::DeclaredTitle(path == page::kRedirect ? page::kRedirectTarget : path);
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

// ---- Firefox ----------------------------------------------------------------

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

TEST_F(UrlhistoryFirefox, VisitsInItsWriteAheadLogAreDeliveredWhileItRuns) {
    const std::string firefox = Require("firefox-esr", "firefox-esr");
    ASSERT_FALSE(firefox.empty());
    const std::string profile = CreateProfile(firefox);
    std::vector<std::string> command = {firefox, "--headless", "--no-remote", "--profile", profile};
    for (const std::string& url : VisitUrls()) command.push_back(url);  // one tab each
    fixture::ChildProcess browser(command, fixture::BrowserEnvironment(m_scratch), m_scratch.Root() + "/firefox.log");

    const std::vector<Record> records = AwaitWhileLocked(profile + "/places.sqlite", Records(FirefoxRecords()), 60s);
    EXPECT_EQ(Sorted(WithoutTimes(records)), Sorted(Records(FirefoxRecords())));
    struct stat log {};
    EXPECT_EQ(stat((profile + "/places.sqlite-wal").c_str(), &log), 0);
    EXPECT_GT(log.st_size, 0);

    // Headless Firefox ignores SIGINT; its history is no longer needed, so
    // SIGTERM ends it (and the destructor kills it if even that fails).
    browser.Signal(SIGTERM);
    EXPECT_TRUE(browser.Wait(30s).has_value());
}

}  // namespace
