/*
 * Builds browser history stores for tests and reads them back through the service as a COM client.
 * WriteStore turns one list of rows into the format a browser uses: databases take their schema
 * from a file and their rows through the statements InsertOf picks, while the other formats are
 * composed in memory and written whole. EnumerateHistory then makes a full pass over the service
 * and returns records, result code and captured stderr. Row times are Unix microseconds, converted
 * as they are written. Two scope guards change process state, root's file privileges and stderr,
 * and put it back when destroyed.
 */
#include "history_fixture.h"

#include "snapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fixture {

// ---- History databases ----------------------------------------------------

namespace {

struct Database {
    explicit Database(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path + ": " + sqlite3_errmsg(db));
        // Test files need not survive a power cut: no waiting for the disk.
        Exec("PRAGMA synchronous = OFF");
    }
    ~Database() { sqlite3_close(db); }
    // Runs one or more statements and throws with SQLite's message and the SQL. The message is
    // SQLite's allocation, so it is copied before it is freed.
    void Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message != nullptr ? message : "unknown error";
            sqlite3_free(message);
            throw std::runtime_error("SQL failed: " + text + "\n" + sql);
        }
    }
    sqlite3* db = nullptr;
};

// The insert of one row, and how each store writes a Row's time.
struct RowInsert {
    // Parameters ?1 id, ?2 url, ?3 title, ?4 hidden, ?5 time, ?6 visit
    // count; a store without one of them leaves it out.
    const char* sql;
    // Called only for a row with a visit, unless nullTimeForNoVisit is false. The conversions may
    // therefore dereference lastVisit unchecked where that flag is true, and must handle an empty
    // one where it is false.
    std::int64_t (*time)(const Row& row);
    bool nullTimeForNoVisit;
    // For a store that keeps its visits apart (Chromium): the insert of a
    // visited row's one visit, with the same parameters.
    const char* visitSql = nullptr;
};

RowInsert InsertOf(Browser browser) {
    switch (browser) {
        // guid and url_hash are made from the id, so that rows with different ids differ in both:
        // id 7 gets 'guid7' and 7. The hash is not computed from the URL.
        case Browser::Firefox:
            return {
                "INSERT INTO moz_places (id, url, title, hidden, last_visit_date, visit_count, guid, url_hash)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'guid' || ?1, ?1)",
                [](const Row& r) { return *r.lastVisit; }, true};
        // The time goes into moz_historyvisits alone. A row without a visit has ?6 = 0, so the
        // second statement selects nothing and adds no visit.
        case Browser::Firefox3:
            return {
                "INSERT INTO moz_places (id, url, title, rev_host, hidden, visit_count, frecency)"
                " VALUES (?1, ?2, ?3, '', ?4, ?6, -1)",
                [](const Row& r) { return *r.lastVisit; }, true,
                // TRANSITION_LINK (1), in session 1.
                "INSERT INTO moz_historyvisits (from_visit, place_id, visit_date, visit_type, session)"
                " SELECT 0, ?1, ?5, 1, 1 WHERE ?6 = 1"};
        // Chromium counts microseconds from 1601, hence the added offset. A row without a visit
        // gets 0 here, not NULL, and no row in visits.
        case Browser::Chromium:
            return {
                "INSERT INTO urls (id, url, title, hidden, last_visit_time, visit_count)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                [](const Row& r) { return r.lastVisit ? *r.lastVisit + kMicrosFrom1601To1970 : 0; }, false,
                // A link that ends its redirect chain (0x30000000: a link,
                // the chain's start and end), or for a hidden row the source
                // of a server redirect (0x90000000), as Chromium writes them.
                "INSERT INTO visits (url, visit_time, transition) SELECT ?1, ?5,"
                " CASE ?4 WHEN 0 THEN 805306368 ELSE 2415919104 END WHERE ?6 = 1"};
        case Browser::GnomeWeb:
            return {
                "INSERT INTO urls (id, host, url, title, last_visit_time, visit_count)"
                " VALUES (?1, 1, ?2, ?3, ?5, ?6)",
                [](const Row& r) { return r.lastVisit ? *r.lastVisit : 0; }, false};
        // Milliseconds: 1,700,000,000,123,456 µs is stored as 1,700,000,000,123.
        case Browser::Falkon:
            return {"INSERT INTO history (id, url, title, date, count) VALUES (?1, ?2, ?3, ?5, ?6)",
                    [](const Row& r) { return *r.lastVisit / 1000; }, true};
        // The row's id is not written, so insertion order decides the rowid. A missing title
        // becomes an empty one, and whole seconds make two visits within one second equal.
        case Browser::Qutebrowser:
            return {"INSERT INTO History (url, title, redirect, atime) VALUES (?2, coalesce(?3, ''), ?4, ?5)",
                    [](const Row& r) { return *r.lastVisit / 1'000'000; }, true};
        case Browser::Luakit:
            return {"INSERT INTO history (id, uri, title, visits, last_visit) VALUES (?1, ?2, ?3, ?6, ?5)",
                    [](const Row& r) { return *r.lastVisit / 1'000'000; }, true};
        case Browser::Angelfish:
            // No id column: the rowid is the row's id.
            return {"INSERT INTO history (rowid, url, title, icon, lastVisited) VALUES (?1, ?2, ?3, '', ?5)",
                    [](const Row& r) { return *r.lastVisit / 1'000'000; }, true};
        // visitSql serves here for the hidden list and not for visits: it depends on ?4, so a
        // hidden row is listed whether or not it was visited.
        case Browser::Morph:
            // No id column: the rowid is the row's id. A hidden row is also
            // one of the sites taken off the New Tab page.
            return {
                "INSERT INTO history (rowid, url, domain, title, icon, visits, lastVisit)"
                " VALUES (?1, ?2, '', ?3, '', ?6, ?5)",
                [](const Row& r) { return *r.lastVisit / 1'000'000; }, true,
                "INSERT INTO history_hidden (url) SELECT ?2 WHERE ?4 = 1"};
        // These histories are not SQLite files, so they leave the switch and reach the throw
        // below.
        case Browser::Konqueror:
        case Browser::Elinks:
        case Browser::Netsurf:
        case Browser::Otter: break;
    }
    throw std::logic_error("this browser's history is no database");
}

// One statement of how for every row.
void InsertEach(Database& database, const RowInsert& how, const char* sql, const std::vector<Row>& rows) {
    // Prepared once and reused for all rows. SQLite numbers parameters up to the highest one used,
    // so an index skipped in the middle can still be bound without effect.
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(database.db, sql, -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(database.db));
    for (const Row& row : rows) {
        sqlite3_bind_int64(insert, 1, row.id);
        // The explicit length passes the text whole, even with a NUL inside, and SQLITE_TRANSIENT
        // makes SQLite take its own copy.
        sqlite3_bind_text(insert, 2, row.url.data(), static_cast<int>(row.url.size()), SQLITE_TRANSIENT);
        if (row.title)
            sqlite3_bind_text(insert, 3, row.title->data(), static_cast<int>(row.title->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(insert, 3);
        sqlite3_bind_int(insert, 4, row.hidden);
        // This test must come before how.time is called, since several of the conversions
        // dereference lastVisit.
        if (!row.lastVisit && how.nullTimeForNoVisit)
            sqlite3_bind_null(insert, 5);
        else
            sqlite3_bind_int64(insert, 5, how.time(row));
        // Also the switch for the visit inserts, which test ?6 = 1. In a statement that ends at
        // ?5, such as qutebrowser's, this bind fails with SQLITE_RANGE, and the ignored result
        // leaves the insert unharmed.
        sqlite3_bind_int(insert, 6, row.lastVisit ? 1 : 0);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            // Copied before sqlite3_finalize, which can change the connection's error text.
            const std::string error = sqlite3_errmsg(database.db);
            sqlite3_finalize(insert);
            throw std::runtime_error("insert failed: " + error);
        }
        // A statement must be reset before it can be bound again. Reset keeps the old bindings,
        // which is why a missing title or time is bound as NULL explicitly.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

// Main rows go in before the visits that refer to them, all in one transaction. If an insert
// throws, COMMIT is not reached, and closing the connection rolls everything back.
void InsertRows(Database& database, Browser browser, const std::vector<Row>& rows) {
    const RowInsert how = InsertOf(browser);
    database.Exec("BEGIN");
    InsertEach(database, how, how.sql, rows);
    if (how.visitSql != nullptr) InsertEach(database, how, how.visitSql, rows);
    database.Exec("COMMIT");
}

// The CRC-32 of zlib, written here again so that the fixture does not check
// the service with the service's own code.
quint32 Crc32Of(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // Without the cast, a signed char of 0x80 would widen to 0xFFFFFF80 and disturb the upper
        // bits.
        crc ^= static_cast<unsigned char>(byte);
        // The mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch. Empty data skips the loop and yields 0.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The local time of TZ at t, as Konqueror stores it: the wall clock with no
// zone. Worked out by the C library, not by Qt, which the service uses.
QDateTime LocalDateTime(UnixMicros t) {
    // localtime_r is not required to read TZ again, so a zone changed by a test would otherwise be
    // missed.
    tzset();
    const std::time_t seconds = static_cast<std::time_t>(t / 1'000'000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm counts years from 1900 and months from 0. The milliseconds come from t itself:
    // 1,700,000,000,123,456 µs gives 123.
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     QTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(t / 1000 % 1000)));
}

}  // namespace

std::string KonquerorHistoryBytes(const std::vector<Row>& rows) {
    QByteArray data;
    {
        QDataStream entries(&data, QIODevice::WriteOnly);
        // The encoding of types such as QDateTime depends on the stream version; pinning it keeps
        // the bytes independent of the Qt that builds the tests.
        entries.setVersion(QDataStream::Qt_5_15);
        for (const Row& row : rows) {
            const QDateTime visited = row.lastVisit ? LocalDateTime(*row.lastVisit) : QDateTime();
            // The order and types of these fields are the format. A missing title is a null
            // QString, which Qt writes differently from an empty one, and a row without a visit
            // gets two invalid dates.
            entries << QByteArray::fromStdString(row.url) << QString::fromStdString(row.url)
                    << (row.title ? QString::fromStdString(*row.title) : QString()) << quint32(1) << visited << visited;
        }
    }
    return KonquerorHistoryFile(data.toStdString());
}

std::uint32_t KonquerorChecksum(const std::string& entries) {
    return Crc32Of(QByteArray::fromStdString(entries));
}

// Wraps entries of any content, well formed or not. The checksum covers the entries alone, not the
// 32-bit length that QDataStream puts before a QByteArray: 10 bytes of entries make a file of 4 +
// 4 + 4 + 10 = 22 bytes.
std::string KonquerorHistoryFile(const std::string& entries) {
    const QByteArray data = QByteArray::fromStdString(entries);
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << quint32(4) << Crc32Of(data) << data;
    return file.toStdString();
}

std::string SchemaSql(Browser browser) {
    const char* file = nullptr;
    switch (browser) {
        case Browser::Firefox: file = "/firefox-places.sql"; break;
        case Browser::Firefox3: file = "/firefox-3.0-places.sql"; break;
        case Browser::Chromium: file = "/chromium-history.sql"; break;
        case Browser::GnomeWeb: file = "/gnome-web-history.sql"; break;
        case Browser::Falkon: file = "/falkon-browsedata.sql"; break;
        case Browser::Qutebrowser: file = "/qutebrowser-history.sql"; break;
        case Browser::Luakit: file = "/luakit-history.sql"; break;
        case Browser::Angelfish: file = "/angelfish-history.sql"; break;
        case Browser::Morph: file = "/morph-history.sql"; break;
        case Browser::Konqueror:
        case Browser::Elinks:
        case Browser::Netsurf:
        case Browser::Otter: throw std::logic_error("this browser's history is no database");
    }
    return ReadFile(std::string(URLHISTORY_SCHEMA_DIR) + file);
}

// Expects rows that suit the format: the text formats escape nothing, and Otter and ELinks need a
// lastVisit in each row because they dereference it.
void WriteStore(Browser browser, const std::string& path, const std::vector<Row>& rows) {
    if (browser == Browser::Konqueror) {
        WriteFile(path, KonquerorHistoryBytes(rows));
        return;
    }
    if (browser == Browser::Netsurf) {
        std::string file = "107\n";
        for (const Row& row : rows) {
            const std::size_t hostStart = row.url.find("://") + 3;
            const std::size_t pathStart = row.url.find('/', hostStart);
            const std::string seconds = row.lastVisit ? std::to_string(*row.lastVisit / 1'000'000) : "0";
            // The host is written anew for each row, even when the previous row had the same one.
            // A row without a visit gets 0 both as its count and as its time.
            file += row.url.substr(hostStart, pathStart - hostStart) + " 0 0\n1\n" + row.url.substr(0, hostStart - 3) +
                    "\n\n" + row.url.substr(pathStart) + "\n" + (row.lastVisit ? "1" : "0") + "\n" + seconds +
                    "\n1\n\n" + row.title.value_or("") + "\n";
        }
        WriteFile(path, file);
        return;
    }
    if (browser == Browser::Otter) {
        std::string visits;
        for (const Row& row : rows) {
            const std::time_t seconds = static_cast<std::time_t>(*row.lastVisit / 1'000'000);
            std::tm utc{};
            gmtime_r(&seconds, &utc);
            char time[32] = {};
            // UTC in whole seconds, the fraction dropped: 1,700,000,000 s becomes
            // 2023-11-14T22:13:20Z.
            std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
            // The separator goes before each object except the first, as JSON allows no trailing
            // comma. A quote or backslash in a title or URL would break the string.
            visits += std::string(visits.empty() ? "" : ",\n") + "{\"title\": \"" + row.title.value_or("") +
                      "\", \"url\": \"" + row.url + "\", \"time\": \"" + time + "\"}";
        }
        WriteFile(path, "[\n" + visits + "\n]\n");
        return;
    }
    if (browser == Browser::Elinks) {
        // One line per row, in the order given. Tabs separate the fields, so a title must not
        // contain one.
        std::string lines;
        for (const Row& row : rows)
            lines += row.title.value_or("") + "\t" + row.url + "\t" + std::to_string(*row.lastVisit / 1'000'000) + "\n";
        WriteFile(path, lines);
        return;
    }
    // SQLite creates a missing file but not its folder.
    MakeDirs(path.substr(0, path.rfind('/')));
    Database database(path);
    database.Exec(SchemaSql(browser));
    InsertRows(database, browser, rows);
}

// Leaves the rows in the -wal file. Checkpoints are turned off both after commits and at the
// close, which would otherwise move the log into the database and delete it. The database must
// already be in WAL mode, a setting stored in the file, because nothing here selects it.
void AddFirefoxRowsToWalOnly(const std::string& path, const std::vector<Row>& rows) {
    Database database(path);
    database.Exec("PRAGMA wal_autocheckpoint = 0");
    sqlite3_db_config(database.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    InsertRows(database, Browser::Firefox, rows);
}

// Creates the file if there is none. On a database in WAL mode, closing the last connection also
// moves the log into the file, so rows meant to stay in the log must be added after this.
void ExecSql(const std::string& path, const std::string& sql) {
    Database database(path);
    database.Exec(sql);
}

// A file that cannot be opened counts as not locked. Do not call this while the test process
// itself has the database open: F_GETLK does not report a process's own locks, and closing fd
// drops the ones it holds on the file.
bool HeldUnderExclusiveLock(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // SQLite's exclusive lock is a write lock on the "shared" byte range
    // just above its pending byte at 1 GiB.
    constexpr off_t kPendingByte = 0x40000000;
    struct flock probe = {};
    // F_GETLK takes no lock; it reports one that would conflict. A read lock conflicts only with a
    // write lock, so ordinary readers do not count.
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    // Skips the pending and the reserved byte, one each, to reach the 510 shared bytes.
    probe.l_start = kPendingByte + 2;
    probe.l_len = 510;
    const bool locked = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK;
    close(fd);
    return locked;
}

// Looks before it checks the clock, so even a zero timeout gets one look. A missing file returns
// true at once.
bool SeenWithoutExclusiveLock(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (HeldUnderExclusiveLock(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// ---- Running the service --------------------------------------------------

std::string Utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = U+1F600, written below as F0 9F 98 80. A surrogate without its partner is
        // encoded by itself in three bytes, so it stays visible in a comparison.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
            out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

std::u16string AsciiToUtf16(const std::string& ascii) {
    // Widens char by char, which is right for ASCII only; UTF-8 sequences would not be decoded.
    return {ascii.begin(), ascii.end()};
}

std::ostream& operator<<(std::ostream& os, const Record& record) {
    return os << "{" << Utf8(record.url) << " | \"" << Utf8(record.title) << "\" | " << record.lastVisited << "}";
}

// A failed ASSERT leaves only this function, so the caller has to check the pointer, which should
// start as null. CloseService balances the CoInitialize.
void OpenService(IUrlHistoryStg2** history) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_CUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                               reinterpret_cast<void**>(history)),
              S_OK);
}

void CloseService(IUrlHistoryStg2* history) {
    // Accepts null so that it can follow a failed OpenService. A count of 0 shows that no other
    // reference to the object is left.
    if (history != nullptr) {
        EXPECT_EQ(history->Release(), 0u);
    }
    CoUninitialize();
}

std::vector<std::string> LeftInTempDir(const ScratchHome& scratch) {
    // Removals still under way must end first, or their copies would be listed as left behind.
    urlhistory::FinishRemovals();
    return EntriesOf(scratch.TempDir());
}

Enumeration EnumerateHistory() {
    // Starts before COM does, so that messages from creating the service are captured too.
    StderrCapture stderrCapture;
    Enumeration result;
    EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IUrlHistoryStg2* history = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_CUrlHistory, nullptr, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                                  reinterpret_cast<void**>(&history));
    EXPECT_EQ(hr, S_OK) << "CoCreateInstance";
    if (history != nullptr) {
        IEnumSTATURL* records = nullptr;
        result.enumResult = history->EnumUrls(&records);
        // Success must come with an enumerator and failure without one.
        EXPECT_EQ(SUCCEEDED(result.enumResult), records != nullptr);
        while (records != nullptr) {
            STATURL statUrl{};
            ULONG fetched = 0;
            hr = records->Next(1, &statUrl, &fetched);
            // The end is S_FALSE with nothing fetched. An error stops the loop as well, which
            // would otherwise repeat it, and fails the expectation.
            if (FAILED(hr) || fetched == 0) {
                EXPECT_EQ(hr, S_FALSE) << "the end of the records";
                break;
            }
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(statUrl.cbSize, sizeof(STATURL));
            EXPECT_NE(statUrl.pwcsUrl, nullptr);
            EXPECT_NE(statUrl.pwcsTitle, nullptr);
            EXPECT_EQ(FileTimeToUInt64(statUrl.ftLastUpdated), FileTimeToUInt64(statUrl.ftLastVisited));
            EXPECT_EQ(FileTimeToUInt64(statUrl.ftExpires), 0u);
            EXPECT_EQ(statUrl.dwFlags, 0u);
            // Null strings have already failed an expectation above; the empty text lets the pass
            // go on without dereferencing them.
            result.records.push_back(Record{statUrl.pwcsUrl != nullptr ? statUrl.pwcsUrl : u"",
                                            statUrl.pwcsTitle != nullptr ? statUrl.pwcsTitle : u"",
                                            FileTimeToUInt64(statUrl.ftLastVisited)});
            // The strings belong to the caller, who frees them once they are copied.
            CoTaskMemFree(statUrl.pwcsUrl);
            CoTaskMemFree(statUrl.pwcsTitle);
        }
        if (records != nullptr) {
            EXPECT_EQ(records->Release(), 0u);
        }
        EXPECT_EQ(history->Release(), 0u);
    }
    CoUninitialize();
    urlhistory::FinishRemovals();  // what follows sees the copies removed, as after the process's exit
    result.stderrLines = stderrCapture.Lines();
    return result;
}

// ---- Permissions ----------------------------------------------------------

namespace {

// Both capabilities have numbers below 32, so their bits lie in data[0], the first of the two
// words.
constexpr std::uint32_t kFileAccessOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Reads the current sets and changes just the effective one; the permitted set stays, which is
// what allows enabling again. Capabilities belong to a thread, so this affects the calling thread
// and threads it starts later.
bool AdjustEffectiveCapabilities(bool enable) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    // The kernel refuses an effective capability that is not permitted, hence the mask.
    if (enable)
        data[0].effective |= kFileAccessOverrides & data[0].permitted;
    else
        data[0].effective &= ~kFileAccessOverrides;
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

PermissionsEnforced::PermissionsEnforced() {
    // Other users are left as they are; the drop is meant for root, whom file modes would not
    // stop.
    if (geteuid() != 0) return;
    m_dropped = AdjustEffectiveCapabilities(false);
    if (!m_dropped) throw std::runtime_error("cannot drop CAP_DAC_OVERRIDE: " + std::string(std::strerror(errno)));
}

PermissionsEnforced::~PermissionsEnforced() {
    if (m_dropped) AdjustEffectiveCapabilities(true);
}

// ---- stderr ---------------------------------------------------------------

StderrCapture::StderrCapture() {
    // Text buffered earlier still belongs to the real stderr. The redirection works on the
    // descriptor, so it also catches output that bypasses stdio.
    std::fflush(stderr);
    char path[] = "/tmp/urlhistory-stderr-XXXXXX";
    m_file = mkstemp(path);
    if (m_file < 0) throw std::runtime_error("mkstemp failed");
    // The open descriptor keeps the file alive, and nothing stays in /tmp even if the test
    // crashes.
    unlink(path);
    m_saved = dup(STDERR_FILENO);
    dup2(m_file, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    // Restores stderr if nobody asked for the lines.
    Lines();
}

std::vector<std::string> StderrCapture::Lines() {
    // m_saved is -1 once the capture has ended, so later calls return the same lines.
    if (m_saved < 0) return m_lines;
    // Must come before dup2, while the descriptor still leads to the file.
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
    std::string text;
    char buffer[4096];
    ssize_t got;
    // m_file shares its offset with the redirected stderr, so it stands at the end of what was
    // written.
    lseek(m_file, 0, SEEK_SET);
    while ((got = read(m_file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    close(m_file);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) m_lines.push_back(line);
    // getline hides whether the last line ended, so one without a newline is marked: "a\nb" gives
    // "a" and "b" plus kNoNewline. Text that is not empty has at least one line, so back() is
    // valid.
    if (!text.empty() && text.back() != '\n') m_lines.back() += kNoNewline;
    return m_lines;
}

}  // namespace fixture
