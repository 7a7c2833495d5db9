#pragma once
// A WebSocket listener: TLS with a certificate and key (plain ws:// only when asked for), on a
// loopback address unless told otherwise. A request that is not a WebSocket upgrade is handed
// to an HTTP handler and answered once. Each connection's events come in order on the
// server's I/O threads; the frames of one connection are never handled concurrently.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Net
{
struct WebSocketServerOptions
{
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0 picks a free port; port() tells which
    bool plain = false;      // ws:// instead of wss://
    std::string certFile;    // PEM certificate chain
    std::string keyFile;     // PEM private key
    // In place of the two files when set: the PEM texts themselves.
    std::string certPem;
    std::string keyPem;
    std::size_t maxMessageBytes = 1u << 20;
    // For the TLS handshake and the HTTP request or WebSocket upgrade together.
    std::chrono::milliseconds handshakeTimeout{10000};
    // A connection with no traffic this long is closed; pings are sent at half of it.
    std::chrono::milliseconds idleTimeout{120000};
    int threads = 1;
    std::size_t maxConnections = 1024;
    // Connections of one address; 0 for no limit. At either limit the oldest connection not yet
    // admitted gives way to the new one; when every one is admitted, the new one is refused.
    std::size_t maxConnectionsPerAddress = 0;
    // From accept until the owner admits the connection (Admit); 0 for no deadline.
    std::chrono::milliseconds admissionTimeout{0};
    // Frames waiting to be written to one connection; past either bound the client is taken
    // as not reading and dropped.
    std::size_t maxQueuedFrames = 1024;
    std::size_t maxQueuedBytes = 16u << 20;
};

struct HttpRequest
{
    std::string method;
    std::string target;
    std::string remoteAddress;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // within the request size limit
    // Header names compare without case; null when absent.
    const std::string* Header(std::string_view name) const;
};

struct HttpResponse
{
    int status = 404;
    std::string contentType = "text/plain";
    std::string body;
};

class WebSocketServer
{
public:
    using ConnectionId = std::uint64_t;

    struct Handlers
    {
        // Asked before an upgrade is accepted; false answers 503 and closes.
        std::function<bool(const std::string& remoteAddress)> onUpgrade;
        std::function<void(ConnectionId, const std::string& remoteAddress)> onOpen;
        // The text is valid only during the call.
        std::function<void(ConnectionId, std::string_view text)> onMessage;
        // Once per opened connection, with why it ended.
        std::function<void(ConnectionId, const std::string& reason)> onClose;
        // Requests that are not upgrades; unset answers 404.
        std::function<HttpResponse(const HttpRequest&)> onHttp;
    };

    WebSocketServer(WebSocketServerOptions options, Handlers handlers);
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    // Loads the certificate, binds and starts the I/O threads; false (logged) on failure.
    bool Start();
    // Stops listening and drops every connection; no handler runs after it returns.
    void Stop();
    std::uint16_t port() const;

    // Queues a text frame; false when the connection is gone.
    bool Send(ConnectionId id, std::string text);
    bool SendAfter(ConnectionId id, std::string text, std::chrono::milliseconds delay);
    // Closes normally once the frames queued before have been written.
    void Close(ConnectionId id);
    // The owner accepts the peer: its admission deadline ends, and it no longer gives way to
    // newer connections at a limit.
    void Admit(ConnectionId id);
    std::size_t connectionCount() const;

    struct Impl;  // defined by the implementation only

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Net
