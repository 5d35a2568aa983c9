// How sending a message calls the message hooks (SetWindowsHookExA).
#pragma once

#include "windows.h"

namespace win32 {

// The hooks installed, on every thread: while there are none, this count is
// all a send looks at (a list of a million rows takes three million sends).
extern int installedHookCount;

inline bool AnyHookInstalled() {
    return installedHookCount != 0;
}

struct Window;

// Sends the message to `window` (the one `hwnd` names) as SendMessageA does,
// with the calling thread's WH_CALLWNDPROC hooks called before the window
// procedure and its WH_CALLWNDPROCRET hooks after it.
LRESULT SendThroughHooks(const Window* window, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win32
