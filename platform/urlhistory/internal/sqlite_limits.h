// How the service uses a SQLite file written by someone else: the limits it
// is opened under (such a file may bring views, triggers, functions and
// queries of its own), statements that cannot be left unfinalized, and which
// failures are damage.
#pragma once

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace urlhistory {

// Reads real tables only and runs nothing the file brings: no views,
// triggers or extensions, an untrusted schema, no attached databases, and
// small limits on what a statement may be; every page checked as it is read.
void LimitWhatTheFileCanDo(sqlite3* db);

// A prepared statement that is finalized when it goes, also when an
// exception passes: one left unfinalized keeps its connection from closing.
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept;
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;
Statement PrepareStatement(sqlite3* db, const char* sql, int& rc);

// A result code that says the file is damaged (malformed, truncated, not a
// database), as a copy taken while its browser wrote may be: worth another copy.
bool IsDamage(int resultCode);

}  // namespace urlhistory
