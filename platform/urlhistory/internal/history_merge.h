// The merge of the stores' record streams into one, in ascending order of
// last visit. It looks at one record per store at a time; the stores'
// threads keep at most a few blocks of records ahead of it, never a copy of
// the history.
#pragma once

#include "store_stream.h"

#include <cstddef>
#include <vector>

namespace urlhistory {

class HistoryMerge {
public:
    // streams in tie-break order: of two records visited at the same time,
    // the one from the earlier stream comes first. The streams stay owned by
    // the caller and must outlive the merge.
    explicit HistoryMerge(std::vector<StoreStream*> streams);

    bool AtEnd() const { return m_heap.empty(); }
    // The next record; only when !AtEnd().
    DecodedRecord Front() const { return m_streams[m_heap.front()]->Record(); }
    // Moves past Front(). A store that fails to read on is dropped, with its
    // line on stderr; the others go on.
    void Advance();
    // Back to the first record of every store.
    void Restart();
    // Neither takes memory, so neither can fail half-way.

private:
    bool Later(std::size_t a, std::size_t b) const;
    void Rebuild();

    std::vector<StoreStream*> m_streams;
    std::vector<std::size_t> m_heap;  // indices of the streams that have a record; earliest on top
};

}  // namespace urlhistory
