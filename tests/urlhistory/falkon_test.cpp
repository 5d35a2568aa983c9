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
    UrlhistoryFalkon() {
        fixture::WriteFile(Profile() + "/settings.ini",
                           fixture::ReadFile(std::string(URLHISTORY_TEST_DATA_DIR) + "/falkon-offline-settings.ini"));
    }

    std::string Profile() const { return m_scratch.InHome(".config/falkon/profiles/default"); }
    std::string Log() const { return m_scratch.Root() + "/falkon.log"; }

    // Falkon sets QTWEBENGINE_CHROMIUM_FLAGS itself, and QtWebEngine then
    // ignores the command line: the flags go in the variable.
    std::vector<std::string> Environment() const {
        std::vector<std::string> env = DesktopEnvironment();
        env.push_back("QTWEBENGINE_CHROMIUM_FLAGS=" + fixture::QtWebEngineOfflineFlags());
        return env;
    }

    // Runs a short command in Falkon's environment to its end.
    void Run(const std::vector<std::string>& command) {
        fixture::ChildProcess process(command, Environment(), Log());
        EXPECT_EQ(process.Wait(60s), std::optional<int>(0)) << command[0] << "; see " << Log();
    }

    // xdotool's command that finds the browser's visible window, waiting for
    // it to appear, then does what follows to it.
    std::vector<std::string> OnItsWindow(const std::string& xdotool, pid_t browser,
                                         const std::vector<std::string>& then) const {
        std::vector<std::string> command = {xdotool, "search", "--sync", "--onlyvisible", "--pid",
                                            std::to_string(browser), "--class", "falkon"};
        command.insert(command.end(), then.begin(), then.end());
        return command;
    }

    // One row per URL, its title and time replaced at each visit. A page
    // without a title, or with an empty one, is stored with its URL
    // without the scheme as the title; a redirect's source is not stored.
    std::vector<fixture::ExpectedRecord> FalkonRecords() const {
        return {
            fixture::AsDeclared(page::kNonAsciiTitle),
            UrlWithoutSchemeAsTitle(page::kEmptyTitle),
            UrlWithoutSchemeAsTitle(page::kNoTitle),
            fixture::AsDeclared(page::kLongTitle),
            fixture::AsDeclared(page::kEmojiTitle),
            fixture::AsDeclared(page::kRedirectTarget),
            fixture::AsDeclared(page::kVisitedTwice),
        };
    }
};

TEST_F(UrlhistoryFalkon, VisitsAreDeliveredWhileItRunsAndAfterACleanQuit) {
    const std::string falkon = Require("falkon", "falkon");
    const std::string xdotool = Require("xdotool", "xdotool");
    ASSERT_FALSE(falkon.empty() || xdotool.empty());
    fixture::ChildProcess browser({falkon}, Environment(), Log());
    // Up once its window shows; a URL handed over before would start a
    // second browser.
    Run(OnItsWindow(xdotool, browser.Pid(), {}));
    // date is in milliseconds.
    ASSERT_TRUE(VisitInTurn(FalkonRecords(), 1ms, [&](const std::string& url) { Run({falkon, "--current-tab", url}); }));

    // While it runs: no lock, and no log beside the database.
    const std::string database = Profile() + "/browsedata.db";
    EXPECT_FALSE(fixture::HeldUnderExclusiveLock(database));
    struct stat log{};
    EXPECT_NE(stat((database + "-wal").c_str(), &log), 0);
    ExpectDelivered(FalkonRecords());

    Run(OnItsWindow(xdotool, browser.Pid(), {"windowfocus", "--sync", "key", "ctrl+q"}));
    EXPECT_EQ(browser.Wait(60s), std::optional<int>(0)) << "see " << Log();
    ExpectDelivered(FalkonRecords());
}

}  // namespace
