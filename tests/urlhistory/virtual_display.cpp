#include "virtual_display.h"

#include "history_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace fixture {

using namespace std::chrono_literals;

// ---- VirtualDisplay ---------------------------------------------------------

namespace {

// Display numbers are taken from here up, clear of a desktop's and of those
// an X server picks itself (from 0).
constexpr int kFirstDisplay = 100;

std::string LockFileOf(int display) {
    return "/tmp/.X" + std::to_string(display) + "-lock";
}

// Takes a display number for this process with its lock file, made as X
// servers make theirs (the owner's process id in ten characters), so that
// neither another test nor an X server takes it. A lock whose owner is gone
// is taken over. Xvfb cannot be left to choose: in a network namespace of its
// own it sees none of the others' sockets and takes :0 as every other does,
// and the socket file /tmp/.X11-unix/X0, which clients in a sandbox (GNOME
// Web's web processes) use, goes to whichever started last.
int TakeDisplayNumber() {
    char owner[12];
    std::snprintf(owner, sizeof owner, "%10d\n", static_cast<int>(getpid()));
    for (int display = kFirstDisplay; display < kFirstDisplay + 1000; ++display) {
        const std::string lock = LockFileOf(display);
        const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd >= 0) {
            const bool written = write(fd, owner, 11) == 11;
            close(fd);
            if (written) return display;
            unlink(lock.c_str());
            continue;
        }
        const std::string held = ReadFile(lock);
        const long pid = std::strtol(held.c_str(), nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH && unlink(lock.c_str()) == 0)
            --display;  // stale: try the same number again
    }
    throw std::runtime_error("no free X display number from :" + std::to_string(kFirstDisplay));
}

}  // namespace

VirtualDisplay::VirtualDisplay(const std::vector<std::string>& env, const std::string& logPath) {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) throw std::runtime_error("Xvfb is not installed: the browser tests need Debian's xvfb package");
    m_display = TakeDisplayNumber();
    m_name = ":" + std::to_string(m_display);
    // Xvfb writes the display number to descriptor 3 once it accepts
    // clients.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const int childEnd = fcntl(ready[1], F_DUPFD_CLOEXEC, 10);  // never itself descriptor 3
    close(ready[1]);
    m_process.emplace(
        std::vector<std::string>{xvfb, m_name, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        env, logPath, std::vector<std::pair<int, int>>{{3, childEnd}});
    close(childEnd);
    std::string number;
    pollfd readable{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&readable, 1, 30'000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number != std::to_string(m_display)) {
        unlink(LockFileOf(m_display).c_str());
        throw std::runtime_error("Xvfb did not start on " + m_name + "; see " + logPath);
    }
}

VirtualDisplay::~VirtualDisplay() {
    // SIGTERM lets it remove its socket; m_process kills it if even that
    // fails. The lock file is this process's.
    m_process->Signal(SIGTERM);
    m_process->Wait(10s);
    unlink(LockFileOf(m_display).c_str());
}

// ---- BrowserWindow ----------------------------------------------------------

BrowserWindow::BrowserWindow(std::string xdotool, pid_t browser, std::string windowClass, std::vector<std::string> env,
                             std::string logPath)
    : m_xdotool(std::move(xdotool)),
      m_browser(browser),
      m_class(std::move(windowClass)),
      m_env(std::move(env)),
      m_logPath(std::move(logPath)) {}

bool BrowserWindow::Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {m_xdotool};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::optional<int> status = ChildProcess(command, m_env, m_logPath).Wait(60s);
    if (status == std::optional<int>(0)) return true;
    std::string line;
    for (const std::string& argument : command) line += " " + argument;
    ADD_FAILURE() << "xdotool did not succeed (" << (status ? "status " + std::to_string(*status) : "still running")
                  << "):" << line << "\n"
                  << ReadFile(m_logPath);
    return false;
}

bool BrowserWindow::AwaitShown() {
    return Run({"search", "--sync", "--onlyvisible", "--pid", std::to_string(m_browser), "--class", m_class});
}

// xdotool matches one pattern, against the title here (its window class is
// the browser's anyway: the search is among the browser's windows).
bool BrowserWindow::AwaitShown(const std::string& titlePattern) {
    return Run({"search", "--sync", "--onlyvisible", "--pid", std::to_string(m_browser), "--name", titlePattern});
}

bool BrowserWindow::Shows(const std::string& titlePattern) const {
    const std::vector<std::string> command = {
        m_xdotool, "search", "--onlyvisible", "--pid", std::to_string(m_browser), "--name", titlePattern};
    return ChildProcess(command, m_env, m_logPath).Wait(60s) == std::optional<int>(0);
}

bool BrowserWindow::Focus() {
    return Run({"search", "--sync", "--onlyvisible", "--pid", std::to_string(m_browser), "--class", m_class,
                "windowfocus", "--sync"});
}

// The keys go without a window argument: xdotool then presses them through
// the X test extension into the focused window, where a window argument
// would make them synthetic events sent to it, which some toolkits ignore.
bool BrowserWindow::Press(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments = {"key", "--clearmodifiers"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return Focus() && Run(arguments);
}

bool BrowserWindow::Type(const std::string& text) {
    return Focus() && Run({"type", "--clearmodifiers", "--delay", "5", text});
}

bool BrowserWindow::Open(const std::string& url) {
    return Press({"ctrl+l"}) && Type(url) && Press({"Return"});
}

}  // namespace fixture
