// A file that crosses three lines of the layering at once, checked as if it
// were in history/: the layering test must refuse each include.
#include <sqlite3.h>
#include <unistd.h>

#include "internal/window_system.h"
