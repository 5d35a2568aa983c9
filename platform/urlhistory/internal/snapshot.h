// Snapshots of a browser's database: a private temporary folder, and copies
// of a database with the files SQLite keeps beside it, checked for changes
// made while copying.
#pragma once

#include "remove_on_signal.h"

#include <sys/types.h>

#include <array>
#include <atomic>
#include <ctime>
#include <functional>
#include <iterator>
#include <string>

namespace urlhistory {

// A folder only this user can enter (mode 0700), made under $TMPDIR or /tmp
// and removed with everything in it when the object goes away, or when
// SIGTERM, SIGHUP or SIGINT ends the process.
//
// The removal runs on a helper thread of its own, so that the thread that
// lets the folder go (the program's, releasing the enumerator) does not wait
// while the file system frees hundreds of MiB of copies. The folder stays
// registered for removal on a signal until the helper is done, and the
// process's normal exit (exit, a return from main) waits for the helpers
// first. When no helper can start (the user's limit on processes), the
// folder is removed at once by the thread that lets it go.
//
// Its name, <program>-history-<pid>-XXXXXX (velmora-history-...), carries
// the process id, and the process holds a lock (flock) on it while it
// exists. A run that was killed outright (SIGKILL, a power loss) leaves its
// folder behind; the next Create
// in the same place removes such folders: those of this user whose process
// is gone and which nobody holds locked. A process id used again by another
// process only keeps a leftover folder until a later run. Folders named as
// before they carried the process id, <program>-history-XXXXXX, are removed
// once nothing changed in them for an hour.
class PrivateTempDir {
public:
    PrivateTempDir() = default;  // holds no folder
    ~PrivateTempDir();
    PrivateTempDir(PrivateTempDir&& other) noexcept;
    PrivateTempDir& operator=(PrivateTempDir&& other) noexcept;
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    // Makes the folder. On failure the object holds no folder and error
    // says why.
    static PrivateTempDir Create(std::string& error);

    // Makes a new empty folder inside, with a name of its own. Safe to call
    // from several threads at once (each store is copied on its own thread).
    std::string NewSubfolder(std::string& error);

    const std::string& Path() const { return m_path; }
    bool Valid() const { return !m_path.empty(); }

private:
    void Remove();
    std::string m_path;
    std::atomic<unsigned> m_subfolders{0};
    int m_lock = -1;  // the folder, open and locked while it exists
    base::RemovedOnSignal m_removedOnSignal;
};

// Waits until every private folder let go so far is removed (their helpers
// are done). The process's exit calls it; a test calls it before it looks
// whether anything is left.
void FinishRemovals();

// Removes path and everything below it (base::RemoveTree), following no
// symbolic link.
void RemoveTree(const std::string& path);

// The companions SQLite may keep beside a database, by suffix.
inline constexpr const char* kDatabaseCompanions[] = {"-wal", "-shm", "-journal"};

enum class CopyOutcome {
    Copied,
    Torn,    // a source changed while it was copied: try again
    Failed,  // the source cannot be copied (see the error text)
};

// What a database and its companions looked like when they were copied:
// enough to tell whether any of them changed since.
struct SourceState {
    struct File {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const File& other) const;
    };
    std::array<File, 1 + std::size(kDatabaseCompanions)> files;
    bool operator==(const SourceState& other) const = default;
};

// Copies database and whichever companions exist into the empty folder
// destinationDir, under their own names, so that SQLite finds the companions
// of the copy. Only reads the sources. copiedFrom: their state during the copy.
CopyOutcome CopyDatabase(const std::string& database, const std::string& destinationDir, SourceState& copiedFrom,
                         std::string& error);

// True when the database or a companion is no longer as it was copied (or
// can no longer be looked at).
bool SourceChangedSince(const std::string& database, const SourceState& copiedFrom);

// What became of a copy handed to its reader.
enum class CopyRead {
    Read,     // the reader keeps it
    Damaged,  // malformed or truncated: another copy may be whole
    Refused,  // whole, but of no use: another copy would be the same
};

// Copies database into a new subfolder of folder and hands the copy's path
// to read. A copy torn by a write while it was made, or damaged and made of
// files that have changed since, is made again, a few times. Returns the
// subfolder of the copy read, or "" with the reason in error (read's own
// reason when it had the last word); the subfolders of the other copies are
// removed.
std::string CopyAndRead(PrivateTempDir& folder, const std::string& database,
                        const std::function<CopyRead(const std::string& copy, std::string& error)>& read,
                        std::string& error);

}  // namespace urlhistory
