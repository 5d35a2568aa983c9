// ELinks's globhist, as any bytes in the file. The parser has the bytes in
// memory and needs no other file, so any file it opened fails the run.
#include "elinks_history.h"
#include "file_opens_refused.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FileOpensRefused noFileOpened;
    urlhistory::ParseElinksHistory(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
