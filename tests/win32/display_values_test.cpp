// The window system's values in the display contract's terms: each part of a
// message box's type, the answers, column formats and keys, and that
// MessageBox and the list view hand the driver the translated values.
#include "display_values.h"
#include "commctrl.h"
#include "headless_display.h"

#include <utility>

namespace win32_testing {
namespace {

using display::ColumnAlignment;
using display::MessageBoxAnswer;
using display::MessageBoxButtons;
using display::MessageBoxDefault;
using display::MessageBoxIcon;
using fixture::Id;

// Decodes each type three times, once per part. The buttons sit in the lowest hex digit, the icon
// in the next and the default button in the third: MB_ABORTRETRYIGNORE | MB_ICONERROR |
// MB_DEFBUTTON3 is 0x212, read as 2, 0x10 and 0x200.
TEST(Win32DisplayValues, MessageBoxTypeSplitsIntoButtonsIconAndDefault) {
    struct Case {
        const char* what;
        UINT type;
        MessageBoxButtons buttons;
        MessageBoxIcon icon;
        MessageBoxDefault defaultButton;
    };
    // The rows that fall back probe the edges of each digit. Button values are defined up to 6, so
    // 0x7 and 0xF are the first and last undefined ones, and both become Ok. An unknown icon
    // becomes None, but a default button past the third becomes Unspecified and not First, so the
    // two outcomes stay distinguishable. In the last row the extra bits all lie above 0xFFF,
    // outside the three digits.
    const Case cases[] = {
        {"plain", MB_OK, MessageBoxButtons::Ok, MessageBoxIcon::None, MessageBoxDefault::First},
        {"OK, Cancel", MB_OKCANCEL | MB_ICONQUESTION, MessageBoxButtons::OkCancel, MessageBoxIcon::Question,
         MessageBoxDefault::First},
        {"Abort, Retry, Ignore", MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3,
         MessageBoxButtons::AbortRetryIgnore, MessageBoxIcon::Error, MessageBoxDefault::Third},
        {"Yes, No, Cancel", MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, MessageBoxButtons::YesNoCancel,
         MessageBoxIcon::Warning, MessageBoxDefault::Second},
        {"Yes, No", MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON1, MessageBoxButtons::YesNo,
         MessageBoxIcon::Information, MessageBoxDefault::First},
        {"Retry, Cancel", MB_RETRYCANCEL, MessageBoxButtons::RetryCancel, MessageBoxIcon::None,
         MessageBoxDefault::First},
        {"Cancel, Try Again, Continue", MB_CANCELTRYCONTINUE, MessageBoxButtons::CancelTryContinue,
         MessageBoxIcon::None, MessageBoxDefault::First},
        // Values the window system does not define fall back, each part on its own.
        {"undefined buttons", 0x7 | MB_ICONERROR, MessageBoxButtons::Ok, MessageBoxIcon::Error,
         MessageBoxDefault::First},
        {"last undefined buttons", 0xF, MessageBoxButtons::Ok, MessageBoxIcon::None, MessageBoxDefault::First},
        {"undefined icon", MB_YESNO | 0x50, MessageBoxButtons::YesNo, MessageBoxIcon::None, MessageBoxDefault::First},
        {"fourth default button", MB_YESNO | 0x300, MessageBoxButtons::YesNo, MessageBoxIcon::None,
         MessageBoxDefault::Unspecified},
        {"undefined default button", MB_OKCANCEL | 0xF00, MessageBoxButtons::OkCancel, MessageBoxIcon::None,
         MessageBoxDefault::Unspecified},
        // Modality and the other high bits change nothing the driver sees.
        {"modality and other bits", MB_RETRYCANCEL | MB_ICONWARNING | MB_APPLMODAL | 0x00041000,
         MessageBoxButtons::RetryCancel, MessageBoxIcon::Warning, MessageBoxDefault::First},
    };
    for (const Case& each : cases) {
        // Expectations do not stop the loop, so the trace is what tells which row failed.
        SCOPED_TRACE(each.what);
        EXPECT_EQ(win32::MessageBoxButtonsOf(each.type), each.buttons);
        EXPECT_EQ(win32::MessageBoxIconOf(each.type), each.icon);
        EXPECT_EQ(win32::MessageBoxDefaultOf(each.type), each.defaultButton);
    }
}

// The ids are not one unbroken run: IDNO is 7 and IDTRYAGAIN is 10. An answer's position in its
// enumeration therefore cannot stand in for its id, and each one is checked.
TEST(Win32DisplayValues, EachAnswerIsItsButtonsId) {
    const std::pair<MessageBoxAnswer, int> cases[] = {
        {MessageBoxAnswer::Ok, IDOK},
        {MessageBoxAnswer::Cancel, IDCANCEL},
        {MessageBoxAnswer::Abort, IDABORT},
        {MessageBoxAnswer::Retry, IDRETRY},
        {MessageBoxAnswer::Ignore, IDIGNORE},
        {MessageBoxAnswer::Yes, IDYES},
        {MessageBoxAnswer::No, IDNO},
        {MessageBoxAnswer::TryAgain, IDTRYAGAIN},
        {MessageBoxAnswer::Continue, IDCONTINUE},
    };
    for (const auto& [answer, id] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(win32::MessageBoxResultOf(answer), id);
    }
}

TEST(Win32DisplayValues, ColumnFormatGivesTheAlignment) {
    // The alignment is held in the two lowest bits: 0 left, 1 right, 2 center. 0x4800 |
    // LVCFMT_RIGHT is 0x4801, whose low bits are 1, so it is still Right. The value 3 falls back
    // to Left.
    const std::pair<int, ColumnAlignment> cases[] = {
        {LVCFMT_LEFT, ColumnAlignment::Left},
        {LVCFMT_RIGHT, ColumnAlignment::Right},
        {LVCFMT_CENTER, ColumnAlignment::Center},
        {LVCFMT_JUSTIFYMASK, ColumnAlignment::Left},  // both bits: not an alignment of its own
        {0x4000, ColumnAlignment::Left},              // other bits do not move the text
        {0x4800 | LVCFMT_RIGHT, ColumnAlignment::Right},
    };
    for (const auto& [format, alignment] : cases) {
        SCOPED_TRACE(format);
        EXPECT_EQ(win32::ColumnAlignmentOf(format), alignment);
    }
}

TEST(Win32DisplayValues, KeysAreTheirVirtualKeys) {
    EXPECT_EQ(win32::VirtualKeyOf(display::Key::Return), VK_RETURN);
    EXPECT_EQ(win32::VirtualKeyOf(display::Key::Escape), VK_ESCAPE);
}

// The call sites: what the program passes reaches the driver translated.
class Win32DisplayValuesCall : public fixture::HeadlessDisplayTest {};

TEST_F(Win32DisplayValuesCall, MessageBoxAsksAndAnswersInTheContractsTerms) {
    // The hook must be in place before the call, since its return value is the answer that ends
    // the box. Continue has to come back to the caller as IDCONTINUE.
    Driver().SetMessageBoxHook([](const display::MessageBoxRequest&) { return MessageBoxAnswer::Continue; });
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Velmora", MB_CANCELTRYCONTINUE | MB_ICONQUESTION | MB_DEFBUTTON3),
              IDCONTINUE);
    // Stops the test here if no request was recorded, because the next line takes a reference to
    // the first one.
    ASSERT_EQ(Driver().MessageBoxes().size(), 1u);
    const display::MessageBoxRequest& shown = Driver().MessageBoxes()[0];
    EXPECT_EQ(shown.buttons, MessageBoxButtons::CancelTryContinue);
    EXPECT_EQ(shown.icon, MessageBoxIcon::Question);
    EXPECT_EQ(shown.defaultButton, MessageBoxDefault::Third);
}

TEST_F(Win32DisplayValuesCall, ListViewColumnReachesTheDriverAligned) {
    const HWND parent = CreateTopLevel();
    const HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 200, 100, parent,
                                      nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    const std::pair<int, ColumnAlignment> formats[] = {{LVCFMT_RIGHT, ColumnAlignment::Right},
                                                       {LVCFMT_CENTER, ColumnAlignment::Center}};
    for (const auto& [format, alignment] : formats) {
        // Zeroed afresh for each column. The mask names the members that count, so without
        // LVCF_FMT the alignment in fmt would not be taken.
        LVCOLUMNA column{};
        column.mask = LVCF_FMT | LVCF_TEXT;
        column.fmt = format;
        column.pszText = const_cast<char*>("Visits");
        // Index 9 is past the last column in both passes, so each column is appended: the
        // right-aligned one becomes column 0 and the centered one column 1, the order checked
        // below.
        SendMessageA(list, LVM_INSERTCOLUMNA, 9, reinterpret_cast<LPARAM>(&column));  // at the end
    }
    const auto* record = Driver().Find(Id(list));
    ASSERT_NE(record, nullptr);
    // The count must be right before the columns are indexed.
    ASSERT_EQ(record->columns.size(), 2u);
    EXPECT_EQ(record->columns[0].alignment, ColumnAlignment::Right);
    EXPECT_EQ(record->columns[1].alignment, ColumnAlignment::Center);
}

}  // namespace
}  // namespace win32_testing
