// What the frame probe does to the program's main dialog, through the window
// system and the framework (kept apart from the Qt code that calls it).
#pragma once

#include <cstdint>

namespace bench {

// Sends the main dialog the list's double-click notification (WM_NOTIFY,
// NM_DBLCLK), which saves the list to history.txt. False without a dialog.
bool NotifyListDoubleClick();
// The list's row count and the bytes of all its cell texts.
int ListRowCount();
std::int64_t ListTextBytes();
// Ends the main dialog as its close button would.
void CloseMainDialog();

}  // namespace bench
