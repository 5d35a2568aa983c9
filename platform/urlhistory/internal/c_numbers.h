// Numbers in text as the C library reads them, for the text files whose
// browsers read them so (ELinks, NetSurf): what a file means is what the
// browser makes of it.
#pragma once

#include <cstdint>
#include <string_view>

namespace urlhistory {

// The value glibc's atol (strtol) gives the text: leading white space, a
// sign, the digits up to the first other byte, clamped to a long.
std::int64_t CLongOf(std::string_view text);

// atoi's: the same, then truncated to an int.
inline std::int32_t CIntOf(std::string_view text) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(CLongOf(text)));
}

}  // namespace urlhistory
