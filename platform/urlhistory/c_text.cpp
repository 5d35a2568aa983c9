#include "c_text.h"

#include <limits>

namespace urlhistory {

namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<std::string_view> CLines::Next(std::size_t bufferSize) {
    if (m_pos >= m_bytes.size()) return std::nullopt;
    std::string_view piece = m_bytes.substr(m_pos, bufferSize - 1);
    if (const std::size_t end = piece.find('\n'); end != std::string_view::npos) piece = piece.substr(0, end + 1);
    m_pos += piece.size();
    return piece;
}

std::int64_t CLongOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kMost = std::numeric_limits<long>::max();
    std::int64_t magnitude = 0;
    bool clamped = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (magnitude > (kMost - digit) / 10) clamped = true;
        if (!clamped) magnitude = magnitude * 10 + digit;
    }
    if (clamped) return negative ? std::numeric_limits<long>::min() : kMost;
    return negative ? -magnitude : magnitude;
}

}  // namespace urlhistory
