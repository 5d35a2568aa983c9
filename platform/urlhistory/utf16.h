// UTF-8 text from the databases as UTF-16 strings in task memory.
#pragma once

#include "wintypes.h"

#include <cstddef>

namespace urlhistory {

// Converts size bytes of UTF-8 into a NUL-terminated UTF-16 string allocated
// with CoTaskMemAlloc, in one pass and with no intermediate copy. Each
// ill-formed sequence becomes U+FFFD. text may be null when size is 0.
// Returns nullptr only when the allocation fails.
LPWSTR CoTaskMemUtf16FromUtf8(const char* text, std::size_t size);

}  // namespace urlhistory
