// The service against Debian's GNOME Web (epiphany-browser): in a scratch
// home, on a virtual display with a session bus of its own, it visits the test
// pages served on 127.0.0.1, typed into its location bar, and the service must
// deliver exactly the rows its history database holds, while it runs (no
// lock; the visits only in ephy-history.db-wal) and after a clean quit
// (ctrl+q, which moves them into the database).
//
// The titles are checked against what the database holds, not only against
// the pages: GNOME Web 43 can lose a page's title. Every visit first writes
// the URL as the row's title, and the page's title follows as a job of its
// own, which its history thread takes before any waiting visit; when both
// wait at once, the visit's URL overwrites the title (or the title finds no
// row yet). Seen on any page, more often the busier the machine.
#include "real_browser_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
namespace page = fixture::page;

// A record in UTF-8, to compare the service's with the database's rows.
struct Row {
    std::string url;
    std::string title;
    ULONGLONG lastVisited = 0;
    friend bool operator==(const Row&, const Row&) = default;
};

std::ostream& operator<<(std::ostream& os, const Row& row) {
    return os << "{" << row.url << " | \"" << row.title << "\" | " << row.lastVisited << "}";
}

std::vector<Row> AsRows(const std::vector<fixture::Record>& records) {
    std::vector<Row> rows;
    for (const fixture::Record& r : records)
        rows.push_back({fixture::Utf8(r.url), fixture::Utf8(r.title), r.lastVisited});
    return rows;
}

// Its settings come from the keyfile it is given; its proxy only from the
// environment, which the desktop's has.
class UrlhistoryGnomeWeb : public fixture::DesktopBrowserTest {
protected:
    UrlhistoryGnomeWeb() : DesktopBrowserTest("epiphany", {"GSETTINGS_BACKEND=keyfile"}) {
        fixture::WriteFile(m_scratch.InHome(".config/glib-2.0/settings/keyfile"),
                           fixture::ReadFile(std::string(URLHISTORY_TEST_DATA_DIR) + "/gnome-web-offline.keyfile"));
    }

    std::string Database() const { return m_scratch.InHome(".local/share/epiphany/ephy-history.db"); }
    // The records the rule gives, read from the database with SQLite: one
    // per urls row with a visit (last_visit_time > 0, microseconds since
    // 1970), by last visit, the title as stored.
    std::vector<Row> Stored() const {
        std::vector<Row> rows;
        sqlite3* db = nullptr;
        sqlite3_stmt* select = nullptr;
        const std::string uri = "file:" + Database() + "?mode=ro";
        if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db,
                               "SELECT url, title, last_visit_time FROM urls WHERE last_visit_time > 0"
                               " ORDER BY last_visit_time, id",
                               -1, &select, nullptr) == SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW)
                rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                                reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                                fixture::Ticks(sqlite3_column_int64(select, 2))});
        } else {
            ADD_FAILURE() << "cannot read " << Database() << ": " << sqlite3_errmsg(db);
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        return rows;
    }

    // Enumerates until a record was last visited at or after since; false
    // (with a failure) when the time is up first.
    static bool AwaitVisit(ULONGLONG since) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            // A copy may be torn while the browser writes: what stderr says is passed over.
            for (const fixture::Record& record : fixture::EnumerateHistory().records)
                if (record.lastVisited >= since) return true;
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "no visit since " << since << " arrived";
                return false;
            }
            std::this_thread::sleep_for(200ms);
        }
    }

    // One urls row per URL, its title and time replaced at each visit. A
    // page without a title, or with an empty one, is stored with its whole
    // URL as the title, and so is a page whose title was lost; a title is
    // cut to 1000 characters; a redirect's source is not stored.
    std::vector<fixture::ExpectedRecord> GnomeWebRecords() const {
        return fixture::RecordsOfTheVisits([this](const std::string& path) -> std::optional<std::u16string> {
            if (path == page::kRedirect) return std::nullopt;
            const std::u16string declared = fixture::DeclaredTitle(path);
            return declared.empty() ? UrlAsTitle(path) : declared.substr(0, 1000);
        });
    }

    // The service delivers exactly the database's rows, times and all, and
    // they are the pages the rule gives, each with its title or, lost, its
    // URL. GNOME Web writes a title just after its visit: the two are read
    // until they agree, then checked.
    void ExpectDeliveredAsStored() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            // A copy may be torn while the browser writes: what stderr says is passed over.
            if (AsRows(fixture::EnumerateHistory().records) == Stored() || std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(200ms);
        }
        const fixture::Enumeration result = fixture::EnumerateHistory();
        EXPECT_EQ(result.enumResult, S_OK);
        const std::vector<Row> stored = Stored();
        EXPECT_EQ(AsRows(result.records), stored);
        EXPECT_EQ(result.stderrLines, std::vector<std::string>{});

        const std::vector<fixture::Record> expected = Records(GnomeWebRecords());
        const std::vector<fixture::Record> delivered = WithoutTimes(result.records);
        ASSERT_EQ(delivered.size(), expected.size()) << testing::PrintToString(delivered);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(delivered[i].url, expected[i].url);
            if (delivered[i].title != expected[i].title) {
                EXPECT_EQ(delivered[i].title, delivered[i].url) << "neither its title nor its URL";
                std::cout << "note: GNOME Web lost the title of " << fixture::Utf8(delivered[i].url) << "\n";
            }
        }
    }
};

TEST_F(UrlhistoryGnomeWeb, VisitsAreDeliveredWhileItRunsAndAfterACleanQuit) {
    const std::string epiphany = Require("epiphany", "epiphany-browser");
    ASSERT_FALSE(epiphany.empty());
    ASSERT_TRUE(StartWithItsWindow(epiphany, "epiphany"));
    // One page at a time, each stored before the next; its times are in
    // microseconds, so no two visits share one.
    for (const std::string& url : VisitUrls()) {
        const ULONGLONG since = fixture::FileTimeNow();
        ASSERT_TRUE(m_window->Open(url)) << url << "; see " << Log();
        ASSERT_TRUE(AwaitVisit(since)) << url;
    }

    // While it runs: no lock, and the visits in the write-ahead log.
    struct stat log = {};
    EXPECT_TRUE(fixture::SeenWithoutExclusiveLock(Database(), 5s));
    ASSERT_EQ(stat((Database() + "-wal").c_str(), &log), 0);
    EXPECT_GT(log.st_size, 0);
    ExpectDeliveredAsStored();

    ASSERT_TRUE(m_window->Press({"ctrl+q"}));
    EXPECT_EQ(m_browser->Wait(60s), std::optional<int>(0)) << "see " << Log();
    // A clean quit moves the log into the database and removes it.
    EXPECT_NE(stat((Database() + "-wal").c_str(), &log), 0);
    ExpectDeliveredAsStored();
}

}  // namespace
