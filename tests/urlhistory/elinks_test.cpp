// The service against Debian's ELinks, a browser in a terminal: in a scratch
// home, inside a tmux session of its own, it visits the test pages served on
// 127.0.0.1, and the service must deliver the entries its global history
// manager lists, in its order (newest first), while it runs and after a
// clean quit.
#include "real_browser_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace page = fixture::page;
using fixture::Record;

// What ELinks keeps of a page: the title it declares, or its URL for a page
// without one (an empty title is none); a redirect's source is not kept.
std::vector<fixture::ExpectedRecord> ElinksRecords(const std::function<std::string(const std::string&)>& url) {
    return fixture::RecordsOfTheVisits([&](const std::string& path) -> std::optional<std::u16string> {
        if (path == page::kRedirect) return std::nullopt;
        const std::u16string declared = fixture::DeclaredTitle(path);
        return declared.empty() ? fixture::AsciiToUtf16(url(path)) : declared;
    });
}

class UrlhistoryElinks : public fixture::RealBrowserTest {
protected:
    UrlhistoryElinks() {
        // Both of its folders (up to 0.16 and from 0.17 on) exist, so that no
        // start is its first, which greets the user with a dialog.
        const std::string conf = fixture::ReadFile(std::string(URLHISTORY_TEST_DATA_DIR) + "/elinks-offline.conf");
        for (const char* folder : {".elinks", ".config/elinks"})
            fixture::WriteFile(m_scratch.InHome(std::string(folder) + "/elinks.conf"), conf);
    }
    // tmux's server, if it outlived the test: ELinks, in its terminal, goes
    // with it.
    ~UrlhistoryElinks() override {
        if (m_server > 0) kill(m_server, SIGKILL);
    }

    std::vector<fixture::ExpectedRecord> Expected() const {
        return ElinksRecords([this](const std::string& path) { return Url(path); });
    }

    // Runs tmux on the session's own socket, in the browser's environment,
    // and returns what it printed; nothing, with a failure, when it did not
    // succeed.
    std::optional<std::string> Tmux(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {m_tmux, "-S", m_scratch.Root() + "/tmux.socket", "-f", "/dev/null"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const std::string output = m_scratch.Root() + "/tmux.out";
        std::remove(output.c_str());
        std::vector<std::string> env = fixture::BrowserEnvironment(m_scratch);
        env.push_back("TERM=xterm-256color");
        if (fixture::ChildProcess(command, env, output).Wait(60s) != std::optional<int>(0)) {
            ADD_FAILURE() << "tmux " << arguments[0] << " failed: " << fixture::ReadFile(output);
            return std::nullopt;
        }
        return fixture::ReadFile(output);
    }
    void Keys(const std::string& keys, bool literal = false) {
        if (literal)
            Tmux({"send-keys", "-t", "elinks", "-l", keys});
        else
            Tmux({"send-keys", "-t", "elinks", keys});
    }

    // The rows of a listbox on the screen, top first: "+-- row" and the like
    // between the dialog's borders.
    std::vector<std::string> ListedRows() {
        static const std::regex row(
            R"(^\s*[|\xE2\x94\x82]\s+(?:[+|`]|\xE2\x94[\x8C\x9C\x94])(?:-|\xE2\x94\x80){2} (.*?)\s*[|\xE2\x94\x82]\s*$)");
        std::vector<std::string> rows;
        std::istringstream screen(Tmux({"capture-pane", "-p", "-t", "elinks"}).value_or(""));
        for (std::string line; std::getline(screen, line);) {
            std::smatch match;
            if (std::regex_match(line, match, row)) rows.push_back(match[1]);
        }
        return rows;
    }

    // What the global history manager lists: its rows by URL, then by title.
    std::pair<std::vector<std::string>, std::vector<std::string>> HistoryManager() {
        Keys("h");
        std::this_thread::sleep_for(1s);
        std::vector<std::string> urls = ListedRows();
        Keys("t");  // Toggle display: titles
        std::this_thread::sleep_for(1s);
        std::vector<std::string> titles = ListedRows();
        Keys("t");
        // Alone, as a key of its own: a key soon after it would make the two
        // one key with Alt.
        Keys("Escape");
        std::this_thread::sleep_for(1s);
        return {urls, titles};
    }

    std::string m_tmux = Require("tmux", "tmux");
    pid_t m_server = -1;  // tmux's server, which holds the session
};

TEST_F(UrlhistoryElinks, RecordsAreTheEntriesOfItsHistoryManagerWhileItRunsAndAfterACleanQuit) {
    const std::string elinks = Require("elinks", "elinks");
    ASSERT_FALSE(elinks.empty() || m_tmux.empty());
    ASSERT_TRUE(Tmux({"new-session", "-d", "-s", "elinks", "-x", "200", "-y", "60", elinks}));
    m_server = std::stoi("0" + Tmux({"display-message", "-p", "-t", "elinks", "#{pid}"}).value_or(""));
    ASSERT_GT(m_server, 0);
    // The last visit is in whole seconds. g opens the dialog for a URL.
    const auto visit = [&](const std::string& url) {
        Keys("g");
        std::this_thread::sleep_for(300ms);
        Keys(url, true);
        Keys("Enter");
    };
    ASSERT_TRUE(VisitInTurn(Expected(), 1000ms, visit));
    ExpectDelivered(Expected());

    const auto [urls, titles] = HistoryManager();
    const std::vector<Record> records = fixture::EnumerateHistory().records;
    ASSERT_EQ(urls.size(), records.size());
    ASSERT_EQ(titles.size(), records.size());
    for (std::size_t row = 0; row < records.size(); ++row) {
        const Record& record = records[records.size() - 1 - row];
        EXPECT_EQ(urls[row], fixture::Utf8(record.url));
        // A title wider than the dialog is cut there.
        const std::string title = fixture::Utf8(record.title);
        EXPECT_TRUE(titles[row] == title || (titles[row].size() > 100 && title.starts_with(titles[row])))
            << titles[row] << " is not " << title;
    }

    // q asks whether to quit, y says so; tmux's server ends with its session.
    Keys("q");
    std::this_thread::sleep_for(500ms);
    Keys("y");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (kill(m_server, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
    const bool ended = kill(m_server, 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(ended) << "ELinks did not quit";
    if (ended) m_server = -1;  // else the destructor stops it
    ExpectDelivered(Expected());
}

}  // namespace
