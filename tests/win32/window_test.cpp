// Windows: creation and destruction, message delivery, the default procedure,
// show state and geometry.
#include "headless_display.h"

#include <string>
#include <vector>

namespace win32_testing {
namespace {

using fixture::Compare;
using fixture::Id;
using fixture::kRecordingClass;
using Win32Window = fixture::HeadlessDisplayTest;

// Only top is passed to DestroyWindow at the end, so the other three windows must go down through
// the parent links. The nesting is top over child and second, and child over grandchild, which
// lets the message table tell depth-first order from level order.
TEST_F(Win32Window, ChildrenAreCreatedInsideTheirParentAndDestroyedWithIt) {
    const HWND top = CreateTopLevel("Top window");
    const HWND child = CreateChild(top, kRecordingClass, 11);
    const HWND grandchild = CreateChild(child, kRecordingClass, 12);
    const HWND second = CreateChild(top, kRecordingClass, 13);
    ASSERT_TRUE(top && child && grandchild && second);

    // The driver keeps its own record under Id(hwnd), so these checks show what creation passed on
    // to the display, apart from what the window functions report.
    const auto* topRecord = Driver().Find(Id(top));
    ASSERT_NE(topRecord, nullptr);
    EXPECT_EQ(topRecord->desc.kind, display::WindowKind::TopLevel);
    EXPECT_EQ(topRecord->desc.caption, "Top window");
    EXPECT_TRUE(topRecord->desc.hasCaption);
    EXPECT_TRUE(topRecord->desc.hasSystemMenu);
    EXPECT_TRUE(topRecord->desc.minimizeBox) << "WS_OVERLAPPEDWINDOW has one";
    EXPECT_FALSE(topRecord->desc.visible);
    // CreateTopLevel got no size here, so 300 is the helper's default width.
    EXPECT_EQ(topRecord->desc.bounds.Width(), 300);
    // This looks up the grandchild, so the parent it has to name is child and not top.
    const auto* childRecord = Driver().Find(Id(grandchild));
    ASSERT_NE(childRecord, nullptr);
    EXPECT_EQ(childRecord->desc.kind, display::WindowKind::Other);
    EXPECT_EQ(childRecord->desc.parent, Id(child));
    EXPECT_EQ(GetParent(grandchild), child);
    EXPECT_EQ(GetDlgItem(top, 13), second);
    EXPECT_EQ(GetDlgCtrlID(second), 13);

    EXPECT_TRUE(DestroyWindow(top));

    // Destruction is depth first: child and its whole subtree finish with WM_NCDESTROY before
    // second receives WM_DESTROY. A parent can therefore still reach its children in WM_DESTROY,
    // while by its own WM_NCDESTROY they are gone.
    EXPECT_TRUE(m_recorder.Matches(
        {
            {.message = WM_NCCREATE, .window = top},
            {.message = WM_CREATE, .window = top},
            {.message = WM_NCCREATE, .window = child},
            {.message = WM_CREATE, .window = child},
            {.message = WM_NCCREATE, .window = grandchild},
            {.message = WM_CREATE, .window = grandchild},
            {.message = WM_NCCREATE, .window = second},
            {.message = WM_CREATE, .window = second},
            // WM_DESTROY before the children's, WM_NCDESTROY after theirs.
            {.message = WM_DESTROY, .window = top},
            {.message = WM_DESTROY, .window = child},
            {.message = WM_DESTROY, .window = grandchild},
            {.message = WM_NCDESTROY, .window = grandchild},
            {.message = WM_NCDESTROY, .window = child},
            {.message = WM_DESTROY, .window = second},
            {.message = WM_NCDESTROY, .window = second},
            {.message = WM_NCDESTROY, .window = top},
        },
        Compare::TheTablesAlone));
    // The handles are dead but the driver's records outlive them with destroyed set, which is why
    // Find can be dereferenced here.
    for (HWND hwnd : {top, child, grandchild, second}) {
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_TRUE(Driver().Find(Id(hwnd))->destroyed);
    }
    // A stale handle is refused, not acted on twice: the second destroy reports failure, and the
    // send returns 0.
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(SendMessageA(top, WM_USER, 0, 0), 0);
}

TEST_F(Win32Window, DestroyingAChildLeavesItsParent) {
    const HWND top = CreateTopLevel();
    const HWND child = CreateChild(top, kRecordingClass, 11);
    EXPECT_TRUE(DestroyWindow(child));
    EXPECT_TRUE(IsWindow(top));
    EXPECT_EQ(GetDlgItem(top, 11), nullptr);
}

// One way for a window procedure to veto its own creation: the message at which it steps in and
// the answer that counts as refusal. The two messages differ, since WM_NCCREATE refuses with FALSE
// and WM_CREATE with -1.
struct RefusedCreation {
    const char* name;
    UINT message;
    LRESULT answer;
};

class Win32WindowRefusedCreation : public fixture::HeadlessDisplayTest,
                                   public ::testing::WithParamInterface<RefusedCreation> {};

TEST_P(Win32WindowRefusedCreation, WindowIsGoneAndTheDriverForgotIt) {
    // Returning true makes result the answer to the message. Returning false leaves the other
    // messages to their usual handling, so creation runs normally up to the chosen point.
    m_recorder.SetHandler([](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != GetParam().message) return false;
        result = GetParam().answer;
        return true;
    });
    EXPECT_EQ(CreateTopLevel(), nullptr);
    // The driver must have been told of the window even when WM_NCCREATE is refused, and the
    // refusal must then be passed on as a destruction. The size is asserted first because front()
    // needs an element.
    ASSERT_EQ(Driver().Windows().size(), 1u);
    EXPECT_TRUE(Driver().Windows().front()->destroyed);
    // In both cases WM_NCDESTROY arrives exactly once, so a procedure can release there what it
    // set up during creation.
    EXPECT_EQ(m_recorder.Of(WM_NCDESTROY).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, Win32WindowRefusedCreation,
                         ::testing::Values(RefusedCreation{"NcCreateFalse", WM_NCCREATE, FALSE},
                                           RefusedCreation{"CreateMinusOne", WM_CREATE, -1}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(Win32Window, CreationNeedsAKnownClassAndAParentForAChild) {
    // The first call fails on the class name. The second names a registered class but asks for
    // WS_CHILD with a null parent. Both fail before the driver hears of a window, so its list
    // stays empty, unlike a refusal by the window procedure, which leaves a destroyed record.
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowExA(0, kRecordingClass, "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(Driver().Windows().empty());

    WNDCLASSA again{};
    again.lpfnWndProc = &DefWindowProcA;
    again.lpszClassName = "recordingwindow";  // names compare without case
    EXPECT_EQ(RegisterClassA(&again), 0);
    WNDCLASSA info{};
    // The test registers no such class itself; the common control class has to be found with a
    // null instance.
    EXPECT_TRUE(GetClassInfoA(nullptr, "SysListView32", &info));
    EXPECT_STREQ(info.lpszClassName, "SysListView32");
}

// A subclass procedure in front of the class procedure, as the framework
// installs one.
WNDPROC g_previous = nullptr;
// A window procedure is a plain function and can't capture, so the recorder reaches it through
// this pointer. It must be set before SubclassProc is installed and stay valid while it is, since
// the procedure uses it for each message.
fixture::MessageRecorder* g_subclassSaw = nullptr;

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_subclassSaw->Record(hwnd, message, wParam, lParam);
    if (message == WM_USER + 1) return 99;  // answered here, never reaches the class
    // CallWindowProcA is the documented way to chain, because the value returned by
    // SetWindowLongPtrA need not be a directly callable address.
    return CallWindowProcA(g_previous, hwnd, message, wParam, lParam);
}

TEST_F(Win32Window, SubclassingPutsTheNewProcedureInFrontOfTheOld) {
    const HWND top = CreateTopLevel();
    fixture::MessageRecorder subclassSaw;
    g_subclassSaw = &subclassSaw;
    // The exchange returns the procedure that was installed before. It has to be in g_previous
    // before the next message that SubclassProc forwards.
    g_previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    ASSERT_NE(g_previous, nullptr);
    EXPECT_EQ(GetWindowLongPtrA(top, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&SubclassProc));

    m_recorder.Clear();
    // WM_USER + 1 stops in the subclass, so the class recorder stays empty. WM_USER + 2 passes
    // through, so both recorders see it, the class with its parameters 5 and 6 intact.
    EXPECT_EQ(SendMessageA(top, WM_USER + 1, 0, 0), 99);
    EXPECT_TRUE(m_recorder.Matches({}));
    SendMessageA(top, WM_USER + 2, 5, 6);
    EXPECT_TRUE(m_recorder.Matches({{WM_USER + 2, fixture::kWParam | fixture::kLParam, 5, 6, top}}));
    EXPECT_TRUE(subclassSaw.Matches({{WM_USER + 1}, {WM_USER + 2}}));

    // top is still alive when the test ends, while subclassSaw is a local. The old procedure goes
    // back first so that later messages don't reach a recorder that is gone; the count staying at
    // 2 proves the subclass is out of the path.
    SetWindowLongPtrA(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    SendMessageA(top, WM_USER + 1, 0, 0);
    EXPECT_EQ(subclassSaw.Messages().size(), 2u);
    g_subclassSaw = nullptr;
}

TEST_F(Win32Window, WindowLongsKeepTheirValues) {
    const HWND top = CreateTopLevel();
    const HWND child = CreateChild(top, kRecordingClass, 42);
    EXPECT_EQ(GetWindowLongPtrA(child, GWLP_ID), 42);
    // SetWindowLongPtrA returns the previous value, so 0 means nothing had been stored yet.
    EXPECT_EQ(SetWindowLongPtrA(top, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(top, GWLP_USERDATA), 1234);
    EXPECT_EQ(GetWindowLongPtrA(child, GWL_STYLE) & static_cast<LONG_PTR>(WS_CHILD), static_cast<LONG_PTR>(WS_CHILD));
    // The recording class has no extra bytes.
    EXPECT_EQ(SetWindowLongPtrA(top, 0, 7), 0);
    // Offset 0 would be the first extra byte. With none reserved, the 7 is not kept and reads back
    // as 0.
    EXPECT_EQ(GetWindowLongPtrA(top, 0), 0);
    EXPECT_EQ(GetWindowLongPtrA(nullptr, GWLP_USERDATA), 0);
}

TEST_F(Win32Window, PostedMessagesWaitForTheMessageLoop) {
    const HWND top = CreateTopLevel();
    m_recorder.WatchDeliveries();
    m_recorder.Clear();
    EXPECT_TRUE(PostMessageA(top, WM_USER, 1, 0));
    EXPECT_TRUE(PostMessageA(top, WM_USER, 2, 0));
    EXPECT_TRUE(m_recorder.Matches({}));
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1), WM_USER, 0, 0));

    MSG msg{};
    // PM_NOREMOVE only looks, so the first GetMessageA below still gets the same message. The
    // wParam of 1 shows that the queue is first in, first out.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    DispatchMessageA(&msg);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    DispatchMessageA(&msg);
    EXPECT_TRUE(m_recorder.Matches({
        {WM_USER, fixture::kPosted | fixture::kWParam, 1, 0, top},
        {WM_USER, fixture::kPosted | fixture::kWParam, 2, 0, top},
    }));

    // GetMessageA returns 0 for WM_QUIT, which is what ends a message loop, and the exit code
    // travels in wParam. Both posted messages have been taken by now, so the quit is next.
    PostQuitMessage(3);
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

// capacity is the buffer size in bytes including the terminating NUL, so at most capacity - 1
// bytes of text fit.
struct TextCase {
    const char* name;
    const char* text;
    int capacity;
    const char* expected;
};

class Win32WindowText : public fixture::HeadlessDisplayTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(Win32WindowText, TextIsCopiedWithinTheBuffer) {
    const HWND top = CreateTopLevel();
    ASSERT_TRUE(SetWindowTextA(top, GetParam().text));
    EXPECT_EQ(Driver().Find(Id(top))->caption, GetParam().text);
    // The length counts bytes, not characters: "Grüße" has five characters but must report 7.
    EXPECT_EQ(GetWindowTextLengthA(top), static_cast<int>(std::string(GetParam().text).size()));
    char buffer[64];
    // With the buffer full of 'x', the terminator that EXPECT_STREQ relies on can only come from
    // GetWindowTextA. Its 64 bytes also match the largest capacity in the table.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    const int copied = GetWindowTextA(top, buffer, GetParam().capacity);
    EXPECT_STREQ(buffer, GetParam().expected);
    EXPECT_EQ(copied, static_cast<int>(std::string(GetParam().expected).size()));
}

// Capacity 4 leaves three bytes, which would end on the first half of "ü", so only "Gr" is copied
// and 2 returned; capacity 5 leaves four and "ü" fits. The literal is split after \x9F because a
// hex escape takes as many hex digits as follow, and the "e" would be read as one.
INSTANTIATE_TEST_SUITE_P(Texts, Win32WindowText,
                         ::testing::Values(TextCase{"Fits", "Velmora", 64, "Velmora"},
                                           TextCase{"Truncated", "Velmora", 4, "Vel"},
                                           TextCase{"NulOnly", "Velmora", 1, ""},
                                           // "Grüße": a cut inside the two-byte "ü" drops the whole character.
                                           TextCase{"Utf8KeptWhole",
                                                    "Gr\xC3\xBC\xC3\x9F"
                                                    "e",
                                                    4, "Gr"},
                                           TextCase{"Utf8Fits",
                                                    "Gr\xC3\xBC\xC3\x9F"
                                                    "e",
                                                    5, "Gr\xC3\xBC"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(Win32Window, CloseDestroysAnOrdinaryWindow) {
    const HWND top = CreateTopLevel();
    // The queued close takes effect in ProcessEvents. It arrives as WM_CLOSE, and the default
    // handling of that message destroys the window.
    Driver().QueueClose(Id(top));
    Driver().ProcessEvents(false);
    EXPECT_EQ(m_recorder.Of(WM_CLOSE).size(), 1u);
    EXPECT_FALSE(IsWindow(top));
}

TEST_F(Win32Window, SystemCommandsMinimiseRestoreAndClose) {
    const HWND top = CreateTopLevel();
    ShowWindow(top, SW_SHOWNORMAL);
    // This is a reference, so each later read of record.state sees the driver's current value.
    const auto& record = *Driver().Find(Id(top));
    using fixture::kDefWindowProc, fixture::kLParam, fixture::kSent, fixture::kWParam;

    m_recorder.WatchDeliveries();
    m_recorder.Clear();
    SendMessageA(top, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(top));
    EXPECT_EQ(record.state, display::ShowState::Minimized);
    // WM_SIZE is marked as coming from the default procedure because it is sent while that
    // procedure handles WM_SYSCOMMAND. The restore below also checks lParam, which packs the
    // client size as width 300 in the low word and height 200 in the high word.
    EXPECT_TRUE(m_recorder.Matches({
        {WM_SYSCOMMAND, kSent | kWParam, SC_MINIMIZE},
        {WM_SIZE, kDefWindowProc | kWParam, SIZE_MINIMIZED},
    }));

    m_recorder.Clear();
    SendMessageA(top, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(top));
    EXPECT_EQ(record.state, display::ShowState::Normal);
    EXPECT_TRUE(m_recorder.Matches({
        {WM_SYSCOMMAND, kSent | kWParam, SC_RESTORE},
        {WM_SIZE, kDefWindowProc | kWParam | kLParam, SIZE_RESTORED, MAKELPARAM(300, 200)},
    }));

    m_recorder.Clear();
    SendMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
    // One command sets off the whole chain: the default procedure turns SC_CLOSE into WM_CLOSE,
    // and its answer to WM_CLOSE is to destroy the window.
    EXPECT_TRUE(m_recorder.Matches({
        {WM_SYSCOMMAND, kSent | kWParam, SC_CLOSE},
        {WM_CLOSE, kDefWindowProc},
        {WM_DESTROY, kDefWindowProc},
        {WM_NCDESTROY, kDefWindowProc},
    }));
    EXPECT_FALSE(IsWindow(top));
}

TEST_F(Win32Window, ShowStateFollowsTheDisplayWithoutEchoingBack) {
    const HWND top = CreateTopLevel();
    ShowWindow(top, SW_SHOWNORMAL);
    EXPECT_TRUE(IsWindowVisible(top));
    const auto& record = *Driver().Find(Id(top));
    // Taken after ShowWindow, so the change the program itself asked for is already counted.
    const std::size_t changesBefore = record.stateChanges.size();

    Driver().QueueShowState(Id(top), display::ShowState::Minimized);
    Driver().ProcessEvents(false);
    EXPECT_TRUE(IsIconic(top));
    // The recorder has not been cleared since creation, so a count of one also means that neither
    // creating nor first showing the window sent WM_SIZE.
    ASSERT_EQ(m_recorder.Of(WM_SIZE).size(), 1u);
    EXPECT_EQ(m_recorder.Of(WM_SIZE)[0].wParam, SIZE_MINIMIZED);

    Driver().QueueShowState(Id(top), display::ShowState::Normal);
    Driver().ProcessEvents(false);
    EXPECT_FALSE(IsIconic(top));
    EXPECT_EQ(record.stateChanges.size(), changesBefore);  // the display was not told what it told us

    // ShowWindow returns whether the window was visible before the call, not whether the call
    // succeeded.
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(top));
    EXPECT_EQ(record.state, display::ShowState::Hidden);
}

TEST_F(Win32Window, AChildIsVisibleOnlyWithItsParent) {
    const HWND top = CreateTopLevel();
    const HWND child = CreateChild(top, kRecordingClass, 11);
    EXPECT_FALSE(IsWindowVisible(child));  // WS_VISIBLE, but the parent is hidden
    ShowWindow(top, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(child));
}

TEST_F(Win32Window, ClientAndWindowRectangles) {
    const HWND top = CreateTopLevel("Top", 300, 200);
    const HWND child = CreateChild(top, kRecordingClass, 11, 120, 80);
    RECT rect{};
    // A client rectangle starts at zero, so right and bottom are the width and height.
    ASSERT_TRUE(GetClientRect(child, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 120);
    EXPECT_EQ(rect.bottom, 80);
    // A window rectangle is in screen coordinates. Here left is 10 + 5 = 15 and right is 15 + 120
    // = 135, with no caption or frame offset added between parent and child.
    ASSERT_TRUE(GetWindowRect(child, &rect));
    EXPECT_EQ(rect.left, 10 + 5);  // the parent's origin plus the child's position
    EXPECT_EQ(rect.top, 20 + 6);
    EXPECT_EQ(rect.right, 15 + 120);
    // A minimised window keeps its client area.
    ShowWindow(top, SW_MINIMIZE);
    ASSERT_TRUE(GetClientRect(top, &rect));
    EXPECT_EQ(rect.right, 300);
    EXPECT_FALSE(GetClientRect(nullptr, &rect));
}

TEST_F(Win32Window, ReplacingTheDriverDestroysTheWindowsLeft) {
    const HWND top = CreateTopLevel();
    const HWND child = CreateChild(top, kRecordingClass, 11);
    PostMessageA(top, WM_USER, 0, 0);
    // Once the driver is replaced, Driver() no longer leads to the old records, so the checks use
    // the handles and the recorder. Two WM_NCDESTROY messages show that the windows were properly
    // destroyed and not just dropped.
    SetDisplayDriver(std::make_unique<display::HeadlessDriver>());
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(m_recorder.Of(WM_NCDESTROY).size(), 2u);
    MSG msg{};
    // The WM_USER posted to top must vanish with its window. PeekMessageA returns at once on an
    // empty queue, where GetMessageA would wait.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
}  // namespace win32_testing
