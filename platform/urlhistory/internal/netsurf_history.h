// NetSurf's URL file, URLs: text, written whole at a clean exit. Its
// version (106 or 107) on the first line, then a block per host: the host
// (in 107 followed by its HSTS fields), the number of its URLs and, per
// URL, eight lines: scheme, port (empty for the scheme's own), path and
// query, visits, last visit (seconds since 1970), content type, an empty
// line and the title.
#pragma once

#include "memory_store.h"
#include "store_reader.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace urlhistory {

// The URLs of a URL file that NetSurf's global history lists, as NetSurf
// reads the file at its start: line by line through buffers of its sizes
// (a longer line runs on into the next field), each field without its last
// byte. A host's URLs make a tree of path segments, one node per segment,
// scheme and port: only its leaves are listed (a path that another extends,
// /docs beside /docs/x.html, is not), each with the data of the last entry
// that reached it; an entry neither visited nor ever seen (0 visits, time
// 0: a hotlist entry) is not listed. The records come in NetSurf's order:
// the hosts as the file gives them, a host's leaves by segment. Returns
// false, with the reason in error, for a file of another version.
bool ParseNetsurfHistory(std::string_view bytes, std::vector<MemoryRecord>& entries, std::string& error);

// Reads the file at path, whole (NetSurf replaces it whole when it saves),
// and opens a cursor over its entries by time of last visit, then the order
// NetSurf walks them in.
std::unique_ptr<StoreCursor> OpenNetsurfHistory(const std::string& path, OpenOutcome& outcome, std::string& error);

}  // namespace urlhistory
