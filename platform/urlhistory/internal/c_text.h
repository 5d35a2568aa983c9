// Text as the C library reads it, for the text files whose browsers read
// them so (ELinks, NetSurf): what a file means is what the browser makes of
// it. Lines as fgets hands them out, numbers as atol and atoi read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace urlhistory {

// The lines of bytes in memory, as fgets reads them through a buffer.
class CLines {
public:
    explicit CLines(std::string_view bytes) : m_bytes(bytes) {}

    // Up to bufferSize - 1 bytes (bufferSize > 1), ending early after a
    // line's end; nothing at the end of the bytes.
    std::optional<std::string_view> Next(std::size_t bufferSize);

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// A piece of text as a C string: up to its first NUL.
inline std::string_view AsCString(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// The value glibc's atol (strtol) gives the text: leading white space, a
// sign, the digits up to the first other byte, clamped to a long.
std::int64_t CLongOf(std::string_view text);

// atoi's: the same, then truncated to an int.
inline std::int32_t CIntOf(std::string_view text) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(CLongOf(text)));
}

}  // namespace urlhistory
