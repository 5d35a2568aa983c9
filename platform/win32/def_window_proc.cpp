// The default window procedure, painting and system metrics.
#include "window_system.h"

#include <cstring>

using win32::Window;
using win32::WindowSystem;

namespace {

WindowSystem& System() {
    return WindowSystem::Instance();
}

// The nominal screen: the driver contract has no screen size, and nothing
// the program does depends on it.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

LRESULT SetIcon(HWND hwnd, Window& window, WPARAM slot, HICON icon) {
    const bool big = slot == ICON_BIG;
    const HICON previous = window.icons[big ? 1 : 0];
    window.icons[big ? 1 : 0] = icon;
    const win32::Icon* image = System().FindIcon(icon);
    System().Driver().SetIcon(win32::IdOf(hwnd), big ? display::IconSlot::Big : display::IconSlot::Small,
                              image != nullptr ? &image->image : nullptr);
    return reinterpret_cast<LRESULT>(previous);
}

LRESULT GetIcon(const Window& window, WPARAM slot) {
    HICON icon = nullptr;
    if (slot == ICON_BIG) {
        icon = window.icons[1];
    } else {
        icon = window.icons[0];
        if (icon == nullptr && slot == ICON_SMALL2) icon = window.icons[1];
    }
    return reinterpret_cast<LRESULT>(icon);
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = System().Find(hwnd);
    if (window == nullptr) return 0;
    switch (message) {
        case WM_NCCREATE: return TRUE;  // the text was taken from CreateWindowEx already

        case WM_CLOSE: DestroyWindow(hwnd); return 0;

        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            window->text = text != nullptr ? text : "";
            System().Driver().SetCaption(win32::IdOf(hwnd), window->text);
            return TRUE;
        }
        case WM_GETTEXT:
            return win32::CopyText(window->text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(window->text.size());

        case WM_SETICON: return SetIcon(hwnd, *window, wParam, reinterpret_cast<HICON>(lParam));
        case WM_GETICON: return GetIcon(*window, wParam);
        case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(window->windowClass->info.hIcon);

        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
        case WM_ICONERASEBKGND: return TRUE;  // the display paints the background itself

        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
                case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
                case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
                default: break;
            }
            return 0;

        case WM_HELP:
            // Help not handled by a control is its parent's to give.
            if (window->Child()) return SendMessageA(window->parent, WM_HELP, wParam, lParam);
            return 0;

        default: return 0;
    }
}

// ---- Painting ----------------------------------------------------------------------

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    Window* window = System().Find(hwnd);
    if (window == nullptr || paint == nullptr) return nullptr;
    std::memset(paint, 0, sizeof *paint);
    paint->hdc = System().OpenDC(hwnd);
    paint->fErase = FALSE;  // the display has painted the background
    GetClientRect(hwnd, &paint->rcPaint);
    window->needsPaint = false;
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    return paint != nullptr && System().CloseDC(paint->hdc) ? TRUE : FALSE;
}

HDC GetDC(HWND hwnd) {
    if (hwnd != nullptr && System().Find(hwnd) == nullptr) return nullptr;
    return System().OpenDC(hwnd);
}

int ReleaseDC(HWND, HDC dc) {
    return System().CloseDC(dc) ? 1 : 0;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    const HWND hwnd = System().WindowOfDC(dc);
    const win32::Icon* image = System().FindIcon(icon);
    if (hwnd == nullptr || System().Find(hwnd) == nullptr || image == nullptr) return FALSE;
    System().Driver().DrawIcon(win32::IdOf(hwnd), x, y, image->image);
    return TRUE;
}

// ---- Metrics -----------------------------------------------------------------------

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN: return kScreenWidth;
        case SM_CYSCREEN: return kScreenHeight;
        case SM_CXICON:
        case SM_CYICON: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        default: return 0;
    }
}
