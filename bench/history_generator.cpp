#include "history_generator.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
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

constexpr auto kWords =
    std::to_array<std::string_view>({"home",      "news",          "world",    "linux",     "kernel",
                                     "release",   "notes",         "how",      "to",        "install",
                                     "debian",    "package",       "error",    "fix",       "build",
                                     "guide",     "review",        "best",     "cheap",     "flights",
                                     "weather",   "forecast",      "recipe",   "chicken",   "pasta",
                                     "easy",      "quick",         "video",    "music",     "live",
                                     "stream",    "football",      "results",  "league",    "table",
                                     "python",    "rust",          "cpp",      "template",  "compile",
                                     "time",      "memory",        "leak",     "debugging", "tutorial",
                                     "for",       "beginners",     "the",      "and",       "of",
                                     "in",        "new",           "old",      "free",      "download",
                                     "manual",    "documentation", "api",      "reference", "class",
                                     "function",  "string",        "vector",   "map",       "thread",
                                     "async",     "server",        "client",   "http",      "request",
                                     "response",  "header",        "cookie",   "session",   "login",
                                     "account",   "settings",      "privacy",  "policy",    "terms",
                                     "shop",      "cart",          "order",    "tracking",  "delivery",
                                     "invoice",   "bank",          "transfer", "rates",     "mortgage",
                                     "insurance", "travel",        "hotel",    "city",      "map",
                                     "train",     "timetable",     "concert",  "tickets",   "movie",
                                     "trailer",   "series",        "season",   "episode",   "book",
                                     "author",    "library",       "science",  "space",     "climate",
                                     "energy",    "solar",         "electric", "car",       "bike",
                                     "garden",    "plants",        "health",   "running"});

// The emoji (a rocket, sparkles) are written as escapes: formatters of
// different releases disagree on how wide they are.
constexpr auto kNonAsciiWords = std::to_array<std::string_view>(
    {"Übersicht", "Größe", "Straße",   "café",     "résumé",     "été",    "Новости", "погода",
     "Москва",    "東京",  "ニュース", "天気予報", "新闻",       "中文",   "Αθήνα",   "ελληνικά",
     "España",    "niño",  "Kraków",   "İstanbul", "\U0001F680", "\u2728", "한국어",  "עברית"});

constexpr auto kTlds = std::to_array<std::string_view>(
    {".com", ".org", ".net", ".de", ".co.uk", ".io", ".fr", ".jp", ".ru", ".nl", ".dev", ".info"});

constexpr auto kTrackingKeys = std::to_array<std::string_view>(
    {"utm_source", "utm_medium", "utm_campaign", "ref", "fbclid", "gclid", "session", "lang", "page", "sort"});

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
    std::int64_t last =
        first + static_cast<std::int64_t>(-std::log(1.0 - rng.Unit()) * meanGapDays * 86'400.0) * kMicrosPerSecond;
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
        // Each connection is used by one thread only.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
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
        // An empty view may have no data, which SQLite would store as NULL.
        sqlite3_bind_text(m_stmt, index, value.empty() ? "" : value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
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

// The captured schema of each browser's store (tests/urlhistory/schemas/).
const char* SchemaFileOf(Browser browser) {
    switch (browser) {
        case Browser::Firefox: return "firefox-places.sql";
        case Browser::Chromium: return "chromium-history.sql";
        case Browser::GnomeWeb: return "gnome-web-history.sql";
        case Browser::Falkon: return "falkon-browsedata.sql";
        case Browser::Qutebrowser: return "qutebrowser-history.sql";
    }
    throw std::logic_error("unknown browser");
}

std::string ReadSchemaFile(Browser browser) {
    const fs::path path = fs::path(VELMORA_BENCH_SCHEMA_DIR) / SchemaFileOf(browser);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A captured schema split in what goes before the rows (pragmas, tables, the
// rows a new store starts with) and what goes after them (indexes, which
// build faster over loaded tables, and the journal mode the browser leaves
// its file in).
struct Schema {
    std::vector<std::string> before;
    std::vector<std::string> indexes;
    std::string journalMode;  // "" for the default rollback journal
};

Schema LoadSchema(Browser browser) {
    std::istringstream in(ReadSchemaFile(browser));
    Schema schema;
    std::string line, statement;
    while (std::getline(in, line)) {
        if (statement.empty() && (line.empty() || line.starts_with("--"))) continue;
        statement += line;
        statement += '\n';
        if (!sqlite3_complete(statement.c_str())) continue;  // a statement over several lines
        if (statement.starts_with("PRAGMA journal_mode")) {
            schema.journalMode = statement.substr(statement.find('=') + 1);
            std::erase_if(schema.journalMode, [](char c) { return c == ' ' || c == ';' || c == '\n'; });
        } else if (statement.starts_with("CREATE INDEX") || statement.starts_with("CREATE UNIQUE INDEX")) {
            schema.indexes.push_back(statement);
        } else {
            schema.before.push_back(statement);
        }
        statement.clear();
    }
    return schema;
}

void BeginLoad(Database& db, const Schema& schema) {
    for (const std::string& statement : schema.before) db.Exec(statement);
    // Indexes are sorted by helper threads.
    db.Exec(
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144; PRAGMA threads = 4;"
        " BEGIN");
}

void EndLoad(Database& db, const Schema& schema) {
    for (const std::string& statement : schema.indexes) db.Exec(statement);
    db.Exec("COMMIT");
    db.Exec("PRAGMA journal_mode = " + (schema.journalMode.empty() ? std::string("DELETE") : schema.journalMode));
    // A browser that quit cleanly leaves no write-ahead log behind.
    if (!schema.journalMode.empty()) db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// ---- the pages of one store ----------------------------------------------------------

// What a row is: most are listed, some are hidden, a few were never visited.
enum class RowKind { Visible, Hidden, NeverVisited };

// Which rows that a history view must not list a browser's store has.
struct UnlistedRows {
    bool hidden = false;
    bool neverVisited = false;
};

// One page of a store: a URL of a site, its title and its visits.
struct Page {
    std::uint64_t row = 0;  // the page's number in its store, from 0
    RowKind kind = RowKind::Visible;
    const Site* site = nullptr;
    std::string url;
    Title title;
    std::vector<std::int64_t> visits;  // microseconds since 1970, ascending; none when never visited
    bool typed = false;                // reached by typing its address
};

// Makes a store's pages one after the other until enough of them are listed,
// and counts them.
class PageMaker {
public:
    PageMaker(Browser browser, std::int64_t visible, std::uint64_t seed, UnlistedRows unlisted)
        // Rng's stream is Mix(state++): starting each store's stream at a
        // mixed value keeps the streams of different stores apart.
        : m_rng(Mix(seed * 8 + static_cast<std::uint64_t>(browser))),
          m_browser(browser),
          m_visible(visible),
          m_unlisted(unlisted),
          m_sites(MakeSites(m_rng, static_cast<std::size_t>(std::max<std::int64_t>(50, visible / 40)))),
          m_expectedRows(static_cast<std::uint64_t>(visible + visible / 30 + 1)) {}

    bool Next(Page& page) {
        if (m_counts.visible >= m_visible) return false;
        page.row = m_row++;
        page.kind = ChooseKind();
        page.site = &m_sites[m_rng.Popular(m_sites.size())];
        // Every store and row has URLs of its own.
        page.url = MakeUrl(m_rng, *page.site, page.row * kBrowsers + static_cast<std::uint64_t>(m_browser));
        page.title = MakeTitle(m_rng, *page.site, m_rng.Chance(0.05));
        page.visits.clear();
        if (page.kind != RowKind::NeverVisited) page.visits = MakeVisits(m_rng, page.row, m_expectedRows);
        page.typed = m_rng.Chance(0.05);
        Count(page);
        return true;
    }

    Rng& Random() { return m_rng; }
    const std::vector<Site>& Sites() const { return m_sites; }
    std::size_t SiteIndex(const Page& page) const { return static_cast<std::size_t>(page.site - m_sites.data()); }
    const StoreCounts& Counts() const { return m_counts; }

private:
    static constexpr std::uint64_t kBrowsers = 5;

    RowKind ChooseKind() {
        const double u = m_rng.Unit();
        if (u < 0.02 && m_unlisted.hidden) return RowKind::Hidden;
        if (u >= 0.02 && u < 0.03 && m_unlisted.neverVisited) return RowKind::NeverVisited;
        return RowKind::Visible;
    }

    void Count(const Page& page) {
        if (page.kind == RowKind::Hidden) ++m_counts.hidden;
        if (page.kind == RowKind::NeverVisited) ++m_counts.neverVisited;
        if (page.kind != RowKind::Visible) return;
        ++m_counts.visible;
        if (page.title.text.empty()) ++m_counts.emptyTitles;
        if (page.title.nonAscii) ++m_counts.nonAsciiTitles;
    }

    Rng m_rng;
    Browser m_browser;
    std::int64_t m_visible;
    UnlistedRows m_unlisted;
    std::vector<Site> m_sites;
    std::uint64_t m_expectedRows;
    std::uint64_t m_row = 0;
    StoreCounts m_counts;
};

std::string ReversedHost(std::string_view host) {
    std::string reversed(host.rbegin(), host.rend());
    return reversed + '.';
}

std::int64_t RandomPastMicros(Rng& rng) {
    return kNowUnix * kMicrosPerSecond - static_cast<std::int64_t>(rng.Below(kSpanSeconds)) * kMicrosPerSecond;
}

// ---- Firefox ---------------------------------------------------------------------

constexpr std::string_view kFirefoxProfile = "bench0001.default-esr";

StoreCounts WriteFirefox(const fs::path& home, std::int64_t visible, std::uint64_t seed, bool timeOrdered) {
    const fs::path root = home / ".mozilla" / "firefox";
    std::ofstream(root / "profiles.ini") << "[Install3B6073811A6ABF12]\nDefault=" << kFirefoxProfile
                                         << "\nLocked=1\n\n[Profile0]\nName=default-esr\nIsRelative=1\nPath="
                                         << kFirefoxProfile
                                         << "\nDefault=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n";

    const Schema schema = LoadSchema(Browser::Firefox);
    Database db(StorePath(home, Browser::Firefox));
    BeginLoad(db, schema);

    // The bookmark roots of a new profile; never-visited places are
    // bookmarks in the "other bookmarks" folder.
    db.Exec(
        "INSERT INTO moz_bookmarks(id, type, parent, position, title, guid, dateAdded, lastModified) VALUES"
        "(1, 2, 0, 0, '', 'root________', 1, 1), (2, 2, 1, 0, 'menu', 'menu________', 1, 1),"
        "(3, 2, 1, 1, 'toolbar', 'toolbar_____', 1, 1), (4, 2, 1, 2, 'tags', 'tags________', 1, 1),"
        "(5, 2, 1, 3, 'unfiled', 'unfiled_____', 1, 1), (6, 2, 1, 4, 'mobile', 'mobile______', 1, 1)");

    PageMaker pages(Browser::Firefox, visible, seed, {.hidden = true, .neverVisited = true});
    Rng& rng = pages.Random();
    std::vector<std::int64_t> originIds(pages.Sites().size(), 0);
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

    std::int64_t bookmarks = 0;
    const auto write = [&](const Page& page) {
        const std::size_t siteIndex = pages.SiteIndex(page);
        if (originIds[siteIndex] == 0)
            originIds[siteIndex] = origin.Text(1, "https://").Text(2, page.site->host).Int(3, 100).Run();
        std::string guid;
        AppendToken(guid, Mix(page.row ^ 0xF1F0), 12);

        place.Text(1, page.url);
        if (page.title.text.empty())
            place.Null(2);  // Firefox stores a missing title as NULL
        else
            place.Text(2, page.title.text);
        place.Text(3, ReversedHost(page.site->host)).Int(5, page.kind == RowKind::Hidden ? 1 : 0).Text(9, guid);
        place.Int(11, static_cast<std::int64_t>(Mix(page.row) & 0xFFFFFFFFFFFFull)).Int(12, originIds[siteIndex]);

        if (page.kind == RowKind::NeverVisited) {
            place.Int(4, 0).Int(6, 0).Int(7, 0).Null(8).Int(10, 1);
            const std::int64_t id = place.Run();
            const std::int64_t added = RandomPastMicros(rng);
            std::string bookmarkGuid;
            AppendToken(bookmarkGuid, Mix(page.row ^ 0xB00C), 12);
            bookmark.Int(1, id)
                .Int(2, bookmarks++)
                .Text(3, page.title.text)
                .Text(4, bookmarkGuid)
                .Int(5, added)
                .Int(6, added)
                .Run();
            return;
        }
        const auto visits = static_cast<std::int64_t>(page.visits.size());
        place.Int(4, visits).Int(6, page.typed ? 1 : 0);
        place.Int(7, page.kind == RowKind::Hidden ? 0 : 100 * visits + static_cast<std::int64_t>(rng.Below(100)));
        place.Int(8, page.visits.back()).Int(10, 0);
        const std::int64_t id = place.Run();
        const int visitType = page.kind == RowKind::Hidden ? 5 : (page.typed ? 2 : 1);  // redirect, typed, link
        for (std::int64_t at : page.visits) visit.Int(1, id).Int(2, at).Int(3, visitType).Run();
    };
    Page page;
    if (!timeOrdered) {
        while (pages.Next(page)) write(page);
    } else {
        // The places in the order of their last visit, as in a profile whose
        // pages were each visited once, or one rebuilt from the visits: the
        // walk of the index on the time then reads the table front to back.
        std::vector<Page> all;
        while (pages.Next(page)) all.push_back(page);
        const auto lastVisit = [](const Page& p) {
            return p.visits.empty() ? std::numeric_limits<std::int64_t>::min() : p.visits.back();
        };
        std::stable_sort(all.begin(), all.end(),
                         [&](const Page& a, const Page& b) { return lastVisit(a) < lastVisit(b); });
        for (const Page& each : all) write(each);
    }
    EndLoad(db, schema);
    return pages.Counts();
}

// ---- Chromium --------------------------------------------------------------------

StoreCounts WriteChromium(const fs::path& home, std::int64_t visible, std::uint64_t seed) {
    const Schema schema = LoadSchema(Browser::Chromium);
    Database db(StorePath(home, Browser::Chromium));
    BeginLoad(db, schema);

    PageMaker pages(Browser::Chromium, visible, seed, {.hidden = true, .neverVisited = true});
    Rng& rng = pages.Random();
    Insert url(db,
               "INSERT INTO urls(url, title, visit_count, typed_count, last_visit_time, hidden) VALUES (?,?,?,?,?,?)");
    Insert visit(db,
                 "INSERT INTO visits(url, visit_time, from_visit, transition, segment_id, visit_duration)"
                 " VALUES (?, ?, 0, ?, 0, ?)");

    // Transitions as Chromium writes them: the core type in the low byte
    // (0 link, 1 typed, 3 a frame's own load, 8 reload), the qualifiers
    // above it: the start and the end of a redirect chain, a server redirect.
    constexpr std::int64_t kChainStart = 0x10000000, kChainEnd = 0x20000000, kServerRedirect = 0x80000000;
    constexpr std::int64_t kAutoSubframe = 3, kReload = 8;
    Page page;
    while (pages.Next(page)) {
        url.Text(1, page.url).Text(2, page.title.text);  // Chromium stores a missing title as ''
        if (page.kind == RowKind::NeverVisited) {
            url.Int(6, 0).Int(3, 0).Int(4, 1).Int(5, 0).Run();  // typed once in the address bar, its visits since
                                                                // deleted
            continue;
        }
        // The rows its history page does not list: half of them the source
        // of a redirect (not hidden: only its visits' transitions tell), half
        // a frame's page (hidden).
        const bool unlisted = page.kind == RowKind::Hidden;
        const bool redirectSource = unlisted && rng.Chance(0.5);
        // A listed page is sometimes also loaded in a frame after its last
        // listed visit, which moves its last visit time but not what is listed.
        std::vector<std::int64_t> framed;
        if (!unlisted && rng.Chance(0.05))
            framed.push_back(page.visits.back() + 1 + static_cast<std::int64_t>(rng.Below(3600)) * kMicrosPerSecond);
        url.Int(6, unlisted && !redirectSource ? 1 : 0);
        url.Int(3, static_cast<std::int64_t>(page.visits.size() + framed.size())).Int(4, page.typed ? 1 : 0);
        url.Int(5, (framed.empty() ? page.visits.back() : framed.back()) + kUnixToWindowsMicros);
        const std::int64_t id = url.Run();
        const auto add = [&](std::int64_t at, std::int64_t transition) {
            visit.Int(1, id)
                .Int(2, at + kUnixToWindowsMicros)
                .Int(3, transition)
                .Int(4, static_cast<std::int64_t>(rng.Below(600)) * kMicrosPerSecond)
                .Run();
        };
        for (std::size_t i = 0; i < page.visits.size(); ++i) {
            std::int64_t transition = (page.typed ? 1 : 0) | kChainStart | kChainEnd;
            if (redirectSource)
                transition = kChainStart | kServerRedirect;
            else if (unlisted)
                transition = kAutoSubframe | kChainStart | kChainEnd;
            else if (i > 0 && rng.Chance(0.1))
                transition = kReload | kChainStart | kChainEnd;
            add(page.visits[i], transition);
        }
        for (std::int64_t at : framed) add(at, kAutoSubframe | kChainStart | kChainEnd);
    }
    EndLoad(db, schema);
    return pages.Counts();
}

// ---- GNOME Web -------------------------------------------------------------------

// One row per URL in urls, one per visit in visits, one per site in hosts.
// A URL it knows without a visit has no time; a URL hidden from the overview
// (the new-tab page) is still in its history.
StoreCounts WriteGnomeWeb(const fs::path& home, std::int64_t visible, std::uint64_t seed) {
    const Schema schema = LoadSchema(Browser::GnomeWeb);
    Database db(StorePath(home, Browser::GnomeWeb));
    BeginLoad(db, schema);

    PageMaker pages(Browser::GnomeWeb, visible, seed, {.neverVisited = true});
    Rng& rng = pages.Random();
    std::vector<std::int64_t> hostVisits(pages.Sites().size(), -1);  // -1: no page of the site yet
    Insert url(db,
               "INSERT INTO urls(host, url, title, visit_count, typed_count, last_visit_time,"
               " thumbnail_update_time, hidden_from_overview) VALUES (?,?,?,?,?,?,0,?)");
    Insert visit(db, "INSERT INTO visits(url, visit_time, visit_type) VALUES (?, ?, ?)");

    Page page;
    while (pages.Next(page)) {
        const std::size_t siteIndex = pages.SiteIndex(page);
        const auto visits = static_cast<std::int64_t>(page.visits.size());
        hostVisits[siteIndex] = std::max<std::int64_t>(hostVisits[siteIndex], 0) + visits;
        url.Int(1, static_cast<std::int64_t>(siteIndex) + 1).Text(2, page.url).Text(3, page.title.text);
        url.Int(4, visits).Int(5, page.typed ? 1 : 0).Int(6, visits > 0 ? page.visits.back() : 0);
        url.Int(7, rng.Chance(0.02) ? 1 : 0);
        const std::int64_t id = url.Run();
        const int visitType = page.typed ? 2 : 1;  // typed, link
        for (std::int64_t at : page.visits) visit.Int(1, id).Int(2, at).Int(3, visitType).Run();
    }
    Insert host(db, "INSERT INTO hosts(id, url, title, visit_count, zoom_level) VALUES (?, ?, ?, ?, 0.0)");
    for (std::size_t i = 0; i < hostVisits.size(); ++i) {
        if (hostVisits[i] < 0) continue;
        const Site& site = pages.Sites()[i];
        host.Int(1, static_cast<std::int64_t>(i) + 1).Text(2, "https://" + site.host).Text(3, site.name);
        host.Int(4, hostVisits[i]).Run();
    }
    EndLoad(db, schema);
    return pages.Counts();
}

// ---- Falkon ----------------------------------------------------------------------

// One row per URL, each listed: its visit count and the time of its last
// visit in milliseconds.
StoreCounts WriteFalkon(const fs::path& home, std::int64_t visible, std::uint64_t seed) {
    const fs::path store = StorePath(home, Browser::Falkon);
    std::ofstream(store.parent_path().parent_path() / "profiles.ini") << "[Profiles]\nstartProfile=default\n";

    const Schema schema = LoadSchema(Browser::Falkon);
    Database db(store);
    BeginLoad(db, schema);

    PageMaker pages(Browser::Falkon, visible, seed, {});
    Insert url(db, "INSERT INTO history(url, title, date, count) VALUES (?, ?, ?, ?)");
    Page page;
    while (pages.Next(page)) {
        url.Text(1, page.url).Text(2, page.title.text);
        url.Int(3, page.visits.back() / 1000).Int(4, static_cast<std::int64_t>(page.visits.size())).Run();
    }
    EndLoad(db, schema);
    return pages.Counts();
}

// ---- qutebrowser -------------------------------------------------------------------

// One row per visit, appended as the visits happened, so in the order of
// their times (in seconds); a redirect source's visit is marked as such and
// has no title. A URL whose visits are all redirects is hidden. Some URLs
// were redirected on a later visit than the one they show, and some had
// another title on their earlier visits. CompletionHistory holds each listed
// URL once, with its latest visit that was no redirect.
StoreCounts WriteQutebrowser(const fs::path& home, std::int64_t visible, std::uint64_t seed) {
    struct Url {
        std::string url;
        std::string title;             // of its latest visit that was no redirect
        std::string earlierTitle;      // of its earlier visits
        std::int64_t shownVisit = -1;  // that latest visit (microseconds), -1 for a hidden URL
    };
    struct Visit {
        std::int64_t micros;
        std::uint32_t url;
        bool redirect;
    };
    PageMaker pages(Browser::Qutebrowser, visible, seed, {.hidden = true});
    Rng& rng = pages.Random();
    std::vector<Url> urls;
    std::vector<Visit> visits;
    Page page;
    while (pages.Next(page)) {
        const auto index = static_cast<std::uint32_t>(urls.size());
        Url& url = urls.emplace_back(Url{page.url, page.title.text, page.title.text});
        if (page.visits.size() > 1 && rng.Chance(0.1)) url.earlierTitle = MakeTitle(rng, *page.site, false).text;
        for (std::size_t i = 0; i < page.visits.size(); ++i) {
            // A listed URL's first visit is no redirect, so it has one to show.
            const bool redirect = page.kind == RowKind::Hidden || (i > 0 && rng.Chance(0.05));
            visits.push_back({page.visits[i], index, redirect});
            if (!redirect) url.shownVisit = page.visits[i];
        }
    }
    std::stable_sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) { return a.micros < b.micros; });

    const Schema schema = LoadSchema(Browser::Qutebrowser);
    Database db(StorePath(home, Browser::Qutebrowser));
    BeginLoad(db, schema);
    Insert history(db, "INSERT INTO History(url, title, atime, redirect) VALUES (?, ?, ?, ?)");
    for (const Visit& visit : visits) {
        const Url& url = urls[visit.url];
        const std::string_view title = visit.redirect                   ? std::string_view()
                                       : visit.micros == url.shownVisit ? url.title
                                                                        : url.earlierTitle;
        history.Text(1, url.url)
            .Text(2, title)
            .Int(3, visit.micros / kMicrosPerSecond)
            .Int(4, visit.redirect ? 1 : 0)
            .Run();
    }
    Insert completion(db, "INSERT INTO CompletionHistory(url, title, last_atime) VALUES (?, ?, ?)");
    for (const Url& url : urls)
        if (url.shownVisit >= 0)
            completion.Text(1, url.url).Text(2, url.title).Int(3, url.shownVisit / kMicrosPerSecond).Run();
    EndLoad(db, schema);
    return pages.Counts();
}

// ---- the kinds ---------------------------------------------------------------------

using StoreWriter = StoreCounts (*)(const fs::path& home, std::int64_t visible, std::uint64_t seed);

StoreCounts WriteFirefoxInVisitOrder(const fs::path& home, std::int64_t visible, std::uint64_t seed) {
    return WriteFirefox(home, visible, seed, false);
}
StoreCounts WriteFirefoxInTimeOrder(const fs::path& home, std::int64_t visible, std::uint64_t seed) {
    return WriteFirefox(home, visible, seed, true);
}

StoreWriter WriterOf(Browser browser, bool timeOrdered) {
    switch (browser) {
        case Browser::Firefox: return timeOrdered ? WriteFirefoxInTimeOrder : WriteFirefoxInVisitOrder;
        case Browser::Chromium: return WriteChromium;
        case Browser::GnomeWeb: return WriteGnomeWeb;
        case Browser::Falkon: return WriteFalkon;
        case Browser::Qutebrowser: return WriteQutebrowser;
    }
    throw std::logic_error("unknown browser");
}

constexpr Browser kFirefoxOnly[] = {Browser::Firefox};
constexpr Browser kChromiumOnly[] = {Browser::Chromium};
constexpr Browser kHalfAndHalf[] = {Browser::Firefox, Browser::Chromium};
constexpr Browser kFiveBrowsers[] = {Browser::Firefox, Browser::Chromium, Browser::GnomeWeb, Browser::Falkon,
                                     Browser::Qutebrowser};

constexpr HistoryKind kHistoryKinds[] = {
    {"firefox", "Firefox only", kFirefoxOnly},
    {"firefox-ordered", "Firefox only, its places in the order of their last visit", kFirefoxOnly, true},
    {"chromium", "Chromium only", kChromiumOnly},
    {"half", "half Firefox, half Chromium", kHalfAndHalf},
    {"five", "a fifth each in Firefox, Chromium, GNOME Web, Falkon, qutebrowser", kFiveBrowsers},
};

}  // namespace

std::string_view NameOf(Browser browser) {
    switch (browser) {
        case Browser::Firefox: return "Firefox";
        case Browser::Chromium: return "Chromium";
        case Browser::GnomeWeb: return "GNOME Web";
        case Browser::Falkon: return "Falkon";
        case Browser::Qutebrowser: return "qutebrowser";
    }
    return "?";
}

fs::path StorePath(const fs::path& home, Browser browser) {
    switch (browser) {
        case Browser::Firefox: return home / ".mozilla/firefox" / kFirefoxProfile / "places.sqlite";
        case Browser::Chromium: return home / ".config/chromium/Default/History";
        case Browser::GnomeWeb: return home / ".local/share/epiphany/ephy-history.db";
        case Browser::Falkon: return home / ".config/falkon/profiles/default/browsedata.db";
        case Browser::Qutebrowser: return home / ".local/share/qutebrowser/history.sqlite";
    }
    throw std::logic_error("unknown browser");
}

std::span<const HistoryKind> HistoryKinds() {
    return kHistoryKinds;
}

const HistoryKind* FindHistoryKind(std::string_view name) {
    for (const HistoryKind& kind : kHistoryKinds)
        if (kind.name == name) return &kind;
    return nullptr;
}

StoreCounts& StoreCounts::operator+=(const StoreCounts& other) {
    visible += other.visible;
    hidden += other.hidden;
    neverVisited += other.neverVisited;
    emptyTitles += other.emptyTitles;
    nonAsciiTitles += other.nonAsciiTitles;
    return *this;
}

StoreCounts GeneratedHistory::Total() const {
    StoreCounts total;
    for (const GeneratedStore& store : stores) total += store.counts;
    return total;
}

GeneratedHistory GenerateHistory(const fs::path& home, const HistoryKind& kind, std::int64_t visibleEntries,
                                 std::uint64_t seed) {
    GeneratedHistory result;
    const auto storeCount = static_cast<std::int64_t>(kind.browsers.size());
    for (std::int64_t i = 0; i < storeCount; ++i) {
        const Browser browser = kind.browsers[static_cast<std::size_t>(i)];
        result.stores.push_back({browser, StorePath(home, browser), {}});
        fs::create_directories(result.stores.back().path.parent_path());
    }
    std::vector<std::exception_ptr> failures(result.stores.size());
    std::vector<std::thread> threads;
    for (std::int64_t i = 0; i < storeCount; ++i) {
        const std::int64_t visible = visibleEntries / storeCount + (i < visibleEntries % storeCount ? 1 : 0);
        threads.emplace_back([&, i, visible] {
            const auto at = static_cast<std::size_t>(i);
            try {
                result.stores[at].counts = WriterOf(result.stores[at].browser, kind.timeOrdered)(home, visible, seed);
            } catch (...) {
                failures[at] = std::current_exception();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return result;
}

std::string SchemasFingerprint() {
    std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
    for (const Browser browser : kFiveBrowsers)
        for (const char c : ReadSchemaFile(browser)) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace bench
