// Message boxes: modal Qt message boxes for the window system's MessageBox.
#pragma once

#include "display_driver.h"

class QWidget;

namespace display::qt {

// Shows the box over `owner` (or on its own), waits for the answer and returns
// the button pressed.
MessageBoxAnswer ShowMessageBox(QWidget* owner, const MessageBoxRequest& request);

}  // namespace display::qt
