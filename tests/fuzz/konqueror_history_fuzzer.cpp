// Konqueror's konq_history, as any bytes in the file. The parser has the
// bytes in memory and needs no other file: any file it opened would be one
// the input named (a time zone's id taken for a path), so it fails the run.
#include "file_opens_refused.h"
#include "konqueror_history.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The times are local: one zone, so that a run repeats. The C library
    // reads what it needs for it once, before any input is parsed.
    static const bool zoneSet = setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1) == 0 && (tzset(), true);
    (void)zoneSet;
    std::vector<urlhistory::MemoryRecord> entries;
    std::string error;
    const fuzz::FileOpensRefused noFileOpened;
    urlhistory::ParseKonquerorHistory(std::string_view(reinterpret_cast<const char*>(data), size), entries, error);
    return 0;
}
