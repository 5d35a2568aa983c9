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

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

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
    // name for it). A redirect: Konqueror 22.12 keeps its source as an
    // entry of its own without a title, just before its target's; 25.04
    // keeps one entry, of the source's URL with the target's title (its view
    // stays at the URL it was asked for). Konqueror saves an entry without a
    // title as a load starts and again with the title once the page has
    // loaded, but drops the second when the entry takes more than 4096 bytes
    // (its guard against long URLs): the page with the 2000-character title
    // keeps the first.
    std::vector<fixture::ExpectedRecord> KonquerorRecords(int release) const {
        const bool redirectUnderItsSource = release >= 25;
        return fixture::RecordsOfTheVisits([this, redirectUnderItsSource](const std::string& path) {
            std::optional<std::u16string> title;
            if (path == page::kRedirect) {
                title = redirectUnderItsSource ? fixture::DeclaredTitle(page::kRedirectTarget) : u"";
            } else if (path == page::kRedirectTarget && redirectUnderItsSource) {
                return title;
            } else if (path == page::kLongTitle) {
                title = u"";
            } else {
                const std::u16string declared = fixture::DeclaredTitle(path);
                title = declared.empty() ? UrlWithoutSchemeAsTitle(path) : declared;
            }
            return title;
        });
    }
};

// The year of Konqueror's newest release listed in the AppStream metadata
// installed beside the program (<prefix>/share/metainfo), 22 for 22.12; 0
// when it cannot be read.
int KonquerorRelease(const std::string& program) {
    const std::string prefix = program.substr(0, program.rfind("/bin/"));
    std::string metadata;
    try {
        metadata = fixture::ReadFile(prefix + "/share/metainfo/org.kde.konqueror.appdata.xml");
    } catch (const std::exception&) {
        return 0;
    }
    const std::string tag = "<release version=\"";
    const std::size_t at = metadata.find(tag);
    return at == std::string::npos ? 0 : std::atoi(metadata.c_str() + at + tag.size());
}

TEST_F(UrlhistoryKonqueror, VisitsAreDeliveredWhileItRunsAndAfterACleanQuit) {
    const std::string konqueror = Require("konqueror", "konqueror");
    ASSERT_FALSE(konqueror.empty());
    const int release = KonquerorRelease(konqueror);
    ASSERT_NE(release, 0) << "no release of Konqueror listed beside " << konqueror;
    // Without a URL: one on its command line, even about:blank, would be
    // taken for a web search.
    ASSERT_TRUE(StartWithItsWindow(konqueror, "konqueror"));
    // Run as root, Konqueror 25.04 first asks in a window of its own, titled
    // "Warning" and shown before its main window, whether to run its web
    // engine without the sandbox; Return takes the default answer, yes.
    // Konqueror 22.12 asks nothing.
    if (m_window->Shows("^Warning$")) {
        ASSERT_TRUE(m_window->Press({"Return"}));
        ASSERT_TRUE(m_window->AwaitShown("Konqueror$"));
    }
    // Its times are in milliseconds.
    ASSERT_TRUE(VisitInTurn(KonquerorRecords(release), 1ms, [&](const std::string& url) {
        EXPECT_TRUE(m_window->Open(url)) << url << "; see " << Log();
    }));
    ExpectDelivered(KonquerorRecords(release));

    // The last visit is a second one, whose entry has its title from the
    // start: the service may have delivered it before the page finished
    // loading. ctrl+q during a load made Konqueror crash (SIGSEGV while
    // destroying the web view) in about one run of five, so Escape first
    // stops any load still running; the entry keeps its title.
    ASSERT_TRUE(m_window->Press({"Escape"}));
    ASSERT_TRUE(m_window->Press({"ctrl+q"}));
    EXPECT_EQ(m_browser->Wait(60s), std::optional<int>(0)) << "see " << Log();
    ExpectDelivered(KonquerorRecords(release));
}

}  // namespace
