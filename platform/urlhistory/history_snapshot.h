// The user's history as it is at one moment: every store found, copied into
// a private folder and opened. Unreadable stores are reported and left out.
#pragma once

#include "snapshot.h"
#include "store_reader.h"
#include "store_roots.h"

#include <memory>
#include <vector>

namespace urlhistory {

class HistorySnapshot {
public:
    // Takes the snapshot. Returns nullptr when stores were found and none of
    // them could be read; a user without any store gets an empty snapshot.
    static std::unique_ptr<HistorySnapshot> Take(const UserDirs& dirs);

    // The open stores in tie-break order.
    std::vector<StoreCursor*> Cursors() const;

private:
    HistorySnapshot() = default;

    // Declared first, so the copies are removed after the stores are closed.
    PrivateTempDir m_folder;
    std::vector<std::unique_ptr<StoreCursor>> m_stores;
};

}  // namespace urlhistory
