// The service against Debian's Falkon: in a scratch home it visits the test
// pages served on 127.0.0.1, and the service must deliver exactly the records
// its history gives, while it runs (it holds no lock and writes each visit
// straight into the database) and after a clean quit.
#include "real_browser_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
namespace page = fixture::page;

class UrlhistoryFalkon : public fixture::DesktopBrowserTest {
protected:
    // Falkon sets QTWEBENGINE_CHROMIUM_FLAGS itself, and QtWebEngine then
    // ignores the command line: the flags go in the variable.
    UrlhistoryFalkon()
        : DesktopBrowserTest("falkon", {"QTWEBENGINE_CHROMIUM_FLAGS=" + fixture::QtWebEngineOfflineFlags()}) {
        fixture::WriteFile(Profile() + "/settings.ini",
                           fixture::ReadFile(std::string(URLHISTORY_TEST_DATA_DIR) + "/falkon-offline-settings.ini"));
    }

    std::string Profile() const { return m_scratch.InHome(".config/falkon/profiles/default"); }

    // One row per URL, its title and time replaced at each visit. A page
    // without a title, or with an empty one, is stored with its URL
    // without the scheme as the title; a redirect's source is not stored.
    std::vector<fixture::ExpectedRecord> FalkonRecords() const {
        return fixture::RecordsOfTheVisits([this](const std::string& path) -> std::optional<std::u16string> {
            if (path == page::kRedirect) return std::nullopt;
            const std::u16string declared = fixture::DeclaredTitle(path);
            return declared.empty() ? UrlWithoutSchemeAsTitle(path) : declared;
        });
    }
};

TEST_F(UrlhistoryFalkon, VisitsAreDeliveredWhileItRunsAndAfterACleanQuit) {
    const std::string falkon = Require("falkon", "falkon");
    ASSERT_FALSE(falkon.empty());
    // Up once its window shows; a URL handed over before would start a
    // second browser.
    ASSERT_TRUE(StartWithItsWindow(falkon, "falkon"));
    // date is in milliseconds.
    const auto visit = [&](const std::string& url) { RunToEnd({falkon, "--current-tab", url}); };
    ASSERT_TRUE(VisitInTurn(FalkonRecords(), 1ms, visit));

    // While it runs: no lock, and no log beside the database.
    const std::string database = Profile() + "/browsedata.db";
    EXPECT_TRUE(fixture::SeenWithoutExclusiveLock(database, 5s));
    struct stat log = {};
    EXPECT_NE(stat((database + "-wal").c_str(), &log), 0);
    ExpectDelivered(FalkonRecords());

    ASSERT_TRUE(m_window->Press({"ctrl+q"}));
    EXPECT_EQ(m_browser->Wait(60s), std::optional<int>(0)) << "see " << Log();
    ExpectDelivered(FalkonRecords());
}

}  // namespace
