// A child process that does some work, then waits for the test to signal it:
// for what a signal leaves behind at a known point of the work.
#pragma once

#include <sys/types.h>
#include <functional>

class PausedChild {
public:
    // Forks; the child runs work() and, once it returns, waits for signals
    // until one ends it. A child whose work throws ends with status 2.
    explicit PausedChild(const std::function<void()>& work);
    ~PausedChild();  // a child still running is killed (SIGKILL) and reaped
    PausedChild(const PausedChild&) = delete;
    PausedChild& operator=(const PausedChild&) = delete;

    // True once the child has done its work (waits for it).
    bool Ready() const { return m_ready; }
    pid_t Pid() const { return m_pid; }
    // Sends the signal and waits for the child to end; returns its wait status.
    int SignalAndWait(int signalNumber);

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};
