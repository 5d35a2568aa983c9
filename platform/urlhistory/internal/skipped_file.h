// The one line on stderr for a history file that is passed over.
#pragma once

#include <cstddef>
#include <string_view>

namespace urlhistory {

// "<program>: skipped history file <path>: <reason>". The line goes out in one
// write, so that it is not interleaved with other output, and takes no
// memory: it is also said where memory has run out.
void ReportSkippedFile(std::string_view path, std::string_view reason) noexcept;
// The same for a file that stopped being read part-way:
// "...<path>: stopped reading: <reason>".
void ReportStoppedReading(std::string_view path, std::string_view reason) noexcept;
// When no store of any browser was found: "<program>: no browser history
// found (looked for <browsers> browsers' stores; see <program>(1), FILES)",
// so that an empty list says why and where to read more.
void ReportNoHistoryFound(std::size_t browsers) noexcept;

}  // namespace urlhistory
