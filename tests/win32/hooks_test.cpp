// Message hooks: what a thread's WH_CALLWNDPROC and WH_CALLWNDPROCRET hooks
// see of the messages sent to its windows, and in which order.
#include "headless_display.h"

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>

namespace win32_testing {
namespace {

// Both messages lie above WM_USER, in the range left to window classes, so the system's own
// traffic cannot be mistaken for them.
constexpr UINT kPlain = WM_USER + 1;    // answered 7
constexpr UINT kNesting = WM_USER + 2;  // sends kPlain to window "two" first, then answered 8
// Every message of the tests carries these.
constexpr WPARAM kWParam = 3;
// Differs from kWParam, and neither is zero, so swapped or dropped parameters show up in the log.
constexpr LPARAM kLParam = 4;

// Everything the hooks and the windows saw, in order, as text:
// "A before plain one", "proc plain one", "A after plain one = 7".
std::vector<std::string> g_events;
std::map<HWND, std::string> g_windowNames;

// Calls every message other than kPlain "nesting", so the text means something only for watched
// messages. Looking up an unknown window adds it to the map with an empty name.
std::string Describe(UINT message, HWND hwnd) {
    return std::string(message == kPlain ? "plain" : "nesting") + " " + g_windowNames[hwnd];
}

bool Watched(UINT message) {
    return message == kPlain || message == kNesting;
}

// A hook the test installs: its name in the log, and what it does besides.
struct Slot {
    std::string name;
    // Tells HookProc which structure lParam points to, so it must equal the kind the hook was
    // installed with.
    int kind = 0;
    // Null means not installed; UnhookAll relies on that.
    HHOOK handle = nullptr;
    bool passOn = true;                 // calls CallNextHookEx
    std::function<void()> onFirstSeen;  // run once, at the first watched message
};
// A hook procedure is a plain function pointer with no context argument, so its state has to be
// global. The template index of HookProc picks the slot.
Slot g_slots[4];

// Builds the event text first, then logs it only for a watched message. Unwatched messages are
// still passed down the chain.
template <int Index>
LRESULT CALLBACK HookProc(int code, WPARAM sentByThisThread, LPARAM lParam) {
    Slot& slot = g_slots[Index];
    UINT message = 0;
    bool parametersKept = false;
    std::string event;
    if (slot.kind == WH_CALLWNDPROC) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        message = sent->message;
        parametersKept = sent->wParam == kWParam && sent->lParam == kLParam;
        event = slot.name + " before " + Describe(message, sent->hwnd);
    } else {
        const auto* returned = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        message = returned->message;
        parametersKept = returned->wParam == kWParam && returned->lParam == kLParam;
        event = slot.name + " after " + Describe(message, returned->hwnd) + " = " + std::to_string(returned->lResult);
    }
    if (Watched(message)) {
        // Irregularities are added to the text only when they occur. The expected lists can then
        // stay short, and a wrong code, sender or parameter makes the comparison fail with the
        // details in view.
        if (code != HC_ACTION || sentByThisThread == 0)
            event +=
                " (code " + std::to_string(code) + ", sent by this thread " + std::to_string(sentByThisThread) + ")";
        if (!parametersKept) event += " (other parameters)";
        g_events.push_back(event);
        // The callback is taken out of the slot before it runs, so it cannot run twice even if it
        // causes another send. The event is logged already, so a hook that removes itself still
        // appears for this message.
        if (auto once = std::exchange(slot.onFirstSeen, nullptr)) once();
    }
    // The handle can be null by now, if the callback removed this very hook. The rest of the chain
    // must be called even then, as the self-removal case expects.
    return slot.passOn ? CallNextHookEx(slot.handle, code, sentByThisThread, lParam) : 0;
}

constexpr HOOKPROC kHookProcs[] = {&HookProc<0>, &HookProc<1>, &HookProc<2>, &HookProc<3>};

// Installs the hook of slot `index`.
Slot& Install(int index, const std::string& name, int kind) {
    Slot& slot = g_slots[index];
    // Replaces the whole slot, so passOn is true again and no callback of an earlier case
    // survives. Callers change these through the returned reference, after installing but before
    // sending.
    slot = Slot{name, kind};
    slot.handle = SetWindowsHookExA(kind, kHookProcs[index], nullptr, GetCurrentThreadId());
    EXPECT_NE(slot.handle, nullptr);
    return slot;
}

// A hook of each kind, both called `name`, in the slots `index` and `index + 1`.
void InstallBoth(int index, const std::string& name) {
    // Takes two neighbouring slots, so with four in all the index may be at most 2.
    Install(index, name, WH_CALLWNDPROC);
    Install(index + 1, name, WH_CALLWNDPROCRET);
}

void Unhook(Slot& slot) {
    EXPECT_TRUE(UnhookWindowsHookEx(slot.handle));
    slot.handle = nullptr;
}

void UnhookAll() {
    // Skips hooks that a callback has removed already; unhooking those again would fail the
    // expectation in Unhook.
    for (Slot& slot : g_slots)
        if (slot.handle != nullptr) Unhook(slot);
}

class Win32Hooks : public fixture::HeadlessDisplayTest {
protected:
    void SetUp() override {
        // The base class comes first, since the windows created next need its display.
        HeadlessDisplayTest::SetUp();
        m_one = CreateTopLevel("one");
        m_two = CreateTopLevel("two");
        g_windowNames = {{m_one, "one"}, {m_two, "two"}};
        g_events.clear();
        // Other messages return false and are left unanswered here. A nesting message sends kPlain
        // to window "two" before its own result is set; kPlain sends nothing further, so the
        // nesting ends at one level.
        m_recorder.SetHandler([this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
            if (!Watched(message)) return false;
            g_events.push_back("proc " + Describe(message, hwnd) +
                               (wParam == kWParam && lParam == kLParam ? "" : " (other parameters)"));
            if (message == kNesting) SendMessageA(m_two, kPlain, kWParam, kLParam);
            result = message == kPlain ? 7 : 8;
            return true;
        });
    }

    void TearDown() override {
        // Hooks belong to the thread and not to the fixture, so they are removed here even when a
        // test stops early.
        UnhookAll();
        HeadlessDisplayTest::TearDown();
    }

    // Sends and logs what SendMessage returned.
    void Send(HWND hwnd, UINT message) {
        // Logged once SendMessage has returned, so "sent" comes after whatever the hooks and
        // procedures logged.
        const LRESULT result = SendMessageA(hwnd, message, kWParam, kLParam);
        g_events.push_back("sent " + Describe(message, hwnd) + " = " + std::to_string(result));
    }

    HWND m_one = nullptr;
    HWND m_two = nullptr;
};

struct HookCase {
    const char* name;
    std::function<void()> run;  // installs the hooks and sends
    std::vector<std::string> expected;
};

TEST_F(Win32Hooks, HooksSeeEachSentMessageBeforeAndAfterItsProcedure) {
    auto sendPlain = [this] { Send(m_one, kPlain); };
    // The newest hook comes first both before and after the procedure: the after events are not a
    // mirror image of the before events.
    const HookCase cases[] = {
        {"a send, with the procedure's result after it",
         [&] {
             InstallBoth(0, "A");
             sendPlain();
         },
         {"A before plain one", "proc plain one", "A after plain one = 7", "sent plain one = 7"}},
        {"a send from inside a procedure, seen inside the outer one",
         [&] {
             InstallBoth(0, "A");
             Send(m_one, kNesting);
         },
         {"A before nesting one", "proc nesting one", "A before plain two", "proc plain two", "A after plain two = 7",
          "A after nesting one = 8", "sent nesting one = 8"}},
        {"two hooks of each kind chained by CallNextHookEx, the newest first",
         [&] {
             InstallBoth(0, "A");
             InstallBoth(2, "B");
             sendPlain();
         },
         {"B before plain one", "A before plain one", "proc plain one", "B after plain one = 7",
          "A after plain one = 7", "sent plain one = 7"}},
        {"a hook that does not pass the message on ends its chain, not the send",
         [&] {
             InstallBoth(0, "A");
             InstallBoth(2, "B");
             // Slots 2 and 3 are B's pair. B is newer and runs first, so A sees nothing, while the
             // procedure still runs and its 7 still reaches the sender.
             g_slots[2].passOn = g_slots[3].passOn = false;
             sendPlain();
         },
         {"B before plain one", "proc plain one", "B after plain one = 7", "sent plain one = 7"}},
        {"a hook that removes itself still passes that message on, and sees no more",
         [&] {
             Install(0, "A", WH_CALLWNDPROC);
             Install(1, "B", WH_CALLWNDPROC).onFirstSeen = [] { Unhook(g_slots[1]); };
             sendPlain();
             sendPlain();
         },
         {"B before plain one", "A before plain one", "proc plain one", "sent plain one = 7", "A before plain one",
          "proc plain one", "sent plain one = 7"}},
        {"a hook that removes the next one in its chain skips it",
         [&] {
             Install(0, "A", WH_CALLWNDPROC);
             Install(1, "B", WH_CALLWNDPROC).onFirstSeen = [] { Unhook(g_slots[0]); };
             sendPlain();
         },
         {"B before plain one", "proc plain one", "sent plain one = 7"}},
        {"a hook removed inside a nested send is gone for the rest of the outer one",
         [&] {
             Install(0, "A", WH_CALLWNDPROCRET);
             // The inner send returns first, so B's first event is "after plain two". It removes
             // itself there, and only A is left when the outer send returns.
             Install(1, "B", WH_CALLWNDPROCRET).onFirstSeen = [] { Unhook(g_slots[1]); };
             Send(m_one, kNesting);
         },
         {"proc nesting one", "proc plain two", "B after plain two = 7", "A after plain two = 7",
          "A after nesting one = 8", "sent nesting one = 8"}},
        {"a posted message, dispatched, is not sent and not seen",
         [&] {
             InstallBoth(0, "A");
             PostMessageA(m_one, kPlain, kWParam, kLParam);
             MSG msg{};
             while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
         },
         {"proc plain one"}},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_events.clear();
        c.run();
        EXPECT_EQ(g_events, c.expected);

        // Once unhooked, nothing but the procedure sees a send.
        UnhookAll();
        g_events.clear();
        Send(m_one, kPlain);
        EXPECT_EQ(g_events, (std::vector<std::string>{"proc plain one", "sent plain one = 7"}));
    }
}

TEST_F(Win32Hooks, OnlyTheCallingThreadsOwnHooksOfTheTwoKindsAreInstalled) {
    DWORD otherThread = 0;
    // The thread has ended by the time its id is used; the id only has to differ from this
    // thread's.
    std::thread([&] { otherThread = GetCurrentThreadId(); }).join();
    ASSERT_NE(otherThread, GetCurrentThreadId());

    const DWORD self = GetCurrentThreadId();
    EXPECT_EQ(SetWindowsHookExA(WH_CALLWNDPROC, &HookProc<0>, nullptr, otherThread), nullptr);
    EXPECT_EQ(SetWindowsHookExA(WH_CALLWNDPROC, &HookProc<0>, nullptr, 0), nullptr) << "every thread's";
    EXPECT_EQ(SetWindowsHookExA(WH_CALLWNDPROC, nullptr, nullptr, self), nullptr);
    constexpr int kKeyboardHook = 2;
    EXPECT_EQ(SetWindowsHookExA(kKeyboardHook, &HookProc<0>, nullptr, self), nullptr);

    // This hook is in no slot, so UnhookAll does not know it and the test must remove it itself.
    const HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, &HookProc<0>, nullptr, self);
    ASSERT_NE(hook, nullptr);
    EXPECT_NE(reinterpret_cast<HWND>(hook), m_one) << "a handle value means one thing";
    EXPECT_NE(reinterpret_cast<HWND>(hook), m_two);
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    EXPECT_FALSE(UnhookWindowsHookEx(hook)) << "removed already";
    // A window's handle must not be accepted as a hook's.
    EXPECT_FALSE(UnhookWindowsHookEx(reinterpret_cast<HHOOK>(m_one)));
}

}  // namespace
}  // namespace win32_testing
