#include "netsurf_history.h"

#include "c_text.h"

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

namespace urlhistory {

namespace {

constexpr int kOldestVersion = 106, kNewestVersion = 107;
// The sizes of the buffers NetSurf reads each kind of line into.
constexpr std::size_t kLineBuffer = 4096, kHostBuffer = 256, kSchemeBuffer = 64, kPortBuffer = 10;
// A URL file holds the URLs of the last weeks: a file this large is no
// history NetSurf wrote.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
// The latest second the C library can turn into a date (a year that fits
// an int); NetSurf reads a later one as no time.
constexpr std::int64_t kLatestSecond = 67'767'976'233'316'800;

// A field as NetSurf keeps it: the C string without its last byte, which
// it takes for the line's end.
std::string_view Field(std::string_view piece) {
    piece = AsCString(piece);
    if (!piece.empty()) piece.remove_suffix(1);
    return piece;
}

// The time as NetSurf reads it (strptime's %s, then back through the local
// date): digits from the first byte on; nothing when there are none or the
// date would be out of range.
std::optional<std::int64_t> SecondsOf(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t seconds = 0;
    for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        seconds = seconds * 10 + (text[i] - '0');
        if (seconds > kLatestSecond) return std::nullopt;
    }
    return seconds;
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A host's tree of path segments. A node stands for a segment under a
// scheme and port; those with the same segment are kept in the order they
// came, and the segments in byte order, as NetSurf orders them.
struct PathNode {
    std::string scheme;
    unsigned port = 0;
    std::map<std::string, std::vector<std::size_t>> children;  // by segment
    bool hasUrl = false;
    std::string url;
    std::uint32_t visits = 0;
    std::int64_t lastVisit = 0;
    std::string title;
};

class HostTrees {
public:
    std::size_t Host(std::string_view host) {
        const auto [place, added] = m_hostByName.emplace(AsciiLower(host), m_nodes.size());
        if (added) {
            m_hostRoots.push_back(m_nodes.size());
            m_nodes.emplace_back();
        }
        return place->second;
    }

    // The node of a path below the host's root, made as needed: one per
    // segment between slashes after the leading one.
    PathNode& Leaf(std::size_t root, std::string_view path, const std::string& scheme, unsigned port) {
        if (path.starts_with('/')) path.remove_prefix(1);
        std::size_t node = root;
        for (;;) {
            const std::size_t slash = path.find('/');
            node = Child(node, path.substr(0, slash), scheme, port);
            if (slash == std::string_view::npos) return m_nodes[node];
            path.remove_prefix(slash + 1);
        }
    }

    // The leaves of every host, hosts in the order they came, each host's
    // in the order of its segments.
    template <typename OnLeaf>
    void WalkLeaves(OnLeaf onLeaf) const {
        for (const std::size_t root : m_hostRoots) {
            std::vector<std::size_t> pending = {root};  // a stack: the next node on top
            while (!pending.empty()) {
                const PathNode& node = m_nodes[pending.back()];
                pending.pop_back();
                if (node.children.empty()) {
                    if (node.hasUrl) onLeaf(node);
                    continue;
                }
                for (auto segment = node.children.rbegin(); segment != node.children.rend(); ++segment)
                    pending.insert(pending.end(), segment->second.rbegin(), segment->second.rend());
            }
        }
    }

private:
    std::size_t Child(std::size_t parent, std::string_view segment, const std::string& scheme, unsigned port) {
        std::vector<std::size_t>& same = m_nodes[parent].children[std::string(segment)];
        for (const std::size_t child : same)
            if (m_nodes[child].scheme == scheme && m_nodes[child].port == port) return child;
        const std::size_t child = m_nodes.size();
        same.push_back(child);  // before the node is made: making it may move the nodes
        m_nodes.push_back({scheme, port, {}, false, {}, 0, 0, {}});
        return child;
    }

    std::vector<PathNode> m_nodes;
    std::vector<std::size_t> m_hostRoots;
    std::unordered_map<std::string, std::size_t> m_hostByName;
};

}  // namespace

bool ParseNetsurfHistory(std::string_view bytes, std::vector<MemoryRecord>& entries, std::string& error) {
    entries.clear();
    CLines lines(bytes);
    const std::optional<std::string_view> first = lines.Next(kLineBuffer);
    if (!first) return true;  // an empty file: no history
    const int version = CIntOf(AsCString(*first));
    if (version < kOldestVersion || version > kNewestVersion) {
        error = "NetSurf URL file of version " + std::to_string(version) + ", not " + std::to_string(kOldestVersion) +
                " or " + std::to_string(kNewestVersion);
        return false;
    }

    HostTrees trees;
    while (const std::optional<std::string_view> hostLine = lines.Next(kHostBuffer)) {
        std::string_view host = Field(*hostLine);
        if (host.empty()) {
            // A block of no host: its URLs' lines are passed over.
            const std::optional<std::string_view> count = lines.Next(kLineBuffer);
            if (!count) break;
            for (std::int64_t i = 0, n = std::int64_t{8} * CIntOf(AsCString(*count)); i < n; ++i)
                if (!lines.Next(kLineBuffer)) break;
            continue;
        }
        if (version >= 107) host = host.substr(0, host.find(' '));  // the HSTS fields follow
        const std::size_t root = trees.Host(host);
        const std::optional<std::string_view> count = lines.Next(kLineBuffer);
        if (!count) break;
        const int urls = CIntOf(AsCString(*count));
        for (int i = 0; i < urls; ++i) {
            const std::optional<std::string_view> schemeLine = lines.Next(kSchemeBuffer);
            if (!schemeLine) break;
            const std::optional<std::string_view> portLine = lines.Next(kPortBuffer);
            if (!portLine) break;
            const std::optional<std::string_view> pathLine = lines.Next(kLineBuffer);
            if (!pathLine) break;
            const std::string scheme = AsciiLower(Field(*schemeLine));
            const std::string_view portText = Field(*portLine);
            const auto port = static_cast<unsigned>(CIntOf(portText));
            // The path and query; a fragment is no part of the URL kept.
            std::string_view path = Field(*pathLine);
            path = path.substr(0, path.find('#'));
            if (path.empty()) path = "/";
            // File URLs of localhost have no host.
            const bool localFile = AsciiLower(host) == "localhost" && scheme == "file";
            PathNode& leaf = trees.Leaf(root, path, scheme, port);
            if (!leaf.hasUrl) {
                leaf.hasUrl = true;
                leaf.url = scheme + "://" + (localFile ? "" : AsciiLower(host)) +
                           (port != 0 ? ":" + std::string(portText) : "") + std::string(path);
            }
            const std::optional<std::string_view> visits = lines.Next(kLineBuffer);
            if (!visits) break;
            leaf.visits = static_cast<std::uint32_t>(CIntOf(AsCString(*visits)));
            const std::optional<std::string_view> lastVisit = lines.Next(kLineBuffer);
            if (!lastVisit) break;
            if (const std::optional<std::int64_t> seconds = SecondsOf(AsCString(*lastVisit))) leaf.lastVisit = *seconds;
            if (!lines.Next(kLineBuffer) || !lines.Next(kLineBuffer)) break;  // the content type, the empty line
            const std::optional<std::string_view> titleLine = lines.Next(kLineBuffer);
            if (!titleLine) break;
            if (const std::string_view title = Field(*titleLine); !title.empty()) leaf.title = title;
        }
    }

    trees.WalkLeaves([&](const PathNode& leaf) {
        const std::int64_t place = static_cast<std::int64_t>(entries.size());
        if (leaf.visits == 0 && leaf.lastVisit == 0) return;  // never visited, never seen
        entries.push_back({StoreTimeToFileTime(leaf.lastVisit, kMicrosPerSecond, kMicrosFrom1601To1970), place,
                           leaf.url, leaf.title});
    });
    return true;
}

std::unique_ptr<StoreCursor> OpenNetsurfHistory(const std::string& path, OpenOutcome& outcome, std::string& error) {
    return OpenHistoryFile(path, kMaxFileBytes, &ParseNetsurfHistory, outcome, error);
}

}  // namespace urlhistory
