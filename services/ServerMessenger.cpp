/*
 * Queues requests for the game server, signs them, and matches the answers that come back over one
 * connection. Connection events may arrive on other threads, so the listeners only write to a
 * shared inbox, and Pump, run from Update, does the rest on the main thread. Each new connection
 * begins with a handshake, and other requests wait in the queue until its reply makes the session
 * ready; unanswered ones are sent again after a reconnect. Awake has to run before anything can be
 * queued, and Start opens the connection. Maintenance, device limit and upgrade states decide
 * whether and how fast it reconnects, and a small state machine looks up the public address when
 * the server did not supply one.
 */
#include "services/ServerMessenger.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "data/BuildVersion.h"
#include "foundation/ClientStats.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/Parse.h"
#include "foundation/TimeHelper.h"
#include "platform/json/Json.h"
#include "platform/net/HttpGet.h"
#include "platform/prefs/Prefs.h"
#include "services/DeviceHelper.h"
#include "services/RequestTag.h"
#include "services/WebSocketConnection.h"

namespace Kv4
{
namespace
{
constexpr std::string_view kSessionId = "kv4session";
constexpr std::string_view kLogId = "kv4log";
// Upper bounds for the walk over a reply's top-level members, so a malformed frame ends the loop
// in ReplyHeader::Read instead of holding up the main thread.
constexpr int kMaxHeaderMembers = 10000;
constexpr std::int64_t kMaxHeaderBytes = 1048576;
constexpr std::int64_t kLookupRetryMs = 5000;
constexpr std::size_t kMaxSessionReplyBytes = 64 * 1024;
constexpr std::string_view kEngineKey = "holdoutEngine";
constexpr std::string_view kEngineVersion = "1.0.0";

// One choice for the whole process, filled by ChooseServerAddress and read through the static
// accessors.
struct AddressChoice
{
    std::string serverAddress;
    bool localServer = false;
    // Stays on the configured server even when serverAddress is switched to a local one.
    std::string serverForPublicIp;
};

// A function-local static is built on first use, so the static accessors work before any messenger
// exists and do not depend on initialization order.
AddressChoice& Addresses()
{
    static AddressChoice choice;
    return choice;
}

// Empty unless SetPublicIpLookup was called; StepPublicIpLookup then falls back to the HTTPS
// request.
ServerMessenger::PublicIpLookup& LookupFactory()
{
    static ServerMessenger::PublicIpLookup lookup;
    return lookup;
}

std::string PrefKey(std::string_view key) { return BuildVersion::GetStreamUniqueKey(key); }


const char* TrueFalse(bool v) { return v ? "True" : "False"; }

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part, so the
// result is never empty. The views point into the argument and must not outlive it.
std::vector<std::string_view> SplitDots(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true)
    {
        const auto pos = text.find('.', start);
        parts.push_back(text.substr(start, pos == std::string_view::npos ? pos : pos - start));
        if (pos == std::string_view::npos)
        {
            return parts;
        }
        start = pos + 1;
    }
}

// The payload of a frame is the child list of the tree's first node.
ParseTree PayloadAt(const std::string& frame, std::int64_t offset)
{
    const ParseTree tree = Parse::Tree(frame, offset);
    if (!tree.empty() && tree.front().IsList())
    {
        return tree.Part(tree.front().Children());
    }
    return {};
}

// The default lookup: polled through done() from StepPublicIpLookup, so the main loop never waits
// for it.
class HttpsPublicIpRequest final : public PublicIpRequest
{
public:
    explicit HttpsPublicIpRequest(const std::string& url)
        : get_(url, {{"kv4-request", "get-ip"}}, Options())
    {
    }
    bool done() override { return get_.done(); }
    bool networkError() override { return get_.networkError(); }
    std::string body() override { return get_.body(); }

private:
    // Static because it runs in the initializer of get_, before the object is complete.
    static Net::HttpGetOptions Options()
    {
        Net::HttpGetOptions o;
        o.caFile = BuildVersion::caFile();
        o.maxBodyBytes = 1024;
        return o;
    }
    Net::HttpGet get_;
};

// Localhost is matched together with the ':' or '/' that ends the host name, so a longer name that
// merely begins with it does not pass; the bare form without port or path is compared whole at the
// end.
bool IsLoopbackWs(std::string_view address)
{
    for (std::string_view prefix : {"ws://127.", "ws://localhost:", "ws://localhost/", "ws://[::1]"})
    {
        if (address.substr(0, prefix.size()) == prefix)
        {
            return true;
        }
    }
    return address == "ws://localhost";
}
}  // namespace

// =============================================================================================
// [sending]

ServerMessenger::ServerMessenger() = default;

// Covers a messenger destroyed without OnDestroy; after OnDestroy the handles are already 0 and
// this does nothing.
ServerMessenger::~ServerMessenger() { Unsubscribe(); }

int ServerMessenger::Send(std::string_view id, const Json* payload, ReplyCallback cb)
{
    return Send(id, payload, kDefaultWaitMs, std::move(cb));
}

int ServerMessenger::Send(std::string_view id, const Json* payload, std::int32_t waitTime,
                          ReplyCallback cb)
{
    std::optional<std::string_view> text;
    if (payload != nullptr)
    {
        text = std::string_view(payload->ToString());
    }
    return Send(id, text, waitTime, std::move(cb));
}

int ServerMessenger::Send(std::string_view id, std::optional<std::string_view> payload,
                          std::int32_t waitTime, ReplyCallback cb)
{
    ReplyCallbackWithText wrapped;
    // An empty callback must stay empty: SendInternal takes an empty one to mean that no answer is
    // wanted, and a wrapper around nothing would make the request wait for a reply.
    if (cb)
    {
        wrapped = [cb = std::move(cb)](const std::string& error, const ParseNode::List& nodes,
                                       const std::string&) { cb(error, nodes); };
    }
    return SendInternal(id, payload, waitTime, std::move(wrapped));
}

int ServerMessenger::SendWithText(std::string_view id, std::optional<std::string_view> payload,
                                  std::int32_t waitTime, ReplyCallbackWithText cb)
{
    return SendInternal(id, payload, waitTime, std::move(cb));
}

// Passes no callback, so the frame is marked "noreply" and leaves the queue as soon as it is sent.
void ServerMessenger::SendLogMessage(std::string_view id, const std::string& payload)
{
    SendInternal(id, std::string_view(payload), kDefaultWaitMs, nullptr);
}

// The common end of every send path. It builds the complete frame and its signature now but only
// queues it; Pump does the transmitting. The returned index is what the server's reply carries
// back, and what SetMessagePriority takes.
int ServerMessenger::SendInternal(std::string_view id, std::optional<std::string_view> payload,
                                  std::int32_t waitTime, ReplyCallbackWithText cb)
{
    // The signing salt is read in Awake, so a frame built earlier would carry a wrong tag. Such a
    // request is dropped, and its callback is never called.
    if (!awake_)
    {
        return 0;
    }
    auto message = std::make_unique<Message>();
    message->id = std::string(id);
    message->index = messageIndex_++;
    message->createdTime = lastTickTime_;
    message->waitTime = waitTime;
    message->noReply = !cb;
    message->cb = std::move(cb);

    std::unique_ptr<Json> json = GetJsonBuilder();
    json->BeginObject().Name("id").Value(id).Name("index").Value(
        static_cast<std::int64_t>(message->index));
    if (message->noReply)
    {
        json->Name("noreply").Value(true);
    }
    if (payload)
    {
        // Inserted as it stands, without escaping, so the payload must already be valid JSON or
        // the whole frame is broken.
        json->Name("payload").Verbatim(*payload);
    }
    // Statistics ride along only on requests queued while a session is ready; the handshake goes
    // out without them.
    if (ClientStats* stats = clientStats_.get(); stats != nullptr && sessionReady())
    {
        stats->InjectStats(*json);
    }
    json->EndObject();
    // The text is final here. The tag is computed over exactly these bytes, so any later change to
    // sentMsg would invalidate it.
    message->sentMsg = json->ToString();
    AddJsonBuilder(std::move(json));
    // Every frame is signed, those that expect no answer too: the server applies no unsigned
    // command.
    message->hash = GetRequestHash(message->sentMsg);
    // Copied out first, because the message pointer is empty once it has been moved into the
    // queue.
    const int index = message->index;
    messageQueue_.push_back(std::move(message));
    return index;
}

// Takes a used builder from the pool, or makes one. The caller owns it until it hands it back
// through AddJsonBuilder; nested use is fine, as OnConnect holds one while SendInternal takes
// another.
std::unique_ptr<Json> ServerMessenger::GetJsonBuilder()
{
    if (jsonBuilders_.empty())
    {
        return std::make_unique<Json>();
    }
    std::unique_ptr<Json> json = std::move(jsonBuilders_.back());
    jsonBuilders_.pop_back();
    return json;
}

void ServerMessenger::AddJsonBuilder(std::unique_ptr<Json> json)
{
    if (json)
    {
        // Cleared on return, so a pooled builder always starts empty. Text that still refers to
        // the builder must be finished with before this call.
        json->Clear();
        jsonBuilders_.push_back(std::move(json));
    }
}

std::string ServerMessenger::GetRequestHash(std::string_view frame) const
{
    return RequestTag(frame, requestSalt_);
}

// The queue is kept in order of falling priority by moving the one message. It lands ahead of
// others with the same priority: in a queue of 5, 3, 3, 0, raising the last to 3 puts it directly
// behind the 5. An unknown index is ignored, as the request may already have been answered.
void ServerMessenger::SetMessagePriority(std::int32_t index, std::int32_t priority)
{
    const auto it = std::find_if(messageQueue_.begin(), messageQueue_.end(),
                                 [&](const auto& m) { return m->index == index; });
    if (it == messageQueue_.end())
    {
        return;
    }
    std::unique_ptr<Message> message = std::move(*it);
    messageQueue_.erase(it);
    message->priority = priority;
    const auto at = std::find_if(messageQueue_.begin(), messageQueue_.end(),
                                 [&](const auto& m) { return m->priority <= priority; });
    messageQueue_.insert(at, std::move(message));
}

// Counts the requests that were sent and still wait in the queue; a sentTime of -1 marks one not
// yet sent on this connection. Pump uses the count to let answers arrive before a planned
// disconnect.
int ServerMessenger::GetPendingMessagesCount() const
{
    return static_cast<int>(std::count_if(messageQueue_.begin(), messageQueue_.end(),
                                          [](const auto& m) { return m->sentTime >= 0; }));
}

void ServerMessenger::RemoveFromQueue(const Message* message)
{
    const auto it = std::find_if(messageQueue_.begin(), messageQueue_.end(),
                                 [&](const auto& m) { return m.get() == message; });
    if (it != messageQueue_.end())
    {
        messageQueue_.erase(it);
    }
}

// =============================================================================================
// [connection state]

void ServerMessenger::SetConnection(std::shared_ptr<ServerConnection> connection)
{
    if (started_)
    {
        Debug::LogError("ServerMessenger: SetConnection after start is ignored");
        return;
    }
    // The stored handles belong to the old connection, so they must be removed from it before the
    // pointer is replaced.
    Unsubscribe();
    connection_ = std::move(connection);
}

void ServerMessenger::SetClientStats(ClientStats* stats) { clientStats_ = stats; }

ClientStats* ServerMessenger::clientStats() const { return clientStats_.get(); }

// An open socket is not enough: the handshake must also have been accepted.
bool ServerMessenger::connected() const
{
    return connection_ && connection_->IsOpen() && sessionReady();
}

// Does nothing on a connection that is already closing or closed, so the many callers need not
// check. The inbox is updated only when the close event arrives, not here.
void ServerMessenger::Disconnect()
{
    if (connection_ && (connection_->IsOpen() || connection_->IsConnecting()) &&
        !connection_->IsClosing() && !connection_->IsClosed())
    {
        connection_->Close();
    }
}

// The third dotted part: "1.4.207" gives "207", and a version with fewer than three parts gives an
// empty string.
std::string ServerMessenger::serverBuild() const
{
    const auto parts = SplitDots(serverVersion_);
    return parts.size() >= 3 ? std::string(parts[2]) : std::string();
}

std::string ServerMessenger::serverVersionMajorMinor() const
{
    return BuildVersion::MajorMinorVersion(serverVersion_);
}

std::int64_t ServerMessenger::GetSessionStartTime() const
{
    // Without a session the current time is returned, so a caller that measures the session's
    // length gets about zero.
    return sessionReady() ? sessionStartTime_ : TimeHelper::now();
}

const std::string& ServerMessenger::serverAddress() { return Addresses().serverAddress; }
bool ServerMessenger::localServer() { return Addresses().localServer; }
const std::string& ServerMessenger::serverForPublicIp() { return Addresses().serverForPublicIp; }

void ServerMessenger::SetPublicIpLookup(PublicIpLookup lookup) { LookupFactory() = std::move(lookup); }

// The configured server is set first, so each early return below leaves a complete, usable choice
// behind. The local address replaces it only after the preference, the developer switches and the
// address itself have all been checked.
void ServerMessenger::ChooseServerAddress()
{
    AddressChoice& a = Addresses();
    a.serverForPublicIp = "https://" + BuildVersion::ServerAddress();
    a.serverAddress = "wss://" + BuildVersion::ServerAddress();
    a.localServer = false;
    if (!useLocalServer())
    {
        return;
    }
    if (!BuildVersion::developerSwitches())
    {
        Debug::Info("ServerMessenger: local server switch ignored (developer switches are off)");
        return;
    }
    std::string local = localServerAddress();
    const bool secure = local.rfind("wss://", 0) == 0;
    const bool plain = local.rfind("ws://", 0) == 0;
    // A plain address the user never stored must be this device's own: the token never goes
    // in the clear to a host nobody chose.
    const bool stored = Prefs::HasKey(PrefKey("shared:localserveraddress"));
    if (!secure && !(plain && (stored || IsLoopbackWs(local))))
    {
        Debug::LogError("ServerMessenger: local server address is not a ws:// or wss:// address");
        return;
    }
    a.serverAddress = std::move(local);
    a.localServer = true;
}

// Handle 0 means not subscribed, since ListenerList hands out handles from 1; a second call
// therefore adds no duplicate listeners.
void ServerMessenger::Subscribe()
{
    if (!connection_ || listenerHandles_[0] != 0)
    {
        return;
    }
    // The listeners hold the inbox and never this object. ListenerList::Raise works on a snapshot,
    // so a listener can still run on another thread just after it was removed, or after the
    // messenger is gone, and must then find its data alive.
    std::shared_ptr<Inbox> inbox = inbox_;
    listenerHandles_[0] = connection_->AddOnMessage(
        [inbox](const std::string& text)
        {
            std::lock_guard lock(inbox->mutex);
            inbox->frames.push_back(text);
            // Set under the lock, after the frame is stored; Pump reads the flag without the lock,
            // so an idle tick costs no mutex.
            inbox->hasFrames.store(true, std::memory_order_release);
        });
    listenerHandles_[1] = connection_->AddOnError([](const std::string&) {});
    listenerHandles_[2] = connection_->AddOnOpen([inbox] { inbox->connectionOpened.store(true); });
    // Ends the session at once, on whatever thread the event comes, so that connected() turns
    // false without waiting for Pump. Raising onDisconnect is left to Pump, which runs on the main
    // thread.
    listenerHandles_[3] = connection_->AddOnClose(
        [inbox]
        {
            inbox->sessionReady.store(false);
            inbox->pendingDisconnect.store(false);
            inbox->connectionOpened.store(false);
            inbox->announceDisconnect.store(true);
        });
}

void ServerMessenger::Unsubscribe()
{
    if (!connection_ || listenerHandles_[0] == 0)
    {
        return;
    }
    connection_->RemoveOnMessage(listenerHandles_[0]);
    connection_->RemoveOnError(listenerHandles_[1]);
    connection_->RemoveOnOpen(listenerHandles_[2]);
    connection_->RemoveOnClose(listenerHandles_[3]);
    for (auto& h : listenerHandles_)
    {
        h = 0;
    }
}

// Attempts are counted only when one is really made: without a reachable network, neither the
// counter nor the connection is touched.
void ServerMessenger::Connect()
{
    if (connection_ && DeviceHelper::IsInternetReachable() &&
        (connection_->IsClosed() || connection_->IsConnecting()))
    {
        ++connectionAttempts_;
        connection_->Connect();
    }
}

// =============================================================================================
// [settings]

bool ServerMessenger::useLocalServer()
{
    // Only a stored 1 counts as on. A change takes effect when ChooseServerAddress next runs,
    // which Awake does.
    return Prefs::GetInt(PrefKey("shared:uselocalserver"), 0) == 1;
}

void ServerMessenger::SetUseLocalServer(bool on)
{
    Prefs::SetInt(PrefKey("shared:uselocalserver"), on ? 1 : 0);
}

std::string ServerMessenger::localServerAddress()
{
    return Prefs::GetString(PrefKey("shared:localserveraddress"), kDefaultLocalServerAddress);
}

void ServerMessenger::SetLocalServerAddress(std::string_view address)
{
    Prefs::SetString(PrefKey("shared:localserveraddress"), address);
}

bool ServerMessenger::ignoreConnectionStall()
{
    return Prefs::GetInt(PrefKey("shared:ignoreconnectionstall"), 0) == 1;
}

void ServerMessenger::SetIgnoreConnectionStall(bool on)
{
    Prefs::SetInt(PrefKey("shared:ignoreconnectionstall"), on ? 1 : 0);
}

// =============================================================================================
// [engine callbacks]

void ServerMessenger::Awake()
{
    messageQueue_.reserve(8);
    pushQueue_.reserve(8);
    sessionId_.clear();
    sessionKey_.clear();
    sessionResumes_ = 0;
    serverVersion_ = "0.0.0";
    requestSalt_ = BuildVersion::requestHashSalt();
    // Read once here, so a later SetIgnoreConnectionStall does not affect a running messenger.
    ignoreStall_ = BuildVersion::developerSwitches() && ignoreConnectionStall();
    ChooseServerAddress();
    // Set last: from here on SendInternal accepts requests, and it needs the salt read above.
    awake_ = true;
}

// A connection given through SetConnection before this point is kept. Listeners are attached
// before Connect, so an open event raised straight away is not lost.
void ServerMessenger::Start()
{
    started_ = true;
    if (!connection_)
    {
        connection_ = std::make_shared<WebSocketConnection>(serverAddress(), true,
                                                            BuildVersion::caFile());
    }
    Subscribe();
    Connect();
}

void ServerMessenger::Update()
{
    Pump();
    StepPublicIpLookup();
}

void ServerMessenger::OnDestroy()
{
    // Listeners go first, so the close below does not reach the inbox and no disconnect is
    // announced for an object being torn down.
    Unsubscribe();
    if (connection_ && !connection_->IsClosing() && !connection_->IsClosed())
    {
        connection_->Close();
    }
}

// =============================================================================================
// [internals]

void ServerMessenger::Pump()
{
    if (!connection_)
    {
        return;
    }
    Inbox& inbox = *inbox_;
    if (forceDisconnect_)
    {
        forceDisconnect_ = false;
        Disconnect();
    }
    // Comes before the frames and the disconnect announcement. OnConnect clears
    // announceDisconnect, so a close followed by a reopening between two ticks is treated as a new
    // connection, without onDisconnect.
    if (inbox.connectionOpened.load() && !connection_->IsClosing())
    {
        inbox.connectionOpened.store(false);
        OnConnect();
    }
    if (inbox.hasFrames.load(std::memory_order_acquire))
    {
        {
            // The lock covers only the swap. Handling the frames outside it lets the connection's
            // thread go on storing new ones, and swapping keeps the capacity of both vectors.
            std::lock_guard lock(inbox.mutex);
            frames_.swap(inbox.frames);
            inbox.hasFrames.store(false, std::memory_order_relaxed);
        }
        for (const std::string& frame : frames_)
        {
            HandleFrame(frame);
        }
        frames_.clear();
    }
    if (inbox.announceDisconnect.exchange(false))
    {
        inbox.pendingDisconnect.store(false);
        onDisconnect.Raise();
    }
    // Raised in the tick the signal arrives, while the connection may still be open and waiting
    // for answers to requests already sent.
    if (pendingMaintenance_ && !maintenance_)
    {
        OnMaintenance(true);
    }
    // The planned disconnect waits until no sent request is open. New ones are held back further
    // down, so the count can only fall.
    if (inbox.pendingDisconnect.load() && GetPendingMessagesCount() == 0)
    {
        Disconnect();
    }
    bool open = connection_->IsOpen();
    // Only the head of the queue is examined. A request marked as stalled in one tick closes the
    // connection in a later one, and ReconnectCheck then opens a new one.
    if (open && !messageQueue_.empty() && messageQueue_.front()->stalled)
    {
        Disconnect();
        open = false;
    }
    const bool closing = connection_->IsClosing();
    lastTickTime_ = TimeHelper::now();
    ReconnectCheck(open, closing);

    const bool idle = !open || closing;
    // The time is advanced even while idle, so a ping that falls due during an outage is skipped
    // and not made up for.
    if (lastTickTime_ - lastPingTime_ > kPingIntervalMs)
    {
        lastPingTime_ = lastTickTime_;
        if (!idle)
        {
            connection_->Send("kv4ping");
            lastPingStartTime_ = lastTickTime_;
        }
    }
    if (!pushQueue_.empty())
    {
        // Swapped out first, so the list being walked cannot change under the listeners. Pushes
        // are raised before the replies below, even when a reply's frame came in earlier.
        std::vector<PushMessage> pushes;
        pushes.swap(pushQueue_);
        for (const PushMessage& push : pushes)
        {
            onPushMessage.Raise(push.id, push.payload);
        }
    }
    if (messageQueue_.empty())
    {
        return;
    }

    const bool pendingDisconnect = inbox.pendingDisconnect.load();
    sendList_.clear();
    for (auto& m : messageQueue_)
    {
        // A request sent at 1000 with a wait of 10000 stalls at the first tick after 11000.
        // Answered requests that are overdue may be marked too, but they still leave the queue
        // below.
        if (!m->stalled && m->sentTime > 0 && m->sentTime + m->waitTime < lastTickTime_ &&
            !ignoreStall_)
        {
            m->stalled = true;
        }
        // Raw pointers stay valid when the queue is reordered or grows, since the messages are
        // held by unique_ptr. Requests queued by the callbacks below are not in this list and go
        // out in the next tick at the earliest.
        if (!m->recvPayload && open && m->sentTime == -1 && !pendingDisconnect)
        {
            sendList_.push_back(m.get());
        }
    }
    // Answered requests leave the queue before their callbacks run, so a callback may queue
    // new requests freely.
    for (auto it = messageQueue_.begin(); it != messageQueue_.end();)
    {
        if ((*it)->recvPayload)
        {
            deliverList_.push_back(std::move(*it));
            it = messageQueue_.erase(it);
        }
        else
        {
            ++it;
        }
    }
    if (!deliverList_.empty())
    {
        std::vector<std::unique_ptr<Message>> delivering;
        delivering.swap(deliverList_);
        for (auto& m : delivering)
        {
            const std::string error = m->error.value_or(std::string());
            // Errors on the log channel are not logged in turn; the callback, if there is one,
            // still receives them.
            if (m->id != kLogId && !error.empty())
            {
                Debug::LogErrorf("error for message {0} - {1}", m->id, error);
                ParseErrorResponse(error);
            }
            if (m->cb)
            {
                m->cb(error, *m->recvPayload, m->recvText);
            }
            m->sentMsg.clear();
        }
    }
    if (idle || sendList_.empty())
    {
        return;
    }
    // Read after the callbacks: if one of them was the accepted handshake, the requests collected
    // above go out in this same tick.
    const bool ready = sessionReady();
    for (Message* m : sendList_)
    {
        // Stops instead of skipping. OnConnect puts the handshake at the head, so whatever follows
        // it has to wait for the session anyway.
        if (m->id != kSessionId && !ready)
        {
            break;
        }
        if (!m->sentMsg.empty())
        {
            if (m->hash.empty())
            {
                connection_->Send(m->sentMsg);
            }
            else
            {
                // The tag follows the JSON text directly, with no separator.
                connection_->Send(m->sentMsg + m->hash);
            }
            m->sentTime = lastTickTime_;
        }
        if (m->noReply)
        {
            m->sentMsg.clear();
            // Destroys the message, so m must not be used after this; no reply will come that
            // would remove it otherwise.
            RemoveFromQueue(m);
        }
    }
    sendList_.clear();
}

void ServerMessenger::HandleFrame(const std::string& frame)
{
    // Control words are whole frames without JSON and must be recognized before OnReply, which
    // would find no payload in them and drop them.
    if (frame == "kv4pong")
    {
        // 0 means that no ping is under way, so a stray or repeated answer records no latency.
        if (lastPingStartTime_ != 0)
        {
            if (ClientStats* stats = clientStats_.get())
            {
                stats->RecordStat(ClientStats::Stat::Latency,
                                  static_cast<float>(TimeHelper::now() - lastPingStartTime_));
            }
            lastPingStartTime_ = 0;
        }
        return;
    }
    if (frame == "maintenance")
    {
        Inbox& inbox = *inbox_;
        // Only the first signal has an effect; repeats during maintenance, or while a disconnect
        // is already planned, are merely logged.
        if (!maintenance_ && !inbox.pendingDisconnect.load())
        {
            inbox.pendingDisconnect.store(true);
            pendingMaintenance_ = true;
        }
        Debug::Infof(
            "maintenance signal received: maintenance={0}, pendingMaintenance={1}, "
            "pendingDisconnect={2}",
            TrueFalse(maintenance_), TrueFalse(pendingMaintenance_),
            TrueFalse(inbox.pendingDisconnect.load()));
        return;
    }
    if (frame == "tuning")
    {
        OnTuningDataChanged();
        return;
    }
    OnReply(frame);
}

// Walks the top-level members once and notes where the payload starts instead of building it, so a
// frame nobody waits for costs little. The result says whether a payload member was found: a frame
// cut off after it still counts, while an error reply without one is dropped by OnReply.
bool ServerMessenger::ReplyHeader::Read(const std::string& frame)
{
    *this = ReplyHeader{};
    Parse::Text(frame,
                [this](char* str, ParsePos& end)
                {
                    const ParsePos start = end;
                    ParseValue pv;
                    if (Parse::Token(pv, str, end) != ParseToken::Brace)
                    {
                        return;
                    }
                    // Accepts a number in integer, decimal or text form: 7, 7.9 and "7" all give
                    // 7, and any other token gives 0.
                    auto integer = [&](ParseToken t) -> std::int64_t
                    {
                        if (t == ParseToken::Int)
                        {
                            return pv.i;
                        }
                        if (t == ParseToken::Float)
                        {
                            // The limit lies just below 2^63, about 9.22e18; converting a larger
                            // or non-finite double to int64 would be undefined behaviour.
                            return std::isfinite(pv.f) && std::fabs(pv.f) < 9.2e18
                                       ? static_cast<std::int64_t>(pv.f)
                                       : 0;
                        }
                        if (IsTextToken(t))
                        {
                            const std::string_view text = pv.Text(t);
                            return text.empty() ? 0 : ParseValue::ParseLong(text);
                        }
                        return 0;
                    };
                    for (int members = 0;; ++members)
                    {
                        if (members >= kMaxHeaderMembers)
                        {
                            Debug::LogErrorf("OnParse: too many loops: {0}", members + 1);
                            return;
                        }
                        // Checked before each member, not inside the value. A payload that runs
                        // past the limit is still used, but members after it are not read.
                        const std::int64_t offset = end - start;
                        if (offset <= 0 || offset >= kMaxHeaderBytes)
                        {
                            Debug::LogErrorf("OnParse: out of bounds: {0}", offset);
                            return;
                        }
                        ParseToken t = Parse::Token(pv, str, end);
                        if (t == ParseToken::Comma)
                        {
                            t = Parse::Token(pv, str, end);
                        }
                        if (t != ParseToken::Let)
                        {
                            return;
                        }
                        const std::string name(pv.Text(t));
                        // Taken before the value's token is read, since PayloadAt must begin
                        // parsing at the value itself.
                        const std::int64_t valueOffset = end - start;
                        t = Parse::Token(pv, str, end);
                        if (name == "id")
                        {
                            id = pv.ToString(t, {});
                        }
                        else if (name == "error")
                        {
                            error = pv.ToString(t, {});
                            hasError = true;
                        }
                        else if (name == "index")
                        {
                            index = static_cast<std::int32_t>(integer(t));
                        }
                        else if (name == "ts")
                        {
                            timestamp = integer(t);
                        }
                        else if (name == "tsoff")
                        {
                            timestampOffset = integer(t);
                        }
                        else if (name == "payload")
                        {
                            payload = valueOffset;
                            hasPayload = true;
                        }
                        // Steps over the rest of a nested object or list, so the next turn starts
                        // at the following top-level member.
                        Parse::SkipToken(t, str, end);
                        if (t == ParseToken::Stop)
                        {
                            return;
                        }
                    }
                });
    return hasPayload;
}

// Sorts a parsed frame into push or reply. Nothing is called back from here: both are stored, and
// Pump delivers them later in the same tick.
void ServerMessenger::OnReply(const std::string& frame)
{
    ReplyHeader header;
    if (!header.Read(frame))
    {
        return;
    }
    // Done before matching, so pushes and replies to unknown requests set the clock as well.
    if (header.timestamp > 0)
    {
        TimeHelper::SetServerTime(header.timestamp, header.timestampOffset);
    }
    // Pushes belong to no request and are told apart by a negative index together with an id.
    if (header.index < 0 && !header.id.empty())
    {
        pushQueue_.push_back({header.id, PayloadAt(frame, header.payload)});
        return;
    }
    const auto it = std::find_if(messageQueue_.begin(), messageQueue_.end(),
                                 [&](const auto& m) { return m->index == header.index; });
    if (it == messageQueue_.end())
    {
        // A late handshake reply is expected, because OnConnect removes older handshakes from the
        // queue; any other unmatched reply is logged.
        if (header.id != kSessionId)
        {
            Debug::LogErrorf("message not found {0}:{1}", header.id, header.index);
        }
        return;
    }
    Message& m = **it;
    m.recvPayload = PayloadAt(frame, header.payload);
    // The whole frame is kept, because the handshake callback parses it again from the text.
    m.recvText = frame;
    if (header.hasError)
    {
        m.error = header.error;
    }
    else
    {
        m.error.reset();
    }
}

// Runs before the request's own callback, so that callback already sees the connection closing and
// the upgrade state set.
void ServerMessenger::ParseErrorResponse(const std::string& error)
{
    if (error == "ERR_DOWNGRADE_NEEDED")
    {
        // Disconnecting alone would lead to a reconnect; upgradeClient_, set by the next call, is
        // what keeps ReconnectCheck from opening a new connection.
        Disconnect();
        OnUpgradeClient();
    }
}

void ServerMessenger::OnMaintenance(bool on)
{
    Debug::Infof("maintenance event triggered: on={0}", TrueFalse(on));
    maintenance_ = on;
    pendingMaintenance_ = false;
    onMaintenance.Raise(on);
}

// Repeating the on state disconnects again but raises the event only on a change. While it is on,
// ReconnectCheck uses the slow interval.
void ServerMessenger::OnDeviceLimit(bool on)
{
    if (on)
    {
        Disconnect();
    }
    if (deviceLimit_ != on)
    {
        deviceLimit_ = on;
        onDeviceLimit.Raise(on);
    }
}

void ServerMessenger::OnPlayingOnAnotherDevice()
{
    // Suppressed while the device limit is on, so the player is not given both notices.
    if (!deviceLimit_)
    {
        onPlayingOnAnotherDevice.Raise();
    }
}

void ServerMessenger::OnUpgradeClient()
{
    upgradeClient_ = true;
    onUpgradeClient.Raise();
}

void ServerMessenger::OnTuningDataChanged() { onTuningDataChanged.Raise(); }

// ---- handshake and reconnection ----

void ServerMessenger::OnConnect()
{
    connectionAttempts_ = 0;
    // Leftovers of the previous connection: a pending disconnect kept here would hold back the
    // handshake and close the new connection.
    inbox_->announceDisconnect.store(false);
    inbox_->pendingDisconnect.store(false);

    std::unique_ptr<Json> json = GetJsonBuilder();
    const Device::ScreenFacts screen = DeviceHelper::GetScreen();
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char devtime[64] = {0};
    std::strftime(devtime, sizeof devtime, "%Y-%m-%d %H:%M:%S", &local);

    // The engine's offset is in seconds and is sent in hours, with fractions for zones off the
    // full hour: 19800 becomes 5.5.
    json->BeginObject()
        .Name("sid").Value(sessionId_)
        .Name("gid").Value(BuildVersion::gameId())
        .Name("build").Value(BuildVersion::version())
        .Name(kEngineKey).Value(kEngineVersion)
        .Name("ver").Value(BuildVersion::gameVersion())
        .Name("env").Value(BuildVersion::environment())
        .Name("stream").Value(BuildVersion::stream())
        .Name("os").Value(DeviceHelper::GetOperatingSystem())
        .Name("platform").Value(DeviceHelper::GetPlatformName())
        .Name("devmodel").Value(DeviceHelper::GetDeviceModel())
        .Name("devname").Value(DeviceHelper::GetDeviceName())
        .Name("devid").Value(DeviceHelper::GetDeviceId())
        .Name("devhash").Value(DeviceHelper::GetDeviceHash(""))
        .Name("adid").Value(DeviceHelper::GetDeviceAdId())
        .Name("lang").Value(DeviceHelper::GetSystemLanguage())
        .Name("tmz").Value(static_cast<double>(local.tm_gmtoff) / 3600.0)
        .Name("devtime").Value(std::string_view(devtime))
        .Name("ram").Value(static_cast<std::int64_t>(DeviceHelper::GetSystemMemoryMB()))
        .Name("screen").BeginObject()
            .Name("w").Value(static_cast<std::int64_t>(screen.width))
            .Name("h").Value(static_cast<std::int64_t>(screen.height))
            .Name("dpi").Value(static_cast<double>(screen.dpi))
        .EndObject()
        .Name("wifi").Value(static_cast<std::int64_t>(DeviceHelper::IsOnCarrierData() ? 0 : 1));
    if (!publicIp_.empty())
    {
        json->Name("ip").Value(publicIp_);
    }
    // Counts accepted sessions plus this one, so the first handshake sends 1, and a handshake that
    // was refused is followed by one with the same number.
    json->Name("connectcnt").Value(static_cast<std::int64_t>(timesConnected_ + 1))
        .Name("android").Value(static_cast<std::int64_t>(1));
    // Skipped on the first connection and for a session that came without a secret. The number is
    // raised before use, so the first resume sends 1; ParseSession sets it back to 0 with each new
    // session or secret.
    if (!sessionId_.empty() && !sessionKey_.empty())
    {
        // Only the session's holder can resume it: the id and the device hash are no secret.
        ++sessionResumes_;
        json->Name("rn").Value(sessionResumes_)
            .Name("sproof").Value(SessionProof(sessionKey_, sessionId_, sessionResumes_));
    }
    json->EndObject();

    const int index = SendInternal(kSessionId, std::string_view(json->ToString()), kDefaultWaitMs,
                                   [this](const std::string& error, const ParseNode::List&,
                                          const std::string& text) { OnSessionReply(error, text); });
    // A handshake left over from a lost connection carries outdated data and must not be sent
    // again beside the new one.
    std::erase_if(messageQueue_,
                  [&](const std::unique_ptr<Message>& m)
                  { return m->id == kSessionId && m->index != index; });
    SetMessagePriority(index, kHandshakePriority);
    if (!messageQueue_.empty() && messageQueue_.front()->index != index)
    {
        // Keep the handshake first whatever priorities other requests were given.
        auto it = std::find_if(messageQueue_.begin(), messageQueue_.end(),
                               [&](const auto& m) { return m->index == index; });
        // Moves the one element to the front and shifts those before it back by one, so their
        // order is kept.
        std::rotate(messageQueue_.begin(), it, it + 1);
    }
    ResendAllMessages();
    // Returned only now, because AddJsonBuilder clears it and its text was needed as the payload
    // above.
    AddJsonBuilder(std::move(json));
}

// Makes everything unanswered due again on the new connection with the same index and text, so a
// request whose answer was lost reaches the server a second time. Clearing the stall mark keeps
// Pump from closing the new connection at once.
void ServerMessenger::ResendAllMessages()
{
    for (auto& m : messageQueue_)
    {
        m->sentTime = -1;
        m->stalled = false;
    }
}

void ServerMessenger::ParseSession(const std::string& text, std::int32_t& maintenance,
                                   std::string& upgrade)
{
    // Cleared first, so every early return below leaves the caller defined values.
    maintenance = 0;
    upgrade.clear();
    ::Json::ParseLimits limits;
    // The leading :: selects the global parser namespace; inside Kv4, plain Json is the builder
    // used for outgoing frames.
    limits.maxBytes = kMaxSessionReplyBytes;
    std::string reason;
    const std::optional<::Json::Value> root = ::Json::Parse(text, limits, &reason);
    if (!root)
    {
        Debug::LogErrorf("ServerMessenger: handshake reply unreadable: {0}", reason);
        return;
    }
    const ::Json::Value* payload = root->Find("payload");
    const ::Json::Value* custom = payload != nullptr ? payload->Find("_custom") : nullptr;
    if (custom == nullptr)
    {
        return;
    }
    auto text_of = [&](std::string_view key) -> std::string
    {
        const ::Json::Value* v = custom->Find(key);
        const std::string* s = v != nullptr ? v->GetString() : nullptr;
        return s != nullptr ? *s : std::string();
    };
    std::string key = text_of("skey");
    // The same id without a key confirms the running session, so its secret and resume count must
    // survive; resetting the count would repeat numbers already used. A different id, or the same
    // id with a key, replaces all three.
    if (std::string sid = text_of("sid"); !sid.empty() && (sid != sessionId_ || !key.empty()))
    {
        // A new session comes with its own secret; one without any cannot be resumed.
        sessionId_ = std::move(sid);
        sessionKey_ = std::move(key);
        sessionResumes_ = 0;
    }
    if (std::string ver = text_of("ver"); !ver.empty())
    {
        serverVersion_ = std::move(ver);
    }
    if (std::string ip = text_of("ip"); !ip.empty())
    {
        publicIp_ = std::move(ip);
    }
    if (const ::Json::Value* m = custom->Find("maintenance"))
    {
        maintenance = m->GetInt32().value_or(0);
    }
    upgrade = text_of("upgrade");
}

// Decides whether the connection becomes a usable session. Until sessionReady is set at the end,
// Pump holds back everything but the handshake, so each early return leaves the other requests
// queued.
void ServerMessenger::OnSessionReply(const std::string& error, const std::string& text)
{
    if (!error.empty())
    {
        return;
    }
    std::int32_t maintenance = 0;
    std::string upgrade;
    ParseSession(text, maintenance, upgrade);
    // The connection is closed, but slow reconnects go on; the first handshake answered without
    // maintenance ends the state just below.
    if (maintenance > 0)
    {
        Disconnect();
        OnMaintenance(true);
        return;
    }
    if (maintenance_)
    {
        OnMaintenance(false);
    }
    if (!upgrade.empty())
    {
        Disconnect();
        OnUpgradeClient();
        return;
    }
    // An upgrade demanded earlier, or a state set by a listener of the events above, still keeps
    // the session from starting.
    if (maintenance_ || upgradeClient_)
    {
        return;
    }
    // Set before onConnect, so listeners already see connected() as true and requests they queue
    // can carry statistics.
    inbox_->sessionReady.store(true);
    sessionStartTime_ = TimeHelper::now();
    ++timesConnected_;
    onConnect.Raise();
    if (publicIp_.empty())
    {
        StartPublicIpLookup();
    }
}

// The interval also runs while the connection is up, so after a drop the first attempt comes
// anywhere between at once and one full interval later.
void ServerMessenger::ReconnectCheck(bool open, bool closing)
{
    const std::int64_t interval =
        (maintenance_ || deviceLimit_) ? kSlowReconnectIntervalMs : kReconnectIntervalMs;
    const std::int64_t uptime = TimeHelper::timeSinceStartup();
    if (uptime - lastReconnectTime_ <= interval)
    {
        return;
    }
    lastReconnectTime_ = uptime;
    if (open || closing || !autoreconnect || upgradeClient_)
    {
        return;
    }
    if (connection_->IsClosed())
    {
        Connect();
    }
    else
    {
        // Neither open, closing nor closed means an attempt that has hung since the last check. It
        // is closed here, and a later check finds it closed and connects afresh.
        connection_->Close();
    }
}

// ---- public-address lookup ----

void ServerMessenger::StartPublicIpLookup()
{
    // A lookup already waiting or running is left alone, so reconnecting does not start a second
    // one. A retry time of 0 lets the request start without delay.
    if (lookupState_ == LookupState::Idle)
    {
        lookupState_ = LookupState::Waiting;
        lookupRetryAt_ = 0;
    }
}

// Moves the lookup by at most one state per tick: Idle, then Waiting until the retry time, then
// Requesting until the answer is in. A network error goes back to Waiting, while any other end
// returns to Idle.
void ServerMessenger::StepPublicIpLookup()
{
    switch (lookupState_)
    {
    case LookupState::Idle: return;
    case LookupState::Waiting:
        if (TimeHelper::timeSinceStartup() < lookupRetryAt_)
        {
            return;
        }
        lookup_ = LookupFactory() ? LookupFactory()(serverForPublicIp())
                                  : std::make_unique<HttpsPublicIpRequest>(serverForPublicIp());
        if (!lookup_)
        {
            lookupState_ = LookupState::Idle;
            return;
        }
        lookupState_ = LookupState::Requesting;
        return;
    case LookupState::Requesting:
        if (!lookup_->done())
        {
            return;
        }
        if (lookup_->networkError())
        {
            // A failed lookup weighs as much as three connection attempts. The next one follows
            // 5000 ms later: a failure at 60000 is retried from 65000 on.
            connectionAttempts_ += 3;
            lookup_.reset();
            lookupRetryAt_ = TimeHelper::timeSinceStartup() + kLookupRetryMs;
            lookupState_ = LookupState::Waiting;
            return;
        }
        connectionAttempts_ = 0;
        {
            std::string body = lookup_->body();
            lookup_.reset();
            lookupState_ = LookupState::Idle;
            // Strips the line end, which would otherwise make a plain address fail the check
            // below.
            while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            {
                body.pop_back();
            }
            // Any other text, such as an error page, is discarded without a retry; publicIp_ stays
            // empty, so the next accepted session starts another lookup.
            if (!body.empty() && Net::IsIpAddressText(body))
            {
                publicIp_ = body;
                std::unique_ptr<Json> json = GetJsonBuilder();
                json->BeginObject().Name("ip").Value(publicIp_).EndObject();
                // The callback does nothing, but its presence makes this a request with an answer:
                // it stays queued until the server replies and is repeated after a reconnect.
                Send("kv4ip", json.get(), kDefaultWaitMs,
                     [](const std::string&, const ParseNode::List&) {});
                AddJsonBuilder(std::move(json));
            }
        }
        return;
    }
}

}  // namespace Kv4
