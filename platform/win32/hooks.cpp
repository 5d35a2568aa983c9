// The message hooks: procedures a thread installs to see every message sent to
// a window procedure on it, before (WH_CALLWNDPROC) and after (WH_CALLWNDPROCRET).
#include "internal/hooks.h"

#include "internal/window_system.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace win32 {

int installedHookCount = 0;

namespace {

struct Hook {
    HHOOK handle = nullptr;
    int kind = 0;
    HOOKPROC proc = nullptr;
    DWORD thread = 0;
    bool removed = false;  // unhooked while a hook procedure ran
};

// Every hook, the newest last (a chain is called newest first). Used from the
// threads' own sends, like the rest of the window system: from the GUI thread.
std::vector<std::unique_ptr<Hook>> hooks;
// The hook whose procedure runs now, which CallNextHookEx goes on from.
Hook* running = nullptr;
// The hook procedures running now, nested sends included. A hook removed
// meanwhile stays in `hooks` until none runs, so that a chain being walked
// still finds its place.
int runningCalls = 0;
bool removalPending = false;

DWORD ThisThread() {
    static thread_local const DWORD id = static_cast<DWORD>(gettid());
    return id;
}

// The first hook of the chain of `kind` for this thread after `after` (from
// the head when null); null at the chain's end.
Hook* NextInChain(int kind, const Hook* after) {
    auto it = hooks.rbegin();
    if (after != nullptr) {
        it = std::find_if(hooks.rbegin(), hooks.rend(), [after](const auto& hook) { return hook.get() == after; });
        if (it != hooks.rend()) ++it;
    }
    const DWORD thread = ThisThread();
    for (; it != hooks.rend(); ++it) {
        Hook& hook = **it;
        if (hook.kind == kind && hook.thread == thread && !hook.removed) return &hook;
    }
    return nullptr;
}

LRESULT CallHook(Hook& hook, int code, WPARAM wParam, LPARAM lParam) {
    Hook* const outer = running;
    running = &hook;
    ++runningCalls;
    const LRESULT result = hook.proc(code, wParam, lParam);
    running = outer;
    if (--runningCalls == 0 && removalPending) {
        std::erase_if(hooks, [](const auto& h) { return h->removed; });
        removalPending = false;
    }
    return result;
}

// Calls the head of the chain of `kind`, which passes `data` on down the chain.
void CallChain(int kind, const void* data) {
    if (Hook* first = NextInChain(kind, nullptr)) {
        // Every message here is sent by the thread that handles it.
        CallHook(*first, HC_ACTION, TRUE, reinterpret_cast<LPARAM>(data));
    }
}

}  // namespace

LRESULT SendThroughHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const CWPSTRUCT sent{lParam, wParam, message, hwnd};
    CallChain(WH_CALLWNDPROC, &sent);
    // A hook may have destroyed the window or given it another procedure.
    const Window* window = WindowSystem::Instance().Find(hwnd);
    if (window == nullptr) return 0;
    const LRESULT result = window->proc(hwnd, message, wParam, lParam);
    const CWPRETSTRUCT returned{result, lParam, wParam, message, hwnd};
    CallChain(WH_CALLWNDPROCRET, &returned);
    return result;
}

}  // namespace win32

using win32::Hook;
using win32::hooks;

DWORD GetCurrentThreadId() {
    return win32::ThisThread();
}

HHOOK SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if ((hookId != WH_CALLWNDPROC && hookId != WH_CALLWNDPROCRET) || proc == nullptr ||
        threadId != GetCurrentThreadId())
        return nullptr;
    auto hook = std::make_unique<Hook>();
    hook->handle = reinterpret_cast<HHOOK>(win32::WindowSystem::Instance().NextHandleValue());
    hook->kind = hookId;
    hook->proc = proc;
    hook->thread = threadId;
    const HHOOK handle = hook->handle;
    hooks.push_back(std::move(hook));
    ++win32::installedHookCount;
    return handle;
}

LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
    if (win32::running == nullptr) return 0;
    Hook* next = win32::NextInChain(win32::running->kind, win32::running);
    return next != nullptr ? win32::CallHook(*next, code, wParam, lParam) : 0;
}

BOOL UnhookWindowsHookEx(HHOOK handle) {
    const auto it = std::find_if(hooks.begin(), hooks.end(),
                                 [handle](const auto& hook) { return hook->handle == handle && !hook->removed; });
    if (it == hooks.end()) return FALSE;
    --win32::installedHookCount;
    if (win32::runningCalls > 0) {
        (*it)->removed = true;
        win32::removalPending = true;
    } else {
        hooks.erase(it);
    }
    return TRUE;
}
