// A store's records held in memory: Konqueror's history file, which is read
// whole, and SQLite stores read whole so that their files can be closed
// while the merge goes on (when there are more stores than files may be
// open at once).
#pragma once

#include "store_reader.h"

#include <memory>
#include <string>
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

}  // namespace urlhistory
