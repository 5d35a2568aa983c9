#include "elinks_history.h"

#include "c_text.h"

#include <cstdint>
#include <unordered_map>

namespace urlhistory {

namespace {

// ELinks reads the file through a buffer of three times its longest string
// (1024).
constexpr std::size_t kLineBuffer = 3 * 1024;
// ELinks keeps 1024 entries by default, each line shorter than a piece: a
// file this large is no history it wrote.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

bool HasControlByte(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < ' ') return true;
    return false;
}

// The title as ELinks keeps it: control bytes (its own mark of a no-break
// space among them) become spaces, then spaces at either end go.
std::string CleanTitle(std::string_view title) {
    std::string clean(title);
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
    return std::string(TrimSpaces(clean));
}

}  // namespace

std::vector<MemoryRecord> ParseElinksHistory(std::string_view bytes) {
    std::vector<MemoryRecord> entries;
    std::vector<bool> replaced;                          // by a later line of the same URL
    std::unordered_map<std::string, std::size_t> byUrl;  // the place of each URL's entry
    CLines lines(bytes);
    while (const std::optional<std::string_view> piece = lines.Next(kLineBuffer)) {
        const std::string_view line = AsCString(*piece);
        const std::size_t titleEnd = line.find('\t');
        if (titleEnd == std::string_view::npos) continue;
        const std::size_t urlEnd = line.find('\t', titleEnd + 1);
        if (urlEnd == std::string_view::npos) continue;
        const std::size_t timeEnd = line.find('\n', urlEnd + 1);
        if (timeEnd == std::string_view::npos) continue;
        const std::string_view url = line.substr(titleEnd + 1, urlEnd - titleEnd - 1);

        // The earlier entry of the URL goes first, as it is written; the new
        // one is then kept only when its URL is clean, trimmed.
        if (const auto earlier = byUrl.find(std::string(url)); earlier != byUrl.end()) {
            replaced[earlier->second] = true;
            byUrl.erase(earlier);
        }
        if (HasControlByte(url)) continue;
        const std::string kept(TrimSpaces(url));
        const std::int64_t seconds = CLongOf(line.substr(urlEnd + 1, timeEnd - urlEnd - 1));
        byUrl[kept] = entries.size();
        entries.push_back({StoreTimeToFileTime(seconds, kMicrosPerSecond, kMicrosFrom1601To1970),
                           static_cast<std::int64_t>(entries.size()), kept, CleanTitle(line.substr(0, titleEnd))});
        replaced.push_back(false);
    }
    std::vector<MemoryRecord> kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (replaced[i]) continue;
        kept.push_back(std::move(entries[i]));
        kept.back().id = static_cast<std::int64_t>(kept.size() - 1);
    }
    return kept;
}

std::unique_ptr<StoreCursor> OpenElinksHistory(const std::string& path, OpenOutcome& outcome, std::string& error) {
    // Every file is some history to ELinks: its lines that are no entry are passed over.
    const auto parse = [](std::string_view bytes, std::vector<MemoryRecord>& records, std::string&) {
        records = ParseElinksHistory(bytes);
        return true;
    };
    return OpenHistoryFile(path, kMaxFileBytes, parse, outcome, error);
}

}  // namespace urlhistory
