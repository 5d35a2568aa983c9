// The desktop a windowed browser needs in the real-browser tests: an Xvfb
// server of the test's own, and a browser's window on it driven as a user at
// the keyboard would, with xdotool.
#pragma once

#include "browser_processes.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace fixture {

// An Xvfb server on a display number of its own (from :100, held with the
// X lock file), stopped by its process id.
class VirtualDisplay {
public:
    VirtualDisplay(const std::vector<std::string>& env, const std::string& logPath);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // For DISPLAY: ":N".
    const std::string& Name() const { return m_name; }

private:
    int m_display = -1;
    std::string m_name;
    std::optional<ChildProcess> m_process;
};

// The visible window of a browser's process, found by the process id and
// the window's class. There is no window manager on the display: each action
// first gives the window the keyboard focus (windowfocus --sync), then sends
// its keys through the X test extension, as real key presses. Each call runs
// xdotool (with env, which names the display; its output to logPath) to its
// end and is true when it succeeded; otherwise it fails the test with what
// xdotool said.
class BrowserWindow {
public:
    BrowserWindow(std::string xdotool, pid_t browser, std::string windowClass, std::vector<std::string> env,
                  std::string logPath);

    // Waits until the window shows.
    bool AwaitShown();
    // Waits until a window of the browser whose title matches the pattern
    // (an extended regular expression, as xdotool takes it) shows.
    bool AwaitShown(const std::string& titlePattern);
    // True when such a window shows now; it waits for none and fails no test.
    bool Shows(const std::string& titlePattern) const;
    // Presses each key combination in turn ("ctrl+l", "Return").
    bool Press(const std::vector<std::string>& keys);
    // Types ASCII text.
    bool Type(const std::string& text);
    // What a user does to open a page: ctrl+l to the location bar, the URL,
    // Return.
    bool Open(const std::string& url);

private:
    // Finds the window, waiting for it to show, and gives it the focus.
    bool Focus();
    // Runs xdotool with these arguments to its end.
    bool Run(const std::vector<std::string>& arguments);

    std::string m_xdotool;
    pid_t m_browser;
    std::string m_class;
    std::vector<std::string> m_env;
    std::string m_logPath;
};

}  // namespace fixture
