#include "event_reporter.h"

#include "program_name.h"

#include <cstdio>
#include <exception>

namespace display::qt {

void ReportEscapedException(const char* where) noexcept {
    try {
        throw;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: exception in %s: %s\n", base::ProgramName().c_str(), where, error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: exception in %s\n", base::ProgramName().c_str(), where);
    }
}

}  // namespace display::qt
