/*
 * Takes frames from open connections, checks signature and session, runs the commands they name
 * and queues the answers. A connection first passes the session handshake, which gives it a
 * session id and the salt its later requests are signed with. Replies are kept in the session
 * under the request's number, so the same frame sent again can be answered without a second run.
 * Outgoing frames gather per thread and leave when the outermost call into the core ends, after
 * its locks are released.
 */
#include "server/ServerCore.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include "foundation/Debug.h"
#include "platform/crypto/Hmac.h"
#include "platform/crypto/Md5.h"
#include "server/Framing.h"

namespace HoldoutServer
{
using Kv4::Debug;

namespace
{
constexpr std::string_view kSession = "kv4session";
constexpr std::string_view kLog = "kv4log";
constexpr std::string_view kIp = "kv4ip";
constexpr std::string_view kPushToken = "register push token";

// Error codes the client knows (upgrade, device limit) and the server's own.
constexpr std::string_view kErrDowngrade = "ERR_DOWNGRADE_NEEDED";
constexpr std::string_view kErrDeviceLimit = "ERR_DEVICELIMIT";
constexpr std::string_view kErrSignature = "ERR_BAD_SIGNATURE";
constexpr std::string_view kErrNoSession = "ERR_NO_SESSION";
constexpr std::string_view kErrBadRequest = "ERR_BAD_REQUEST";
constexpr std::string_view kErrUnknown = "ERR_UNKNOWN_COMMAND";
constexpr std::string_view kErrIndexReused = "ERR_INDEX_REUSED";
constexpr std::string_view kErrServer = "ERR_SERVER";
constexpr std::string_view kErrAuth = "ERR_AUTH";

// These names cannot be registered by others, and in Dispatch they pass the device limit and the
// upgrade demand, which stop only registered commands.
bool IsBuiltIn(std::string_view id)
{
    return id == kSession || id == kLog || id == kIp || id == kPushToken;
}

// A missing member and one that is no string both give an empty view, so callers treat them alike.
// The view points into `object` and must not outlive it.
std::string_view StringOr(const Json::Value& object, std::string_view key)
{
    const Json::Value* v = object.Find(key);
    const std::string* s = v != nullptr ? v->GetString() : nullptr;
    return s != nullptr ? std::string_view(*s) : std::string_view();
}

bool LooksLikeIpAddress(std::string_view text)
{
    if (text.empty() || text.size() > 45 || text.find_first_of(".:") == std::string_view::npos)
    {
        return false;
    }
    return text.find_first_not_of("0123456789abcdefABCDEF.:") == std::string_view::npos;
}

// One shared object for requests without a payload, so the caller can bind a reference that stays
// valid throughout.
const Json::Value& EmptyObject()
{
    static const Json::Value empty = Json::Value::MakeObject();
    return empty;
}
}  // namespace

// Each of the two register functions fills one member and leaves the other empty; Dispatch looks
// at `later` first and otherwise calls `now`.
struct ServerCore::Handler
{
    CommandHandler now;
    DeferredHandler later;
};

// Shared ownership lets a frame being handled, or a deferred command still running, go on using
// the connection after it has left the map.
struct ServerCore::Connection : std::enable_shared_from_this<Connection>
{
    ConnectionId id = 0;
    std::shared_ptr<Peer> peer;
    std::string remote;
    // The frames of one connection are handled one at a time; the fields below are theirs.
    std::mutex frameMutex;
    // Atomic because the broadcasts read it without holding the frame lock.
    std::atomic<bool> ready = false;
    std::atomic<bool> closed = false;
    std::string sid;
    std::string salt;
    std::uint64_t frames = 0;
};

// The fingerprint is the MD5 of the whole request frame. It tells a request sent again from a
// different one that uses the same number.
struct ServerCore::CachedReply
{
    std::string fingerprint;
    std::string id;
    std::string payload;
    std::string error;
    // Taken off the totals with the same sum that was added, so a kept reply must not be altered
    // in place.
    std::size_t Bytes() const { return fingerprint.size() + id.size() + payload.size(); }
};

// Guarded by the sessions' lock, but for `busy`: held from a request's look into the kept
// replies until its own reply is kept, so a request sent again on a second connection of the
// session waits for the first instead of running twice.
struct ServerCore::Session
{
    std::mutex busy;
    std::unordered_map<std::int32_t, CachedReply> replies;
    // The numbers of the kept replies, oldest first, each listed once; it has to change together
    // with `replies`.
    std::deque<std::int32_t> order;
    // The sum of Bytes() over `replies`. The same amounts are counted in replyBytes_ over all held
    // sessions, so both totals move together.
    std::size_t bytes = 0;
    std::string ip;
    std::string deviceHash;
    std::string key;
    // The highest resume number accepted so far; a later proof has to carry a higher one.
    std::int64_t resumes = 0;
    std::string pushToken;
    // A running counter that orders sessions by use without ties; lastUseMs beside it serves the
    // expiry by age.
    std::uint64_t lastUse = 0;
    std::int64_t lastUseMs = 0;
    // Set when the session leaves the map while a request may still hold it. Remember then adds
    // nothing, as those bytes would never be taken off replyBytes_ again.
    bool dropped = false;
};

// Either a frame to deliver or, with `disconnect` set, the order to hang up. Sharing one list
// keeps a hang-up behind the frames queued before it.
struct ServerCore::Outgoing
{
    std::shared_ptr<Peer> peer;
    std::string frame;
    std::int64_t delayMs = 0;
    bool disconnect = false;
};

// `depth` counts the Scopes open on the thread; `spare` is the emptied list kept for its storage.
struct ServerCore::Outbox
{
    int depth = 0;
    std::vector<Outgoing> frames;
    std::vector<Outgoing> spare;
};

// One outbox per thread, so queueing needs no lock. It is not tied to one core: every ServerCore
// used on a thread shares it.
ServerCore::Outbox& ServerCore::ThreadOutbox()
{
    thread_local Outbox outbox;
    return outbox;
}

void ServerCore::DeliverQueued(Outbox& outbox)
{
    // The thread's spare list takes the frames, so a call that queues nothing new during the
    // deliveries hands the storage back and the next request allocates none.
    std::vector<Outgoing> out = std::move(outbox.spare);
    // The frames are taken out before the first delivery: a peer that calls back into the core
    // queues into outbox.frames, which must not be the list being walked.
    out.swap(outbox.frames);
    for (Outgoing& o : out)
    {
        if (o.disconnect)
        {
            o.peer->Disconnect();
        }
        else if (o.delayMs > 0)
        {
            o.peer->DeliverLater(o.frame, o.delayMs);
        }
        else
        {
            o.peer->Deliver(std::move(o.frame));
        }
    }
    out.clear();
    outbox.spare = std::move(out);
}

// Delivers what this thread has queued whatever the Scope depth. Peers are called from here, so
// hold none of the core's locks when calling it.
void ServerCore::Flush()
{
    DeliverQueued(ThreadOutbox());
}

// Marks a call into the core; the outermost one on the thread delivers what was queued, after
// the locks taken inside it have been let go.
class ServerCore::Scope
{
public:
    explicit Scope(const ServerCore&) { ++ThreadOutbox().depth; }
    ~Scope()
    {
        Outbox& outbox = ThreadOutbox();
        // When a handler run by Receive calls Push, the depth goes 1, 2, 1 and nothing leaves yet;
        // at 0, when Receive is done, everything goes out in order.
        if (--outbox.depth != 0)
        {
            return;
        }
        DeliverQueued(outbox);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// The client log is built from settings_, and members are initialised in declaration order, so
// settings_ must stay declared before clientLog_.
ServerCore::ServerCore(ServerSettings settings)
    : settings_(std::move(settings)),
      clientLog_(ServerSettings::ResolvePath(settings_.clientLogFile),
                 {settings_.clientLogLinesPerMinute, settings_.clientLogMaxBytes,
                  settings_.clientLogFiles}),
      clock_(
          []
          {
              return std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                  .count();
          })
{
    // Construction goes on without a secret: the server still takes connections, but each
    // handshake ends in ERR_BAD_SIGNATURE, so no session is granted.
    if (settings_.requestSecret.empty())
    {
        Debug::LogError("server: no request secret is configured; every signed request is refused");
    }
    else if (settings_.requestSecret.size() != 8)
    {
        Debug::LogWarning("server: the request secret should be 8 characters long");
    }
}

ServerCore::~ServerCore() = default;

bool ServerCore::RegisterCommand(std::string name, CommandHandler handler)
{
    return Register(std::move(name), {std::move(handler), {}});
}

bool ServerCore::RegisterDeferredCommand(std::string name, DeferredHandler handler)
{
    return Register(std::move(name), {{}, std::move(handler)});
}

// A name already taken is refused, not replaced; to change a command, unregister it first.
// Built-in names and empty handlers are refused too.
bool ServerCore::Register(std::string name, Handler handler)
{
    std::unique_lock lock(commandsMutex_);
    if (IsBuiltIn(name) || commands_.contains(name) || (!handler.now && !handler.later))
    {
        lock.unlock();
        Debug::LogErrorf("server: cannot register command {0}", name);
        return false;
    }
    // Held by shared pointer so that Dispatch can copy it under the lock and call it after letting
    // go. A command unregistered while it runs therefore finishes normally.
    commands_.emplace(std::move(name), std::make_shared<const Handler>(std::move(handler)));
    return true;
}

bool ServerCore::UnregisterCommand(std::string_view name)
{
    std::unique_lock lock(commandsMutex_);
    return commands_.erase(std::string(name)) > 0;
}

// Returns the new connection's id, or 0 when it was refused.
ConnectionId ServerCore::Open(std::shared_ptr<Peer> peer, std::string remoteAddress)
{
    if (refuse_)
    {
        Debug::Infof("server: refused a connection from {0}: connections are refused",
                     remoteAddress);
        return 0;
    }
    auto c = std::make_shared<Connection>();
    c->peer = std::move(peer);
    c->remote = std::move(remoteAddress);
    {
        std::unique_lock lock(connectionsMutex_);
        // The count and the insertion share one lock, so two openings cannot both take the last
        // place. With a limit of 100, the opening that finds 99 gets in and the next one is
        // refused.
        if (connections_.size() < settings_.maxConnections)
        {
            c->id = ++nextConnection_;
            connections_.emplace(c->id, c);
        }
    }
    if (c->id == 0)
    {
        Debug::LogErrorf("server: refused a connection from {0}: connection limit reached",
                         c->remote);
        return 0;
    }
    Debug::Infof("server: connection {0} opened from {1}", c->id, c->remote);
    return c->id;
}

// The returned pointer keeps the connection alive after the lock is gone, though it may have left
// the map by the time the caller uses it.
std::shared_ptr<ServerCore::Connection> ServerCore::FindConnection(ConnectionId id) const
{
    std::shared_lock lock(connectionsMutex_);
    auto it = connections_.find(id);
    return it == connections_.end() ? nullptr : it->second;
}

void ServerCore::Closed(ConnectionId connection, std::string_view reason)
{
    Scope scope(*this);
    std::shared_ptr<Connection> c;
    {
        std::unique_lock lock(connectionsMutex_);
        auto it = connections_.find(connection);
        // A connection the server dropped itself has already left the map, so the transport's
        // later report ends here and the hook is not told twice.
        if (it == connections_.end())
        {
            return;
        }
        c = std::move(it->second);
        connections_.erase(it);
    }
    // A frame still waiting for the connection's frame lock sees this and is ignored.
    c->closed = true;
    Forgotten(connection);
    Debug::Infof("server: connection {0} closed: {1}", connection,
                 reason.empty() ? std::string_view("closed") : reason);
}

// A connection has left the map: what was kept for it goes, and the hook is told.
void ServerCore::Forgotten(ConnectionId id)
{
    {
        std::lock_guard lock(logMutex_);
        clientLog_.Forget(id);
    }
    std::function<void(ConnectionId)> hook;
    {
        std::lock_guard lock(hooksMutex_);
        // Copied and then called without the lock, so the hook may call back into the core, even
        // to replace itself.
        hook = closedHook_;
    }
    if (hook)
    {
        hook(id);
    }
}

bool ServerCore::refusingConnections() const
{
    return refuse_;
}

bool ServerCore::connected(ConnectionId connection) const
{
    return FindConnection(connection) != nullptr;
}

void ServerCore::Receive(ConnectionId connection, std::string_view frame)
{
    // Has to be declared before the frame lock: it is destroyed after it, so the answers are
    // delivered with the connection's lock free.
    Scope scope(*this);
    const std::shared_ptr<Connection> found = FindConnection(connection);
    if (!found)
    {
        return;
    }
    Connection& c = *found;
    std::lock_guard frameLock(c.frameMutex);
    // The connection may have closed while this frame waited for the one before it.
    if (c.closed)
    {
        return;
    }
    ++c.frames;
    std::vector<Outgoing>& outbox = ThreadOutbox().frames;
    // An outer call on this thread may have queued frames already; those from this position on
    // came from handling this frame.
    const std::size_t before = outbox.size();
    HandleFrame(c, frame);
    const int closeAfter = closeAfterFrames_;
    // Set to 3, the third frame is still handled and its command applied, but its answer is lost.
    // A connection already past the number closes at its next frame.
    if (closeAfter > 0 && c.frames >= static_cast<std::uint64_t>(closeAfter) && !c.closed)
    {
        // The link drops before the answer gets out.
        std::erase_if(outbox, [&, i = std::size_t{0}](const Outgoing& o) mutable
                      { return i++ >= before && o.peer == c.peer; });
        // Comes after the erasure, which would otherwise remove the queued disconnect as well.
        DropConnection(c, Engine::Format("closed after {0} frames (fault injection)", c.frames));
    }
}

// Checks go from cheap to costly: size, ping, JSON form, name, number and payload, then signature
// and session. Until a name and number are known a refusal can only be logged; after that, a
// request that expects a reply gets an error code.
void ServerCore::HandleFrame(Connection& c, std::string_view frame)
{
    // Tested before any parsing, and the only refusal here that also closes the connection.
    if (frame.size() > settings_.maxFrameBytes)
    {
        ++refused_;
        DropConnection(c, Engine::Format("frame of {0} bytes is over the limit", frame.size()));
        return;
    }
    // Answered before the JSON steps, so a ping needs neither a session nor a signature.
    if (frame == "kv4ping")
    {
        Send(c, "kv4pong");
        return;
    }
    const SplitFrame split = SplitRequestFrame(frame, settings_.maxJsonDepth);
    if (!split.ok)
    {
        return Refuse(c, "not a JSON object");
    }
    Json::ParseLimits limits;
    limits.maxBytes = settings_.maxFrameBytes;
    limits.maxDepth = settings_.maxJsonDepth;
    std::string error;
    const std::optional<Json::Value> parsed = Json::Parse(split.object, limits, &error);
    if (!parsed || !parsed->IsObject())
    {
        // A client waits for an answer to every request it numbered, so it gets one.
        const AddressedFrame to = PeekRequestAddress(split.object);
        return to.ok ? RefuseWithReply(c, to.id, to.index, kErrBadRequest,
                                       "malformed JSON: " + Printable(error))
                     : Refuse(c, "malformed JSON: " + Printable(error));
    }
    const Json::Value& request = *parsed;
    const Json::Value* idValue = request.Find("id");
    const std::string* id = idValue != nullptr ? idValue->GetString() : nullptr;
    if (id == nullptr || id->empty())
    {
        return Refuse(c, "request without a command name");
    }
    const Json::Value* indexValue = request.Find("index");
    const std::optional<std::int32_t> index =
        indexValue != nullptr ? indexValue->GetInt32() : std::nullopt;
    // Replies are matched by number, so without one there is nothing to address an answer to.
    if (!index)
    {
        return Refuse(c, "request " + Printable(*id) + " without a valid number");
    }
    const Json::Value* noReplyValue = request.Find("noreply");
    const bool noReply = noReplyValue != nullptr && noReplyValue->GetBool().value_or(false);
    const Json::Value* payloadValue = request.Find("payload");
    // An absent payload is fine and stands for an empty object; only one of another type is
    // refused.
    if (payloadValue != nullptr && !payloadValue->IsObject())
    {
        return noReply
                   ? Refuse(c, "payload of " + Printable(*id) + " is not an object")
                   : RefuseWithReply(c, *id, *index, kErrBadRequest, "payload is not an object");
    }
    const Json::Value& payload = payloadValue != nullptr ? *payloadValue : EmptyObject();

    if (noReply)
    {
        // The outcome of a handshake, session id and secret included, travels in its reply.
        if (*id == kSession)
        {
            return Refuse(c, "session handshake without a reply");
        }
        if (!c.ready)
        {
            return Refuse(c, "request " + Printable(*id) + " before the session handshake");
        }
        // Forwarded log lines go unsigned; anything else that may change state is signed.
        if (split.tag.empty() ? *id != kLog : RequestTag(split.object, c.salt) != split.tag)
        {
            // An untagged frame gets here unless it is kv4log; a tagged one, kv4log included, gets
            // here when its tag does not match.
            return Refuse(c, "no-reply request " + Printable(*id) + " without a valid signature");
        }
        // The empty fingerprint is never compared: requests without a reply are neither looked up
        // nor remembered, so sending one twice runs it twice.
        return Dispatch(c, *id, *index, payload, true, {});
    }
    if (!IsWellFormedTag(split.tag))
    {
        return RefuseWithReply(c, *id, *index, kErrSignature, "missing or malformed signature tag");
    }
    // Branches off before the check against c.salt, because a handshake is signed with a salt
    // built from the version it carries. A ready connection may also shake hands again.
    if (*id == kSession)
    {
        return HandleHandshake(c, split.object, split.tag, *index, payload);
    }
    if (!c.ready)
    {
        return RefuseWithReply(c, *id, *index, kErrNoSession,
                               "request before the session handshake");
    }
    // The tag is computed over the object's text as received, not over a rewritten form, so
    // spacing and member order count.
    if (RequestTag(split.object, c.salt) != split.tag)
    {
        return RefuseWithReply(c, *id, *index, kErrSignature, "bad signature tag");
    }
    // Covers the whole frame, tag included, so a request counts as sent again only when it is the
    // same byte for byte.
    Dispatch(c, *id, *index, payload, false, Crypto::Md5Hex(frame));
}

// Proves the tag, then resumes the named session or makes a new one, stores it and only then
// answers. Maintenance or an upgrade demand still gets a full reply, but leaves the connection not
// ready.
void ServerCore::HandleHandshake(Connection& c, std::string_view object, std::string_view tag,
                                 std::int32_t index, const Json::Value& payload)
{
    const std::string_view version = StringOr(payload, "ver");
    if (version.empty())
    {
        return RefuseWithReply(c, kSession, index, kErrBadRequest, "handshake without a version");
    }
    if (settings_.requestSecret.empty())
    {
        return RefuseWithReply(c, kSession, index, kErrSignature, "no request secret configured");
    }
    // The version text goes straight before the secret. The same string becomes the connection's
    // salt once the session is granted.
    std::string salt = std::string(version) + settings_.requestSecret;
    if (RequestTag(object, salt) != tag)
    {
        return RefuseWithReply(c, kSession, index, kErrSignature, "bad signature tag");
    }
    // Called only after the tag has matched, so a peer that does not know the request secret is
    // not admitted.
    c.peer->Admitted();
    ExpireSessions();
    std::string_view deviceHash = StringOr(payload, "devhash");
    // A hash over 64 characters counts as absent instead of failing the handshake.
    if (deviceHash.size() > 64)
    {
        deviceHash = {};
    }
    SessionKnownFn known;
    SessionStoredFn stored;
    {
        // The hooks are copied so that the registry is called without this lock held.
        std::lock_guard lock(hooksMutex_);
        known = sessionKnown_;
        stored = sessionStored_;
    }
    const std::string given(StringOr(payload, "sid"));
    std::optional<SessionSecret> secret;
    if (!given.empty())
    {
        // The id and the device hash travel in every handshake: only the secret handed out
        // with the session, proved afresh for every resume, shows its holder.
        secret = ProvenSession(given, deviceHash, payload, known);
        if (!secret)
        {
            Debug::Infof(
                "server: connection {0}: session not resumed: unknown, expired, of another "
                "device or not proved by its holder",
                c.id);
        }
    }
    const bool resumed = secret.has_value();
    const std::string sid = resumed ? given : NewSessionId();
    if (!resumed)
    {
        // Resume numbers start from 0 here, so the first resume has to carry at least 1.
        secret = SessionSecret{std::string(deviceHash), Crypto::RandomHex(16), 0};
    }
    // An empty key means the random generator gave nothing. For a resume this call also stores the
    // new resume number, so the registry can refuse the same proof after a restart. Without a
    // registry the session lives in memory only.
    if (secret->key.empty() || (stored && !stored(sid, *secret)))
    {
        return RefuseWithReply(c, kSession, index, kErrServer, "the session could not be stored");
    }
    const std::int64_t now = NowMs();
    std::string ip;
    {
        std::lock_guard lock(sessionsMutex_);
        Session& session = *SessionFor(sid, now);
        session.deviceHash = secret->device;
        session.key = secret->key;
        // Another handshake may have resumed the session since the proof was checked; lowering the
        // number would make a used proof valid again.
        session.resumes = std::max(session.resumes, secret->resumes);
        const std::string_view clientIp = StringOr(payload, "ip");
        // Fills only an empty address, so one set earlier, by kv4ip or a former handshake,
        // survives a resume.
        if (session.ip.empty() && LooksLikeIpAddress(clientIp))
        {
            session.ip = std::string(clientIp);
        }
        ip = session.ip;
    }
    const bool maintenance = maintenance_;
    std::string upgrade;
    {
        std::lock_guard lock(upgradeMutex_);
        upgrade = upgrade_;
    }

    Json::Value custom = Json::Value::MakeObject();
    custom.Set("sid", sid);
    custom.Set("ver", settings_.serverVersion);
    custom.Set("ip", ip.empty() ? c.remote : ip);
    custom.Set("maintenance", maintenance ? 1 : 0);
    custom.Set("upgrade", upgrade);
    if (!resumed)
    {
        // Handed out once, with the session; a resume never hands out a secret.
        custom.Set("skey", secret->key);
    }
    Json::Value reply = Json::Value::MakeObject();
    reply.Set("_custom", std::move(custom));

    // A session is only granted when the client may go on playing.
    const bool ready = !maintenance && upgrade.empty();
    if (ready)
    {
        c.sid = sid;
        c.salt = std::move(salt);
        c.ready = true;
        ++applied_;
    }
    else
    {
        // A ready connection that shakes hands again during maintenance loses its readiness, and
        // its later commands get ERR_NO_SESSION.
        c.ready = false;
    }
    Debug::Infof("server: connection {0}: handshake of version {1}: {2}", c.id, Printable(version),
                 maintenance        ? "in maintenance"
                 : !upgrade.empty() ? "upgrade demanded"
                 : resumed          ? "session resumed"
                                    : "new session");
    Reply(c, kSession, index, Json::Serialize(reply), {});
}

// Gives the session's secret when the session is known, belongs to this device and the proof fits
// its key and a fresh resume number. In all other cases it gives nothing, and the caller starts a
// new session.
std::optional<ServerCore::SessionSecret> ServerCore::ProvenSession(const std::string& sid,
                                                                   std::string_view deviceHash,
                                                                   const Json::Value& payload,
                                                                   const SessionKnownFn& known)
{
    const Json::Value* number = payload.Find("rn");
    const std::int64_t resume = number != nullptr ? number->GetInt64().value_or(0) : 0;
    const std::string_view proof = StringOr(payload, "sproof");
    // A missing or non-integer "rn" became 0 above, so it fails here together with negative
    // numbers.
    if (resume <= 0 || proof.empty())
    {
        return std::nullopt;
    }
    const std::int64_t now = NowMs();
    bool held = false;
    {
        std::lock_guard lock(sessionsMutex_);
        held = sessions_.contains(sid);
    }
    // The registry is asked without the sessions' lock, so a slow lookup does not hold up other
    // sessions. The map may change meanwhile, hence the second search below.
    const std::optional<SessionSecret> stored =
        !held && known ? known(sid) : std::optional<SessionSecret>();
    std::lock_guard lock(sessionsMutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end() && !stored)
    {
        return std::nullopt;
    }
    const std::shared_ptr<Session> session =
        it != sessions_.end() ? it->second : SessionFor(sid, now);
    if (it == sessions_.end())
    {
        // Memory takes over the stored secret and count, so the checks below are the same for held
        // and stored sessions.
        session->deviceHash = stored->device;
        session->key = stored->key;
        session->resumes = stored->resumes;
    }
    // The number is checked and taken under the lock, so one proof resumes at most once.
    if (session->key.empty() || session->deviceHash != deviceHash || resume <= session->resumes ||
        !Crypto::SameSecret(proof, Kv4::SessionProof(session->key, sid, resume)))
    {
        return std::nullopt;
    }
    // With 4 taken, a proof for 4 or less is refused from now on, while 5 passes and so does 9:
    // numbers may skip but not go back.
    session->resumes = resume;
    return SessionSecret{session->deviceHash, session->key, resume};
}

// Takes a request that has passed the signature rules. It looks for a kept reply first, then for a
// reason to refuse, then runs the built-in or registered command, and leaves the reply to Answer.
void ServerCore::Dispatch(Connection& c, std::string_view id, std::int32_t index,
                          const Json::Value& payload, bool noReply, std::string fingerprint)
{
    const std::int64_t now = NowMs();
    std::shared_ptr<Session> held;
    std::optional<CachedReply> first;
    bool reused = false;
    std::string deviceHash;
    {
        std::lock_guard lock(sessionsMutex_);
        held = SessionFor(c.sid, now);
    }
    Session& session = *held;
    // Taken before sessionsMutex_ and not while holding it, or one slow command would stop every
    // session. `held` is declared earlier, so the session outlives this lock.
    std::lock_guard busy(session.busy);
    {
        std::lock_guard lock(sessionsMutex_);
        if (!noReply)
        {
            auto cached = session.replies.find(index);
            if (cached != session.replies.end())
            {
                // If number 7 was answered for one frame, the same frame gets that reply again,
                // while any other frame numbered 7 gets ERR_INDEX_REUSED.
                reused = cached->second.fingerprint != fingerprint;
                if (!reused)
                {
                    // Copied, because another session's reply may push this one out once the lock
                    // is released.
                    first = cached->second;
                }
            }
        }
        deviceHash = session.deviceHash;
    }
    if (reused)
    {
        return RefuseWithReply(c, id, index, kErrIndexReused,
                               "request number already used by another request");
    }
    if (first)
    {
        ++answeredAgain_;
        Debug::Infof(
            "server: connection {0}: request {1}:{2} was sent again; answered from "
            "its first reply",
            c.id, Printable(id), index);
        return Reply(c, first->id, index, first->payload, first->error);
    }

    CommandReply reply;
    const bool builtIn = IsBuiltIn(id);
    // Comes after the search for a kept reply, so a command applied before the switch was set
    // still gets its first answer when sent again.
    if (!builtIn && deviceLimit_)
    {
        reply.error = kErrDeviceLimit;
    }
    else if (!builtIn && upgradeDemanded_)
    {
        reply.error = kErrDowngrade;
    }
    else if (builtIn)
    {
        if (!RunBuiltIn(c, session, id, payload, reply))
        {
            return;
        }
        ++applied_;
    }
    else
    {
        std::shared_ptr<const Handler> handler;
        {
            std::shared_lock lock(commandsMutex_);
            if (auto found = commands_.find(std::string(id)); found != commands_.end())
            {
                handler = found->second;
            }
        }
        if (!handler)
        {
            ++refused_;
            Debug::Infof("server: connection {0}: unknown command {1}", c.id, Printable(id));
            if (!noReply)
            {
                // Not remembered, so the same request can succeed later if the command has been
                // registered by then.
                Reply(c, id, index, "{}", kErrUnknown);
            }
            return;
        }
        const CommandRequest request{id,   index,    payload,     c.sid,
                                     c.id, c.remote, fingerprint, deviceHash};
        if (handler->later)
        {
            // The session's lock is let go with the handler's return: a request sent again
            // meanwhile reaches the handler, which answers it from the first once that is done.
            (handler->later)(request,
                             [this, conn = c.shared_from_this(), held, id = std::string(id), index,
                              noReply, fingerprint](CommandReply reply) mutable
                             {
                                 // The callback may run on another thread, long after Receive has
                                 // returned. Its own Scope gets the answer delivered there; run
                                 // inside the handler, it merely nests.
                                 Scope scope(*this);
                                 ++applied_;
                                 // The callback owns the connection and the session, so both still
                                 // exist if the link closed or the session expired meanwhile.
                                 Answer(*conn, *held, id, index, noReply, std::move(fingerprint),
                                        std::move(reply));
                             });
            return;
        }
        try
        {
            // One lock for all immediate handlers: they run one at a time across every connection.
            // Deferred handlers are called without it.
            std::lock_guard lock(handlerMutex_);
            reply = (handler->now)(request);
        }
        catch (const std::exception& e)
        {
            Debug::LogErrorf("server: connection {0}: command {1} failed: {2}", c.id, Printable(id),
                             e.what());
            // ERR_SERVER is among the errors Answer does not keep, so the client may send the
            // request again.
            reply = CommandReply{Json::Value::MakeObject(), std::string(kErrServer), {}};
        }
        ++applied_;
    }
    Answer(c, session, id, index, noReply, std::move(fingerprint), std::move(reply));
}

// The common end of immediate, deferred and built-in commands. Ready-made payloadText goes out as
// it is and takes the place of `payload`, provided `payload` is an object.
void ServerCore::Answer(Connection& c, Session& session, std::string_view id, std::int32_t index,
                        bool noReply, std::string fingerprint, CommandReply reply)
{
    if (!reply.payload.IsObject())
    {
        reply.payload = Json::Value::MakeObject();
        reply.payloadText.clear();
    }
    // A request without a reply ends here, its error included.
    if (noReply)
    {
        return;
    }
    // Most replies carry an empty object: the writer's work is skipped for them.
    std::string payloadJson = !reply.payloadText.empty() ? std::move(reply.payloadText)
                              : reply.payload.size() == 0 ? "{}"
                                                          : Json::Serialize(reply.payload);
    // Refusals that changed nothing are not remembered; the client may try them again. A
    // server failure (a full disk) rolled the command back, so its next try may succeed.
    if (reply.error != kErrDeviceLimit && reply.error != kErrDowngrade && reply.error != kErrAuth &&
        reply.error != kErrBadRequest && reply.error != kErrServer)
    {
        // Kept before it is queued, so a client that loses the link can find it when it asks
        // again. Other errors are kept like successes: the same request sent again gets the same
        // refusal, even if the record has changed since.
        std::lock_guard lock(sessionsMutex_);
        Remember(session, index,
                 {std::move(fingerprint), std::string(id), payloadJson, reply.error});
    }
    Reply(c, id, index, payloadJson, reply.error);
}

// False means the id is not handled here. Refused input is still true, with the error set in
// `reply`.
bool ServerCore::RunBuiltIn(Connection& c, Session& session, std::string_view id,
                            const Json::Value& payload, CommandReply& reply)
{
    if (id == kLog)
    {
        const Json::Value* tp = payload.Find("tpError");
        const std::string_view claimed = StringOr(payload, "uid");
        SessionPlayerFn player;
        {
            std::lock_guard lock(hooksMutex_);
            player = sessionPlayer_;
        }
        // The player the session is known to play, as the hook tells it; the uid claimed by the
        // client is logged beside it. Without a hook this one stays empty.
        const std::string uid = player ? player(c.sid, claimed) : std::string();
        const std::int64_t now = NowMs();
        std::lock_guard lock(logMutex_);
        clientLog_.Append(
            {c.id, StringOr(payload, "type"), StringOr(payload, "text"), StringOr(payload, "stack"),
             uid, claimed, tp != nullptr && tp->GetBool().value_or(false)},
            now);
        return true;
    }
    if (id == kIp)
    {
        const std::string_view ip = StringOr(payload, "ip");
        if (!LooksLikeIpAddress(ip))
        {
            Debug::Infof("server: connection {0}: refused kv4ip: not an IP address", c.id);
            ++refused_;
            reply.error = kErrBadRequest;
            return true;
        }
        std::lock_guard lock(sessionsMutex_);
        // Replaces the address whatever it was, unlike the handshake, which only fills an empty
        // one.
        session.ip = std::string(ip);
        return true;
    }
    if (id == kPushToken)
    {
        const std::string_view token = StringOr(payload, "pushToken");
        if (token.empty() || token.size() > 4096)
        {
            Debug::Infof("server: connection {0}: refused a push token: empty or too long", c.id);
            ++refused_;
            reply.error = kErrBadRequest;
            return true;
        }
        std::lock_guard lock(sessionsMutex_);
        session.pushToken = std::string(token);
        return true;
    }
    return false;
}

// Takes one from a fault's count: below 0 never runs out, 0 is spent.
bool ServerCore::TakeOne(std::atomic<int>& count)
{
    int n = count.load();
    while (n != 0)
    {
        // A failed exchange loads the current count into `n` and the loop tests it again. With 1
        // left and two replies at once, one takes it and the other finds 0.
        if (n < 0 || count.compare_exchange_weak(n, n - 1))
        {
            return true;
        }
    }
    return false;
}

void ServerCore::Reply(Connection& c, std::string_view id, std::int32_t index,
                       const std::string& payloadJson, std::string_view error)
{
    std::string frame = WriteReply(id, index, payloadJson, error, NowMs());
    // The command has been applied and its reply possibly kept by now, so only the answer is lost.
    // Refusals and handshake replies use up the count too.
    if (dropCount_ > 0 && TakeOne(dropCount_))
    {
        Debug::Infof("server: connection {0}: reply to {1}:{2} dropped (fault injection)", c.id,
                     Printable(id), index);
        return;
    }
    const std::int64_t delayMs = delayMs_;
    // One is taken from the delay count only while a delay is set, and not for a reply that was
    // dropped above.
    const std::int64_t delay = delayMs > 0 && TakeOne(delayCount_) ? delayMs : 0;
    Send(c, std::move(frame), delay);
}

// Counts and logs only; the client hears nothing.
void ServerCore::Refuse(Connection& c, std::string_view reason)
{
    ++refused_;
    Debug::Infof("server: connection {0}: refused a frame: {1}", c.id, reason);
}

// Answers with an empty payload and the error code. The answer bypasses Remember, so the number
// stays free for a corrected request.
void ServerCore::RefuseWithReply(Connection& c, std::string_view id, std::int32_t index,
                                 std::string_view error, std::string_view reason)
{
    ++refused_;
    Debug::Infof("server: connection {0}: refused request {1}:{2}: {3}", c.id, Printable(id), index,
                 reason);
    Reply(c, id, index, "{}", error);
}

void ServerCore::DropConnection(Connection& c, std::string_view reason)
{
    {
        std::unique_lock lock(connectionsMutex_);
        // Whoever erases the entry, this or Closed, goes on to call Forgotten, so that runs once
        // per connection.
        if (c.closed || connections_.erase(c.id) == 0)
        {
            return;
        }
        c.closed = true;
    }
    Debug::Infof("server: connection {0} closed by the server: {1}", c.id, reason);
    // Queued instead of called, so frames queued earlier still go out first and the peer is not
    // called under a lock.
    ThreadOutbox().frames.push_back({c.peer, {}, 0, true});
    Forgotten(c.id);
}

// Finds or creates the session and marks it used. The caller holds sessionsMutex_; the returned
// pointer stays valid even if the session is dropped later.
std::shared_ptr<ServerCore::Session> ServerCore::SessionFor(const std::string& sid,
                                                            std::int64_t nowMs)
{
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
    {
        if (sessions_.size() >= settings_.maxSessions)
        {
            // Sessions that never kept a reply go first, so a flood of handshakes cannot push
            // out a session whose re-sent request must still be answered once.
            auto oldest = sessions_.begin();
            for (auto s = sessions_.begin(); s != sessions_.end(); ++s)
            {
                const bool empty = s->second->replies.empty();
                const bool oldestEmpty = oldest->second->replies.empty();
                // A session without replies used at 50 goes before one with replies used at 10;
                // between two of a kind, the one with the lower use count goes.
                if (empty != oldestEmpty ? empty : s->second->lastUse < oldest->second->lastUse)
                {
                    oldest = s;
                }
            }
            DropSession(oldest);
        }
        it = sessions_.emplace(sid, std::make_shared<Session>()).first;
    }
    it->second->lastUse = ++useCounter_;
    it->second->lastUseMs = nowMs;
    return it->second;
}

// The caller holds sessionsMutex_. The session's bytes leave the total here, and requests still
// holding it see `dropped`.
void ServerCore::DropSession(SessionMap::iterator at)
{
    replyBytes_ -= at->second->bytes;
    at->second->dropped = true;
    sessions_.erase(at);
}

void ServerCore::ExpireSessions()
{
    const std::int64_t now = NowMs();
    std::lock_guard lock(sessionsMutex_);
    // Runs at most once a minute, as every handshake asks for it; 0 marks that it has not run yet.
    if (now - lastExpiryMs_ < 60000 && lastExpiryMs_ != 0)
    {
        return;
    }
    lastExpiryMs_ = now;
    for (auto s = sessions_.begin(); s != sessions_.end();)
    {
        // Taken before the drop, which makes `s` invalid.
        const auto next = std::next(s);
        if (now - s->second->lastUseMs > settings_.sessionLifetimeMs)
        {
            DropSession(s);
        }
        s = next;
    }
}

void ServerCore::Remember(Session& session, std::int32_t index, CachedReply reply)
{
    if (session.dropped)
    {
        return;  // the session expired or gave way while its request ran
    }
    // Two deferred answers to the same request can both arrive here. Without removing the first,
    // its bytes would be counted twice and its number listed twice.
    if (auto old = session.replies.find(index); old != session.replies.end())
    {
        session.bytes -= old->second.Bytes();
        replyBytes_ -= old->second.Bytes();
        session.replies.erase(old);
        std::erase(session.order, index);
    }
    session.bytes += reply.Bytes();
    replyBytes_ += reply.Bytes();
    session.replies.emplace(index, std::move(reply));
    session.order.push_back(index);
    // The newest reply stays: it is the one a reconnecting client is likeliest to ask again.
    while (session.order.size() > 1 && (session.order.size() > settings_.replyCacheSize ||
                                        session.bytes > settings_.replyCacheBytes))
    {
        // With room for 3 replies, the fourth pushes out the first; a single reply larger than the
        // byte bound stays.
        ForgetOldestReply(session);
    }
    while (replyBytes_ > settings_.replyMemoryBytes)
    {
        // Over the budget of all sessions: the least recently used one gives up its oldest.
        Session* victim = nullptr;
        for (auto& [sid, s] : sessions_)
        {
            // The current session is passed over, so the reply just kept cannot be the one given
            // up.
            if (!s->order.empty() && s.get() != &session &&
                (victim == nullptr || s->lastUse < victim->lastUse))
            {
                victim = s.get();
            }
        }
        if (victim == nullptr)
        {
            // No other session has anything left to give, so the total stays over the budget.
            break;
        }
        ForgetOldestReply(*victim);
    }
}

// The caller makes sure that `order` is not empty and holds sessionsMutex_.
void ServerCore::ForgetOldestReply(Session& session)
{
    const auto first = session.replies.find(session.order.front());
    session.order.pop_front();
    if (first != session.replies.end())
    {
        session.bytes -= first->second.Bytes();
        replyBytes_ -= first->second.Bytes();
        session.replies.erase(first);
    }
}

std::string ServerCore::NewSessionId()
{
    std::string sid = Crypto::RandomHex(16);
    const std::int64_t now = NowMs();
    std::lock_guard lock(sessionsMutex_);
    while (sid.empty() || sessions_.contains(sid))
    {
        // The secure generator failed: fall back on a counter so the server still serves.
        sid = "s" + std::to_string(++useCounter_) + "-" + std::to_string(now);
    }
    return sid;
}

// Only queues. Call it inside a Scope on the same thread, or the frame waits until something else
// delivers that thread's outbox.
void ServerCore::Send(Connection& c, std::string frame, std::int64_t delayMs)
{
    ThreadOutbox().frames.push_back({c.peer, std::move(frame), delayMs, false});
}

// Answers a single query, "get-ip", with the address the request came from; the header pointer is
// null when the request has none.
HttpAnswer ServerCore::HandleHttp(std::string_view method, const std::string* kv4RequestHeader,
                                  const std::string& remoteAddress)
{
    if (method == "GET" && kv4RequestHeader != nullptr && *kv4RequestHeader == "get-ip")
    {
        return {200, remoteAddress};
    }
    Debug::Infof("server: HTTP request from {0} refused: not a public-address query",
                 remoteAddress);
    return {404, "not found\n"};
}

void ServerCore::Push(ConnectionId connection, std::string_view id, const Json::Value& payload)
{
    Scope scope(*this);
    if (const std::shared_ptr<Connection> c = FindConnection(connection))
    {
        Send(*c, WritePush(id, Json::Serialize(payload), NowMs()));
    }
}

void ServerCore::PushToAll(std::string_view id, const Json::Value& payload)
{
    Scope scope(*this);
    // Written once and copied for each connection, so all get the same time stamp.
    const std::string frame = WritePush(id, Json::Serialize(payload), NowMs());
    // Held only while queueing: the Scope declared above ends after it, so delivery happens
    // without the lock.
    std::shared_lock lock(connectionsMutex_);
    for (auto& [cid, c] : connections_)
    {
        if (c->ready)
        {
            Send(*c, frame);
        }
    }
}

void ServerCore::StartMaintenance()
{
    Scope scope(*this);
    // Set before the notice is queued, so a client that reacts with a new handshake is told of the
    // maintenance. Ready connections stay ready, and their commands still run.
    maintenance_ = true;
    Debug::Info("server: maintenance started");
    std::shared_lock lock(connectionsMutex_);
    for (auto& [cid, c] : connections_)
    {
        Send(*c, "maintenance");
    }
}

// Nothing is sent to the clients; they find out at their next handshake.
void ServerCore::EndMaintenance()
{
    maintenance_ = false;
    Debug::Info("server: maintenance ended");
}

void ServerCore::AnnounceTuningChange()
{
    Scope scope(*this);
    Debug::Info("server: tuning change announced");
    std::shared_lock lock(connectionsMutex_);
    for (auto& [cid, c] : connections_)
    {
        if (c->ready)
        {
            Send(*c, "tuning");
        }
    }
}

// A text makes registered commands fail with ERR_DOWNGRADE_NEEDED and handshakes return it without
// granting a session; an empty text withdraws the demand.
void ServerCore::DemandUpgrade(std::string text)
{
    const bool demanded = !text.empty();
    {
        std::lock_guard lock(upgradeMutex_);
        upgrade_ = std::move(text);
        // A copy of the state as a flag, so Dispatch need not lock for every command.
        upgradeDemanded_ = demanded;
    }
    Debug::Infof("server: upgrade demand {0}", demanded ? "set" : "withdrawn");
}

void ServerCore::SetDeviceLimit(bool on)
{
    deviceLimit_ = on;
    Debug::Infof("server: device limit {0}", on ? "on" : "off");
}

void ServerCore::DelayReplies(std::int64_t delayMs, int count)
{
    // Set before the delay, which Reply reads first, so a reply that sees the new delay also finds
    // the new count. A negative count delays replies until it is changed.
    delayCount_ = count;
    delayMs_ = std::max<std::int64_t>(0, delayMs);
}

void ServerCore::DropReplies(int count)
{
    // Negative counts become 0, so unlike a delay, dropping cannot be made endless.
    dropCount_ = std::max(0, count);
}

void ServerCore::CloseAfterFrames(int frames)
{
    // 0 turns it off. Frames are counted from the connection's opening, not from this call.
    closeAfterFrames_ = std::max(0, frames);
}

void ServerCore::RefuseConnections(bool refuse)
{
    // Stops new connections only; the open ones go on.
    refuse_ = refuse;
}

// The counters are read one after another while requests run, so they need not belong to the same
// moment.
ServerStats ServerCore::stats() const
{
    ServerStats s;
    s.applied = applied_;
    s.answeredAgain = answeredAgain_;
    s.refused = refused_;
    std::shared_lock lock(connectionsMutex_);
    s.connections = connections_.size();
    return s;
}

bool ServerCore::maintenance() const
{
    return maintenance_;
}

void ServerCore::SetClock(std::function<std::int64_t()> nowMs)
{
    // An empty function is ignored, so NowMs always has a clock to call.
    if (nowMs)
    {
        std::unique_lock lock(clockMutex_);
        clock_ = std::move(nowMs);
    }
}

// Both are set under one lock, so a handshake cannot mix an old and a new registry. Without
// `known`, only sessions still in memory can be resumed.
void ServerCore::SetSessionRegistry(SessionKnownFn known, SessionStoredFn stored)
{
    std::lock_guard lock(hooksMutex_);
    sessionKnown_ = std::move(known);
    sessionStored_ = std::move(stored);
}

void ServerCore::SetConnectionClosedHook(std::function<void(ConnectionId)> hook)
{
    std::lock_guard lock(hooksMutex_);
    closedHook_ = std::move(hook);
}

void ServerCore::SetSessionPlayer(SessionPlayerFn player)
{
    std::lock_guard lock(hooksMutex_);
    sessionPlayer_ = std::move(player);
}

std::int64_t ServerCore::NowMs() const
{
    std::shared_lock lock(clockMutex_);
    // Called with the clock's lock held, so a clock function must not call SetClock.
    return clock_();
}

}  // namespace HoldoutServer
