// velmora-bench: times Velmora on generated histories of several sizes against
// the floors (the sqlite3 shell reading the same rows, a minimal C reader of
// the same query keeping the rows' strings, a plain write of the same bytes
// as history.txt) and prints one table. bench/run.sh builds and
// runs it; see bench/README.md.
//
//   velmora-bench --bin DIR --data DIR --work DIR [--sizes 10000,100000,1000000]
//                 [--repeat N] [--markdown FILE]
//
// Each time is the shortest of --repeat runs, each memory figure the median. The histories are generated once
// per size into --data and kept for later runs.
#include "history_generator.h"
#include "store_schemas.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Options {
    fs::path bin;   // where the harness executables are
    fs::path data;  // generated histories, kept between runs
    fs::path work;  // reports, logs, exported files
    std::vector<std::int64_t> sizes{10'000, 100'000, 1'000'000};
    std::vector<const bench::HistoryKind*> kinds;  // all of them unless chosen
    int repeat = 3;
    fs::path markdown;
    std::vector<std::string> wrapper;  // --profile: the command to run each start-up under
};

// ---- child processes -----------------------------------------------------------

struct Child {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // set on top of this process's environment
    std::vector<std::string> unset;
    fs::path cwd;
    fs::path log;  // stdout and stderr
};

struct Finished {
    std::int64_t startNs = 0;  // just before the process was created
    std::int64_t endNs = 0;    // when it was seen to exit
    int status = 0;
};

// Runs the child to its end (at most `timeoutSeconds`, then it is killed by
// its process id). The start time is taken just before posix_spawn, so a time
// the child reports on CLOCK_MONOTONIC minus it includes the process start.
Finished Run(const Child& child, int timeoutSeconds = 300) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (child.env.count(name) != 0 || std::find(child.unset.begin(), child.unset.end(), name) != child.unset.end())
            continue;
        envStrings.push_back(entry);
    }
    for (const auto& [name, value] : child.env) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = child.argv;
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, child.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!child.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, child.cwd.c_str());

    Finished result;
    pid_t pid = 0;
    result.startNs = MonotonicNs();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + child.argv[0] + ": " + std::strerror(rc));

    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd fd{pidfd, POLLIN, 0};
        if (poll(&fd, 1, timeoutSeconds * 1000) == 0) {
            kill(pid, SIGKILL);
            std::fprintf(stderr, "%s took longer than %d s and was stopped\n", child.argv[0].c_str(), timeoutSeconds);
        }
        close(pidfd);
    }
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    result.endNs = MonotonicNs();
    return result;
}

bool Succeeded(const Finished& f) {
    return WIFEXITED(f.status) && WEXITSTATUS(f.status) == 0;
}

std::string Tail(const fs::path& log) {
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

using Report = std::map<std::string, double>;

Report ReadReport(const fs::path& path) {
    Report report;
    std::ifstream in(path);
    std::string key;
    double value = 0;
    while (in >> key >> value) report[key] = value;
    return report;
}

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Several runs' figures in one, key by key: the shortest of each time (the
// machine may be busy with other work, which only ever adds time) and the
// median of everything else.
Report Summarise(const std::vector<Report>& runs) {
    std::map<std::string, std::vector<double>> all;
    for (const Report& run : runs)
        for (const auto& [key, value] : run) all[key].push_back(value);
    Report summary;
    for (const auto& [key, values] : all)
        summary[key] = key.ends_with("_ns") ? *std::min_element(values.begin(), values.end()) : Median(values);
    return summary;
}

double Shortest(const std::vector<double>& values) {
    return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- the histories ---------------------------------------------------------------

struct History {
    const bench::HistoryKind* kind = nullptr;  // nullptr for the empty history
    std::int64_t entries = 0;
    fs::path home;
    std::vector<fs::path> stores;  // in the kind's order of browsers
};

std::string Entries(std::int64_t n) {
    if (n == 0) return "empty";
    if (n >= 1'000'000 && n % 1'000'000 == 0) return std::to_string(n / 1'000'000) + "M";
    if (n >= 1000 && n % 1000 == 0) return std::to_string(n / 1000) + "k";
    return std::to_string(n);
}

// Where a history lives: --data/KIND-ENTRIES/home, and --data/empty/home.
History HistoryAt(const Options& options, const bench::HistoryKind* kind, std::int64_t entries) {
    History history;
    history.kind = kind;
    history.entries = entries;
    const fs::path root = options.data / (kind == nullptr ? std::string("empty")
                                                          : std::string(kind->name) + "-" + std::to_string(entries));
    history.home = root / "home";
    if (kind != nullptr)
        for (const bench::Browser browser : kind->browsers)
            history.stores.push_back(bench::StorePath(history.home, browser));
    return history;
}

// What a history's folder records of how it was made; a history made by
// another generator, or from other schemas, is made again.
std::string Stamp(const History& history) {
    return "generator " + std::to_string(bench::kGeneratorVersion) + " schemas " + bench::SchemasFingerprint() +
           " kind " + std::string(history.kind->name) + " entries " + std::to_string(history.entries) + " seed 1\n";
}

bool IsGenerated(const History& history) {
    std::ifstream in(history.home.parent_path() / "generated");
    const std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return existing == Stamp(history) &&
           std::all_of(history.stores.begin(), history.stores.end(), [](const fs::path& p) { return fs::exists(p); });
}

// Generates the histories that are missing, all at once (each store of each
// history on a thread of its own).
void Generate(const std::vector<History>& histories) {
    std::vector<const History*> missing;
    for (const History& history : histories)
        if (history.kind != nullptr && !IsGenerated(history))
            missing.push_back(&history);
        else if (history.kind == nullptr)
            fs::create_directories(history.home);
    if (missing.empty()) return;

    std::printf("generating %zu %s ...", missing.size(), missing.size() == 1 ? "history" : "histories");
    std::fflush(stdout);
    const std::int64_t start = MonotonicNs();
    std::vector<std::future<bench::GeneratedHistory>> made;
    for (const History* history : missing) {
        const fs::path root = history->home.parent_path();
        fs::remove_all(root);
        fs::create_directories(root);
        made.push_back(std::async(std::launch::async, [history] {
            return bench::GenerateHistory(history->home, *history->kind, history->entries, 1);
        }));
    }
    bench::StoreCounts total;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        total += made[i].get().Total();
        std::ofstream(missing[i]->home.parent_path() / "generated") << Stamp(*missing[i]);
    }
    std::printf(" %.1f s (%lld hidden and %lld never-visited rows besides, %lld empty and %lld non-ASCII titles)\n",
                static_cast<double>(MonotonicNs() - start) / 1e9, static_cast<long long>(total.hidden),
                static_cast<long long>(total.neverVisited), static_cast<long long>(total.emptyTitles),
                static_cast<long long>(total.nonAsciiTitles));
}

// ---- the floors --------------------------------------------------------------------

// A database file opened by the shell without locks and without the -shm
// file that a read-only open of a WAL database would create beside it: the
// cheapest read there is.
std::string Immutable(const fs::path& store) {
    return "file:" + store.string() + "?immutable=1";
}

// The tables of a generated store and their columns, read as the shell
// reads it.
std::vector<urlhistory::NamedTable> TablesOf(const fs::path& store) {
    sqlite3* db = nullptr;
    std::vector<urlhistory::NamedTable> tables;
    sqlite3_stmt* names = nullptr;
    if (sqlite3_open_v2(Immutable(store).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT m.name, c.name FROM sqlite_master m, pragma_table_info(m.name) c"
                           " WHERE m.type = 'table' ORDER BY m.name",
                           -1, &names, nullptr) == SQLITE_OK) {
        while (sqlite3_step(names) == SQLITE_ROW) {
            const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(names, 0));
            if (tables.empty() || tables.back().name != table) tables.push_back({table, {}});
            tables.back().columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names, 1)));
        }
    }
    sqlite3_finalize(names);
    sqlite3_close(db);
    if (tables.empty()) throw std::runtime_error("cannot list the tables of " + store.string());
    return tables;
}

// The rows Velmora shows from a browser's store, in its order: the service's
// own query for a store with those tables and columns (the service may read
// the same rows in shares or ranges of time instead, and sort them itself).
const char* QueryOf(bench::Browser browser, const fs::path& store) {
    using urlhistory::StoreFamily;
    StoreFamily family{};
    switch (browser) {
        case bench::Browser::Firefox: family = StoreFamily::Firefox; break;
        case bench::Browser::Chromium: family = StoreFamily::Chromium; break;
        case bench::Browser::GnomeWeb: family = StoreFamily::GnomeWeb; break;
        case bench::Browser::Falkon: family = StoreFamily::Falkon; break;
        case bench::Browser::Qutebrowser: family = StoreFamily::Qutebrowser; break;
    }
    const char* query = urlhistory::RecordQuery(family, TablesOf(store));
    if (query == nullptr) throw std::runtime_error("no schema of the service fits " + store.string());
    return query;
}

std::int64_t CountLines(const fs::path& path) {
    const std::string text = ReadFile(path);
    return std::count(text.begin(), text.end(), '\n');
}

// The sqlite3 shell running the query on the store, its output into the
// file; the seconds it took.
double RunShell(const Options& options, const fs::path& store, const char* query, const fs::path& output) {
    Child child;
    child.argv = {"sqlite3", "-batch", Immutable(store), ".output " + output.string(), query};
    child.log = options.work / "sqlite-floor.log";
    fs::remove(child.log);
    const Finished f = Run(child);
    if (!Succeeded(f)) throw std::runtime_error("sqlite3 failed: " + Tail(child.log));
    return static_cast<double>(f.endNs - f.startNs) / 1e9;
}

// The sqlite3 shell reading the rows Velmora shows into a file, one shell
// per store, one after another, each running its store's query as it is;
// the seconds all took. The rows are checked to be as many as Velmora shows.
// (One shell merging the stores in Velmora's order needs one more sort of all
// rows: it took longer still.)
double SqliteFloorSeconds(const Options& options, const History& history) {
    double seconds = 0;
    std::int64_t rows = 0;
    for (std::size_t i = 0; i < history.stores.size(); ++i) {
        const fs::path output = options.work / ("sqlite-floor-" + std::to_string(i) + ".txt");
        seconds += RunShell(options, history.stores[i], QueryOf(history.kind->browsers[i], history.stores[i]), output);
        rows += CountLines(output);
    }
    if (rows != history.entries)
        throw std::runtime_error("the sqlite3 shell read " + std::to_string(rows) + " rows instead of " +
                                 std::to_string(history.entries));
    return seconds;
}

// The minimal C reader (c_reader_floor.c) running the same query on each
// store, one after another, the rows' strings kept in an array; the seconds
// all took. Its rows are checked to be as many as Velmora shows.
double CReaderFloorSeconds(const Options& options, const History& history) {
    double seconds = 0;
    std::int64_t rows = 0;
    for (std::size_t i = 0; i < history.stores.size(); ++i) {
        Child child;
        child.argv = {(options.bin / "velmora-bench-c-floor").string(), Immutable(history.stores[i]),
                      QueryOf(history.kind->browsers[i], history.stores[i])};
        child.log = options.work / "c-floor.log";
        fs::remove(child.log);
        const Finished f = Run(child);
        if (!Succeeded(f)) throw std::runtime_error("the C reader failed: " + Tail(child.log));
        seconds += static_cast<double>(f.endNs - f.startNs) / 1e9;
        rows += std::stoll(ReadFile(child.log));
    }
    if (rows != history.entries)
        throw std::runtime_error("the C reader read " + std::to_string(rows) + " rows instead of " +
                                 std::to_string(history.entries));
    return seconds;
}

void WriteAll(int fd, const std::string& bytes) {
    constexpr std::size_t kChunk = 64 * 1024;  // the size of CFile's buffer
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, std::min(kChunk, bytes.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
        at += static_cast<std::size_t>(n);
    }
}

// Writing the same bytes as history.txt: plainly (open, write, close), and as
// the export must (to a new file, flushed to the device, renamed over the old).
// The old file is on the device, as a history.txt saved before is: renaming
// over it frees its blocks, which renaming over a file never flushed does not
// need to.
struct WriteFloor {
    double plain = 0;
    double durable = 0;
};

WriteFloor WriteFloorSeconds(const Options& options, const std::string& bytes) {
    const fs::path target = options.work / "write-floor.txt";
    WriteFloor floor;
    std::int64_t start = MonotonicNs();
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    WriteAll(fd, bytes);
    close(fd);
    floor.plain = static_cast<double>(MonotonicNs() - start) / 1e9;
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    fsync(fd);
    close(fd);

    const fs::path temporary = options.work / ".write-floor.txt.tmp";
    start = MonotonicNs();
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    WriteAll(fd, bytes);
    fsync(fd);
    close(fd);
    std::rename(temporary.c_str(), target.c_str());
    floor.durable = static_cast<double>(MonotonicNs() - start) / 1e9;
    return floor;
}

// ---- Velmora -----------------------------------------------------------------------

// One run of a harness on a history, under Qt's offscreen platform, with the
// history's folder as the home and every XDG folder inside it; with a
// wrapper, the start-up alone, under the wrapper (a profiler).
Report RunHarness(const Options& options, const History& history, const char* harness,
                  const std::vector<std::string>& wrapper = {}) {
    const fs::path report = options.work / "report.txt";
    const fs::path runtime = options.work / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::remove(report);
    Child child;
    child.argv = wrapper;
    child.argv.push_back((options.bin / harness).string());
    child.env = {{"HOME", history.home.string()},
                 {"XDG_CONFIG_HOME", (history.home / ".config").string()},
                 {"XDG_DATA_HOME", (history.home / ".local/share").string()},
                 {"XDG_CACHE_HOME", (history.home / ".cache").string()},
                 {"XDG_RUNTIME_DIR", runtime.string()},
                 {"QT_QPA_PLATFORM", "offscreen"},
                 {"VELMORA_BENCH_REPORT", report.string()},
                 {"VELMORA_BENCH_EXPECT_ROWS", std::to_string(history.entries)}};
    if (!wrapper.empty()) child.env["VELMORA_BENCH_FIRST_FRAME_ONLY"] = "1";
    child.unset = {"CHROME_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY", "VELMORA_BENCH_FIRST_FRAME_ONLY"};
    child.cwd = options.work;
    child.log = options.work / (std::string(harness) + ".log");
    fs::remove(child.log);
    const Finished f = Run(child, wrapper.empty() ? 300 : 3600);
    Report figures = ReadReport(report);
    if (figures.count("collect_ok") != 0 && figures["collect_ok"] == 0)
        throw std::runtime_error(std::string(harness) +
                                 ": Velmora failed to get the history (its box \"Failed to get history\"):\n" +
                                 Tail(child.log));
    if (!Succeeded(f) || figures.count("done") == 0)
        throw std::runtime_error(std::string(harness) + " did not finish its run:\n" + Tail(child.log));
    if (figures["list_rows"] != static_cast<double>(history.entries))
        throw std::runtime_error(std::string(harness) + " showed " + std::to_string(figures["list_rows"]) +
                                 " rows instead of " + std::to_string(history.entries));
    // Times the child took on CLOCK_MONOTONIC become times since its start.
    for (const char* key : {"qt_started_ns", "init_dialog_ns", "first_frame_ns"})
        if (figures.count(key) != 0) figures[key] -= static_cast<double>(f.startNs);
    figures["process_ns"] = static_cast<double>(f.endNs - f.startNs);
    return figures;
}

// ---- the table ---------------------------------------------------------------------

struct SizeResult {
    std::int64_t entries = 0;
    double sqliteFloor = 0;  // seconds
    double cFloor = 0;       // seconds, the minimal C reader
    WriteFloor writeFloor;
    std::int64_t exportBytes = 0;
    Report phases;  // velmora-bench-phases, summarised over the runs
    Report window;  // velmora-bench-window, likewise
};

// One kind of history at every size.
struct KindResult {
    const bench::HistoryKind* kind = nullptr;
    std::vector<SizeResult> sizes;
};

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Ms(double ns) {
    return Fixed(ns / 1e6, ns < 1e8 ? 2 : 0);
}
std::string MiB(double bytes) {
    return Fixed(bytes / (1024.0 * 1024.0), 1);
}

struct Table {
    std::string title;  // printed above it, if any
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

void PrintText(const Table& table) {
    std::vector<std::size_t> width(table.header.size(), 0);
    auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
    };
    measure(table.header);
    for (const auto& row : table.rows) measure(row);
    if (!table.title.empty()) std::printf("%s\n", table.title.c_str());
    auto print = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i)
            std::printf(i == 0 ? "%-*s" : "  %*s", static_cast<int>(width[i]), row[i].c_str());
        std::printf("\n");
    };
    print(table.header);
    for (const auto& row : table.rows) print(row);
}

void WriteMarkdown(std::ostream& out, const Table& table) {
    if (!table.title.empty()) out << "**" << table.title << "**\n\n";
    auto line = [&](const std::vector<std::string>& row) {
        out << "|";
        // Markdown drops leading spaces: an indented (detail) row keeps its
        // indent as an em space.
        for (const std::string& cell : row)
            out << " " << (cell.starts_with("  ") ? "&emsp;" + cell.substr(2) : cell) << " |";
        out << "\n";
    };
    line(table.header);
    out << "|---";
    for (std::size_t i = 1; i < table.header.size(); ++i) out << "|---:";
    out << "|\n";
    for (const auto& row : table.rows) line(row);
}

// The time to the first frame, per the time of the sqlite3 floor.
double FrameRatio(const SizeResult& r) {
    return r.window.at("first_frame_ns") / 1e9 / r.sqliteFloor;
}

// ... and per the time of the minimal C reader.
double FrameRatioToC(const SizeResult& r) {
    return r.window.at("first_frame_ns") / 1e9 / r.cFloor;
}

double ExportRatio(const SizeResult& r) {
    return r.window.at("export_ns") / 1e9 / r.writeFloor.durable;
}

// Peak memory above the empty history's, per byte of text shown.
double MemoryRatio(const SizeResult& r, const SizeResult& base) {
    return (r.window.at("export_peak_rss") - base.window.at("export_peak_rss")) / r.window.at("text_bytes");
}

double WorstScrollFrameNs(const SizeResult& r) {
    return std::max(r.window.at("scroll_middle_worst_ns"), r.window.at("scroll_end_worst_ns"));
}

// The growth of the start-up's time per entry from one size to the next.
double PerEntryGrowth(const SizeResult& big, const SizeResult& previous) {
    return (big.window.at("first_frame_ns") / static_cast<double>(big.entries)) /
           (previous.window.at("first_frame_ns") / static_cast<double>(previous.entries));
}

// One kind's figures, a column per size after the empty history's.
Table Figures(const KindResult& kind, const SizeResult& base) {
    std::vector<const SizeResult*> results{&base};
    for (const SizeResult& r : kind.sizes) results.push_back(&r);
    Table t;
    t.title = std::string(kind.kind->description) + " (" + std::string(kind.kind->name) + ")";
    t.header = {"entries"};
    for (const SizeResult* r : results) t.header.push_back(Entries(r->entries));
    auto row = [&](const std::string& name, auto cell) {
        std::vector<std::string> cells{name};
        for (const SizeResult* r : results) cells.push_back(cell(*r));
        t.rows.push_back(cells);
    };
    auto ofHistory = [](auto cell) {  // a figure the empty history has none of
        return [cell](const SizeResult& r) { return r.entries > 0 ? cell(r) : std::string("-"); };
    };
    auto perEntry = [](double ns, std::int64_t entries) { return Fixed(ns / 1e3 / static_cast<double>(entries), 3); };
    row(kind.kind->browsers.size() > 1 ? "floor: sqlite3 reads each store's rows to a file, one after another (ms)"
                                       : "floor: sqlite3 reads the rows to a file (ms)",
        ofHistory([](const SizeResult& r) { return Ms(r.sqliteFloor * 1e9); }));
    row(kind.kind->browsers.size() > 1 ? "floor: a minimal C reader keeps each store's rows, one after another (ms)"
                                       : "floor: a minimal C reader keeps the rows' strings (ms)",
        ofHistory([](const SizeResult& r) { return Ms(r.cFloor * 1e9); }));
    row("floor: plain write of history.txt's bytes (ms)",
        [](const SizeResult& r) { return Ms(r.writeFloor.plain * 1e9); });
    row("floor: same, flushed to disk and renamed (ms)",
        [](const SizeResult& r) { return Ms(r.writeFloor.durable * 1e9); });
    row("process start to Qt started (ms)", [](const SizeResult& r) { return Ms(r.window.at("qt_started_ns")); });
    row("CollectHistory: service + all records (ms)",
        [](const SizeResult& r) { return Ms(r.phases.at("collect_ns")); });
    row("AddEntry for all entries, then the list freed (ms)",
        [](const SizeResult& r) { return Ms(r.phases.at("fill_ns")); });
    row("process start to first frame with rows (ms)",
        [](const SizeResult& r) { return Ms(r.window.at("first_frame_ns")); });
    row("  ratio to the sqlite3 floor", ofHistory([](const SizeResult& r) { return Fixed(FrameRatio(r), 2); }));
    row("  ratio to the C reader floor", ofHistory([](const SizeResult& r) { return Fixed(FrameRatioToC(r), 2); }));
    for (const char* where : {"middle", "end"}) {
        const std::string key = std::string("scroll_") + where;
        row(std::string("scroll to the ") + where + ": jump frame (ms)",
            ofHistory([key](const SizeResult& r) { return Ms(r.window.at(key + "_jump_ns")); }));
        row(std::string("  worst / mean frame near the ") + where + " (ms)", ofHistory([key](const SizeResult& r) {
                return Ms(r.window.at(key + "_worst_ns")) + " / " + Ms(r.window.at(key + "_mean_ns"));
            }));
    }
    row("export: OnDblclkList via NM_DBLCLK (ms)", [](const SizeResult& r) { return Ms(r.window.at("export_ns")); });
    row("  ratio to the plain write",
        [](const SizeResult& r) { return Fixed(r.window.at("export_ns") / 1e9 / r.writeFloor.plain, 2); });
    row("  ratio to the flushed write", [](const SizeResult& r) { return Fixed(ExportRatio(r), 2); });
    row("history.txt (MiB)", [](const SizeResult& r) { return MiB(static_cast<double>(r.exportBytes)); });
    row("text shown (MiB)", [](const SizeResult& r) { return MiB(r.window.at("text_bytes")); });
    row("peak RSS (MiB)", [](const SizeResult& r) { return MiB(r.window.at("export_peak_rss")); });
    row("  (peak RSS - empty-history base) / text",
        [&](const SizeResult& r) { return r.entries > 0 ? Fixed(MemoryRatio(r, base), 2) : std::string("base"); });
    row("per entry: start to first frame (us)",
        ofHistory([&](const SizeResult& r) { return perEntry(r.window.at("first_frame_ns"), r.entries); }));
    row("per entry: CollectHistory (us)",
        ofHistory([&](const SizeResult& r) { return perEntry(r.phases.at("collect_ns"), r.entries); }));
    row("per entry: AddEntry, list freed (us)",
        ofHistory([&](const SizeResult& r) { return perEntry(r.phases.at("fill_ns"), r.entries); }));
    row("per entry: the program's thread, both (us)", ofHistory([&](const SizeResult& r) {
            return perEntry(r.phases.at("collect_ns") + r.phases.at("fill_ns"), r.entries);
        }));
    row("per entry: export (us)",
        ofHistory([&](const SizeResult& r) { return perEntry(r.window.at("export_ns"), r.entries); }));
    row("per entry: sqlite3 floor (us)",
        ofHistory([&](const SizeResult& r) { return perEntry(r.sqliteFloor * 1e9, r.entries); }));
    return t;
}

std::string Verdict(double measured, bool met, int decimals = 2) {
    return Fixed(measured, decimals) + (met ? " met" : " MISSED");
}

// The targets, each checked on every kind's largest size (and its neighbour
// for the growth per entry): a column per kind.
Table Targets(const std::vector<KindResult>& kinds, const SizeResult& base) {
    Table t;
    const std::int64_t largest = kinds.front().sizes.back().entries;
    t.header = {"target (on " + Entries(largest) + " entries)", "limit"};
    for (const KindResult& kind : kinds) t.header.push_back(std::string(kind.kind->name));
    auto row = [&](const std::string& name, const std::string& limit, auto cell) {
        std::vector<std::string> cells{name, limit};
        for (const KindResult& kind : kinds) cells.push_back(cell(kind.sizes));
        t.rows.push_back(cells);
    };
    // The first frame is held to its floors at every size from 100k on, the
    // smaller ones being mostly the start of Qt.
    const std::vector<SizeResult>& sizes = kinds.front().sizes;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i].entries < 100'000 && i + 1 < sizes.size()) continue;
        const std::string on = sizes[i].entries == largest ? "" : ", " + Entries(sizes[i].entries);
        row("start to first frame / sqlite3 floor" + on, "1.00",
            [i](const std::vector<SizeResult>& s) { return Verdict(FrameRatio(s[i]), FrameRatio(s[i]) <= 1.0); });
        row("start to first frame / C reader floor" + on, "1.60",
            [i](const std::vector<SizeResult>& s) { return Verdict(FrameRatioToC(s[i]), FrameRatioToC(s[i]) <= 1.6); });
    }
    row("the program's thread per entry (us)", "0.80", [](const std::vector<SizeResult>& s) {
        const SizeResult& r = s.back();
        const double us = (r.phases.at("collect_ns") + r.phases.at("fill_ns")) / 1e3 / static_cast<double>(r.entries);
        return Verdict(us, us <= 0.8, 3);
    });
    // The list of entries and the list view's own copies are held at once:
    // twice the text and the entries' nodes.
    row("(peak RSS - base) / text shown", "2.30", [&](const std::vector<SizeResult>& s) {
        return Verdict(MemoryRatio(s.back(), base), MemoryRatio(s.back(), base) <= 2.3);
    });
    row("export / flushed and renamed write", "1.50",
        [](const std::vector<SizeResult>& s) { return Verdict(ExportRatio(s.back()), ExportRatio(s.back()) <= 1.5); });
    row("worst scroll frame (ms)", "< 16", [](const std::vector<SizeResult>& s) {
        return Verdict(WorstScrollFrameNs(s.back()) / 1e6, WorstScrollFrameNs(s.back()) < 16e6);
    });
    if (kinds.front().sizes.size() >= 2) {
        const std::int64_t previous = kinds.front().sizes[kinds.front().sizes.size() - 2].entries;
        row("start to first frame per entry, " + Entries(largest) + " / " + Entries(previous), "1.30",
            [](const std::vector<SizeResult>& s) {
                const double growth = PerEntryGrowth(s.back(), s[s.size() - 2]);
                return Verdict(growth, growth <= 1.3);
            });
    }
    return t;
}

std::vector<std::int64_t> ParseSizes(const std::string& list) {
    std::vector<std::int64_t> sizes;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::int64_t factor = 1;
        if (!item.empty() && (item.back() == 'k' || item.back() == 'K')) factor = 1000;
        if (!item.empty() && (item.back() == 'm' || item.back() == 'M')) factor = 1'000'000;
        if (factor != 1) item.pop_back();
        const std::int64_t n = std::stoll(item) * factor;
        if (n <= 0) throw std::runtime_error("sizes must be positive");
        sizes.push_back(n);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

std::vector<const bench::HistoryKind*> ParseKinds(const std::string& list) {
    std::vector<const bench::HistoryKind*> kinds;
    std::stringstream in(list);
    std::string name;
    while (std::getline(in, name, ',')) {
        const bench::HistoryKind* kind = bench::FindHistoryKind(name);
        if (kind == nullptr) {
            std::string known;
            for (const bench::HistoryKind& k : bench::HistoryKinds()) known.append(" ").append(k.name);
            throw std::runtime_error("unknown kind of history " + name + "; the kinds are" + known);
        }
        kinds.push_back(kind);
    }
    return kinds;
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (const bench::HistoryKind& kind : bench::HistoryKinds()) options.kinds.push_back(&kind);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--bin")
            options.bin = value();
        else if (arg == "--data")
            options.data = value();
        else if (arg == "--work")
            options.work = value();
        else if (arg == "--sizes")
            options.sizes = ParseSizes(value());
        else if (arg == "--kinds")
            options.kinds = ParseKinds(value());
        else if (arg == "--repeat")
            options.repeat = std::max(1, std::stoi(value()));
        else if (arg == "--markdown")
            options.markdown = value();
        else if (arg == "--profile")
            options.wrapper = SplitWords(value());
        else
            throw std::runtime_error("unknown option " + arg);
    }
    if (options.bin.empty() || options.data.empty() || options.work.empty())
        throw std::runtime_error(
            "usage: velmora-bench --bin DIR --data DIR --work DIR [--sizes 10k,100k,1M] "
            "[--kinds firefox,firefox-ordered,chromium,half,five] [--repeat N] [--markdown FILE] "
            "[--profile 'COMMAND ARGS']");
    options.bin = fs::absolute(options.bin);
    options.data = fs::absolute(options.data);
    options.work = fs::absolute(options.work);
    return options;
}

SizeResult Measure(const Options& options, const History& history) {
    SizeResult result;
    result.entries = history.entries;
    std::printf("measuring %s, %s entries ...",
                history.kind != nullptr ? std::string(history.kind->name).c_str() : "the empty history",
                Entries(history.entries).c_str());
    std::fflush(stdout);
    std::vector<double> sqlite, c, plain, durable;
    std::vector<Report> phases, window;
    for (int run = 0; run < options.repeat; ++run) {
        if (history.kind != nullptr) {
            sqlite.push_back(SqliteFloorSeconds(options, history));
            c.push_back(CReaderFloorSeconds(options, history));
        }
        phases.push_back(RunHarness(options, history, "velmora-bench-phases"));
        window.push_back(RunHarness(options, history, "velmora-bench-window"));
        const std::string exported = ReadFile(options.work / "history.txt");
        result.exportBytes = static_cast<std::int64_t>(exported.size());
        const WriteFloor floor = WriteFloorSeconds(options, exported);
        plain.push_back(floor.plain);
        durable.push_back(floor.durable);
        std::printf(" %d", run + 1);
        std::fflush(stdout);
    }
    std::printf("\n");
    result.sqliteFloor = Shortest(sqlite);
    result.cFloor = Shortest(c);
    result.writeFloor = {Shortest(plain), Shortest(durable)};
    result.phases = Summarise(phases);
    result.window = Summarise(window);
    return result;
}

// Each history's start-up once, to its first frame, under the profiler.
void Profile(const Options& options, const std::vector<History>& histories) {
    for (const History& history : histories) {
        if (history.kind == nullptr) continue;
        const Report figures = RunHarness(options, history, "velmora-bench-window", options.wrapper);
        std::printf("%s, %s entries: first frame %s ms after the start, under %s (in %s)\n",
                    std::string(history.kind->name).c_str(), Entries(history.entries).c_str(),
                    Ms(figures.at("first_frame_ns")).c_str(), options.wrapper.front().c_str(), options.work.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        fs::create_directories(options.data);
        fs::create_directories(options.work);

        // The empty history first: Qt's and the program's own memory, the base.
        const History empty = HistoryAt(options, nullptr, 0);
        std::vector<History> histories{empty};
        for (const bench::HistoryKind* kind : options.kinds)
            for (std::int64_t entries : options.sizes) histories.push_back(HistoryAt(options, kind, entries));
        Generate(histories);
        if (!options.wrapper.empty()) {
            Profile(options, histories);
            return 0;
        }

        const SizeResult base = Measure(options, empty);
        std::vector<KindResult> results;
        for (std::size_t k = 0; k < options.kinds.size(); ++k) {
            KindResult& kind = results.emplace_back(KindResult{options.kinds[k], {}});
            for (std::size_t s = 0; s < options.sizes.size(); ++s)
                kind.sizes.push_back(Measure(options, histories[1 + k * options.sizes.size() + s]));
        }

        std::printf("\nVelmora on generated histories; times: the shortest of %d runs, memory: the median\n",
                    options.repeat);
        // The verdicts last on the terminal, first in the Markdown file.
        std::vector<Table> tables{Targets(results, base)};
        for (const KindResult& kind : results) tables.push_back(Figures(kind, base));
        for (std::size_t i = 1; i <= tables.size(); ++i) {
            std::printf("\n");
            PrintText(tables[i % tables.size()]);
        }
        if (!options.markdown.empty()) {
            std::ofstream markdown(options.markdown);
            for (std::size_t i = 0; i < tables.size(); ++i) {
                if (i > 0) markdown << "\n";
                WriteMarkdown(markdown, tables[i]);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-bench: %s\n", e.what());
        return 1;
    }
}
