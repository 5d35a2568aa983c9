// velmora-bench: times Velmora on generated histories of several sizes against
// the floors (the sqlite3 shell reading the same rows, a plain write of the
// same bytes as history.txt) and prints one table. bench/run.sh builds and
// runs it; see README.md, "Performance".
//
//   velmora-bench --bin DIR --data DIR --work DIR [--sizes 10000,100000,1000000]
//                 [--repeat N] [--markdown FILE]
//
// Each time is the shortest of --repeat runs, each memory figure the median. The histories are generated once
// per size into --data and kept for later runs.
#include "history_generator.h"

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
    int repeat = 3;
    fs::path markdown;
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
        if (child.env.count(name) != 0 ||
            std::find(child.unset.begin(), child.unset.end(), name) != child.unset.end())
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

// ---- the histories ---------------------------------------------------------------

struct History {
    fs::path home;
    fs::path firefox;   // empty for the empty history
    fs::path chromium;
    std::int64_t entries = 0;
};

History PrepareHistory(const Options& options, std::int64_t entries) {
    History history;
    history.entries = entries;
    const fs::path root = options.data / std::to_string(entries);
    history.home = root / "home";
    if (entries == 0) {  // no browser at all: an empty history
        fs::create_directories(history.home);
        return history;
    }
    history.firefox = history.home / ".mozilla/firefox/bench0001.default-esr/places.sqlite";
    history.chromium = history.home / ".config/chromium/Default/History";
    const std::string stamp = "generator " + std::to_string(bench::kGeneratorVersion) + " entries " +
                              std::to_string(entries) + " seed 1\n";
    std::ifstream in(root / "generated");
    std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (existing == stamp && fs::exists(history.firefox) && fs::exists(history.chromium)) return history;

    std::printf("generating %lld entries ...", static_cast<long long>(entries));
    std::fflush(stdout);
    const std::int64_t start = MonotonicNs();
    fs::remove_all(root);
    fs::create_directories(root);
    const bench::GeneratedHistory made = bench::GenerateHistory(history.home, entries, 1);
    std::ofstream(root / "generated") << stamp;
    std::printf(" %.1f s (%lld hidden and %lld never-visited rows besides, %lld empty and %lld non-ASCII titles)\n",
                static_cast<double>(MonotonicNs() - start) / 1e9, static_cast<long long>(made.hidden),
                static_cast<long long>(made.neverVisited), static_cast<long long>(made.emptyTitles),
                static_cast<long long>(made.nonAsciiTitles));
    return history;
}

// ---- the floors --------------------------------------------------------------------

// The sqlite3 shell reading the rows Velmora shows, in the order it shows
// them (oldest first; it puts each at the top), with the times both stores
// keep, into a file. immutable=1 opens the files without locks and without
// the -shm file that a read-only open of Firefox's WAL database would create
// beside it: the cheapest read there is.
double SqliteFloorSeconds(const Options& options, const History& history) {
    const std::string query =
        "SELECT url, title, t FROM ("
        " SELECT id, url, title, last_visit_date AS t, 0 AS store FROM moz_places"
        "  WHERE hidden = 0 AND last_visit_date IS NOT NULL"
        " UNION ALL"
        " SELECT id, url, title, last_visit_time - 11644473600000000, 1 FROM chromium.urls"
        "  WHERE hidden = 0 AND last_visit_time > 0"
        ") ORDER BY t, store, id";
    Child child;
    child.argv = {"sqlite3", "-batch", "file:" + history.firefox.string() + "?immutable=1",
                  ".output " + (options.work / "sqlite-floor.txt").string(),
                  "ATTACH 'file:" + history.chromium.string() + "?immutable=1' AS chromium", query};
    child.log = options.work / "sqlite-floor.log";
    fs::remove(child.log);
    const Finished f = Run(child);
    if (!Succeeded(f)) throw std::runtime_error("sqlite3 failed: " + Tail(child.log));
    return static_cast<double>(f.endNs - f.startNs) / 1e9;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
// history's folder as the home and every XDG folder inside it.
Report RunHarness(const Options& options, const History& history, const char* harness) {
    const fs::path report = options.work / "report.txt";
    const fs::path runtime = options.work / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::remove(report);
    Child child;
    child.argv = {(options.bin / harness).string()};
    child.env = {{"HOME", history.home.string()},
                 {"XDG_CONFIG_HOME", (history.home / ".config").string()},
                 {"XDG_DATA_HOME", (history.home / ".local/share").string()},
                 {"XDG_CACHE_HOME", (history.home / ".cache").string()},
                 {"XDG_RUNTIME_DIR", runtime.string()},
                 {"QT_QPA_PLATFORM", "offscreen"},
                 {"VELMORA_BENCH_REPORT", report.string()},
                 {"VELMORA_BENCH_EXPECT_ROWS", std::to_string(history.entries)}};
    child.unset = {"CHROME_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY"};
    child.cwd = options.work;
    child.log = options.work / (std::string(harness) + ".log");
    fs::remove(child.log);
    const Finished f = Run(child);
    Report figures = ReadReport(report);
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
    WriteFloor writeFloor;
    std::int64_t exportBytes = 0;
    Report phases;  // velmora-bench-phases, summarised over the runs
    Report window;  // velmora-bench-window, likewise
};

std::string Entries(std::int64_t n) {
    if (n == 0) return "empty";
    if (n >= 1'000'000 && n % 1'000'000 == 0) return std::to_string(n / 1'000'000) + "M";
    if (n >= 1000 && n % 1000 == 0) return std::to_string(n / 1000) + "k";
    return std::to_string(n);
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Ms(double ns) { return Fixed(ns / 1e6, ns < 1e8 ? 2 : 0); }
std::string MiB(double bytes) { return Fixed(bytes / (1024.0 * 1024.0), 1); }

struct Table {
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
    auto print = [&](const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i)
            std::printf(i == 0 ? "%-*s" : "  %*s", static_cast<int>(width[i]), row[i].c_str());
        std::printf("\n");
    };
    print(table.header);
    for (const auto& row : table.rows) print(row);
}

void WriteMarkdown(std::ostream& out, const Table& table) {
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

Table Figures(const std::vector<SizeResult>& results) {
    Table t;
    t.header = {"entries"};
    for (const SizeResult& r : results) t.header.push_back(Entries(r.entries));
    auto row = [&](const std::string& name, auto cell) {
        std::vector<std::string> cells{name};
        for (const SizeResult& r : results) cells.push_back(cell(r));
        t.rows.push_back(cells);
    };
    auto perEntry = [](double ns, std::int64_t entries) {
        return entries > 0 ? Fixed(ns / 1e3 / static_cast<double>(entries), 3) : std::string("-");
    };
    row("floor: sqlite3 reads the rows to a file (ms)",
        [](const SizeResult& r) { return r.entries > 0 ? Ms(r.sqliteFloor * 1e9) : std::string("-"); });
    row("floor: plain write of history.txt's bytes (ms)", [](const SizeResult& r) { return Ms(r.writeFloor.plain * 1e9); });
    row("floor: same, flushed to disk and renamed (ms)", [](const SizeResult& r) { return Ms(r.writeFloor.durable * 1e9); });
    row("process start to Qt started (ms)", [](const SizeResult& r) { return Ms(r.window.at("qt_started_ns")); });
    row("CollectHistory: service + all records (ms)", [](const SizeResult& r) { return Ms(r.phases.at("collect_ns")); });
    row("AddEntry for all entries (ms)", [](const SizeResult& r) { return Ms(r.phases.at("fill_ns")); });
    row("process start to first frame with rows (ms)", [](const SizeResult& r) { return Ms(r.window.at("first_frame_ns")); });
    row("  ratio to the sqlite3 floor", [](const SizeResult& r) {
        return r.entries > 0 ? Fixed(r.window.at("first_frame_ns") / 1e9 / r.sqliteFloor, 2) : std::string("-");
    });
    for (const char* where : {"middle", "end"}) {
        const std::string key = std::string("scroll_") + where;
        row(std::string("scroll to the ") + where + ": jump frame (ms)", [key](const SizeResult& r) {
            return r.window.count(key + "_jump_ns") ? Ms(r.window.at(key + "_jump_ns")) : std::string("-");
        });
        row(std::string("  worst / mean frame near the ") + where + " (ms)", [key](const SizeResult& r) {
            return r.window.count(key + "_worst_ns")
                       ? Ms(r.window.at(key + "_worst_ns")) + " / " + Ms(r.window.at(key + "_mean_ns"))
                       : std::string("-");
        });
    }
    row("export: OnDblclkList via NM_DBLCLK (ms)", [](const SizeResult& r) { return Ms(r.window.at("export_ns")); });
    row("  ratio to the plain write", [](const SizeResult& r) {
        return Fixed(r.window.at("export_ns") / 1e9 / r.writeFloor.plain, 2);
    });
    row("  ratio to the flushed write", [](const SizeResult& r) {
        return Fixed(r.window.at("export_ns") / 1e9 / r.writeFloor.durable, 2);
    });
    row("history.txt (MiB)", [](const SizeResult& r) { return MiB(static_cast<double>(r.exportBytes)); });
    row("text shown (MiB)", [](const SizeResult& r) { return MiB(r.window.at("text_bytes")); });
    row("peak RSS (MiB)", [](const SizeResult& r) { return MiB(r.window.at("export_peak_rss")); });
    row("  (peak RSS - empty-history base) / text", [&](const SizeResult& r) {
        const double base = results.front().window.at("export_peak_rss");
        return r.entries > 0 ? Fixed((r.window.at("export_peak_rss") - base) / r.window.at("text_bytes"), 2)
                             : std::string("base");
    });
    row("per entry: start to first frame (us)",
        [&](const SizeResult& r) { return perEntry(r.window.at("first_frame_ns"), r.entries); });
    row("per entry: CollectHistory (us)", [&](const SizeResult& r) { return perEntry(r.phases.at("collect_ns"), r.entries); });
    row("per entry: AddEntry (us)", [&](const SizeResult& r) { return perEntry(r.phases.at("fill_ns"), r.entries); });
    row("per entry: export (us)", [&](const SizeResult& r) { return perEntry(r.window.at("export_ns"), r.entries); });
    row("per entry: sqlite3 floor (us)", [&](const SizeResult& r) { return perEntry(r.sqliteFloor * 1e9, r.entries); });
    return t;
}

std::string Verdict(bool met) { return met ? "met" : "MISSED"; }

// The targets, checked on the largest size (and its neighbour for linearity).
Table Targets(const std::vector<SizeResult>& results) {
    Table t;
    t.header = {"target (on " + Entries(results.back().entries) + " entries)", "measured", "limit", "verdict"};
    const SizeResult& big = results.back();
    const double base = results.front().window.at("export_peak_rss");
    if (big.entries == 0) return t;

    const double frameRatio = big.window.at("first_frame_ns") / 1e9 / big.sqliteFloor;
    t.rows.push_back({"start to first frame / sqlite3 floor", Fixed(frameRatio, 2), "1.50", Verdict(frameRatio <= 1.5)});
    const double exportRatio = big.window.at("export_ns") / 1e9 / big.writeFloor.plain;
    t.rows.push_back({"export / plain write", Fixed(exportRatio, 2), "2.00", Verdict(exportRatio <= 2.0)});
    const double rss = big.window.at("export_peak_rss");
    const double bound = 2.5 * big.window.at("text_bytes") + base;
    t.rows.push_back({"peak RSS (MiB) / 2.5 x text + base", MiB(rss), MiB(bound), Verdict(rss <= bound)});
    double worstFrame = 0;
    for (const char* key : {"scroll_middle_worst_ns", "scroll_end_worst_ns"})
        worstFrame = std::max(worstFrame, big.window.at(key));
    t.rows.push_back({"worst scroll frame (ms)", Ms(worstFrame), "16", Verdict(worstFrame < 16e6)});
    if (results.size() >= 3) {
        const SizeResult& previous = results[results.size() - 2];
        const double growth = (big.window.at("first_frame_ns") / static_cast<double>(big.entries)) /
                              (previous.window.at("first_frame_ns") / static_cast<double>(previous.entries));
        t.rows.push_back({"per-entry start to first frame, " + Entries(big.entries) + " / " + Entries(previous.entries),
                          Fixed(growth, 2), "1.30", Verdict(growth <= 1.3)});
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

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--bin") options.bin = value();
        else if (arg == "--data") options.data = value();
        else if (arg == "--work") options.work = value();
        else if (arg == "--sizes") options.sizes = ParseSizes(value());
        else if (arg == "--repeat") options.repeat = std::max(1, std::stoi(value()));
        else if (arg == "--markdown") options.markdown = value();
        else throw std::runtime_error("unknown option " + arg);
    }
    if (options.bin.empty() || options.data.empty() || options.work.empty())
        throw std::runtime_error("usage: velmora-bench --bin DIR --data DIR --work DIR [--sizes 10k,100k,1M] "
                                 "[--repeat N] [--markdown FILE]");
    options.bin = fs::absolute(options.bin);
    options.data = fs::absolute(options.data);
    options.work = fs::absolute(options.work);
    return options;
}

SizeResult Measure(const Options& options, std::int64_t entries) {
    const History history = PrepareHistory(options, entries);
    SizeResult result;
    result.entries = entries;
    std::printf("measuring %s entries ...", Entries(entries).c_str());
    std::fflush(stdout);
    std::vector<double> sqlite, plain, durable;
    std::vector<Report> phases, window;
    for (int run = 0; run < options.repeat; ++run) {
        if (entries > 0) sqlite.push_back(SqliteFloorSeconds(options, history));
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
    result.sqliteFloor = entries > 0 ? Shortest(sqlite) : 0;
    result.writeFloor = {Shortest(plain), Shortest(durable)};
    result.phases = Summarise(phases);
    result.window = Summarise(window);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseOptions(argc, argv);
        fs::create_directories(options.data);
        fs::create_directories(options.work);

        std::vector<SizeResult> results;
        // The empty history first: Qt's and the program's own memory, the base.
        std::vector<std::int64_t> sizes{0};
        sizes.insert(sizes.end(), options.sizes.begin(), options.sizes.end());
        for (std::int64_t entries : sizes) results.push_back(Measure(options, entries));

        const Table figures = Figures(results);
        const Table targets = Targets(results);
        std::printf("\nVelmora on generated histories (half Firefox, half Chromium); times: the shortest of %d runs, "
                    "memory: the median\n\n",
                    options.repeat);
        PrintText(figures);
        std::printf("\n");
        PrintText(targets);
        if (!options.markdown.empty()) {
            std::ofstream out(options.markdown);
            WriteMarkdown(out, figures);
            out << "\n";
            WriteMarkdown(out, targets);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-bench: %s\n", e.what());
        return 1;
    }
}
