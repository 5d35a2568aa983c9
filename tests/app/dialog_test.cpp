#include "Resources.h"
#include "VelmoraApp.h"
#include "VelmoraDlg.h"
#include "headless_display.h"
#include "resource.h"
#include "resource_table.h"
#include "scratch.h"
#include "scripted_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using display::HeadlessDriver;
using Rows = std::vector<std::vector<std::string>>;

constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr ULONGLONG k2024 = 133485408000000000ULL;  // 2024-01-01 00:00:00 UTC

// What a test saw of the dialog while it was open.
struct Seen {
    HWND dialog = nullptr;
    HWND list = nullptr;
    Rows rows;
    std::vector<display::ColumnDesc> columns;
    int columnsAtFirstRow = -1;
    std::string caption;
};

class AppDialog : public fixture::HeadlessDisplayTest {
protected:
    void SetUp() override {
        HeadlessDisplayTest::SetUp();
        m_driver = &Driver();
    }

    // Runs the application's start-up with `script` as the history service.
    // `whileOpen` runs once the dialog waits for input; then the dialog is
    // closed as a user would, unless whileOpen ended it.
    BOOL RunApp(const HistoryScript& script, const std::function<void(Seen&)>& whileOpen = {}) {
        ScriptedHistoryService service(script);
        m_driver->QueueIdleStep([&](HeadlessDriver& driver) {
            m_seen.dialog = reinterpret_cast<HWND>(driver.NewestTopLevel());
            m_seen.list = GetDlgItem(m_seen.dialog, IDC_HISTORY_LIST);
            const auto* record = driver.Find(reinterpret_cast<display::WindowId>(m_seen.list));
            m_seen.rows = driver.ListRows(reinterpret_cast<display::WindowId>(m_seen.list));
            if (record != nullptr) {
                m_seen.columns = record->columns;
                m_seen.columnsAtFirstRow = record->columnsAtFirstRow;
            }
            m_seen.caption = driver.Find(reinterpret_cast<display::WindowId>(m_seen.dialog))->caption;
            if (whileOpen) whileOpen(m_seen);
        });
        return theApp.InitInstance();
    }

    const fixture::ScopedTimeZone m_zone{"UTC"};
    HeadlessDriver* m_driver = nullptr;
    Seen m_seen;
};

ScriptedRecord Entry(std::u16string url, std::u16string title, int secondsInto2024) {
    const ULONGLONG visited = k2024 + static_cast<ULONGLONG>(secondsInto2024) * kTicksPerSecond;
    // Updated and expiry dates differ from the visit, which alone is shown.
    return ScriptedRecord{std::move(url), std::move(title), visited, visited + 3600 * kTicksPerSecond,
                          visited + 86400 * kTicksPerSecond};
}

TEST_F(AppDialog, ShowsTheCollectedEntriesNewestFirst) {
    const HistoryScript script{.records = {
                                   Entry(u"https://a.example/", u"Alpha", 5),
                                   Entry(u"https://b.example/", u"", 3600 + 6),
                                   Entry(u"https://c.example/caf\u00e9", u"\u00c7a \u2014 C", 86400 + 7),
                               }};
    EXPECT_EQ(RunApp(script), FALSE);

    EXPECT_EQ(m_seen.caption, "Velmora - Double click the list to save to history.txt");
    const Rows expected = {
        {"\xC3\x87"
         "a \xE2\x80\x94 C",
         "https://c.example/caf\xC3\xA9", "00:00:07 01/02/24"},
        {"", "https://b.example/", "01:00:06 01/01/24"},  // an empty title still has its row
        {"Alpha", "https://a.example/", "00:00:05 01/01/24"},
    };
    // Read back after the entries and their list were destroyed.
    EXPECT_EQ(m_seen.rows, expected);

    ASSERT_EQ(m_seen.columns.size(), 3u);
    EXPECT_EQ(m_seen.columnsAtFirstRow, 3) << "the columns exist before the first row";
    const char* headings[] = {"Title", "Url", "Last Access"};
    const int widths[] = {200, 400, 110};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_seen.columns[static_cast<std::size_t>(i)].heading, headings[i]);
        EXPECT_EQ(m_seen.columns[static_cast<std::size_t>(i)].width, widths[i]);
        EXPECT_EQ(m_seen.columns[static_cast<std::size_t>(i)].alignment, display::ColumnAlignment::Left);
    }
    EXPECT_TRUE(m_driver->MessageBoxes().empty());

    // The large icon first, then the small one, both the program's icon.
    const auto& icons = m_driver->IconChanges();
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].slot, display::IconSlot::Big);
    EXPECT_EQ(icons[1].slot, display::IconSlot::Small);
    EXPECT_EQ(icons[0].width, 32);
    EXPECT_EQ(icons[0].pixels, icons[1].pixels);
}

TEST_F(AppDialog, AnEmptyOrFailedHistory) {
    struct Case {
        const char* name;
        HistoryScript script;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"the service cannot be created", {.createResult = REGDB_E_CLASSNOTREG}, {"Failed to get history"}},
        {"the service refuses the enumeration", {.enumResult = E_FAIL}, {"Failed to get history"}},
        {"an empty history", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_seen = {};
        EXPECT_EQ(RunApp(c.script), FALSE);
        std::vector<std::string> boxes;
        for (const auto& box : m_driver->MessageBoxes()) {
            boxes.push_back(box.text);
            EXPECT_EQ(box.caption, "Velmora");
            EXPECT_EQ(box.buttons, display::MessageBoxButtons::Ok);
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(m_seen.columns.size(), 3u);
        EXPECT_TRUE(m_seen.rows.empty());
        EXPECT_NE(m_seen.dialog, nullptr) << "the dialog opens all the same";
    }
}

TEST_F(AppDialog, InitInstanceReturnsFalseHoweverTheDialogEnds) {
    const INT_PTR endings[] = {IDOK, IDCANCEL, 42};
    for (INT_PTR ending : endings) {
        SCOPED_TRACE(ending);
        EXPECT_EQ(RunApp({}, [&](Seen& seen) { EndDialog(seen.dialog, ending); }), FALSE);
    }
    // Closed by the user: Escape, and the close button.
    EXPECT_EQ(RunApp({},
                     [&](Seen& seen) {
                         m_driver->QueueKey(reinterpret_cast<display::WindowId>(seen.dialog), display::Key::Escape);
                     }),
              FALSE);
    EXPECT_EQ(RunApp({}, [&](Seen& seen) { m_driver->QueueClose(reinterpret_cast<display::WindowId>(seen.dialog)); }),
              FALSE);
}

TEST_F(AppDialog, PaintsItsIconCentredWhileMinimised) {
    struct Case {
        const char* name;
        short templateWidth;  // dialog units; the template's own is 383
        short templateHeight;
    };
    const Case cases[] = {
        {"the dialog's own size", 383, 202},
        {"a client area narrower than the icon", 10, 202},  // 15 pixels wide: x is negative
        {"an odd width and height", 11, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_seen = {};
        DIALOG_TEMPLATE sized = res::kMainDialog;
        sized.cx = c.templateWidth;
        sized.cy = c.templateHeight;
        const RESOURCE_ENTRY entry{RT_DIALOG, MAKEINTRESOURCE(IDD_MAIN_DIALOG), 0x0409, &sized, sizeof sized};
        RegisterResources(&entry, 1);

        RECT client{};
        std::size_t drawsBefore = 0;
        std::size_t drawsNotMinimised = 0;
        RunApp({}, [&](Seen& seen) {
            const auto id = reinterpret_cast<display::WindowId>(seen.dialog);
            // Not minimised: the default handling, which draws no icon.
            drawsBefore = m_driver->IconDraws().size();
            SendMessage(seen.dialog, WM_PAINT, 0, 0);
            drawsNotMinimised = m_driver->IconDraws().size();
            ShowWindow(seen.dialog, SW_MINIMIZE);
            GetClientRect(seen.dialog, &client);
            SendMessage(seen.dialog, WM_PAINT, 0, 0);
            m_driver->QueueClose(id);
        });
        const RESOURCE_ENTRY restore{RT_DIALOG, MAKEINTRESOURCE(IDD_MAIN_DIALOG), 0x0409, &res::kMainDialog,
                                     sizeof res::kMainDialog};
        RegisterResources(&restore, 1);

        EXPECT_EQ(drawsNotMinimised, drawsBefore);
        ASSERT_EQ(m_driver->IconDraws().size(), drawsNotMinimised + 1);
        const auto& draw = m_driver->IconDraws().back();
        const int cx = GetSystemMetrics(SM_CXICON);
        const int cy = GetSystemMetrics(SM_CYICON);
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        EXPECT_EQ(draw.x, (width - cx + 1) / 2);  // C++ division truncates toward zero
        EXPECT_EQ(draw.y, (height - cy + 1) / 2);
        if (width < cx) {
            EXPECT_LE(draw.x, 0);
        }
    }
}

TEST_F(AppDialog, AnswersTheDragIconQueryWithItsIcon) {
    LRESULT dragIcon = 0;
    LRESULT bigIcon = 0;
    RunApp({}, [&](Seen& seen) {
        dragIcon = SendMessage(seen.dialog, WM_QUERYDRAGICON, 0, 0);
        bigIcon = SendMessage(seen.dialog, WM_GETICON, ICON_BIG, 0);
    });
    EXPECT_NE(dragIcon, 0);
    EXPECT_EQ(dragIcon, bigIcon);
}

}  // namespace
