// Test fixtures for the URL history service: history databases made with the
// browsers' real schemas (in a scratch home, scratch.h), a way to run the
// whole enumeration through COM, and stderr capture.
#pragma once

#include "com.h"
#include "scratch.h"
#include "urlhist.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fixture {

// Names the cases of a parameterised test after their "name" member.
struct CaseName {
    template <typename ParamInfo>
    std::string operator()(const ParamInfo& testCase) const {
        return testCase.param.name;
    }
};

// ---- Time -----------------------------------------------------------------

// Microseconds since 1970 UTC: the unit the fixtures' rows are written in.
using UnixMicros = std::int64_t;
inline constexpr std::int64_t kMicrosFrom1601To1970 = 11'644'473'600'000'000;
// The FILETIME ticks (100 ns since 1601 UTC) of a time in UnixMicros.
constexpr ULONGLONG Ticks(UnixMicros t) {
    return static_cast<ULONGLONG>(t + kMicrosFrom1601To1970) * 10;
}
// The moment the tests' rows are visited around: 2023-11-14 22:13:20 UTC.
inline constexpr UnixMicros kT = 1'700'000'000'000'000;
inline constexpr UnixMicros kSecond = 1'000'000;

// ---- History databases ----------------------------------------------------

// Firefox3: a places.sqlite of Firefox 3.0 (places schema 6), whose places
// keep no last visit: a visited row has one visit, a link, at its time.
enum class Browser {
    Firefox,
    Firefox3,
    Chromium,
    GnomeWeb,
    Falkon,
    Qutebrowser,
    Konqueror,
    Luakit,
    Angelfish,
    Elinks,
    Netsurf,
    Morph,
    Otter
};

// One row of a history table (for qutebrowser one visit, for Konqueror one
// entry). A missing visit is NULL in Firefox's last_visit_date, luakit's
// last_visit and Angelfish's lastVisited (neither browser writes one), 0 in Chromium's and GNOME Web's
// last_visit_time (never visited), an invalid date in Konqueror's. hidden
// is qutebrowser's redirect flag, and for Chromium both urls.hidden and the kind of the row's one visit: a visited
// Chromium row has one visit at its time, a link that ends its redirect
// chain, or for a hidden row the source of a redirect, which its history
// page does not list.
struct Row {
    std::int64_t id;
    std::string url;
    std::optional<std::string> title;  // nullopt: NULL
    std::optional<UnixMicros> lastVisit;
    int hidden = 0;
};

// Creates the database at path (and its folders) with the browser's schema
// and the rows. Firefox's is in WAL mode, fully checkpointed when this returns.
// For Konqueror, the history file as Konqueror writes it, with the times in
// the local time of TZ; for ELinks, its globhist, a line per row in the
// rows' order, with whole seconds; for NetSurf, its URL file (version 107),
// a host's block per row, with one visit (none for a row without one); for
// Otter Browser, its browsingHistory.json, a visit per row, in UTC.
void WriteStore(Browser browser, const std::string& path, const std::vector<Row>& rows);
// The bytes of a Konqueror history file holding the rows.
std::string KonquerorHistoryBytes(const std::vector<Row>& rows);
// The bytes of a Konqueror history file around entries, the entries' own
// bytes as a Qt data stream: its version, the checksum, the data.
std::string KonquerorHistoryFile(const std::string& entries);
// The CRC-32 of zlib that a Konqueror history file holds of its entries.
std::uint32_t KonquerorChecksum(const std::string& entries);
// Adds Firefox rows that stay only in places.sqlite-wal, as a running Firefox
// leaves them.
void AddFirefoxRowsToWalOnly(const std::string& path, const std::vector<Row>& rows);
// The schema text captured from the real browser.
std::string SchemaSql(Browser browser);
// Runs SQL on a database, failing the test on an error.
void ExecSql(const std::string& path, const std::string& sql);

// True when another process holds SQLite's exclusive lock on the database,
// as a running browser does. Asks the kernel; SQLite is not involved and
// nothing is created beside the file.
bool HeldUnderExclusiveLock(const std::string& path);
// True when the database is seen free of that lock within the timeout. A
// browser that keeps no lock still takes one for the moment of each commit,
// so that one look can meet it; one that keeps its lock is never seen free.
bool SeenWithoutExclusiveLock(const std::string& path, std::chrono::milliseconds timeout);

// ---- Running the service --------------------------------------------------

struct Record {
    std::u16string url;
    std::u16string title;
    ULONGLONG lastVisited = 0;
    friend bool operator==(const Record&, const Record&) = default;
};
std::ostream& operator<<(std::ostream& os, const Record& record);
std::string Utf8(const std::u16string& text);
// Text that is ASCII (a URL here) as UTF-16.
std::u16string AsciiToUtf16(const std::string& ascii);

struct Enumeration {
    HRESULT enumResult = E_UNEXPECTED;
    std::vector<Record> records;
    std::vector<std::string> stderrLines;  // what the service wrote to stderr meanwhile
};

// What the service left in the scratch home's TMPDIR once the folders it
// let go are removed (their helpers done, as the process's exit waits for
// them): the names, sorted.
std::vector<std::string> LeftInTempDir(const ScratchHome& scratch);

// What CollectHistory does: CoCreateInstance, EnumUrls, Next(1) until the
// end, release; then waits until the copies are removed. Checks every record's fixed fields on the way, and collects
// what is written to stderr meanwhile.
Enumeration EnumerateHistory();

// A test of the service's objects starts with COM on its thread and the
// service created (OpenService), and ends (CloseService) with the last
// reference to it released and COM gone from the thread.
void OpenService(IUrlHistoryStg2** history);
void CloseService(IUrlHistoryStg2* history);

// ---- Permissions ----------------------------------------------------------

// Makes file permissions count for the calling thread while it lives. Root
// reads any file whatever its mode; this drops the capabilities that let it
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) from the thread's effective set and
// restores them afterwards. For other users it does nothing.
class PermissionsEnforced {
public:
    PermissionsEnforced();
    ~PermissionsEnforced();
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

private:
    bool m_dropped = false;
};

// ---- stderr ---------------------------------------------------------------

// Collects what is written to file descriptor 2 while it lives. A last
// line written without its newline ends in kNoNewline.
inline constexpr const char* kNoNewline = " [no newline at its end]";
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Stops capturing (once) and returns the lines written.
    std::vector<std::string> Lines();

private:
    int m_saved = -1;
    int m_file = -1;
    std::vector<std::string> m_lines;
};

}  // namespace fixture
