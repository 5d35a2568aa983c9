#include "VelmoraApp.h"
#include "headless_display.h"
#include "history_fixture.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using display::HeadlessDriver;
using Rows = std::vector<std::vector<std::string>>;

constexpr fixture::UnixMicros k2024 = 1704067200LL * 1000000;  // 2024-01-01 00:00:00 UTC
constexpr fixture::UnixMicros kMinute = 60LL * 1000000;

struct Shown {
    Rows rows;
    std::vector<std::string> boxes;
};

class AppRealHistory : public fixture::HeadlessDisplayTest {
protected:
    // Starts the program on the real history service and the headless
    // display, and returns what the dialog showed.
    Shown RunProgram() {
        Shown shown;
        Driver().QueueIdleStep([&](HeadlessDriver& d) {
            const HWND list = GetDlgItem(reinterpret_cast<HWND>(d.NewestTopLevel()), IDC_HISTORY_LIST);
            shown.rows = d.ListRows(fixture::Id(list));
        });
        EXPECT_EQ(theApp.InitInstance(), FALSE);
        for (const auto& box : Driver().MessageBoxes()) shown.boxes.push_back(box.text);
        return shown;
    }

    void FirefoxProfile(const std::vector<fixture::Row>& rows) {
        fixture::WriteFile(m_home.InHome(".mozilla/firefox/profiles.ini"),
                           "[Profile0]\nName=default\nIsRelative=1\nPath=abcd.default\n");
        fixture::WriteStore(fixture::Browser::Firefox, m_home.InHome(".mozilla/firefox/abcd.default/places.sqlite"),
                            rows);
    }

    fixture::ScratchHome m_home;
    const fixture::ScopedTimeZone m_zone{"UTC"};
};

TEST_F(AppRealHistory, ShowsEveryBrowsersHistoryNewestFirst) {
    FirefoxProfile({
        {1, "https://firefox.example/old", "Old Firefox page", k2024, 0},
        {2, "https://firefox.example/hidden", "Hidden", k2024 + 5 * kMinute, 1},
        {3, "https://firefox.example/new", std::nullopt, k2024 + 3 * kMinute, 0},
    });
    fixture::WriteStore(fixture::Browser::Chromium, m_home.InHome(".config/chromium/Default/History"),
                        {
                            {1, "https://chromium.example/", "Chromium \xC3\xA9t\xC3\xA9", k2024 + 2 * kMinute, 0},
                            {2, "https://chromium.example/never", "Never visited", std::nullopt, 0},
                        });
    const Shown shown = RunProgram();
    EXPECT_TRUE(shown.boxes.empty());
    const Rows expected = {
        {"", "https://firefox.example/new", "00:03:00 01/01/24"},
        {"Chromium \xC3\xA9t\xC3\xA9", "https://chromium.example/", "00:02:00 01/01/24"},
        {"Old Firefox page", "https://firefox.example/old", "00:00:00 01/01/24"},
    };
    EXPECT_EQ(shown.rows, expected);
}

TEST_F(AppRealHistory, NoBrowserAtAllIsAnEmptyHistory) {
    const Shown shown = RunProgram();
    EXPECT_TRUE(shown.boxes.empty());
    EXPECT_TRUE(shown.rows.empty());
}

TEST_F(AppRealHistory, NoReadableStoreShowsTheFailure) {
    fixture::WriteFile(m_home.InHome(".mozilla/firefox/profiles.ini"),
                       "[Profile0]\nName=default\nIsRelative=1\nPath=abcd.default\n");
    fixture::WriteFile(m_home.InHome(".mozilla/firefox/abcd.default/places.sqlite"), "this is not a database");
    fixture::WriteFile(m_home.InHome(".config/chromium/Default/History"), std::string(4096, 'x'));
    fixture::StderrCapture stderrLines;
    const Shown shown = RunProgram();
    EXPECT_EQ(shown.boxes, std::vector<std::string>{"Failed to get history"});
    EXPECT_TRUE(shown.rows.empty());
    EXPECT_EQ(stderrLines.Lines().size(), 2u) << "one line for each store skipped";
}

}  // namespace
