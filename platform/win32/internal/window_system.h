// The window system's state: classes, windows, device contexts, icons, the
// post queue and the display driver. One instance per process, used from the
// GUI thread only.
#pragma once

#include "display_driver.h"
#include "list_view.h"
#include "windows.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace win32 {

enum class ClassKind { Application, Dialog, ListView };

struct WindowClass {
    std::string name;
    WNDCLASSA info{};  // lpszClassName points at `name`
    ATOM atom = 0;
    ClassKind kind = ClassKind::Application;
};

// What the dialog manager keeps for a dialog window.
struct DialogState {
    display::FontUnits units;  // the template font, for dialog units
    bool ended = false;
    INT_PTR result = 0;
};

struct Icon {
    std::vector<std::uint32_t> pixels;
    display::IconImage image;  // points into `pixels`
};

struct Window {
    HWND handle = nullptr;
    const WindowClass* windowClass = nullptr;
    WNDPROC proc = nullptr;
    HWND parent = nullptr;  // set for WS_CHILD windows
    HWND owner = nullptr;   // set for top-level windows created with a parent
    std::vector<HWND> children;
    // WS_VISIBLE, WS_MINIMIZE and WS_DISABLED in `style` are the window's show
    // and enable state; there is no second copy of them.
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::string text;
    RECT bounds{};  // the client area: relative to the parent's, or the screen
    bool needsPaint = false;
    bool destroying = false;
    HICON icons[2] = {};           // ICON_SMALL, ICON_BIG
    std::vector<std::byte> extra;  // cbWndExtra bytes
    std::unique_ptr<DialogState> dialog;
    std::unique_ptr<ListView> listView;
    // The font its text is drawn with: a dialog's template font, which its
    // controls share. Empty: the display's own.
    std::string fontFace;
    int fontPointSize = 0;

    bool Visible() const { return (style & WS_VISIBLE) != 0; }
    bool Minimized() const { return (style & WS_MINIMIZE) != 0; }
    bool Child() const { return parent != nullptr; }
};

// The font that the next top-level window created on this thread gets (the
// dialog manager sets it just before it creates a dialog from a template).
void SetFontOfNextTopLevel(std::string face, int pointSize);

inline display::WindowId IdOf(HWND hwnd) {
    return reinterpret_cast<display::WindowId>(hwnd);
}
inline HWND HandleOf(display::WindowId id) {
    return reinterpret_cast<HWND>(id);
}

class WindowSystem final : public display::EventSink {
public:
    static WindowSystem& Instance();

    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // ---- The driver
    display::Driver& Driver();
    // Destroys every window (on the old driver), empties the post queue, then
    // installs `driver` (may be null: the next need creates one).
    void InstallDriver(std::unique_ptr<display::Driver> driver);

    // ---- Classes
    ATOM AddClass(const WNDCLASSA& info, ClassKind kind);
    // By name (case-insensitive) or by atom (an integer resource name).
    const WindowClass* FindClass(LPCSTR nameOrAtom) const;

    // ---- Windows
    Window* Find(HWND hwnd);
    HWND Add(std::unique_ptr<Window> window);
    void Remove(HWND hwnd);
    std::vector<HWND> TopLevelWindows() const;
    std::vector<HWND> OwnedBy(HWND owner) const;
    // The dialog the window is, or is a descendant of; null when none.
    HWND DialogOf(HWND hwnd);
    // Whether `hwnd` is a descendant (through WS_CHILD parents) of `ancestor`.
    bool IsChild(HWND ancestor, HWND hwnd);

    // Shows, hides, minimises or restores the window, sending WM_SHOWWINDOW
    // and WM_SIZE as its state changes; `tellDriver` is false when the
    // change came from the driver.
    void ChangeShowState(HWND hwnd, display::ShowState state, bool tellDriver);

    // ---- Device contexts
    HDC OpenDC(HWND hwnd);
    HWND WindowOfDC(HDC dc) const;
    bool CloseDC(HDC dc);

    // ---- Icons
    HICON AddIcon(std::unique_ptr<Icon> icon);
    const Icon* FindIcon(HICON icon) const;
    HICON CachedIcon(HRSRC resource) const;
    void CacheIcon(HRSRC resource, HICON icon);

    // ---- The post queue
    void Post(const MSG& msg) { m_posted.push_back(msg); }
    // Removes and returns the first message for `hwnd` (or any, when null)
    // within [filterMin, filterMax] (any, when both are 0).
    std::optional<MSG> TakePosted(HWND hwnd, UINT filterMin, UINT filterMax, bool remove = true);
    void PostQuit(int exitCode);
    // The exit code of the pending WM_QUIT, if any; ClearQuit takes it away.
    std::optional<int> QuitCode() const { return m_quit; }
    void ClearQuit() { m_quit.reset(); }

    // ---- Input from the driver
    void OnCloseRequested(display::WindowId window) override;
    void OnKeyDown(display::WindowId window, display::Key key) override;
    void OnDoubleClick(display::WindowId window, int x, int y) override;
    void OnShowStateChanged(display::WindowId window, display::ShowState state) override;
    void OnPaint(display::WindowId window) override;

    // A new value for a handle of any kind (see m_nextHandle).
    std::uintptr_t NextHandleValue() { return m_nextHandle++; }

private:
    WindowSystem();
    ~WindowSystem();
    void RegisterBuiltinClasses();

    std::unique_ptr<display::Driver> m_driver;
    std::vector<std::unique_ptr<WindowClass>> m_classes;
    std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> m_windows;
    // The window found last: a program talks to one window many times in a
    // row (a million list-view messages while it fills a list), and every
    // message is looked up at least twice on its way. Handle values are never
    // reused, so only removing the window invalidates it.
    HWND m_lastFound = nullptr;
    Window* m_lastFoundWindow = nullptr;
    std::vector<HWND> m_creationOrder;  // live windows, oldest first
    std::unordered_map<std::uintptr_t, HWND> m_dcs;
    std::unordered_map<std::uintptr_t, std::unique_ptr<Icon>> m_icons;
    std::unordered_map<HRSRC, HICON> m_iconCache;
    std::deque<MSG> m_posted;
    std::optional<int> m_quit;
    // One counter for every kind of handle, so that no value ever means two
    // things and a stale handle is never mistaken for a new one.
    std::uintptr_t m_nextHandle = 0x10000;
    ATOM m_nextAtom = 0xC000;
};

// Copies at most capacity - 1 bytes of `text` and a NUL, never cutting a
// UTF-8 sequence in half; returns the bytes copied (0 when capacity <= 0).
int CopyText(std::string_view text, char* buffer, int capacity);

// Integer arithmetic as the dialog manager does it: value * numerator /
// denominator, rounded to the nearest, halves away from zero.
int MulDivRound(int value, int numerator, int denominator);

}  // namespace win32
