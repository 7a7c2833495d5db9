#pragma once
// The stand-in game server's protocol core, shared by the in-process and the WebSocket host:
// frames, the "kv4session" handshake, signature tags, at-most-once handling of re-sent
// requests, the command registry, the built-in sinks, and the operator's signals and faults.
// Thread-safe, with the state split by what it belongs to (each connection, each session, the
// registry, the operator's switches), so connections are served side by side. Frames go out
// to the hosts' peers when the outermost call into a core on that thread returns, so a peer
// may call back into the core from its delivery.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/json/Json.h"
#include "server/ClientLog.h"
#include "server/ServerSettings.h"

namespace HoldoutServer
{
using ConnectionId = std::uint64_t;

// One connection as a host carries it.
class Peer
{
public:
    virtual ~Peer() = default;
    // One text frame to the client; frames of one connection arrive in the order given.
    virtual void Deliver(std::string frame) = 0;
    virtual void DeliverLater(const std::string& frame, std::int64_t delayMs) = 0;
    // Ends the connection; the core has already forgotten it.
    virtual void Disconnect() = 0;
    // The client proved itself with a signed session handshake: the host stops timing the
    // connection's start.
    virtual void Admitted() {}
};

struct CommandRequest
{
    std::string_view command;
    std::int32_t index = 0;
    const Json::Value& payload;  // always an object
    std::string_view sessionId;
    ConnectionId connection = 0;
    std::string_view remoteAddress;
    // MD5 of the whole frame: a request sent again after a reconnection has the same one.
    std::string_view fingerprint;
    // The "devhash" the connection's session handshake gave; empty when it gave none.
    std::string_view deviceHash;
};

struct CommandReply
{
    Json::Value payload = Json::Value::MakeObject();
    std::string error;  // empty on success
    // The payload as JSON text, when the handler wrote it already (to keep it); empty when not.
    std::string payloadText;
};

// Handlers run one at a time (the requests of one session also in order); a handler may call
// Push.
using CommandHandler = std::function<CommandReply(const CommandRequest&)>;
// A handler that answers when it is ready: it is given the request and a sink to call exactly
// once, on any thread, inside the handler or after it returned. Deferred handlers run side by
// side, each connection's requests in the order they came; the request's views live only
// until the handler returns.
using ReplySink = std::function<void(CommandReply)>;
using DeferredHandler = std::function<void(const CommandRequest&, ReplySink)>;

struct HttpAnswer
{
    int status = 404;
    std::string body;
};

struct ServerStats
{
    std::uint64_t applied = 0;        // commands run, sinks included
    std::uint64_t answeredAgain = 0;  // re-sent requests answered from the first reply
    std::uint64_t refused = 0;        // frames refused with or without a reply
    std::uint64_t connections = 0;    // open now
};

// A prize the publisher's prize service gave for a campaign.
struct PrizeAward
{
    std::string name;
    std::string code;
    std::string redemptionUrl;
    std::string imageUrl;
    std::string winningMessage;
};
// Asks the prize service for the prize of a campaign (its user id, the campaign); none when the
// service gives none.
using PrizeAwarder =
    std::function<std::optional<PrizeAward>(const std::string& user, const std::string& campaign)>;

class ServerCore
{
public:
    explicit ServerCore(ServerSettings settings);
    ~ServerCore();
    ServerCore(const ServerCore&) = delete;
    ServerCore& operator=(const ServerCore&) = delete;

    // Registers a command; false when the name is taken or is a built-in one.
    bool RegisterCommand(std::string name, CommandHandler handler);
    bool RegisterDeferredCommand(std::string name, DeferredHandler handler);
    bool UnregisterCommand(std::string_view name);

    // A new connection; 0 (logged) when connections are refused.
    ConnectionId Open(std::shared_ptr<Peer> peer, std::string remoteAddress);
    void Receive(ConnectionId connection, std::string_view frame);
    // The host saw the connection end; unknown connections are ignored.
    void Closed(ConnectionId connection, std::string_view reason = {});
    // A plain HTTP request; answers the public-address query.
    HttpAnswer HandleHttp(std::string_view method, const std::string* kv4RequestHeader,
                          const std::string& remoteAddress);
    // Whether new connections are refused (the WebSocket host asks before upgrading).
    bool refusingConnections() const;
    // Whether the connection is open.
    bool connected(ConnectionId connection) const;
    // Delivers what this thread's calls into the core have queued so far, ahead of the
    // outermost call's return: a call that answers for many connections lets the first
    // answers out while it goes on. The caller holds none of its own locks.
    void Flush();

    // A pushed message (index -1) to one connection, or to every connection with a session.
    void Push(ConnectionId connection, std::string_view id, const Json::Value& payload);
    void PushToAll(std::string_view id, const Json::Value& payload);

    // The prize service claims are made with; set before the server serves.
    void SetPrizeAwarder(PrizeAwarder awarder) { prizeAwarder_ = std::move(awarder); }
    const PrizeAwarder& prizeAwarder() const { return prizeAwarder_; }

    // Operator signals.
    void StartMaintenance();
    void EndMaintenance();
    void AnnounceTuningChange();
    // A non-empty text demands a newer client; empty withdraws the demand.
    void DemandUpgrade(std::string text);
    void SetDeviceLimit(bool on);
    // Fault injection. A count below 0 means every reply until changed; a delay of 0 ends it.
    void DelayReplies(std::int64_t delayMs, int count = -1);
    void DropReplies(int count);
    // Each connection closes after its Nth frame, which is handled but whose reply is lost
    // with the connection; 0 ends it.
    void CloseAfterFrames(int frames);
    void RefuseConnections(bool refuse);

    ServerStats stats() const;
    bool maintenance() const;

    // Server time in ms since 1970 for "ts"; the in-process host times delayed replies by it.
    void SetClock(std::function<std::int64_t()> nowMs);
    std::int64_t NowMs() const;

    const ServerSettings& settings() const { return settings_; }

    // What resuming a session takes: the device it was given to, the secret handed out with it
    // (the client proves it holds it, never sends it) and the number of its last resume (a
    // resume must bring a higher one).
    struct SessionSecret
    {
        std::string device;
        std::string key;
        std::int64_t resumes = 0;
    };
    // Lets sessions outlive the process: `known` gives what a session id the core does not
    // hold needs to resume, when it is stored and unexpired; `stored` keeps a new session and
    // every resume's number, and answers whether it could (a session that could not be stored
    // is not handed out, a resume that could not be is refused). Both run outside the core's
    // locks.
    using SessionKnownFn = std::function<std::optional<SessionSecret>(const std::string& sid)>;
    using SessionStoredFn = std::function<bool(const std::string& sid, const SessionSecret&)>;
    void SetSessionRegistry(SessionKnownFn known, SessionStoredFn stored);
    // Told when a connection has ended, outside the core's locks.
    void SetConnectionClosedHook(std::function<void(ConnectionId)> hook);
    // Which player a session has proved with a token, asked with the uid a forwarded log line
    // names: that uid when the session proved it, else another it proved, else empty. Runs as
    // a command handler does.
    using SessionPlayerFn =
        std::function<std::string(const std::string& sid, std::string_view uid)>;
    void SetSessionPlayer(SessionPlayerFn player);

private:
    PrizeAwarder prizeAwarder_;
    struct Connection;
    struct Session;
    struct CachedReply;
    struct Outgoing;
    class Scope;

    struct Outbox;
    static Outbox& ThreadOutbox();
    static void DeliverQueued(Outbox& outbox);

    void HandleFrame(Connection& c, std::string_view frame);
    void HandleHandshake(Connection& c, std::string_view object, std::string_view tag,
                         std::int32_t index, const Json::Value& payload);
    // The session `sid` names when the handshake proves its holder with a resume not made
    // before; the resume's number is taken.
    std::optional<SessionSecret> ProvenSession(const std::string& sid, std::string_view deviceHash,
                                               const Json::Value& payload,
                                               const SessionKnownFn& known);
    void Dispatch(Connection& c, std::string_view id, std::int32_t index,
                  const Json::Value& payload, bool noReply, std::string fingerprint);
    // Sends a command's reply and keeps it for a request sent again.
    void Answer(Connection& c, Session& session, std::string_view id, std::int32_t index,
                bool noReply, std::string fingerprint, CommandReply reply);
    struct Handler;
    bool Register(std::string name, Handler handler);
    bool RunBuiltIn(Connection& c, Session& session, std::string_view id,
                    const Json::Value& payload, CommandReply& reply);
    void Reply(Connection& c, std::string_view id, std::int32_t index,
               const std::string& payloadJson, std::string_view error);
    void Refuse(Connection& c, std::string_view reason);
    void RefuseWithReply(Connection& c, std::string_view id, std::int32_t index,
                         std::string_view error, std::string_view reason);
    void DropConnection(Connection& c, std::string_view reason);
    void Forgotten(ConnectionId id);
    std::shared_ptr<Connection> FindConnection(ConnectionId id) const;
    using SessionMap = std::unordered_map<std::string, std::shared_ptr<Session>>;
    // The session's entry, made when missing; called with the sessions' lock held.
    std::shared_ptr<Session> SessionFor(const std::string& sid, std::int64_t nowMs);
    void DropSession(SessionMap::iterator at);
    void ExpireSessions();
    void Remember(Session& session, std::int32_t index, CachedReply reply);
    void ForgetOldestReply(Session& session);
    std::string NewSessionId();
    void Send(Connection& c, std::string frame, std::int64_t delayMs = 0);
    static bool TakeOne(std::atomic<int>& count);

    const ServerSettings settings_;

    mutable std::shared_mutex commandsMutex_;
    std::unordered_map<std::string, std::shared_ptr<const Handler>> commands_;
    std::recursive_mutex handlerMutex_;

    mutable std::shared_mutex connectionsMutex_;
    std::unordered_map<ConnectionId, std::shared_ptr<Connection>> connections_;
    ConnectionId nextConnection_ = 0;

    // Every session's replies and facts, and the budget they share.
    mutable std::mutex sessionsMutex_;
    SessionMap sessions_;
    std::size_t replyBytes_ = 0;
    std::int64_t lastExpiryMs_ = 0;
    std::uint64_t useCounter_ = 0;

    std::mutex logMutex_;
    ClientLog clientLog_;

    // Set up once, read on every request.
    mutable std::shared_mutex clockMutex_;
    std::function<std::int64_t()> clock_;
    std::mutex hooksMutex_;
    SessionKnownFn sessionKnown_;
    SessionStoredFn sessionStored_;
    std::function<void(ConnectionId)> closedHook_;
    SessionPlayerFn sessionPlayer_;

    // The operator's switches.
    std::atomic<bool> maintenance_ = false;
    mutable std::mutex upgradeMutex_;
    std::string upgrade_;
    std::atomic<bool> upgradeDemanded_ = false;
    std::atomic<bool> deviceLimit_ = false;
    std::atomic<std::int64_t> delayMs_ = 0;
    std::atomic<int> delayCount_ = 0;
    std::atomic<int> dropCount_ = 0;
    std::atomic<int> closeAfterFrames_ = 0;
    std::atomic<bool> refuse_ = false;

    std::atomic<std::uint64_t> applied_ = 0;
    std::atomic<std::uint64_t> answeredAgain_ = 0;
    std::atomic<std::uint64_t> refused_ = 0;
};

}  // namespace HoldoutServer
