// What every real-browser test shares: the test pages on a loopback server,
// a scratch home, a network of its own where only loopback exists, the
// desktop a windowed browser needs (a virtual display and a session bus),
// and the checks of what the service delivers against the records each
// browser's test expects.
#pragma once

#include "browser_processes.h"
#include "history_fixture.h"
#include "loopback_http_server.h"
#include "session_bus.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

// ---- The test pages -------------------------------------------------------

// Their paths on the loopback server.
namespace page {
inline constexpr char kNonAsciiTitle[] = "/non-ascii-title";
inline constexpr char kEmptyTitle[] = "/empty-title";  // <title></title>
inline constexpr char kNoTitle[] = "/no-title";        // no title element
inline constexpr char kLongTitle[] = "/long-title";
inline constexpr char kEmojiTitle[] = "/emoji-title";  // characters beyond the BMP, a ZWJ sequence, a flag
inline constexpr char kVisitedTwice[] = "/visited-twice";
inline constexpr char kRedirect[] = "/redirect";  // an HTTP 302 to kRedirectTarget
inline constexpr char kRedirectTarget[] = "/redirect-target";
}  // namespace page

// The title a page declares: "" for kEmptyTitle and kNoTitle.
std::u16string DeclaredTitle(const std::string& path);

// The pages every browser visits, in this order: each page once, the
// redirect, and kVisitedTwice first and last.
const std::vector<std::string>& VisitSequence();

// A record a browser's test expects: a page's path on the loopback server
// (or a whole URL, such as about:blank) and its title as that browser
// stores it.
struct ExpectedRecord {
    std::string page;
    std::u16string title;
};

// A browser's rule for the record it keeps of a page it visited: the title
// it stores, or nothing when it keeps no record of the page.
using TitleRule = std::function<std::optional<std::u16string>(const std::string& page)>;

// The records a browser keeps of VisitSequence() by its rule, in the order
// of the pages' last visits, a redirect's source just before its target.
std::vector<ExpectedRecord> RecordsOfTheVisits(const TitleRule& rule);

// Text a page handed over percent-encoded (encodeURIComponent), as its
// UTF-8 bytes.
std::string PercentDecoded(const std::string& text);

// ---- Time -----------------------------------------------------------------

// The FILETIME ticks of the present moment.
ULONGLONG FileTimeNow();

// ---- Offline --------------------------------------------------------------

// Moves this process into a network namespace of its own with only the
// loopback interface, up: whatever a browser started from here tries to
// reach, nothing but 127.0.0.1 exists. Done once; the first caller's thread
// and everything started from it afterwards are inside. Needs root (as CI
// runs); elsewhere it says so once and the browsers' offline settings alone
// keep them on loopback. True when this process is inside.
bool EnterLoopbackOnlyNetwork();

// QTWEBENGINE_CHROMIUM_FLAGS for the browsers built on QtWebEngine that read
// no proxy from the environment: every connection to a dead proxy on
// 127.0.0.1, no background fetches. QtWebEngine splits the variable at every
// space, so no flag value holds one (no host-resolver rules).
std::string QtWebEngineOfflineFlags();

// ---- The tests' base ------------------------------------------------------

// A scratch home, the pages on a loopback server, and the checks of what
// the service delivers.
class RealBrowserTest : public testing::Test {
protected:
    RealBrowserTest();

    // A page's URL on the server; a whole URL stays as it is.
    std::string Url(const std::string& page) const;
    // VisitSequence() as URLs.
    std::vector<std::string> VisitUrls() const;
    // A page's URL as the title, as browsers store a page without one: the
    // whole URL (GNOME Web), or without the scheme (QtWebEngine's name for
    // it: Falkon, Konqueror).
    std::u16string UrlAsTitle(const std::string& page) const;
    std::u16string UrlWithoutSchemeAsTitle(const std::string& page) const;
    // The records of a browser's expectation table, without times.
    std::vector<Record> Records(const std::vector<ExpectedRecord>& table) const;

    // Checks the times (ascending, within the test's run) and returns the
    // records without them.
    std::vector<Record> WithoutTimes(const std::vector<Record>& records) const;
    static std::vector<Record> WithoutTimesQuietly(const std::vector<Record>& records);
    static std::vector<Record> Sorted(std::vector<Record> records);

    // Checks that one enumeration delivers exactly the table's records, in
    // its order, at times within the test's run, with nothing on stderr.
    void ExpectDelivered(const std::vector<ExpectedRecord>& table) const;

    // Enumerates until the records are the expected ones (in any order) or
    // the time is up, and checks that the database was locked throughout.
    std::vector<Record> AwaitWhileLocked(const std::string& database, const std::vector<Record>& expected,
                                         std::chrono::seconds limit);

    // Visits VisitSequence() one page at a time through open(url): before
    // each visit it waits for the browser's clock (of the given resolution)
    // to tick, and after it, until the service delivers the page where the
    // visit lands (or, when table has no record of that page, the page
    // visited), with its title from table, last visited at or after the
    // visit's start. So every visit has a time of its own and is stored
    // before the next begins. False (with a failure) when a visit did not
    // arrive in time. With openAgainAfter, a visit that has not arrived by
    // then is opened again, twice at most, with a note on stdout: for a
    // browser whose hand-over of a URL to its running instance is at times
    // lost, which is the browser's, not the service's, to answer for.
    bool VisitInTurn(const std::vector<ExpectedRecord>& table, std::chrono::milliseconds clockResolution,
                     const std::function<void(const std::string& url)>& open,
                     std::optional<std::chrono::seconds> openAgainAfter = std::nullopt);
    // Enumerates until a record of url with that title, last visited at or
    // after since, is delivered. False when the time is up, with a failure
    // unless failWhenLate is false.
    bool AwaitRecord(const std::string& url, const std::u16string& title, ULONGLONG since, std::chrono::seconds limit,
                     bool failWhenLate = true);

    static std::string Require(const std::string& program, const std::string& package);

    const bool m_loopbackOnly = EnterLoopbackOnlyNetwork();  // first: the server listens inside
    ScratchHome m_scratch;
    LoopbackHttpServer m_server;
    ULONGLONG m_started;
};

// A browser with windows: the scratch home's XDG_RUNTIME_DIR, a virtual
// display and a private session bus.
class DesktopBrowserTest : public RealBrowserTest {
protected:
    // name: the browser's, for its log (<name>.log in the scratch folder);
    // more: the variables its environment has besides the desktop's.
    explicit DesktopBrowserTest(const std::string& name, std::vector<std::string> more = {});

    // BrowserEnvironment plus the runtime folder, the display, the bus, the
    // proxy variables that send everything but 127.0.0.1 to a dead port,
    // QtWebEngine's sandbox switched off when running as root (it refuses to
    // start as root with it), and the browser's own.
    std::vector<std::string> Environment() const;
    // Where the browser and the commands run in its environment write.
    std::string Log() const { return m_log; }
    // Runs a command in the browser's environment to its end (a second
    // instance that hands a URL to the running one): true when it ends with
    // status 0, otherwise a failure that names the log.
    bool RunToEnd(const std::vector<std::string>& command) const;
    // Starts program (a full path) without arguments and waits until its
    // window of that class shows: then m_browser and m_window are the two.
    // False, with a failure, when xdotool is missing or no window showed.
    bool StartWithItsWindow(const std::string& program, const std::string& windowClass);

    VirtualDisplay m_display;
    SessionBus m_bus;
    std::optional<ChildProcess> m_browser;  // stopped before the display and the bus
    std::optional<BrowserWindow> m_window;

private:
    std::string m_log;
    std::vector<std::string> m_more;
};

}  // namespace fixture
