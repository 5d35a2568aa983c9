// A small HTTP server on 127.0.0.1 for the real-browser tests: it serves a
// fixed set of UTF-8 HTML pages, answers a fixed set of paths with a 302
// redirect and others with an answer of their own (another redirect, an
// error page), and answers 404 to everything else.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace fixture {

// An answer other than a page: its status (200, 301, 302, 403, 404, 500,
// ...), the path a redirect points to, the HTML of an error page, and header
// lines of its own, each ended by CRLF (a download's Content-Disposition).
struct HttpAnswer {
    int status;
    std::string location;
    std::string body;
    std::string headers = {};
};

class LoopbackHttpServer {
public:
    // pages: path ("/page") -> HTML; redirects: path -> the path its 302
    // points to; answers: path -> its answer. Listens on an ephemeral port of
    // 127.0.0.1.
    explicit LoopbackHttpServer(std::map<std::string, std::string> pages,
                                std::map<std::string, std::string> redirects = {},
                                std::map<std::string, HttpAnswer> answers = {});
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string Url(const std::string& path) const;

private:
    void Serve();
    std::string Response(const std::string& path) const;

    std::map<std::string, std::string> m_pages;
    std::map<std::string, std::string> m_redirects;
    std::map<std::string, HttpAnswer> m_answers;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace fixture
