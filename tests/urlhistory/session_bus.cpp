#include "session_bus.h"

#include "browser_processes.h"
#include "history_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace fixture {

SessionBus::SessionBus(const std::string& runtimeDir, const std::vector<std::string>& env, const std::string& logPath)
    : m_address("unix:path=" + runtimeDir + "/bus") {
    const std::string daemon = FindProgram("dbus-daemon");
    if (daemon.empty())
        throw std::runtime_error("dbus-daemon is not installed: the browser tests need Debian's dbus-daemon package");
    // The daemon writes its process id to descriptor 3, a file here, before
    // its starter exits; by then it listens on the address.
    const std::string pidPath = runtimeDir + "/dbus-daemon.pid";
    const int pidFile = open(pidPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (pidFile < 0) throw std::runtime_error("cannot create " + pidPath + ": " + std::strerror(errno));
    const int childPidFile = fcntl(pidFile, F_DUPFD_CLOEXEC, 10);  // never itself descriptor 3
    close(pidFile);
    std::optional<int> status;
    {
        ChildProcess starter({daemon, "--session", "--fork", "--nosyslog", "--print-pid=3", "--address=" + m_address},
                             env, logPath, {{3, childPidFile}});
        status = starter.Wait(std::chrono::seconds(30));
    }
    close(childPidFile);
    const std::string reported = ReadFile(pidPath);
    m_pid = static_cast<pid_t>(std::atol(reported.c_str()));
    if (status != std::optional<int>(0) || m_pid <= 0)
        throw std::runtime_error("dbus-daemon did not start; see " + logPath);
}

SessionBus::~SessionBus() {
    kill(m_pid, SIGTERM);
}

}  // namespace fixture
