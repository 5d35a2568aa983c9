// Reading while a browser has its database open: visits only in the
// write-ahead log, databases under another process's exclusive lock, a
// transaction in progress. The browser's files stay as they were and the
// private copies are gone once the enumerator is released.
#include "snapshot.h"
#include "history_fixture.h"
#include "store_stream.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixture::Browser;
using fixture::Record;
using fixture::Row;
using fixture::Ticks;

using fixture::kT;
constexpr fixture::UnixMicros kChromiumT = kT + fixture::kMicrosFrom1601To1970;

const char* const kFirefoxIni = ".mozilla/firefox/profiles.ini";
const char* const kFirefoxProfile = ".mozilla/firefox/p.default";
const char* const kChromiumProfile = ".config/chromium/Default";

std::vector<Record> RecordsOf(const std::vector<Row>& rows) {
    std::vector<Record> records;
    for (const Row& row : rows)
        records.push_back({std::u16string(row.url.begin(), row.url.end()),
                           std::u16string(row.title->begin(), row.title->end()), Ticks(*row.lastVisit)});
    return records;
}

const std::vector<Row> kCommitted = {
    {1, "https://committed-1.example/", "one", kT + 1},
    {2, "https://committed-2.example/", "two", kT + 2},
};

// A process that opens a database, runs some SQL and then keeps the
// connection, with whatever locks and open transaction it has, until it is
// told to end. This is how a running browser holds its history.
class LockHolder {
public:
    LockHolder(const std::string& path, const std::string& sql) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(go[1]);
            sqlite3* db = nullptr;
            char status = 'x';
            if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
                status = 'k';
            (void)!write(ready[1], &status, 1);
            (void)!read(go[0], &status, 1);
            _exit(0);  // like a crash: nothing is committed or cleaned up on the way out
        }
        close(ready[1]);
        close(go[0]);
        m_go = go[1];
        char status = 0;
        m_ready = read(ready[0], &status, 1) == 1 && status == 'k';
        close(ready[0]);
    }
    ~LockHolder() {
        close(m_go);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool Ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_ready = false;
};

struct LockCase {
    const char* name;
    Browser browser;
    // Run by the lock holder after the committed rows are in place.
    std::string sql;
    std::vector<Row> alsoDelivered;  // rows that sql commits
    const char* companion;           // a file the browser's state has beside the database
    bool companionHasData;           // the journal may be empty between transactions
    friend void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<LockCase> kLockCases = {
    {"FirefoxWithVisitsInTheLog",
     Browser::Firefox,
     "PRAGMA locking_mode = EXCLUSIVE; PRAGMA wal_autocheckpoint = 0;"
     "INSERT INTO moz_places (id, url, title, hidden, last_visit_date, guid) VALUES"
     " (3, 'https://in-log.example/', 'in the log', 0, " +
         std::to_string(kT + 3) + ", 'g3');",
     {{3, "https://in-log.example/", "in the log", kT + 3}},
     "-wal",
     true},
    {"ChromiumIdleBetweenCommits",
     Browser::Chromium,
     "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = TRUNCATE;"
     "INSERT INTO urls (id, url, title, last_visit_time) VALUES"
     " (3, 'https://latest.example/', 'latest', " +
         std::to_string(kChromiumT + 3) +
         ");"
         "INSERT INTO visits (url, visit_time, transition) VALUES (3, " +
         std::to_string(kChromiumT + 3) + ", 805306368);",
     {{3, "https://latest.example/", "latest", kT + 3}},
     "-journal",
     false},
    {"ChromiumInTheMiddleOfATransaction",
     Browser::Chromium,
     // A small cache makes SQLite write changed pages into the database
     // before the commit; the hot journal holds the pages as they were.
     "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = 10; BEGIN;"
     "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
     " INSERT INTO urls (id, url, title, last_visit_time)"
     " SELECT i, 'https://uncommitted.example/' || i, printf('%.300c', 'u'), " +
         std::to_string(kChromiumT) +
         " + i"
         " FROM n;"
         "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
         " INSERT INTO visits (url, visit_time, transition) SELECT i, " +
         std::to_string(kChromiumT) + " + i, 805306368 FROM n;",
     {},
     "-journal",
     true},
};

class UrlhistoryLockedStore : public testing::TestWithParam<LockCase> {};

TEST_P(UrlhistoryLockedStore, IsReadWithoutTouchingTheBrowsersFiles) {
    const LockCase& lockCase = GetParam();
    fixture::ScratchHome scratch;
    const bool firefox = lockCase.browser == Browser::Firefox;
    const std::string profile = scratch.InHome(firefox ? kFirefoxProfile : kChromiumProfile);
    const std::string database = profile + (firefox ? "/places.sqlite" : "/History");
    if (firefox) fixture::WriteFile(scratch.InHome(kFirefoxIni), "[Profile0]\nName=p\nIsRelative=1\nPath=p.default\n");
    fixture::WriteStore(lockCase.browser, database, kCommitted);

    LockHolder browser(database, lockCase.sql);
    ASSERT_TRUE(browser.Ready());
    ASSERT_TRUE(fixture::HeldUnderExclusiveLock(database));
    struct stat companion = {};
    ASSERT_EQ(stat((database + lockCase.companion).c_str(), &companion), 0);
    if (lockCase.companionHasData) {
        EXPECT_GT(companion.st_size, 0);
    }
    const auto filesBefore = fixture::FilesBelow(profile);

    const fixture::Enumeration result = fixture::EnumerateHistory();

    std::vector<Record> expected = RecordsOf(kCommitted);
    for (const Record& r : RecordsOf(lockCase.alsoDelivered)) expected.push_back(r);
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, expected);
    EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
    EXPECT_TRUE(fixture::FilesBelow(profile) == filesBefore) << "the browser's files changed";
    EXPECT_TRUE(fixture::HeldUnderExclusiveLock(database));
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Browsers, UrlhistoryLockedStore, testing::ValuesIn(kLockCases), fixture::CaseName());

TEST(UrlhistorySnapshot, VisitsOnlyInTheWriteAheadLogAreDelivered) {
    fixture::ScratchHome scratch;
    const std::string profile = scratch.InHome(kFirefoxProfile);
    const std::string database = profile + "/places.sqlite";
    fixture::WriteFile(scratch.InHome(kFirefoxIni), "[Profile0]\nName=p\nIsRelative=1\nPath=p.default\n");
    fixture::WriteStore(Browser::Firefox, database, kCommitted);
    const std::vector<Row> inLog = {{3, "https://log-1.example/", "log one", kT + 3},
                                    {4, "https://log-2.example/", "log two", kT + 4}};
    fixture::AddFirefoxRowsToWalOnly(database, inLog);

    // The database file alone does not have them.
    const std::string mainOnly = scratch.Root() + "/main-only.sqlite";
    fixture::WriteFile(mainOnly, fixture::ReadFile(database));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(mainOnly.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM moz_places", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 2);
    sqlite3_finalize(count);
    sqlite3_close(db);

    const auto filesBefore = fixture::FilesBelow(profile);
    const fixture::Enumeration result = fixture::EnumerateHistory();
    std::vector<Record> expected = RecordsOf(kCommitted);
    for (const Record& r : RecordsOf(inLog)) expected.push_back(r);
    EXPECT_EQ(result.records, expected);
    EXPECT_TRUE(fixture::FilesBelow(profile) == filesBefore) << "the browser's files changed";
}

// The copies live in one private folder under TMPDIR while the enumerator
// exists, and are gone once it is released.
TEST(UrlhistorySnapshot, CopiesArePrivateAndGoWithTheEnumerator) {
    fixture::ScratchHome scratch;
    fixture::WriteStore(Browser::Chromium, scratch.InHome(".config/chromium/Default/History"), kCommitted);
    fixture::WriteFile(scratch.InHome(".config/vivaldi/Default/History"), "not a database, but found");
    fixture::WriteFile(scratch.InHome(kFirefoxIni), "[Profile0]\nName=p\nIsRelative=1\nPath=p.default\n");
    fixture::WriteStore(Browser::Firefox, scratch.InHome(kFirefoxProfile) + "/places.sqlite", kCommitted);

    fixture::StderrCapture stderrCapture;
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IUrlHistoryStg2* history = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_CUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                               reinterpret_cast<void**>(&history)),
              S_OK);
    IEnumSTATURL* records = nullptr;
    ASSERT_EQ(history->EnumUrls(&records), S_OK);

    const std::vector<std::string> entries = fixture::EntriesOf(scratch.TempDir());
    ASSERT_EQ(entries.size(), 1u);
    const std::string folder = scratch.TempDir() + "/" + entries[0];
    struct stat info = {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    // One copy per readable store; the unreadable one's copy is already gone.
    EXPECT_EQ(fixture::EntriesOf(folder).size(), 2u);

    STATURL statUrl{};
    ULONG fetched = 0;
    ASSERT_EQ(records->Next(1, &statUrl, &fetched), S_OK);  // part way through
    CoTaskMemFree(statUrl.pwcsUrl);
    CoTaskMemFree(statUrl.pwcsTitle);
    EXPECT_EQ(records->Release(), 0u);
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{});
    history->Release();
    CoUninitialize();
    EXPECT_EQ(stderrCapture.Lines().size(), 1u);
}

// A store that turns out damaged part way through stops with its line on
// stderr, which says that it was read in part, not skipped: what was read
// of it stays delivered and the other stores go on.
TEST(UrlhistorySnapshot, StoreDamagedPartWayThroughStopsAlone) {
    fixture::ScratchHome scratch;
    const std::string firefoxDb = scratch.InHome(kFirefoxProfile) + "/places.sqlite";
    fixture::WriteFile(scratch.InHome(kFirefoxIni), "[Profile0]\nName=p\nIsRelative=1\nPath=p.default\n");
    std::vector<Row> many;
    for (int i = 1; i <= 2000; ++i)
        many.push_back({i, "https://many.example/" + std::to_string(i), std::string(300, 'm'), kT + i});
    fixture::WriteStore(Browser::Firefox, firefoxDb, many);
    const std::vector<Row> chromiumRows = {{1, "https://first.example/", "first", kT},
                                           {2, "https://last.example/", "last", kT + 5000}};
    fixture::WriteStore(Browser::Chromium, scratch.InHome(".config/chromium/Default/History"), chromiumRows);

    // Zero the page that holds the newest places (the rightmost leaf).
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(firefoxDb.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM dbstat"
                                 " WHERE name = 'moz_places' AND pagetype = 'leaf' ORDER BY path DESC LIMIT 1",
                                 -1, &query, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    const long page = sqlite3_column_int64(query, 0);
    const long pageSize = sqlite3_column_int64(query, 1);
    sqlite3_finalize(query);
    sqlite3_close(db);
    std::string bytes = fixture::ReadFile(firefoxDb);
    bytes.replace(static_cast<std::size_t>((page - 1) * pageSize), static_cast<std::size_t>(pageSize),
                  static_cast<std::size_t>(pageSize), '\0');
    fixture::WriteFile(firefoxDb, bytes);

    const fixture::Enumeration result = fixture::EnumerateHistory();
    const std::vector<std::string>& lines = result.stderrLines;

    EXPECT_EQ(result.enumResult, S_OK);
    ASSERT_GE(result.records.size(), 3u);
    EXPECT_LT(result.records.size(), 2002u);
    EXPECT_EQ(result.records.front(), RecordsOf(chromiumRows).front());
    EXPECT_EQ(result.records.back(), RecordsOf(chromiumRows).back());
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("history file " + firefoxDb + " read in part, its records up to here shown: "),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find("skipped"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("malformed"), std::string::npos) << lines[0];
}

// Real databases larger than their header's size are read: one that SQLite
// grew in chunks (Firefox has it grow places.sqlite by megabytes), one
// whose header's size is not valid (its change counter moved on without it,
// as SQLite before 3.7.0 left it), with a hole of 100 MiB past its pages,
// and a large one that shrank by more than 64 MiB (a vacuum, before the
// file is cut to its new size): 96 MiB of pages, 80 MiB of old ones behind.
TEST(UrlhistorySnapshot, DatabasesLongerThanTheirHeaderSaysAreRead) {
    const std::vector<Row> rows = {{1, "https://larger.example/", "larger", kT}};
    const auto grownInChunks = [&](const std::string& path) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        int chunk = 32 << 20;
        ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE grown(x); INSERT INTO grown VALUES (randomblob(100000))", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    };
    const auto sizeNotValid = [](const std::string& path) {
        std::string bytes = fixture::ReadFile(path);
        bytes[95] = static_cast<char>(bytes[95] ^ 1);  // the version-valid-for number, no longer the counter
        fixture::WriteFile(path, bytes);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size()) + (100 << 20)), 0);
    };
    const auto shrunkNotYetCut = [](const std::string& path) {
        std::string bytes = fixture::ReadFile(path);
        const auto byte = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
        };
        const std::uint32_t pageSize = byte(16) << 8 | byte(17);
        ASSERT_GE(pageSize, 512u);
        // The pages past the real ones are empty ones no tree reaches.
        const std::uint32_t pages = (96u << 20) / pageSize;
        for (std::size_t i = 0; i < 4; ++i) bytes[28 + i] = static_cast<char>(pages >> (8 * (3 - i)));
        fixture::WriteFile(path, bytes);
        ASSERT_EQ(truncate(path.c_str(), off_t{pages} * pageSize + (80 << 20)), 0);
    };
    for (const auto& [name, lengthen] : std::vector<std::pair<const char*, std::function<void(const std::string&)>>>{
             {"grown in chunks", grownInChunks},
             {"in-header size not valid", sizeNotValid},
             {"shrunk by 80 MiB, not yet cut", shrunkNotYetCut}}) {
        SCOPED_TRACE(name);
        fixture::ScratchHome scratch;
        const std::string path = scratch.InHome(kChromiumProfile) + "/History";
        fixture::WriteStore(Browser::Chromium, path, rows);
        lengthen(path);
        struct stat info = {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        ASSERT_GT(info.st_size, 16 << 20) << "longer than its pages";

        const fixture::Enumeration result = fixture::EnumerateHistory();
        EXPECT_EQ(result.enumResult, S_OK);
        EXPECT_EQ(result.records, RecordsOf(rows));
        EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
    }
}

}  // namespace

// A store is copied again only when it changed while or since it was
// copied: a file that is no database is not copied at all, nor one whose
// header cannot describe a file of its size, and a stable file that SQLite
// finds damaged is copied once. The private folder numbers its copies, so
// the number of the next one tells how many were made.
struct CopyCountCase {
    const char* name;
    std::string bytes;
    const char* reason;
    const char* nextCopy;
    off_t extendedTo = 0;  // made this long with a hole after the bytes (cheap however long), when not 0
    std::string wal;       // the bytes of History-wal, when not empty
    friend void PrintTo(const CopyCountCase& c, std::ostream* os) { *os << c.name; }
};

void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
}

// The first page of a database of 16 pages of 4096 bytes, as SQLite's
// header describes it (its size valid: the change counter equals the
// version-valid-for number), the rest of the 64 KiB spoiled.
std::string SpoiledBehindAPlausibleHeader() {
    std::string bytes(64 * 1024, '\xEE');
    bytes.replace(0, 100, std::string("SQLite format 3", 16) + std::string(84, '\0'));
    PutBigEndian(bytes, 16, 4096, 2);                                  // page size
    bytes.replace(18, 6, std::string("\x01\x01\x00\x40\x20\x20", 6));  // versions, reserved bytes, fractions
    PutBigEndian(bytes, 24, 7, 4);                                     // change counter
    PutBigEndian(bytes, 28, 16, 4);                                    // pages
    PutBigEndian(bytes, 44, 4, 4);                                     // schema format
    PutBigEndian(bytes, 56, 1, 4);                                     // UTF-8
    PutBigEndian(bytes, 92, 7, 4);                                     // version-valid-for
    return bytes;
}

// A write-ahead log's header of pages of pageSize, then 64 KiB of frames.
// Its header checksum is right only when checksummed (SQLite's sums of
// 32-bit words, little-endian under the magic number 0x377f0682).
std::string LogOfPagesOf(std::uint32_t pageSize, std::uint32_t magic, bool checksummed = false,
                         std::uint32_t format = 3007000) {
    std::string bytes(32 + 64 * 1024, '\x11');
    PutBigEndian(bytes, 0, magic, 4);
    PutBigEndian(bytes, 4, format, 4);
    PutBigEndian(bytes, 8, pageSize, 4);
    if (checksummed) {
        const auto word = [&](std::size_t at) {
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < 4; ++i)
                value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << 8 * i;
            return value;
        };
        std::uint32_t s1 = 0, s2 = 0;
        for (std::size_t at = 0; at < 24; at += 8) {
            s1 += word(at) + s2;
            s2 += word(at + 4) + s1;
        }
        PutBigEndian(bytes, 24, s1, 4);
        PutBigEndian(bytes, 28, s2, 4);
    }
    return bytes;
}

class UrlhistoryCopyCount : public testing::TestWithParam<CopyCountCase> {};

TEST_P(UrlhistoryCopyCount, StableUnreadableStoreIsCopiedAtMostOnce) {
    const CopyCountCase& c = GetParam();
    fixture::ScratchHome scratch;
    const std::string path = scratch.InHome("History");
    fixture::WriteFile(path, c.bytes);
    if (c.extendedTo != 0) {
        ASSERT_EQ(truncate(path.c_str(), c.extendedTo), 0);
    }
    if (!c.wal.empty()) fixture::WriteFile(path + "-wal", c.wal);

    std::string error;
    urlhistory::PrivateTempDir folder = urlhistory::PrivateTempDir::Create(error);
    ASSERT_TRUE(folder.Valid()) << error;
    std::string reason;
    {
        urlhistory::StoreStream stream(folder, {path, urlhistory::StoreFamily::Chromium});
        EXPECT_FALSE(stream.WaitUntilOpen(reason));
    }
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    const std::string next = folder.NewSubfolder(error);
    EXPECT_EQ(next.substr(next.rfind('/') + 1), c.nextCopy);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UrlhistoryCopyCount,
    testing::Values(CopyCountCase{"NoDatabaseHeader", std::string(1 << 20, 'n'), "file is not a database", "1"},
                    // Its page size would be 0xEEEE bytes.
                    CopyCountCase{"DamagedBehindAGoodHeader",
                                  std::string("SQLite format 3", 16) + std::string(64 * 1024, '\xEE'),
                                  "file is not a database: a page size of 61166 bytes", "1"},
                    CopyCountCase{"DamagedBehindAPlausibleHeader", SpoiledBehindAPlausibleHeader(), "malformed", "2"},
                    CopyCountCase{"FourGibibytesBehindAHeaderOf64Kibibytes", SpoiledBehindAPlausibleHeader(),
                                  "its header accounts for 65536 of its 4294967296 bytes", "1", off_t{4} << 30},
                    // A -wal whose header is no log's is ignored, as SQLite ignores it:
                    // the damage behind the header is what the copy finds.
                    CopyCountCase{"DamagedBesideALogWithoutALogsMagicNumber", SpoiledBehindAPlausibleHeader(),
                                  "malformed", "2", 0, LogOfPagesOf(4096, 0x12345678)},
                    // A log of a format SQLite does not know, which it refuses to open.
                    CopyCountCase{"LogOfAnUnknownFormat", SpoiledBehindAPlausibleHeader(),
                                  "its -wal is a log of format 3007001, which SQLite cannot read", "1", 0,
                                  LogOfPagesOf(4096, 0x377f0682, true, 3007001)}),
    fixture::CaseName());

namespace {

// A -wal that holds no log (its magic number, page size or header checksum
// wrong), as SQLite ignores it: every record is read from the main file.
struct NoLogCase {
    const char* name;
    std::string wal;
    friend void PrintTo(const NoLogCase& c, std::ostream* os) { *os << c.name; }
};

const NoLogCase kNoLogCases[] = {
    {"Zeros", std::string(64 * 1024, '\0')},
    {"Junk", std::string(64 * 1024, '\xA5')},
    {"ALogsHeaderOnly", LogOfPagesOf(4096, 0x377f0682, true).substr(0, 32)},
    {"MagicWithoutChecksum", LogOfPagesOf(32768, 0x377f0682)},
    {"MagicWithPagesOfAnotherSizeWithoutChecksum", LogOfPagesOf(1024, 0x377f0683)},
    {"ChecksummedWithAPageSizeSqliteDoesNotWrite", LogOfPagesOf(3000, 0x377f0682, true)},
};

class UrlhistoryNoLog : public testing::TestWithParam<NoLogCase> {};

TEST_P(UrlhistoryNoLog, TheStoreIsReadFromItsMainFile) {
    fixture::ScratchHome scratch;
    const std::string database = scratch.InHome(kFirefoxProfile) + "/places.sqlite";
    fixture::WriteFile(scratch.InHome(kFirefoxIni), "[Profile0]\nName=p\nIsRelative=1\nPath=p.default\n");
    fixture::WriteStore(Browser::Firefox, database, kCommitted);
    fixture::WriteFile(database + "-wal", GetParam().wal);

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, RecordsOf(kCommitted));
    EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
    EXPECT_EQ(fixture::ReadFile(database + "-wal"), GetParam().wal) << "the browser's -wal changed";
}

INSTANTIATE_TEST_SUITE_P(Logs, UrlhistoryNoLog, testing::ValuesIn(kNoLogCases), fixture::CaseName());

// Under a limit on file sizes (ulimit -f; SIGXFSZ ignored, as the process
// entry has it), a store whose copy would pass the limit is skipped with its
// line, its part-written copy removed, and the others are delivered.
TEST(UrlhistorySnapshot, AStoreLargerThanTheFileSizeLimitIsSkippedAndLeavesNoCopy) {
    fixture::ScratchHome scratch;
    std::vector<Row> many;
    for (int i = 1; i <= 20000; ++i) many.push_back({i, "https://big.example/" + std::to_string(i), "Big", kT + i});
    const std::string big = scratch.InHome(".config/chromium/Default/History");
    fixture::WriteStore(Browser::Chromium, big, many);
    fixture::WriteStore(Browser::Chromium, scratch.InHome(".config/chromium/Profile 1/History"),
                        {{1, "https://small.example/", "Small", kT}});
    struct stat info = {};
    ASSERT_EQ(stat(big.c_str(), &info), 0);
    constexpr rlim_t kLimit = 512 * 1024;
    ASSERT_GT(info.st_size, static_cast<off_t>(kLimit));

    fixture::Enumeration result;
    {
        const fixture::FileSizeLimit limit(kLimit);
        result = fixture::EnumerateHistory();
    }
    EXPECT_EQ(result.records, (std::vector<Record>{{u"https://small.example/", u"Small", Ticks(kT)}}));
    ASSERT_EQ(result.stderrLines.size(), 1u) << testing::PrintToString(result.stderrLines);
    EXPECT_NE(result.stderrLines[0].find("skipped history file " + big + ": "), std::string::npos);
    EXPECT_NE(result.stderrLines[0].find("File too large"), std::string::npos) << result.stderrLines[0];
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{}) << "a copy was left behind";
}

}  // namespace
