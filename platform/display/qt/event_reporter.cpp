/*
 * Turns an exception caught elsewhere into a line on stderr.
 */
#include "event_reporter.h"

#include "stderr_line.h"

#include <exception>

namespace display::qt {

void ReportEscapedException(const char* where) noexcept {
    try {
        // Rethrows the caller's current exception to recover its type; with none, std::terminate
        // runs.
        throw;
    } catch (const std::exception& error) {
        base::WriteStderrLine({"exception in ", where, ": ", error.what()});
    } catch (...) {
        base::WriteStderrLine({"exception in ", where});
    }
}

}  // namespace display::qt
