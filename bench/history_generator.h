// Builds a home directory holding a large, realistic browser history: a
// Firefox profile (profiles.ini + places.sqlite) and a Chromium profile
// (Default/History), each in the schema its browser writes.
#pragma once

#include <cstdint>
#include <filesystem>

namespace bench {

// Changes whenever the generator writes different content, so that a cached
// history made by an older generator is made again.
inline constexpr int kGeneratorVersion = 1;

struct GeneratedHistory {
    std::filesystem::path firefoxPlaces;   // HOME/.mozilla/firefox/<profile>/places.sqlite
    std::filesystem::path chromiumHistory; // HOME/.config/chromium/Default/History
    std::int64_t firefoxVisible = 0;       // rows a history view lists
    std::int64_t chromiumVisible = 0;
    std::int64_t hidden = 0;               // hidden rows, both browsers
    std::int64_t neverVisited = 0;         // rows without a visit, both browsers
    std::int64_t emptyTitles = 0;          // among the visible rows
    std::int64_t nonAsciiTitles = 0;       // among the visible rows
};

// Writes `visibleEntries` visible history entries under `home` (half in each
// browser; Firefox takes the odd one), plus about 2% hidden and 1% never-
// visited rows that a history view must not list. The content depends only on
// the count and the seed. `home` must not hold a previous history.
GeneratedHistory GenerateHistory(const std::filesystem::path& home, std::int64_t visibleEntries,
                                 std::uint64_t seed = 1);

}  // namespace bench
