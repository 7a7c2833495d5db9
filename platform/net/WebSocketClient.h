#pragma once
// A WebSocket client for ws:// and wss:// addresses. TLS certificates and host names are
// verified, against a given CA file or the system's trust store. The four events are raised on
// the client's own I/O thread; handlers must not block, and must not call the blocking
// Connect or Close (from there those act like their background forms).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Net
{
// The WebSocket ready states.
enum class ReadyState : std::uint8_t
{
    Connecting = 0,
    Open = 1,
    Closing = 2,
    Closed = 3,
};

struct WebSocketClientOptions
{
    // PEM bundle of trusted CAs; empty uses the system's trust store.
    std::string caFile;
    // Larger incoming messages fail the connection.
    std::size_t maxMessageBytes = 16u << 20;
    // For name lookup, TCP connect, TLS and the WebSocket handshake together.
    std::chrono::milliseconds connectTimeout{15000};
};

class WebSocketClient
{
public:
    struct Handlers
    {
        std::function<void()> onOpen;
        std::function<void(const std::string& text)> onMessage;
        std::function<void(const std::string& error)> onError;
        // After every connection that ended, also one that never opened.
        std::function<void()> onClose;
    };

    WebSocketClient(std::string url, Handlers handlers, WebSocketClientOptions options = {});
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // False when the address could not be read (every connect then fails at once).
    bool valid() const;

    // Connects and returns once the connection is open or has failed.
    void Connect();
    // Starts connecting in the background; nothing when not closed.
    void ConnectAsync();
    // Closes and returns once closed.
    void Close();
    // Starts closing in the background (a connect in progress is abandoned).
    void CloseAsync();
    // Queues one text frame; false when the connection is not open.
    bool Send(std::string text);

    ReadyState readyState() const;

    struct Impl;  // defined by the implementation only

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Net
