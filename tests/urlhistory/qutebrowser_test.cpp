// The service against Debian's qutebrowser: in a scratch home it visits the
// test pages served on 127.0.0.1, and the service must deliver exactly the
// records its history gives, while it runs (without a lock, the visits in
// its write-ahead log) and after a clean quit.
#include "real_browser_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
namespace page = fixture::page;

// History has a row per visit: the record of a URL is its latest visit that
// was not a redirect. qutebrowser records its start page, about:blank, at
// every start; an empty or missing title is stored as ''; a redirect's
// source has only a redirect visit (with the target's title), so no record.
const std::vector<fixture::ExpectedRecord>& QutebrowserRecords() {
    static const std::vector<fixture::ExpectedRecord> records = [] {
        std::vector<fixture::ExpectedRecord> all = {{"about:blank", u"about:blank"}};
        for (fixture::ExpectedRecord& visited :
             fixture::RecordsOfTheVisits([](const std::string& path) -> std::optional<std::u16string> {
                 if (path == page::kRedirect) return std::nullopt;
                 return fixture::DeclaredTitle(path);
             }))
            all.push_back(std::move(visited));
        return all;
    }();
    return records;
}

class UrlhistoryQutebrowser : public fixture::DesktopBrowserTest {
protected:
    UrlhistoryQutebrowser() : DesktopBrowserTest("qutebrowser") {
        const std::string data = URLHISTORY_TEST_DATA_DIR;
        fixture::WriteFile(m_scratch.InHome(".config/qutebrowser/config.py"),
                           fixture::ReadFile(data + "/qutebrowser-offline-config.py"));
        // Without it the first start fetches the quick-start page.
        fixture::WriteFile(m_scratch.InHome(".local/share/qutebrowser/state"),
                           fixture::ReadFile(data + "/qutebrowser-offline-state"));
    }

    std::string History() const { return m_scratch.InHome(".local/share/qutebrowser/history.sqlite"); }
};

TEST_F(UrlhistoryQutebrowser, VisitsAreDeliveredWhileItRunsAndAfterACleanQuit) {
    const std::string qutebrowser = Require("qutebrowser", "qutebrowser");
    ASSERT_FALSE(qutebrowser.empty());
    fixture::ChildProcess browser({qutebrowser}, Environment(), Log());
    // Its start page is recorded once it is up and takes commands; a command
    // sent before would start a second browser.
    ASSERT_TRUE(AwaitRecord("about:blank", u"about:blank", m_started, 60s)) << "see " << Log();
    // atime is in whole seconds. A second qutebrowser hands each command to
    // the running one and exits.
    const auto visit = [&](const std::string& url) { RunToEnd({qutebrowser, ":open " + url}); };
    ASSERT_TRUE(VisitInTurn(QutebrowserRecords(), 1000ms, visit));

    // While it runs: no lock, and the visits are in its write-ahead log.
    EXPECT_TRUE(fixture::SeenWithoutExclusiveLock(History(), 5s));
    struct stat log = {};
    EXPECT_EQ(stat((History() + "-wal").c_str(), &log), 0);
    EXPECT_GT(log.st_size, 0);
    ExpectDelivered(QutebrowserRecords());

    RunToEnd({qutebrowser, ":quit"});
    EXPECT_EQ(browser.Wait(60s), std::optional<int>(0)) << "see " << Log();
    // A clean quit folds the log into the database and removes it.
    EXPECT_NE(stat((History() + "-wal").c_str(), &log), 0);
    ExpectDelivered(QutebrowserRecords());
}

}  // namespace
