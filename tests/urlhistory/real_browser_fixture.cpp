/*
 * Serves a fixed set of pages, drives a real browser through one sequence of visits and compares
 * what the service enumerates with a table of expected records. One page list feeds both the
 * served HTML and the declared titles, and one visit sequence gives both the visits and the order
 * of the expected records. Times are FILETIME ticks, with m_started as the lower bound, while
 * waits poll with whole enumerations against a steady-clock deadline. The desktop part builds on
 * this in a fixed order: scratch home, display, bus, then browser.
 */
#include "real_browser_fixture.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace fixture {

using namespace std::chrono_literals;

// ---- The test pages -------------------------------------------------------

namespace {

// Appends numbered words until 2000 characters are reached, so the last one overshoots: the title
// ends in " word262" and is 2007 characters long. As no two words are alike, a cut or repeated
// stretch shows in a comparison.
std::u16string LongTitle() {
    std::string title = "A long title:";
    for (int i = 0; title.size() < 2000; ++i) title += " word" + std::to_string(i);
    return AsciiToUtf16(title);
}

// A nullopt title and an empty one produce different HTML but the same DeclaredTitle().
struct TestPage {
    std::string path;
    std::optional<std::u16string> title;  // nullopt: no title element
};

// kRedirect is absent because it has no HTML of its own: the server is given it as a redirect.
const std::vector<TestPage>& TestPages() {
    static const std::vector<TestPage> pages = {
        {page::kNonAsciiTitle, u"Čeština, 日本語 — a non-ASCII title"},
        {page::kEmptyTitle, u""},
        {page::kNoTitle, std::nullopt},
        {page::kLongTitle, LongTitle()},
        // Party popper, woman technologist (woman, zero-width joiner,
        // laptop), the Czech flag (two regional indicators), fox.
        {page::kEmojiTitle, u"\U0001F389 \U0001F469\u200D\U0001F4BB \U0001F1E8\U0001F1FF \U0001F98A"},
        {page::kVisitedTwice, u"Visited twice"},
        {page::kRedirectTarget, u"Where the redirect lands"},
    };
    return pages;
}

// Titles are inserted without HTML escaping, so a new title must not hold characters that HTML
// reads as markup, such as &. The meta charset matches the UTF-8 the titles are written in.
std::map<std::string, std::string> PagesHtml() {
    std::map<std::string, std::string> html;
    for (const TestPage& testPage : TestPages()) {
        const std::string title = testPage.title ? "<title>" + Utf8(*testPage.title) + "</title>" : "";
        html[testPage.path] = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + title +
                              "</head><body>Velmora test page</body></html>";
    }
    return html;
}

// Where a visit of path ends up.
std::string LandingPage(const std::string& path) {
    return path == page::kRedirect ? page::kRedirectTarget : path;
}

}  // namespace

// Throws for a path that is not a test page. That includes kRedirect, so a TitleRule has to deal
// with it before asking here.
std::u16string DeclaredTitle(const std::string& path) {
    for (const TestPage& testPage : TestPages())
        if (testPage.path == path) return testPage.title.value_or(u"");
    throw std::logic_error("no test page " + path);
}

// kRedirectTarget is not listed, as it is reached only through kRedirect.
const std::vector<std::string>& VisitSequence() {
    static const std::vector<std::string> sequence = {
        page::kVisitedTwice, page::kNonAsciiTitle, page::kEmptyTitle, page::kNoTitle,
        page::kLongTitle,    page::kEmojiTitle,    page::kRedirect,   page::kVisitedTwice,
    };
    return sequence;
}

// Replays the visits to find each page's last position. kVisitedTwice starts first but is moved to
// the end by the final visit, which leaves eight pages: the non-ASCII, empty, missing, long and
// emoji titles, the redirect, its target, then kVisitedTwice. A rule that drops the redirect
// leaves seven records.
std::vector<ExpectedRecord> RecordsOfTheVisits(const TitleRule& rule) {
    std::vector<std::string> lastVisited;  // each page once, where its last visit puts it
    for (const std::string& path : VisitSequence()) {
        // For an ordinary page both entries are the same path, and the second round just removes
        // and re-adds it. For kRedirect they are the source and then the target.
        for (const std::string& reached : {path, LandingPage(path)}) {
            std::erase(lastVisited, reached);
            lastVisited.push_back(reached);
        }
    }
    std::vector<ExpectedRecord> records;
    // A nullopt from the rule drops the page, whereas an empty title still makes a record.
    for (const std::string& path : lastVisited)
        if (const std::optional<std::u16string> title = rule(path)) records.push_back({path, *title});
    return records;
}

// Turns "%C4%8C" into the two bytes C4 8C. A % with fewer than two characters after it is copied
// as it stands, and so is a plus sign; std::stoi throws when no hex digit follows the %.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---- Time -----------------------------------------------------------------

ULONGLONG FileTimeNow() {
    // The wall clock, because the result is compared with visit times the browser stored.
    // Deadlines use the steady clock instead, which a clock adjustment cannot move.
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return Ticks(std::chrono::duration_cast<std::chrono::microseconds>(since1970).count());
}

// ---- Offline --------------------------------------------------------------

bool EnterLoopbackOnlyNetwork() {
    // The static runs this once and keeps its answer, false included. If it throws, nothing is
    // kept and the next call tries again.
    static const bool entered = [] {
        if (unshare(CLONE_NEWNET) != 0) {
            std::cout << "note: no network namespace of its own (" << std::strerror(errno)
                      << "); the browsers' offline settings alone keep them on 127.0.0.1\n";
            return false;
        }
        // A new namespace has only the loopback interface, and it is down.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        // SIOCSIFFLAGS replaces the whole set of flags, so the present ones are read first and
        // IFF_UP is added to them.
        bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        if (fd >= 0) close(fd);
        if (!up)
            throw std::runtime_error("cannot bring up lo in the new network namespace: " +
                                     std::string(std::strerror(errno)));
        return true;
    }();
    return entered;
}

// The test pages still load despite the dead proxy, since Chromium by default bypasses a proxy for
// loopback addresses.
std::string QtWebEngineOfflineFlags() {
    return "--proxy-server=http://127.0.0.1:9 --disable-background-networking --disable-component-update --disable-gpu";
}

// ---- The tests' base ------------------------------------------------------

RealBrowserTest::RealBrowserTest()
    : m_server(PagesHtml(), {{page::kRedirect, page::kRedirectTarget}}), m_started(FileTimeNow() - 10'000'000) {}

std::string RealBrowserTest::Url(const std::string& page) const {
    return page.starts_with("/") ? m_server.Url(page) : page;
}

std::vector<std::string> RealBrowserTest::VisitUrls() const {
    std::vector<std::string> urls;
    for (const std::string& path : VisitSequence()) urls.push_back(Url(path));
    return urls;
}

std::u16string RealBrowserTest::UrlAsTitle(const std::string& page) const {
    return AsciiToUtf16(Url(page));
}

std::u16string RealBrowserTest::UrlWithoutSchemeAsTitle(const std::string& page) const {
    const std::string url = Url(page);
    return AsciiToUtf16(url.substr(url.find("://") + 3));
}

// The time is set to 0 to match what WithoutTimes() returns, so that whole records can be
// compared.
std::vector<Record> RealBrowserTest::Records(const std::vector<ExpectedRecord>& table) const {
    std::vector<Record> records;
    for (const ExpectedRecord& expected : table)
        records.push_back({AsciiToUtf16(Url(expected.page)), expected.title, 0});
    return records;
}

// Allows one second of slack at the end, as the constructor does at the start. A browser that
// stores whole seconds needs the latter: a visit at 5.7 s is stored as 5, which is before a start
// at 5.4.
std::vector<Record> RealBrowserTest::WithoutTimes(const std::vector<Record>& records) const {
    const ULONGLONG now = FileTimeNow() + 10'000'000;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_GE(records[i].lastVisited, m_started) << records[i];
        EXPECT_LE(records[i].lastVisited, now) << records[i];
        if (i > 0) {
            // Equal times pass, since a coarse clock can give neighbouring visits the same one.
            EXPECT_LE(records[i - 1].lastVisited, records[i].lastVisited);
        }
    }
    return WithoutTimesQuietly(records);
}

// For polling, where a set of records that is still incomplete must not report failures on each
// round.
std::vector<Record> RealBrowserTest::WithoutTimesQuietly(const std::vector<Record>& records) {
    std::vector<Record> stripped;
    for (const Record& r : records) stripped.push_back({r.url, r.title, 0});
    return stripped;
}

// Compares URLs only, so the order of two records with the same URL is unspecified.
std::vector<Record> RealBrowserTest::Sorted(std::vector<Record> records) {
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.url < b.url; });
    return records;
}

void RealBrowserTest::ExpectDelivered(const std::vector<ExpectedRecord>& table) const {
    const Enumeration result = EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(WithoutTimes(result.records), Records(table));
    EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
}

// Returns the last enumeration, in the service's order and with its times, even after a timeout.
std::vector<Record> RealBrowserTest::AwaitWhileLocked(const std::string& database, const std::vector<Record>& expected,
                                                      std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<Record> records;
    for (;;) {
        // The lock is tested on both sides of the enumeration, and a round counts only if it was
        // held both times.
        const bool lockedBefore = HeldUnderExclusiveLock(database);
        // Its stderr is passed over: a copy may be torn while the browser writes.
        records = EnumerateHistory().records;
        const bool lockedAfter = HeldUnderExclusiveLock(database);
        if (lockedBefore && lockedAfter && Sorted(WithoutTimesQuietly(records)) == Sorted(expected)) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            // The two digits are the lock before and after: 11 means it was held and the records
            // did not match, 10 that it was gone afterwards.
            ADD_FAILURE() << "the running browser's visits did not arrive, or its database was not locked ("
                          << lockedBefore << lockedAfter << ")";
            break;
        }
        std::this_thread::sleep_for(500ms);
    }
    return records;
}

bool RealBrowserTest::VisitInTurn(const std::vector<ExpectedRecord>& table, std::chrono::milliseconds clockResolution,
                                  const std::function<void(const std::string& url)>& open,
                                  std::optional<std::chrono::seconds> openAgainAfter) {
    // A millisecond is 10,000 ticks, so 1000 ms gives 10,000,000. The resolution must not be zero,
    // because the code below divides by it.
    const ULONGLONG tick = static_cast<ULONGLONG>(clockResolution.count()) * 10'000;
    const auto recordOf = [&](const std::string& page) {
        return std::find_if(table.begin(), table.end(),
                            [&](const ExpectedRecord& record) { return record.page == page; });
    };
    for (const std::string& path : VisitSequence()) {
        // The record of the page where the visit lands or, for a browser
        // that keeps a redirect under the URL it was asked for, of that one.
        auto expected = recordOf(LandingPage(path));
        if (expected == table.end()) expected = recordOf(path);
        if (expected == table.end()) {
            ADD_FAILURE() << "the expected records lack " << LandingPage(path);
            return false;
        }
        // Sleeps into the browser's next clock tick. With a tick of 10,000,000 and 7,500,000 of it
        // gone, 2,500,000 remain, which is 250,000 microseconds; the extra one makes up for the
        // division rounding down.
        std::this_thread::sleep_for(std::chrono::microseconds((tick - FileTimeNow() % tick) / 10 + 1));
        // Rounded down to the start of the tick, because the browser may store its time cut off
        // the same way. The wait above has crossed a tick boundary, so an earlier visit to the
        // same page, as with kVisitedTwice, is too old to count.
        const ULONGLONG since = FileTimeNow() / tick * tick;
        open(Url(path));
        if (!openAgainAfter) {
            if (!AwaitRecord(Url(expected->page), expected->title, since, 60s)) return false;
            continue;
        }
        bool arrived = false;
        // With openAgainAfter at 10 s the URL is opened at about 0, 10 and 20 s, and the last
        // opening then gets the full 60 s below. The lower bound stays that of the first opening,
        // so a late arrival from any of them counts.
        for (int again = 0; again < 2 && !arrived; ++again) {
            arrived = AwaitRecord(Url(expected->page), expected->title, since, *openAgainAfter, false);
            if (!arrived) {
                std::printf("note: %s did not arrive in %llds; opened again\n", Url(path).c_str(),
                            static_cast<long long>(openAgainAfter->count()));
                std::fflush(stdout);
                open(Url(path));
            }
        }
        if (!arrived && !AwaitRecord(Url(expected->page), expected->title, since, 60s)) return false;
    }
    return true;
}

// Enumerates at least once whatever the limit, as the deadline is looked at only after a round has
// failed.
bool RealBrowserTest::AwaitRecord(const std::string& url, const std::u16string& title, ULONGLONG since,
                                  std::chrono::seconds limit, bool failWhenLate) {
    const std::u16string wantedUrl = AsciiToUtf16(url);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Its stderr is passed over: a copy may be torn while the browser writes.
        const std::vector<Record> records = EnumerateHistory().records;
        // URL, title and time must all match in one record, so a record whose title has not been
        // stored yet keeps the wait going.
        if (std::any_of(records.begin(), records.end(), [&](const Record& r) {
                return r.url == wantedUrl && r.title == title && r.lastVisited >= since;
            }))
            return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (!failWhenLate) return false;
            ADD_FAILURE() << "no record {" << url << " | \"" << Utf8(title) << "\" | at or after " << since
                          << "} arrived; delivered were " << testing::PrintToString(records);
            return false;
        }
        std::this_thread::sleep_for(200ms);
    }
}

// ADD_FAILURE does not end the test, so the caller must check for an empty path before using it.
std::string RealBrowserTest::Require(const std::string& program, const std::string& package) {
    const std::string path = FindProgram(program);
    if (path.empty())
        ADD_FAILURE() << program << " is not installed: the browser tests need Debian's " << package
                      << " package (apt-get install " << package << ")";
    return path;
}

namespace {

// Does not look for duplicates: a variable already in env will be there twice.
std::vector<std::string> Appended(std::vector<std::string> env, const std::vector<std::string>& more) {
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

}  // namespace

// Members are initialised in the order the class declares them, and the bus environment needs the
// display's name. Moving m_bus ahead of m_display would read a display that does not exist yet.
DesktopBrowserTest::DesktopBrowserTest(const std::string& name, std::vector<std::string> more)
    : m_display(BrowserEnvironment(m_scratch), m_scratch.Root() + "/xvfb.log"),
      m_bus(m_scratch.RuntimeDir(),
            Appended(BrowserEnvironment(m_scratch),
                     {"XDG_RUNTIME_DIR=" + m_scratch.RuntimeDir(), "DISPLAY=" + m_display.Name()}),
            m_scratch.Root() + "/dbus.log"),
      m_log(m_scratch.Root() + "/" + name + ".log"),
      m_more(std::move(more)) {}

// An empty status means the command had not ended after 60 s, and it fails just like a nonzero
// one.
bool DesktopBrowserTest::RunToEnd(const std::vector<std::string>& command) const {
    const std::optional<int> status = ChildProcess(command, Environment(), m_log).Wait(60s);
    if (status == std::optional<int>(0)) return true;
    ADD_FAILURE() << command[0] << " did not succeed ("
                  << (status ? "status " + std::to_string(*status) : "still running") << "); see " << m_log;
    return false;
}

// xdotool is looked up first, so nothing is started when it is missing. When no window shows,
// m_browser and m_window stay set until the fixture is destroyed, window first, then browser, bus
// and display.
bool DesktopBrowserTest::StartWithItsWindow(const std::string& program, const std::string& windowClass) {
    const std::string xdotool = Require("xdotool", "xdotool");
    if (xdotool.empty()) return false;
    m_browser.emplace(std::vector<std::string>{program}, Environment(), m_log);
    m_window.emplace(xdotool, m_browser->Pid(), windowClass, Environment(), m_scratch.Root() + "/xdotool.log");
    if (m_window->AwaitShown()) return true;
    ADD_FAILURE() << "no window of " << program << " showed; see " << m_log;
    return false;
}

// no_proxy exempts the test server's address; without it, a browser that follows these variables
// would send the test pages to the dead port too.
std::vector<std::string> DesktopBrowserTest::Environment() const {
    std::vector<std::string> env =
        Appended(BrowserEnvironment(m_scratch), {
                                                    "XDG_STATE_HOME=" + m_scratch.InHome(".local/state"),
                                                    "XDG_RUNTIME_DIR=" + m_scratch.RuntimeDir(),
                                                    "DISPLAY=" + m_display.Name(),
                                                    "DBUS_SESSION_BUS_ADDRESS=" + m_bus.Address(),
                                                    "http_proxy=http://127.0.0.1:9",
                                                    "https_proxy=http://127.0.0.1:9",
                                                    "no_proxy=127.0.0.1",
                                                });
    if (geteuid() == 0) env.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
    return Appended(env, m_more);
}

}  // namespace fixture
