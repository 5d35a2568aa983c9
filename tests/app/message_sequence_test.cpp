// The messages the program's dialog and its list get, in order, checked
// against tables as window-system conformance suites check theirs: its
// start-up, a double-click on its list, and its close. Every message sent to
// any window is recorded, so a table fails on one missing, one too many or
// two out of order, and on a notification with the wrong code or sender.
#include "commctrl.h"
#include "display_binding.h"
#include "message_recorder.h"
#include "program_dialog.h"
#include "resource.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixture::DialogRun;
using fixture::ExpectedMessage;
using fixture::kLParam;
using fixture::kSent;
using fixture::kWParam;
using fixture::RecordedMessage;

constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr ULONGLONG k2024 = 133485408000000000ULL;  // 2024-01-01 00:00:00 UTC

// Three entries, a second apart, so that each has a row.
HistoryScript ThreeEntries() {
    HistoryScript script;
    for (int i = 0; i < 3; ++i) {
        const std::u16string n(1, static_cast<char16_t>(u'1' + i));
        const ULONGLONG visited = k2024 + static_cast<ULONGLONG>(i) * kTicksPerSecond;
        script.records.push_back({u"https://e" + n + u".example/", u"Entry " + n, visited, visited, 0});
    }
    return script;
}
constexpr int kRows = 3;

// Every message sent to any window while the dialog runs, in three parts:
// its start-up (until it first waits for input), what `whileOpen` made it
// get, and its close, which the display asks for as its close button would.
struct Sequences {
    DialogRun run;
    std::vector<RecordedMessage> startUp;
    std::vector<RecordedMessage> whileOpen;
    std::vector<RecordedMessage> close;
    LPARAM icon = 0;  // the dialog's big icon
};

class AppMessageSequence : public ::testing::Test {
protected:
    void TearDown() override { SetDisplayDriver(nullptr); }

    Sequences Record(const std::function<void(DialogRun&)>& whileOpen = {}) {
        Sequences seen;
        fixture::MessageRecorder recorder;
        recorder.ListenToEveryWindow();
        seen.run = fixture::RunProgramDialog(ThreeEntries(), [&](DialogRun& run) {
            seen.startUp = recorder.Messages();
            recorder.Clear();
            if (whileOpen) whileOpen(run);
            seen.whileOpen = recorder.Messages();
            seen.icon = SendMessage(run.dialog, WM_GETICON, ICON_BIG, 0);
            recorder.Clear();
        });
        seen.close = recorder.Messages();
        return seen;
    }

    const fixture::ScopedTimeZone m_zone{"UTC"};
    const fixture::ScratchWorkingDirectory m_dir;  // for the history.txt a double-click saves
};

TEST_F(AppMessageSequence, StartUpCreatesInitialisesFillsAndShowsTheDialog) {
    const Sequences seen = Record();
    const HWND dialog = seen.run.dialog;
    const HWND list = seen.run.list;
    ASSERT_NE(list, nullptr);
    ASSERT_NE(seen.icon, 0);

    std::vector<ExpectedMessage> expected = {
        // The dialog, then its one control, from the template.
        {.message = WM_NCCREATE, .checks = kSent, .window = dialog},
        {.message = WM_CREATE, .checks = kSent, .window = dialog},
        {.message = WM_NCCREATE, .checks = kSent, .window = list},
        {.message = WM_CREATE, .checks = kSent, .window = list},
        // wParam: the control that gets the focus, the first one.
        {WM_INITDIALOG, kSent | kWParam, reinterpret_cast<WPARAM>(list), 0, dialog},
        {WM_SETICON, kSent | kWParam | kLParam, ICON_BIG, seen.icon, dialog},
        {WM_SETICON, kSent | kWParam | kLParam, ICON_SMALL, seen.icon, dialog},
        {LVM_INSERTCOLUMNA, kSent | kWParam, 0, 0, list},
        {LVM_INSERTCOLUMNA, kSent | kWParam, 1, 0, list},
        {LVM_INSERTCOLUMNA, kSent | kWParam, 2, 0, list},
    };
    // Each entry at the top, its title first, then its URL and its date.
    for (int row = 0; row < kRows; ++row) {
        expected.push_back({LVM_INSERTITEMA, kSent | kWParam, 0, 0, list});
        expected.push_back({LVM_SETITEMA, kSent | kWParam, 0, 0, list});
        expected.push_back({LVM_SETITEMA, kSent | kWParam, 0, 0, list});
    }
    // Shown once WM_INITDIALOG returned, and then it waits.
    expected.push_back({WM_SHOWWINDOW, kSent | kWParam, TRUE, 0, dialog});
    EXPECT_TRUE(fixture::MatchesSequence(seen.startUp, expected));
}

// A double-click is the list's; the list tells its parent, the dialog, with
// NM_DBLCLK from its control id, and the dialog saves the list from the top,
// reading it in the notification. Nothing else is sent.
std::vector<ExpectedMessage> DoubleClickTable(const DialogRun& run, int row) {
    const int y = display::HeadlessDriver::RowCenterY(row >= 0 ? row : kRows + 2);
    std::vector<ExpectedMessage> expected = {
        {WM_LBUTTONDBLCLK, kSent | kWParam | kLParam, MK_LBUTTON, MAKELPARAM(30, y), run.list},
        fixture::Notification(NM_DBLCLK, IDC_HISTORY_LIST, run.list, run.dialog),
        {LVM_GETITEMCOUNT, kSent, 0, 0, run.list},
    };
    for (int r = 0; r < kRows; ++r)
        for (int column = 0; column < 3; ++column)
            expected.push_back({LVM_GETITEMTEXTA, kSent | kWParam, static_cast<WPARAM>(r), 0, run.list});
    return expected;
}

TEST_F(AppMessageSequence, ADoubleClickOnTheListNotifiesTheDialogWhichSavesTheList) {
    struct Case {
        const char* name;
        int row;  // -1: on the empty space below the rows
    };
    const Case cases[] = {{"on a row", 1}, {"below the rows", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sequences seen = Record([&](DialogRun& run) { fixture::DoubleClickList(run, c.row); });
        EXPECT_TRUE(fixture::MatchesSequence(seen.whileOpen, DoubleClickTable(seen.run, c.row)));
        EXPECT_FALSE(m_dir.Read("history.txt").empty());
    }
}

// The close button cancels the dialog (WM_COMMAND IDCANCEL, from no
// control: it has no Cancel button); the modal loop ends, and the dialog is
// destroyed: WM_DESTROY before its control's, WM_NCDESTROY after.
TEST_F(AppMessageSequence, TheCloseButtonCancelsAndDestroysTheDialog) {
    const Sequences seen = Record();
    const HWND dialog = seen.run.dialog;
    const HWND list = seen.run.list;
    EXPECT_EQ(seen.run.initInstance, FALSE);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(fixture::MatchesSequence(
        seen.close, {
                        {WM_CLOSE, kSent, 0, 0, dialog},
                        {WM_COMMAND, kSent | kWParam | kLParam, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0, dialog},
                        {WM_DESTROY, kSent, 0, 0, dialog},
                        {WM_DESTROY, kSent, 0, 0, list},
                        {WM_NCDESTROY, kSent, 0, 0, list},
                        {WM_NCDESTROY, kSent, 0, 0, dialog},
                    }));
}

// The notification's row checks its code and its sender: the sequence a
// double-click really gives fails against a table that differs in any of
// them, or in the number or the order of its rows.
TEST_F(AppMessageSequence, TheDoubleClicksTableFailsOnAnyDifference) {
    const Sequences seen = Record([&](DialogRun& run) { fixture::DoubleClickList(run, 0); });
    const std::vector<ExpectedMessage> table = DoubleClickTable(seen.run, 0);
    ASSERT_TRUE(fixture::MatchesSequence(seen.whileOpen, table));
    constexpr std::size_t kNotify = 1;

    struct Case {
        const char* name;
        std::function<void(std::vector<ExpectedMessage>&)> change;
    };
    const Case cases[] = {
        {"another notification", [](auto& t) { t[kNotify].notify.code = NM_CLICK; }},
        {"from another control id", [](auto& t) { t[kNotify].notify.idFrom = IDC_HISTORY_LIST + 1; }},
        {"from another window", [&](auto& t) { t[kNotify].notify.hwndFrom = seen.run.dialog; }},
        {"to another window", [&](auto& t) { t[kNotify].window = seen.run.list; }},
        {"another id in wParam", [](auto& t) { t[kNotify].wParam = IDC_HISTORY_LIST + 1; }},
        {"the notification before the click", [](auto& t) { std::swap(t[0], t[kNotify]); }},
        {"the notification twice", [](auto& t) { t.insert(t.begin() + kNotify, t[kNotify]); }},
        {"no notification", [](auto& t) { t.erase(t.begin() + kNotify); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ExpectedMessage> changed = table;
        c.change(changed);
        EXPECT_FALSE(fixture::MatchesSequence(seen.whileOpen, changed));
    }
}

}  // namespace
