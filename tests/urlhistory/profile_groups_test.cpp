// Firefox's profile groups: every profile that a group's database lists is
// read, once, beside those of profiles.ini; a group database that cannot be
// read, or that lists paths outside the root, costs only what it lists.
#include "history_fixture.h"
#include "profile_discovery.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using fixture::Browser;
using fixture::kSecond;
using fixture::kT;
using fixture::Record;
using fixture::ScratchHome;

const std::string kRoot = ".mozilla/firefox";

// A group database with Firefox's schema listing paths, with ids 1, 2, ...
std::string GroupSql(const std::vector<std::string>& paths) {
    std::string sql = fixture::ReadFile(std::string(URLHISTORY_TEST_DATA_DIR) + "/schemas/firefox-profile-group.sql");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        sql += "INSERT INTO Profiles VALUES (" + std::to_string(i + 1) + ", '" + paths[i] + "', 'p" +
               std::to_string(i + 1) + "', 'book', 'default-theme@mozilla.org', 'rgb(0,0,0)', 'rgb(1,1,1)');";
    }
    return sql;
}

void WriteGroup(const ScratchHome& scratch, const std::string& storeId, const std::vector<std::string>& paths) {
    fixture::MakeDirs(scratch.InHome(kRoot + "/Profile Groups"));
    fixture::ExecSql(scratch.InHome(kRoot + "/Profile Groups/" + storeId + ".sqlite"), GroupSql(paths));
}

// A profile folder under the root with one record, visited at kT + second s.
void WriteProfile(const ScratchHome& scratch, const std::string& folder, int s) {
    fixture::WriteStore(Browser::Firefox, scratch.InHome(folder + "/places.sqlite"),
                        {{1, "https://example.org/" + folder, folder, kT + s * kSecond}});
}

Record RecordOf(const std::string& folder, int s) {
    const std::string url = "https://example.org/" + folder;
    return {fixture::AsciiToUtf16(url), fixture::AsciiToUtf16(folder), fixture::Ticks(kT + s * kSecond)};
}

// Two groups, one of three profiles; the last-used profile of each is the
// one profiles.ini names, and also in its group; a profile outside any group
// besides.
TEST(UrlhistoryProfileGroups, EveryProfileOfEveryGroupIsReadOnce) {
    ScratchHome scratch;
    fixture::WriteFile(scratch.InHome(kRoot + "/profiles.ini"),
                       "[Profile1]\nName=work\nIsRelative=1\nPath=w1.work\nStoreID=2b0f9c1a\nShowSelector=0\n\n"
                       "[Profile0]\nName=home\nIsRelative=1\nPath=h2.home\nStoreID=7de41b55\nShowSelector=1\n\n"
                       "[Profile2]\nName=old\nIsRelative=1\nPath=o.old\n\n"
                       "[General]\nStartWithLastProfile=1\nVersion=2\n");
    WriteGroup(scratch, "7de41b55", {"h1.kids", "h2.home", "h3.guest"});
    WriteGroup(scratch, "2b0f9c1a", {"w1.work", "w2.client"});
    const std::vector<std::string> folders = {"h1.kids", "h2.home", "h3.guest", "w1.work", "w2.client", "o.old"};
    std::vector<Record> expected;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        WriteProfile(scratch, kRoot + "/" + folders[i], static_cast<int>(i));
        expected.push_back(RecordOf(kRoot + "/" + folders[i], static_cast<int>(i)));
    }

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, expected);
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{}) << "a copy was left behind";
}

// Firefox keeps the group database open in write-ahead log mode: a profile
// it just added may be in the log only, which is read with the file.
TEST(UrlhistoryProfileGroups, AGroupHeldOpenWithItsProfilesInTheLogIsRead) {
    ScratchHome scratch;
    fixture::WriteFile(scratch.InHome(kRoot + "/profiles.ini"),
                       "[Profile0]\nName=a\nIsRelative=1\nPath=a.one\nStoreID=c0ffee00\n");
    WriteGroup(scratch, "c0ffee00", {"a.one"});
    WriteProfile(scratch, kRoot + "/a.one", 1);
    WriteProfile(scratch, kRoot + "/a.two", 2);

    sqlite3* firefox = nullptr;
    ASSERT_EQ(sqlite3_open(scratch.InHome(kRoot + "/Profile Groups/c0ffee00.sqlite").c_str(), &firefox), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(firefox,
                           "PRAGMA wal_autocheckpoint = 0;"
                           "INSERT INTO Profiles VALUES (2, 'a.two', 'p2', 'star', 't', 'f', 'b');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_GT(fixture::ReadFile(scratch.InHome(kRoot + "/Profile Groups/c0ffee00.sqlite-wal")).size(), 0u);
    const fixture::Enumeration result = fixture::EnumerateHistory();
    sqlite3_close(firefox);

    EXPECT_EQ(result.stderrLines, std::vector<std::string>{});
    EXPECT_EQ(result.records, (std::vector<Record>{RecordOf(kRoot + "/a.one", 1), RecordOf(kRoot + "/a.two", 2)}));
}

// A group database that cannot be read, or not all of it, is one line on
// stderr naming it; the profile profiles.ini names, the other group and the
// rows that can be read are still read.
struct BadGroup {
    const char* name;
    std::function<void(const ScratchHome&)> make;  // writes the group "bad00bad" of profile b.last
    const char* reason;                            // part of the one stderr line
    std::vector<std::string> alsoRead;             // folders under the root read from the bad group
    friend void PrintTo(const BadGroup& b, std::ostream* os) { *os << b.name; }
};

const std::string kBadGroup = kRoot + "/Profile Groups/bad00bad.sqlite";

const std::vector<BadGroup> kBadGroups = {
    {"NotADatabase", [](const ScratchHome& s) { fixture::WriteFile(s.InHome(kBadGroup), std::string(4096, 'x')); },
     "file is not a database"},
    {"TruncatedDatabase",
     [](const ScratchHome& s) {
         WriteGroup(s, "bad00bad", {"b.first", "b.last"});
         fixture::ExecSql(s.InHome(kBadGroup), "PRAGMA wal_checkpoint(TRUNCATE)");
         const std::string whole = fixture::ReadFile(s.InHome(kBadGroup));
         fixture::WriteFile(s.InHome(kBadGroup), whole.substr(0, whole.size() / 2));
     },
     "malformed"},
    {"NoProfilesTable",
     [](const ScratchHome& s) {
         fixture::MakeDirs(s.InHome(kRoot + "/Profile Groups"));
         fixture::ExecSql(s.InHome(kBadGroup), "CREATE TABLE SharedPrefs (id INTEGER, name TEXT)");
     },
     "unknown schema: no plain table Profiles"},
    {"NoPathColumn",
     [](const ScratchHome& s) {
         fixture::MakeDirs(s.InHome(kRoot + "/Profile Groups"));
         fixture::ExecSql(s.InHome(kBadGroup), "CREATE TABLE Profiles (id INTEGER PRIMARY KEY, name TEXT)");
     },
     "no such column: path"},
    // The file must not be able to run a query of its own: a view over an
    // endless recursive query in place of the table is refused.
    {"ViewInPlaceOfTheTable",
     [](const ScratchHome& s) {
         fixture::MakeDirs(s.InHome(kRoot + "/Profile Groups"));
         fixture::ExecSql(s.InHome(kBadGroup),
                          "CREATE VIEW Profiles AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)"
                          " SELECT i AS id, 'p' || i AS path FROM n");
     },
     "unknown schema: no plain table Profiles"},
    {"VirtualTableInPlaceOfTheTable",
     [](const ScratchHome& s) {
         fixture::MakeDirs(s.InHome(kRoot + "/Profile Groups"));
         fixture::ExecSql(s.InHome(kBadGroup),
                          "CREATE VIRTUAL TABLE Profiles USING fts5(id, path);"
                          "INSERT INTO Profiles VALUES (1, 'b.first');");
     },
     "unknown schema: no plain table Profiles"},
    // Paths that Firefox itself would not open: they lead out of the root
    // (to profiles planted there), or are no text. The good rows are read.
    {"PathsOutsideTheRoot",
     [](const ScratchHome& s) {
         WriteGroup(s, "bad00bad", {"b.first", s.InHome("planted"), "../../planted", "b.first/../../../planted"});
         fixture::ExecSql(s.InHome(kBadGroup),
                          "INSERT INTO Profiles VALUES (5, x'622e6c617374', 'blob', 'a', 't', 'f', 'b');"
                          "INSERT INTO Profiles VALUES (6, 'b.last', 'p6', 'a', 't', 'f', 'b');");
     },
     "malformed profile group: the profile with id 2 has a path that is absolute or leaves the folder, skipped",
     {"b.first"}},
    // A FIFO is no database, and is not opened (which would wait for a writer).
    {"AFifo",
     [](const ScratchHome& s) {
         fixture::MakeDirs(s.InHome(kRoot + "/Profile Groups"));
         ASSERT_EQ(mkfifo(s.InHome(kBadGroup).c_str(), 0600), 0);
     },
     "not a regular file"},
    // A path that is a BLOB of a good path's bytes is no path: b.first,
    // which only it names, is not read.
    {"PathThatIsABlob",
     [](const ScratchHome& s) {
         WriteGroup(s, "bad00bad", {});
         fixture::ExecSql(s.InHome(kBadGroup),
                          "INSERT INTO Profiles VALUES (1, x'622e6669727374', 'p1', 'a', 't', 'f', 'b');"
                          "INSERT INTO Profiles VALUES (2, 'b.last', 'p2', 'a', 't', 'f', 'b');");
     },
     "malformed profile group: the profile with id 1 has a path that is not text, skipped"},
};

class UrlhistoryBadProfileGroup : public testing::TestWithParam<BadGroup> {};

TEST_P(UrlhistoryBadProfileGroup, CostsOnlyWhatItLists) {
    const BadGroup& bad = GetParam();
    ScratchHome scratch;
    fixture::WriteFile(scratch.InHome(kRoot + "/profiles.ini"),
                       "[Profile0]\nName=b\nIsRelative=1\nPath=b.last\nStoreID=bad00bad\n\n"
                       "[Profile1]\nName=g\nIsRelative=1\nPath=g.last\nStoreID=600d600d\n");
    bad.make(scratch);
    WriteGroup(scratch, "600d600d", {"g.first", "g.last"});
    WriteProfile(scratch, kRoot + "/b.first", 1);
    WriteProfile(scratch, kRoot + "/b.last", 2);
    WriteProfile(scratch, kRoot + "/g.first", 3);
    WriteProfile(scratch, kRoot + "/g.last", 4);
    WriteProfile(scratch, "planted", 5);

    const fixture::Enumeration result = fixture::EnumerateHistory();
    std::vector<Record> expected;
    if (!bad.alsoRead.empty()) expected.push_back(RecordOf(kRoot + "/b.first", 1));
    expected.push_back(RecordOf(kRoot + "/b.last", 2));
    expected.push_back(RecordOf(kRoot + "/g.first", 3));
    expected.push_back(RecordOf(kRoot + "/g.last", 4));
    EXPECT_EQ(result.enumResult, S_OK);
    EXPECT_EQ(result.records, expected);
    ASSERT_GE(result.stderrLines.size(), 1u);
    EXPECT_NE(result.stderrLines[0].find(scratch.InHome(kBadGroup) + ": "), std::string::npos) << result.stderrLines[0];
    EXPECT_NE(result.stderrLines[0].find(bad.reason), std::string::npos) << result.stderrLines[0];
    if (bad.alsoRead.empty()) {
        EXPECT_EQ(result.stderrLines.size(), 1u) << testing::PrintToString(result.stderrLines);
    }
    EXPECT_EQ(fixture::LeftInTempDir(scratch), std::vector<std::string>{}) << "a copy was left behind";
}

INSTANTIATE_TEST_SUITE_P(Groups, UrlhistoryBadProfileGroup, testing::ValuesIn(kBadGroups), fixture::CaseName());

// A group's database with a valid header and 4 GiB behind it is refused
// before it is copied; a group that is read leaves no copy of its database
// in the private folder, which the stores' copies go into next. The folder
// numbers its copies: the next one's number tells how many were made.
TEST(UrlhistoryProfileGroups, AGroupFarLongerThanItsHeaderIsNotCopiedAndAGroupReadLeavesNoCopy) {
    ScratchHome scratch;
    fixture::WriteFile(scratch.InHome(kRoot + "/profiles.ini"),
                       "[Profile0]\nName=b\nIsRelative=1\nPath=b.last\nStoreID=bad00bad\n\n"
                       "[Profile1]\nName=g\nIsRelative=1\nPath=g.last\nStoreID=600d600d\n");
    WriteGroup(scratch, "bad00bad", {"b.first", "b.last"});
    fixture::ExecSql(scratch.InHome(kBadGroup), "PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_EQ(truncate(scratch.InHome(kBadGroup).c_str(), off_t{4} << 30), 0);
    WriteGroup(scratch, "600d600d", {"g.first", "g.last"});
    for (const char* profile : {"b.first", "b.last", "g.first", "g.last"})
        WriteProfile(scratch, kRoot + "/" + profile, 1);

    urlhistory::PrivateTempDir folder;
    const urlhistory::DiscoveredStores found =
        urlhistory::DiscoverStores(urlhistory::ResolveRoots(urlhistory::UserDirs::FromEnvironment()), folder);
    std::vector<std::string> stores;
    for (const urlhistory::StoreFile& store : found.stores) stores.push_back(store.path);
    EXPECT_EQ(stores, (std::vector<std::string>{scratch.InHome(kRoot + "/b.last/places.sqlite"),
                                                scratch.InHome(kRoot + "/g.last/places.sqlite"),
                                                scratch.InHome(kRoot + "/g.first/places.sqlite")}));
    ASSERT_EQ(found.failures.size(), 1u);
    EXPECT_EQ(found.failures[0].path, scratch.InHome(kBadGroup));
    EXPECT_NE(found.failures[0].reason.find("its header accounts for"), std::string::npos) << found.failures[0].reason;

    ASSERT_TRUE(folder.Valid());
    EXPECT_EQ(fixture::EntriesOf(folder.Path()), std::vector<std::string>{}) << "a group's copy was left behind";
    std::string error;
    const std::string next = folder.NewSubfolder(error);
    EXPECT_EQ(next.substr(next.rfind('/') + 1), "2") << "one copy, the readable group's";
}

// A StoreID that is no plain file name cannot lead to a file elsewhere.
TEST(UrlhistoryProfileGroups, AStoreIdWithASlashNamesNoFile) {
    ScratchHome scratch;
    fixture::WriteFile(scratch.InHome(kRoot + "/profiles.ini"),
                       "[Profile0]\nName=a\nIsRelative=1\nPath=a.one\nStoreID=../../elsewhere/g\n");
    WriteProfile(scratch, kRoot + "/a.one", 1);
    fixture::MakeDirs(scratch.InHome("elsewhere"));
    fixture::ExecSql(scratch.InHome("elsewhere/g.sqlite"), GroupSql({"a.two"}));
    WriteProfile(scratch, kRoot + "/a.two", 2);

    const fixture::Enumeration result = fixture::EnumerateHistory();
    EXPECT_EQ(result.records, std::vector<Record>{RecordOf(kRoot + "/a.one", 1)});
    ASSERT_EQ(result.stderrLines.size(), 1u) << testing::PrintToString(result.stderrLines);
    EXPECT_NE(result.stderrLines[0].find("a StoreID that names no file"), std::string::npos) << result.stderrLines[0];
}

}  // namespace
