// The query the schema table gives for a store's tables (what the benchmark
// runs in the sqlite3 shell) lists the records the store reader reads, in
// its order, for every schema a family's stores may have.
#include "store_schemas.h"
#include "history_fixture.h"
#include "store_reader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using fixture::Browser;
using fixture::kSecond;
using fixture::kT;
using fixture::Row;
using urlhistory::StoreFamily;

using Records = std::vector<std::tuple<std::int64_t, std::string, std::string>>;  // id, url, title

std::string Text(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text != nullptr ? text : "";
}

// The rows sql gives on the file, each column as text.
std::vector<std::vector<std::string>> Rows(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(statement); ++i) rows.back().push_back(Text(statement, i));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::vector<urlhistory::NamedTable> TablesOf(const std::string& path) {
    std::vector<urlhistory::NamedTable> tables;
    for (const auto& row : Rows(path, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
        tables.push_back({row[0], {}});
        for (const auto& column : Rows(path, ("SELECT name FROM pragma_table_info('" + row[0] + "')").c_str()))
            tables.back().columns.push_back(column[0]);
    }
    return tables;
}

Records CursorRecords(const std::string& path, StoreFamily family) {
    urlhistory::OpenOutcome outcome{};
    std::string error;
    const auto cursor = urlhistory::OpenSqliteStore(path, family, outcome, error);
    EXPECT_NE(cursor, nullptr) << error;
    Records records;
    for (; cursor && cursor->HasRecord(); cursor->Advance()) {
        const urlhistory::StoreRecord& r = cursor->Record();
        records.emplace_back(r.id, std::string(r.url ? r.url : "", r.urlBytes),
                             std::string(r.title ? r.title : "", r.titleBytes));
    }
    return records;
}

Records QueryRecords(const std::string& path, const char* query) {
    Records records;
    for (const auto& row : Rows(path, query)) records.emplace_back(std::stoll(row[0]), row[1], row[2]);
    return records;
}

// Rows with equal times (ordered by id), hidden ones (for qutebrowser
// redirects), never visited ones where the browser has those, and empty
// titles.
std::vector<Row> MixedRows(Browser browser) {
    const bool unvisited = browser != Browser::Falkon && browser != Browser::Qutebrowser;
    std::vector<Row> rows;
    for (std::int64_t id = 1; id <= 30; ++id) {
        Row row{id, "https://m" + std::to_string(id) + ".example/", "Row " + std::to_string(id),
                kT + (id * 7 % 5) * kSecond};
        if (id % 6 == 0) row.hidden = 1;
        if (unvisited && id % 7 == 0) row.lastVisit = std::nullopt;
        if (id % 8 == 0) row.title = "";
        rows.push_back(row);
    }
    return rows;
}

struct Case {
    const char* name;
    Browser browser;
    StoreFamily family;
    const char* change;  // SQL run on the store after it is written
};
// Chromium: the visit of row 5 is answered with 404, listed only where the
// store has no response codes to tell it by; row 3's URL was loaded again in
// a frame, which moves its last_visit_time, not its listed visit. Firefox
// 3.0: row 4's place has a second visit, embedded and later, which its
// history does not list.
constexpr Case kCases[] = {
    {"Firefox", Browser::Firefox, StoreFamily::Firefox, ""},
    {"Firefox3", Browser::Firefox3, StoreFamily::Firefox,
     "INSERT INTO moz_historyvisits (place_id, visit_date, visit_type)"
     " SELECT id, 1800000000000000, 4 FROM moz_places WHERE id = 4"},
    {"ChromiumAnnotated", Browser::Chromium, StoreFamily::Chromium,
     "INSERT INTO context_annotations (visit_id, context_annotation_flags, response_code)"
     " SELECT id, 0, 404 FROM visits WHERE url = 5"},
    {"ChromiumWithoutResponseCodes", Browser::Chromium, StoreFamily::Chromium,
     "INSERT INTO context_annotations (visit_id, context_annotation_flags, response_code)"
     " SELECT id, 0, 404 FROM visits WHERE url = 5;"
     "ALTER TABLE context_annotations DROP COLUMN response_code"},
    {"ChromiumVisits", Browser::Chromium, StoreFamily::Chromium,
     "DROP TABLE context_annotations; UPDATE urls SET last_visit_time = last_visit_time + 10000000 WHERE id = 3"},
    {"ChromiumUrlsOnly", Browser::Chromium, StoreFamily::Chromium, "DROP TABLE context_annotations; DROP TABLE visits"},
    {"GnomeWeb", Browser::GnomeWeb, StoreFamily::GnomeWeb, ""},
    {"Falkon", Browser::Falkon, StoreFamily::Falkon, ""},
    {"Qutebrowser", Browser::Qutebrowser, StoreFamily::Qutebrowser, ""},
    {"Luakit", Browser::Luakit, StoreFamily::Luakit, ""},
    {"Angelfish", Browser::Angelfish, StoreFamily::Angelfish, ""},
    {"Morph", Browser::Morph, StoreFamily::Morph, ""},
};

class UrlhistoryRecordQuery : public testing::TestWithParam<Case> {};

TEST_P(UrlhistoryRecordQuery, ListsTheRecordsOfTheStoreReaderInItsOrder) {
    fixture::ScratchHome scratch;
    const std::string path = scratch.InHome("store.db");
    fixture::WriteStore(GetParam().browser, path, MixedRows(GetParam().browser));
    if (*GetParam().change != '\0') fixture::ExecSql(path, GetParam().change);

    const char* query = urlhistory::RecordQuery(GetParam().family, TablesOf(path));
    ASSERT_NE(query, nullptr);
    const Records expected = CursorRecords(path, GetParam().family);
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(QueryRecords(path, query), expected);
}

INSTANTIATE_TEST_SUITE_P(Schemas, UrlhistoryRecordQuery, testing::ValuesIn(kCases), fixture::CaseName{});

// Names of tables and columns match in any case, as SQLite's do; a store
// lacking a column of its family's newest schema has the query of the
// newest it has every column of; one with no family's schema has none.
TEST(UrlhistoryRecordQueryTables, NamesMatchInAnyCaseAndAStoreGetsTheNewestSchemaItsColumnsAllow) {
    using urlhistory::NamedTable;
    const std::vector<NamedTable> annotated{{"URLS", {"ID", "Url", "title"}},
                                            {"Visits", {"id", "url", "visit_time", "transition"}},
                                            {"context_annotations", {"visit_id", "response_code"}},
                                            {"meta", {"key", "value"}}};
    const std::vector<NamedTable> visits{{"urls", {"id", "url", "title"}},
                                         {"visits", {"id", "url", "visit_time", "transition"}}};
    std::vector<NamedTable> withoutResponseCodes = visits;
    withoutResponseCodes.push_back({"context_annotations", {"visit_id", "context_annotation_flags"}});
    const char* annotatedQuery = urlhistory::RecordQuery(StoreFamily::Chromium, annotated);
    const char* visitsQuery = urlhistory::RecordQuery(StoreFamily::Chromium, visits);
    ASSERT_NE(annotatedQuery, nullptr);
    ASSERT_NE(visitsQuery, nullptr);
    EXPECT_STRNE(annotatedQuery, visitsQuery);
    EXPECT_STREQ(urlhistory::RecordQuery(StoreFamily::Chromium, withoutResponseCodes), visitsQuery);
    EXPECT_EQ(urlhistory::RecordQuery(StoreFamily::Chromium, std::vector<NamedTable>{{"urls", {"id", "url"}}}),
              nullptr);
    EXPECT_EQ(urlhistory::RecordQuery(StoreFamily::Firefox, annotated), nullptr);
    EXPECT_EQ(urlhistory::RecordQuery(StoreFamily::Falkon, {}), nullptr);
}

}  // namespace
