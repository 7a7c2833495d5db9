#pragma once
// The one connection of the game to its game server: numbered, signed requests matched to
// their replies by index, pushed messages, the keep-alive ping, the session handshake,
// reconnection and the status signals (maintenance, forced upgrade, device limit, playing
// elsewhere, tuning changed). The transport's threads only hand frames over; everything else,
// every callback and signal included, runs in the per-frame pump on the main thread.
//
// [SECTIONS] types and signals | sending | connection state | settings | engine callbacks |
//            internals

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/LogCollector.h"
#include "foundation/ParseNode.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "services/ServerConnection.h"

namespace Kv4
{
class ClientStats;
class Json;

// One public-address query in flight (an HTTPS GET), polled once per frame.
class PublicIpRequest
{
public:
    virtual ~PublicIpRequest() = default;
    virtual bool done() = 0;
    // No answer came at all; an HTTP error status is an answer.
    virtual bool networkError() = 0;
    virtual std::string body() = 0;
};

class ServerMessenger : public Engine::Component, public LogCollector::Sender
{
public:
    // ---- [types and signals] ----
    using ReplyCallback = std::function<void(const std::string& error, const ParseNode::List& payload)>;
    using ReplyCallbackWithText = std::function<void(
        const std::string& error, const ParseNode::List& payload, const std::string& text)>;
    using PublicIpLookup = std::function<std::unique_ptr<PublicIpRequest>(const std::string& url)>;

    static constexpr std::int32_t kDefaultWaitMs = 15000;
    static constexpr std::int64_t kPingIntervalMs = 45000;
    static constexpr std::int64_t kReconnectIntervalMs = 5000;
    static constexpr std::int64_t kSlowReconnectIntervalMs = 25000;
    static constexpr std::int32_t kHandshakePriority = 100;

    struct Message
    {
        std::string id;
        std::int32_t index = 0;
        std::int32_t priority = 0;
        std::string sentMsg;  // the frame without its tag; cleared once done with
        std::optional<ParseTree> recvPayload;
        std::string recvText;
        std::optional<std::string> error;
        ReplyCallbackWithText cb;  // empty for a request that expects no reply
        std::int64_t createdTime = 0;
        std::int64_t sentTime = -1;  // -1 unsent; 0 sent before the server clock was set
        std::int32_t waitTime = kDefaultWaitMs;
        bool stalled = false;
        bool noReply = false;
        std::string hash;
    };

    struct PushMessage
    {
        std::string id;
        ParseTree payload;
    };

    // The top-level members of a reply frame, read token by token without building a tree.
    struct ReplyHeader
    {
        std::int64_t payload = 0;  // byte offset of the payload value; 0 when there is none
        std::int64_t timestamp = 0;
        std::int64_t timestampOffset = 0;
        std::string error;
        bool hasError = false;
        std::string id;
        std::int32_t index = 0;
        bool hasPayload = false;

        // False when the frame has no "payload" member (such a frame is ignored).
        bool Read(const std::string& frame);
    };

    // Each starts with a listener that does nothing; Add returns the handle Remove takes.
    ListenerList<> onConnect;
    ListenerList<> onDisconnect;
    ListenerList<bool> onMaintenance;
    ListenerList<> onUpgradeClient;
    ListenerList<const std::string&, const ParseNode::List&> onPushMessage;
    ListenerList<> onPlayingOnAnotherDevice;
    ListenerList<bool> onDeviceLimit;
    ListenerList<> onTuningDataChanged;

    ServerMessenger();
    ~ServerMessenger() override;
    ServerMessenger(const ServerMessenger&) = delete;
    ServerMessenger& operator=(const ServerMessenger&) = delete;

    // ---- [sending] ----
    // Each returns the request's number, or 0 (nothing queued) before the messenger has woken.
    // A null payload sends no "payload"; an empty callback makes a request that expects no reply.
    int Send(std::string_view id, const Json* payload, ReplyCallback cb);
    int Send(std::string_view id, const Json* payload, std::int32_t waitTime, ReplyCallback cb);
    int Send(std::string_view id, std::optional<std::string_view> payload, std::int32_t waitTime,
             ReplyCallback cb);
    int SendWithText(std::string_view id, std::optional<std::string_view> payload,
                     std::int32_t waitTime, ReplyCallbackWithText cb);
    int SendInternal(std::string_view id, std::optional<std::string_view> payload,
                     std::int32_t waitTime, ReplyCallbackWithText cb);
    void SendLogMessage(std::string_view id, const std::string& payload) override;

    std::unique_ptr<Json> GetJsonBuilder();
    void AddJsonBuilder(std::unique_ptr<Json> json);

    void SetMessagePriority(std::int32_t index, std::int32_t priority);
    // Requests sent and waiting for their reply.
    int GetPendingMessagesCount() const;
    const std::vector<std::unique_ptr<Message>>& messageQueue() const { return messageQueue_; }

    // The signature tag of a frame text: MD5 of the text and the request salt as ASCII, first
    // four bytes in hex.
    std::string GetRequestHash(std::string_view frame) const;

    // ---- [connection state] ----
    // Installs another transport; only before the messenger starts.
    void SetConnection(std::shared_ptr<ServerConnection> connection);
    ServerConnection* connection() const { return connection_.get(); }
    void SetClientStats(ClientStats* stats);
    ClientStats* clientStats() const;

    bool connected() const;
    void Disconnect();
    // The next pump disconnects.
    void ForceDisconnect() { forceDisconnect_ = true; }

    bool autoreconnect = true;
    bool maintenance() const { return maintenance_; }
    bool upgradeClient() const { return upgradeClient_; }
    bool deviceLimit() const { return deviceLimit_; }
    bool sessionReady() const { return inbox_->sessionReady.load(); }

    const std::string& sessionId() const { return sessionId_; }
    const std::string& serverVersion() const { return serverVersion_; }
    std::string serverBuild() const;
    std::string serverVersionMajorMinor() const;
    const std::string& publicIp() const { return publicIp_; }
    int connectionAttempts() const { return connectionAttempts_; }
    int timesConnected() const { return timesConnected_; }
    // Server clock (ms since 1970) when the session became ready, else the server clock now.
    std::int64_t GetSessionStartTime() const;

    static const std::string& serverAddress();
    static bool localServer();
    static const std::string& serverForPublicIp();

    void OnMaintenance(bool on);
    void OnDeviceLimit(bool on);
    void OnPlayingOnAnotherDevice();
    void OnUpgradeClient();
    void OnTuningDataChanged();

    // The public-address query; the default is an HTTPS GET with the build's CA file.
    static void SetPublicIpLookup(PublicIpLookup lookup);

    // ---- [settings] ----
    // Device-local development switches, honoured only when the build enables them.
    static bool useLocalServer();
    static void SetUseLocalServer(bool on);
    static std::string localServerAddress();
    static void SetLocalServerAddress(std::string_view address);
    static bool ignoreConnectionStall();
    static void SetIgnoreConnectionStall(bool on);
    static constexpr std::string_view kDefaultLocalServerAddress = "ws://127.0.0.1:9001";

    // One pump of the connection (the engine calls it every frame).
    void Pump();

protected:
    // ---- [engine callbacks] ----
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    // ---- [internals] ----
    // What the transport's threads may touch; shared so late events never reach a dead object.
    struct Inbox
    {
        std::mutex mutex;
        std::vector<std::string> frames;
        std::atomic<bool> hasFrames{false};
        std::atomic<bool> connectionOpened{false};
        std::atomic<bool> announceDisconnect{false};
        std::atomic<bool> sessionReady{false};
        std::atomic<bool> pendingDisconnect{false};
    };

    void ChooseServerAddress();
    void Subscribe();
    void Unsubscribe();
    void Connect();
    void OnConnect();
    void ResendAllMessages();
    void HandleFrame(const std::string& frame);
    void OnReply(const std::string& frame);
    void OnSessionReply(const std::string& error, const std::string& text);
    void ParseSession(const std::string& text, std::int32_t& maintenance, std::string& upgrade);
    void ParseErrorResponse(const std::string& error);
    void ReconnectCheck(bool open, bool closing);
    void StepPublicIpLookup();
    void StartPublicIpLookup();
    void RemoveFromQueue(const Message* message);

    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    std::shared_ptr<ServerConnection> connection_;
    ServerConnection::ListenerHandle listenerHandles_[4] = {0, 0, 0, 0};
    bool awake_ = false;
    bool started_ = false;

    std::int32_t messageIndex_ = 1;
    std::vector<std::unique_ptr<Message>> messageQueue_;
    std::vector<std::string> frames_;  // pump-side copy of the inbox
    std::vector<PushMessage> pushQueue_;
    std::vector<std::unique_ptr<Json>> jsonBuilders_;
    std::vector<std::unique_ptr<Message>> deliverList_;
    std::vector<Message*> sendList_;
    Engine::Handle<ClientStats> clientStats_;
    std::string requestSalt_;

    bool maintenance_ = false;
    bool upgradeClient_ = false;
    bool deviceLimit_ = false;
    bool forceDisconnect_ = false;
    bool pendingMaintenance_ = false;
    std::int64_t lastTickTime_ = 0;
    std::int64_t lastPingTime_ = 0;
    std::int64_t lastPingStartTime_ = 0;

    std::string sessionId_;
    // The secret the server gave with the session, which a resume proves and never sends, and
    // the number of the last resume (each resume takes a higher one).
    std::string sessionKey_;
    std::int64_t sessionResumes_ = 0;
    std::string serverVersion_ = "0.0.0";
    std::string publicIp_;
    std::int64_t sessionStartTime_ = 0;
    int timesConnected_ = 0;
    int connectionAttempts_ = 0;
    std::int64_t lastReconnectTime_ = 0;
    bool ignoreStall_ = false;

    enum class LookupState : std::uint8_t
    {
        Idle,
        Requesting,
        Waiting,
    };
    LookupState lookupState_ = LookupState::Idle;
    std::unique_ptr<PublicIpRequest> lookup_;
    std::int64_t lookupRetryAt_ = 0;
};

}  // namespace Kv4
