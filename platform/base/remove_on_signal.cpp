#include "remove_on_signal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

namespace base {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSlots = 32;

// A slot's state: kFree, kWriting while a registration writes its path, or
// (generation << 2) | tag once it holds one. The generation changes with every
// registration, so a handler that copied a path can tell whether the slot was
// freed and taken again meanwhile.
constexpr unsigned kFree = 0;
constexpr unsigned kWriting = 1;
constexpr unsigned kFileTag = 2;
constexpr unsigned kFolderTag = 3;
constexpr unsigned kTagMask = 3;

struct Slot {
    std::atomic<unsigned> state{kFree};
    std::atomic<pid_t> owner{0};
    std::atomic<char> path[PATH_MAX];
};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free &&
                  std::atomic<char>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

Slot g_slots[kSlots];
std::atomic<unsigned> g_generation{0};
// The threads inside a SignalsHeldBack now: each may have made a path it
// has not registered yet.
std::atomic<int> g_heldBack{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only use lock-free atomics");

// ---- Removing, with async-signal-safe calls only ---------------------------

// How often a folder is read again when removing its entries left it not yet
// empty (another thread may still be writing into it).
constexpr int kPasses = 4;

bool EmptyFolder(int folderFd, int depth) noexcept;

bool RemoveEntry(int folderFd, const char* name, int depth) noexcept {
    if (unlinkat(folderFd, name, 0) == 0 || errno == ENOENT) return true;
    if ((errno != EISDIR && errno != EPERM) || depth == 0) return false;  // EISDIR: a folder, on Linux
    const int sub = openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return errno == ENOENT;
    EmptyFolder(sub, depth - 1);
    close(sub);
    return unlinkat(folderFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool EmptyFolder(int folderFd, int depth) noexcept {
    alignas(dirent64) char buffer[2048];
    for (int pass = 0; pass < kPasses; ++pass) {
        if (lseek(folderFd, 0, SEEK_SET) != 0) return false;
        bool sawEntry = false;
        bool removedAll = true;
        for (;;) {
            const ssize_t size = getdents64(folderFd, buffer, sizeof buffer);
            if (size < 0) return false;
            if (size == 0) break;
            for (ssize_t at = 0; at < size;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                sawEntry = true;
                if (!RemoveEntry(folderFd, name, depth)) removedAll = false;
            }
        }
        if (!sawEntry) return true;
        if (!removedAll) return false;
    }
    return false;
}

// ---- The handler -------------------------------------------------------------

void RemoveRegisteredPaths() noexcept {
    const pid_t self = getpid();
    for (Slot& slot : g_slots) {
        const unsigned state = slot.state.load(std::memory_order_acquire);
        if ((state & kTagMask) < kFileTag || slot.owner.load(std::memory_order_relaxed) != self) continue;
        char path[PATH_MAX];
        for (std::size_t i = 0; i < sizeof path; ++i) {
            path[i] = slot.path[i].load(std::memory_order_relaxed);
            if (path[i] == '\0') break;
        }
        path[sizeof path - 1] = '\0';
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.state.load(std::memory_order_relaxed) != state) continue;  // freed and taken again meanwhile
        if ((state & kTagMask) == kFileTag) {
            unlink(path);
        } else {
            RemoveTree(path);
        }
    }
}

// Waits, for a second at most, until no thread is between making a path and
// registering it. Only another thread can be: the signals are blocked in
// one that is.
void AwaitPathsBeingRegistered() noexcept {
    constexpr long long kNsPerSecond = 1'000'000'000;
    const auto nowNs = [] {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<long long>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
    };
    const long long start = nowNs();
    while (g_heldBack.load(std::memory_order_acquire) > 0 && nowNs() - start < kNsPerSecond) {
    }
}

void OnTerminatingSignal(int signalNumber) {
    const int savedErrno = errno;
    AwaitPathsBeingRegistered();
    RemoveRegisteredPaths();
    // The default action ends the process as this signal would have: the
    // signal raised again stays blocked until the handler returns.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
    errno = savedErrno;
}

void InstallHandlers() noexcept {
    struct sigaction ours = {};
    ours.sa_handler = OnTerminatingSignal;
    sigemptyset(&ours.sa_mask);
    for (const int s : kSignals) sigaddset(&ours.sa_mask, s);  // one removal at a time in a thread
    for (const int s : kSignals) {
        struct sigaction current = {};
        if (sigaction(s, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) sigaction(s, &ours, nullptr);
    }
}

void InstallHandlersOnce() noexcept {
    static const bool installed = (InstallHandlers(), true);
    (void)installed;
}

}  // namespace

// ---- Registrations -------------------------------------------------------------

SignalsHeldBack::SignalsHeldBack() noexcept {
    InstallHandlersOnce();
    sigset_t held;
    sigemptyset(&held);
    for (const int s : kSignals) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &m_previous);
    // Counted once blocked, and no longer before unblocked: a handler on
    // this thread never waits for the thread it interrupted.
    g_heldBack.fetch_add(1, std::memory_order_acq_rel);
}

SignalsHeldBack::~SignalsHeldBack() {
    g_heldBack.fetch_sub(1, std::memory_order_acq_rel);
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

RemovedOnSignal::RemovedOnSignal(const char* path, Kind kind) noexcept {
    InstallHandlersOnce();
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) return;
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = g_slots[i];
        unsigned expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) continue;
        // A handler that sees any byte written below also sees kWriting.
        std::atomic_thread_fence(std::memory_order_release);
        slot.owner.store(getpid(), std::memory_order_relaxed);
        for (std::size_t j = 0; j <= length; ++j) slot.path[j].store(path[j], std::memory_order_relaxed);
        const unsigned generation = g_generation.fetch_add(1, std::memory_order_relaxed) + 1;
        slot.state.store((generation << 2) | (kind == Kind::File ? kFileTag : kFolderTag), std::memory_order_release);
        m_slot = i;
        return;
    }
}

RemovedOnSignal::~RemovedOnSignal() {
    Reset();
}

RemovedOnSignal::RemovedOnSignal(RemovedOnSignal&& other) noexcept : m_slot(other.m_slot) {
    other.m_slot = -1;
}

RemovedOnSignal& RemovedOnSignal::operator=(RemovedOnSignal&& other) noexcept {
    if (this != &other) {
        Reset();
        m_slot = other.m_slot;
        other.m_slot = -1;
    }
    return *this;
}

void RemovedOnSignal::Reset() noexcept {
    if (m_slot < 0) return;
    g_slots[m_slot].state.store(kFree, std::memory_order_release);
    m_slot = -1;
}

// ---- Removing a tree ------------------------------------------------------------

bool RemoveFolderContents(int folderFd) noexcept {
    return EmptyFolder(folderFd, RemovedOnSignal::kFolderDepth);
}

bool RemoveTree(const char* path) noexcept {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        // A file, or a symbolic link (which O_NOFOLLOW refuses to open).
        if (errno == ENOTDIR || errno == ELOOP) return unlink(path) == 0 || errno == ENOENT;
        return false;
    }
    RemoveFolderContents(fd);
    close(fd);
    return rmdir(path) == 0 || errno == ENOENT;
}

}  // namespace base
