// The service against Debian's luakit: in a scratch home it visits the test
// pages served on 127.0.0.1, and the service must deliver exactly the rows
// its own history page, luakit://history/, lists, in its order, while it
// runs (it holds no lock between its writes) and after a clean quit.
#include "real_browser_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace page = fixture::page;
using fixture::Record;

// One row per URI, stored when the page is committed: a redirect's source
// never is. The title comes when the page names one: a page without a
// title, or with an empty one, has none (NULL); WebKitGTK hands on the
// first 1000 characters of a longer one, as in GNOME Web.
std::vector<fixture::ExpectedRecord> LuakitRecords() {
    return fixture::RecordsOfTheVisits([](const std::string& path) -> std::optional<std::u16string> {
        if (path == page::kRedirect) return std::nullopt;
        return fixture::DeclaredTitle(path).substr(0, 1000);
    });
}

// A row of luakit://history/ as it shows it: the link's address and text
// (the title, or the address for a row without one).
struct PageRow {
    std::string url;
    std::string text;
    friend bool operator==(const PageRow&, const PageRow&) = default;
    friend std::ostream& operator<<(std::ostream& os, const PageRow& row) {
        return os << "{" << row.url << " | \"" << row.text << "\"}";
    }
};

class UrlhistoryLuakit : public fixture::DesktopBrowserTest {
protected:
    UrlhistoryLuakit() : DesktopBrowserTest("luakit") {
        fixture::WriteFile(m_scratch.InHome(".config/luakit/userconf.lua"),
                           fixture::ReadFile(std::string(URLHISTORY_TEST_DATA_DIR) + "/luakit-offline-userconf.lua"));
    }

    // Where the userconf writes the rows of luakit://history/.
    std::string PageFile() const { return m_scratch.InHome(".cache/luakit/history-page.txt"); }
    std::string History() const { return m_scratch.InHome(".local/share/luakit/history.db"); }

    // Opens luakit://history/ in the running luakit and reads the rows it
    // lists, top row first (the userconf writes them out).
    std::vector<PageRow> HistoryPage(const std::string& luakit) {
        const std::string done = PageFile() + ".done";
        std::remove(done.c_str());
        if (!RunToEnd({luakit, "luakit://history/"})) return {};
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        struct stat info = {};
        while (stat(done.c_str(), &info) != 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "luakit://history/ was not read; see " << Log();
                return {};
            }
            std::this_thread::sleep_for(200ms);
        }
        std::vector<PageRow> rows;
        std::istringstream lines(fixture::ReadFile(done));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t space = line.find(' ');
            rows.push_back({fixture::PercentDecoded(line.substr(0, space)),
                            space == std::string::npos ? "" : fixture::PercentDecoded(line.substr(space + 1))});
        }
        return rows;
    }

    // What the page shows of the service's records: newest first, the
    // address in place of a missing title.
    static std::vector<PageRow> AsShown(const std::vector<Record>& records) {
        std::vector<PageRow> rows;
        for (auto record = records.rbegin(); record != records.rend(); ++record) {
            const std::string url = fixture::Utf8(record->url);
            rows.push_back({url, record->title.empty() ? url : fixture::Utf8(record->title)});
        }
        return rows;
    }

    void ExpectTheRowsOfItsPage(const std::string& luakit) {
        const std::vector<PageRow> page = HistoryPage(luakit);
        EXPECT_EQ(page.size(), LuakitRecords().size());
        EXPECT_EQ(AsShown(fixture::EnumerateHistory().records), page);
    }
};

TEST_F(UrlhistoryLuakit, RecordsAreTheRowsOfItsOwnHistoryPageWhileItRunsAndAfterACleanQuit) {
    const std::string luakit = Require("luakit", "luakit");
    ASSERT_FALSE(luakit.empty());
    // Up once its window shows; a URL handed over before would start a
    // second browser.
    ASSERT_TRUE(StartWithItsWindow(luakit, "luakit"));
    // last_visit is in whole seconds. A second luakit hands its URL to the
    // running one and exits; now and then the running one never opens it
    // (seen once in some ten runs, with other browsers running beside it),
    // and the URL is handed over again.
    const auto visit = [&](const std::string& url) { RunToEnd({luakit, url}); };
    ASSERT_TRUE(VisitInTurn(LuakitRecords(), 1000ms, visit, 20s));

    // While it runs: no lock, and the rows are in the file.
    EXPECT_TRUE(fixture::SeenWithoutExclusiveLock(History(), 5s));
    ExpectDelivered(LuakitRecords());
    ExpectTheRowsOfItsPage(luakit);

    // ZQ: quit without keeping the session.
    ASSERT_TRUE(m_window->Press({"Escape", "shift+z", "shift+q"}));
    EXPECT_EQ(m_browser->Wait(60s), std::optional<int>(0)) << "see " << Log();
    ExpectDelivered(LuakitRecords());
}

}  // namespace
