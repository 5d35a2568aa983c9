#include "utf16.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace urlhistory {

namespace {

constexpr WCHAR kReplacement = 0xFFFD;

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

}  // namespace

std::size_t Utf16FromUtf8(const char* text, std::size_t size, WCHAR* out) {
    // No sequence yields more UTF-16 units than it has bytes (a 4-byte
    // sequence makes a surrogate pair; U+FFFD replaces at least one byte), so
    // size units always suffice and the text is read only once.
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    WCHAR* w = out;
    while (i < size) {
        // Runs of plain ASCII (most of every URL) are widened sixteen bytes
        // at a time.
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (size - i >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            if (_mm_movemask_epi8(chunk) != 0) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(chunk, zero));
            i += 16;
            w += 16;
        }
#endif
        while (i < size && in[i] < 0x80) *w++ = in[i++];
        if (i == size) break;

        const unsigned char lead = in[i];
        // The length of the sequence and the allowed range of its second
        // byte, which excludes overlong forms, surrogates and values above
        // U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        std::uint32_t cp = 0;
        if (InRange(lead, 0xC2, 0xDF)) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if (InRange(lead, 0xE0, 0xEF)) {
            length = 3;
            cp = lead & 0x0Fu;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (InRange(lead, 0xF0, 0xF4)) {
            length = 4;
            cp = lead & 0x07u;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // Consume the longest well-formed prefix; if it is not a whole
        // sequence it is replaced by one U+FFFD.
        std::size_t taken = 1;
        if (length != 0) {
            while (taken < length && i + taken < size) {
                const unsigned char next = in[i + taken];
                const bool fits = taken == 1 ? InRange(next, low, high) : InRange(next, 0x80, 0xBF);
                if (!fits) break;
                cp = (cp << 6) | (next & 0x3Fu);
                ++taken;
            }
        }
        i += taken;
        if (length == 0 || taken < length) {
            *w++ = kReplacement;
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            *w++ = static_cast<WCHAR>(0xD800 + (cp >> 10));
            *w++ = static_cast<WCHAR>(0xDC00 + (cp & 0x3FF));
        } else {
            *w++ = static_cast<WCHAR>(cp);
        }
    }
    return static_cast<std::size_t>(w - out);
}

}  // namespace urlhistory
