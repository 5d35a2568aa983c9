#include "browser_processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fixture {

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// ---- ChildProcess ---------------------------------------------------------

namespace {

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& logPath, const std::vector<std::pair<int, int>>& fds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    for (const auto& [childFd, parentFd] : fds) posix_spawn_file_actions_adddup2(&actions, parentFd, childFd);
    const int error =
        posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, CStrings(argv).data(), CStrings(env).data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
}

ChildProcess::~ChildProcess() {
    if (m_ended) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_ended = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChildProcess::Signal(int signal) {
    if (!m_ended) kill(m_pid, signal);
}

// ---- Browsers -------------------------------------------------------------

std::vector<std::string> BrowserEnvironment(const ScratchHome& scratch) {
    const std::string browserTmp = scratch.Root() + "/browser-tmp";
    MakeDirs(browserTmp);
    const char* path = std::getenv("PATH");
    return {
        "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
        "HOME=" + scratch.Home(),
        "XDG_CONFIG_HOME=" + scratch.InHome(".config"),
        "XDG_CACHE_HOME=" + scratch.InHome(".cache"),
        "XDG_DATA_HOME=" + scratch.InHome(".local/share"),
        "TMPDIR=" + browserTmp,
        "LANG=C.UTF-8",
        // Makes Firefox honour the remote-settings server pref (a dead one).
        "MOZ_REMOTE_SETTINGS_DEVTOOLS=1",
    };
}

std::vector<std::string> ChromiumCommand(const std::string& program, const std::string& userDataDir) {
    std::vector<std::string> command = {
        program,
        "--headless=new",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--password-store=basic",
        // Every name resolves to nothing and every connection goes to a dead
        // proxy, except 127.0.0.1.
        "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
        "--proxy-server=http://127.0.0.1:9",
        "--disable-features=OptimizationHints,OptimizationHintsFetching,OptimizationGuideModelDownloading,"
        "OptimizationTargetPrediction,NetworkTimeServiceQuerying,HistoryEmbeddings",
        "--user-data-dir=" + userDataDir,
    };
    if (geteuid() == 0) command.push_back("--no-sandbox");  // Chromium refuses to run as root with its sandbox
    return command;
}

RunningChromium::RunningChromium(const std::string& program, const ScratchHome& scratch,
                                 const std::string& userDataDir) {
    int toBrowser[2], fromBrowser[2];
    if (pipe2(toBrowser, O_CLOEXEC) != 0 || pipe2(fromBrowser, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> command = ChromiumCommand(program, userDataDir);
    command.push_back("--remote-debugging-pipe");  // commands on fd 3, answers on fd 4
    command.push_back("about:blank");
    // The child's ends are moved above 3 and 4 first, so that placing one
    // cannot overwrite the other.
    const int childIn = fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
    const int childOut = fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
    close(toBrowser[0]);
    close(fromBrowser[1]);
    m_process.emplace(command, BrowserEnvironment(scratch), scratch.Root() + "/chromium.log",
                      std::vector<std::pair<int, int>>{{3, childIn}, {4, childOut}});
    close(childIn);
    close(childOut);
    m_toBrowser = toBrowser[1];
    m_fromBrowser = fromBrowser[0];
}

RunningChromium::~RunningChromium() {
    close(m_toBrowser);
    close(m_fromBrowser);
    // m_process kills Chromium if Close() did not end it.
}

// Messages are JSON texts each ended by a NUL byte.
std::string RunningChromium::Call(const std::string& method, const std::string& params, const std::string& sessionId) {
    const int id = m_nextId++;
    const std::string session = sessionId.empty() ? "" : ",\"sessionId\":\"" + sessionId + "\"";
    const std::string message =
        "{\"id\":" + std::to_string(id) + session + ",\"method\":\"" + method + "\",\"params\":" + params + "}";
    if (write(m_toBrowser, message.c_str(), message.size() + 1) != static_cast<ssize_t>(message.size() + 1)) return {};
    const std::string idField = "\"id\":" + std::to_string(id) + ",";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        for (std::size_t end; (end = m_pending.find('\0')) != std::string::npos;) {
            std::string answer = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (answer.find(idField) != std::string::npos) return answer;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{m_fromBrowser, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return {};
        char buffer[65536];
        const ssize_t got = read(m_fromBrowser, buffer, sizeof buffer);
        if (got <= 0) return {};
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}

bool RunningChromium::Open(const std::string& url) {
    return !OpenTab(url).empty();
}

namespace {

// The text of the first string field of that name in a DevTools answer,
// when it holds no escapes.
std::optional<std::string> StringField(const std::string& answer, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const std::size_t start = answer.find(key);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t from = start + key.size();
    const std::size_t end = answer.find('"', from);
    if (end == std::string::npos || answer.find('\\', from) < end) return std::nullopt;
    return answer.substr(from, end - from);
}

// A text as a JSON string.
std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '\n') {
            json += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') json += '\\';
        json += c;
    }
    return json + "\"";
}

}  // namespace

std::string RunningChromium::OpenTab(const std::string& url) {
    return StringField(Call("Target.createTarget", "{\"url\":" + JsonString(url) + "}"), "targetId").value_or("");
}

std::optional<std::string> RunningChromium::EvaluateString(const std::string& targetId, const std::string& expression) {
    const std::optional<std::string> session = StringField(
        Call("Target.attachToTarget", "{\"targetId\":" + JsonString(targetId) + ",\"flatten\":true}"), "sessionId");
    if (!session) return std::nullopt;
    const std::string answer =
        Call("Runtime.evaluate", "{\"expression\":" + JsonString(expression) + ",\"returnByValue\":true}", *session);
    Call("Target.detachFromTarget", "{\"sessionId\":" + JsonString(*session) + "}");
    if (answer.find("\"type\":\"string\"") == std::string::npos) return std::nullopt;
    return StringField(answer, "value");
}

bool RunningChromium::Close() {
    Call("Browser.close", "{}");
    const std::optional<int> status = m_process->Wait(std::chrono::seconds(30));
    return status && *status == 0;
}

std::string FirefoxOfflinePrefs() {
    return ReadFile(std::string(URLHISTORY_TEST_DATA_DIR) + "/firefox-offline-user.js");
}

namespace {

// A port of 127.0.0.1 that nothing listens on now: the one the kernel picks.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) close(fd);
    if (!bound) throw std::runtime_error("no free port on 127.0.0.1: " + std::string(std::strerror(errno)));
    return ntohs(address.sin_port);
}

// A connection to the port of 127.0.0.1, tried until the deadline while
// nothing listens there yet; -1 when none was made.
int ConnectToLoopback(int port, std::chrono::steady_clock::time_point deadline) {
    do {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

}  // namespace

RunningFirefox::RunningFirefox(const std::string& program, const ScratchHome& scratch, const std::string& profileDir) {
    const int port = FreeLoopbackPort();
    WriteFile(profileDir + "/user.js",
              ReadFile(profileDir + "/user.js") + "user_pref(\"marionette.port\", " + std::to_string(port) + ");\n");
    m_process.emplace(std::vector<std::string>{program, "--marionette", "-remote-allow-system-access", "--headless",
                                               "--no-remote", "--profile", profileDir},
                      BrowserEnvironment(scratch), scratch.Root() + "/firefox.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    m_socket = ConnectToLoopback(port, deadline);
    // The server speaks first, with its protocol's version.
    if (m_socket >= 0 && Receive(deadline).find("\"marionetteProtocol\"") == std::string::npos) {
        close(m_socket);
        m_socket = -1;
    }
    if (m_socket >= 0 && Call("WebDriver:NewSession", "{}").empty()) {
        close(m_socket);
        m_socket = -1;
    }
}

RunningFirefox::~RunningFirefox() {
    if (m_socket >= 0) close(m_socket);
    // m_process kills Firefox if Quit() did not end it.
}

std::string RunningFirefox::Receive(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const std::size_t colon = m_pending.find(':');
        if (colon != std::string::npos) {
            std::size_t length = 0;
            const auto [end, ec] = std::from_chars(m_pending.data(), m_pending.data() + colon, length);
            if (ec != std::errc{} || end != m_pending.data() + colon) return {};
            if (m_pending.size() >= colon + 1 + length) {
                std::string message = m_pending.substr(colon + 1, length);
                m_pending.erase(0, colon + 1 + length);
                return message;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{m_socket, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return {};
        char buffer[65536];
        const ssize_t got = recv(m_socket, buffer, sizeof buffer, 0);
        if (got <= 0) return {};
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}

// An answer without an error: [1, id, null, result].
std::string RunningFirefox::Call(const std::string& name, const std::string& params) {
    if (m_socket < 0) return {};
    const int id = m_nextId++;
    const std::string command = "[0," + std::to_string(id) + "," + JsonString(name) + "," + params + "]";
    const std::string message = std::to_string(command.size()) + ":" + command;
    if (send(m_socket, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::string answered = "[1," + std::to_string(id) + ",";
    for (;;) {
        const std::string answer = Receive(deadline);
        if (answer.empty()) return {};
        if (answer.starts_with(answered)) return answer.compare(answered.size(), 4, "null") == 0 ? answer : "";
    }
}

bool RunningFirefox::Navigate(const std::string& url) {
    if (m_chromeContext && Call("Marionette:SetContext", "{\"value\":\"content\"}").empty()) return false;
    m_chromeContext = false;
    return !Call("WebDriver:Navigate", "{\"url\":" + JsonString(url) + "}").empty();
}

std::optional<std::string> RunningFirefox::ChromeScriptString(const std::string& script) {
    if (!m_chromeContext && Call("Marionette:SetContext", "{\"value\":\"chrome\"}").empty()) return std::nullopt;
    m_chromeContext = true;
    const std::string answer = Call("WebDriver:ExecuteScript", "{\"script\":" + JsonString(script) + ",\"args\":[]}");
    return StringField(answer, "value");
}

bool RunningFirefox::Quit() {
    Call("Marionette:Quit", "{\"flags\":[\"eAttemptQuit\"]}");
    const std::optional<int> status = m_process->Wait(std::chrono::seconds(60));
    return status && *status == 0;
}

}  // namespace fixture
