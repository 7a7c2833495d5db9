#pragma once
// The transport to the game server over a WebSocket (wss:// for the game server, ws:// for a
// development address). Events come on the client's own thread, unchanged.

#include <atomic>
#include <memory>
#include <string>

#include "services/ServerConnection.h"

namespace Net
{
class WebSocketClient;
}

namespace Kv4
{
class WebSocketConnection : public ServerConnection
{
public:
    // `caFile` verifies the server's certificate; empty uses the system's trust store.
    WebSocketConnection(const std::string& serverAddress, bool async,
                        const std::string& caFile = {});
    ~WebSocketConnection() override;

    void Connect() override;
    void Close() override;
    void Send(const std::string& message) override;
    bool IsOpen() override;
    bool IsClosed() override;
    bool IsConnecting() override;
    bool IsClosing() override;

    void AsyncClosingEnded() { asyncIsClosing_.store(false); }

private:
    std::atomic<bool> asyncIsClosing_{false};
    bool async_;
    std::unique_ptr<Net::WebSocketClient> ws_;
};

}  // namespace Kv4
