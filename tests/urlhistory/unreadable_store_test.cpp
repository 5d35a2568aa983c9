// Stores that cannot be read are skipped with one line on stderr naming the
// file and the reason, while the other stores are still delivered; when
// nothing found can be read, EnumUrls fails.
#include "history_fixture.h"
#include "program_name.h"
#include "store_roots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using fixture::Browser;
using fixture::kT;
using fixture::Record;
using fixture::Row;
using fixture::ScratchHome;

const char* const kFirefoxIni = ".mozilla/firefox/profiles.ini";
const char* const kFirefoxDb = ".mozilla/firefox/p.default/places.sqlite";
const char* const kChromiumDb = ".config/chromium/Default/History";
const char* const kChromeDb = ".config/google-chrome/Default/History";
const char* const kKonquerorHistory = ".local/share/konqueror/konq_history";

std::vector<Row> ManyRows(int count) {
    std::vector<Row> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({i, "https://row.example/" + std::to_string(i), std::string(200, 'x'), kT + i});
    return rows;
}

void WriteFirefoxProfile(const ScratchHome& scratch) {
    fixture::WriteFile(scratch.InHome(kFirefoxIni), "[Profile0]\nName=p\nIsRelative=1\nPath=p.default\n");
}

// A Firefox profile whose database is replaced by the given bytes.
void FirefoxDatabaseWithBytes(const ScratchHome& scratch, const std::string& bytes) {
    WriteFirefoxProfile(scratch);
    fixture::WriteFile(scratch.InHome(kFirefoxDb), bytes);
}

// The one record of a store that a case then spoils.
const std::vector<Row> kOneRecord = {{1, "https://x.example/", "x", kT}};

void FirefoxProfileWithARecord(const ScratchHome& scratch) {
    WriteFirefoxProfile(scratch);
    fixture::WriteStore(Browser::Firefox, scratch.InHome(kFirefoxDb), kOneRecord);
}

// Konqueror's history file of kOneRecord, its bytes spoiled.
void SpoiledKonquerorHistory(const ScratchHome& scratch, void (*spoil)(std::string& bytes)) {
    std::string bytes = fixture::KonquerorHistoryBytes(kOneRecord);
    spoil(bytes);
    fixture::WriteFile(scratch.InHome(kKonquerorHistory), bytes);
}

struct BadStore {
    const char* name;
    std::function<void(const ScratchHome&)> make;
    const char* file;    // relative to the home folder
    const char* reason;  // part of the stderr line
    friend void PrintTo(const BadStore& b, std::ostream* os) { *os << b.name; }
};

const std::vector<BadStore> kBadStores = {
    {"NotADatabase",
     [](const ScratchHome& s) { FirefoxDatabaseWithBytes(s, std::string(8192, 'n') + " not a database"); }, kFirefoxDb,
     "file is not a database"},
    {"EmptyFile", [](const ScratchHome& s) { FirefoxDatabaseWithBytes(s, ""); }, kFirefoxDb, "empty file"},
    {"TruncatedDatabase",
     [](const ScratchHome& s) {
         WriteFirefoxProfile(s);
         fixture::WriteStore(Browser::Firefox, s.InHome(kFirefoxDb), ManyRows(2000));
         const std::string whole = fixture::ReadFile(s.InHome(kFirefoxDb));
         fixture::WriteFile(s.InHome(kFirefoxDb), whole.substr(0, whole.size() / 2));
     },
     kFirefoxDb, "malformed"},
    {"TruncatedChromiumDatabase",
     [](const ScratchHome& s) {
         fixture::WriteStore(Browser::Chromium, s.InHome(kChromeDb), ManyRows(2000));
         const std::string whole = fixture::ReadFile(s.InHome(kChromeDb));
         fixture::WriteFile(s.InHome(kChromeDb), whole.substr(0, whole.size() * 2 / 3));
     },
     kChromeDb, "malformed"},
    {"UnknownSchemaMissingColumn",
     [](const ScratchHome& s) {
         fixture::MakeDirs(s.InHome(".config/google-chrome/Default"));
         fixture::ExecSql(s.InHome(kChromeDb),
                          "CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
                          " last_visit_time INTEGER NOT NULL);"
                          "INSERT INTO urls VALUES (1, 'https://x.example/', 'x', 13000000000000000);");
     },
     kChromeDb, "unknown schema: table urls has no column hidden"},
    {"FirefoxStoreWithoutLastVisitsNorVisits",
     [](const ScratchHome& s) {
         // Fits neither the newest schema (no last_visit_date) nor the one
         // before (no visits): the error names what the last one lacks.
         WriteFirefoxProfile(s);
         fixture::MakeDirs(s.InHome(".mozilla/firefox/p.default"));
         fixture::ExecSql(s.InHome(kFirefoxDb),
                          "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
                          " hidden INTEGER DEFAULT 0 NOT NULL);"
                          "INSERT INTO moz_places VALUES (1, 'https://x.example/', 'x', 0);");
     },
     kFirefoxDb, "unknown schema: no table moz_historyvisits"},
    {"UnknownSchemaOtherDatabase",
     [](const ScratchHome& s) {
         // A Chromium database where Firefox's should be.
         WriteFirefoxProfile(s);
         fixture::WriteStore(Browser::Chromium, s.InHome(kFirefoxDb), kOneRecord);
     },
     kFirefoxDb, "unknown schema: no table moz_places"},
    {"UnreadableDatabase",
     [](const ScratchHome& s) {
         FirefoxProfileWithARecord(s);
         chmod(s.InHome(kFirefoxDb).c_str(), 0);
     },
     kFirefoxDb, "Permission denied"},
    {"NotAFile", [](const ScratchHome& s) { fixture::MakeDirs(s.InHome(kChromeDb)); }, kChromeDb, "not a regular file"},
    {"MalformedProfilesIni",
     [](const ScratchHome& s) {
         FirefoxProfileWithARecord(s);
         fixture::WriteFile(s.InHome(kFirefoxIni), "[Profile0\nName=p\nIsRelative=1\nPath=p.default\n");
     },
     kFirefoxIni, "malformed profiles.ini: line 1: unterminated section"},
    {"ProfilesIniNotText",
     [](const ScratchHome& s) { fixture::WriteFile(s.InHome(kFirefoxIni), std::string("[Profile0]\0\x01\x02", 13)); },
     kFirefoxIni, "malformed profiles.ini: not a text file"},
    {"UnreadableProfilesIni",
     [](const ScratchHome& s) {
         FirefoxProfileWithARecord(s);
         chmod(s.InHome(kFirefoxIni).c_str(), 0);
     },
     kFirefoxIni, "Permission denied"},
    {"WalIsASymlinkLoop",
     [](const ScratchHome& s) {
         FirefoxProfileWithARecord(s);
         ASSERT_EQ(symlink("places.sqlite-wal", s.InHome(std::string(kFirefoxDb) + "-wal").c_str()), 0);
     },
     kFirefoxDb, "places.sqlite-wal: Too many levels of symbolic links"},
    // A store must not be able to run a query of its own: a view in place of
    // the table, here over an endless recursive query, is refused.
    {"ViewInPlaceOfTheTable",
     [](const ScratchHome& s) {
         WriteFirefoxProfile(s);
         fixture::MakeDirs(s.InHome(".mozilla/firefox/p.default"));
         fixture::ExecSql(s.InHome(kFirefoxDb),
                          "CREATE VIEW moz_places AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
                          " SELECT i AS id, 'https://x.example/' || i AS url, 'x' AS title, 0 AS hidden,"
                          " i AS last_visit_date FROM n ORDER BY i DESC");
     },
     kFirefoxDb, "unknown schema: moz_places is not a plain table"},
    {"VirtualTableInPlaceOfTheTable",
     [](const ScratchHome& s) {
         fixture::MakeDirs(s.InHome(".config/google-chrome/Default"));
         fixture::ExecSql(s.InHome(kChromeDb),
                          "CREATE VIRTUAL TABLE urls USING fts5(id, url, title, hidden, last_visit_time);"
                          "INSERT INTO urls VALUES (1, 'https://x.example/', 'x', 0, 13000000000000000);");
     },
     kChromeDb, "unknown schema: urls is not a plain table"},
    {"KonquerorHistoryWithAWrongChecksum",
     [](const ScratchHome& s) { SpoiledKonquerorHistory(s, [](std::string& bytes) { bytes.back() ^= 0x01; }); },
     kKonquerorHistory, "damaged Konqueror history: wrong checksum"},
    {"KonquerorHistoryCutShort",
     [](const ScratchHome& s) {
         SpoiledKonquerorHistory(s, [](std::string& bytes) { bytes.resize(bytes.size() - 5); });
     },
     kKonquerorHistory, "damaged Konqueror history: the data ends early"},
    {"KonquerorHistoryOfAnotherVersion",
     // The version is the first field, a big-endian quint32.
     [](const ScratchHome& s) { SpoiledKonquerorHistory(s, [](std::string& bytes) { bytes[3] = 3; }); },
     kKonquerorHistory, "Konqueror history of version 3, not 4"},
    {"QutebrowserHistoryWithoutItsRedirectColumn",
     [](const ScratchHome& s) {
         fixture::MakeDirs(s.InHome(".local/share/qutebrowser"));
         fixture::ExecSql(s.InHome(".local/share/qutebrowser/history.sqlite"),
                          "CREATE TABLE History (url TEXT NOT NULL, title TEXT NOT NULL, atime INTEGER NOT NULL);");
     },
     ".local/share/qutebrowser/history.sqlite", "unknown schema: table History has no column redirect"},
};

class UrlhistoryUnreadableStore : public testing::TestWithParam<BadStore> {};

TEST_P(UrlhistoryUnreadableStore, IsSkippedWithOneLineAndTheOthersAreDelivered) {
    const BadStore& bad = GetParam();
    ScratchHome scratch;
    bad.make(scratch);
    fixture::WriteStore(Browser::Chromium, scratch.InHome(kChromiumDb), {{1, "https://good.example/", "Good", kT}});

    fixture::Enumeration result;
    {
        fixture::PermissionsEnforced permissions;
        result = fixture::EnumerateHistory();
    }
    const std::vector<std::string>& lines = result.stderrLines;

    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, (std::vector<Record>{{u"https://good.example/", u"Good", fixture::Ticks(kT)}}));
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(scratch.InHome(bad.file) + ": "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(bad.reason), std::string::npos) << lines[0];
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{}) << "a copy was left behind";
}

INSTANTIATE_TEST_SUITE_P(Stores, UrlhistoryUnreadableStore, testing::ValuesIn(kBadStores), fixture::CaseName());

TEST(UrlhistoryUnreadableStore, EnumUrlsFailsWhenNoStoreFoundCanBeRead) {
    ScratchHome scratch;
    FirefoxDatabaseWithBytes(scratch, "not a database, not at all, not even close to one");
    fixture::WriteFile(scratch.InHome(kChromiumDb), std::string(4096, '\x7f'));

    const fixture::Enumeration result = fixture::EnumerateHistory();
    const std::vector<std::string>& lines = result.stderrLines;

    EXPECT_TRUE(FAILED(result.enumResult));
    EXPECT_EQ(result.records.size(), 0u);
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(scratch.InHome(kFirefoxDb)), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(scratch.InHome(kChromiumDb)), std::string::npos) << lines[1];
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{}) << "a copy was left behind";
}

// One line that cannot be read costs at most the profile it stands in.
TEST(UrlhistoryUnreadableStore, AProfilesIniWithBadLinesStillGivesItsGoodProfiles) {
    ScratchHome scratch;
    fixture::WriteFile(scratch.InHome(kFirefoxIni),
                       "[General]\nStartWithLastProfile=1\nno equals sign here\n"
                       "[Profile0]\nName=broken\nIsRelative=1\n"
                       "[Profile1\nName=unclosed\nIsRelative=1\nPath=unclosed.default\n"
                       "[Profile2]\nName=good\nIsRelative=1\nPath=p.default\n");
    fixture::WriteStore(Browser::Firefox, scratch.InHome(kFirefoxDb), {{1, "https://good.example/", "Good", kT}});
    fixture::WriteStore(Browser::Firefox, scratch.InHome(".mozilla/firefox/unclosed.default/places.sqlite"),
                        {{1, "https://unclosed.example/", "Unclosed", kT}});

    const fixture::Enumeration result = fixture::EnumerateHistory();
    const std::vector<std::string>& lines = result.stderrLines;

    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, (std::vector<Record>{{u"https://good.example/", u"Good", fixture::Ticks(kT)}}));
    ASSERT_EQ(lines.size(), 3u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("line 3: not a section, key or comment"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("line 7: unterminated section"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("[Profile0] at line 4 has no Path"), std::string::npos) << lines[2];
}

TEST(UrlhistoryUnreadableStore, OnlyAMalformedProfilesIniAlsoFails) {
    ScratchHome scratch;
    fixture::WriteFile(scratch.InHome(kFirefoxIni), "garbage\n");
    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_TRUE(FAILED(result.enumResult));
    EXPECT_EQ(result.stderrLines.size(), 1u);
}

// An empty history, with one line that says where the service looked. The
// count is of the browsers in the table of roots, a browser's snap, Flatpak
// and web apps counted as the browser.
TEST(UrlhistoryUnreadableStore, NoStoreAtAllIsAnEmptyHistoryThatSaysWhereItLooked) {
    ScratchHome scratch;
    // Roots without anything in them are not stores.
    fixture::MakeDirs(scratch.InHome(".mozilla/firefox"));
    fixture::MakeDirs(scratch.InHome(".config/chromium/Default"));
    fixture::WriteFile(scratch.InHome(".config/vivaldi/Profile 1/Preferences"), "{}");

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records.size(), 0u);
    std::set<std::string> browsers;
    for (const urlhistory::StoreRoot& root : urlhistory::KnownStoreRoots()) {
        const std::string name(root.browser);
        browsers.insert(name.substr(0, std::min(name.find(" ("), name.find("'s web apps"))));
    }
    ASSERT_GT(browsers.size(), 20u);
    EXPECT_TRUE(browsers.count("GNOME Web") && browsers.count("Firefox") && !browsers.count("Firefox (snap)"));
    const std::string program = base::ProgramName();
    EXPECT_EQ(result.stderrLines, std::vector<std::string>{program + ": no browser history found (looked for " +
                                                           std::to_string(browsers.size()) + " browsers' stores; see " +
                                                           program + "(1), FILES)"});
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{});
}

}  // namespace
