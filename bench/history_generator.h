// Builds a home directory holding a large, realistic browser history, one
// store per browser of the history's kind, each in the schema its browser
// writes: Firefox (profiles.ini + places.sqlite), Chromium (Default/History),
// GNOME Web (ephy-history.db), Falkon (profiles/default/browsedata.db) and
// qutebrowser (history.sqlite).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Changes whenever the generator writes different content, so that a cached
// history made by an older generator is made again.
inline constexpr int kGeneratorVersion = 3;

enum class Browser { Firefox, Chromium, GnomeWeb, Falkon, Qutebrowser };

std::string_view NameOf(Browser browser);

// Where the browser's store lies under `home`, with XDG_CONFIG_HOME at
// home/.config and XDG_DATA_HOME at home/.local/share.
std::filesystem::path StorePath(const std::filesystem::path& home, Browser browser);

// A kind of history: which browsers hold it, in the order Velmora lists
// their stores; the entries are shared out evenly among them.
struct HistoryKind {
    std::string_view name;         // as given on the command line
    std::string_view description;  // for the tables
    std::span<const Browser> browsers;
    // Firefox's places in the order of their last visit (ids rising with
    // it), not of their first.
    bool timeOrdered = false;
};

// Firefox only (also with its places in time order), Chromium only, half
// Firefox and half Chromium, and five browsers of different kinds.
std::span<const HistoryKind> HistoryKinds();
const HistoryKind* FindHistoryKind(std::string_view name);

struct StoreCounts {
    std::int64_t visible = 0;         // rows a history view lists
    std::int64_t hidden = 0;          // rows the browser hides from its history view
    std::int64_t neverVisited = 0;    // rows without a visit
    std::int64_t emptyTitles = 0;     // among the visible rows
    std::int64_t nonAsciiTitles = 0;  // among the visible rows
    StoreCounts& operator+=(const StoreCounts& other);
};

struct GeneratedStore {
    Browser browser;
    std::filesystem::path path;
    StoreCounts counts;
};

struct GeneratedHistory {
    std::vector<GeneratedStore> stores;
    StoreCounts Total() const;
};

// Writes `visibleEntries` visible history entries under `home`, shared out
// among the kind's browsers (the first ones take the remainder), each store
// on a thread of its own. Besides them about 2% hidden and 1% never-visited
// rows, where a browser has such rows, which a history view must not list.
// The content depends only on the kind, the count and the seed. `home` must
// not hold a previous history.
GeneratedHistory GenerateHistory(const std::filesystem::path& home, const HistoryKind& kind,
                                 std::int64_t visibleEntries, std::uint64_t seed = 1);

// Changes whenever a captured schema the generator writes changes.
std::string SchemasFingerprint();

}  // namespace bench
