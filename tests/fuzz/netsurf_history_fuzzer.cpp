// NetSurf's URL file, as any bytes in the file. The parser has the bytes in
// memory and needs no other file, so any file it opened fails the run.
#include "file_opens_refused.h"
#include "netsurf_history.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<urlhistory::MemoryRecord> entries;
    std::string error;
    const fuzz::FileOpensRefused noFileOpened;
    urlhistory::ParseNetsurfHistory(std::string_view(reinterpret_cast<const char*>(data), size), entries, error);
    return 0;
}
