// ELinks's global history file, globhist: text, one line per entry,
// "title TAB url TAB seconds since 1970", the oldest first, as ELinks writes
// it on saving (it replaces the file whole).
#pragma once

#include "memory_store.h"
#include "store_reader.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace urlhistory {

// The entries of a globhist file as ELinks reads them at its start, which
// its history manager then lists, in file order (the id of each is its
// place among the entries kept). ELinks reads the file in pieces of at most
// 3071 bytes, each up to and with a line's end (fgets's): a piece is an entry when it
// holds two TABs and then the line's end, before any NUL byte; others are
// passed over. A URL given again replaces its earlier entry. The time is
// read as the C library's atol reads it; the title has its control bytes
// made spaces, the title and URL their spaces at either end removed, and a
// URL with a control byte is no entry. Never fails: a file of no entries is
// an empty history.
std::vector<MemoryRecord> ParseElinksHistory(std::string_view bytes);

// Reads the file at path, whole (ELinks replaces it whole when it saves, so
// what is read is never a torn mix), and opens a cursor over its entries by
// time of last visit, then file order.
std::unique_ptr<StoreCursor> OpenElinksHistory(const std::string& path, OpenOutcome& outcome, std::string& error);

}  // namespace urlhistory
