// The dialog manager: dialogs from templates in the resource table, the
// modal loop, the default dialog procedure and message boxes.
#include "commctrl.h"
#include "headless_display.h"
#include "resource_table.h"

#include <functional>
#include <string>
#include <vector>

namespace win32_testing {
namespace {

using fixture::Id;
using fixture::kRecordingClass;

constexpr WORD kDialogId = 500;
constexpr WORD kDialogWithOkId = 501;
constexpr WORD kDialogSystemFontId = 502;
constexpr WORD kDialogBadControlId = 503;
constexpr int kListId = 1001;
constexpr int kOtherId = 1002;

const DIALOG_ITEM_TEMPLATE kItems[] = {
    {0, WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, 7, 7, 306, 172, kListId, WC_LISTVIEWA, "",
     nullptr, 0},
    {0, 0, WS_CHILD | WS_VISIBLE, 10, 183, 51, 14, kOtherId, kRecordingClass, "Other", nullptr, 0},
};
const DIALOG_ITEM_TEMPLATE kOkItems[] = {
    {0, 0, WS_CHILD | WS_VISIBLE, 10, 10, 50, 14, IDOK, kRecordingClass, "OK", nullptr, 0},
};
const DIALOG_ITEM_TEMPLATE kBadItems[] = {
    {0, 0, WS_CHILD | WS_VISIBLE, 10, 10, 50, 14, 7, "NoSuchControl", "", nullptr, 0},
};

constexpr DWORD kDialogStyle = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

const DIALOG_TEMPLATE kDialog{
    true, 0, WS_EX_APPWINDOW, kDialogStyle, 0, 0, 320, 200, nullptr, nullptr, "Test dialog", 8, 400,
    0,    1, "MS Sans Serif", kItems,       2};
const DIALOG_TEMPLATE kDialogWithOk{true, 0, 0, kDialogStyle,    0,        0, 100, 50, nullptr, nullptr, "With OK", 8,
                                    400,  0, 1, "MS Sans Serif", kOkItems, 1};
// Without DS_SETFONT the template's font fields are not used.
const DIALOG_TEMPLATE kDialogSystemFont{
    true, 0, 0, WS_POPUP | WS_CAPTION, 0,       0, 100, 50, nullptr, nullptr, "System", 12,
    400,  0, 1, "Ignored Face",        nullptr, 0};
const DIALOG_TEMPLATE kDialogBadControl{true, 0, 0, kDialogStyle,    0,         0, 100, 50, nullptr, nullptr, "Bad", 8,
                                        400,  0, 1, "MS Sans Serif", kBadItems, 1};

void RegisterTestDialogs() {
    static const RESOURCE_ENTRY entries[] = {
        {RT_DIALOG, MAKEINTRESOURCE(kDialogId), 0x409, &kDialog, sizeof kDialog},
        {RT_DIALOG, MAKEINTRESOURCE(kDialogWithOkId), 0x409, &kDialogWithOk, sizeof kDialogWithOk},
        {RT_DIALOG, MAKEINTRESOURCE(kDialogSystemFontId), 0x409, &kDialogSystemFont, sizeof kDialogSystemFont},
        {RT_DIALOG, MAKEINTRESOURCE(kDialogBadControlId), 0x409, &kDialogBadControl, sizeof kDialogBadControl},
    };
    RegisterResources(entries, std::size(entries));
}

// What the dialog procedure saw, and what it is told to do.
struct DialogScript {
    fixture::MessageRecorder messages;
    std::vector<int> commands;  // LOWORD(wParam) of each WM_COMMAND
    LPARAM initParam = 0;
    bool controlsExistedAtInit = false;
    bool visibleAtInit = true;
    INT_PTR endInInit = -1;   // >= 0: EndDialog with this in WM_INITDIALOG
    bool postInInit = false;  // post WM_USER in WM_INITDIALOG, end with 77 when it arrives
    HWND dialog = nullptr;
};
DialogScript* g_script = nullptr;

INT_PTR CALLBACK ScriptedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogScript& script = *g_script;
    script.messages.Record(dialog, message, wParam, lParam);
    switch (message) {
        case WM_INITDIALOG:
            script.dialog = dialog;
            script.initParam = lParam;
            script.controlsExistedAtInit =
                GetDlgItem(dialog, kListId) != nullptr || GetDlgItem(dialog, IDOK) != nullptr;
            script.visibleAtInit = IsWindowVisible(dialog) != FALSE;
            if (script.endInInit >= 0) EndDialog(dialog, script.endInInit);
            if (script.postInInit) PostMessageA(dialog, WM_USER, 0, 0);
            return TRUE;
        case WM_USER: EndDialog(dialog, 77); return TRUE;
        case WM_USER + 1: SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 42); return TRUE;
        case WM_COMMAND:
            script.commands.push_back(LOWORD(wParam));
            return FALSE;  // the default handling ends the dialog
        default: return FALSE;
    }
}

class Win32Dialog : public fixture::HeadlessDisplayTest {
protected:
    void SetUp() override {
        HeadlessDisplayTest::SetUp();
        RegisterTestDialogs();
        g_script = &m_script;
    }
    void TearDown() override {
        g_script = nullptr;
        HeadlessDisplayTest::TearDown();
    }

    INT_PTR RunDialog(WORD templateId, HWND owner = nullptr) {
        return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(templateId), owner, &ScriptedDialogProc,
                               1234);
    }

    DialogScript m_script;
};

TEST_F(Win32Dialog, DialogAndControlsAreSizedFromDialogUnitsByTheTemplateFont) {
    HWND list = nullptr;
    RECT listRect{};
    Driver().QueueIdleStep([&](display::HeadlessDriver&) {
        list = GetDlgItem(m_script.dialog, kListId);
        GetClientRect(list, &listRect);
    });
    RunDialog(kDialogId);

    ASSERT_EQ(Driver().FontRequests().size(), 1u);
    EXPECT_EQ(Driver().FontRequests()[0].typeface, "MS Sans Serif");
    EXPECT_EQ(Driver().FontRequests()[0].pointSize, 8);
    // The dialog and every control are drawn in the font they were laid out with.
    for (const auto* window : Driver().Windows()) {
        EXPECT_EQ(window->desc.fontFace, "MS Sans Serif");
        EXPECT_EQ(window->desc.fontPointSize, 8);
    }

    // Font units 6 x 13: x * 6 / 4 and y * 13 / 8, rounded to the nearest.
    const auto* dialog = Driver().Find(Id(m_script.dialog));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->desc.kind, display::WindowKind::TopLevel);
    EXPECT_EQ(dialog->desc.caption, "Test dialog");
    EXPECT_EQ(dialog->desc.bounds.Width(), 480);
    EXPECT_EQ(dialog->desc.bounds.Height(), 325);
    EXPECT_TRUE(dialog->desc.modalFrame);
    EXPECT_TRUE(dialog->desc.appWindow);
    EXPECT_TRUE(dialog->desc.hasSystemMenu);
    EXPECT_FALSE(dialog->desc.minimizeBox) << "the template has no WS_MINIMIZEBOX";

    const auto* listRecord = Driver().Find(Id(list));
    ASSERT_NE(listRecord, nullptr);
    EXPECT_EQ(listRecord->desc.kind, display::WindowKind::ListView);
    EXPECT_EQ(listRecord->desc.parent, Id(m_script.dialog));
    EXPECT_TRUE(listRecord->desc.border);
    EXPECT_EQ(listRecord->desc.bounds.left, 11);  // 10.5 rounds up
    EXPECT_EQ(listRecord->desc.bounds.top, 11);   // 11.375
    EXPECT_EQ(listRecord->desc.bounds.Width(), 459);
    EXPECT_EQ(listRecord->desc.bounds.Height(), 280);  // 279.5 rounds up
    EXPECT_EQ(listRect.right, 459);

    // Controls come in template order, each with its id and class.
    const auto windows = Driver().Windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[1]->id, Id(list));
    EXPECT_EQ(windows[2]->desc.caption, "Other");
    EXPECT_EQ(windows[2]->desc.bounds.top, 297);     // 183 * 13 / 8 = 297.375
    EXPECT_EQ(windows[2]->desc.bounds.Width(), 77);  // 51 * 6 / 4 = 76.5
}

TEST_F(Win32Dialog, WithoutSetFontTheDefaultDialogFontIsUsed) {
    RunDialog(kDialogSystemFontId);
    ASSERT_EQ(Driver().FontRequests().size(), 1u);
    EXPECT_EQ(Driver().FontRequests()[0].typeface, "MS Shell Dlg");
    EXPECT_EQ(Driver().FontRequests()[0].pointSize, 8);
    EXPECT_EQ(Driver().Windows().front()->desc.bounds.Width(), 150);
    EXPECT_EQ(Driver().Windows().front()->desc.fontFace, "MS Shell Dlg");
    // A window that is no dialog has the display's own font.
    HWND plain = CreateTopLevel();
    EXPECT_EQ(Driver().Find(Id(plain))->desc.fontFace, "");
    DestroyWindow(plain);
}

TEST_F(Win32Dialog, InitDialogComesWithControlsMadeAndBeforeTheDialogShows) {
    RunDialog(kDialogId);
    ASSERT_FALSE(m_script.messages.Messages().empty());
    EXPECT_EQ(m_script.messages.Messages().front().message, WM_INITDIALOG);  // the procedure's first message
    EXPECT_EQ(m_script.initParam, 1234);
    EXPECT_TRUE(m_script.controlsExistedAtInit);
    EXPECT_FALSE(m_script.visibleAtInit);
    const auto* dialog = Driver().Find(Id(m_script.dialog));
    ASSERT_FALSE(dialog->stateChanges.empty());
    EXPECT_EQ(dialog->stateChanges.front(), display::ShowState::Normal);
    EXPECT_TRUE(dialog->destroyed);
}

TEST_F(Win32Dialog, EndDialogDuringInitReturnsWithoutShowingOrWaiting) {
    m_script.endInInit = 5;
    bool waited = false;
    Driver().QueueIdleStep([&](display::HeadlessDriver&) { waited = true; });
    EXPECT_EQ(RunDialog(kDialogId), 5);
    EXPECT_FALSE(waited);
    EXPECT_TRUE(Driver().Find(Id(m_script.dialog))->stateChanges.empty());
    EXPECT_FALSE(IsWindow(m_script.dialog));
}

TEST_F(Win32Dialog, TheModalLoopDeliversPostedMessages) {
    m_script.postInInit = true;
    EXPECT_EQ(RunDialog(kDialogId), 77);
}

TEST_F(Win32Dialog, AHandledMessageAnswersWithItsMessageResult) {
    LRESULT answer = 0;
    Driver().QueueIdleStep(
        [&](display::HeadlessDriver&) { answer = SendMessageA(m_script.dialog, WM_USER + 1, 0, 0); });
    RunDialog(kDialogId);
    EXPECT_EQ(answer, 42);
}

TEST_F(Win32Dialog, TheOwnerIsDisabledWhileTheDialogRuns) {
    const HWND owner = CreateTopLevel();
    BOOL enabledDuring = TRUE;
    HWND dialogOwner = nullptr;
    Driver().QueueIdleStep([&](display::HeadlessDriver&) {
        enabledDuring = IsWindowEnabled(owner);
        dialogOwner = GetParent(m_script.dialog);
    });
    RunDialog(kDialogId, owner);
    EXPECT_FALSE(enabledDuring);
    EXPECT_EQ(dialogOwner, owner);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(Driver().Find(Id(m_script.dialog))->desc.parent, 0u);  // owned, not a child
}

struct CancelCase {
    const char* name;
    std::function<void(display::HeadlessDriver&, HWND dialog)> input;
};

class Win32DialogCancel : public Win32Dialog, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Win32DialogCancel, EndsTheDialogWithCancel) {
    Driver().QueueIdleStep([&](display::HeadlessDriver& driver) { GetParam().input(driver, m_script.dialog); });
    EXPECT_EQ(RunDialog(kDialogId), IDCANCEL);
    // One IDCANCEL reached the dialog procedure, and it came from the input:
    // the idle step was used up and no close request was needed.
    EXPECT_EQ(m_script.commands, std::vector<int>{IDCANCEL});
    EXPECT_EQ(Driver().QueuedIdleSteps(), 0u);
    EXPECT_EQ(Driver().Find(Id(m_script.dialog))->desc.kind, display::WindowKind::TopLevel);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Win32DialogCancel,
    ::testing::Values(
        CancelCase{"CloseButton", [](display::HeadlessDriver& d, HWND dialog) { d.QueueClose(Id(dialog)); }},
        CancelCase{"EscapeOnTheDialog",
                   [](display::HeadlessDriver& d, HWND dialog) { d.QueueKey(Id(dialog), display::Key::Escape); }},
        CancelCase{"EscapeOnTheList",
                   [](display::HeadlessDriver& d, HWND dialog) {
                       d.QueueKey(Id(GetDlgItem(dialog, kListId)), display::Key::Escape);
                   }},
        CancelCase{"SystemClose",
                   [](display::HeadlessDriver&, HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(Win32Dialog, EnterDoesNothingInADialogWithoutOk) {
    bool openAfterEnter = false;
    Driver().QueueIdleStep(
        [&](display::HeadlessDriver& driver) { driver.QueueKey(Id(m_script.dialog), display::Key::Return); });
    Driver().QueueIdleStep([&](display::HeadlessDriver&) {
        openAfterEnter = IsWindow(m_script.dialog) && IsWindowVisible(m_script.dialog);
    });
    EXPECT_EQ(RunDialog(kDialogId), IDCANCEL);  // ended by the idle close request afterwards
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(m_script.commands, std::vector<int>{IDCANCEL});
}

TEST_F(Win32Dialog, EnterPressesOkWhenTheDialogHasIt) {
    Driver().QueueIdleStep(
        [&](display::HeadlessDriver& driver) { driver.QueueKey(Id(m_script.dialog), display::Key::Return); });
    EXPECT_EQ(RunDialog(kDialogWithOkId), IDOK);
    EXPECT_EQ(m_script.commands, std::vector<int>{IDOK});
}

TEST_F(Win32Dialog, WithNothingToDoTheHeadlessLoopClosesTheDialog) {
    EXPECT_EQ(RunDialog(kDialogId), IDCANCEL);
    EXPECT_EQ(m_recorder.Of(WM_CLOSE).size(), 0u);  // the dialog is not a recording window
    EXPECT_EQ(m_script.commands, std::vector<int>{IDCANCEL});
}

TEST_F(Win32Dialog, MissingTemplateOrControlClassFails) {
    EXPECT_EQ(RunDialog(999), -1);
    EXPECT_EQ(RunDialog(kDialogBadControlId), -1);
    EXPECT_TRUE(m_script.messages.Of(WM_INITDIALOG).empty());
    for (const auto* record : Driver().Windows()) EXPECT_TRUE(record->destroyed);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, nullptr, nullptr, &ScriptedDialogProc, 0), -1);
}

TEST_F(Win32Dialog, MapDialogRectUsesTheDialogsFont) {
    RECT rect{4, 8, 10, 20};
    BOOL mapped = FALSE;
    Driver().QueueIdleStep([&](display::HeadlessDriver&) { mapped = MapDialogRect(m_script.dialog, &rect); });
    RunDialog(kDialogId);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(rect.left, 6);
    EXPECT_EQ(rect.top, 13);
    EXPECT_EQ(rect.right, 15);
    EXPECT_EQ(rect.bottom, 33);  // 32.5 rounds up
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(6, 13));
}

TEST_F(Win32Dialog, MessageBoxGoesToTheDisplay) {
    const HWND owner = CreateTopLevel();
    Driver().SetMessageBoxHook([](const display::MessageBoxRequest&) { return display::MessageBoxAnswer::No; });
    EXPECT_EQ(MessageBoxA(owner, "Failed to get history", "Velmora", MB_OK | MB_ICONERROR), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "No caption", nullptr, MB_YESNO), IDNO);
    ASSERT_EQ(Driver().MessageBoxes().size(), 2u);
    const auto& first = Driver().MessageBoxes()[0];
    EXPECT_EQ(first.owner, Id(owner));
    EXPECT_EQ(first.text, "Failed to get history");
    EXPECT_EQ(first.caption, "Velmora");
    EXPECT_EQ(first.buttons, display::MessageBoxButtons::Ok);
    EXPECT_EQ(first.icon, display::MessageBoxIcon::Error);
    EXPECT_EQ(Driver().MessageBoxes()[1].caption, "Error");
    EXPECT_EQ(Driver().MessageBoxes()[1].owner, 0u);
}

TEST_F(Win32Dialog, HeadlessMessageBoxAnswersOkByDefault) {
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL), IDOK);
}

}  // namespace
}  // namespace win32_testing
