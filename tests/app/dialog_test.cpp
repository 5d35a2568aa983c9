#include "Resources.h"
#include "display_binding.h"
#include "program_dialog.h"
#include "resource.h"
#include "resource_table.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using fixture::DialogRun;
using fixture::RunProgramDialog;

constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr ULONGLONG k2024 = 133485408000000000ULL;  // 2024-01-01 00:00:00 UTC

display::WindowId Id(HWND hwnd) {
    return reinterpret_cast<display::WindowId>(hwnd);
}

// The dialog's dates in UTC; no display is left behind.
class AppDialog : public ::testing::Test {
protected:
    void TearDown() override { SetDisplayDriver(nullptr); }

    const fixture::ScopedTimeZone m_zone{"UTC"};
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
    const DialogRun run = RunProgramDialog(script);
    EXPECT_EQ(run.initInstance, FALSE);

    EXPECT_EQ(run.caption, "Velmora - Double click the list to save to history.txt");
    const fixture::ListRows expected = {
        {"\xC3\x87"
         "a \xE2\x80\x94 C",
         "https://c.example/caf\xC3\xA9", "00:00:07 01/02/24"},
        {"", "https://b.example/", "01:00:06 01/01/24"},  // an empty title still has its row
        {"Alpha", "https://a.example/", "00:00:05 01/01/24"},
    };
    // Read back after the entries and their list were destroyed.
    EXPECT_EQ(run.rows, expected);

    ASSERT_EQ(run.columns.size(), 3u);
    EXPECT_EQ(run.columnsAtFirstRow, 3) << "the columns exist before the first row";
    const char* headings[] = {"Title", "Url", "Last Access"};
    const int widths[] = {200, 400, 110};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run.columns[static_cast<std::size_t>(i)].heading, headings[i]);
        EXPECT_EQ(run.columns[static_cast<std::size_t>(i)].width, widths[i]);
        EXPECT_EQ(run.columns[static_cast<std::size_t>(i)].alignment, display::ColumnAlignment::Left);
    }
    EXPECT_TRUE(run.driver->MessageBoxes().empty());

    // The large icon first, then the small one, both the program's icon.
    const auto& icons = run.driver->IconChanges();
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
        const DialogRun run = RunProgramDialog(c.script);
        EXPECT_EQ(run.initInstance, FALSE);
        std::vector<std::string> boxes;
        for (const auto& box : run.driver->MessageBoxes()) {
            boxes.push_back(box.text);
            EXPECT_EQ(box.caption, "Velmora");
            EXPECT_EQ(box.buttons, display::MessageBoxButtons::Ok);
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(run.columns.size(), 3u);
        EXPECT_TRUE(run.rows.empty());
        EXPECT_NE(run.dialog, nullptr) << "the dialog opens all the same";
    }
}

TEST_F(AppDialog, InitInstanceReturnsFalseHoweverTheDialogEnds) {
    const INT_PTR endings[] = {IDOK, IDCANCEL, 42};
    for (INT_PTR ending : endings) {
        SCOPED_TRACE(ending);
        EXPECT_EQ(RunProgramDialog({}, [&](DialogRun& run) { EndDialog(run.dialog, ending); }).initInstance, FALSE);
    }
    // Closed by the user: Escape, and the close button.
    const std::function<void(DialogRun&)> byTheUser[] = {
        [](DialogRun& run) { run.driver->QueueKey(Id(run.dialog), display::Key::Escape); },
        [](DialogRun& run) { run.driver->QueueClose(Id(run.dialog)); },
    };
    for (const auto& close : byTheUser) EXPECT_EQ(RunProgramDialog({}, close).initInstance, FALSE);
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
        DIALOG_TEMPLATE sized = res::kMainDialog;
        sized.cx = c.templateWidth;
        sized.cy = c.templateHeight;
        const RESOURCE_ENTRY entry{RT_DIALOG, MAKEINTRESOURCE(IDD_MAIN_DIALOG), 0x0409, &sized, sizeof sized};
        RegisterResources(&entry, 1);

        RECT client{};
        std::size_t drawsBefore = 0;
        std::size_t drawsNotMinimised = 0;
        const DialogRun run = RunProgramDialog({}, [&](DialogRun& open) {
            // Not minimised: the default handling, which draws no icon.
            drawsBefore = open.driver->IconDraws().size();
            SendMessage(open.dialog, WM_PAINT, 0, 0);
            drawsNotMinimised = open.driver->IconDraws().size();
            ShowWindow(open.dialog, SW_MINIMIZE);
            GetClientRect(open.dialog, &client);
            SendMessage(open.dialog, WM_PAINT, 0, 0);
            open.driver->QueueClose(Id(open.dialog));
        });
        const RESOURCE_ENTRY restore{RT_DIALOG, MAKEINTRESOURCE(IDD_MAIN_DIALOG), 0x0409, &res::kMainDialog,
                                     sizeof res::kMainDialog};
        RegisterResources(&restore, 1);

        EXPECT_EQ(drawsNotMinimised, drawsBefore);
        ASSERT_EQ(run.driver->IconDraws().size(), drawsNotMinimised + 1);
        const auto& draw = run.driver->IconDraws().back();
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
    RunProgramDialog({}, [&](DialogRun& run) {
        dragIcon = SendMessage(run.dialog, WM_QUERYDRAGICON, 0, 0);
        bigIcon = SendMessage(run.dialog, WM_GETICON, ICON_BIG, 0);
    });
    EXPECT_NE(dragIcon, 0);
    EXPECT_EQ(dragIcon, bigIcon);
}

}  // namespace
