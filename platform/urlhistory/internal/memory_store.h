// A store's records held in memory: the history files that are read whole
// (Konqueror's, ELinks's, NetSurf's, Otter Browser's), and SQLite stores
// read whole so that their files can be closed while the merge goes on
// (when there are more stores than files may be open at once).
#pragma once

#include "store_reader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace urlhistory {

struct MemoryRecord {
    ULONGLONG lastVisited = 0;  // FILETIME ticks
    std::int64_t id = 0;
    std::string url;    // UTF-8
    std::string title;  // UTF-8; empty for none
};

class MemoryStoreCursor final : public StoreCursor {
public:
    // records in any order: the cursor walks them by time of last visit,
    // then by id. errorAtEnd: why the store's records ended early, if they
    // did; it becomes Error() once the last record is passed.
    explicit MemoryStoreCursor(std::vector<MemoryRecord> records, std::string errorAtEnd = {});

    void Advance() override;
    void Rewind() override;

private:
    std::vector<MemoryRecord> m_records;  // in walking order
    std::string m_errorAtEnd;
    std::size_t m_next = 0;
};

// Every record from cursor's current one to its end, in memory.
std::unique_ptr<StoreCursor> ReadWhole(StoreCursor& cursor);

// Parses a history file's bytes into its records, or returns false with
// why the file is no history it can read.
using HistoryFileParser = bool (*)(std::string_view bytes, std::vector<MemoryRecord>& records, std::string& error);

// The cursor over the records of a history file that is read whole, from
// the file itself (at most maxBytes of it) and parsed in memory; nullptr,
// Rejected and why, when it cannot be read or parsed.
std::unique_ptr<StoreCursor> OpenHistoryFile(const std::string& path, std::size_t maxBytes, HistoryFileParser parse,
                                             OpenOutcome& outcome, std::string& error);

}  // namespace urlhistory
