#include "window_system.h"

#include "display_binding.h"
#include "display_values.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace win32 {

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

WindowSystem& WindowSystem::Instance() {
    static WindowSystem system;
    return system;
}

WindowSystem::WindowSystem() {
    RegisterBuiltinClasses();
}

WindowSystem::~WindowSystem() {
    // At exit no procedure runs any more: the driver lets go of the windows
    // first, then the windows are freed.
    m_driver.reset();
    m_lastFound = nullptr;
    m_windows.clear();
}

void WindowSystem::RegisterBuiltinClasses() {
    WNDCLASSA dialog{};
    dialog.lpfnWndProc = &DefDlgProcA;
    dialog.cbWndExtra = DLGWINDOWEXTRA;
    dialog.lpszClassName = WC_DIALOG;
    AddClass(dialog, ClassKind::Dialog);

    WNDCLASSA list{};
    list.lpfnWndProc = &ListViewProc;
    list.lpszClassName = WC_LISTVIEWA;
    AddClass(list, ClassKind::ListView);
}

// ---- The driver ---------------------------------------------------------------

display::Driver& WindowSystem::Driver() {
    if (!m_driver) {
        m_driver = display::CreateDriver();
        m_driver->SetEventSink(this);
    }
    return *m_driver;
}

void WindowSystem::InstallDriver(std::unique_ptr<display::Driver> driver) {
    for (HWND hwnd : TopLevelWindows()) {
        if (Find(hwnd) != nullptr) DestroyWindow(hwnd);
    }
    m_lastFound = nullptr;
    m_windows.clear();  // anything a procedure kept alive against DestroyWindow
    m_creationOrder.clear();
    m_dcs.clear();
    m_posted.clear();
    m_quit.reset();
    if (m_driver) m_driver->SetEventSink(nullptr);
    m_driver = std::move(driver);
    if (m_driver) m_driver->SetEventSink(this);
}

// ---- Classes --------------------------------------------------------------------

ATOM WindowSystem::AddClass(const WNDCLASSA& info, ClassKind kind) {
    if (info.lpszClassName == nullptr || IS_INTRESOURCE(info.lpszClassName) || info.lpfnWndProc == nullptr) return 0;
    if (FindClass(info.lpszClassName) != nullptr) return 0;  // already registered
    auto windowClass = std::make_unique<WindowClass>();
    windowClass->name = info.lpszClassName;
    windowClass->info = info;
    windowClass->info.lpszClassName = windowClass->name.c_str();
    windowClass->info.lpszMenuName = nullptr;
    windowClass->info.cbWndExtra = std::max(0, info.cbWndExtra);
    windowClass->info.cbClsExtra = std::max(0, info.cbClsExtra);
    windowClass->atom = m_nextAtom++;
    windowClass->kind = kind;
    m_classes.push_back(std::move(windowClass));
    return m_classes.back()->atom;
}

const WindowClass* WindowSystem::FindClass(LPCSTR nameOrAtom) const {
    if (nameOrAtom == nullptr) return nullptr;
    for (const auto& windowClass : m_classes) {
        if (IS_INTRESOURCE(nameOrAtom) ? windowClass->atom == reinterpret_cast<std::uintptr_t>(nameOrAtom)
                                       : SameName(windowClass->name, nameOrAtom)) {
            return windowClass.get();
        }
    }
    return nullptr;
}

// ---- Windows ----------------------------------------------------------------------

Window* WindowSystem::Find(HWND hwnd) {
    if (hwnd == m_lastFound && hwnd != nullptr) return m_lastFoundWindow;
    const auto it = m_windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it == m_windows.end()) return nullptr;
    m_lastFound = hwnd;
    m_lastFoundWindow = it->second.get();
    return m_lastFoundWindow;
}

HWND WindowSystem::Add(std::unique_ptr<Window> window) {
    const HWND hwnd = reinterpret_cast<HWND>(NextHandleValue());
    window->handle = hwnd;
    m_windows.emplace(reinterpret_cast<std::uintptr_t>(hwnd), std::move(window));
    m_creationOrder.push_back(hwnd);
    return hwnd;
}

void WindowSystem::Remove(HWND hwnd) {
    if (hwnd == m_lastFound) m_lastFound = nullptr;
    m_windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    std::erase(m_creationOrder, hwnd);
}

std::vector<HWND> WindowSystem::TopLevelWindows() const {
    std::vector<HWND> result;
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it) {
        if (m_windows.at(reinterpret_cast<std::uintptr_t>(*it))->parent == nullptr) result.push_back(*it);
    }
    return result;  // newest first
}

std::vector<HWND> WindowSystem::OwnedBy(HWND owner) const {
    std::vector<HWND> result;
    for (HWND hwnd : m_creationOrder) {
        if (m_windows.at(reinterpret_cast<std::uintptr_t>(hwnd))->owner == owner) result.push_back(hwnd);
    }
    return result;
}

HWND WindowSystem::DialogOf(HWND hwnd) {
    for (Window* window = Find(hwnd); window != nullptr; window = Find(window->parent)) {
        if (window->dialog) return window->handle;
    }
    return nullptr;
}

void WindowSystem::ChangeShowState(HWND hwnd, display::ShowState state, bool tellDriver) {
    Window* window = Find(hwnd);
    if (window == nullptr) return;
    const bool wasVisible = window->Visible();
    const bool wasMinimized = window->Minimized();
    switch (state) {
        case display::ShowState::Hidden: window->style &= ~WS_VISIBLE; break;
        case display::ShowState::Normal: window->style = (window->style | WS_VISIBLE) & ~WS_MINIMIZE; break;
        case display::ShowState::Minimized: window->style |= WS_VISIBLE | WS_MINIMIZE; break;
    }
    const bool visible = window->Visible();
    const bool minimized = window->Minimized();
    const LPARAM size = MAKELPARAM(static_cast<WORD>(window->bounds.right - window->bounds.left),
                                   static_cast<WORD>(window->bounds.bottom - window->bounds.top));
    if (tellDriver && (visible != wasVisible || minimized != wasMinimized)) Driver().SetShowState(IdOf(hwnd), state);
    // From here on procedures run, and may destroy the window.
    if (visible != wasVisible) SendMessageA(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
    if (minimized != wasMinimized) SendMessageA(hwnd, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED, size);
}

// ---- Device contexts --------------------------------------------------------------

HDC WindowSystem::OpenDC(HWND hwnd) {
    const std::uintptr_t value = NextHandleValue();
    m_dcs.emplace(value, hwnd);
    return reinterpret_cast<HDC>(value);
}

HWND WindowSystem::WindowOfDC(HDC dc) const {
    const auto it = m_dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    return it == m_dcs.end() ? nullptr : it->second;
}

bool WindowSystem::CloseDC(HDC dc) {
    return m_dcs.erase(reinterpret_cast<std::uintptr_t>(dc)) != 0;
}

// ---- Icons --------------------------------------------------------------------------

HICON WindowSystem::AddIcon(std::unique_ptr<Icon> icon) {
    const std::uintptr_t value = NextHandleValue();
    m_icons.emplace(value, std::move(icon));
    return reinterpret_cast<HICON>(value);
}

const Icon* WindowSystem::FindIcon(HICON icon) const {
    const auto it = m_icons.find(reinterpret_cast<std::uintptr_t>(icon));
    return it == m_icons.end() ? nullptr : it->second.get();
}

HICON WindowSystem::CachedIcon(HRSRC resource) const {
    const auto it = m_iconCache.find(resource);
    return it == m_iconCache.end() ? nullptr : it->second;
}

void WindowSystem::CacheIcon(HRSRC resource, HICON icon) {
    m_iconCache[resource] = icon;
}

// ---- The post queue -----------------------------------------------------------------

std::optional<MSG> WindowSystem::TakePosted(HWND hwnd, UINT filterMin, UINT filterMax, bool remove) {
    const bool anyMessage = filterMin == 0 && filterMax == 0;
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        const bool windowMatches = hwnd == nullptr || it->hwnd == hwnd || IsChild(hwnd, it->hwnd);
        const bool messageMatches = anyMessage || (it->message >= filterMin && it->message <= filterMax);
        if (windowMatches && messageMatches) {
            MSG msg = *it;
            if (remove) m_posted.erase(it);
            return msg;
        }
    }
    return std::nullopt;
}

bool WindowSystem::IsChild(HWND ancestor, HWND hwnd) {
    for (Window* window = Find(hwnd); window != nullptr && window->parent != nullptr; window = Find(window->parent)) {
        if (window->parent == ancestor) return true;
    }
    return false;
}

void WindowSystem::PostQuit(int exitCode) {
    m_quit = exitCode;
}

// ---- Input from the driver ------------------------------------------------------------

void WindowSystem::OnCloseRequested(display::WindowId window) {
    SendMessageA(HandleOf(window), WM_CLOSE, 0, 0);
}

void WindowSystem::OnKeyDown(display::WindowId window, display::Key key) {
    HWND target = HandleOf(window);
    // The dialog manager's keyboard interface: Escape and Enter (the only
    // keys a driver reports) pressed anywhere in a dialog are the dialog's.
    if (HWND dialog = DialogOf(target)) target = dialog;
    SendMessageA(target, WM_KEYDOWN, VirtualKeyOf(key), 0);
}

void WindowSystem::OnDoubleClick(display::WindowId window, int x, int y) {
    SendMessageA(HandleOf(window), WM_LBUTTONDBLCLK, MK_LBUTTON,
                 MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

void WindowSystem::OnShowStateChanged(display::WindowId window, display::ShowState state) {
    ChangeShowState(HandleOf(window), state, false);
}

void WindowSystem::OnPaint(display::WindowId window) {
    SendMessageA(HandleOf(window), WM_PAINT, 0, 0);
}

// ---- Helpers ------------------------------------------------------------------------

int CopyText(std::string_view text, char* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    std::size_t count = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    if (count < text.size()) {
        // Back up to the start of the UTF-8 sequence that does not fit.
        while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80) --count;
    }
    std::copy_n(text.data(), count, buffer);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

int MulDivRound(int value, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    const std::int64_t half = std::abs(static_cast<std::int64_t>(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::abs(product) + half) / std::abs(static_cast<std::int64_t>(denominator));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace win32

// ---- The binding --------------------------------------------------------------------

void SetDisplayDriver(std::unique_ptr<display::Driver> driver) {
    win32::WindowSystem::Instance().InstallDriver(std::move(driver));
}

display::Driver& GetDisplayDriver() {
    return win32::WindowSystem::Instance().Driver();
}
