#include "skipped_file.h"

#include "program_name.h"

#include <sys/uio.h>
#include <unistd.h>

#include <array>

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

}  // namespace urlhistory
