#pragma once
// The dataset protocol of the stand-in server: "kv4new" makes a player record (a new uid and
// its token), "kv4sync" answers a full sync on the first sync of a connection and the changes
// since the last answer after it, "kv4close" ends a record's use on a connection, and named
// record commands change a record. Every request but the tuning record's read must carry the
// token issued for its uid. Each command's changes, its reply and the sections the client sent
// are kept or undone together; the commands that come while a transaction commits are applied
// in the order they came and commit together in the next one, and each is answered once the
// transaction that holds it is durable: by the caller that found none committing, or, once
// WriteOnOwnThread is called, by a writer thread of the service's own, so a host's threads go
// on reading requests while a transaction syncs. A command sent again after a restart is
// answered from its first reply. A record changed outside a command is pushed ("kv4sync") to
// the connections that use it; a change of the tuning record is announced with the "tuning"
// signal.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Json.h"
#include "server/BatchThread.h"
#include "server/RecordStore.h"
#include "server/ServerCore.h"

namespace HoldoutServer
{
// One record inside one transaction. Values are JSON values; what a command or an edit sets
// goes back to the client.
class RecordEdit
{
public:
    const std::string& uid() const { return uid_; }
    // How often the record was reset; 0 for a record the store does not know.
    std::int32_t resetCount() const;
    std::optional<Json::Value> Get(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    std::vector<std::string> Sections() const;
    // One cell of every player's record (for tables across players): record id -> value.
    std::map<std::string, Json::Value> Column(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, Json::Value value);
    // The token of another player's record, for the commands that check who owns it; nothing
    // when there is no such record.
    std::optional<std::string> TokenOf(std::string_view uid) const;
    // The client is told with "$delete".
    void DeleteSection(std::string_view section);
    // The "_custom" members of the command's reply.
    Json::Value& custom() { return custom_; }
    // The player the command runs for: the record's own id, or for a record of a shared model
    // the player its access rule named; empty for changes the server makes itself.
    const std::string& actor() const { return actor_; }

private:
    friend class DatasetService;
    RecordEdit(RecordStore& store, std::string uid, std::int64_t rev)
        : store_(store), uid_(std::move(uid)), rev_(rev)
    {
    }
    RecordStore& store_;
    std::string uid_;
    std::int64_t rev_;
    bool failed_ = false;
    bool changed_ = false;
    std::string actor_;
    Json::Value custom_ = Json::Value::MakeObject();
    std::set<std::pair<std::string, std::string>> serverSet_;
};

class DatasetService
{
public:
    static constexpr std::string_view kTuningUid = "tuning";

    // A named command: changes the record, fills `record.custom()`, answers an error code or
    // the empty text.
    using RecordCommand = std::function<std::string(RecordEdit& record, const Json::Value& params)>;

    // Registers the dataset commands with the core; both must outlive the service.
    DatasetService(ServerCore& core, RecordStore& store);
    ~DatasetService();
    DatasetService(const DatasetService&) = delete;
    DatasetService& operator=(const DatasetService&) = delete;

    // Who may use a record of a shared model (a record without a token of its own, such as a
    // channel two players share), asked with the record's id and the players whose tokens
    // were checked on the connection: the player acting, or nothing to refuse. The record is
    // made on its first allowed use.
    using ModelAccess = std::function<std::optional<std::string>(
        std::string_view uid, const std::set<std::string>& players)>;

    // Transactions are written on a thread of the service's own and answered on another, so
    // the next transaction is written while the last one's replies go out; the service's end
    // writes and answers the commands queued by then. Called before any command comes.
    void WriteOnOwnThread();
    // Writes and answers what is queued and lets those threads go; called once no command
    // comes any more, before what the commands use ends.
    void StopWriting();

    bool RegisterRecordCommand(std::string name, RecordCommand command);
    // False when the model has a rule already or is the player's own ("user").
    bool SetModelAccess(std::string model, ModelAccess access);
    // Fills the record of every new player.
    void SetNewPlayerRecord(std::function<void(RecordEdit&)> init);
    // Adds to what a new player's record holds, after the record above.
    void AddNewPlayerStep(std::function<void(RecordEdit&)> step);
    // Cells only the server's commands may change: a client's own value for one is dropped
    // (logged) and the rest of its request goes ahead. Rules add up.
    using ServerOwned = std::function<bool(std::string_view section, std::string_view key)>;
    void AddServerOwnedCells(ServerOwned rule);

    // A change made by the server itself, committed at once and pushed to the connections
    // that use the record. False when the record does not exist or the change failed.
    bool EditRecord(std::string_view uid, const std::function<void(RecordEdit&)>& edit);
    // Replaces one cell of a table for every client ("tun" section "tun_<file>"), then
    // announces the tuning change.
    bool SetTuningCell(std::string_view file, std::string_view index, std::string_view rowKey,
                       std::string_view column, std::string_view value);
    bool ClearTuning(std::string_view file);

    // Operator lines: "tun <file> <index> <row> <column> <value...>", "tun-clear <file>". False
    // for a line that is not one of them (the core's own lines then apply).
    bool ApplyOperatorLine(std::string_view line, std::string& answer);

    std::optional<Json::Value> ReadCell(std::string_view uid, std::string_view section,
                                        std::string_view key);
    std::vector<std::string> SectionNames(std::string_view uid);
    bool SetDeveloper(std::string_view uid, bool dev);
    std::uint64_t commandsApplied() const;
    // Transactions of commands committed: with commandsApplied, how many share one.
    std::uint64_t transactionsCommitted() const;

private:
    struct Commit;
    struct Job;
    struct Outcome;
    struct Written;
    // Marks the request refused: its changes are rolled back and the refusal answered.
    static bool Refused(Commit& commit);

    // Queues the command; the caller that finds no transaction committing writes the queue
    // until it is empty, unless the writer thread does.
    void Enqueue(const CommandRequest& request, const RecordCommand* command, ReplySink done);
    void WriteBatch(std::vector<Job>& batch);
    void AnswerBatch(Written& written);
    // Marks the batch as not kept: its commands are answered as not applied, and their records
    // in full next time.
    void Forget(Written& written);
    // What each connection was answered of a record, as the commit records it.
    void Note(const Commit& commit);
    bool ApplyCommand(const CommandRequest& request, const RecordCommand* command,
                      CommandReply& reply, Commit& commit);
    Json::Value Answer(const PlayerRow& player, std::int64_t seenRev,
                       const std::set<std::pair<std::string, std::string>>& skip, bool full);
    bool EditLocked(std::string_view uid, const std::function<void(RecordEdit&)>& edit,
                    Commit& commit);
    void Deliver(const Commit& commit);

    ServerCore& core_;
    RecordStore& store_;
    mutable std::recursive_mutex mutex_;
    // The commands waiting for the next transaction, and whether one is being written.
    std::mutex queueMutex_;
    std::vector<Job> queue_;
    bool writing_ = false;
    std::unique_ptr<BatchThread<Written>> answerer_;
    std::unique_ptr<BatchThread<Job>> writer_;
    std::vector<std::string> registered_;
    std::map<std::string, RecordCommand, std::less<>> commands_;
    std::map<std::string, ModelAccess, std::less<>> access_;
    // The players whose tokens were checked in each session: a request re-sent after a
    // reconnection, before any other, acts as the players the session had shown.
    std::map<std::string, std::set<std::string>, std::less<>> players_;
    std::uint64_t issued_ = 0;
    std::function<void(RecordEdit&)> init_;
    std::vector<std::function<void(RecordEdit&)>> newPlayerSteps_;
    std::vector<ServerOwned> serverOwned_;
    // What each connection was last answered of each record it uses, and the connections that
    // use each record.
    std::map<ConnectionId, std::map<std::string, std::int64_t>> seen_;
    std::map<std::string, std::set<ConnectionId>, std::less<>> watchers_;
    void See(ConnectionId connection, const std::string& uid, std::int64_t rev);
    void Unsee(ConnectionId connection, const std::string& uid);
    std::uint64_t applied_ = 0;
    std::uint64_t transactions_ = 0;
};

}  // namespace HoldoutServer
