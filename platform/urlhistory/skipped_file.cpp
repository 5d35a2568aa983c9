#include "skipped_file.h"

#include "program_name.h"
#include "stderr_line.h"

#include <charconv>

namespace urlhistory {

void ReportSkippedFile(std::string_view path, std::string_view reason) noexcept {
    base::WriteStderrLine({"skipped history file ", path, ": ", reason});
}

void ReportStoppedReading(std::string_view path, std::string_view reason) noexcept {
    base::WriteStderrLine({"history file ", path, " read in part, its records up to here shown: ", reason});
}

void ReportHistoryUnreadable(std::string_view reason) noexcept {
    base::WriteStderrLine({"cannot read the history: ", reason});
}

void ReportNoHistoryFound(std::size_t browsers) noexcept {
    char count[24];
    const char* const end = std::to_chars(count, count + sizeof count, browsers).ptr;  // room for any count
    base::WriteStderrLine({"no browser history found (looked for ",
                           std::string_view(count, static_cast<std::size_t>(end - count)), " browsers' stores; see ",
                           base::ProgramName(), "(1), FILES)"});
}

}  // namespace urlhistory
