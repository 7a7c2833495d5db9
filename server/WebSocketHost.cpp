/*
 * Joins the WebSocket listener to the protocol core. Each opened connection is given to the core
 * as a SocketPeer, through which the core sends frames and closes the socket. The ids_ map,
 * guarded by mutex_, turns the listener's connection id into the core's, so that a message or a
 * close reaches the right session. Plain HTTP requests go to the prize service when it is set and
 * owns the route, otherwise to the core.
 */
#include "server/WebSocketHost.h"

#include "foundation/Debug.h"

namespace HoldoutServer
{
namespace
{
// Holds the listener by reference and the connection by id only, so it must not be called once the
// host is gone.
class SocketPeer final : public Peer
{
public:
    SocketPeer(Net::WebSocketServer& server, Net::WebSocketServer::ConnectionId id)
        : server_(server), id_(id)
    {
    }
    void Deliver(std::string frame) override { server_.Send(id_, std::move(frame)); }
    void DeliverLater(const std::string& frame, std::int64_t delayMs) override
    {
        server_.SendAfter(id_, frame, std::chrono::milliseconds(delayMs));
    }
    void Disconnect() override { server_.Close(id_); }
    void Admitted() override { server_.Admit(id_); }

private:
    Net::WebSocketServer& server_;
    Net::WebSocketServer::ConnectionId id_;
};
}  // namespace

Net::WebSocketServerOptions WebSocketHost::OptionsFrom(const ServerSettings& s)
{
    Net::WebSocketServerOptions o;
    o.address = s.address;
    o.port = s.port;
    o.plain = s.plain;
    o.certFile = ServerSettings::ResolvePath(s.certFile).string();
    o.keyFile = ServerSettings::ResolvePath(s.keyFile).string();
    o.maxMessageBytes = s.maxFrameBytes;
    o.handshakeTimeout = std::chrono::milliseconds(s.handshakeTimeoutMs);
    o.idleTimeout = std::chrono::milliseconds(s.idleTimeoutMs);
    o.threads = s.threads;
    o.maxConnections = s.maxConnections;
    o.maxConnectionsPerAddress = s.maxConnectionsPerAddress;
    o.admissionTimeout = std::chrono::milliseconds(s.sessionTimeoutMs);
    o.maxQueuedFrames = s.maxQueuedFrames;
    o.maxQueuedBytes = s.maxQueuedBytes;
    return o;
}

// MakeHandlers runs before mutex_ and ids_ are constructed, since they are declared after server_;
// it may only capture this, never touch them.
WebSocketHost::WebSocketHost(ServerCore& core)
    : core_(core), server_(OptionsFrom(core.settings()), MakeHandlers())
{
}

// Stops while every member still exists: ids_ and mutex_ are destroyed before server_, and its
// handlers use both.
WebSocketHost::~WebSocketHost()
{
    Stop();
}

Net::WebSocketServer::Handlers WebSocketHost::MakeHandlers()
{
    Net::WebSocketServer::Handlers h;
    h.onUpgrade = [this](const std::string& remote)
    {
        if (core_.refusingConnections())
        {
            Kv4::Debug::Infof("server: refused a connection from {0}: connections are refused",
                              remote);
            return false;
        }
        return true;
    };
    h.onOpen = [this](Net::WebSocketServer::ConnectionId id, const std::string& remote)
    {
        const ConnectionId coreId = core_.Open(std::make_shared<SocketPeer>(server_, id), remote);
        // Zero means the core refused the peer. Nothing is put in ids_, so the onClose that
        // follows finds no entry and reports nothing to the core.
        if (coreId == 0)
        {
            server_.Close(id);
            return;
        }
        std::lock_guard lock(mutex_);
        ids_[id] = coreId;
    };
    h.onMessage = [this](Net::WebSocketServer::ConnectionId id, std::string_view text)
    {
        if (const ConnectionId coreId = CoreId(id))
        {
            core_.Receive(coreId, text);
        }
    };
    h.onClose = [this](Net::WebSocketServer::ConnectionId id, const std::string& reason)
    {
        // The entry is removed under the lock but the core is called after its release, so no core
        // code runs while mutex_ is held.
        ConnectionId coreId = 0;
        {
            std::lock_guard lock(mutex_);
            auto it = ids_.find(id);
            if (it == ids_.end())
            {
                return;
            }
            coreId = it->second;
            ids_.erase(it);
        }
        core_.Closed(coreId, reason);
    };
    h.onHttp = [this](const Net::HttpRequest& request)
    {
        if (prizes_ != nullptr && PrizeService::IsPrizeRoute(request.target))
        {
            return prizes_->Handle(request);
        }
        const HttpAnswer answer =
            core_.HandleHttp(request.method, request.Header("kv4-request"), request.remoteAddress);
        return Net::HttpResponse{answer.status, "text/plain", answer.body};
    };
    return h;
}

// Takes only a shared lock, so messages of several connections can look up ids at once. Returns 0
// for an unknown id, which onMessage drops.
ConnectionId WebSocketHost::CoreId(Net::WebSocketServer::ConnectionId id)
{
    std::shared_lock lock(mutex_);
    auto it = ids_.find(id);
    return it == ids_.end() ? 0 : it->second;
}

bool WebSocketHost::Start()
{
    if (!server_.Start())
    {
        return false;
    }
    Kv4::Debug::Infof("server: listening on {0}", url());
    return true;
}

// Entries still in the map after the listener stops are swapped out under the lock and then
// reported. Since onClose also erases before reporting, each connection is reported closed once,
// and a second Stop, such as the destructor's, finds an empty map.
void WebSocketHost::Stop()
{
    server_.Stop();
    std::unordered_map<Net::WebSocketServer::ConnectionId, ConnectionId> ids;
    {
        std::lock_guard lock(mutex_);
        ids.swap(ids_);
    }
    for (const auto& [netId, coreId] : ids)
    {
        core_.Closed(coreId, "server stopped");
    }
}

std::string WebSocketHost::url() const
{
    const ServerSettings& s = core_.settings();
    // An address containing a colon, as IPv6 ones do, is bracketed to keep it apart from the port.
    const std::string host =
        s.address.find(':') != std::string::npos ? "[" + s.address + "]" : s.address;
    return (s.plain ? "ws://" : "wss://") + host + ":" + std::to_string(server_.port());
}

}  // namespace HoldoutServer
