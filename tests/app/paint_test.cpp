// The main dialog's painting, as the window system sees it: a paint leaves
// the window valid, and while minimised the icon's background is erased
// before the icon is drawn. And the help command, which the application's
// message map routes to the framework.
#include "VelmoraApp.h"
#include "VelmoraDlg.h"
#include "headless_display.h"
#include "scripted_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using display::HeadlessDriver;
using fixture::Id;

// The messages the dialog's procedure is about to get, while a hook
// watches, with how many icons the display had drawn at that moment.
struct Seen {
    UINT message;
    WPARAM wParam;
    std::size_t iconDraws;
};

// What the hook of AppPaint::Watch records, and where.
struct Watching {
    HWND dialog = nullptr;
    std::vector<Seen>* seen = nullptr;
    HeadlessDriver* driver = nullptr;
};
Watching s_watch;

class AppPaint : public fixture::HeadlessDisplayTest {
protected:
    // Runs the application's start-up on an empty history; `whileOpen` gets
    // the dialog once it waits for input, and then it is closed.
    void RunApp(const std::function<void(HWND)>& whileOpen) {
        ScriptedHistoryService service({});
        Driver().QueueIdleStep([&](HeadlessDriver& driver) {
            const HWND dialog = reinterpret_cast<HWND>(driver.NewestTopLevel());
            ASSERT_NE(dialog, nullptr);
            whileOpen(dialog);
            driver.QueueClose(Id(dialog));
        });
        EXPECT_EQ(theApp.InitInstance(), FALSE);
    }

    // Records what `dialog` gets while `action` runs.
    std::vector<Seen> Watch(HWND dialog, const std::function<void()>& action) {
        std::vector<Seen> seen;
        s_watch = {dialog, &seen, &Driver()};
        const HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, &BeforeProcedure, nullptr, GetCurrentThreadId());
        EXPECT_NE(hook, nullptr);
        action();
        UnhookWindowsHookEx(hook);
        s_watch = {};
        return seen;
    }

    static std::size_t Count(const std::vector<Seen>& seen, UINT message) {
        std::size_t n = 0;
        for (const Seen& s : seen) n += s.message == message ? 1 : 0;
        return n;
    }

private:
    static LRESULT CALLBACK BeforeProcedure(int code, WPARAM wParam, LPARAM lParam) {
        const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && s_watch.seen != nullptr && cwp->hwnd == s_watch.dialog)
            s_watch.seen->push_back({cwp->message, cwp->wParam, s_watch.driver->IconDraws().size()});
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

// After a paint the window has nothing left to paint: UpdateWindow, which
// sends WM_PAINT only to a window that still needs painting, sends none.
TEST_F(AppPaint, APaintLeavesTheWindowValid) {
    struct Case {
        const char* name;
        bool minimised;
        bool fromTheDisplay;  // the display asks for the paint, not UpdateWindow
    };
    const Case cases[] = {
        {"shown normally", false, false},
        {"shown normally, painted at the display's request", false, true},
        {"minimised", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunApp([&](HWND dialog) {
            if (c.minimised) ShowWindow(dialog, SW_MINIMIZE);
            ASSERT_EQ(IsIconic(dialog) != FALSE, c.minimised);
            InvalidateRect(dialog, nullptr, TRUE);
            const auto seen = Watch(dialog, [&] {
                if (c.fromTheDisplay) {
                    Driver().QueuePaint(Id(dialog));
                    Driver().ProcessEvents(false);
                } else {
                    UpdateWindow(dialog);
                }
                UpdateWindow(dialog);  // nothing left to paint: no message
                UpdateWindow(dialog);
            });
            EXPECT_EQ(Count(seen, WM_PAINT), 1u);
        });
    }
}

TEST_F(AppPaint, TheIconsBackgroundIsErasedBeforeTheIconWhileMinimised) {
    std::vector<Seen> normal;
    std::vector<Seen> minimised;
    std::size_t drawsBefore = 0;
    RunApp([&](HWND dialog) {
        normal = Watch(dialog, [&] { SendMessage(dialog, WM_PAINT, 0, 0); });
        ShowWindow(dialog, SW_MINIMIZE);
        drawsBefore = Driver().IconDraws().size();
        minimised = Watch(dialog, [&] { SendMessage(dialog, WM_PAINT, 0, 0); });
    });

    EXPECT_EQ(Count(normal, WM_ICONERASEBKGND), 0u) << "shown normally, the default painting erases nothing";

    ASSERT_EQ(Count(minimised, WM_ICONERASEBKGND), 1u);
    const Seen* erase = nullptr;
    for (const Seen& s : minimised) {
        if (s.message == WM_ICONERASEBKGND) erase = &s;
    }
    ASSERT_NE(erase, nullptr);
    EXPECT_NE(erase->wParam, 0u) << "the erase is given the paint's device context";
    EXPECT_EQ(erase->iconDraws, drawsBefore) << "erased before the icon is drawn";
    EXPECT_EQ(Driver().IconDraws().size(), drawsBefore + 1);
}

// The application maps ID_HELP to the framework's help, which says that the
// program has none; the dialog passes commands it does not handle to the
// application.
TEST_F(AppPaint, TheHelpCommandSaysThereIsNoHelp) {
    struct Case {
        const char* name;
        bool fromAControl;  // a button's click carries the control
    };
    const Case cases[] = {
        {"a menu or accelerator command", false},
        {"a button's click", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Driver().MessageBoxes().size();
        HWND shownFor = nullptr;
        RunApp([&](HWND dialog) {
            shownFor = dialog;
            const LPARAM control = c.fromAControl ? reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_HISTORY_LIST)) : 0;
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), control);
            EXPECT_TRUE(IsWindow(dialog)) << "the dialog stays open";
        });
        const auto& boxes = Driver().MessageBoxes();
        ASSERT_EQ(boxes.size(), before + 1);
        const auto& box = boxes.back();
        EXPECT_EQ(box.text, "No help is available for Velmora.");
        EXPECT_EQ(box.caption, "Velmora");
        EXPECT_EQ(box.buttons, display::MessageBoxButtons::Ok);
        EXPECT_EQ(box.icon, display::MessageBoxIcon::Information);
        EXPECT_EQ(box.owner, Id(shownFor));
    }
}

}  // namespace
