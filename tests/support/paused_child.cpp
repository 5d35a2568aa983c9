/*
 * Forks a child that reports over a pipe when its work is done and then sleeps until signalled.
 */
#include "paused_child.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

PausedChild::PausedChild(const std::function<void()>& work) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork");
    if (m_pid == 0) {
        close(ready[0]);
        try {
            work();
        } catch (...) {
            std::_Exit(2);
        }
        const char done = 'r';
        if (write(ready[1], &done, 1) != 1) std::_Exit(3);
        for (;;) pause();
    }
    // Must precede the read: with this end open, a child that died early would leave the parent
    // waiting forever instead of reading end of file.
    close(ready[1]);
    char done = 0;
    m_ready = read(ready[0], &done, 1) == 1 && done == 'r';
    close(ready[0]);
}

PausedChild::~PausedChild() {
    if (m_pid > 0) SignalAndWait(SIGKILL);
}

int PausedChild::SignalAndWait(int signalNumber) {
    int status = -1;
    if (m_pid <= 0) return status;
    kill(m_pid, signalNumber);
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Keeps the destructor from signalling a reaped pid.
    m_pid = -1;
    return status;
}
