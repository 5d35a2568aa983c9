#include "skipped_file.h"

#include "program_name.h"

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <charconv>

namespace urlhistory {

namespace {

void WriteLine(std::string_view path, std::string_view stopped, std::string_view reason) noexcept {
    const auto piece = [](std::string_view text) { return iovec{const_cast<char*>(text.data()), text.size()}; };
    const std::array<iovec, 7> line{piece(base::ProgramName()),
                                    piece(": skipped history file "),
                                    piece(path),
                                    piece(": "),
                                    piece(stopped),
                                    piece(reason),
                                    piece("\n")};
    const ssize_t written = writev(STDERR_FILENO, line.data(), static_cast<int>(line.size()));
    static_cast<void>(written);  // nowhere to report that stderr is gone
}

}  // namespace

void ReportSkippedFile(std::string_view path, std::string_view reason) noexcept {
    WriteLine(path, {}, reason);
}

void ReportStoppedReading(std::string_view path, std::string_view reason) noexcept {
    WriteLine(path, "stopped reading: ", reason);
}

void ReportNoHistoryFound(std::size_t browsers) noexcept {
    char count[24];
    const char* const end = std::to_chars(count, count + sizeof count, browsers).ptr;  // room for any count
    const auto piece = [](std::string_view text) { return iovec{const_cast<char*>(text.data()), text.size()}; };
    const std::string_view program = base::ProgramName();
    const std::array<iovec, 6> line{piece(program),
                                    piece(": no browser history found (looked for "),
                                    piece(std::string_view(count, static_cast<std::size_t>(end - count))),
                                    piece(" browsers' stores; see "),
                                    piece(program),
                                    piece("(1), FILES)\n")};
    const ssize_t written = writev(STDERR_FILENO, line.data(), static_cast<int>(line.size()));
    static_cast<void>(written);  // nowhere to report that stderr is gone
}

}  // namespace urlhistory
