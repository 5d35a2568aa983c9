// The service against Debian's Angelfish: in a scratch home it visits the
// test pages served on 127.0.0.1, and the service must deliver exactly the
// rows its history table holds, which its History sheet lists newest first,
// while it runs (it holds no lock and writes each visit straight into the
// database) and after a clean quit.
#include "real_browser_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
namespace page = fixture::page;

class UrlhistoryAngelfish : public fixture::DesktopBrowserTest {
protected:
    UrlhistoryAngelfish()
        : DesktopBrowserTest("angelfish", {"QTWEBENGINE_CHROMIUM_FLAGS=" + fixture::QtWebEngineOfflineFlags()}) {
        // Its home page, new tabs and searches on about:blank and a dead
        // port, no filter lists to fetch.
        fixture::WriteFile(m_scratch.InHome(".config/angelfishrc"),
                           fixture::ReadFile(std::string(URLHISTORY_TEST_DATA_DIR) + "/angelfish-offline-rc.ini"));
    }

    std::string Database() const { return m_scratch.InHome(".local/share/KDE/angelfish/angelfish.sqlite"); }

    // One row per URL, replaced at each visit with the page's title and the
    // time. A page without a title, or with an empty one, is stored with its
    // URL without the scheme as the title (QtWebEngine's name for it); a
    // redirect's source is not stored.
    std::vector<fixture::ExpectedRecord> AngelfishRecords() const {
        return fixture::RecordsOfTheVisits([this](const std::string& path) -> std::optional<std::u16string> {
            if (path == page::kRedirect) return std::nullopt;
            const std::u16string declared = fixture::DeclaredTitle(path);
            return declared.empty() ? UrlWithoutSchemeAsTitle(path) : declared;
        });
    }
};

TEST_F(UrlhistoryAngelfish, VisitsAreDeliveredWhileItRunsAndAfterACleanQuit) {
    const std::string angelfish = Require("angelfish", "angelfish");
    ASSERT_FALSE(angelfish.empty());
    // Up once its window shows; a URL handed over before would start a
    // second browser.
    ASSERT_TRUE(StartWithItsWindow(angelfish, "angelfish"));
    // lastVisited is in whole seconds. A second Angelfish hands its URL to
    // the running one and exits.
    const auto visit = [&](const std::string& url) { RunToEnd({angelfish, url}); };
    ASSERT_TRUE(VisitInTurn(AngelfishRecords(), 1000ms, visit));

    // While it runs: no lock, and no log beside the database.
    EXPECT_TRUE(fixture::SeenWithoutExclusiveLock(Database(), 5s));
    struct stat log = {};
    EXPECT_NE(stat((Database() + "-wal").c_str(), &log), 0);
    ExpectDelivered(AngelfishRecords());

    ASSERT_TRUE(m_window->Press({"ctrl+q"}));
    EXPECT_EQ(m_browser->Wait(60s), std::optional<int>(0)) << "see " << Log();
    ExpectDelivered(AngelfishRecords());
}

}  // namespace
