// Konqueror's history file, konq_history: not a database but a Qt data
// stream (big-endian): a format version, the CRC-32 of the data, and the
// data, a stream of entries of URL, typed URL, title, visit count and the
// first and last visit, both in local time with no zone stored (UTC and
// offsets from UTC, which QDateTime may also hold, are read too). Konqueror
// 22.12 (Qt 5.15) and 25.04 (Qt 6.8) write the same bytes; the lengths are
// read by Qt 6.7's rule, which also takes 0xFFFFFFFE and a qint64.
#pragma once

#include "memory_store.h"
#include "store_reader.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace urlhistory {

// Decodes a whole konq_history file into its entries in file order (the id
// of each is its place in the file), with the last visit converted from the
// user's local time (TZ) to UTC. An entry without a valid last visit is left
// out. Returns false, with the reason in error, for a file of another
// version, with a wrong checksum, or damaged, which includes a time in a
// named time zone: nothing the file names is looked up or opened.
bool ParseKonquerorHistory(std::string_view bytes, std::vector<MemoryRecord>& entries, std::string& error);

// Reads the file at path and opens a cursor over its entries by time of last
// visit, then file order. The file is read once, whole: Konqueror replaces
// it whole when it saves, so what is read is never a torn mix.
std::unique_ptr<StoreCursor> OpenKonquerorHistory(const std::string& path, OpenOutcome& outcome, std::string& error);

}  // namespace urlhistory
