// The enumerator EnumUrls hands out: the merged records of one snapshot.
#pragma once

#include "history_snapshot.h"
#include "urlhist.h"

#include <memory>

namespace urlhistory {

// Creates an enumerator that owns snapshot (its copies go when the last
// reference is released) and returns it with one reference in *ppEnum.
HRESULT CreateStatUrlEnumerator(std::unique_ptr<HistorySnapshot> snapshot, IEnumSTATURL** ppEnum);

}  // namespace urlhistory
