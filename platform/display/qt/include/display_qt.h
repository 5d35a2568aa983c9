// What code outside the Qt driver (tests, benchmarks) may rely on to reach the
// widgets that present the windows: a top-level window is a QWidget, a list
// view a QTableView over the list's rows, any other child a plain QWidget.
#pragma once

#include "display_driver.h"

class QWidget;

namespace display::qt {

// The widget presenting `window`, or nullptr when the driver has none for it.
QWidget* FindWidget(WindowId window);

}  // namespace display::qt
