/*
 * Builds one line in a fixed buffer on the stack and sends it to stderr with control characters,
 * backslashes and invalid UTF-8 made visible. WriteStderrLine hands the program's name and each
 * piece to PutEscaped, which asks Utf8SequenceLength how many bytes belong together and puts them,
 * raw or escaped, into a LineBuffer. The buffer has no destructor that writes, so the closing
 * Flush is what sends the last bytes.
 */
#include "stderr_line.h"

#include "program_name.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace base {
namespace {

// Collects a line's bytes and writes them out when full and at the end.
class LineBuffer {
public:
    void Put(char c) noexcept {
        // Emptying first keeps the index in range: with 4096 bytes held, the next byte triggers a
        // write and lands at index 0.
        if (m_size == sizeof m_bytes) Flush();
        m_bytes[m_size++] = c;
    }
    void Put(std::string_view text) noexcept {
        for (const char c : text) Put(c);
    }
    void PutEscapedByte(unsigned char byte) noexcept {
        static constexpr char kHex[] = "0123456789abcdef";
        Put('\\');
        Put('x');
        Put(kHex[byte >> 4]);
        Put(kHex[byte & 0xF]);
    }
    void Flush() noexcept {
        std::size_t done = 0;
        // write may take only part of the bytes, so the loop resumes at done. After any failure
        // but EINTR the rest is dropped, and m_size still returns to 0 so that Put has room.
        while (done < m_size) {
            const ssize_t written = write(STDERR_FILENO, m_bytes + done, m_size - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;  // nowhere to report that stderr is gone
            done += static_cast<std::size_t>(written);
        }
        m_size = 0;
    }

private:
    char m_bytes[4096];
    std::size_t m_size = 0;
};

// The length of the valid UTF-8 sequence at the start of text (shortest
// form, no surrogate, at most U+10FFFF), or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so text must not be empty; PutEscaped's loop condition sees
    // to that.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only begin overlong forms, so they end in the 0 case, as do stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length: E0 80 AF decodes to 0x2F, below the 0x800 a three-byte form needs, and is
    // refused.
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void PutEscaped(LineBuffer& line, std::string_view text) noexcept {
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text[0]);
        const std::size_t length = Utf8SequenceLength(text);
        // U+0080..U+009F, the C1 controls, are 0xC2 0x80..0x9F.
        const bool control =
            lead < 0x20 || lead == 0x7F || (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0);
        if (length == 0 || control) {
            // An invalid sequence gives up one byte only, so decoding resumes at the next: C3 41
            // becomes \xc3 and then A.
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i)
                line.PutEscapedByte(static_cast<unsigned char>(text[i]));
            text.remove_prefix(length == 0 ? 1 : length);
        } else if (lead == '\\') {
            // Doubled, so that a piece containing the literal text \x1b cannot be mistaken for an
            // escaped byte.
            line.Put("\\\\");
            text.remove_prefix(1);
        } else {
            line.Put(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
}

}  // namespace

void WriteStderrLine(std::initializer_list<std::string_view> pieces) noexcept {
    const int savedErrno = errno;
    LineBuffer line;
    PutEscaped(line, ProgramName());
    line.Put(": ");
    for (const std::string_view piece : pieces) PutEscaped(line, piece);
    // The only raw newline: one inside a piece comes out as \x0a.
    line.Put('\n');
    line.Flush();
    errno = savedErrno;
}

}  // namespace base
