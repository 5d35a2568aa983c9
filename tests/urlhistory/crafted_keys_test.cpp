// Stores whose first table has keys of its own making: a Chromium urls
// table whose id is not its rowid (ids on several rows), and tables WITHOUT
// ROWID. Read in shares by several connections, or walked where shares
// cannot be had, they give the records of one pass of the store's query.
#include "history_fixture.h"
#include "store_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using urlhistory::OpenOutcome;
using urlhistory::StoreFamily;

using Records = std::vector<std::tuple<ULONGLONG, std::int64_t, std::string, std::string>>;  // time, id, url, title

struct Read {
    bool opened = false;
    std::string error;
    Records records;
};

Read ReadStore(const std::string& path, StoreFamily family, unsigned readers) {
    Read read;
    OpenOutcome outcome{};
    auto cursor = urlhistory::OpenSqliteStore(path, family, outcome, read.error, readers);
    read.opened = cursor != nullptr;
    if (!cursor) return read;
    for (; cursor->HasRecord(); cursor->Advance()) {
        const urlhistory::StoreRecord& r = cursor->Record();
        read.records.emplace_back(r.lastVisited, r.id, std::string(r.url ? r.url : "", r.urlBytes),
                                  std::string(r.title ? r.title : "", r.titleBytes));
    }
    read.error += cursor->Error();
    return read;
}

// 40,000 rows numbered 1..40000 in n(i), with rowids three apart so that
// they span enough rowids for four shares.
#define ROWS_40000 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
// Visits that Chromium's history page lists: one per URL row.
#define CHROMIUM_VISITS                                                                                 \
    "CREATE TABLE visits (id INTEGER PRIMARY KEY, url INTEGER NOT NULL, visit_time INTEGER "            \
    "NOT NULL, transition INTEGER NOT NULL);"                                                           \
    "INSERT INTO visits (url, visit_time, transition) SELECT id, 13300000000000000 + 7 * (id % 5000), " \
    "0x20000001 FROM urls;"

struct CraftedStore {
    const char* name;
    StoreFamily family;
    std::string sql;
    std::size_t records;  // what one pass gives
    friend void PrintTo(const CraftedStore& c, std::ostream* os) { *os << c.name; }
};

const CraftedStore kCraftedStores[] = {
    // Each id on two rows: one pass groups them into one record.
    {"ChromiumIdsThatAreNotRowids", StoreFamily::Chromium,
     "CREATE TABLE urls (id INTEGER, url LONGVARCHAR, title LONGVARCHAR);" ROWS_40000
     "INSERT INTO urls (rowid, id, url, title) SELECT 3 * i, (i + 1) / 2, 'https://d.example/' || i, 't' || i "
     "FROM n;" CHROMIUM_VISITS,
     20000},
    {"ChromiumWithoutRowid", StoreFamily::Chromium,
     "CREATE TABLE urls (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR) WITHOUT ROWID;" ROWS_40000
     "INSERT INTO urls (id, url, title) SELECT 3 * i, 'https://d.example/' || i, 't' || i FROM n;" CHROMIUM_VISITS,
     40000},
    {"ChromiumUrlsOnlyWithoutRowid", StoreFamily::Chromium,
     "CREATE TABLE urls (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, hidden INTEGER, "
     "last_visit_time INTEGER) WITHOUT ROWID;" ROWS_40000
     "INSERT INTO urls SELECT 3 * i, 'https://d.example/' || i, 't' || i, 0, 13300000000000000 + i % 5000 FROM n;",
     40000},
    {"GnomeWebWithoutRowid", StoreFamily::GnomeWeb,
     "CREATE TABLE urls (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, last_visit_time INTEGER) "
     "WITHOUT ROWID;" ROWS_40000
     "INSERT INTO urls SELECT 3 * i, 'https://d.example/' || i, 't' || i, 1700000000000000 + i % 5000 FROM n;",
     40000},
    {"FalkonWithoutRowid", StoreFamily::Falkon,
     "CREATE TABLE history (id INTEGER PRIMARY KEY, url TEXT, title TEXT, date INTEGER) WITHOUT ROWID;" ROWS_40000
     "INSERT INTO history SELECT 3 * i, 'https://d.example/' || i, 't' || i, 1700000000000 + i % 5000 FROM n;",
     40000},
};

class UrlhistoryCraftedKeys : public testing::TestWithParam<CraftedStore> {};

TEST_P(UrlhistoryCraftedKeys, AStoreReadInSharesGivesTheRecordsOfOnePass) {
    const CraftedStore& store = GetParam();
    fixture::ScratchFolder folder;
    const std::string path = folder.Path() + "/store.sqlite";
    fixture::ExecSql(path, store.sql);

    const Read onePass = ReadStore(path, store.family, 1);
    const Read shared = ReadStore(path, store.family, 4);
    ASSERT_TRUE(onePass.opened) << onePass.error;
    ASSERT_TRUE(shared.opened) << shared.error;
    EXPECT_EQ(onePass.error, "");
    EXPECT_EQ(shared.error, "");
    EXPECT_EQ(onePass.records.size(), store.records);
    EXPECT_EQ(shared.records.size(), store.records);
    EXPECT_TRUE(shared.records == onePass.records) << "the shares differ from one pass";
}

INSTANTIATE_TEST_SUITE_P(Stores, UrlhistoryCraftedKeys, testing::ValuesIn(kCraftedStores), fixture::CaseName());

}  // namespace
