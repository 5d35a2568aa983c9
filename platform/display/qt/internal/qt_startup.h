// Starting Qt on the first need.
#pragma once

#include <memory>

class QApplication;

namespace display::qt {

// Creates the process's QApplication. Without a display to show windows on it
// prints one line on stderr and ends the process with status 1, where Qt
// itself would abort. The process locale is left as it was.
// Call only when no QApplication exists.
std::unique_ptr<QApplication> StartQt();

}  // namespace display::qt
