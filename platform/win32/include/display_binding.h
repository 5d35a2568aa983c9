// How the window system reaches its display driver. The process entry installs
// the driver it creates; tests and tools may install their own.
#pragma once

#include "display_driver.h"

#include <memory>

// Installs `driver` as the one display driver. Windows that still exist are
// destroyed first (with the driver they were created on) and the post queue is
// emptied, so a test can start each case from a clean window system. Not to
// be called from inside the driver's own ProcessEvents (an idle step, a
// window procedure run by its input): that would free the running driver.
void SetDisplayDriver(std::unique_ptr<display::Driver> driver);

// The installed driver; when none was installed, the window system creates
// one with display::CreateDriver() on this first need.
display::Driver& GetDisplayDriver();
