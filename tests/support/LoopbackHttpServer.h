/*
 * Answers HTTP requests from a background thread, so a test can act as the client in its own
 * thread. The test fills a table of routes by path; the thread accepts a connection, reads the
 * request head, counts it, copies the matching route and writes the reply from that copy. One
 * mutex guards the routes and the counts, the state both threads touch while serving.
 */
#pragma once
// A tiny HTTP/1.1 server on a loopback port for download tests. Each route answers with a
// status and a body, and can announce a wrong length to HEAD, leave the length out, or drop
// the connection part way through the body. One connection at a time, closed after each answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace TestSupport
{
class LoopbackHttpServer
{
public:
    struct Route
    {
        int status = 200;
        std::string body;
        std::optional<std::size_t> headLength;  // Content-Length answered to HEAD instead
        std::optional<std::size_t> dropAfter;   // close after this many body bytes
        bool sendLength = true;                 // leave Content-Length out (close ends the body)

        static Route Answer(int status, std::string body)
        {
            Route r;
            r.status = status;
            r.body = std::move(body);
            return r;
        }
        static Route Ok(std::string body) { return Answer(200, std::move(body)); }
        // The modifiers take only temporaries, so they chain onto a factory call, as in
        // Route::Ok("abcd").DropAfter(2).
        Route HeadLength(std::size_t n) &&
        {
            headLength = n;
            return std::move(*this);
        }
        Route DropAfter(std::size_t n) &&
        {
            dropAfter = n;
            return std::move(*this);
        }
        Route NoLength() &&
        {
            sendLength = false;
            return std::move(*this);
        }
    };

    LoopbackHttpServer()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back for Url(), so
        // servers running side by side don't collide.
        addr.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, once the socket is listening and every member the thread reads is set.
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() { Stop(); }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    void Set(const std::string& path, Route route)
    {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(route);
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int port() const { return port_; }
    // Requests seen for "METHOD /path".
    int Count(const std::string& method, const std::string& path)
    {
        std::lock_guard lock(mutex_);
        return counts_[method + " " + path];
    }
    // Stops listening: later connections are refused.
    void Stop()
    {
        // The -1 left by an earlier call makes a repeat do nothing, so the destructor can follow
        // an explicit Stop().
        if (listen_ >= 0)
        {
            ::shutdown(listen_, SHUT_RDWR);
            // The shutdown makes the blocked accept fail, which ends Serve(). Joining before the
            // close keeps the descriptor number from being reused while the thread still holds it.
            thread_.join();
            ::close(listen_);
            listen_ = -1;
        }
    }

private:
    void Serve()
    {
        for (;;)
        {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
            {
                return;
            }
            Answer(fd);
            ::close(fd);
        }
    }

    void Answer(int fd)
    {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384)
        {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
            {
                return;
            }
            request.append(buf, static_cast<std::size_t>(n));
        }
        const auto sp1 = request.find(' ');
        const auto sp2 = request.find(' ', sp1 + 1);
        if (sp1 == std::string::npos || sp2 == std::string::npos)
        {
            return;
        }
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving "GET" and "/a". A query string
        // stays part of the path and must match the route's key.
        const std::string method = request.substr(0, sp1);
        const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        Route route;
        {
            std::lock_guard lock(mutex_);
            // Counted before any reply goes out, and for unknown paths too, so a client holding
            // its answer already finds it in Count().
            ++counts_[method + " " + path];
            const auto it = routes_.find(path);
            if (it == routes_.end())
            {
                route.status = 404;
                route.body = "not found";
            }
            else
            {
                route = it->second;
            }
        }
        const bool head = method == "HEAD";
        std::string out =
            "HTTP/1.1 " + std::to_string(route.status) + " X\r\nConnection: close\r\n";
        if (route.sendLength)
        {
            // Taken from the whole body even when dropAfter cuts it: 10 bytes with dropAfter 4
            // announce 10 and send 4, which the client sees as a broken transfer.
            const std::size_t length =
                head && route.headLength ? *route.headLength : route.body.size();
            out += "Content-Length: " + std::to_string(length) + "\r\n";
        }
        out += "\r\n";
        if (!head)
        {
            out += route.dropAfter ? route.body.substr(0, *route.dropAfter) : route.body;
        }
        std::size_t sent = 0;
        while (sent < out.size())
        {
            // MSG_NOSIGNAL turns a client that has hung up into an error return; otherwise SIGPIPE
            // could end the test process. A send may take only part of the data, hence the loop.
            const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
            {
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
        if (route.dropAfter)
        {
            ::shutdown(fd, SHUT_RDWR);
        }
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> counts_;
};

}  // namespace TestSupport
