#pragma once
// A transport that answers locally instead of reaching a game server: each request frame is
// parsed and answered by the context of the player it names, and the answer is raised at once
// as a frame received from a server. For offline development; installed with
// ServerMessenger::SetConnection before the messenger starts. Never reachable from outside
// the process. Main thread: the answer's message event is raised inside Send.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/ParseNode.h"
#include "services/ServerConnection.h"
#include "services/StubContext.h"

namespace Kv4
{
class StubConnection : public ServerConnection
{
public:
    StubConnection() = default;

    bool connected = false;
    std::map<std::string, std::shared_ptr<StubContext>, std::less<>> contexts;

    void Connect() override;
    void Close() override;
    // Answers the frame; a frame that is not an object, or a request marked "noreply", gets
    // nothing.
    void Send(const std::string& message) override;
    bool IsOpen() override { return connected; }
    bool IsClosed() override { return !connected; }
    bool IsConnecting() override { return false; }
    bool IsClosing() override { return false; }

    // Gives the context its player id and answers that player's requests with it from now on
    // (in place of an earlier one).
    void RegisterContext(const std::string& uid, std::shared_ptr<StubContext> context);

    // The answer payload of one request; "{}" for the handshake and for a player without a
    // context. `error` is set when the context failed on the request.
    std::string HandleMessage(const std::string& msgId, const ParseNode::List* payload,
                              std::string& error);
};

}  // namespace Kv4
