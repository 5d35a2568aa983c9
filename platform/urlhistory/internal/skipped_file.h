// The one line on stderr for a history file that is passed over, or read
// only in part, and for a history that cannot be read at all.
#pragma once

#include <cstddef>
#include <string_view>

namespace urlhistory {

// "<program>: skipped history file <path>: <reason>", its control characters
// escaped (base::WriteStderrLine). The line goes out in one
// write, so that it is not interleaved with other output, and takes no
// memory: it is also said where memory has run out.
void ReportSkippedFile(std::string_view path, std::string_view reason) noexcept;
// For a file that stopped being read part-way, whose records read until
// then are delivered: "<program>: history file <path> read in part, its
// records up to here shown: <reason>".
void ReportStoppedReading(std::string_view path, std::string_view reason) noexcept;
// When no store of any browser was found: "<program>: no browser history
// found (looked for <browsers> browsers' stores; see <program>(1), FILES)",
// so that an empty list says why and where to read more.
void ReportNoHistoryFound(std::size_t browsers) noexcept;
// For a failure that leaves no history to deliver at all, which no store's
// line explains: "<program>: cannot read the history: <reason>".
void ReportHistoryUnreadable(std::string_view reason) noexcept;

}  // namespace urlhistory
