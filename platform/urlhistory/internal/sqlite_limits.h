// The limits under which a SQLite file written by someone else is opened:
// such a file may bring views, triggers, functions and queries of its own.
#pragma once

struct sqlite3;

namespace urlhistory {

// Reads real tables only and runs nothing the file brings: no views,
// triggers or extensions, an untrusted schema, no attached databases, and
// small limits on what a statement may be; every page checked as it is read.
void LimitWhatTheFileCanDo(sqlite3* db);

}  // namespace urlhistory
