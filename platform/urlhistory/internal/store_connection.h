// A connection to a private copy (a store's, or a profile group's
// database), opened and locked down the way every reader of such a copy
// needs, and the budget of steps that keeps a crafted store from running
// its queries without end.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct sqlite3;

namespace urlhistory {

// Opens the copy with the limits of sqlite_limits.h, or returns its
// result code (db may then hold a connection to close, with its error). It
// is this service's own copy, opened for writing so that SQLite can roll
// back a hot journal or rebuild the log index in it. It takes no memory of
// its own, so no exception loses the connection it opened.
int OpenConnection(const std::string& snapshotPath, sqlite3*& db);

// SQLite's text for the last failure, and the cause when it was a limit of
// the system on open files, which SQLite words as a file it cannot open.
std::string ErrorText(sqlite3* db);

// Why a statement stopped early: the budget, or SQLite's error.
std::string StepFailureText(int resultCode, sqlite3* db);

// Gives a connection a page cache of cacheKiB (none: 0, SQLite's default);
// one of several sharing the store gets its share.
void SetPageCache(sqlite3* db, int cacheKiB, unsigned sharedBy);

// Lets SQLite's sorter share its work with helper threads, one per core up
// to 8: a query whose order no index gives (qutebrowser's) sorts every row
// before the first one comes out.
void ShareTheSorter(sqlite3* db);

// The steps of SQLite's machine a pass over a store may take, shared by
// every connection reading it. A store is outside input: its schema could
// make even a plain SELECT run without end (a view over an endless recursive
// query). A real history costs a few hundred steps per row, and a row takes
// at least a few bytes, so the budget is bounded by the bytes of the
// snapshot and its log.
class StepBudget {
public:
    explicit StepBudget(const std::string& snapshotPath);
    StepBudget(const StepBudget&) = delete;
    StepBudget& operator=(const StepBudget&) = delete;

    // Stops db's statements once the budget is spent.
    void Watch(sqlite3* db);
    // A whole budget again, for a new pass.
    void Refill() { m_callsLeft = m_calls; }

private:
    static int OnProgress(void* self);

    const std::uint64_t m_calls;  // a pass's calls of the progress handler
    std::atomic<std::uint64_t> m_callsLeft;
};

}  // namespace urlhistory
