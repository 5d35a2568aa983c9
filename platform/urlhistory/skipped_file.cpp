#include "skipped_file.h"

#include "program_name.h"

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <charconv>

namespace urlhistory {

namespace {

// "<program>: " and the pieces, as one line in one write.
template <std::size_t N>
void WriteLine(const std::array<std::string_view, N>& pieces) noexcept {
    const auto piece = [](std::string_view text) { return iovec{const_cast<char*>(text.data()), text.size()}; };
    std::array<iovec, N + 3> line{};
    line[0] = piece(base::ProgramName());
    line[1] = piece(": ");
    for (std::size_t i = 0; i < N; ++i) line[i + 2] = piece(pieces[i]);
    line[N + 2] = piece("\n");
    const ssize_t written = writev(STDERR_FILENO, line.data(), static_cast<int>(line.size()));
    static_cast<void>(written);  // nowhere to report that stderr is gone
}

}  // namespace

void ReportSkippedFile(std::string_view path, std::string_view reason) noexcept {
    WriteLine(std::array<std::string_view, 4>{"skipped history file ", path, ": ", reason});
}

void ReportStoppedReading(std::string_view path, std::string_view reason) noexcept {
    WriteLine(std::array<std::string_view, 4>{"history file ", path,
                                              " read in part, its records up to here shown: ", reason});
}

void ReportHistoryUnreadable(std::string_view reason) noexcept {
    WriteLine(std::array<std::string_view, 2>{"cannot read the history: ", reason});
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
