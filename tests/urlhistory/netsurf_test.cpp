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

// A path that another extends is no leaf of the host's tree: /docs, once
// /docs/ and /docs/page.html were visited, is no longer listed, and NetSurf
// leaves it out of the file it writes.
TEST_F(UrlhistoryNetsurf, OnlyTheLeavesOfAHostsPathsAreDelivered) {
    const std::string netsurf = Require("netsurf-gtk", "netsurf-gtk");
    const std::string xdotool = Require("xdotool", "xdotool");
    ASSERT_FALSE(netsurf.empty() || xdotool.empty());
    const auto html = [](const std::string& title) {
        return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>x</body></html>";
    };
    const fixture::LoopbackHttpServer server({{"/docs", html("Docs")},
                                              {"/docs/", html("Docs index")},
                                              {"/docs/page.html", html("Page")},
                                              {"/other", html("Other")}});
    for (const char* path : {"/docs", "/docs/", "/docs/page.html", "/other"}) {
        // A second of its own for each visit: the last visit is in seconds.
        std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 - fixture::FileTimeNow() / 10 % 1'000'000 + 1));
        VisitInARunOfItsOwn(netsurf, xdotool, server.Url(path));
    }
    EXPECT_EQ(fixture::ReadFile(m_scratch.InHome(".config/netsurf/URLs")).find("\n/docs\n"), std::string::npos);
    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(WithoutTimes(result.records), (std::vector<fixture::Record>{
                                                {fixture::AsciiToUtf16(server.Url("/docs/")), u"Docs index", 0},
                                                {fixture::AsciiToUtf16(server.Url("/docs/page.html")), u"Page", 0},
                                                {fixture::AsciiToUtf16(server.Url("/other")), u"Other", 0},
                                            }));
    EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
}

}  // namespace
