#include "display_values.h"

namespace win32 {

display::MessageBoxButtons MessageBoxButtonsOf(UINT type) {
    using display::MessageBoxButtons;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return MessageBoxButtons::OkCancel;
        case MB_ABORTRETRYIGNORE: return MessageBoxButtons::AbortRetryIgnore;
        case MB_YESNOCANCEL: return MessageBoxButtons::YesNoCancel;
        case MB_YESNO: return MessageBoxButtons::YesNo;
        case MB_RETRYCANCEL: return MessageBoxButtons::RetryCancel;
        case MB_CANCELTRYCONTINUE: return MessageBoxButtons::CancelTryContinue;
        default:  // MB_OK
            return MessageBoxButtons::Ok;
    }
}

display::MessageBoxIcon MessageBoxIconOf(UINT type) {
    using display::MessageBoxIcon;
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR: return MessageBoxIcon::Error;
        case MB_ICONQUESTION: return MessageBoxIcon::Question;
        case MB_ICONWARNING: return MessageBoxIcon::Warning;
        case MB_ICONINFORMATION: return MessageBoxIcon::Information;
        default: return MessageBoxIcon::None;
    }
}

display::MessageBoxDefault MessageBoxDefaultOf(UINT type) {
    using display::MessageBoxDefault;
    switch (type & MB_DEFMASK) {
        case MB_DEFBUTTON1: return MessageBoxDefault::First;
        case MB_DEFBUTTON2: return MessageBoxDefault::Second;
        case MB_DEFBUTTON3: return MessageBoxDefault::Third;
        default:  // no box here has a fourth button
            return MessageBoxDefault::Unspecified;
    }
}

int MessageBoxResultOf(display::MessageBoxAnswer answer) {
    using display::MessageBoxAnswer;
    switch (answer) {
        case MessageBoxAnswer::Ok: return IDOK;
        case MessageBoxAnswer::Cancel: return IDCANCEL;
        case MessageBoxAnswer::Abort: return IDABORT;
        case MessageBoxAnswer::Retry: return IDRETRY;
        case MessageBoxAnswer::Ignore: return IDIGNORE;
        case MessageBoxAnswer::Yes: return IDYES;
        case MessageBoxAnswer::No: return IDNO;
        case MessageBoxAnswer::TryAgain: return IDTRYAGAIN;
        case MessageBoxAnswer::Continue: return IDCONTINUE;
    }
    return IDCANCEL;  // a value outside the enum: as if the box were cancelled
}

display::ColumnAlignment ColumnAlignmentOf(int format) {
    switch (format & LVCFMT_JUSTIFYMASK) {
        case LVCFMT_RIGHT: return display::ColumnAlignment::Right;
        case LVCFMT_CENTER: return display::ColumnAlignment::Center;
        default:  // LVCFMT_LEFT, and the undefined 3
            return display::ColumnAlignment::Left;
    }
}

UINT VirtualKeyOf(display::Key key) {
    switch (key) {
        case display::Key::Return: return VK_RETURN;
        case display::Key::Escape: return VK_ESCAPE;
    }
    return 0;  // a value outside the enum: no key
}

}  // namespace win32
