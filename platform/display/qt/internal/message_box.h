// Message boxes: modal Qt message boxes for the window system's MessageBox.
#pragma once

#include "display_driver.h"

class QWidget;

namespace display::qt {

// Shows the box over `owner` (or on its own), waits for the answer and returns
// the ID* value of the button pressed.
int ShowMessageBox(QWidget* owner, const MessageBoxRequest& request);

}  // namespace display::qt
