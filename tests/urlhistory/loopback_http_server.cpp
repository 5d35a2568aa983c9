#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace fixture {

LoopbackHttpServer::LoopbackHttpServer(std::map<std::string, std::string> pages,
                                       std::map<std::string, std::string> redirects,
                                       std::map<std::string, HttpAnswer> answers)
    : m_pages(std::move(pages)), m_redirects(std::move(redirects)), m_answers(std::move(answers)) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1: " + std::string(std::strerror(errno)));
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    m_stop = true;
    m_thread.join();
    close(m_listener);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

namespace {

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

}  // namespace

// The whole answer to a GET of path. Nothing may be cached: a page visited
// twice must be fetched twice.
std::string LoopbackHttpServer::Response(const std::string& path) const {
    std::string status = "404 Not Found", headers, body = "not found";
    if (const auto page = m_pages.find(path); page != m_pages.end()) {
        status = "200 OK";
        body = page->second;
    } else if (const auto redirect = m_redirects.find(path); redirect != m_redirects.end()) {
        status = "302 Found";
        headers = "Location: " + Url(redirect->second) + "\r\n";
        body.clear();
    } else if (const auto answer = m_answers.find(path); answer != m_answers.end()) {
        status = std::to_string(answer->second.status) + " " + ReasonPhrase(answer->second.status);
        if (!answer->second.location.empty()) headers = "Location: " + Url(answer->second.location) + "\r\n";
        headers += answer->second.headers;
        body = answer->second.body;
    }
    return "HTTP/1.1 " + status + "\r\n" + headers +
           "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
           "Connection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

namespace {

struct Client {
    int fd;
    std::string request;
};

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd writable{fd, POLLOUT, 0};
        if (poll(&writable, 1, 2000) <= 0) return;
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0 && errno != EAGAIN && errno != EINTR) return;
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

// One thread serves every connection: browsers open connections they never
// use, so no connection may hold the others up.
void LoopbackHttpServer::Serve() {
    std::vector<Client> clients;
    while (!m_stop) {
        std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
        for (const Client& client : clients) watched.push_back({client.fd, POLLIN, 0});
        if (poll(watched.data(), watched.size(), 100) <= 0) continue;

        if (watched[0].revents & POLLIN) {
            const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) clients.push_back({fd, {}});
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            Client& client = clients[i - 1];
            char buffer[4096];
            const ssize_t got = recv(client.fd, buffer, sizeof buffer, 0);
            if (got > 0) client.request.append(buffer, static_cast<std::size_t>(got));
            const bool complete = client.request.find("\r\n\r\n") != std::string::npos;
            if (!complete && got != 0 && !(got < 0 && errno != EAGAIN)) continue;

            if (complete) {
                // "GET /path HTTP/1.1"
                const std::size_t start = client.request.find(' ') + 1;
                const std::string path = client.request.substr(start, client.request.find(' ', start) - start);
                SendAll(client.fd, Response(path));
            }
            close(client.fd);
            client.fd = -1;
        }
        std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
    }
    for (const Client& client : clients) close(client.fd);
}

}  // namespace fixture
