// The window system's values in the display contract's terms, and back: the
// one place that knows both. Where the window system calls the driver it
// translates here, so that no driver needs an MB_*, ID*, LVCFMT_* or VK_*.
#pragma once

#include "commctrl.h"
#include "display_driver.h"
#include "windows.h"

namespace win32 {

// The parts of a message box's type (MB_*). A value the window system does not
// define falls back: buttons to OK, the icon to none, the default button to
// the driver's choice.
display::MessageBoxButtons MessageBoxButtonsOf(UINT type);
display::MessageBoxIcon MessageBoxIconOf(UINT type);
display::MessageBoxDefault MessageBoxDefaultOf(UINT type);

// The ID* value MessageBox returns for the button pressed.
int MessageBoxResultOf(display::MessageBoxAnswer answer);

// A list view column's alignment from its format (LVCFMT_*); the format's
// other bits do not move the text.
display::ColumnAlignment ColumnAlignmentOf(int format);

// The virtual key (VK_*) a key press is reported with.
UINT VirtualKeyOf(display::Key key);

}  // namespace win32
