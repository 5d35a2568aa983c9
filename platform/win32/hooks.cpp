// The message hooks: procedures a thread installs to see every message sent to
// a window procedure on it, before (WH_CALLWNDPROC) and after (WH_CALLWNDPROCRET).
#include "hooks.h"

#include "window_system.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace win32 {

int installedHookCount = 0;

namespace {

struct Hook {
    HHOOK handle = nullptr;
    HOOKPROC proc = nullptr;
    DWORD thread = 0;
    bool removed = false;  // unhooked while a hook procedure ran
};

// The hooks of one kind, the newest last: a chain is called newest first.
using Chain = std::vector<Hook>;

// Used from the threads' own sends, like the rest of the window system: from
// the GUI thread.
Chain callWndProcHooks;
Chain callWndProcRetHooks;

// The hook whose procedure runs now, which CallNextHookEx goes on from. A
// place in a chain stays the same while hook procedures run: new hooks go to
// the end, and a hook removed meanwhile leaves its chain only once none runs.
struct Place {
    Chain* chain = nullptr;
    std::size_t index = 0;
};
Place running;
int runningCalls = 0;  // nested sends included
bool removalPending = false;

DWORD ThisThread() {
    static thread_local const DWORD id = static_cast<DWORD>(gettid());
    return id;
}

// Calls the newest hook of this thread in `chain` below `end` (the hook at
// `end` and those after it have had their turn) and returns its result; 0
// when there is none left.
LRESULT CallBelow(Chain& chain, std::size_t end, int code, WPARAM wParam, LPARAM lParam) {
    const DWORD thread = ThisThread();
    for (std::size_t index = end; index-- > 0;) {
        const Hook& hook = chain[index];
        if (hook.thread != thread || hook.removed) continue;
        const HOOKPROC proc = hook.proc;  // the chain may grow (and move) during the call
        const Place outer = running;
        running = {&chain, index};
        ++runningCalls;
        const LRESULT result = proc(code, wParam, lParam);
        running = outer;
        if (--runningCalls == 0 && removalPending) {
            for (Chain* each : {&callWndProcHooks, &callWndProcRetHooks})
                std::erase_if(*each, [](const Hook& h) { return h.removed; });
            removalPending = false;
        }
        return result;
    }
    return 0;
}

// Calls the chain's newest hook, which passes `data` on down the chain.
void CallChain(Chain& chain, const void* data) {
    // Every message here is sent by the thread that handles it.
    CallBelow(chain, chain.size(), HC_ACTION, TRUE, reinterpret_cast<LPARAM>(data));
}

}  // namespace

LRESULT SendThroughHooks(const Window* window, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!callWndProcHooks.empty()) {
        const CWPSTRUCT sent{lParam, wParam, message, hwnd};
        CallChain(callWndProcHooks, &sent);
        // A hook may have destroyed the window or given it another procedure.
        window = WindowSystem::Instance().Find(hwnd);
        if (window == nullptr) return 0;
    }
    const LRESULT result = window->proc(hwnd, message, wParam, lParam);
    if (!callWndProcRetHooks.empty()) {
        const CWPRETSTRUCT returned{result, lParam, wParam, message, hwnd};
        CallChain(callWndProcRetHooks, &returned);
    }
    return result;
}

}  // namespace win32

DWORD GetCurrentThreadId() {
    return win32::ThisThread();
}

HHOOK SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if ((hookId != WH_CALLWNDPROC && hookId != WH_CALLWNDPROCRET) || proc == nullptr ||
        threadId != GetCurrentThreadId())
        return nullptr;
    const auto handle = reinterpret_cast<HHOOK>(win32::WindowSystem::Instance().NextHandleValue());
    (hookId == WH_CALLWNDPROC ? win32::callWndProcHooks : win32::callWndProcRetHooks)
        .push_back({handle, proc, threadId, false});
    ++win32::installedHookCount;
    return handle;
}

LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
    const win32::Place& place = win32::running;
    return place.chain != nullptr ? win32::CallBelow(*place.chain, place.index, code, wParam, lParam) : 0;
}

BOOL UnhookWindowsHookEx(HHOOK handle) {
    for (win32::Chain* chain : {&win32::callWndProcHooks, &win32::callWndProcRetHooks}) {
        const auto it = std::find_if(chain->begin(), chain->end(), [handle](const win32::Hook& hook) {
            return hook.handle == handle && !hook.removed;
        });
        if (it == chain->end()) continue;
        --win32::installedHookCount;
        if (win32::runningCalls > 0) {
            it->removed = true;
            win32::removalPending = true;
        } else {
            chain->erase(it);
        }
        return TRUE;
    }
    return FALSE;
}
