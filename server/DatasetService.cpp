/*
 * Runs the record commands of a game server: it opens, syncs and closes player records, keeps
 * their cells in a RecordStore and tells other connections what changed. Requests reach Enqueue,
 * which gathers them into batches; WriteBatch applies a batch in one store transaction, and
 * AnswerBatch sends pushes and replies once the outcome is known. Answer builds the payloads from
 * record revisions, sending in full to a connection not yet noted as having the record and as
 * differences otherwise. seen_ and watchers_ hold who has which revision, and players_ holds the
 * records each session has proved. Edits made by the server itself go through EditRecord, which
 * shares the same bookkeeping and delivery.
 */
#include "server/DatasetService.h"

#include <algorithm>
#include <sstream>

#include "foundation/Debug.h"
#include "platform/crypto/Hmac.h"
#include "platform/crypto/Md5.h"
#include "server/Framing.h"

namespace HoldoutServer
{
using Kv4::Debug;

namespace
{
constexpr std::string_view kNew = "kv4new";
constexpr std::string_view kSync = "kv4sync";
constexpr std::string_view kClose = "kv4close";
constexpr std::string_view kErrAuth = "ERR_AUTH";
constexpr std::string_view kErrReadOnly = "ERR_READONLY";
constexpr std::string_view kErrBadRequest = "ERR_BAD_REQUEST";
constexpr std::string_view kErrIndexReused = "ERR_INDEX_REUSED";
constexpr std::string_view kErrServer = "ERR_SERVER";

constexpr std::size_t kMaxNameBytes = 256;
// Measured on the serialized text, so the quotes of a string count too: the string abc takes five
// of the 262144 bytes.
constexpr std::size_t kMaxCellBytes = 256 * 1024;
constexpr std::size_t kMaxCellsPerRequest = 20000;
// Expired sessions are swept once per this many new ones.
constexpr std::uint64_t kSessionsPerExpiry = 256;

// Section names and these header fields share one JSON object in requests and answers. A section
// stored under one of these names would overwrite a header field when Answer merges the sections
// in, so clients' members with these names are not read as sections and RecordEdit::Set rejects
// them.
bool IsReserved(std::string_view name)
{
    return name == "_custom" || name == "uid" || name == "token" || name == "model" ||
           name == "readOnly" || name == "fullSync" || name == "dev" || name == "devhash" ||
           name == "resetCount" || name == "created" || name == "reset";
}

// The view points into the object's own string, so the object must outlive it. A missing key and a
// value that is not a string both give an empty view, which callers treat as not given.
std::string_view StringOr(const Json::Value& object, std::string_view key)
{
    const Json::Value* v = object.Find(key);
    const std::string* s = v != nullptr ? v->GetString() : nullptr;
    return s != nullptr ? std::string_view(*s) : std::string_view();
}

Json::Value ParseStored(const std::string& text)
{
    Json::ParseLimits limits;
    // Text read back may be up to 4 * 262144 = 1048576 bytes. Text that does not parse within the
    // limits becomes a null value instead of an error.
    limits.maxBytes = kMaxCellBytes * 4;
    std::optional<Json::Value> v = Json::Parse(text, limits);
    return v ? std::move(*v) : Json::Value();
}

// A player's public id is a seven-digit decimal number: it reads as a 32-bit number, and a
// default name of a short word and the id stays within the nickname length limit.
std::string NewPublicId(RecordStore& store)
{
    // Each try draws a fresh number and looks it up, so an id in use is not handed out twice.
    // After sixteen collisions the result is empty, which makes the command fail rather than loop
    // on when the ids are nearly used up.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const std::string hex = Crypto::RandomHex(4);
        // Four random bytes are eight hex digits; any other length means the random source failed,
        // and the conversion below must not run on it.
        if (hex.size() != 8)
        {
            return {};
        }
        const std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
        // The remainder is 0 to 8999999, so the id lies between 1000000 and 9999999 and has no
        // leading zero. For example, hex 00989680 is 10000000, the remainder is 1000000 and the id
        // is 2000000.
        std::string id = std::to_string(1000000 + bits % 9000000);
        if (!store.Player(id))
        {
            return id;
        }
    }
    return {};
}

bool ValidName(std::string_view name)
{
    // A leading dollar sign is kept for markers such as $delete, which Answer puts in place of a
    // removed section's cells.
    return !name.empty() && name.size() <= kMaxNameBytes && name.front() != '$';
}
}  // namespace

// What a transaction leaves to do once it has committed.
struct DatasetService::Commit
{
    struct Push
    {
        ConnectionId connection;
        Json::Value payload;
    };
    // Connection and record, with the revision that connection will hold after this command. Note
    // copies these into seen_, and Forget uses the same list to take them back out.
    std::vector<std::pair<std::pair<ConnectionId, std::string>, std::int64_t>> seen;
    std::vector<std::pair<ConnectionId, std::string>> forget;
    std::vector<Push> pushes;
    bool tuningChanged = false;
    // Set when the command was turned down with its own error in the reply. AnswerBatch then sends
    // that error instead of the general server error.
    bool refused = false;
};

// A queued command, holding its own copy of what the request viewed.
struct DatasetService::Job
{
    std::string command;
    std::int32_t index = 0;
    Json::Value payload;
    std::string sessionId;
    ConnectionId connection = 0;
    std::string remoteAddress;
    std::string fingerprint;
    std::string deviceHash;
    // Null for the three built-in commands; otherwise it points at the entry in commands_, which
    // must stay there while jobs may hold it.
    const RecordCommand* handler = nullptr;
    ReplySink done;

    // Most fields of the result are views into this job, so the job must not move or be destroyed
    // while the request is in use.
    CommandRequest Request() const
    {
        return {command,    index,         payload,     sessionId,
                connection, remoteAddress, fingerprint, deviceHash};
    }
};

struct DatasetService::Outcome
{
    CommandReply reply;
    Commit commit;
    // What store_.Part returned for the command: true when its changes stay in the batch's
    // transaction. An error reply can still be kept, as with a failed token check, which changes
    // no record.
    bool kept = false;
};

// A written batch: its commands, what became of each, and whether its transaction committed.
struct DatasetService::Written
{
    std::vector<Job> batch;
    std::vector<Outcome> outcomes;
    bool committed = false;
};

bool DatasetService::Refused(Commit& commit)
{
    commit.refused = true;
    return false;
}

// ---- the record inside a transaction ----

std::optional<Json::Value> RecordEdit::Get(std::string_view section, std::string_view key) const
{
    const std::shared_ptr<const Json::Value> value = store_.Value(uid_, section, key);
    if (value == nullptr)
    {
        return std::nullopt;
    }
    return *value;
}

std::optional<std::string> RecordEdit::TokenOf(std::string_view uid) const
{
    // A record without a token, such as a shared one, gives the same result as a record that does
    // not exist.
    const std::optional<PlayerRow> player = store_.Player(uid);
    return player && !player->token.empty() ? std::optional<std::string>(player->token)
                                            : std::nullopt;
}

std::map<std::string, Json::Value> RecordEdit::Column(std::string_view section,
                                                     std::string_view key) const
{
    std::map<std::string, Json::Value> out;
    for (auto& [uid, text] : store_.Column(section, key))
    {
        out.emplace(std::move(uid), ParseStored(text));
    }
    return out;
}

bool RecordEdit::HasSection(std::string_view section) const
{
    for (const SectionRow& s : store_.Sections(uid_, 0))
    {
        if (s.name == section)
        {
            // A deleted section still has a row, flagged as deleted, so that Answer can report the
            // removal. Finding the name is therefore not enough.
            return !s.deleted;
        }
    }
    return false;
}

std::vector<std::string> RecordEdit::Sections() const
{
    std::vector<std::string> out;
    for (const SectionRow& s : store_.Sections(uid_, 0))
    {
        if (!s.deleted)
        {
            out.push_back(s.name);
        }
    }
    return out;
}

void RecordEdit::Set(std::string_view section, std::string_view key, Json::Value value)
{
    // One bad name or failed write marks the whole edit as failed: ApplyCommand and EditLocked
    // check failed_ after the callback and drop everything, including cells set before. The
    // callback itself gets no error back.
    if (!ValidName(section) || IsReserved(section) || key.empty() || key.size() > kMaxNameBytes ||
        !store_.PutCell(uid_, section, key, Json::Serialize(value), rev_))
    {
        Debug::LogErrorf("server: record {0}: cannot set {1}.{2}", uid_, Printable(section),
                         Printable(key));
        failed_ = true;
        return;
    }
    changed_ = true;
    // Remembered so that ApplyCommand sends the cell back even when the client wrote the same one
    // in this request.
    serverSet_.emplace(std::string(section), std::string(key));
}

void RecordEdit::DeleteSection(std::string_view section)
{
    if (!store_.DeleteSection(uid_, section, rev_))
    {
        failed_ = true;
        return;
    }
    changed_ = true;
}

// ---- the service ----

DatasetService::DatasetService(ServerCore& core, RecordStore& store) : core_(core), store_(store)
{
    const std::int64_t now = core_.NowMs();
    store_.Transact(
        [&]
        {
            // The tuning record must exist before the first edit, because EditLocked refuses a
            // record it cannot find. An existing one is left as it is, so stored tuning survives a
            // restart.
            if (store_.Player(kTuningUid))
            {
                return true;
            }
            PlayerRow tuning;
            tuning.uid = std::string(kTuningUid);
            tuning.created = now;
            return store_.PutPlayer(tuning);
        });
    for (std::string_view name : {kNew, kSync, kClose})
    {
        if (core_.RegisterDeferredCommand(std::string(name),
                                          [this](const CommandRequest& r, ReplySink done)
                                          { Enqueue(r, nullptr, std::move(done)); }))
        {
            // Holds just the names this object managed to register, so the destructor does not
            // remove a command that belongs to someone else.
            registered_.emplace_back(name);
        }
    }
    // Both run under the core's lock, which the core's clock takes again (it is recursive).
    core_.SetSessionRegistry(
        [this](const std::string& sid) -> std::optional<ServerCore::SessionSecret>
        {
            std::lock_guard lock(mutex_);
            const std::int64_t now = core_.NowMs();
            const std::optional<SessionRow> row =
                store_.Session(sid, now - core_.settings().sessionLifetimeMs, now);
            if (!row)
            {
                return std::nullopt;
            }
            return ServerCore::SessionSecret{row->device, row->key, row->resumes};
        },
        [this](const std::string& sid, const ServerCore::SessionSecret& secret)
        {
            std::lock_guard lock(mutex_);
            const std::int64_t now = core_.NowMs();
            // Resumed sessions do not count here. The counter is raised before the test, so the
            // sweep runs on the first new session and then on the 257th, the 513th and so on.
            if (secret.resumes == 0 && ++issued_ % kSessionsPerExpiry == 1)
            {
                store_.ExpireSessions(now - core_.settings().sessionLifetimeMs,
                                      static_cast<std::int64_t>(core_.settings().maxSessions));
                // Drops the proved records of sessions the store no longer has; without this
                // players_ would keep growing.
                std::erase_if(players_, [&](const auto& p) { return !store_.HasSession(p.first); });
            }
            return store_.PutSession(sid, {secret.device, secret.key, secret.resumes}, now);
        });
    core_.SetConnectionClosedHook(
        [this](ConnectionId c)
        {
            std::lock_guard lock(mutex_);
            if (const auto at = seen_.find(c); at != seen_.end())
            {
                // A copy, because Unsee erases from the very map this loop would otherwise walk,
                // and would go on using a uid whose key it had just erased.
                const std::map<std::string, std::int64_t> records = at->second;
                for (const auto& [uid, rev] : records)
                {
                    Unsee(c, uid);
                }
                seen_.erase(c);
            }
        });
    core_.SetSessionPlayer(
        [this](const std::string& sid, std::string_view uid)
        {
            std::lock_guard lock(mutex_);
            const auto proved = players_.find(sid);
            if (proved == players_.end() || proved->second.empty())
            {
                return std::string();
            }
            const auto named = proved->second.find(std::string(uid));
            // A uid the session has not proved is not accepted as named; the first proved one in
            // the set's order is returned instead, so the result is a proved record or empty.
            return named != proved->second.end() ? *named : *proved->second.begin();
        });
}

DatasetService::~DatasetService()
{
    // Writing stops first, while the hooks and commands are still in place, so that queued jobs
    // are finished. The callbacks below capture this object and must be gone before its members
    // are destroyed.
    StopWriting();
    core_.SetSessionRegistry({}, {});
    core_.SetConnectionClosedHook({});
    core_.SetSessionPlayer({});
    for (const std::string& name : registered_)
    {
        core_.UnregisterCommand(name);
    }
}

void DatasetService::AddServerOwnedCells(ServerOwned rule)
{
    const std::lock_guard lock(mutex_);
    serverOwned_.push_back(std::move(rule));
}

bool DatasetService::RegisterRecordCommand(std::string name, RecordCommand command)
{
    std::lock_guard lock(mutex_);
    if (!command || commands_.contains(name))
    {
        return false;
    }
    // The lambda and the queued jobs keep this pointer. It stays valid when other commands are
    // added, since map entries do not move, but not if this entry is erased.
    const RecordCommand* stored = &commands_.emplace(name, std::move(command)).first->second;
    if (!core_.RegisterDeferredCommand(name, [this, stored](const CommandRequest& r, ReplySink done)
                                       { Enqueue(r, stored, std::move(done)); }))
    {
        commands_.erase(name);
        return false;
    }
    registered_.push_back(std::move(name));
    return true;
}

bool DatasetService::SetModelAccess(std::string model, ModelAccess access)
{
    std::lock_guard lock(mutex_);
    // A model has one rule, and the first one set stays. The name user is refused, so requests for
    // that model go through the token check in ApplyCommand.
    if (!access || model.empty() || model == "user" || access_.contains(model))
    {
        return false;
    }
    access_.emplace(std::move(model), std::move(access));
    return true;
}

void DatasetService::SetNewPlayerRecord(std::function<void(RecordEdit&)> init)
{
    std::lock_guard lock(mutex_);
    init_ = std::move(init);
}

void DatasetService::AddNewPlayerStep(std::function<void(RecordEdit&)> step)
{
    std::lock_guard lock(mutex_);
    // Steps add up and run in the order they were added, after the function given to
    // SetNewPlayerRecord, so a step can read what that function or an earlier step has set.
    newPlayerSteps_.push_back(std::move(step));
}

std::uint64_t DatasetService::commandsApplied() const
{
    std::lock_guard lock(mutex_);
    return applied_;
}

std::uint64_t DatasetService::transactionsCommitted() const
{
    std::lock_guard lock(mutex_);
    return transactions_;
}

void DatasetService::Enqueue(const CommandRequest& request, const RecordCommand* command,
                             ReplySink done)
{
    // The request holds views that may end when this call returns, while the job may wait for
    // another thread, so the strings are copied here.
    Job job{std::string(request.command),       request.index,
            request.payload,                    std::string(request.sessionId),
            request.connection,                 std::string(request.remoteAddress),
            std::string(request.fingerprint),   std::string(request.deviceHash),
            command,                            std::move(done)};
    // Without a writer thread, the first caller to find nobody writing becomes the writer and
    // works until the queue is empty. Callers arriving meanwhile leave their job and return, so
    // commands that come in during one commit share the next.
    if (writer_)
    {
        writer_->Hand(std::move(job));
        return;
    }
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(job));
        if (writing_)
        {
            return;  // the transaction committing now is followed by one holding this command
        }
        writing_ = true;
    }
    std::vector<Job> batch;
    for (bool first = true;; first = false)
    {
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty())
            {
                // Cleared under the same lock as the check for an empty queue. If the lock were
                // released in between, a job could be added by a caller that still saw a writer at
                // work, and then wait until some later command came.
                writing_ = false;
                return;
            }
            batch.swap(queue_);
        }
        if (!first)
        {
            // The answers of the last transaction go out while this one is written.
            core_.Flush();
        }
        WriteBatch(batch);
        batch.clear();
    }
}

void DatasetService::WriteOnOwnThread()
{
    // A second call changes nothing. The answerer is made before the writer because WriteBatch
    // looks at answerer_ to choose how to commit and where to hand the batch.
    if (!writer_)
    {
        // The writer commits without waiting for the disk and goes on to the next
        // transaction; the answerer puts what was committed on disk, once for all that
        // gathered meanwhile, and only then answers it.
        answerer_ = std::make_unique<BatchThread<Written>>(
            [this](std::vector<Written>& written)
            {
                // One sync covers all the batches gathered here. If it fails, none of them may be
                // answered as kept, so each is marked uncommitted and its commands get the server
                // error from AnswerBatch.
                if (!store_.SyncLog())
                {
                    for (Written& w : written)
                    {
                        Forget(w);
                    }
                }
                for (Written& w : written)
                {
                    AnswerBatch(w);
                }
            },
            "record-answer");
        writer_ = std::make_unique<BatchThread<Job>>(
            [this](std::vector<Job>& batch) { WriteBatch(batch); }, "record-writer");
    }
}

void DatasetService::StopWriting()
{
    writer_.reset();  // hands its last batch to the answerer first
    answerer_.reset();
}

void DatasetService::WriteBatch(std::vector<Job>& batch)
{
    // One outcome for each job, at the same position; AnswerBatch pairs them by index.
    Written written{{}, std::vector<Outcome>(batch.size()), false};
    std::vector<Outcome>& outcomes = written.outcomes;
    bool& committed = written.committed;
    {
        std::lock_guard lock(mutex_);
        const bool begun =
            store_.ok() && store_.Begin(answerer_ ? RecordStore::Durable::AtSyncLog
                                                  : RecordStore::Durable::AtCommit);
        // If the transaction could not begin, the loop is skipped and each outcome stays neither
        // kept nor refused, so the whole batch is answered with the server error.
        for (std::size_t i = 0; begun && i < batch.size(); ++i)
        {
            const CommandRequest request = batch[i].Request();
            Outcome& o = outcomes[i];
            // Each command is its own part of the transaction, so one that fails does not take its
            // neighbours along. In a batch of three whose second is refused, the first and third
            // are still committed, and that counts as one transaction.
            o.kept = store_.Part([&]
                                 { return ApplyCommand(request, batch[i].handler, o.reply, o.commit); });
            if (o.kept)
            {
                // The next command of the batch answers from what this one was answered.
                Note(o.commit);
            }
        }
        committed = begun && store_.Commit();
        transactions_ += committed ? 1 : 0;
        if (!committed)
        {
            Forget(written);
        }
    }
    written.batch.swap(batch);
    if (answerer_)
    {
        answerer_->Hand(std::move(written));
    }
    else
    {
        AnswerBatch(written);
        batch.swap(written.batch);  // the caller's storage, for its next batch
    }
}

void DatasetService::Forget(Written& written)
{
    // Called both from the answerer thread and from WriteBatch, which already holds this lock, so
    // the mutex must allow the same thread to take it again.
    std::lock_guard lock(mutex_);
    written.committed = false;
    // Nothing of the batch is known to be kept: those records are answered in full next time.
    for (const Outcome& o : written.outcomes)
    {
        for (const auto& [key, rev] : o.commit.seen)
        {
            // Also ends the connection's watching of the record, so it gets no pushes for it until
            // a later command notes it again.
            Unsee(key.first, key.second);
        }
    }
}

void DatasetService::AnswerBatch(Written& written)
{
    std::vector<Job>& batch = written.batch;
    for (std::size_t i = 0; i < batch.size(); ++i)
    {
        Outcome& o = written.outcomes[i];
        // There are three cases: a kept command in a committed batch sends its pushes and its
        // reply, a refused one sends the error it already has, and the rest lose their reply and
        // get the server error.
        if (written.committed && o.kept)
        {
            Deliver(o.commit);
        }
        else if (!o.commit.refused)
        {
            Debug::LogErrorf("server: connection {0}: {1} was not applied", batch[i].connection,
                             Printable(batch[i].command));
            o.reply = CommandReply{Json::Value::MakeObject(), std::string(kErrServer), {}};
        }
        batch[i].done(std::move(o.reply));
    }
}

// Runs one command inside the batch's transaction, with the service's lock held. True keeps its
// changes, even if the reply carries an error; false drops them. What must wait for the commit is
// put in commit instead of being sent from here.
bool DatasetService::ApplyCommand(const CommandRequest& request, const RecordCommand* command,
                                  CommandReply& reply, Commit& commit)
{
    const Json::Value& p = request.payload;
    if (!request.sessionId.empty())
    {
        // A repeated session and index is not applied again; the client gets the stored reply. The
        // fingerprint tells a true repeat from a different request under the same index, which
        // gets an error and leaves the first reply stored.
        if (std::optional<AppliedRow> first = store_.Applied(request.sessionId, request.index))
        {
            if (first->fingerprint != request.fingerprint)
            {
                reply.error = kErrIndexReused;
                return true;
            }
            reply.payload = ParseStored(first->reply);
            reply.error = first->error;
            Debug::Infof(
                "server: connection {0}: {1}:{2} was applied before a restart; answered "
                "from its first reply",
                request.connection, Printable(request.command), request.index);
            return true;
        }
    }

    const std::string_view id = request.command;
    std::string uid(StringOr(p, "uid"));
    const Json::Value* readOnlyValue = p.Find("readOnly");
    const bool readOnly = readOnlyValue != nullptr && readOnlyValue->GetBool().value_or(false);
    const std::string device = std::string(request.deviceHash.substr(0, 7));
    const std::int64_t now = core_.NowMs();
    std::optional<PlayerRow> player;
    std::string actor = uid;
    bool shared = false;

    if (id == kNew)
    {
        PlayerRow row;
        // A new record ignores any uid in the request. The token is 16 random bytes in hex, and
        // the client receives it in the answer to this command.
        row.uid = NewPublicId(store_);
        row.token = Crypto::RandomHex(16);
        if (row.uid.empty() || row.token.empty())
        {
            return false;
        }
        row.created = now;
        row.deviceHash = device;
        player = row;
        uid = row.uid;
        actor = uid;
        players_[std::string(request.sessionId)].insert(uid);
    }
    else
    {
        player = store_.Player(uid);
        // The tuning record can be synced without a token; other commands on it are refused.
        if (uid == kTuningUid)
        {
            if (id != kSync)
            {
                reply.error = kErrReadOnly;
                return true;
            }
        }
        else if (const auto rule = access_.find(StringOr(p, "model")); rule != access_.end())
        {
            // The rule gets the records this session has proved and returns the one that acts, or
            // nothing to refuse. A record that has a token belongs to a player and cannot be
            // reached this way, whatever the rule says.
            std::optional<std::string> who =
                rule->second(uid, players_[std::string(request.sessionId)]);
            if (!who || (player && !player->token.empty()))
            {
                Debug::Infof("server: connection {0}: refused {1} on a shared record",
                             request.connection, Printable(id));
                reply.error = kErrAuth;
                return true;
            }
            actor = std::move(*who);
            shared = true;
            if (!player)
            {
                // A shared record comes into being on first use. This row exists only in memory
                // until PutPlayer below; its revision is 0, which is what marks the record as
                // changed further down.
                PlayerRow row;
                row.uid = uid;
                row.created = now;
                player = row;
            }
        }
        else if (!player || player->token.empty() ||
                 !Crypto::SameSecret(StringOr(p, "token"), player->token))
        {
            if (id == kClose)
            {
                // Ending the use of a record reveals and changes nothing, so a client holding a
                // wrong token can still leave it for another identity.
                commit.forget.emplace_back(request.connection, uid);
                return true;
            }
            Debug::Infof("server: connection {0}: refused {1}: not authenticated",
                         request.connection, Printable(id));
            reply.error = kErrAuth;
            return true;
        }
        else if (id == kClose)
        {
            // The session gives up its proof, so shared-record rules no longer see this player
            // among its records.
            players_[std::string(request.sessionId)].erase(uid);
        }
        else
        {
            players_[std::string(request.sessionId)].insert(uid);
        }
    }
    if (!player)
    {
        return false;
    }

    // One command stamps all its cells with the same next revision. With the record at 7, its
    // cells get 8, and a connection that has seen 7 is later sent what is newer than 7. If nothing
    // changes, the record stays at 7 and 8 is used by the next change.
    const std::int64_t rev = player->rev + 1;
    RecordEdit edit(store_, uid, rev);
    // On a shared record this is the player who acts, while uid names the record being changed.
    edit.actor_ = actor;
    if (id == kNew)
    {
        if (init_)
        {
            init_(edit);
        }
        for (const auto& step : newPlayerSteps_)
        {
            step(edit);
        }
    }
    // The client's modified values, stored as they came and not echoed back. All of them are
    // checked before any is stored, so a refused request leaves the record as it was.
    std::set<std::pair<std::string, std::string>> fromClient;
    // The two names are views into the request's payload, which outlives this list; just the
    // serialized text is owned.
    std::vector<std::tuple<std::string_view, std::string_view, std::string>> writes;
    for (const Json::Member& m : p.members())
    {
        // Reserved fields and members that are not objects are skipped without an error; the rest
        // are taken as sections.
        if (IsReserved(m.key) || !m.value.IsObject())
        {
            continue;
        }
        // A shared record changes only through its commands, never by a client's own cells.
        const bool locked = readOnly || uid == kTuningUid || shared;
        if (!ValidName(m.key) || locked)
        {
            reply.error = locked ? kErrReadOnly : kErrBadRequest;
            return Refused(commit);
        }
        for (const Json::Member& cell : m.value.members())
        {
            if (std::any_of(serverOwned_.begin(), serverOwned_.end(),
                            [&](const ServerOwned& rule) { return rule(m.key, cell.key); }))
            {
                Debug::Infof("server: {0} may not set {1}.{2}; dropped", Printable(uid),
                             Printable(m.key), Printable(cell.key));
                continue;
            }
            std::string text = Json::Serialize(cell.value);
            // The count runs over all sections of the request: with 20000 cells collected, the
            // next one refuses the request as a whole.
            if (cell.key.empty() || cell.key.size() > kMaxNameBytes || cell.key.front() == '$' ||
                text.size() > kMaxCellBytes || writes.size() >= kMaxCellsPerRequest)
            {
                reply.error = kErrBadRequest;
                return Refused(commit);
            }
            writes.emplace_back(m.key, cell.key, std::move(text));
        }
    }
    for (const auto& [section, key, text] : writes)
    {
        if (!store_.PutCell(uid, section, key, text, rev))
        {
            return false;
        }
        fromClient.emplace(section, key);
    }
    const std::size_t cells = writes.size();
    // The last case makes sure a shared record is stored on first use even when its command writes
    // no cell.
    bool changed = id == kNew || cells > 0 || (shared && player->rev == 0);

    std::vector<ConnectionId> others;
    if (const auto watching = watchers_.find(uid); watching != watchers_.end())
    {
        for (ConnectionId connection : watching->second)
        {
            if (connection != request.connection)
            {
                others.push_back(connection);
            }
        }
    }
    if (uid != kTuningUid && !shared && !device.empty() && device != player->deviceHash)
    {
        // The record is played on this device now; the others hear of it.
        player->deviceHash = device;
        changed = true;
        for (ConnectionId c : others)
        {
            Json::Value push = Json::Value::MakeObject();
            push.Set("uid", uid);
            push.Set("devhash", device);
            commit.pushes.push_back({c, std::move(push)});
        }
    }

    if (command != nullptr)
    {
        const Json::Value* params = p.Find("_custom");
        static const Json::Value kNoParams = Json::Value::MakeObject();
        // An error string returned by the handler goes to the client but undoes nothing: cells it
        // has set are kept. To drop the command, the edit itself must have failed, which is
        // checked next.
        reply.error =
            (*command)(edit, params != nullptr && params->IsObject() ? *params : kNoParams);
    }
    if (edit.failed_)
    {
        return false;
    }
    // Measured after the writes so that it counts them. The cells are already in the transaction
    // at this point, so the refusal depends on the false result to keep them out.
    if ((cells > 0 || edit.changed_) && uid != kTuningUid &&
        store_.RecordBytes(uid) > static_cast<std::int64_t>(core_.settings().maxRecordBytes))
    {
        Debug::Infof("server: connection {0}: refused {1}: record {2} would pass {3} bytes",
                     request.connection, Printable(id), Printable(uid),
                     core_.settings().maxRecordBytes);
        reply.error = kErrBadRequest;
        return Refused(commit);
    }
    changed = changed || edit.changed_;
    if (changed)
    {
        player->rev = rev;
        if (!store_.PutPlayer(*player))
        {
            return false;
        }
    }
    for (const auto& key : edit.serverSet_)
    {
        // If the client sent 5 for a cell and the handler set it to 3, the client still believes
        // 5. Taking the cell off the skip list makes the answer carry the 3.
        fromClient.erase(key);
    }

    const auto mine = seen_.find(request.connection);
    // A connection with no noted revision gets the whole record. Note updates seen_ after each
    // kept command, so a second command in the same batch gets just the difference.
    const bool full = id == kNew || mine == seen_.end() || !mine->second.contains(uid);
    const std::int64_t seenRev = full ? 0 : mine->second.at(uid);
    reply.payload = Answer(*player, seenRev, fromClient, full);
    if (id == kNew)
    {
        reply.payload.Set("uid", uid);
        reply.payload.Set("token", player->token);
    }
    if (edit.custom_.size() > 0)
    {
        reply.payload.Set("_custom", edit.custom_);
    }
    if (id == kClose)
    {
        commit.forget.emplace_back(request.connection, uid);
    }
    else
    {
        commit.seen.push_back({{request.connection, uid}, player->rev});
    }
    if (changed && uid != kTuningUid)
    {
        for (ConnectionId c : others)
        {
            // The other connections did not write these cells, so nothing is skipped for them. The
            // push can be empty when only the device changed; their revision still moves on.
            Json::Value push = Answer(*player, seen_[c][uid], {}, false);
            if (push.size() > 0)
            {
                push.Set("uid", uid);
                commit.pushes.push_back({c, std::move(push)});
            }
            commit.seen.push_back({{c, uid}, player->rev});
        }
    }
    const ServerSettings& limits = core_.settings();
    // Written once: the text kept for a repeat is the text that goes out.
    reply.payloadText = Json::Serialize(reply.payload);
    // Stored in the same transaction as the changes, so a reply is kept exactly when its command
    // is. A request without a session has nothing to be repeated under and is not stored.
    if (!request.sessionId.empty() &&
        !store_.PutApplied(
            request.sessionId, request.index,
            {std::string(request.fingerprint), reply.payloadText, reply.error},
            {static_cast<std::int64_t>(limits.replyCacheSize),
             static_cast<std::int64_t>(limits.replyCacheBytes),
             static_cast<std::int64_t>(limits.replyDiskBytes)},
            now))
    {
        return false;
    }
    ++applied_;
    return true;
}

std::int32_t RecordEdit::resetCount() const
{
    const std::optional<PlayerRow> player = store_.Player(uid_);
    return player ? player->resetCount : 0;
}

// Builds the payload from the store: the whole record when full, otherwise what is newer than
// seenRev without the cells in skip. It reads the record's current state, so all writes of the
// command must come before it.
Json::Value DatasetService::Answer(const PlayerRow& player, std::int64_t seenRev,
                                   const std::set<std::pair<std::string, std::string>>& skip,
                                   bool full)
{
    Json::Value out = Json::Value::MakeObject();
    if (full)
    {
        out.Set("fullSync", true);
        out.Set("created", player.created);
        out.Set("reset", player.reset);
        out.Set("resetCount", static_cast<std::int64_t>(player.resetCount));
        out.Set("dev", static_cast<std::int64_t>(player.dev ? 1 : 0));
        if (!player.deviceHash.empty())
        {
            out.Set("devhash", player.deviceHash);
        }
    }
    const std::int64_t after = full ? 0 : seenRev;
    std::map<std::string, Json::Value> sections;
    for (const SectionRow& s : store_.Sections(player.uid, after))
    {
        if (s.deleted)
        {
            // A receiver of differences must be told to drop the section. A full answer simply
            // leaves it out.
            if (!full)
            {
                Json::Value gone = Json::Value::MakeObject();
                gone.Set("$delete", "1");
                sections.emplace(s.name, std::move(gone));
            }
        }
        else if (full)
        {
            // Gives a live section with no cells an empty object, so it still appears in a full
            // answer.
            sections.emplace(s.name, Json::Value::MakeObject());
        }
    }
    for (const CellRow& c : store_.Cells(player.uid, after))
    {
        if (!full && skip.contains({c.section, c.key}))
        {
            continue;
        }
        Json::Value& section = sections[c.section];
        // In a partial answer the section may not be in the map yet; the lookup then creates a
        // null value, which must become an object before cells are set.
        if (section.IsNull())
        {
            section = Json::Value::MakeObject();
        }
        if (section.Find("$delete") == nullptr)
        {
            section.Set(c.key, *c.value);
        }
    }
    for (auto& [name, value] : sections)
    {
        out.Set(name, std::move(value));
    }
    return out;
}

// ---- changes made by the server ----

bool DatasetService::EditLocked(std::string_view uid, const std::function<void(RecordEdit&)>& edit,
                                Commit& commit)
{
    return store_.Transact(
        [&]
        {
            std::optional<PlayerRow> player = store_.Player(uid);
            if (!player)
            {
                return false;
            }
            RecordEdit record(store_, std::string(uid), player->rev + 1);
            edit(record);
            if (record.failed_)
            {
                return false;
            }
            if (!record.changed_)
            {
                return true;
            }
            player->rev = record.rev_;
            if (!store_.PutPlayer(*player))
            {
                return false;
            }
            // Tuning changes go out as one announcement through the core, not as a push to each
            // connection watching the record.
            if (uid == kTuningUid)
            {
                commit.tuningChanged = true;
                return true;
            }
            const auto watching = watchers_.find(uid);
            // No request stands behind this edit, so each watching connection is told, with none
            // left out as the sender.
            for (ConnectionId connection :
                 watching != watchers_.end() ? watching->second : std::set<ConnectionId>{})
            {
                Json::Value push = Answer(*player, seen_[connection][std::string(uid)], {}, false);
                push.Set("uid", std::string(uid));
                commit.pushes.push_back({connection, std::move(push)});
                commit.seen.push_back({{connection, std::string(uid)}, player->rev});
            }
            return true;
        });
}

bool DatasetService::EditRecord(std::string_view uid, const std::function<void(RecordEdit&)>& edit)
{
    Commit commit;
    {
        std::lock_guard lock(mutex_);
        if (!EditLocked(uid, edit, commit))
        {
            Debug::LogErrorf("server: record {0} was not changed", Printable(uid));
            return false;
        }
        Note(commit);
    }
    // Outside the service's lock: the core takes its own.
    Deliver(commit);
    return true;
}

void DatasetService::Note(const Commit& commit)
{
    std::lock_guard lock(mutex_);
    for (const auto& [key, rev] : commit.seen)
    {
        // A connection that closed while its command waited is forgotten already.
        if (core_.connected(key.first))
        {
            See(key.first, key.second, rev);
        }
    }
    for (const auto& [connection, uid] : commit.forget)
    {
        Unsee(connection, uid);
    }
}

// seen_ and watchers_ hold the same pairs from both sides: pushes find connections through
// watchers_ and their revisions through seen_. Change them through See and Unsee so that they stay
// in step.
void DatasetService::See(ConnectionId connection, const std::string& uid, std::int64_t rev)
{
    seen_[connection][uid] = rev;
    watchers_[uid].insert(connection);
}

// The uid must not refer to a key inside seen_ or watchers_, because it is used again after the
// first erase. An emptied map may stay in seen_ until the connection closes; it counts the same as
// having seen nothing.
void DatasetService::Unsee(ConnectionId connection, const std::string& uid)
{
    if (const auto at = seen_.find(connection); at != seen_.end())
    {
        at->second.erase(uid);
    }
    if (const auto w = watchers_.find(uid); w != watchers_.end())
    {
        w->second.erase(connection);
        if (w->second.empty())
        {
            watchers_.erase(w);
        }
    }
}

// To be called only after the changes are committed, since a push cannot be taken back. The
// revisions were noted earlier, under the lock, so a later change builds on them even if these
// pushes are still on their way.
void DatasetService::Deliver(const Commit& commit)
{
    for (const Commit::Push& push : commit.pushes)
    {
        core_.Push(push.connection, kSync, push.payload);
    }
    if (commit.tuningChanged)
    {
        core_.AnnounceTuningChange();
    }
}

bool DatasetService::SetTuningCell(std::string_view file, std::string_view index,
                                   std::string_view rowKey, std::string_view column,
                                   std::string_view value)
{
    // An empty value is allowed; the four names are not.
    if (file.empty() || index.empty() || rowKey.empty() || column.empty())
    {
        return false;
    }
    const std::string section = "tun_" + std::string(file);
    // Read before the service's lock is taken: the core's lock is never taken inside it.
    const std::int64_t now = core_.NowMs();
    return EditRecord(
        kTuningUid,
        [&](RecordEdit& r)
        {
            // "rows" alternates row key and that row's list of column and value.
            Json::Value rows = r.Get(section, "rows").value_or(Json::Value::MakeArray());
            Json::Array items = rows.IsArray() ? rows.items() : Json::Array{};
            bool placed = false;
            // With rows r1, [hp, 10], setting hp of r1 to 12 replaces the 10; setting mp of r1 to
            // 5 gives r1, [hp, 12, mp, 5]; setting hp of r2 to 7 appends r2, [hp, 7]. Testing k +
            // 1 keeps the loop inside the list when its length is odd.
            for (std::size_t k = 0; k + 1 < items.size(); k += 2)
            {
                const std::string* key = items[k].GetString();
                if (key == nullptr || *key != rowKey || !items[k + 1].IsArray())
                {
                    continue;
                }
                Json::Array cells = items[k + 1].items();
                bool replaced = false;
                for (std::size_t c = 0; c + 1 < cells.size(); c += 2)
                {
                    const std::string* name = cells[c].GetString();
                    if (name != nullptr && *name == column)
                    {
                        cells[c + 1] = Json::Value(value);
                        replaced = true;
                    }
                }
                if (!replaced)
                {
                    cells.emplace_back(column);
                    cells.emplace_back(value);
                }
                items[k + 1] = Json::Value(std::move(cells));
                placed = true;
            }
            if (!placed)
            {
                items.emplace_back(rowKey);
                items.emplace_back(Json::Array{Json::Value(column), Json::Value(value)});
            }
            const Json::Value newRows(std::move(items));
            r.Set(section, "file", file);
            r.Set(section, "index", index);
            r.Set(section, "rows", newRows);
            r.Set("tuning", "ts", now);
            // Covers just the section changed here and its rows. Writing the same rows again gives
            // the same hash, while the time still moves on.
            r.Set("tuning", "hash", Crypto::Md5Hex(section + Json::Serialize(newRows)));
        });
}

bool DatasetService::ClearTuning(std::string_view file)
{
    const std::string section = "tun_" + std::string(file);
    const std::int64_t now = core_.NowMs();
    return EditRecord(kTuningUid,
                      [&](RecordEdit& r)
                      {
                          // Returning without a change makes the edit succeed, so clearing a file
                          // that has no tuning is no error and announces nothing.
                          if (!r.HasSection(section))
                          {
                              return;
                          }
                          r.DeleteSection(section);
                          r.Set("tuning", "ts", now);
                          r.Set("tuning", "hash", Crypto::Md5Hex("cleared " + section));
                      });
}

// Returns whether the line was one of these commands, not whether it worked; that is told in
// answer. For another command the answer is left untouched.
bool DatasetService::ApplyOperatorLine(std::string_view line, std::string& answer)
{
    std::istringstream in{std::string(line)};
    std::string cmd;
    in >> cmd;
    if (cmd == "tun")
    {
        std::string file, index, row, column, value;
        in >> file >> index >> row >> column;
        // The value is the rest of the line and may hold spaces: tun items 0 sword note very sharp
        // sets the column note to very sharp.
        std::getline(in >> std::ws, value);
        const bool ok = !column.empty() && SetTuningCell(file, index, row, column, value);
        answer = ok ? "ok" : "usage: tun <file> <index> <row> <column> <value>";
        return true;
    }
    if (cmd == "tun-clear")
    {
        std::string file;
        in >> file;
        answer = !file.empty() && ClearTuning(file) ? "ok" : "usage: tun-clear <file>";
        return true;
    }
    return false;
}

std::optional<Json::Value> DatasetService::ReadCell(std::string_view uid, std::string_view section,
                                                    std::string_view key)
{
    std::lock_guard lock(mutex_);
    const std::optional<std::string> text = store_.Cell(uid, section, key);
    if (!text)
    {
        return std::nullopt;
    }
    // No result means there is no such cell. A cell whose text does not parse comes back as a null
    // value instead.
    return ParseStored(*text);
}

std::vector<std::string> DatasetService::SectionNames(std::string_view uid)
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const SectionRow& s : store_.Sections(uid, 0))
    {
        if (!s.deleted)
        {
            out.push_back(s.name);
        }
    }
    return out;
}

bool DatasetService::SetDeveloper(std::string_view uid, bool dev)
{
    std::lock_guard lock(mutex_);
    return store_.Transact(
        [&]
        {
            std::optional<PlayerRow> player = store_.Player(uid);
            if (!player)
            {
                return false;
            }
            // The revision is not raised and nobody is pushed to, so a connection that already has
            // the record learns of the flag in its next full answer.
            player->dev = dev;
            return store_.PutPlayer(*player);
        });
}

}  // namespace HoldoutServer
