#pragma once
// The stand-in server over a secure WebSocket: a Net::WebSocketServer whose connections feed
// the protocol core, which also answers the HTTPS public-address query on the same port.

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "platform/net/WebSocketServer.h"
#include "server/PrizeService.h"
#include "server/ServerCore.h"

namespace HoldoutServer
{
class WebSocketHost
{
public:
    // Listener settings come from the core's settings; the core must outlive the host.
    explicit WebSocketHost(ServerCore& core);
    ~WebSocketHost();
    WebSocketHost(const WebSocketHost&) = delete;
    WebSocketHost& operator=(const WebSocketHost&) = delete;

    // Serves the prize service's routes on the same address; before Start.
    void ServePrizes(PrizeService* service) { prizes_ = service; }
    // False (logged) when the certificate cannot be loaded or the address not bound.
    bool Start();
    // Drops every connection and tells the core.
    void Stop();
    std::uint16_t port() const { return server_.port(); }
    // "wss://" or "ws://", the address and the bound port.
    std::string url() const;

private:
    static Net::WebSocketServerOptions OptionsFrom(const ServerSettings& s);
    Net::WebSocketServer::Handlers MakeHandlers();
    ConnectionId CoreId(Net::WebSocketServer::ConnectionId id);

    ServerCore& core_;
    PrizeService* prizes_ = nullptr;
    Net::WebSocketServer server_;
    std::shared_mutex mutex_;
    std::unordered_map<Net::WebSocketServer::ConnectionId, ConnectionId> ids_;
};

}  // namespace HoldoutServer
