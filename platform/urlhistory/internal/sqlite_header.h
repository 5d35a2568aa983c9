// What SQLite's file headers say of a database's size, read before the
// database is copied: a file that only starts as a database, its header
// accounting for a small part of it, is not worth a copy of the rest.
#pragma once

#include <string>

namespace urlhistory {

// Reads the header of database (whose first bytes are SQLite's, as
// HasSqliteHeader found) and that of its -wal, and returns false, with the
// reason in error, when they cannot describe files of their sizes:
// - a page size that SQLite does not write;
// - a -wal whose header is a log's, checksum and all, of a format SQLite
//   cannot read (SQLite refuses the database then; a -wal whose header is
//   no log's is ignored, as SQLite ignores it and reads the main file);
// - a valid in-header database size (the change counter equal to the
//   version-valid-for number) that the file exceeds by more than the pages
//   its -wal holds (when it is a log) and a margin: a file grown in chunks, or pages freed by a
//   shrink that SQLite cuts off at the next full checkpoint.
// A header without a valid size (written by SQLite before 3.7.0) claims
// nothing. A file shorter than its header claims passes: a checkpoint or a
// commit in progress leaves it so for a moment, and reading the copy tells
// a torn file (copied again) from a truncated one. A file that cannot be
// looked at passes too, for the copy to report.
bool SizeFitsSqliteHeader(const std::string& database, std::string& error);

}  // namespace urlhistory
