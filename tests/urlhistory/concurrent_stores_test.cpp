// Each store is copied and read on a thread of its own while the enumerator
// merges: many stores at once still give every record once, in one order
// (time of last visit, then store order, then row id), the stores that cannot
// be read are reported in store order, and an enumerator let go early stops
// the threads and removes the copies. The histories are larger than the few
// blocks each thread may read ahead, so the threads do wait on the merge.
#include "history_fixture.h"
#include "snapshot.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using fixture::Browser;
using fixture::Record;
using fixture::Row;
using fixture::ScratchHome;

using fixture::kT;

// ---- A home with many stores ------------------------------------------------

enum class Kind { Readable, NotADatabase, EmptyFile, UnknownSchema };

struct StoreSpec {
    const char* file;  // relative to the home folder
    Browser browser;
    Kind kind;
    int rows;          // for a readable store
    int hugeUrls = 0;  // URLs far larger than a block of text
};

// In the order the service finds them, which is the order of ties: Firefox's
// profiles by name, then Chromium's Default and Profile N by number, then
// GNOME Web, Falkon's profiles by name, qutebrowser and Konqueror.
const std::vector<StoreSpec> kStores = {
    {".mozilla/firefox/a.first/places.sqlite", Browser::Firefox, Kind::Readable, 4000},
    {".mozilla/firefox/b.broken/places.sqlite", Browser::Firefox, Kind::NotADatabase, 0},
    {".mozilla/firefox/c.huge/places.sqlite", Browser::Firefox, Kind::Readable, 2500, 3},
    {".mozilla/firefox/d.hidden/places.sqlite", Browser::Firefox, Kind::Readable, 0},
    {".config/chromium/Default/History", Browser::Chromium, Kind::Readable, 15'000},
    {".config/chromium/Profile 1/History", Browser::Chromium, Kind::EmptyFile, 0},
    {".config/chromium/Profile 2/History", Browser::Chromium, Kind::Readable, 1},
    {".config/chromium/Profile 3/History", Browser::Chromium, Kind::Readable, 3000},
    {".config/chromium/Profile 4/History", Browser::Chromium, Kind::Readable, 2047},
    {".config/chromium/Profile 5/History", Browser::Chromium, Kind::Readable, 13'000},
    {".config/chromium/Profile 6/History", Browser::Chromium, Kind::Readable, 2049},
    {".config/chromium/Profile 7/History", Browser::Chromium, Kind::Readable, 4500},
    {".config/chromium/Profile 8/History", Browser::Chromium, Kind::UnknownSchema, 0},
    {".local/share/epiphany/ephy-history.db", Browser::GnomeWeb, Kind::Readable, 3500},
    {".config/falkon/profiles/default/browsedata.db", Browser::Falkon, Kind::Readable, 2600},
    {".config/falkon/profiles/other/browsedata.db", Browser::Falkon, Kind::NotADatabase, 0},
    {".local/share/qutebrowser/history.sqlite", Browser::Qutebrowser, Kind::Readable, 5000},
    {".local/share/konqueror/konq_history", Browser::Konqueror, Kind::Readable, 2100},
};

const char* const kProfilesIni =
    "[Profile0]\nName=d\nIsRelative=1\nPath=d.hidden\n\n"
    "[Profile1]\nName=b\nIsRelative=1\nPath=b.broken\n\n"
    "[Profile2]\nName=a\nIsRelative=1\nPath=a.first\n\n"
    "[Profile3]\nName=c\nIsRelative=1\nPath=c.huge\n";

// The rows of store number s: times repeat within and across stores, so
// that ties decide much of the order; titles are NULL, empty, non-ASCII or of
// any length; in the Firefox and Chromium stores some rows are hidden or were
// never visited. The table is written out of time order. The other browsers
// keep milliseconds or seconds: their times are whole seconds.
std::vector<Row> RowsOf(std::size_t s, const StoreSpec& layout) {
    std::vector<Row> rows;
    const auto store = static_cast<int>(s);
    const bool firefoxOrChromium = layout.browser == Browser::Firefox || layout.browser == Browser::Chromium;
    const fixture::UnixMicros unit = firefoxOrChromium ? 1 : 1'000'000;
    for (int id = 1; id <= layout.rows; ++id) {
        Row row{id, "https://s" + std::to_string(s) + ".example/" + std::to_string(id), "t" + std::to_string(id),
                kT + (id * 37 + store * 11) % 3000 * unit};
        if (id % 5 == 0)
            row.title = std::nullopt;
        else if (id % 7 == 0)
            row.title = "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x89 " + std::to_string(id);
        else if (id % 11 == 0)
            row.title = "";
        else
            row.title->append(static_cast<std::size_t>(id % 300), 'x');
        if (id % 13 == 0 && firefoxOrChromium) row.hidden = 1;
        if (id % 17 == 0 && firefoxOrChromium) row.lastVisit = std::nullopt;
        rows.push_back(std::move(row));
    }
    for (int i = 1; i <= layout.hugeUrls; ++i)
        rows.push_back({layout.rows + i, "https://huge.example/" + std::string(300'000, static_cast<char>('a' + i)),
                        "huge", kT + i * 1000});
    if (layout.rows == 0 && layout.hugeUrls == 0) {
        rows.push_back({1, "https://hidden.example/", "hidden", kT, 1});
        rows.push_back({2, "https://never.example/", "never", std::nullopt});
    }
    return rows;
}

struct ManyStores {
    std::vector<Record> expected;              // every record, in the order of delivery
    std::vector<std::string> unreadableFiles;  // in store order
};

// Writes kStores into the home and works out what reading them must give.
ManyStores WriteManyStores(const ScratchHome& scratch) {
    fixture::WriteFile(scratch.InHome(".mozilla/firefox/profiles.ini"), kProfilesIni);
    struct Sorted {
        ULONGLONG time;
        std::size_t store;
        std::int64_t id;
        Record record;
    };
    std::vector<Sorted> all;
    ManyStores many;
    for (std::size_t s = 0; s < kStores.size(); ++s) {
        const StoreSpec& layout = kStores[s];
        const std::string path = scratch.InHome(layout.file);
        switch (layout.kind) {
            case Kind::NotADatabase: fixture::WriteFile(path, std::string(8192, 'n')); break;
            case Kind::EmptyFile: fixture::WriteFile(path, ""); break;
            case Kind::UnknownSchema:
                fixture::MakeDirs(path.substr(0, path.rfind('/')));
                fixture::ExecSql(path,
                                 "CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
                                 " last_visit_time INTEGER NOT NULL);");
                break;
            case Kind::Readable: {
                const std::vector<Row> rows = RowsOf(s, layout);
                fixture::WriteStore(layout.browser, path, rows);
                for (const Row& row : rows) {
                    if (row.hidden != 0 || !row.lastVisit) continue;
                    std::u16string title;
                    if (row.title) {
                        // Decoded as the service must: the titles hold only
                        // ASCII and the one non-ASCII text above.
                        title = row.title->starts_with("Caf\xC3\xA9")
                                    ? u"Café 日本 🎉 " + fixture::AsciiToUtf16(std::to_string(row.id))
                                    : fixture::AsciiToUtf16(*row.title);
                    }
                    all.push_back(
                        {fixture::Ticks(*row.lastVisit), s, row.id,
                         Record{fixture::AsciiToUtf16(row.url), std::move(title), fixture::Ticks(*row.lastVisit)}});
                }
                break;
            }
        }
        if (layout.kind != Kind::Readable) many.unreadableFiles.push_back(path);
    }
    std::sort(all.begin(), all.end(), [](const Sorted& a, const Sorted& b) {
        if (a.time != b.time) return a.time < b.time;
        return a.store != b.store ? a.store < b.store : a.id < b.id;
    });
    for (Sorted& s : all) many.expected.push_back(std::move(s.record));
    return many;
}

// ---- Reading through COM ----------------------------------------------------

class Enumerator {
public:
    Enumerator() {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_CUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                                   reinterpret_cast<void**>(&m_history)),
                  S_OK);
        if (m_history != nullptr) {
            EXPECT_EQ(m_history->EnumUrls(&m_records), S_OK);
        }
    }
    ~Enumerator() {
        Release();
        if (m_history != nullptr) m_history->Release();
        CoUninitialize();
    }
    Enumerator(const Enumerator&) = delete;
    Enumerator& operator=(const Enumerator&) = delete;

    bool Valid() const { return m_records != nullptr; }
    IEnumSTATURL* operator->() const { return m_records; }

    // Up to count records, batch at a time (everything when count is -1).
    std::vector<Record> Read(long count, ULONG batch) {
        std::vector<Record> records;
        std::vector<STATURL> statUrls(batch);
        while (count < 0 || static_cast<long>(records.size()) < count) {
            ULONG want = batch;
            if (count >= 0)
                want = std::min<ULONG>(batch, static_cast<ULONG>(count - static_cast<long>(records.size())));
            ULONG fetched = 0;
            const HRESULT hr = m_records->Next(want, statUrls.data(), &fetched);
            EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << hr;
            EXPECT_EQ(hr == S_OK, fetched == want);
            for (ULONG i = 0; i < fetched; ++i) {
                records.push_back(
                    {statUrls[i].pwcsUrl, statUrls[i].pwcsTitle, FileTimeToUInt64(statUrls[i].ftLastVisited)});
                CoTaskMemFree(statUrls[i].pwcsUrl);
                CoTaskMemFree(statUrls[i].pwcsTitle);
            }
            if (hr != S_OK) break;
        }
        return records;
    }

    // Lets go of the enumerator; returns its reference count.
    ULONG Release() {
        if (m_records == nullptr) return 0;
        const ULONG left = m_records->Release();
        m_records = nullptr;
        return left;
    }

private:
    IUrlHistoryStg2* m_history = nullptr;
    IEnumSTATURL* m_records = nullptr;
};

// Where two lists first differ, so that a failure does not print every
// record (some URLs are 300,000 characters long).
std::string FirstDifference(const std::vector<Record>& got, const std::vector<Record>& want) {
    const std::size_t common = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!(got[i] == want[i]))
            return "record " + std::to_string(i) + ": got " + fixture::Utf8(got[i].url).substr(0, 60) + " at " +
                   std::to_string(got[i].lastVisited) + ", want " + fixture::Utf8(want[i].url).substr(0, 60) + " at " +
                   std::to_string(want[i].lastVisited);
    }
    if (got.size() != want.size()) return std::to_string(got.size()) + " records, want " + std::to_string(want.size());
    return "";
}

std::vector<Record> Slice(const std::vector<Record>& records, std::size_t from, std::size_t to) {
    return {records.begin() + static_cast<long>(std::min(from, records.size())),
            records.begin() + static_cast<long>(std::min(to, records.size()))};
}

// ---- Many stores at once ----------------------------------------------------

struct ReadingPlan {
    const char* name;
    long firstPart;  // records read first (-1: all)
    ULONG batch;
    enum class Then { Nothing, Reset, Skip } then;
    ULONG skip = 0;
    friend void PrintTo(const ReadingPlan& p, std::ostream* os) { *os << p.name; }
};

const std::vector<ReadingPlan> kReadingPlans = {
    {"OneAtATime", -1, 1, ReadingPlan::Then::Nothing},        {"InBatches", -1, 997, ReadingPlan::Then::Nothing},
    {"ResetPartWay", 12'345, 1, ReadingPlan::Then::Reset},    {"ResetAtTheEnd", -1, 4096, ReadingPlan::Then::Reset},
    {"SkipPartWay", 100, 1, ReadingPlan::Then::Skip, 20'000},
};

class UrlhistoryManyStores : public testing::TestWithParam<ReadingPlan> {};

TEST_P(UrlhistoryManyStores, GiveEveryRecordOnceInOneOrder) {
    const ReadingPlan& plan = GetParam();
    ScratchHome scratch;
    const ManyStores many = WriteManyStores(scratch);
    ASSERT_GT(many.expected.size(), 40'000u);

    fixture::StderrCapture stderrCapture;
    std::vector<Record> first, rest;
    HRESULT afterwards = S_OK;
    {
        Enumerator records;
        ASSERT_TRUE(records.Valid());
        first = records.Read(plan.firstPart, plan.batch);
        if (plan.then == ReadingPlan::Then::Reset) afterwards = records->Reset();
        if (plan.then == ReadingPlan::Then::Skip) afterwards = records->Skip(plan.skip);
        if (plan.then != ReadingPlan::Then::Nothing) rest = records.Read(-1, 1);
        EXPECT_EQ(records.Release(), 0u);
    }
    const std::vector<std::string> lines = stderrCapture.Lines();

    const std::size_t firstEnd = plan.firstPart < 0 ? many.expected.size() : static_cast<std::size_t>(plan.firstPart);
    EXPECT_EQ(FirstDifference(first, Slice(many.expected, 0, firstEnd)), "");
    EXPECT_EQ(afterwards, S_OK);
    if (plan.then == ReadingPlan::Then::Reset) {
        EXPECT_EQ(FirstDifference(rest, many.expected), "");
    }
    if (plan.then == ReadingPlan::Then::Skip) {
        EXPECT_EQ(FirstDifference(rest, Slice(many.expected, firstEnd + plan.skip, many.expected.size())), "");
    }

    // One line for each unreadable store, in store order, however long the
    // others take to copy and open; a Reset reports none of them again.
    ASSERT_EQ(lines.size(), many.unreadableFiles.size()) << testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(many.unreadableFiles[i] + ": "), std::string::npos) << lines[i];
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{}) << "a copy was left behind";
}

INSTANTIATE_TEST_SUITE_P(Plans, UrlhistoryManyStores, testing::ValuesIn(kReadingPlans), fixture::CaseName());

// ---- Letting go early -------------------------------------------------------

// Two stores far larger than what their threads may read ahead: when the
// enumerator is let go, both threads are waiting for room in their queues
// (or, after a Reset, starting over) and must be woken to stop. A thread
// left waiting hangs the release, which the test's time limit catches.
struct EarlyRelease {
    const char* name;
    long readFirst;
    bool resetThenReadTwo;
    friend void PrintTo(const EarlyRelease& e, std::ostream* os) { *os << e.name; }
};

constexpr int kBigStoreRows = 30'000;

const std::vector<EarlyRelease> kEarlyReleases = {
    {"BeforeAnyRecord", 0, false},      {"AfterAFewRecords", 3, false},
    {"AfterResetPartWay", 5'000, true}, {"AtTheLastRecord", 2 * kBigStoreRows - 1, false},
    {"AfterTheEnd", -1, false},
};

class UrlhistoryEarlyRelease : public testing::TestWithParam<EarlyRelease> {};

TEST_P(UrlhistoryEarlyRelease, StopsTheThreadsAndRemovesTheCopies) {
    const EarlyRelease& release = GetParam();
    ScratchHome scratch;
    fixture::WriteFile(scratch.InHome(".mozilla/firefox/profiles.ini"),
                       "[Profile0]\nName=p\nIsRelative=1\nPath=p.default\n");
    std::vector<Row> firefoxRows, chromiumRows;
    std::vector<Record> expected;
    for (int i = 1; i <= kBigStoreRows; ++i) {
        for (auto* rows : {&firefoxRows, &chromiumRows}) {
            const std::string url =
                "https://" + std::string(rows == &firefoxRows ? "f" : "c") + ".example/" + std::to_string(i);
            rows->push_back({i, url, std::string(120, 'p'), kT + i});
            expected.push_back({fixture::AsciiToUtf16(url), std::u16string(120, u'p'), fixture::Ticks(kT + i)});
        }
    }
    fixture::WriteStore(Browser::Firefox, scratch.InHome(".mozilla/firefox/p.default/places.sqlite"), firefoxRows);
    fixture::WriteStore(Browser::Chromium, scratch.InHome(".config/chromium/Default/History"), chromiumRows);

    fixture::StderrCapture stderrCapture;
    {
        Enumerator records;
        ASSERT_TRUE(records.Valid());
        EXPECT_EQ(fixture::EntriesOf(scratch.TempDir()).size(), 1u) << "the private folder";
        const std::vector<Record> read = records.Read(release.readFirst, 1);
        const std::size_t readEnd =
            release.readFirst < 0 ? expected.size() : static_cast<std::size_t>(release.readFirst);
        EXPECT_EQ(FirstDifference(read, Slice(expected, 0, readEnd)), "");
        if (release.resetThenReadTwo) {
            EXPECT_EQ(records->Reset(), S_OK);
            EXPECT_EQ(FirstDifference(records.Read(2, 1), Slice(expected, 0, 2)), "");
        }
        EXPECT_EQ(records.Release(), 0u);
        EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{}) << "a copy was left behind";
    }
    EXPECT_EQ(stderrCapture.Lines(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Moments, UrlhistoryEarlyRelease, testing::ValuesIn(kEarlyReleases), fixture::CaseName());

// ---- No thread left to start ------------------------------------------------

// A user id that no process has, for a child that counts alone against its
// limit on processes (RLIMIT_NPROC counts every process and thread of the
// user, and binds no process of root).
constexpr uid_t kUserOfNoProcess = 1'999'999'000;

// In a child process: the whole history, read, then Reset and read again,
// by a user whose limit on processes lets threadsThatMayStart threads start
// besides the child's own (as root the child becomes kUserOfNoProcess, else
// the limit is the one process the user already has). Exits 0 when both
// reads gave the expected records and stderr had the one line for the
// unreadable store; otherwise says what differed and exits 1.
[[noreturn]] void ReadWithAThreadLimit(rlim_t threadsThatMayStart, const std::vector<Record>& expected,
                                       const std::string& unreadable) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(kUserOfNoProcess, kUserOfNoProcess, kUserOfNoProcess) != 0 ||
         setresuid(kUserOfNoProcess, kUserOfNoProcess, kUserOfNoProcess) != 0))
        _exit(2);
    const rlimit limit{threadsThatMayStart + 1, threadsThatMayStart + 1};
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(2);
    std::vector<Record> first, again;
    std::vector<std::string> lines;
    {
        fixture::StderrCapture stderrCapture;
        {
            Enumerator records;
            if (records.Valid()) {
                first = records.Read(-1, 7);
                if (records->Reset() == S_OK) again = records.Read(-1, 7);
            }
        }
        lines = stderrCapture.Lines();
    }
    // _exit skips the process's exit, which would wait for the copies' removal.
    urlhistory::FinishRemovals();
    const bool lineOk =
        lines.size() == 1 && lines[0].find("skipped history file " + unreadable + ": ") != std::string::npos;
    std::fprintf(stderr, "first: %s\nagain: %s\nlines: %s\n", FirstDifference(first, expected).c_str(),
                 FirstDifference(again, expected).c_str(), testing::PrintToString(lines).c_str());
    _exit(first == expected && again == expected && lineOk ? 0 : 1);
}

// Stores for which no thread can start are read in turn on the thread that
// waits for them, with the others on threads of their own. Before, the first
// thread that could not start failed the whole history, with no line.
TEST(UrlhistoryManyStores, StoresForWhichNoThreadCanStartAreAllRead) {
    ScratchHome scratch;
    constexpr int kProfiles = 12;
    std::vector<Record> expected;
    for (int p = 0; p < kProfiles; ++p) {
        const std::string folder = p == 0 ? "Default" : "Profile " + std::to_string(p);
        std::vector<Row> rows;
        for (int i = 0; i < 3000; ++i) {  // more than a block: the reading end decodes several
            const std::string url = "https://profile" + std::to_string(p) + ".example/" + std::to_string(i);
            rows.push_back({i + 1, url, "p", kT + i * kProfiles + p});
        }
        fixture::WriteStore(Browser::Chromium, scratch.InHome(".config/chromium/" + folder + "/History"), rows);
    }
    for (int i = 0; i < 3000; ++i)
        for (int p = 0; p < kProfiles; ++p)
            expected.push_back(
                {fixture::AsciiToUtf16("https://profile" + std::to_string(p) + ".example/" + std::to_string(i)), u"p",
                 fixture::Ticks(kT + i * kProfiles + p)});
    const std::string unreadable = scratch.InHome(".config/chromium/Profile 99/History");
    fixture::WriteFile(unreadable, std::string(8192, 'n'));
    // The child's private folder goes in TMPDIR.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(scratch.TempDir().c_str(), kUserOfNoProcess, kUserOfNoProcess), 0);
    }

    for (const rlim_t threads : {rlim_t{0}, rlim_t{3}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads may start");
        if (threads > 0 && geteuid() != 0) {
            std::printf("the limit on threads other than none is tested as root only, for a user of no process\n");
            continue;
        }
        EXPECT_EXIT(ReadWithAThreadLimit(threads, expected, unreadable), testing::ExitedWithCode(0), "");
        EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{}) << "a copy was left behind";
    }
}

}  // namespace

// More stores than the process may have files open for: they take turns,
// and every one is read. Before, the stores past the limit were skipped.
TEST(UrlhistoryManyStores, MoreStoresThanOpenFilesAllowAreAllRead) {
    ScratchHome scratch;
    constexpr int kProfiles = 200;
    std::vector<Record> expected;
    for (int p = 0; p < kProfiles; ++p) {
        const std::string folder = p == 0 ? "Default" : "Profile " + std::to_string(p);
        const std::string url = "https://profile" + std::to_string(p) + ".example/";
        fixture::WriteStore(Browser::Chromium, scratch.InHome(".config/chromium/" + folder + "/History"),
                            {{1, url, "p", kT + p}});
        expected.push_back({fixture::AsciiToUtf16(url), u"p", fixture::Ticks(kT + p)});
    }

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 160;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const fixture::Enumeration result = fixture::EnumerateHistory();
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
    EXPECT_EQ(result.records, expected);
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{}) << "a copy was left behind";
}
