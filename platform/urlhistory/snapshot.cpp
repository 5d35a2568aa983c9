#include "snapshot.h"

#include "posix_file.h"
#include "program_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace urlhistory {

// ---- PrivateTempDir --------------------------------------------------------

namespace {

// The start of the folders' names: the program's, "velmora-history-".
std::string FolderPrefix() {
    return base::ProgramName() + "-history-";
}

// The process id in a folder name <program>-history-<pid>-XXXXXX; 0 for any
// other name.
pid_t OwnerInFolderName(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return 0;
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || name.size() - dash - 1 != 6) return 0;  // mkdtemp's six characters
    pid_t pid = 0;
    const auto [end, failure] = std::from_chars(name.data(), name.data() + dash, pid);
    if (failure != std::errc() || end != name.data() + dash || pid <= 0) return 0;
    return pid;
}

// Whether name is <program>-history-XXXXXX, as the folders were named
// before they carried the process id. Those runs took no lock either: a
// folder of theirs is taken for left once nothing changed in it for
// kOlderFolderIdle, far longer than a run reads its copies.
bool OlderNamedFolder(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    return name.size() == 6 && name.find('-') == std::string_view::npos;  // mkdtemp's six letters and digits
}
constexpr std::time_t kOlderFolderIdle = 60 * 60;

// Removes the folders in parent that runs killed outright left: this user's
// own, whose process is gone (or, named as before the process id, that
// nothing changed in for long), and which no process holds locked (a live
// run in another process id namespace that shares the folder holds its
// lock). Everything is reached through descriptors, so that no link is
// followed.
void RemoveLeftFolders(const std::string& parent) {
    const UniqueFd parentFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.Valid()) return;
    std::vector<std::pair<std::string, bool>> gone;  // the name, and whether it is named as before
    const std::string prefix = FolderPrefix();
    if (const UniqueDir listing{fdopendir(fcntl(parentFd.Get(), F_DUPFD_CLOEXEC, 0))}) {
        while (const dirent* entry = readdir(listing.get())) {
            const pid_t owner = OwnerInFolderName(entry->d_name, prefix);
            if (owner != 0 && kill(owner, 0) != 0 && errno == ESRCH) gone.emplace_back(entry->d_name, false);
            if (OlderNamedFolder(entry->d_name, prefix)) gone.emplace_back(entry->d_name, true);
        }
    }
    const std::time_t now = std::time(nullptr);
    for (const auto& [name, namedAsBefore] : gone) {
        const UniqueFd folder(openat(parentFd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info = {};
        if (!folder.Valid() || fstat(folder.Get(), &info) != 0 || info.st_uid != geteuid()) continue;
        if (namedAsBefore && now - info.st_mtime < kOlderFolderIdle) continue;
        if (flock(folder.Get(), LOCK_EX | LOCK_NB) != 0) continue;
        base::RemoveFolderContents(folder.Get());
        unlinkat(parentFd.Get(), name.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace

PrivateTempDir::~PrivateTempDir() {
    Remove();
}

PrivateTempDir::PrivateTempDir(PrivateTempDir&& other) noexcept
    : m_path(std::exchange(other.m_path, {})),
      m_subfolders(other.m_subfolders.load()),
      m_lock(std::exchange(other.m_lock, -1)),
      m_removedOnSignal(std::move(other.m_removedOnSignal)) {}

PrivateTempDir& PrivateTempDir::operator=(PrivateTempDir&& other) noexcept {
    if (this != &other) {
        Remove();
        m_path = std::exchange(other.m_path, {});
        m_subfolders = other.m_subfolders.load();
        m_lock = std::exchange(other.m_lock, -1);
        m_removedOnSignal = std::move(other.m_removedOnSignal);
    }
    return *this;
}

PrivateTempDir PrivateTempDir::Create(std::string& error) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string parent = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    RemoveLeftFolders(parent);

    std::string pattern = parent + '/' + FolderPrefix() + std::to_string(getpid()) + "-XXXXXX";
    PrivateTempDir dir;
    {
        const base::SignalsHeldBack heldBack;      // until the folder is registered
        if (mkdtemp(pattern.data()) == nullptr) {  // mkdtemp makes it with mode 0700
            error = "cannot create a private folder in " + parent + ": " + ErrnoText();
            return dir;
        }
        dir.m_removedOnSignal = base::RemovedOnSignal(pattern.c_str(), base::RemovedOnSignal::Kind::Folder);
    }
    // Without the lock (a file system without flock), the process id alone
    // keeps the folder from other runs.
    dir.m_lock = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir.m_lock >= 0) flock(dir.m_lock, LOCK_EX | LOCK_NB);
    dir.m_path = std::move(pattern);
    return dir;
}

std::string PrivateTempDir::NewSubfolder(std::string& error) {
    std::string path = m_path + '/' + std::to_string(++m_subfolders);
    if (mkdir(path.c_str(), 0700) != 0) {
        error = "cannot create " + path + ": " + ErrnoText();
        return {};
    }
    return path;
}

// ---- Removing a folder on a helper thread ----------------------------------

namespace {

// A folder let go: removed first, then its registration for the signals and
// its lock end, so that a signal during the removal removes what is left.
struct LetGoFolder {
    std::string path;
    base::RemovedOnSignal removedOnSignal;
    int lock = -1;

    void Remove() noexcept {
        base::RemoveTree(path.c_str());
        removedOnSignal.Reset();
        if (lock >= 0) close(lock);
    }
};

// The helpers of this process that are still removing. In static storage
// and never destroyed: a helper may still be ending as the process exits. A
// child made by fork has none of its parent's helpers.
struct Helpers {
    std::mutex lock;
    std::condition_variable done;
    int running = 0;
    // The folders are removed by the thread that lets them go: the process is
    // exiting, or its exit could not be made to wait for the helpers.
    bool removeHere = false;
};

Helpers& TheHelpers() noexcept {
    alignas(Helpers) static unsigned char storage[sizeof(Helpers)];
    static Helpers* const helpers = [] {
        auto* made = new (storage) Helpers;
        const bool forkHandled = pthread_atfork([] { TheHelpers().lock.lock(); }, [] { TheHelpers().lock.unlock(); },
                                                [] {
                                                    TheHelpers().running = 0;
                                                    TheHelpers().lock.unlock();
                                                }) == 0;
        const bool exitWaits = std::atexit([] {
                                   {
                                       const std::lock_guard held(TheHelpers().lock);
                                       TheHelpers().removeHere = true;
                                   }
                                   FinishRemovals();
                               }) == 0;
        made->removeHere = !forkHandled || !exitWaits;
        return made;
    }();
    return *helpers;
}

// A helper's thread. Everything it was given is freed before it counts as
// done, so that once FinishRemovals returns, no memory of a removal is left.
void* RunHelper(void* given) noexcept {
    auto* folder = static_cast<LetGoFolder*>(given);
    folder->Remove();
    delete folder;
    Helpers& helpers = TheHelpers();
    const std::lock_guard held(helpers.lock);
    --helpers.running;
    helpers.done.notify_all();
    return nullptr;
}

// Starts a helper that removes folder and takes it over; false when no thread
// can start (the user's limit on processes).
bool StartHelper(LetGoFolder* folder) noexcept {
    pthread_attr_t detached;
    if (pthread_attr_init(&detached) != 0) return false;
    pthread_t thread;
    const bool started = pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED) == 0 &&
                         pthread_create(&thread, &detached, RunHelper, folder) == 0;
    pthread_attr_destroy(&detached);
    return started;
}

// Removes the folder on a helper thread, or on this one when no helper can
// start or the process is exiting.
void RemoveLetGoFolder(LetGoFolder folder) noexcept {
    Helpers& helpers = TheHelpers();
    std::unique_ptr<LetGoFolder> handedOver;
    try {
        handedOver = std::make_unique<LetGoFolder>(std::move(folder));
    } catch (const std::bad_alloc&) {
        folder.Remove();  // no memory to hand it over: removed here
        return;
    }
    {
        const std::lock_guard held(helpers.lock);
        if (!helpers.removeHere && StartHelper(handedOver.get())) {
            handedOver.release();
            ++helpers.running;
            return;
        }
    }
    handedOver->Remove();
}

}  // namespace

void FinishRemovals() {
    Helpers& helpers = TheHelpers();
    std::unique_lock held(helpers.lock);
    helpers.done.wait(held, [&] { return helpers.running == 0; });
}

void PrivateTempDir::Remove() {
    if (!m_path.empty())
        RemoveLetGoFolder(
            LetGoFolder{std::exchange(m_path, {}), std::move(m_removedOnSignal), std::exchange(m_lock, -1)});
}

void RemoveTree(const std::string& path) {
    base::RemoveTree(path.c_str());
}

// ---- Copying a database ----------------------------------------------------

bool SourceState::File::operator==(const File& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

namespace {

constexpr std::size_t kFiles = 1 + std::size(kDatabaseCompanions);

std::array<std::string, kFiles> SourcePaths(const std::string& database) {
    std::array<std::string, kFiles> sources{database};
    for (std::size_t i = 1; i < kFiles; ++i) sources[i] = database + kDatabaseCompanions[i - 1];
    return sources;
}

// The state of path, or false and an error text when it cannot be looked at.
bool StateOf(const std::string& path, SourceState::File& state, std::string& error) {
    struct stat info = {};
    state = SourceState::File{};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        error = ErrnoText();
        return false;
    }
    state = SourceState::File{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    return true;
}

// The states of all the files; an error names the companion it is about.
bool StatesOf(const std::array<std::string, kFiles>& sources, SourceState& state, std::string& error) {
    for (std::size_t i = 0; i < kFiles; ++i) {
        if (!StateOf(sources[i], state.files[i], error)) {
            if (i > 0) error = sources[i] + ": " + error;
            return false;
        }
    }
    return true;
}

}  // namespace

CopyOutcome CopyDatabase(const std::string& database, const std::string& destinationDir, SourceState& copiedFrom,
                         std::string& error) {
    const std::array<std::string, kFiles> sources = SourcePaths(database);
    const std::string baseName = database.substr(database.rfind('/') + 1);

    SourceState& before = copiedFrom;
    if (!StatesOf(sources, before, error)) return CopyOutcome::Failed;
    if (!before.files[0].exists) {
        error = "the file disappeared";
        return CopyOutcome::Failed;
    }

    for (std::size_t i = 0; i < kFiles; ++i) {
        if (!before.files[i].exists) continue;
        const UniqueFd source = OpenForReading(sources[i]);
        if (!source.Valid()) {
            if (errno == ENOENT) return CopyOutcome::Torn;  // a journal went away meanwhile
            error = i == 0 ? ErrnoText() : sources[i] + ": " + ErrnoText();
            return CopyOutcome::Failed;
        }
        struct stat opened = {};
        if (fstat(source.Get(), &opened) != 0) {
            error = ErrnoText();
            return CopyOutcome::Failed;
        }
        if (!S_ISREG(opened.st_mode)) {
            error = i == 0 ? "not a regular file" : sources[i] + " is not a regular file";
            return CopyOutcome::Failed;
        }
        const std::string suffix = i == 0 ? "" : kDatabaseCompanions[i - 1];
        error = CopyFileContents(source.Get(), destinationDir + '/' + baseName + suffix);
        if (!error.empty()) return CopyOutcome::Failed;
    }

    // Any change to any of the files while they were copied may have torn the
    // copy (a commit or a checkpoint in between).
    SourceState after;
    if (!StatesOf(sources, after, error)) return CopyOutcome::Failed;
    return after == before ? CopyOutcome::Copied : CopyOutcome::Torn;
}

bool SourceChangedSince(const std::string& database, const SourceState& copiedFrom) {
    SourceState now;
    std::string ignored;
    return !StatesOf(SourcePaths(database), now, ignored) || !(now == copiedFrom);
}

std::string CopyAndRead(PrivateTempDir& folder, const std::string& database,
                        const std::function<CopyRead(const std::string& copy, std::string& error)>& read,
                        std::string& error) {
    // A copy torn by a concurrent write is taken again, a few times.
    constexpr int kCopyAttempts = 4;
    constexpr auto kPauseBetweenAttempts = std::chrono::milliseconds(25);
    for (int attempt = 1; attempt <= kCopyAttempts; ++attempt) {
        if (attempt > 1) std::this_thread::sleep_for(kPauseBetweenAttempts);
        std::string copyDir = folder.NewSubfolder(error);
        if (copyDir.empty()) return {};

        SourceState copiedFrom;
        const CopyOutcome copied = CopyDatabase(database, copyDir, copiedFrom, error);
        if (copied == CopyOutcome::Failed) {
            RemoveTree(copyDir);
            return {};
        }
        if (copied == CopyOutcome::Torn) {
            error = "the file kept changing while it was copied";
            RemoveTree(copyDir);
            continue;
        }
        const CopyRead outcome = read(copyDir + database.substr(database.rfind('/')), error);
        if (outcome == CopyRead::Read) return copyDir;
        RemoveTree(copyDir);
        if (outcome == CopyRead::Refused) return {};
        // A damaged copy of files that did not change since is no torn copy:
        // the file itself is damaged, and another copy would be the same.
        if (!SourceChangedSince(database, copiedFrom)) return {};
    }
    return {};
}

}  // namespace urlhistory
