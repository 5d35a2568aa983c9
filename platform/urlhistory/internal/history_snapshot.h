// The user's history as it is at one moment: every store found, copied into
// a private folder and opened, each on a thread of its own that goes on
// reading it. Unreadable stores are reported and left out.
#pragma once

#include "snapshot.h"
#include "store_roots.h"
#include "store_stream.h"

#include <memory>
#include <semaphore>
#include <vector>

namespace urlhistory {

class HistorySnapshot {
public:
    // Takes the snapshot: the stores are copied and opened in parallel, and
    // this returns once each is open or given up. Returns nullptr when stores
    // were found and none of them could be read; a user without any store
    // gets an empty snapshot.
    static std::unique_ptr<HistorySnapshot> Take(const UserDirs& dirs);

    // The open stores in tie-break order.
    std::vector<StoreStream*> Streams() const;

private:
    HistorySnapshot() = default;

    // Declared first, so the copies are removed and the slots go after the
    // stores' threads have stopped and closed them.
    PrivateTempDir m_folder;
    std::unique_ptr<std::counting_semaphore<>> m_openSlots;  // only when stores must take turns
    std::vector<std::unique_ptr<StoreStream>> m_stores;
};

}  // namespace urlhistory
