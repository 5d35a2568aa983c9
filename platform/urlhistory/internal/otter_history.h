// Otter Browser's browsingHistory.json: a JSON array of its visits, each an
// object with the URL, the title and the time as ISO 8601 text, which Otter
// reads as UTC whatever offset the text gives.
#pragma once

#include "memory_store.h"
#include "store_reader.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace urlhistory {

// The rows of Otter's history: one per URL, at its latest visit with that
// visit's title (of visits at the same time, the later in the file). A
// visit without a valid time is none. Returns false, with the reason in
// error, for bytes that are no JSON array. Parsing a time may ask the C
// library for the local time zone (TZ), as Otter does.
bool ParseOtterHistory(std::string_view bytes, std::vector<MemoryRecord>& entries, std::string& error);

// Reads the file at path, whole (Otter replaces it whole when it saves), and
// opens a cursor over its rows by time of last visit, then file order.
std::unique_ptr<StoreCursor> OpenOtterHistory(const std::string& path, OpenOutcome& outcome, std::string& error);

}  // namespace urlhistory
