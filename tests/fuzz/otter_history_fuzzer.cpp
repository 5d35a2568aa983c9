// Otter Browser's browsingHistory.json, as any bytes in the file. The parser
// has the bytes in memory and needs no other file, so any file it opened
// fails the run.
#include "file_opens_refused.h"
#include "otter_history.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A time without an offset is read in the local zone: one zone, so that a
    // run repeats. The C library reads what it needs for it once, before any
    // input is parsed.
    static const bool zoneSet = setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1) == 0 && (tzset(), true);
    (void)zoneSet;
    std::vector<urlhistory::MemoryRecord> entries;
    std::string error;
    const fuzz::FileOpensRefused noFileOpened;
    urlhistory::ParseOtterHistory(std::string_view(reinterpret_cast<const char*>(data), size), entries, error);
    return 0;
}
