// Window classes, creation and destruction, the window's attributes, and
// message sending, posting and loops.
#include "hooks.h"
#include "window_system.h"

#include <utility>

#include <algorithm>
#include <cstring>

using win32::Window;
using win32::WindowSystem;

namespace {

WindowSystem& System() {
    return WindowSystem::Instance();
}

// Top-level windows without a size of their own get this one.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

struct PendingFont {
    std::string face;
    int pointSize = 0;
};
thread_local PendingFont t_fontOfNextTopLevel;

display::WindowDesc DescribeWindow(const Window& window) {
    display::WindowDesc desc;
    if (window.windowClass->kind == win32::ClassKind::ListView) {
        desc.kind = display::WindowKind::ListView;
    } else {
        desc.kind = window.Child() ? display::WindowKind::Other : display::WindowKind::TopLevel;
    }
    desc.parent = win32::IdOf(window.parent);
    desc.caption = window.text;
    desc.bounds = {window.bounds.left, window.bounds.top, window.bounds.right, window.bounds.bottom};
    desc.visible = window.Visible();
    desc.hasCaption = (window.style & WS_CAPTION) == WS_CAPTION;
    desc.hasSystemMenu = (window.style & WS_SYSMENU) != 0;
    // A child uses the same bit as WS_GROUP.
    desc.minimizeBox = (window.style & WS_CHILD) == 0 && (window.style & WS_MINIMIZEBOX) != 0;
    desc.border = (window.style & WS_BORDER) != 0 || (window.exStyle & WS_EX_CLIENTEDGE) != 0;
    // DS_MODALFRAME is a dialog style; other classes use that bit for their own.
    desc.modalFrame = window.dialog != nullptr && (window.style & DS_MODALFRAME) != 0;
    desc.appWindow = (window.exStyle & WS_EX_APPWINDOW) != 0;
    desc.fontFace = window.fontFace;
    desc.fontPointSize = window.fontPointSize;
    return desc;
}

}  // namespace

void win32::SetFontOfNextTopLevel(std::string face, int pointSize) {
    t_fontOfNextTopLevel = PendingFont{std::move(face), pointSize};
}

namespace {

// A child's position relative to the screen, with the parents' origins added.
POINT ScreenOrigin(HWND hwnd) {
    POINT origin{0, 0};
    for (Window* window = System().Find(hwnd); window != nullptr; window = System().Find(window->parent)) {
        origin.x += window->bounds.left;
        origin.y += window->bounds.top;
        if (!window->Child()) break;
    }
    return origin;
}

// Destroys the window and everything below it: WM_DESTROY goes to the window
// before its children, WM_NCDESTROY after theirs, and the driver forgets each
// window once its last message has been handled.
void DestroyTree(HWND hwnd) {
    Window* window = System().Find(hwnd);
    if (window == nullptr || window->destroying) return;
    window->destroying = true;

    for (HWND owned : System().OwnedBy(hwnd)) DestroyTree(owned);
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    if (Window* self = System().Find(hwnd)) {
        const std::vector<HWND> children = self->children;
        for (HWND child : children) DestroyTree(child);
    }
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);

    window = System().Find(hwnd);
    if (window == nullptr) return;
    System().Driver().DestroyWindow(win32::IdOf(hwnd));
    if (Window* parent = System().Find(window->parent)) std::erase(parent->children, hwnd);
    System().Remove(hwnd);
}

bool ValidExtraIndex(const Window& window, int index) {
    return index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= window.extra.size();
}

}  // namespace

// ---- Classes ------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* wc) {
    return wc == nullptr ? 0 : System().AddClass(*wc, win32::ClassKind::Application);
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* wc) {
    const win32::WindowClass* windowClass = System().FindClass(className);
    if (windowClass == nullptr || wc == nullptr) return FALSE;
    *wc = windowClass->info;
    return TRUE;
}

// ---- Creation and destruction ----------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    WindowSystem& system = System();
    const win32::WindowClass* windowClass = system.FindClass(className);
    if (windowClass == nullptr) return nullptr;
    Window* parentWindow = parent != nullptr ? system.Find(parent) : nullptr;
    if (parent != nullptr && parentWindow == nullptr) return nullptr;
    const bool child = (style & WS_CHILD) != 0;
    if (child && parentWindow == nullptr) return nullptr;

    auto window = std::make_unique<Window>();
    window->windowClass = windowClass;
    window->proc = windowClass->info.lpfnWndProc;
    window->parent = child ? parent : nullptr;
    window->owner = child ? nullptr : parent;
    window->style = style;
    window->exStyle = exStyle;
    window->id = child ? static_cast<LONG_PTR>(reinterpret_cast<std::uintptr_t>(menu)) : 0;
    window->instance = instance;
    window->text = windowName != nullptr ? windowName : "";
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : kDefaultWidth;
        height = child ? 0 : kDefaultHeight;
    }
    window->bounds = {x, y, x + std::max(0, width), y + std::max(0, height)};
    window->extra.resize(static_cast<std::size_t>(windowClass->info.cbWndExtra));
    if (windowClass->kind == win32::ClassKind::Dialog) window->dialog = std::make_unique<win32::DialogState>();
    if (child) {
        window->fontFace = parentWindow->fontFace;
        window->fontPointSize = parentWindow->fontPointSize;
    } else {
        window->fontFace = std::exchange(t_fontOfNextTopLevel.face, {});
        window->fontPointSize = std::exchange(t_fontOfNextTopLevel.pointSize, 0);
    }

    const display::WindowDesc desc = DescribeWindow(*window);
    const HWND hwnd = system.Add(std::move(window));
    Window& created = *system.Find(hwnd);
    if (windowClass->kind == win32::ClassKind::ListView)
        created.listView = std::make_unique<win32::ListView>(win32::IdOf(hwnd));
    if (parentWindow != nullptr && child) parentWindow->children.push_back(hwnd);

    // The driver knows the window before its procedure sees a message, so
    // that WM_CREATE and WM_INITDIALOG handlers can set icons, columns, ...
    system.Driver().CreateWindow(win32::IdOf(hwnd), desc, created.listView.get());

    CREATESTRUCTA create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
        SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    if (System().Find(hwnd) == nullptr) return FALSE;
    DestroyTree(hwnd);
    return TRUE;
}

// ---- Relations ----------------------------------------------------------------------

BOOL IsWindow(HWND hwnd) {
    return System().Find(hwnd) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
    const Window* window = System().Find(hwnd);
    if (window == nullptr) return nullptr;
    return window->Child() ? window->parent : window->owner;
}

HWND GetDlgItem(HWND dialog, int id) {
    const Window* window = System().Find(dialog);
    if (window == nullptr) return nullptr;
    for (HWND child : window->children) {
        if (System().Find(child)->id == id) return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    const Window* window = System().Find(hwnd);
    return window != nullptr && window->Child() ? static_cast<int>(window->id) : 0;
}

// ---- Text -----------------------------------------------------------------------------

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount) {
    if (buffer == nullptr || maxCount <= 0) return 0;
    buffer[0] = '\0';
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Show state and geometry ------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int command) {
    const Window* window = System().Find(hwnd);
    if (window == nullptr) return FALSE;
    const BOOL wasVisible = window->Visible() ? TRUE : FALSE;
    display::ShowState state = display::ShowState::Normal;
    switch (command) {
        case SW_HIDE: state = display::ShowState::Hidden; break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE: state = display::ShowState::Minimized; break;
        case SW_SHOW:
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
            // Shows the window in the state it has: a minimised one stays so.
            state = window->Minimized() ? display::ShowState::Minimized : display::ShowState::Normal;
            break;
        default:  // SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT, SW_MAXIMIZE
            state = display::ShowState::Normal;
            break;
    }
    System().ChangeShowState(hwnd, state, true);
    return wasVisible;
}

BOOL IsIconic(HWND hwnd) {
    const Window* window = System().Find(hwnd);
    return window != nullptr && window->Minimized() ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    // Visible only when every window up to the top level is.
    const Window* window = System().Find(hwnd);
    if (window == nullptr) return FALSE;
    for (; window != nullptr; window = System().Find(window->parent)) {
        if (!window->Visible()) return FALSE;
    }
    return TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    const Window* window = System().Find(hwnd);
    return window != nullptr && (window->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* window = System().Find(hwnd);
    if (window == nullptr) return FALSE;
    const BOOL wasDisabled = (window->style & WS_DISABLED) != 0 ? TRUE : FALSE;
    if (enable) {
        window->style &= ~WS_DISABLED;
    } else {
        window->style |= WS_DISABLED;
    }
    if (wasDisabled != (enable ? FALSE : TRUE)) SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    // The window keeps its size while it is minimised; a top-level window's
    // frame is the display's, so the client area is the whole window.
    const Window* window = System().Find(hwnd);
    if (window == nullptr || rect == nullptr) return FALSE;
    *rect = {0, 0, window->bounds.right - window->bounds.left, window->bounds.bottom - window->bounds.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    const Window* window = System().Find(hwnd);
    if (window == nullptr || rect == nullptr) return FALSE;
    const POINT origin = ScreenOrigin(hwnd);
    *rect = {origin.x, origin.y, origin.x + (window->bounds.right - window->bounds.left),
             origin.y + (window->bounds.bottom - window->bounds.top)};
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    if (hwnd == nullptr) return TRUE;
    Window* window = System().Find(hwnd);
    if (window == nullptr) return FALSE;
    window->needsPaint = true;
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    Window* window = System().Find(hwnd);
    if (window == nullptr) return FALSE;
    if (window->needsPaint) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// ---- Window longs -------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    const Window* window = System().Find(hwnd);
    if (window == nullptr) return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(GetParent(hwnd));
        case GWLP_ID: return window->id;
        case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
        case GWLP_USERDATA: return window->userData;
        default: break;
    }
    if (!ValidExtraIndex(*window, index)) return 0;
    LONG_PTR value = 0;
    std::memcpy(&value, window->extra.data() + index, sizeof value);
    return value;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* window = System().Find(hwnd);
    if (window == nullptr) return 0;
    const LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
        case GWLP_WNDPROC:
            if (value == 0) return 0;  // a window always has a procedure
            window->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_HINSTANCE: window->instance = reinterpret_cast<HINSTANCE>(value); return old;
        case GWLP_ID: window->id = value; return old;
        case GWL_STYLE: window->style = static_cast<DWORD>(value); return old;
        case GWL_EXSTYLE: window->exStyle = static_cast<DWORD>(value); return old;
        case GWLP_USERDATA: window->userData = value; return old;
        default: break;
    }
    if (!ValidExtraIndex(*window, index)) return 0;
    std::memcpy(window->extra.data() + index, &value, sizeof value);
    return old;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

// ---- Sending, posting and loops ------------------------------------------------------------

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const Window* window = System().Find(hwnd);
    if (window == nullptr) return 0;
    if (win32::AnyHookInstalled()) return win32::SendThroughHooks(window, hwnd, message, wParam, lParam);
    return window->proc(hwnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd != nullptr && System().Find(hwnd) == nullptr) return FALSE;
    if (hwnd == nullptr && message == WM_QUIT) {
        System().PostQuit(static_cast<int>(wParam));
        return TRUE;
    }
    System().Post(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    System().PostQuit(exitCode);
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) return FALSE;
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto posted = System().TakePosted(hwnd, filterMin, filterMax, remove)) {
            *msg = *posted;
            return TRUE;
        }
        if (auto code = System().QuitCode()) {
            if (remove) System().ClearQuit();
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*code), 0, 0, {0, 0}};
            return TRUE;
        }
        if (attempt == 0) System().Driver().ProcessEvents(false);
    }
    return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) return FALSE;
    for (;;) {
        if (auto posted = System().TakePosted(hwnd, filterMin, filterMax)) {
            *msg = *posted;
            return TRUE;
        }
        if (auto code = System().QuitCode()) {
            System().ClearQuit();
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*code), 0, 0, {0, 0}};
            return FALSE;
        }
        System().Driver().ProcessEvents(true);
    }
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;  // keys are delivered as WM_KEYDOWN only; there is no WM_CHAR to make
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    // Straight to the procedure: a posted message is not sent, and the
    // WH_CALLWNDPROC hooks see sent messages only.
    const Window* window = System().Find(msg->hwnd);
    return window != nullptr ? window->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}
