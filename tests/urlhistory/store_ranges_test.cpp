// A large store is shared out between several connections: one read whole
// before its first record (Chromium, GNOME Web, Falkon) in shares of its
// rows (rowid modulo the connections, each share a scan of the table), one
// with an index on the time (Firefox) in ranges of time. What comes out,
// records, order and failures, is what one connection reading the table in
// one piece gives.
#include "store_ranges.h"
#include "history_fixture.h"
#include "store_reader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using fixture::Browser;
using fixture::Row;
using urlhistory::OpenOutcome;
using urlhistory::StoreFamily;

using fixture::kSecond;
using fixture::kT;
constexpr unsigned kReaders = 4;

struct Read {
    bool opened = false;
    OpenOutcome outcome{};
    std::string error;
    using Records = std::vector<std::tuple<ULONGLONG, std::int64_t, std::string, std::string>>;  // time, id, url, title
    Records records;
    Records again;  // after a rewind
    // The blocks of text held at the last record: the last range's of time,
    // or the last chunk's of a share, unless the ranges gave way to one walk
    // of the store's query.
    std::size_t heldAtTheLast = 0;
    friend bool operator==(const Read& a, const Read& b) {
        return std::tie(a.opened, a.outcome, a.error, a.records, a.again) ==
               std::tie(b.opened, b.outcome, b.error, b.records, b.again);
    }
};

void PrintTo(const Read& read, std::ostream* os) {
    *os << (read.opened ? "opened, " : "not opened: ") << read.error << ", " << read.records.size() << " records";
}

// The cursor's records from where it stands to its end, and the blocks of
// text mapped at each.
Read::Records RecordsOnFrom(urlhistory::StoreCursor& cursor, std::vector<std::size_t>* mapped = nullptr) {
    Read::Records records;
    for (; cursor.HasRecord(); cursor.Advance()) {
        if (mapped != nullptr) mapped->push_back(urlhistory::MappedBlock::Count());
        const urlhistory::StoreRecord& r = cursor.Record();
        records.emplace_back(r.lastVisited, r.id, std::string(r.url ? r.url : "", r.urlBytes),
                             std::string(r.title ? r.title : "", r.titleBytes));
    }
    return records;
}

Read ReadStore(const std::string& path, StoreFamily family, unsigned readers) {
    Read read;
    const std::size_t before = urlhistory::MappedBlock::Count();
    auto cursor = urlhistory::OpenSqliteStore(path, family, read.outcome, read.error, readers);
    read.opened = cursor != nullptr;
    if (!cursor) return read;
    std::vector<std::size_t> mapped;
    read.records = RecordsOnFrom(*cursor, &mapped);
    if (!mapped.empty()) read.heldAtTheLast = mapped.back() - before;
    read.error += cursor->Error();
    cursor->Rewind();
    read.again = RecordsOnFrom(*cursor);
    read.error += cursor->Error();
    return read;
}

// About a hundred rows with rowids spread over far more than one range, in
// a few dozen distinct times, so that equal times meet across ranges (or,
// with timesFollowIds, each later than the one before, and long titles, so
// that the table takes many pages); some hidden and never visited where the
// browser has those.
std::vector<Row> SpreadRows(Browser browser, bool timesFollowIds = false) {
    std::vector<Row> rows;
    for (std::int64_t id = 1; id <= 400'001; id += 4'000) {
        Row row{id, "https://r" + std::to_string(id) + ".example/",
                "Row " + std::to_string(id) + std::string(timesFollowIds ? 1200 : 0, '.'),
                kT + (timesFollowIds ? id : id * 7919 % 37) * kSecond};
        const bool hides = browser == Browser::Chromium || browser == Browser::Firefox || browser == Browser::Firefox3;
        if (hides && id % 9 == 0) row.hidden = 1;
        if (browser != Browser::Falkon && id % 13 == 0) row.lastVisit = std::nullopt;
        rows.push_back(row);
    }
    return rows;
}

// Of SpreadRows' Chromium rows, the ones whose visit is answered with 404,
// which its history page does not list.
bool AnsweredWith404(const Row& row) {
    return row.id % 3 == 2;
}

// SQLite's default way to files, but for a database's own file, which only
// the thread that made this can open, as if no descriptor were left for the
// others: the helpers that share a store out all fail to open the copy,
// while the cursor's connection and the one that asks how to split, opened
// on the test's thread, succeed.
class MainFilesOnThisThreadOnly {
public:
    MainFilesOnThisThreadOnly() : m_real(sqlite3_vfs_find(nullptr)), m_vfs(*m_real) {
        s_self = this;
        m_vfs.zName = "main-files-on-one-thread";
        m_vfs.xOpen = &Open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~MainFilesOnThisThreadOnly() {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
        s_self = nullptr;
    }
    MainFilesOnThisThreadOnly(const MainFilesOnThisThreadOnly&) = delete;
    MainFilesOnThisThreadOnly& operator=(const MainFilesOnThisThreadOnly&) = delete;

    int Refused() const { return m_refused.load(); }

private:
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        if ((flags & SQLITE_OPEN_MAIN_DB) != 0 && std::this_thread::get_id() != s_self->m_owner) {
            ++s_self->m_refused;
            file->pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
        return s_self->m_real->xOpen(s_self->m_real, name, file, flags, outFlags);
    }

    static inline MainFilesOnThisThreadOnly* s_self = nullptr;
    sqlite3_vfs* const m_real;
    sqlite3_vfs m_vfs;
    const std::thread::id m_owner = std::this_thread::get_id();
    std::atomic<int> m_refused{0};
};
// A Chromium store's annotations as they were before Chromium kept the
// response code in them: such a store is read by the rule without the 404s.
constexpr char kAnnotationsWithoutResponseCode[] =
    "DROP TABLE context_annotations; CREATE TABLE context_annotations(visit_id INTEGER PRIMARY KEY,"
    " context_annotation_flags INTEGER NOT NULL, duration_since_last_visit INTEGER, page_end_reason INTEGER,"
    " total_foreground_duration INTEGER)";

struct Kind {
    const char* name;
    Browser browser;
    StoreFamily family;
    const char* change = "";  // SQL run on the store after it is written
    bool answers404 = false;  // the visits of the rows AnsweredWith404 are annotated so
};
// The Firefox 3.0 store and the Chromium store without the response code
// are read by their family's older rules, whole and in shares.
constexpr Kind kKinds[] = {
    {"Firefox", Browser::Firefox, StoreFamily::Firefox},
    {"Firefox3", Browser::Firefox3, StoreFamily::Firefox},
    {"Chromium", Browser::Chromium, StoreFamily::Chromium, "", true},
    {"ChromiumWithoutResponseCodes", Browser::Chromium, StoreFamily::Chromium, kAnnotationsWithoutResponseCode},
    {"GnomeWeb", Browser::GnomeWeb, StoreFamily::GnomeWeb},
    {"Falkon", Browser::Falkon, StoreFamily::Falkon},
};

// The rows of SpreadRows the browser's history page lists: a store without
// response codes lists its pages answered with 404 too.
bool Listed(const Kind& kind, const Row& row) {
    return row.hidden == 0 && row.lastVisit && !(kind.answers404 && AnsweredWith404(row));
}

class UrlhistoryStoreRanges : public testing::TestWithParam<Kind> {
protected:
    std::string WriteSpreadStore(bool timesFollowIds = false) {
        return WriteStoreOf(SpreadRows(GetParam().browser, timesFollowIds));
    }
    // A store of the rows given; where the kind answers 404s, their visits are annotated so.
    std::string WriteStoreOf(const std::vector<Row>& rows) {
        const std::string path = m_scratch.InHome("store.db");
        fixture::WriteStore(GetParam().browser, path, rows);
        if (GetParam().answers404) {
            std::string sql;
            for (const Row& row : rows)
                if (AnsweredWith404(row))
                    sql +=
                        "INSERT INTO context_annotations (visit_id, context_annotation_flags, response_code)"
                        " SELECT id, 0, 404 FROM visits WHERE url = " +
                        std::to_string(row.id) + ";";
            fixture::ExecSql(path, sql);
        }
        if (*GetParam().change != '\0') fixture::ExecSql(path, GetParam().change);
        return path;
    }
    std::string Table() const {
        switch (GetParam().browser) {
            case Browser::Firefox:
            case Browser::Firefox3: return "moz_places";
            case Browser::Falkon: return "history";
            default: return "urls";
        }
    }
    // The statement that makes a row's time the text 'soon': Chromium's
    // time is that of the row's visit.
    std::string SetTextTime(std::int64_t id) const {
        const std::string row = std::to_string(id);
        switch (GetParam().browser) {
            case Browser::Firefox: return "UPDATE moz_places SET last_visit_date = 'soon' WHERE id = " + row;
            case Browser::Firefox3: return "UPDATE moz_historyvisits SET visit_date = 'soon' WHERE place_id = " + row;
            case Browser::Falkon: return "UPDATE history SET date = 'soon' WHERE id = " + row;
            case Browser::Chromium: return "UPDATE visits SET visit_time = 'soon' WHERE url = " + row;
            default: return "UPDATE urls SET last_visit_time = 'soon' WHERE id = " + row;
        }
    }

    fixture::ScratchHome m_scratch;
};

TEST_P(UrlhistoryStoreRanges, RangesGiveTheRecordsOfOnePassInTimeThenIdOrder) {
    const std::string path = WriteSpreadStore();
    const Read whole = ReadStore(path, GetParam().family, 1);
    const Read inRanges = ReadStore(path, GetParam().family, kReaders);
    ASSERT_TRUE(inRanges.opened) << inRanges.error;
    EXPECT_EQ(inRanges, whole);
    EXPECT_EQ(inRanges.again, inRanges.records);

    std::vector<std::tuple<ULONGLONG, std::int64_t>> expectedOrder, order;
    for (const Row& row : SpreadRows(GetParam().browser))
        if (Listed(GetParam(), row)) expectedOrder.emplace_back(fixture::Ticks(*row.lastVisit), row.id);
    std::sort(expectedOrder.begin(), expectedOrder.end());
    for (const auto& record : inRanges.records) order.emplace_back(std::get<0>(record), std::get<1>(record));
    EXPECT_EQ(order, expectedOrder);
}

// A time that is no integer, in the last range, puts the whole store back
// in SQLite's order, as it does when one pass meets it.
TEST_P(UrlhistoryStoreRanges, ATextTimeInALaterRangeGivesSqlitesOrderForAll) {
    const std::string path = WriteSpreadStore();
    fixture::ExecSql(path, SetTextTime(396001));
    const Read whole = ReadStore(path, GetParam().family, 1);
    ASSERT_TRUE(whole.opened) << whole.error;
    EXPECT_EQ(std::get<1>(whole.records.back()), 396001);
    EXPECT_EQ(ReadStore(path, GetParam().family, kReaders), whole);
}

// A column named rowid hides the rowid from the query: the table is then
// read in one piece, and no record is lost, not even one whose column of
// that name holds no number.
TEST_P(UrlhistoryStoreRanges, AColumnNamedRowidKeepsTheTableInOnePiece) {
    // A plain column, and a generated one, which the table's plain list of
    // columns leaves out.
    const std::string kColumns[] = {
        "rowid INTEGER",
        "rowid INTEGER GENERATED ALWAYS AS (CASE WHEN id = 200001 THEN NULL ELSE id END) VIRTUAL",
    };
    for (const std::string& column : kColumns) {
        SCOPED_TRACE(column);
        const std::string path = WriteSpreadStore();
        fixture::ExecSql(path, "ALTER TABLE " + Table() + " ADD COLUMN " + column);
        if (column.find("GENERATED") == std::string::npos)
            fixture::ExecSql(path, "UPDATE " + Table() + " SET rowid = CASE WHEN oid = 200001 THEN NULL ELSE oid END");
        const Read whole = ReadStore(path, GetParam().family, 1);
        ASSERT_TRUE(std::any_of(whole.records.begin(), whole.records.end(),
                                [](const auto& record) { return std::get<1>(record) == 200001; }));
        EXPECT_EQ(ReadStore(path, GetParam().family, kReaders), whole);
        std::remove(path.c_str());
    }
}

// The first and the last page of the table's leaves, as the pages of the file.
std::vector<std::pair<sqlite3_int64, int>> LeafPages(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* leaves = nullptr;
    const std::string sql =
        "SELECT pageno, pgsize FROM dbstat WHERE name = '" + table + "' AND pagetype = 'leaf' ORDER BY path";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &leaves, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<std::pair<sqlite3_int64, int>> pages;
    while (sqlite3_step(leaves) == SQLITE_ROW)
        pages.emplace_back(sqlite3_column_int64(leaves, 0), sqlite3_column_int(leaves, 1));
    sqlite3_finalize(leaves);
    sqlite3_close(db);
    return pages;
}

// One cell amid the table whose rowid is out of order, damage that a plain
// scan reads past: a search for a range of rowids would stop at it and lose
// the rows after it; the shares, each a scan, lose none.
TEST_P(UrlhistoryStoreRanges, ACellWithARowidOutOfOrderLosesNoRow) {
    const std::string path = WriteSpreadStore(true);
    const auto pages = LeafPages(path, Table());
    ASSERT_GT(pages.size(), 4u);
    const auto [page, pageSize] = pages[pages.size() / 2];
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::string bytes(static_cast<std::size_t>(pageSize), '\0');
    const off_t at = static_cast<off_t>(page - 1) * pageSize;
    ASSERT_EQ(pread(fd, bytes.data(), bytes.size(), at), pageSize);
    // A table leaf: the first cell's offset at 8; the cell starts with its
    // payload's size and its rowid, both varints (7 bits a byte, high bit
    // set on all but the last).
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    ASSERT_EQ(byte(0), 0x0D);
    std::size_t cell = static_cast<std::size_t>(byte(8)) << 8 | byte(9);
    while (byte(cell) & 0x80) ++cell;
    ++cell;
    // The rowids of the rows are up to 400001: three bytes of varint, as
    // 2,000,000 is too, which puts this row after every other.
    ASSERT_TRUE((byte(cell) & 0x80) && (byte(cell + 1) & 0x80) && !(byte(cell + 2) & 0x80));
    constexpr unsigned kOutOfOrder = 2'000'000;
    bytes[cell] = static_cast<char>(0x80 | (kOutOfOrder >> 14));
    bytes[cell + 1] = static_cast<char>(0x80 | ((kOutOfOrder >> 7) & 0x7F));
    bytes[cell + 2] = static_cast<char>(kOutOfOrder & 0x7F);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), pageSize);
    close(fd);

    const Read whole = ReadStore(path, GetParam().family, 1);
    EXPECT_EQ(ReadStore(path, GetParam().family, kReaders), whole);
    if (GetParam().browser != Browser::Firefox) {
        // One pass reads every row but the changed one's old self.
        ASSERT_TRUE(whole.opened) << whole.error;
        std::size_t listed = 0;
        for (const Row& row : SpreadRows(GetParam().browser, true))
            if (Listed(GetParam(), row)) ++listed;
        EXPECT_GE(whole.records.size() + 1, listed);
    }
}

// A damaged page amid the table (past its first and last, which tell how to
// split it) fails the store as one pass fails it: at once for a store read
// whole, after the records before it for one read in the order of its index
// (here the order of the rows).
TEST_P(UrlhistoryStoreRanges, ADamagedPageAmidTheTableFailsTheStoreAsOnePassDoes) {
    const std::string path = WriteSpreadStore(true);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* middleLeaf = nullptr;
    const std::string leaves = "FROM dbstat WHERE name = '" + Table() + "' AND pagetype = 'leaf'";
    const std::string sql =
        "SELECT pageno, pgsize " + leaves + " ORDER BY path LIMIT 1 OFFSET (SELECT count(*) / 2 " + leaves + ")";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &middleLeaf, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    ASSERT_EQ(sqlite3_step(middleLeaf), SQLITE_ROW);
    const sqlite3_int64 page = sqlite3_column_int64(middleLeaf, 0);
    const int pageSize = sqlite3_column_int(middleLeaf, 1);
    sqlite3_finalize(middleLeaf);
    sqlite3_close(db);

    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string garbage(static_cast<std::size_t>(pageSize), '\xA5');
    ASSERT_EQ(pwrite(fd, garbage.data(), garbage.size(), (page - 1) * pageSize), pageSize);
    close(fd);

    const Read whole = ReadStore(path, GetParam().family, 1);
    if (GetParam().browser == Browser::Firefox) {
        EXPECT_TRUE(whole.opened);
        EXPECT_FALSE(whole.records.empty());
        EXPECT_FALSE(whole.error.empty());
    } else {
        EXPECT_FALSE(whole.opened);
        EXPECT_EQ(whole.outcome, OpenOutcome::Damaged);
    }
    EXPECT_EQ(ReadStore(path, GetParam().family, kReaders), whole);
    // The cursor's own connection meets the damage, reading every range.
    MainFilesOnThisThreadOnly helpersCannotOpen;
    EXPECT_EQ(ReadStore(path, GetParam().family, kReaders), whole) << "read by the cursor's connection alone";
}

// Ranges of time are read on while the first ones are handed on: a cursor
// rewound, or let go of, before the others are read gives the records of
// one pass, and leaves no connection reading behind it.
TEST_P(UrlhistoryStoreRanges, ACursorRewoundOrLetGoOfEarlyGivesOnePassAndStopsItsReaders) {
    const std::string path = WriteSpreadStore(true);
    const Read whole = ReadStore(path, GetParam().family, 1);
    ASSERT_TRUE(whole.opened) << whole.error;
    ASSERT_GT(whole.records.size(), 2u);
    for (std::size_t before : {std::size_t{0}, std::size_t{1}, whole.records.size() / 2}) {
        SCOPED_TRACE("rewound after " + std::to_string(before) + " records");
        OpenOutcome outcome{};
        std::string error;
        auto cursor = urlhistory::OpenSqliteStore(path, GetParam().family, outcome, error, kReaders);
        ASSERT_TRUE(cursor) << error;
        for (std::size_t i = 0; i < before && cursor->HasRecord(); ++i) cursor->Advance();
        cursor->Rewind();
        const Read::Records again = RecordsOnFrom(*cursor);
        EXPECT_EQ(cursor->Error(), whole.error);
        EXPECT_EQ(again, whole.records);
    }
    for (std::size_t taken : {std::size_t{1}, std::size_t{2}}) {
        OpenOutcome outcome{};
        std::string error;
        auto cursor = urlhistory::OpenSqliteStore(path, GetParam().family, outcome, error, kReaders);
        ASSERT_TRUE(cursor) << error;
        for (std::size_t i = 1; i < taken; ++i) cursor->Advance();
        cursor.reset();  // the connections still reading stop with it
    }
}

// A record on every bound between ranges of time: rows one unit of the
// store's time apart from the first to the last, so that wherever the span
// is cut, a record sits on the cut. Each comes out once, in its place.
TEST_P(UrlhistoryStoreRanges, RecordsOnTheBoundsOfTheRangesComeOutOnceEach) {
    std::vector<Row> rows;
    const std::int64_t unit = GetParam().browser == Browser::Falkon ? 1000 : 1;  // Falkon's are milliseconds
    for (std::int64_t k = 0; k <= 100; ++k)
        rows.push_back({1 + k * 4'000, "https://b" + std::to_string(k) + ".example/", "Bound " + std::to_string(k),
                        kT + k * unit});
    const std::string path = WriteStoreOf(rows);
    const Read whole = ReadStore(path, GetParam().family, 1);
    ASSERT_TRUE(whole.opened) << whole.error;
    const Kind& kind = GetParam();
    const auto listed = static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [&kind](const Row& row) { return Listed(kind, row); }));
    EXPECT_EQ(whole.records.size(), listed);
    const Read inRanges = ReadStore(path, GetParam().family, kReaders);
    EXPECT_EQ(inRanges, whole);
    if (GetParam().browser == Browser::Firefox) {
        EXPECT_EQ(inRanges.heldAtTheLast, 1u) << "the ranges met on their bounds, none walked again in one pass";
    }
}

// A store read whole lets go of its records as they are handed on, a chunk
// at a time behind the merge, read in shares or, by one connection, in one
// piece. With some 10 MB of titles, the cursor holds well under the most it
// held by the middle record, no more than one block at its last, and nothing
// once past it; rewound after letting go of some, it gives one pass again.
TEST_P(UrlhistoryStoreRanges, AStoreReadWholeLetsGoOfItsRecordsAsTheyAreHandedOn) {
    if (GetParam().browser == Browser::Firefox)
        GTEST_SKIP() << "read in ranges of time: EachRangeIsLetGoOfOnceHandedOn";
    std::vector<Row> rows = SpreadRows(GetParam().browser, true);
    for (Row& row : rows) row.title->append(100'000, '.');
    const std::string path = WriteStoreOf(rows);
    const Read whole = ReadStore(path, GetParam().family, 1);
    ASSERT_TRUE(whole.opened) << whole.error;
    for (unsigned readers : {1u, kReaders}) {
        SCOPED_TRACE(std::to_string(readers) + " readers");
        const std::size_t before = urlhistory::MappedBlock::Count();
        OpenOutcome outcome{};
        std::string error;
        auto cursor = urlhistory::OpenSqliteStore(path, GetParam().family, outcome, error, readers);
        ASSERT_TRUE(cursor) << error;
        std::vector<std::size_t> mapped;
        EXPECT_EQ(RecordsOnFrom(*cursor, &mapped), whole.records);
        ASSERT_EQ(mapped.size(), whole.records.size());
        for (std::size_t& count : mapped) count -= before;
        EXPECT_GE(mapped.front(), 16u) << "not read ahead, or in too few blocks to tell";
        EXPECT_LE(mapped[mapped.size() / 2], mapped.front() * 3 / 4) << "the records handed on are still held";
        EXPECT_LE(mapped.back(), 1u);
        EXPECT_EQ(urlhistory::MappedBlock::Count(), before);

        cursor->Rewind();
        for (std::size_t i = 0; i < whole.records.size() / 2; ++i) cursor->Advance();
        cursor->Rewind();
        EXPECT_EQ(RecordsOnFrom(*cursor), whole.records);
        EXPECT_EQ(cursor->Error(), whole.error);
    }
}

// A Firefox store read in ranges of time lets go of each range once its
// records are handed on: at its last record the cursor holds no more than
// the last range's text (one block here, the titles being 120 KB in all),
// and nothing once past it.
TEST(UrlhistoryStoreRangesOfTime, EachRangeIsLetGoOfOnceHandedOn) {
    fixture::ScratchHome scratch;
    const std::string path = scratch.InHome("places.sqlite");
    fixture::WriteStore(Browser::Firefox, path, SpreadRows(Browser::Firefox, true));
    const std::size_t before = urlhistory::MappedBlock::Count();
    OpenOutcome outcome{};
    std::string error;
    auto cursor = urlhistory::OpenSqliteStore(path, StoreFamily::Firefox, outcome, error, kReaders);
    ASSERT_TRUE(cursor) << error;
    EXPECT_GT(urlhistory::MappedBlock::Count(), before) << "not read in ranges";
    std::size_t heldAtTheLast = 0;
    for (; cursor->HasRecord(); cursor->Advance()) heldAtTheLast = urlhistory::MappedBlock::Count() - before;
    EXPECT_LE(heldAtTheLast, 1u);
    EXPECT_EQ(urlhistory::MappedBlock::Count(), before);
}

// Damage the SQLite fuzzer found (its inputs in tests/fuzz/corpus, the
// first byte the kind of store): Firefox's index on the time with a place
// out of order, hidden or listed, where a range's seek lands elsewhere than
// the walk of the range before it stopped; a Firefox place's row whose cell
// runs off its page, met in a range of time; a Chromium visit index whose
// rowids are out of order, which a share's lookups meet where one scan's
// step past it.
// Shared out, by helpers or by the cursor's connection alone, each reads as
// one pass does.
TEST(UrlhistoryStoreRangesDamage, DamageTheFuzzerFoundReadsAsOnePassDoes) {
    const std::pair<const char*, StoreFamily> kInputs[] = {
        {"firefox-index-entry-out-of-order", StoreFamily::Firefox},
        {"firefox-listed-index-entry-out-of-order", StoreFamily::Firefox},
        {"firefox-damage-met-by-the-cursors-connection", StoreFamily::Firefox},
        {"chromium-damage-met-by-a-share", StoreFamily::Chromium},
    };
    constexpr unsigned kFuzzerReaders = 3;  // shared out as the fuzzer shares them
    for (const auto& [name, family] : kInputs) {
        SCOPED_TRACE(name);
        fixture::ScratchHome scratch;
        const std::string path = scratch.InHome("store.db");
        const std::string input =
            fixture::ReadFile(std::string(URLHISTORY_TEST_DATA_DIR) + "/../fuzz/corpus/sqlite_store/" + name);
        fixture::WriteFile(path, input.substr(1));
        const Read whole = ReadStore(path, family, 1);
        EXPECT_EQ(ReadStore(path, family, kFuzzerReaders), whole);
        MainFilesOnThisThreadOnly helpersCannotOpen;
        EXPECT_EQ(ReadStore(path, family, kFuzzerReaders), whole) << "read by the cursor's connection alone";
    }
}

// Helpers that cannot open a connection of their own leave their ranges to
// the caller's connection, which reads them all: the records of one pass.
TEST_P(UrlhistoryStoreRanges, HelpersWithoutADescriptorLeaveTheirRangesToTheFirstConnection) {
    const std::string path = WriteSpreadStore(true);
    const Read whole = ReadStore(path, GetParam().family, 1);
    ASSERT_TRUE(whole.opened) << whole.error;
    ASSERT_FALSE(whole.records.empty());
    Read inRanges;
    int refused = 0;
    {
        MainFilesOnThisThreadOnly helpersCannotOpen;
        inRanges = ReadStore(path, GetParam().family, kReaders);
        refused = helpersCannotOpen.Refused();
    }
    EXPECT_GE(refused, 1) << "no helper tried to open the copy: the store was not shared out";
    EXPECT_EQ(inRanges, whole);
}

// With one descriptor left, which the cursor's connection takes, the split
// cannot ask its questions: the store is read in one piece.
TEST_P(UrlhistoryStoreRanges, WithOneDescriptorLeftTheStoreIsReadInOnePiece) {
#if defined(__SANITIZE_ADDRESS__)
    // Their runtime opens a pipe to check memory, and takes a call it cannot
    // check for a fault of the program.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    const std::string path = WriteSpreadStore();
    // A connection then needs one descriptor, with no log beside the file.
    fixture::ExecSql(path, "PRAGMA journal_mode = DELETE");
    const Read whole = ReadStore(path, GetParam().family, 1);

    // Every descriptor number up to the highest in use taken, and the limit
    // one above the next: one left, which the first connection takes.
    int highest = 0;
    for (const std::string& name : fixture::EntriesOf("/proc/self/fd")) highest = std::max(highest, std::stoi(name));
    std::vector<int> fillers;
    int next = -1;
    while ((next = open("/dev/null", O_RDONLY)) >= 0 && next <= highest) fillers.push_back(next);
    ASSERT_GT(next, highest);
    close(next);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(next + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const Read inRanges = ReadStore(path, GetParam().family, kReaders);
    setrlimit(RLIMIT_NOFILE, &saved);
    for (int fd : fillers) close(fd);

    EXPECT_EQ(inRanges, whole);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UrlhistoryStoreRanges, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& kind) { return std::string(kind.param.name); });

}  // namespace
