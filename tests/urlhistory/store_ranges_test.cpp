// A large store is shared out between several connections: one read whole
// before its first record (Chromium, GNOME Web, Falkon) in shares of its
// rows (rowid modulo the connections, each share a scan of the table), one
// with an index on the time (Firefox) in ranges of time. What comes out,
// records, order and failures, is what one connection reading the table in
// one piece gives.
#include "history_fixture.h"
#include "store_reader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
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
    friend bool operator==(const Read&, const Read&) = default;
};

void PrintTo(const Read& read, std::ostream* os) {
    *os << (read.opened ? "opened, " : "not opened: ") << read.error << ", " << read.records.size() << " records";
}

// The cursor's records from where it stands to its end.
Read::Records RecordsOnFrom(urlhistory::StoreCursor& cursor) {
    Read::Records records;
    for (; cursor.HasRecord(); cursor.Advance()) {
        const urlhistory::StoreRecord& r = cursor.Record();
        records.emplace_back(r.lastVisited, r.id, std::string(r.url ? r.url : "", r.urlBytes),
                             std::string(r.title ? r.title : "", r.titleBytes));
    }
    return records;
}

Read ReadStore(const std::string& path, StoreFamily family, unsigned readers) {
    Read read;
    auto cursor = urlhistory::OpenSqliteStore(path, family, read.outcome, read.error, readers);
    read.opened = cursor != nullptr;
    if (!cursor) return read;
    for (Read::Records* pass : {&read.records, &read.again}) {
        if (pass == &read.again) cursor->Rewind();
        *pass = RecordsOnFrom(*cursor);
        read.error += cursor->Error();
    }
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
};
// The Firefox 3.0 store and the Chromium store without the response code
// are read by their family's older rules, whole and in shares.
constexpr Kind kKinds[] = {
    {"Firefox", Browser::Firefox, StoreFamily::Firefox},
    {"Firefox3", Browser::Firefox3, StoreFamily::Firefox},
    {"Chromium", Browser::Chromium, StoreFamily::Chromium},
    {"ChromiumWithoutResponseCodes", Browser::Chromium, StoreFamily::Chromium, kAnnotationsWithoutResponseCode},
    {"GnomeWeb", Browser::GnomeWeb, StoreFamily::GnomeWeb},
    {"Falkon", Browser::Falkon, StoreFamily::Falkon},
};

class UrlhistoryStoreRanges : public testing::TestWithParam<Kind> {
protected:
    std::string WriteSpreadStore(bool timesFollowIds = false) {
        const std::string path = m_scratch.InHome("store.db");
        fixture::WriteStore(GetParam().browser, path, SpreadRows(GetParam().browser, timesFollowIds));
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
        if (row.hidden == 0 && row.lastVisit) expectedOrder.emplace_back(fixture::Ticks(*row.lastVisit), row.id);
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
            if (row.hidden == 0 && row.lastVisit) ++listed;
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

// Helpers that cannot open a connection of their own (no descriptor left)
// leave their ranges to the one that is open.
TEST_P(UrlhistoryStoreRanges, HelpersWithoutADescriptorLeaveTheirRangesToTheFirstConnection) {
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
