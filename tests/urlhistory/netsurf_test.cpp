// The service against Debian's NetSurf (its GTK build): in a scratch home it
// visits the test pages served on 127.0.0.1, one run each, and after each
// clean exit, which writes its URL file, the service must deliver the URLs
// its global history lists: the file's leaves that were visited, NetSurf's
// own hotlist's pages (in the file, never visited) left out.
#include "real_browser_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
namespace page = fixture::page;

class UrlhistoryNetsurf : public fixture::DesktopBrowserTest {
protected:
    UrlhistoryNetsurf() : DesktopBrowserTest("netsurf") {}

    // A page without a title, or with an empty one, is kept with its URL as
    // the title; a redirect's source is a visited URL of its own, without a
    // title.
    std::vector<fixture::ExpectedRecord> NetsurfRecords() const {
        return fixture::RecordsOfTheVisits([this](const std::string& path) -> std::optional<std::u16string> {
            if (path == page::kRedirect) return u"";
            const std::u16string declared = fixture::DeclaredTitle(path);
            return declared.empty() ? UrlAsTitle(path) : declared;
        });
    }

    // One run: NetSurf opens url, and quits once its window has shown the
    // page for a while.
    void VisitInARunOfItsOwn(const std::string& netsurf, const std::string& xdotool, const std::string& url) {
        fixture::ChildProcess browser({netsurf, url}, Environment(), Log());
        fixture::BrowserWindow window(xdotool, browser.Pid(), "netsurf-gtk", Environment(),
                                      m_scratch.Root() + "/xdotool.log");
        ASSERT_TRUE(window.AwaitShown()) << "see " << Log();
        std::this_thread::sleep_for(2s);  // the page and its redirect load from 127.0.0.1
        ASSERT_TRUE(window.Press({"ctrl+q"}));
        EXPECT_EQ(browser.Wait(60s), std::optional<int>(0)) << "see " << Log();
    }
};

TEST_F(UrlhistoryNetsurf, VisitsAreDeliveredAfterEachCleanExit) {
    const std::string netsurf = Require("netsurf-gtk", "netsurf-gtk");
    const std::string xdotool = Require("xdotool", "xdotool");
    ASSERT_FALSE(netsurf.empty() || xdotool.empty());
    // The last visit is in whole seconds; the file is written at the exit.
    const auto visit = [&](const std::string& url) { VisitInARunOfItsOwn(netsurf, xdotool, url); };
    ASSERT_TRUE(VisitInTurn(NetsurfRecords(), 1000ms, visit));
    // Its hotlist's pages are in the file, never visited.
    EXPECT_NE(fixture::ReadFile(m_scratch.InHome(".config/netsurf/URLs")).find("\n0\n0\n"), std::string::npos);
    ExpectDelivered(NetsurfRecords());
}

}  // namespace
