// The dialog manager: dialogs built from templates, the modal loop, the
// default dialog procedure, and message boxes.
#include "display_values.h"
#include "window_system.h"

#include <algorithm>
#include <cstring>

using win32::Window;
using win32::WindowSystem;

namespace {

WindowSystem& System() {
    return WindowSystem::Instance();
}

// The face and size a template without DS_SETFONT is laid out with.
constexpr const char* kDefaultDialogFace = "MS Shell Dlg";
constexpr int kDefaultDialogPointSize = 8;

display::FontUnits DefaultFontUnits() {
    return System().Driver().DialogFontUnits(kDefaultDialogFace, kDefaultDialogPointSize);
}

struct TemplateFont {
    const char* face;
    int pointSize;
};

// The template's own font with DS_SETFONT, else the default dialog font.
TemplateFont FontOf(const DIALOG_TEMPLATE& dialogTemplate) {
    if ((dialogTemplate.style & DS_SETFONT) == 0 || dialogTemplate.typeface == nullptr)
        return {kDefaultDialogFace, kDefaultDialogPointSize};
    return {dialogTemplate.typeface, dialogTemplate.pointsize};
}

// Dialog units to pixels: a horizontal unit is a quarter of the font's
// average character width, a vertical one an eighth of its height. Each of
// x, y, cx and cy is converted by itself, rounded to the nearest pixel.
RECT ToPixels(const display::FontUnits& units, int x, int y, int cx, int cy) {
    const int left = win32::MulDivRound(x, units.cx, 4);
    const int top = win32::MulDivRound(y, units.cy, 8);
    return {left, top, left + win32::MulDivRound(cx, units.cx, 4), top + win32::MulDivRound(cy, units.cy, 8)};
}

void SendCommand(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Creates the dialog window, hidden, and its controls in template order; null
// when the dialog or any control cannot be created.
HWND CreateFromTemplate(HINSTANCE instance, const DIALOG_TEMPLATE& dialogTemplate, HWND owner, DLGPROC dialogProc) {
    const TemplateFont font = FontOf(dialogTemplate);
    const display::FontUnits units = System().Driver().DialogFontUnits(font.face, font.pointSize);
    RECT bounds = ToPixels(units, dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner != nullptr) GetWindowRect(owner, &area);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    if ((dialogTemplate.style & DS_CENTER) != 0) {
        bounds.left = area.left + (area.right - area.left - width) / 2;
        bounds.top = area.top + (area.bottom - area.top - height) / 2;
    } else {
        bounds.left += area.left;
        bounds.top += area.top;
    }

    const LPCSTR className = dialogTemplate.windowClass != nullptr ? dialogTemplate.windowClass : WC_DIALOG;
    // The dialog is drawn in the font it was laid out with, and its controls too.
    win32::SetFontOfNextTopLevel(font.face, font.pointSize);
    const HWND dialog = CreateWindowExA(
        dialogTemplate.exStyle, className, dialogTemplate.title != nullptr ? dialogTemplate.title : "",
        dialogTemplate.style & ~WS_VISIBLE, bounds.left, bounds.top, width, height, owner, nullptr, instance, nullptr);
    Window* window = System().Find(dialog);
    if (window == nullptr) return nullptr;
    if (!window->dialog) window->dialog = std::make_unique<win32::DialogState>();
    window->dialog->units = units;
    if (window->extra.size() < static_cast<std::size_t>(DLGWINDOWEXTRA)) window->extra.resize(DLGWINDOWEXTRA);
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(dialogProc));

    for (WORD i = 0; i < dialogTemplate.cItems; ++i) {
        const DIALOG_ITEM_TEMPLATE& item = dialogTemplate.items[i];
        const RECT r = ToPixels(units, item.x, item.y, item.cx, item.cy);
        const HWND control = CreateWindowExA(item.exStyle, item.windowClass, item.title != nullptr ? item.title : "",
                                             item.style | WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                             dialog, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id)),
                                             instance, const_cast<void*>(item.creationData));
        if (control == nullptr) {
            DestroyWindow(dialog);
            return nullptr;
        }
    }
    return IsWindow(dialog) ? dialog : nullptr;
}

bool Ended(HWND dialog) {
    const Window* window = System().Find(dialog);
    return window == nullptr || window->dialog->ended;
}

// Delivers posted messages and the display's input until the dialog ends
// (or a WM_QUIT is pending, which is left for the outer loop).
void RunModalLoop(HWND dialog) {
    while (!Ended(dialog) && !System().QuitCode()) {
        if (auto msg = System().TakePosted(nullptr, 0, 0)) {
            DispatchMessageA(&*msg);
            continue;
        }
        System().Driver().ProcessEvents(true);
    }
}

}  // namespace

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc, LPARAM initParam) {
    const HRSRC resource = FindResourceA(instance, templateName, RT_DIALOG);
    if (resource == nullptr) return -1;
    const auto* dialogTemplate = static_cast<const DIALOG_TEMPLATE*>(LockResource(LoadResource(instance, resource)));
    return DialogBoxIndirectParamA(instance, dialogTemplate, parent, dialogProc, initParam);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DIALOG_TEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam) {
    if (dialogTemplate == nullptr) return -1;
    if (parent != nullptr && !IsWindow(parent)) return -1;
    const HWND dialog = CreateFromTemplate(instance, *dialogTemplate, parent, dialogProc);
    if (dialog == nullptr) return -1;

    // The owner takes no input while its modal dialog runs.
    const bool disableOwner = parent != nullptr && IsWindowEnabled(parent);
    if (disableOwner) EnableWindow(parent, FALSE);

    HWND firstControl = nullptr;
    if (const Window* window = System().Find(dialog); window != nullptr && !window->children.empty()) {
        firstControl = window->children.front();
    }
    SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstControl), initParam);
    if (!Ended(dialog) && !IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);

    RunModalLoop(dialog);

    INT_PTR result = 0;
    if (const Window* window = System().Find(dialog); window != nullptr && window->dialog->ended) {
        result = window->dialog->result;
    }
    if (disableOwner) EnableWindow(parent, TRUE);
    DestroyWindow(dialog);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    Window* window = System().Find(dialog);
    if (window == nullptr || !window->dialog) return FALSE;
    window->dialog->ended = true;
    window->dialog->result = result;
    return TRUE;
}

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (System().Find(dialog) == nullptr) return 0;
    if (const auto dialogProc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC))) {
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        const INT_PTR handled = dialogProc(dialog, message, wParam, lParam);
        if (System().Find(dialog) == nullptr) return 0;
        if (handled) {
            // These answer in the procedure's return value; every other
            // message's result is the one the procedure left in DWLP_MSGRESULT.
            if (message == WM_INITDIALOG || message == WM_QUERYDRAGICON) return handled;
            return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
        }
    }

    switch (message) {
        case WM_INITDIALOG: return FALSE;

        case WM_CLOSE:
            // The close button cancels the dialog, as its Cancel button would.
            SendCommand(dialog, IDCANCEL);
            return 0;

        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) {
                SendCommand(dialog, IDCANCEL);
                return 0;
            }
            if (wParam == VK_RETURN) {
                // Enter presses the dialog's OK button; a dialog without an
                // enabled control IDOK has nothing to press, and Enter does
                // nothing at all (it neither ends nor reaches the dialog).
                const HWND ok = GetDlgItem(dialog, IDOK);
                if (ok != nullptr && IsWindowEnabled(ok)) SendCommand(dialog, IDOK);
                return 0;
            }
            break;

        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if ((id == IDOK || id == IDCANCEL) && HIWORD(wParam) == BN_CLICKED) {
                EndDialog(dialog, id);
                return 0;
            }
            break;
        }
        default: break;
    }
    return DefWindowProcA(dialog, message, wParam, lParam);
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    const Window* window = System().Find(dialog);
    if (window == nullptr || !window->dialog || rect == nullptr) return FALSE;
    const display::FontUnits& units = window->dialog->units;
    *rect = {win32::MulDivRound(rect->left, units.cx, 4), win32::MulDivRound(rect->top, units.cy, 8),
             win32::MulDivRound(rect->right, units.cx, 4), win32::MulDivRound(rect->bottom, units.cy, 8)};
    return TRUE;
}

LONG GetDialogBaseUnits() {
    const display::FontUnits units = DefaultFontUnits();
    return MAKELONG(static_cast<WORD>(units.cx), static_cast<WORD>(units.cy));
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    display::MessageBoxRequest request;
    request.owner = win32::IdOf(IsWindow(owner) ? owner : nullptr);
    request.text = text != nullptr ? text : "";
    request.caption = caption != nullptr ? caption : "Error";
    request.buttons = win32::MessageBoxButtonsOf(type);
    request.icon = win32::MessageBoxIconOf(type);
    request.defaultButton = win32::MessageBoxDefaultOf(type);
    return win32::MessageBoxResultOf(System().Driver().MessageBox(request));
}
