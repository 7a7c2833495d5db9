#pragma once
// The stand-in server hosted in the game's own process: a transport the server messenger uses
// in place of the WebSocket, with no network at all.
//
// Events: open, close and the replies to a frame are raised synchronously, on the caller's
// thread, inside Connect, Close and Send (as frames received from a server; the messenger only
// queues them). Operator signals ("maintenance", "tuning", pushed messages) are raised on the
// thread that gave the signal. Replies delayed by fault injection are held and raised at the
// next call into this transport once their time (the core's clock) has come, so a messenger
// that asks for the state every frame gets them on its own thread; Update releases them too.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/ServerCore.h"
#include "services/ServerConnection.h"

namespace HoldoutServer
{
class InProcessConnection final : public Kv4::ServerConnection
{
public:
    // The core must outlive the connection.
    explicit InProcessConnection(ServerCore& core, std::string remoteAddress = {});
    ~InProcessConnection() override;

    // Opens at once; a refused connection raises an error and then close.
    void Connect() override;
    void Close() override;
    void Send(const std::string& message) override;
    bool IsOpen() override;
    bool IsClosed() override;
    bool IsConnecting() override;
    bool IsClosing() override;

    // Raises the delayed replies whose time has come.
    void Update();

private:
    class Link;
    friend class Link;
    struct Delayed
    {
        std::int64_t due;
        std::shared_ptr<Link> link;
        std::string frame;
    };

    void Hold(std::shared_ptr<Link> link, std::string frame, std::int64_t delayMs);
    void LinkDropped();

    ServerCore& core_;
    std::string remote_;
    std::mutex mutex_;  // guards the fields below
    std::shared_ptr<Link> link_;
    ConnectionId id_ = 0;
    std::vector<Delayed> delayed_;
};

}  // namespace HoldoutServer
