// Running the real browsers for the tests: finding them, starting them as
// child processes in a scratch home with flags and prefs that keep them on
// 127.0.0.1, talking to a running Chromium, and stopping only what was
// started, by process id.
#pragma once

#include "history_fixture.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// The full path of a program on PATH, or "".
std::string FindProgram(const std::string& name);

class ChildProcess {
public:
    // Starts argv[0] (a full path) with exactly env as its environment, its
    // output appended to logPath. fds: (descriptor in the child, descriptor
    // here) pairs handed to the child.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logPath,
                 const std::vector<std::pair<int, int>>& fds = {});
    // A child still running then is killed: by then nothing of it is needed.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // The exit status once it has ended within timeout; nothing if it still runs.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    void Signal(int signal);

private:
    pid_t m_pid = -1;
    bool m_ended = false;
};

// The environment a browser runs in: everything it writes stays in the
// scratch folder.
std::vector<std::string> BrowserEnvironment(const ScratchHome& scratch);

// Chromium's command line up to the URL, for a profile in userDataDir.
std::vector<std::string> ChromiumCommand(const std::string& program, const std::string& userDataDir);

// A running Chromium driven over its DevTools pipe (--remote-debugging-pipe).
class RunningChromium {
public:
    RunningChromium(const std::string& program, const ScratchHome& scratch, const std::string& userDataDir);
    ~RunningChromium();
    RunningChromium(const RunningChromium&) = delete;
    RunningChromium& operator=(const RunningChromium&) = delete;

    // Opens url in a new tab; true once Chromium has made the tab.
    bool Open(const std::string& url);
    // The same, returning the tab's target id ("" when it was not made).
    std::string OpenTab(const std::string& url);
    // The value of a JavaScript expression in the tab, a string whose
    // characters need no escape in JSON (letters, digits, spaces and
    // -_.!~*'()%, as encodeURIComponent leaves them); nothing when the
    // call failed or the value is no such string.
    std::optional<std::string> EvaluateString(const std::string& targetId, const std::string& expression);
    // Asks Chromium to quit cleanly and waits for it; true when it has.
    bool Close();

private:
    // Sends one DevTools command (to the tab of a session, when one is
    // given) and returns its answer ("" on a timeout).
    std::string Call(const std::string& method, const std::string& params, const std::string& sessionId = "");

    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    int m_nextId = 1;
    std::string m_pending;
    std::optional<ChildProcess> m_process;
};

// The prefs that keep Firefox on 127.0.0.1 and make it keep its history.
std::string FirefoxOfflinePrefs();

// A running headless Firefox driven over Marionette, its remote protocol, on
// a port of 127.0.0.1: length-prefixed JSON commands, [0, id, name, params],
// answered with [1, id, error, result].
class RunningFirefox {
public:
    // Starts Firefox on the profile folder, whose user.js it gives the port,
    // and opens a session; Ready() tells whether that worked.
    RunningFirefox(const std::string& program, const ScratchHome& scratch, const std::string& profileDir);
    ~RunningFirefox();
    RunningFirefox(const RunningFirefox&) = delete;
    RunningFirefox& operator=(const RunningFirefox&) = delete;

    bool Ready() const { return m_socket >= 0; }
    // Loads url in the tab and waits for its load; true when it loaded.
    bool Navigate(const std::string& url);
    // The value of a script run in the browser's own (chrome) context, a
    // string whose characters need no escape in JSON; nothing when the call
    // failed or the value is no such string.
    std::optional<std::string> ChromeScriptString(const std::string& script);
    // Asks Firefox to quit cleanly and waits for it; true when it has.
    bool Quit();

private:
    // Sends one command and returns its answer ("" on a timeout or a
    // broken connection).
    std::string Call(const std::string& name, const std::string& params);
    // The next length-prefixed message, "" when none came in time.
    std::string Receive(std::chrono::steady_clock::time_point deadline);

    int m_socket = -1;
    int m_nextId = 1;
    bool m_chromeContext = false;
    std::string m_pending;
    std::optional<ChildProcess> m_process;
};

}  // namespace fixture
