#pragma once
// The stand-in server's records in SQLite: every player record and the tuning record (cells by
// section and key, each stamped with the record revision that last changed it), the replies of
// applied commands (so a command sent again after a restart is answered, not applied twice)
// and the issued session ids. All SQL takes bound parameters only. Not thread-safe, but for
// SyncLog: the dataset service serialises every other use.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/json/Json.h"

struct sqlite3;
struct sqlite3_stmt;

namespace HoldoutServer
{
struct PlayerRow
{
    std::string uid;
    std::string token;
    std::int64_t created = 0;
    std::int64_t reset = 0;
    std::int32_t resetCount = 0;
    bool dev = false;
    std::string deviceHash;  // the first 7 characters of the device that plays the record now
    std::int64_t rev = 0;
};

struct SectionRow
{
    std::string name;
    std::int64_t rev = 0;
    bool deleted = false;
};

struct CellRow
{
    std::string section;
    std::string key;
    std::int64_t rev = 0;
    std::shared_ptr<const Json::Value> value;  // the stored text parsed (null when it is no JSON)
};

// What resuming a stored session takes.
struct SessionRow
{
    std::string device;
    std::string key;           // the secret its holder proves
    std::int64_t resumes = 0;  // the number of its last resume
};

struct AppliedRow
{
    std::string fingerprint;
    std::string reply;  // payload JSON text
    std::string error;
};

class RecordStore
{
public:
    // Opens (creating when missing) the database file; `ok` tells whether it could.
    explicit RecordStore(std::filesystem::path file);
    virtual ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    bool ok() const { return db_ != nullptr; }
    const std::filesystem::path& file() const { return file_; }

    // Runs `work` in one transaction, committed when it returns true, else rolled back. False
    // when the work or the commit failed: then nothing of it is kept.
    bool Transact(const std::function<bool()>& work);

    // When a transaction's changes are on disk: as its commit returns, or only once SyncLog
    // has returned true after it.
    enum class Durable
    {
        AtCommit,
        AtSyncLog,
    };
    // A transaction of many parts, each kept or undone on its own: Begin, Part for each, then
    // Commit, which is true once all that the kept parts changed is committed, and durable as
    // `durable` says. False from Begin or Commit leaves nothing of the transaction.
    bool Begin(Durable durable = Durable::AtCommit);
    // Runs `work` inside the open transaction: its changes stay when it returns true, else
    // they are undone and it is false.
    bool Part(const std::function<bool()>& work);
    bool Commit();
    // Puts on disk every transaction committed before the call; false when that failed. Safe
    // to call on any thread, while another writes.
    virtual bool SyncLog();

    std::optional<PlayerRow> Player(std::string_view uid);
    bool PutPlayer(const PlayerRow& row);

    std::optional<std::string> Cell(std::string_view uid, std::string_view section,
                                    std::string_view key);
    // The cell's stored text parsed (a null value when it is no JSON); null when there is no
    // such cell.
    std::shared_ptr<const Json::Value> Value(std::string_view uid, std::string_view section,
                                             std::string_view key);
    // Stores a cell at `rev` and marks its section present. A cell that already holds `json`
    // is not written again; it is answered as changed at `rev` while its record is held.
    bool PutCell(std::string_view uid, std::string_view section, std::string_view key,
                 std::string_view json, std::int64_t rev);
    // Drops the section's cells and keeps a deleted mark at `rev`.
    bool DeleteSection(std::string_view uid, std::string_view section, std::int64_t rev);
    // Sections changed after `afterRev`, deleted ones included, in name order.
    std::vector<SectionRow> Sections(std::string_view uid, std::int64_t afterRev);
    // Cells changed after `afterRev`, by section and key.
    std::vector<CellRow> Cells(std::string_view uid, std::int64_t afterRev);
    // One cell of every record that has it: record id and stored value.
    std::vector<std::pair<std::string, std::string>> Column(std::string_view section,
                                                            std::string_view key);

    // The stored size of a record's keys and values.
    std::int64_t RecordBytes(std::string_view uid);

    std::optional<AppliedRow> Applied(std::string_view sid, std::int32_t index);
    // Bounds on the kept replies: per session by count and bytes (the newest reply is always
    // kept), and in bytes over all sessions.
    struct AppliedLimits
    {
        std::int64_t keep = 0;
        std::int64_t keepBytes = 0;
        std::int64_t totalBytes = 0;
    };
    // Keeps the session's replies within its bounds; past the bound of all sessions the least
    // recently used sessions lose all of theirs first. Marks the session used at `nowMs`.
    bool PutApplied(std::string_view sid, std::int32_t index, const AppliedRow& row,
                    const AppliedLimits& limits, std::int64_t nowMs);

    // The session when it was used since `sinceMs`; a look marks it used at `nowMs`.
    std::optional<SessionRow> Session(std::string_view sid, std::int64_t sinceMs,
                                      std::int64_t nowMs);
    // Stores a new session, or a stored one's last resume.
    bool PutSession(std::string_view sid, const SessionRow& row, std::int64_t nowMs);
    bool HasSession(std::string_view sid);
    // Forgets sessions unused since `beforeMs`, and then the least recently used ones past
    // `keep` (those that kept no reply first), with their replies.
    bool ExpireSessions(std::int64_t beforeMs, std::int64_t keep);

private:
    class Statement;
    class Checkpointer;
    // A record's sections and cells as stored, read once and then kept up with every change
    // made through this store, so a command reads its record from memory. Dropped at any undo.
    struct CachedCell
    {
        std::string json;
        std::int64_t rev = 0;
        // Parsed when first answered, so a value answered again and again is parsed once.
        std::shared_ptr<const Json::Value> value;
    };
    struct CachedSection
    {
        std::int64_t rev = 0;
        bool deleted = false;
        std::map<std::string, CachedCell, std::less<>> cells;
    };
    // A held cell at the revision that changed it.
    struct Change
    {
        std::int64_t rev = 0;
        const std::string* section = nullptr;
        const std::string* key = nullptr;
        CachedCell* cell = nullptr;
    };
    struct CachedRecord
    {
        std::map<std::string, CachedSection, std::less<>> sections;
        std::int64_t bytes = 0;  // as RecordBytes counts them
        // The cells by the revision that last changed them, oldest first, so the cells changed
        // after a revision are found without walking the record. A cell changed again is listed
        // again: an entry that no longer matches its cell's revision is passed over.
        std::vector<Change> changes;
        std::size_t indexed = 0;  // the cells listed when the list was last made afresh
    };
    // Parsed once, when first asked for.
    const std::shared_ptr<const Json::Value>& Parsed(CachedCell& cell);
    // Lists the record's cells afresh by revision.
    static void Index(CachedRecord& record);
    // Marks the held cell changed at `rev`.
    static void Changed(CachedRecord& record, const std::string& section, const std::string& key,
                        CachedCell& cell, std::int64_t rev);
    // The record, read from the file when it is not held; null when the store is closed.
    CachedRecord* Record(std::string_view uid);
    void ForgetRecords();
    // What one session's kept replies come to, so they are pruned only past a bound.
    struct Tally
    {
        std::int64_t rows = 0;
        std::int64_t bytes = 0;
        std::int64_t usedMs = -1;  // the last use written for the session, -1 when not known
    };
    void CountApplied(std::string_view sid, Tally& tally);
    // Drops whole sessions' replies, least recently used first, all but `sid`'s, until the
    // replies of all sessions come to `target` bytes or less.
    bool DropOldestReplies(std::string_view sid, std::int64_t target);
    void ReleaseReads();
    void OpenLog();
    // Back to syncing at every commit, after a transaction that left it to SyncLog.
    void RaiseSync();
    // After an undo: the counts kept beside the replies are counted again when next needed.
    void ForgetCounts();
    Statement& Prepare(const char* sql);
    bool Exec(const char* sql);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    // The write-ahead log, opened on its own for SyncLog; -1 when it could not be, and then
    // every commit syncs.
    int logFd_ = -1;
    bool syncLowered_ = false;
    // Copies the write-ahead log back into the file on a connection and thread of its own, so
    // a commit does not wait for it.
    std::unique_ptr<Checkpointer> checkpointer_;
    std::vector<std::unique_ptr<Statement>> statements_;
    std::unordered_map<std::string, Tally> tallies_;
    std::map<std::string, CachedRecord, std::less<>> records_;
    // The player rows read or written since the records were last let go, kept the same way.
    std::map<std::string, PlayerRow, std::less<>> players_;
    // The held records the open transaction has changed.
    std::set<std::string, std::less<>> touched_;
    // What the held records take, roughly: their bytes and a fixed cost per cell.
    std::int64_t recordsHeld_ = 0;
    // The bytes of all kept replies; counted again after every prune, -1 until first needed.
    std::int64_t appliedBytes_ = -1;
};

}  // namespace HoldoutServer
