// Temporary files and folders that go with the process when a signal ends it.
//
// Whatever the platform makes for a while on the user's disk (a save's new
// file beside its target, the history service's private copies) is
// registered for as long as it exists. When SIGTERM, SIGHUP or SIGINT ends
// the process meanwhile (a logout, a closed terminal, Ctrl+C), a handler
// removes every registered path and then lets the signal end the process with
// its default action, so that the parent sees the usual status. SIGKILL and a
// power loss cannot be caught: what they leave behind stays.
//
// The handler is installed once, on the first registration (or the first
// SignalsHeldBack), for each of those
// signals whose action is still the default: a signal that the process
// ignores (as under nohup) or handles itself is left as it is. A forked child
// inherits the registrations but does not act on them: a path belongs to the
// process that registered it.
#pragma once

#include <csignal>
#include <cstddef>

namespace base {

class RemovedOnSignal {
public:
    enum class Kind {
        File,
        Folder,  // with everything inside it, up to kFolderDepth levels deep
    };
    static constexpr int kFolderDepth = 8;

    RemovedOnSignal() noexcept = default;
    // Registers path (absolute, or relative to a working directory that does
    // not change). When all the places are taken or the path is too long,
    // nothing is registered; the path is then only removed as usual.
    RemovedOnSignal(const char* path, Kind kind) noexcept;
    ~RemovedOnSignal();  // ends the registration; removes nothing
    RemovedOnSignal(RemovedOnSignal&& other) noexcept;
    RemovedOnSignal& operator=(RemovedOnSignal&& other) noexcept;
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    // Ends the registration, once the path is gone or kept for good.
    void Reset() noexcept;
    bool Registered() const noexcept { return m_slot >= 0; }

private:
    int m_slot = -1;
};

// Holds SIGTERM, SIGHUP and SIGINT back in the calling thread for as long as
// it lives, the handlers installed first. A temporary path is made and
// registered under it: a signal that comes in between is delivered once the
// path is registered, and so removes it. A signal sent to the process that
// another thread takes meanwhile waits in its handler, for a second at most,
// until every such stretch has ended.
class SignalsHeldBack {
public:
    SignalsHeldBack() noexcept;
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t m_previous;
};

// Removes the folder or file at path, with everything inside a folder up to
// RemovedOnSignal::kFolderDepth levels, following no symbolic link. Uses only
// async-signal-safe calls and no memory from the heap. Returns false when
// something could not be removed.
bool RemoveTree(const char* path) noexcept;

// Empties the open folder folderFd (the same rules); the folder itself stays.
bool RemoveFolderContents(int folderFd) noexcept;

}  // namespace base
