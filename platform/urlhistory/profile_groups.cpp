#include "profile_groups.h"

#include "sqlite_limits.h"
#include "store_connection.h"

#include <sqlite3.h>

#include <memory>

namespace urlhistory {

namespace {

// A real group holds a handful of profiles; a file listing more than this is
// read no further.
constexpr std::size_t kMostProfiles = 1000;
// Reading the table of such a group takes a few thousand steps of SQLite's.
constexpr int kStepsPerProgressCall = 1000;
constexpr int kMostProgressCalls = 10'000;

struct ConnectionCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
// Damage may come from copying while Firefox wrote: worth another copy.
CopyRead Failure(int rc) {
    return IsDamage(rc) ? CopyRead::Damaged : CopyRead::Refused;
}

// As Firefox joins a group's path to the root (nsIFile's
// AppendRelativePath): not absolute, and no component "..".
bool StaysInsideTheRoot(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        if (path.substr(0, slash) == "..") return false;
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    return true;
}

}  // namespace

std::string ProfileGroupDatabase(const std::string& root, std::string_view storeId) {
    if (storeId.empty() || storeId.find('/') != std::string_view::npos) return {};
    std::string path = root;
    if (path.back() != '/') path += '/';
    return path.append("Profile Groups/").append(storeId).append(".sqlite");
}

CopyRead ReadProfileGroup(const std::string& copyPath, ProfileGroup& group, std::string& error) {
    group = {};
    sqlite3* opened = nullptr;
    int rc = OpenConnection(copyPath, opened);
    const std::unique_ptr<sqlite3, ConnectionCloser> db(opened);
    if (rc != SQLITE_OK) {
        error = db ? ErrorText(db.get()) : sqlite3_errstr(rc);
        return Failure(rc);
    }
    int progressCallsLeft = kMostProgressCalls;
    sqlite3_progress_handler(
        db.get(), kStepsPerProgressCall, [](void* left) { return --*static_cast<int*>(left) < 0 ? 1 : 0; },
        &progressCallsLeft);
    const auto failed = [&](int code) {
        error = (code & 0xFF) == SQLITE_INTERRUPT ? "stopped reading: it takes far more work than a group needs"
                                                  : sqlite3_errmsg(db.get());
        return Failure(code);
    };

    // A virtual table is listed as a table too; only its module's code could
    // read it.
    Statement lookup = PrepareStatement(db.get(),
                                        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'Profiles' "
                                        "COLLATE NOCASE AND sql LIKE 'CREATE TABLE%'",
                                        rc);
    if (rc != SQLITE_OK) return failed(rc);
    if ((rc = sqlite3_step(lookup.get())) != SQLITE_ROW) return failed(rc);
    if (sqlite3_column_int(lookup.get(), 0) == 0) {
        error = "unknown schema: no plain table Profiles";
        return CopyRead::Refused;
    }
    lookup.reset();

    Statement rows = PrepareStatement(db.get(), "SELECT id, path FROM Profiles ORDER BY id", rc);
    if (rc != SQLITE_OK) return failed(rc);
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        if (group.paths.size() + group.problems.size() == kMostProfiles) {
            group.problems.push_back("more than " + std::to_string(kMostProfiles) + " profiles, the rest passed over");
            rc = SQLITE_DONE;
            break;
        }
        // The type first: reading a value as text converts it, and its type
        // is then the text's.
        const bool isText = sqlite3_column_type(rows.get(), 1) == SQLITE_TEXT;
        const std::string profile = "the profile with id " + std::to_string(sqlite3_column_int64(rows.get(), 0));
        if (!isText) {
            group.problems.push_back(profile + " has a path that is not text, skipped");
            continue;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 1));
        const std::string_view path(text == nullptr ? "" : text,
                                    static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), 1)));
        if (StaysInsideTheRoot(path)) {
            group.paths.emplace_back(path);
        } else {
            group.problems.push_back(profile + " has a path that is absolute or leaves the folder, skipped");
        }
    }
    if (rc != SQLITE_DONE) return failed(rc);
    return CopyRead::Read;
}

}  // namespace urlhistory
