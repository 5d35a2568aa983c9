#include "event_reporter.h"

#include <cstdio>
#include <exception>

namespace display::qt {

void ReportEscapedException(const char* where) noexcept {
    try {
        throw;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora: exception in %s: %s\n", where, error.what());
    } catch (...) {
        std::fprintf(stderr, "velmora: exception in %s\n", where);
    }
}

}  // namespace display::qt
