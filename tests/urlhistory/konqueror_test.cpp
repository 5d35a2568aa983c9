// The service against Debian's Konqueror: in a scratch home, on a virtual
// display with a session bus of its own, it visits the test pages served on
// 127.0.0.1, typed into its location bar, and the service must deliver
// exactly the records its konq_history gives, while it runs (it replaces the
// file whole as it records each visit) and after a clean quit (ctrl+q).
// Konqueror stores local times without a zone: both it and the service run
// in a zone far from UTC, so a time converted with the wrong zone falls
// outside the test's run.
#include "real_browser_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
namespace page = fixture::page;

// UTC+05:30 all year, so no time lands on a daylight-saving change; a
// POSIX rule, which needs no time-zone data installed.
constexpr char kTimeZone[] = "IST-5:30";

class UrlhistoryKonqueror : public fixture::DesktopBrowserTest {
protected:
    UrlhistoryKonqueror()
        : DesktopBrowserTest("konqueror", {"TZ=" + std::string(kTimeZone),
                                           "QTWEBENGINE_CHROMIUM_FLAGS=" + fixture::QtWebEngineOfflineFlags()}) {
        m_scratch.SetEnv("TZ", kTimeZone);
        // No proxy for KIO: its other settings made it look up names and
        // fetch icons through the proxy. No preloaded instance is kept.
        fixture::WriteFile(m_scratch.InHome(".config/kioslaverc"), "[Proxy Settings]\nProxyType=0\n");
        fixture::WriteFile(m_scratch.InHome(".config/konquerorrc"),
                           "[Reusing]\nAlwaysHavePreloaded=false\nPreloadOnStartup=false\n");
    }

    // One entry per URL, its title and time replaced at each visit: the
    // record is the entry. A page without a title, or with an empty one, is
    // stored with its URL without the scheme as the title (QtWebEngine's
    // name for it); a redirect's source is an entry of its own without a
    // title, just before its target's. Konqueror saves an entry without a
    // title as a load starts and again with the title once the page has
    // loaded, but drops the second when the entry takes more than 4096 bytes
    // (its guard against long URLs): the page with the 2000-character title
    // keeps the first.
    std::vector<fixture::ExpectedRecord> KonquerorRecords() const {
        return fixture::RecordsOfTheVisits([this](const std::string& path) {
            if (path == page::kLongTitle || path == page::kRedirect) return std::u16string();
            const std::u16string declared = fixture::DeclaredTitle(path);
            return declared.empty() ? UrlWithoutSchemeAsTitle(path) : declared;
        });
    }
};

TEST_F(UrlhistoryKonqueror, VisitsAreDeliveredWhileItRunsAndAfterACleanQuit) {
    const std::string konqueror = Require("konqueror", "konqueror");
    ASSERT_FALSE(konqueror.empty());
    // Without a URL: one on its command line, even about:blank, would be
    // taken for a web search.
    ASSERT_TRUE(StartWithItsWindow(konqueror, "konqueror"));
    // Its times are in milliseconds.
    ASSERT_TRUE(VisitInTurn(KonquerorRecords(), 1ms, [&](const std::string& url) {
        EXPECT_TRUE(m_window->Open(url)) << url << "; see " << Log();
    }));
    ExpectDelivered(KonquerorRecords());

    // The last visit is a second one, whose entry has its title from the
    // start: the service may have delivered it before the page finished
    // loading. ctrl+q during a load made Konqueror crash (SIGSEGV while
    // destroying the web view) in about one run of five, so Escape first
    // stops any load still running; the entry keeps its title.
    ASSERT_TRUE(m_window->Press({"Escape"}));
    ASSERT_TRUE(m_window->Press({"ctrl+q"}));
    EXPECT_EQ(m_browser->Wait(60s), std::optional<int>(0)) << "see " << Log();
    ExpectDelivered(KonquerorRecords());
}

}  // namespace
