#include "history_generator.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {
namespace {

namespace fs = std::filesystem;

// ---- randomness --------------------------------------------------------------

// splitmix64: a bijection on 64-bit values, so Mix(i) differs for every i;
// the ids built from it are unique without a lookup.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next() { return Mix(m_state++); }
    // Uniform in [0, n).
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    bool Chance(double p) { return Unit() < p; }
    // A skewed choice of [0, n), about log-uniform: the first few sites get
    // a large share of the visits, as the sites a user returns to do.
    std::uint64_t Popular(std::uint64_t n) {
        return std::min<std::uint64_t>(n - 1, static_cast<std::uint64_t>(std::pow(static_cast<double>(n), Unit())) - 1);
    }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Below(N)];
    }

private:
    std::uint64_t m_state;
};

// ---- text ----------------------------------------------------------------------

constexpr auto kWords = std::to_array<std::string_view>({
    "home", "news", "world", "linux", "kernel", "release", "notes", "how", "to", "install", "debian", "package",
    "error", "fix", "build", "guide", "review", "best", "cheap", "flights", "weather", "forecast", "recipe",
    "chicken", "pasta", "easy", "quick", "video", "music", "live", "stream", "football", "results", "league",
    "table", "python", "rust", "cpp", "template", "compile", "time", "memory", "leak", "debugging", "tutorial",
    "for", "beginners", "the", "and", "of", "in", "new", "old", "free", "download", "manual", "documentation",
    "api", "reference", "class", "function", "string", "vector", "map", "thread", "async", "server", "client",
    "http", "request", "response", "header", "cookie", "session", "login", "account", "settings", "privacy",
    "policy", "terms", "shop", "cart", "order", "tracking", "delivery", "invoice", "bank", "transfer", "rates",
    "mortgage", "insurance", "travel", "hotel", "city", "map", "train", "timetable", "concert", "tickets",
    "movie", "trailer", "series", "season", "episode", "book", "author", "library", "science", "space",
    "climate", "energy", "solar", "electric", "car", "bike", "garden", "plants", "health", "running"});

constexpr auto kNonAsciiWords = std::to_array<std::string_view>({
    "Übersicht", "Größe", "Straße", "café", "résumé", "été", "Новости", "погода", "Москва", "東京",
    "ニュース", "天気予報", "新闻", "中文", "Αθήνα", "ελληνικά", "España", "niño", "Kraków", "İstanbul",
    "🚀", "✨", "한국어", "עברית"});

constexpr auto kTlds = std::to_array<std::string_view>({".com", ".org", ".net", ".de", ".co.uk", ".io",
                                                    ".fr", ".jp", ".ru", ".nl", ".dev", ".info"});

constexpr auto kTrackingKeys = std::to_array<std::string_view>({"utm_source", "utm_medium", "utm_campaign", "ref",
                                                            "fbclid", "gclid", "session", "lang", "page", "sort"});

constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

void AppendToken(std::string& out, std::uint64_t value, int length) {
    for (int i = 0; i < length; ++i) {
        out += kBase64Url[value & 63];
        value = (value >> 6) | (Mix(value) << 58);  // beyond 64 bits, keep producing characters
    }
}

void AppendWords(std::string& out, Rng& rng, int count, char separator, bool capitalise) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += separator;
        std::string_view word = kWords[rng.Below(kWords.size())];
        out += word;
        if (capitalise) out[out.size() - word.size()] = static_cast<char>(std::toupper(word[0]));
    }
}

// A site: its host and the name its pages put in their titles.
struct Site {
    std::string host;
    std::string name;
    int kind;  // which URL shape its pages have
};

enum SiteKind { kSearch, kWiki, kCode, kVideo, kShop, kArticle, kKinds };

std::vector<Site> MakeSites(Rng& rng, std::size_t count) {
    std::vector<Site> sites = {
        {"www.google.com", "Google Search", kSearch},
        {"en.wikipedia.org", "Wikipedia", kWiki},
        {"github.com", "GitHub", kCode},
        {"www.youtube.com", "YouTube", kVideo},
        {"stackoverflow.com", "Stack Overflow", kArticle},
        {"www.amazon.de", "Amazon.de", kShop},
        {"duckduckgo.com", "DuckDuckGo", kSearch},
        {"de.wikipedia.org", "Wikipedia", kWiki},
    };
    while (sites.size() < count) {
        Site site;
        site.kind = static_cast<int>(rng.Below(kKinds));
        std::string label;
        AppendWords(label, rng, 1 + static_cast<int>(rng.Below(2)), '-', false);
        label += std::to_string(sites.size());
        site.host = (rng.Chance(0.6) ? "www." : "") + label + std::string(rng.Pick(kTlds));
        site.name = label;
        site.name[0] = static_cast<char>(std::toupper(site.name[0]));
        sites.push_back(std::move(site));
    }
    return sites;
}

// A URL that no other row has: the row number goes into an id in every shape.
std::string MakeUrl(Rng& rng, const Site& site, std::uint64_t row) {
    const std::uint64_t id = Mix(row ^ 0x5EED);
    std::string url = rng.Chance(0.95) ? "https://" : "http://";
    url += site.host;
    switch (site.kind) {
    case kSearch:
        url += "/search?q=";
        AppendWords(url, rng, 1 + static_cast<int>(rng.Below(5)), '+', false);
        url += "&client=firefox-b-d&ei=";
        AppendToken(url, id, 22);
        break;
    case kWiki:
        url += "/wiki/";
        AppendWords(url, rng, 1 + static_cast<int>(rng.Below(3)), '_', true);
        url += "_(";
        AppendToken(url, id, 11);
        url += ')';
        break;
    case kCode:
        url += '/';
        AppendWords(url, rng, 1, '-', false);
        url += '/';
        AppendWords(url, rng, 1 + static_cast<int>(rng.Below(2)), '-', false);
        url += rng.Chance(0.5) ? "/issues/" : "/pull/";
        url += std::to_string(row);
        break;
    case kVideo:
        url += "/watch?v=";
        AppendToken(url, id, 11);
        break;
    case kShop:
        url += '/';
        AppendWords(url, rng, 2 + static_cast<int>(rng.Below(5)), '-', true);
        url += "/dp/B0";
        AppendToken(url, id, 11);
        url += "?ref=sr_1_" + std::to_string(rng.Below(40));
        break;
    default:
        url += '/';
        AppendWords(url, rng, 1, '/', false);
        url += '/' + std::to_string(2019 + rng.Below(7)) + '/';
        AppendWords(url, rng, 2 + static_cast<int>(rng.Below(7)), '-', false);
        url += '-' + std::to_string(row) + ".html";
        break;
    }
    if (rng.Chance(0.15)) {
        const int parameters = 1 + static_cast<int>(rng.Below(4));
        url += url.find('?') == std::string::npos ? '?' : '&';
        for (int i = 0; i < parameters; ++i) {
            if (i > 0) url += '&';
            url += rng.Pick(kTrackingKeys);
            url += '=';
            AppendWords(url, rng, 1, '_', false);
        }
    }
    if (rng.Chance(0.01)) {  // a tracking link that carries a whole state blob
        url += url.find('?') == std::string::npos ? "?state=" : "&state=";
        AppendToken(url, Mix(id), 200 + static_cast<int>(rng.Below(1600)));
    }
    return url;
}

struct Title {
    std::string text;
    bool nonAscii = false;
};

// A title of a few words and the site's name; `empty` gives "".
Title MakeTitle(Rng& rng, const Site& site, bool empty) {
    Title title;
    if (empty) return title;
    const bool longTitle = rng.Chance(0.01);
    const int words = longTitle ? 25 + static_cast<int>(rng.Below(30)) : 2 + static_cast<int>(rng.Below(9));
    title.nonAscii = rng.Chance(0.08);
    for (int i = 0; i < words; ++i) {
        if (i > 0) title.text += ' ';
        if (title.nonAscii && (i == 0 || rng.Chance(0.4)))
            title.text += rng.Pick(kNonAsciiWords);
        else
            AppendWords(title.text, rng, 1, ' ', i == 0);
    }
    if (rng.Chance(0.6)) {
        title.text += rng.Chance(0.5) ? " - " : " | ";
        title.text += site.name;
    }
    return title;
}

// ---- times ---------------------------------------------------------------------

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kNowUnix = 1'748'736'000;  // 2025-06-01 00:00:00 UTC
constexpr std::int64_t kSpanSeconds = 6 * 365 * 86'400;
constexpr std::int64_t kUnixToWindowsMicros = 11'644'473'600 * kMicrosPerSecond;

// The visits of one row, microseconds since 1970 UTC, ascending. Rows were
// first visited in the order of their ids, more of them in recent years; about
// half were visited again later.
std::vector<std::int64_t> MakeVisits(Rng& rng, std::uint64_t row, std::uint64_t rows) {
    const double position = (static_cast<double>(row) + rng.Unit()) / static_cast<double>(rows);
    const std::int64_t now = kNowUnix * kMicrosPerSecond;
    std::int64_t first = now - kSpanSeconds * kMicrosPerSecond +
                         static_cast<std::int64_t>(std::sqrt(position) * kSpanSeconds) * kMicrosPerSecond +
                         static_cast<std::int64_t>(rng.Below(kMicrosPerSecond));
    first = std::min(first, now - 1);
    std::vector<std::int64_t> visits{first};
    if (rng.Chance(0.55)) return visits;
    int again = 1;
    while (again < 40 && rng.Chance(0.5)) ++again;
    const double meanGapDays = 120.0;
    std::int64_t last = first + static_cast<std::int64_t>(-std::log(1.0 - rng.Unit()) * meanGapDays * 86'400.0) *
                                    kMicrosPerSecond;
    last = std::min(last, now - 1 - static_cast<std::int64_t>(rng.Below(3600)) * kMicrosPerSecond);
    last = std::max(last, first + 1);
    for (int i = 1; i < again; ++i)
        visits.push_back(first + static_cast<std::int64_t>(rng.Unit() * static_cast<double>(last - first)));
    visits.push_back(last);
    std::sort(visits.begin(), visits.end());
    return visits;
}

// ---- SQLite ------------------------------------------------------------------------

class Database {
public:
    explicit Database(const fs::path& path) {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot create " + path.string() + ": " + sqlite3_errmsg(m_db));
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error != nullptr ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error("SQL failed: " + message + " in: " + sql.substr(0, 120));
        }
    }
    sqlite3* Handle() { return m_db; }
    std::int64_t LastRowId() { return sqlite3_last_insert_rowid(m_db); }

private:
    sqlite3* m_db = nullptr;
};

// One prepared INSERT, bound by position and run once per row.
class Insert {
public:
    Insert(Database& db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v3(db.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db.Handle()));
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    Insert& Int(int index, std::int64_t value) {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    Insert& Text(int index, std::string_view value) {
        sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& Null(int index) {
        sqlite3_bind_null(m_stmt, index);
        return *this;
    }
    std::int64_t Run() {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(m_db.Handle()));
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return m_db.LastRowId();
    }

private:
    Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// A captured schema split in what goes before the rows (pragmas, tables) and
// what goes after them (indexes, which build faster over loaded tables, and
// the journal mode the browser leaves its file in).
struct Schema {
    std::vector<std::string> before;
    std::vector<std::string> indexes;
    std::string journalMode;  // "" for the default rollback journal
};

Schema LoadSchema(const char* fileName) {
    const fs::path path = fs::path(VELMORA_BENCH_SCHEMA_DIR) / fileName;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    Schema schema;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.starts_with("--")) continue;
        if (line.starts_with("PRAGMA journal_mode")) {
            schema.journalMode = line.substr(line.find('=') + 1);
            schema.journalMode.erase(std::remove_if(schema.journalMode.begin(), schema.journalMode.end(),
                                                    [](char c) { return c == ' ' || c == ';'; }),
                                     schema.journalMode.end());
        } else if (line.starts_with("CREATE INDEX") || line.starts_with("CREATE UNIQUE INDEX")) {
            schema.indexes.push_back(line);
        } else {
            schema.before.push_back(line);
        }
    }
    return schema;
}

void BeginLoad(Database& db, const Schema& schema) {
    for (const std::string& statement : schema.before) db.Exec(statement);
    db.Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144; BEGIN");
}

void EndLoad(Database& db, const Schema& schema) {
    for (const std::string& statement : schema.indexes) db.Exec(statement);
    db.Exec("COMMIT");
    db.Exec("PRAGMA journal_mode = " + (schema.journalMode.empty() ? std::string("DELETE") : schema.journalMode));
    // A browser that quit cleanly leaves no write-ahead log behind.
    if (!schema.journalMode.empty()) db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// What a row is: most are listed, some are hidden, a few were never visited.
enum class RowKind { Visible, Hidden, NeverVisited };

// Counts a row that has visits in the totals; true when a history view
// lists it (it is not hidden).
bool CountVisitedRow(RowKind kind, const Title& title, GeneratedHistory& result) {
    if (kind == RowKind::Hidden) {
        ++result.hidden;
        return false;
    }
    if (title.text.empty()) ++result.emptyTitles;
    if (title.nonAscii) ++result.nonAsciiTitles;
    return true;
}

RowKind ChooseKind(Rng& rng) {
    const double u = rng.Unit();
    if (u < 0.02) return RowKind::Hidden;
    if (u < 0.03) return RowKind::NeverVisited;
    return RowKind::Visible;
}

std::string ReversedHost(std::string_view host) {
    std::string reversed(host.rbegin(), host.rend());
    return reversed + '.';
}

// ---- Firefox ---------------------------------------------------------------------

void WriteFirefox(const fs::path& home, std::int64_t visible, std::uint64_t seed, GeneratedHistory& result) {
    const fs::path root = home / ".mozilla" / "firefox";
    const std::string profile = "bench0001.default-esr";
    fs::create_directories(root / profile);
    std::ofstream(root / "profiles.ini") << "[Install3B6073811A6ABF12]\nDefault=" << profile
                                         << "\nLocked=1\n\n[Profile0]\nName=default-esr\nIsRelative=1\nPath="
                                         << profile << "\nDefault=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n";
    result.firefoxPlaces = root / profile / "places.sqlite";

    const Schema schema = LoadSchema("firefox-places.sql");
    Database db(result.firefoxPlaces);
    BeginLoad(db, schema);

    // The bookmark roots of a new profile; never-visited places are
    // bookmarks in the "other bookmarks" folder.
    db.Exec("INSERT INTO moz_bookmarks(id, type, parent, position, title, guid, dateAdded, lastModified) VALUES"
            "(1, 2, 0, 0, '', 'root________', 1, 1), (2, 2, 1, 0, 'menu', 'menu________', 1, 1),"
            "(3, 2, 1, 1, 'toolbar', 'toolbar_____', 1, 1), (4, 2, 1, 2, 'tags', 'tags________', 1, 1),"
            "(5, 2, 1, 3, 'unfiled', 'unfiled_____', 1, 1), (6, 2, 1, 4, 'mobile', 'mobile______', 1, 1)");

    Rng rng(seed * 2 + 1);
    const std::vector<Site> sites = MakeSites(rng, static_cast<std::size_t>(std::max<std::int64_t>(50, visible / 40)));
    std::vector<std::int64_t> originIds(sites.size(), 0);
    Insert origin(db, "INSERT INTO moz_origins(prefix, host, frecency) VALUES (?, ?, ?)");
    Insert place(db,
                 "INSERT INTO moz_places(url, title, rev_host, visit_count, hidden, typed, frecency, last_visit_date,"
                 " guid, foreign_count, url_hash, origin_id, recalc_frecency) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,0)");
    Insert visit(db,
                 "INSERT INTO moz_historyvisits(from_visit, place_id, visit_date, visit_type, session, source)"
                 " VALUES (0, ?, ?, ?, 0, 0)");
    Insert bookmark(db,
                    "INSERT INTO moz_bookmarks(type, fk, parent, position, title, guid, dateAdded, lastModified)"
                    " VALUES (1, ?, 5, ?, ?, ?, ?, ?)");

    std::int64_t listed = 0;
    std::int64_t bookmarks = 0;
    const std::uint64_t expectedRows = static_cast<std::uint64_t>(visible + visible / 30 + 1);
    for (std::uint64_t row = 0; listed < visible; ++row) {
        const RowKind kind = ChooseKind(rng);
        const std::size_t siteIndex = rng.Popular(sites.size());
        const Site& site = sites[siteIndex];
        if (originIds[siteIndex] == 0)
            originIds[siteIndex] = origin.Text(1, "https://").Text(2, site.host).Int(3, 100).Run();
        const std::string url = MakeUrl(rng, site, row * 2);
        const bool emptyTitle = rng.Chance(0.05);
        const Title title = MakeTitle(rng, site, emptyTitle);
        std::string guid;
        AppendToken(guid, Mix(row ^ 0xF1F0), 12);

        place.Text(1, url);
        if (title.text.empty())
            place.Null(2);  // Firefox stores a missing title as NULL
        else
            place.Text(2, title.text);
        place.Text(3, ReversedHost(site.host)).Int(5, kind == RowKind::Hidden ? 1 : 0).Text(9, guid);
        place.Int(11, static_cast<std::int64_t>(Mix(row) & 0xFFFFFFFFFFFFull)).Int(12, originIds[siteIndex]);

        if (kind == RowKind::NeverVisited) {
            place.Int(4, 0).Int(6, 0).Int(7, 0).Null(8).Int(10, 1);
            const std::int64_t id = place.Run();
            const std::int64_t added = kNowUnix * kMicrosPerSecond - static_cast<std::int64_t>(rng.Below(kSpanSeconds)) * kMicrosPerSecond;
            std::string bookmarkGuid;
            AppendToken(bookmarkGuid, Mix(row ^ 0xB00C), 12);
            bookmark.Int(1, id).Int(2, bookmarks++).Text(3, title.text).Text(4, bookmarkGuid).Int(5, added).Int(6, added).Run();
            ++result.neverVisited;
            continue;
        }
        const std::vector<std::int64_t> visits = MakeVisits(rng, row, expectedRows);
        const bool typed = rng.Chance(0.05);
        place.Int(4, static_cast<std::int64_t>(visits.size())).Int(6, typed ? 1 : 0);
        place.Int(7, kind == RowKind::Hidden ? 0 : static_cast<std::int64_t>(100 * visits.size() + rng.Below(100)));
        place.Int(8, visits.back()).Int(10, 0);
        const std::int64_t id = place.Run();
        for (std::int64_t at : visits) {
            const int visitType = kind == RowKind::Hidden ? 5 : (typed ? 2 : 1);  // redirect, typed, link
            visit.Int(1, id).Int(2, at).Int(3, visitType).Run();
        }
        if (CountVisitedRow(kind, title, result)) ++listed;
    }
    EndLoad(db, schema);
    result.firefoxVisible = listed;
}

// ---- Chromium --------------------------------------------------------------------

void WriteChromium(const fs::path& home, std::int64_t visible, std::uint64_t seed, GeneratedHistory& result) {
    const fs::path profile = home / ".config" / "chromium" / "Default";
    fs::create_directories(profile);
    result.chromiumHistory = profile / "History";

    const Schema schema = LoadSchema("chromium-history.sql");
    Database db(result.chromiumHistory);
    BeginLoad(db, schema);

    Rng rng(seed * 2 + 2);
    const std::vector<Site> sites = MakeSites(rng, static_cast<std::size_t>(std::max<std::int64_t>(50, visible / 40)));
    Insert url(db,
               "INSERT INTO urls(url, title, visit_count, typed_count, last_visit_time, hidden) VALUES (?,?,?,?,?,?)");
    Insert visit(db,
                 "INSERT INTO visits(url, visit_time, from_visit, transition, segment_id, visit_duration)"
                 " VALUES (?, ?, 0, ?, 0, ?)");

    std::int64_t listed = 0;
    const std::uint64_t expectedRows = static_cast<std::uint64_t>(visible + visible / 30 + 1);
    for (std::uint64_t row = 0; listed < visible; ++row) {
        const RowKind kind = ChooseKind(rng);
        const Site& site = sites[rng.Popular(sites.size())];
        const bool emptyTitle = rng.Chance(0.05);
        const Title title = MakeTitle(rng, site, emptyTitle);
        url.Text(1, MakeUrl(rng, site, row * 2 + 1)).Text(2, title.text);  // Chromium stores a missing title as ''
        url.Int(6, kind == RowKind::Hidden ? 1 : 0);
        if (kind == RowKind::NeverVisited) {
            url.Int(3, 0).Int(4, 1).Int(5, 0).Run();  // typed once in the address bar, its visits since deleted
            ++result.neverVisited;
            continue;
        }
        const std::vector<std::int64_t> visits = MakeVisits(rng, row, expectedRows);
        const bool typed = rng.Chance(0.05);
        url.Int(3, static_cast<std::int64_t>(visits.size())).Int(4, typed ? 1 : 0);
        url.Int(5, visits.back() + kUnixToWindowsMicros);
        const std::int64_t id = url.Run();
        // Page transition: LINK or TYPED, with the chain start and end bits;
        // a hidden row is a subframe navigation (AUTO_SUBFRAME).
        const std::int64_t transition = (kind == RowKind::Hidden ? 3 : (typed ? 1 : 0)) | 0x30000000;
        for (std::int64_t at : visits)
            visit.Int(1, id).Int(2, at + kUnixToWindowsMicros).Int(3, transition)
                .Int(4, static_cast<std::int64_t>(rng.Below(600)) * kMicrosPerSecond).Run();
        if (CountVisitedRow(kind, title, result)) ++listed;
    }
    EndLoad(db, schema);
    result.chromiumVisible = listed;
}

}  // namespace

GeneratedHistory GenerateHistory(const fs::path& home, std::int64_t visibleEntries, std::uint64_t seed) {
    GeneratedHistory result;
    const std::int64_t chromium = visibleEntries / 2;
    WriteFirefox(home, visibleEntries - chromium, seed, result);
    WriteChromium(home, chromium, seed, result);
    return result;
}

}  // namespace bench
