#include "server/RecordStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>

#include "foundation/Debug.h"

namespace HoldoutServer
{
using Kv4::Debug;

namespace
{
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS players(
  uid TEXT PRIMARY KEY, token TEXT NOT NULL, created INTEGER NOT NULL, reset INTEGER NOT NULL,
  reset_count INTEGER NOT NULL, dev INTEGER NOT NULL, device_hash TEXT NOT NULL,
  rev INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sections(
  uid TEXT NOT NULL, name TEXT NOT NULL, rev INTEGER NOT NULL, deleted INTEGER NOT NULL,
  PRIMARY KEY(uid, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS cells(
  uid TEXT NOT NULL, section TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
  rev INTEGER NOT NULL, PRIMARY KEY(uid, section, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS applied(
  sid TEXT NOT NULL, idx INTEGER NOT NULL, fingerprint TEXT NOT NULL, reply TEXT NOT NULL,
  error TEXT NOT NULL, PRIMARY KEY(sid, idx));
CREATE TABLE IF NOT EXISTS sessions(sid TEXT PRIMARY KEY, created INTEGER NOT NULL);
)";

// What the records held in memory may take (the records of a thousand players in play), and
// what a held cell costs beyond its text.
constexpr std::int64_t kRecordsHeldBytes = 32 << 20;
constexpr std::int64_t kHeldCellCost = 160;
// A parsed value takes about this many times its text.
constexpr std::int64_t kParsedCost = 3;
constexpr std::size_t kPlayersHeld = 100000;
constexpr std::int64_t kSessionUseGrainMs = 1000;

// The log is copied back once it holds this many pages. The log starts over only at a write
// that begins once all of it is copied, which a writer that never pauses never does on its
// own: past the second bound the copier copies again as soon as it is done, and the commit
// that finds it idle with little left copies that rest itself, so the next write starts the
// log over. Past the third the commit waits for the copier and copies whatever is left.
constexpr int kCheckpointPages = 1000;
constexpr int kStartOverPages = 2000;
constexpr int kRestLeftPages = 200;
constexpr int kWalPagesLimit = 6000;

// Columns added after the first release; adding one that exists fails and is ignored.
constexpr const char* kSessionColumns[] = {
    "ALTER TABLE sessions ADD COLUMN device TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE sessions ADD COLUMN used INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE sessions ADD COLUMN key TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE sessions ADD COLUMN resumes INTEGER NOT NULL DEFAULT 0",
};
}  // namespace

// One prepared statement, reset before every use.
class RecordStore::Statement
{
public:
    Statement(sqlite3* db, const char* sql) : sql_(sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
        {
            Debug::LogErrorf("server: record store: cannot prepare a statement: {0}",
                             sqlite3_errmsg(db));
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }

    const char* sql() const { return sql_; }
    bool ok() const { return stmt_ != nullptr; }

    Statement& Start()
    {
        if (stmt_ != nullptr)
        {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
        next_ = 1;
        return *this;
    }
    Statement& Bind(std::string_view text)
    {
        if (stmt_ != nullptr)
        {
            sqlite3_bind_text(stmt_, next_, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        }
        ++next_;
        return *this;
    }
    Statement& Bind(std::int64_t v)
    {
        if (stmt_ != nullptr)
        {
            sqlite3_bind_int64(stmt_, next_, v);
        }
        ++next_;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_MISUSE; }
    bool Run()
    {
        const int rc = Step();
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        {
            Debug::LogErrorf("server: record store: a write failed: {0}", sqlite3_errstr(rc));
            return false;
        }
        return true;
    }
    std::string Text(int column) const
    {
        const auto* p = sqlite3_column_text(stmt_, column);
        return p != nullptr
                   ? std::string(reinterpret_cast<const char*>(p),
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                   : std::string();
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    const char* sql_;
    sqlite3_stmt* stmt_ = nullptr;
    int next_ = 1;
};

class RecordStore::Checkpointer
{
public:
    explicit Checkpointer(const std::filesystem::path& file)
    {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db_, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr) != SQLITE_OK)
        {
            Debug::LogErrorf("server: record store: cannot open the log's copier: {0}",
                             db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        fileFd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        thread_ = std::thread([this] { Run(); });
    }
    ~Checkpointer()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
        {
            thread_.join();
        }
        sqlite3_close(db_);
        if (fileFd_ >= 0)
        {
            ::close(fileFd_);
        }
    }
    bool ok() const { return db_ != nullptr; }
    // Told on the writer's connection `db`, after each commit, how many pages the log holds:
    // wakes the copier once per so many new ones, and gets the log started over.
    void Logged(sqlite3* db, const char* name, int pages)
    {
        if (pages < lastPages_)
        {
            nextCopy_ = kCheckpointPages;  // the log started over
        }
        lastPages_ = pages;
        if (pages >= kWalPagesLimit)
        {
            const std::lock_guard copying(copying_);
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
            return;
        }
        if (pages >= kStartOverPages)
        {
            // Only while the copier is idle: woken again at once, it would never be found so
            // with little left.
            const std::unique_lock copying(copying_, std::try_to_lock);
            if (!copying.owns_lock())
            {
                return;
            }
            // The copier's last count, unless it is of an earlier log.
            const std::uint64_t last = copied_.load();
            const int logged = static_cast<int>(last >> 32);
            const int left = logged <= pages ? pages - static_cast<int>(last & 0xffffffffu) : pages;
            if (left <= kRestLeftPages)
            {
                // Never waits: a passive copy on the writer's own connection.
                sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                return;
            }
            Wake();
            return;
        }
        if (pages >= nextCopy_)
        {
            nextCopy_ = pages + kCheckpointPages;
            Wake();
        }
    }

private:
    void Wake()
    {
        {
            std::lock_guard lock(mutex_);
            wanted_ = true;
        }
        wake_.notify_one();
    }

    void Run()
    {
        std::unique_lock lock(mutex_);
        while (true)
        {
            wake_.wait(lock, [this] { return wanted_ || stop_; });
            if (stop_)
            {
                return;
            }
            wanted_ = false;
            lock.unlock();
            {
                const std::lock_guard copying(copying_);
                // A passive copy never blocks the writer; it copies what was committed when it
                // started.
                int logged = 0;
                int copied = 0;
                const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE,
                                                         &logged, &copied);
                if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                {
                    Debug::LogErrorf("server: record store: copying the log back failed: {0}",
                                     sqlite3_errstr(rc));
                }
                // SQLite syncs the file only once all of the log is copied, which the writer's
                // own copy does: what was copied here is synced here, so that copy has only its
                // own pages left to sync.
                if (fileFd_ >= 0 && copied > 0)
                {
                    (void)::fdatasync(fileFd_);
                }
                if (rc == SQLITE_OK && logged >= 0 && copied >= 0)
                {
                    copied_.store(static_cast<std::uint64_t>(logged) << 32 |
                                  static_cast<std::uint32_t>(copied));
                }
            }
            lock.lock();
        }
    }

    sqlite3* db_ = nullptr;
    int fileFd_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stop_ = false;
    // Held by whoever copies the log back.
    std::mutex copying_;
    // The log's pages and those of them copied back, as the copier last found them (high and
    // low half).
    std::atomic<std::uint64_t> copied_{0};
    // Only the writer's thread reads and sets these.
    int lastPages_ = 0;
    int nextCopy_ = kCheckpointPages;
    std::thread thread_;
};

RecordStore::RecordStore(std::filesystem::path file) : file_(std::move(file))
{
    std::error_code ec;
    if (file_.has_parent_path())
    {
        std::filesystem::create_directories(file_.parent_path(), ec);
    }
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
    {
        Debug::LogErrorf("server: cannot open the record store {0}: {1}", file_.string(),
                         db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // Tokens live here: only the owner may read the file (the journal files follow its mode).
    std::filesystem::permissions(
        file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    sqlite3_busy_timeout(db_, 5000);
    // A committed command survives a crash of the process and of the machine.
    // The write-ahead log is cut back after a checkpoint, so one large change does not keep
    // its size on disk.
    // The records in play stay in memory: a command reads a few pages of each table.
    if (!Exec("PRAGMA journal_mode=WAL;") || !Exec("PRAGMA synchronous=FULL;") ||
        !Exec("PRAGMA cache_size=-32768;") || !Exec("PRAGMA journal_size_limit=16777216;") ||
        !Exec(kSchema))
    {
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    for (const char* column : kSessionColumns)
    {
        sqlite3_exec(db_, column, nullptr, nullptr, nullptr);
    }
    Exec("CREATE INDEX IF NOT EXISTS sessions_used ON sessions(used);");
    // Answers come from the records held in memory: an index by revision would only cost
    // every cell write one more change.
    Exec("DROP INDEX IF EXISTS cells_rev;");
    Exec("UPDATE sessions SET used = created WHERE used = 0;");
    OpenLog();
    checkpointer_ = std::make_unique<Checkpointer>(file_);
    if (checkpointer_->ok())
    {
        // The hook takes the place of SQLite's own copying at commit.
        sqlite3_wal_hook(
            db_,
            [](void* self, sqlite3* db, const char* name, int pages)
            {
                static_cast<Checkpointer*>(self)->Logged(db, name, pages);
                return SQLITE_OK;
            },
            checkpointer_.get());
    }
    else
    {
        checkpointer_.reset();
    }
}

RecordStore::~RecordStore()
{
    if (db_ != nullptr)
    {
        sqlite3_wal_hook(db_, nullptr, nullptr);
    }
    checkpointer_.reset();
    statements_.clear();
    sqlite3_close(db_);
    if (logFd_ >= 0)
    {
        ::close(logFd_);
    }
}

// A commit that syncs makes its writer wait for the disk, and the commands that come
// meanwhile wait for the writer. A transaction that is durable only at SyncLog commits without
// syncing (synchronous=NORMAL, which in WAL mode may lose the last commits at a power cut but
// never leaves the file inconsistent) and is put on disk by SyncLog, on another thread, while
// the next one is written: whoever answers its commands calls SyncLog first. The sync is
// fdatasync on a descriptor of our own for the log, which syncs the same file SQLite writes
// through its own: SQLite keeps that file open, and in place, for as long as a connection is
// open on the database. Copying the log back still syncs both files before the log starts
// over, so a commit never lost is never overwritten unsynced.
void RecordStore::OpenLog()
{
    const std::string log = file_.string() + "-wal";
    logFd_ = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat ours = {};
    if (logFd_ < 0 || ::fstat(logFd_, &ours) != 0)
    {
        Debug::Infof("server: record store: every commit syncs: cannot open {0}", log);
        if (logFd_ >= 0)
        {
            ::close(logFd_);
        }
        logFd_ = -1;
        return;
    }
    // The file at the path must be the one SQLite holds open, found among the process's own
    // descriptors.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec))
    {
        struct stat theirs = {};
        const int fd = std::atoi(entry.path().filename().c_str());
        if (fd != logFd_ && ::fstat(fd, &theirs) == 0 && theirs.st_dev == ours.st_dev &&
            theirs.st_ino == ours.st_ino)
        {
            return;
        }
    }
    Debug::Infof("server: record store: every commit syncs: {0} is not the log in use", log);
    ::close(logFd_);
    logFd_ = -1;
}

bool RecordStore::SyncLog()
{
    if (logFd_ < 0)
    {
        return true;  // every commit synced itself
    }
    if (::fdatasync(logFd_) != 0)
    {
        Debug::LogErrorf("server: record store: cannot sync the log: {0}", std::strerror(errno));
        return false;
    }
    return true;
}

bool RecordStore::Exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK)
    {
        Debug::LogErrorf("server: record store: {0}", message != nullptr ? message : "failed");
        sqlite3_free(message);
        return false;
    }
    return true;
}

void RecordStore::ReleaseReads()
{
    for (auto& s : statements_)
    {
        s->Start();
    }
}

RecordStore::Statement& RecordStore::Prepare(const char* sql)
{
    for (auto& s : statements_)
    {
        if (s->sql() == sql)
        {
            return s->Start();
        }
    }
    statements_.push_back(std::make_unique<Statement>(db_, sql));
    return statements_.back()->Start();
}

bool RecordStore::Transact(const std::function<bool()>& work)
{
    if (!Begin())
    {
        return false;
    }
    if (!Part(work))
    {
        Exec("ROLLBACK;");
        return false;
    }
    return Commit();
}

bool RecordStore::Begin(Durable durable)
{
    // A statement left on a row holds a read snapshot, and while one is held the write-ahead
    // log can never start over: it would grow with every change.
    ReleaseReads();
    static const char* sql = "BEGIN IMMEDIATE";
    static const char* lower = "PRAGMA synchronous=NORMAL";
    if (db_ == nullptr)
    {
        return false;
    }
    // The level is kept between transactions only: SQLite refuses to change it inside one.
    if (durable == Durable::AtSyncLog && logFd_ >= 0 && Prepare(lower).Run())
    {
        syncLowered_ = true;
    }
    if (!Prepare(sql).Run())
    {
        RaiseSync();
        return false;
    }
    return true;
}

void RecordStore::RaiseSync()
{
    static const char* raise = "PRAGMA synchronous=FULL";
    if (syncLowered_)
    {
        syncLowered_ = false;
        Prepare(raise).Run();
    }
}

bool RecordStore::Part(const std::function<bool()>& work)
{
    static const char* savepoint = "SAVEPOINT part";
    static const char* undo = "ROLLBACK TO part";
    static const char* release = "RELEASE part";
    if (db_ == nullptr || !Prepare(savepoint).Run())
    {
        return false;
    }
    bool done = false;
    try
    {
        done = work();
    }
    catch (const std::exception& e)
    {
        Debug::LogErrorf("server: record store: a change failed: {0}", e.what());
    }
    ReleaseReads();
    if (!done)
    {
        Prepare(undo).Run();
        ForgetCounts();
        // What the open transaction has changed of a record is read back when next needed.
        for (const std::string& uid : touched_)
        {
            if (const auto held = records_.find(uid); held != records_.end())
            {
                records_.erase(held);
            }
            if (const auto held = players_.find(uid); held != players_.end())
            {
                players_.erase(held);
            }
        }
        touched_.clear();
    }
    return Prepare(release).Run() && done;
}

bool RecordStore::Commit()
{
    ReleaseReads();
    static const char* sql = "COMMIT";
    if (db_ != nullptr && Prepare(sql).Run())
    {
        touched_.clear();
        RaiseSync();
        return true;
    }
    Exec("ROLLBACK;");
    RaiseSync();
    ForgetCounts();
    ForgetRecords();
    touched_.clear();
    return false;
}

void RecordStore::ForgetCounts()
{
    tallies_.clear();
    appliedBytes_ = -1;
}

void RecordStore::ForgetRecords()
{
    // What the open transaction touched stays marked: a record read again within it holds
    // its changes, which an undo must still drop.
    records_.clear();
    players_.clear();
    recordsHeld_ = 0;
}

RecordStore::CachedRecord* RecordStore::Record(std::string_view uid)
{
    if (db_ == nullptr)
    {
        return nullptr;
    }
    if (const auto held = records_.find(uid); held != records_.end())
    {
        return &held->second;
    }
    if (recordsHeld_ > kRecordsHeldBytes)
    {
        ForgetRecords();
    }
    static const char* sectionsSql = "SELECT name, rev, deleted FROM sections WHERE uid = ?";
    static const char* cellsSql = "SELECT section, key, value, rev FROM cells WHERE uid = ?";
    CachedRecord record;
    Statement& sections = Prepare(sectionsSql).Bind(uid);
    while (sections.Step() == SQLITE_ROW)
    {
        CachedSection& section = record.sections[sections.Text(0)];
        section.rev = sections.Int(1);
        section.deleted = sections.Int(2) != 0;
    }
    Statement& cells = Prepare(cellsSql).Bind(uid);
    std::int64_t count = 0;
    while (cells.Step() == SQLITE_ROW)
    {
        std::string section = cells.Text(0);
        std::string key = cells.Text(1);
        std::string json = cells.Text(2);
        record.bytes += static_cast<std::int64_t>(section.size() + key.size() + json.size());
        ++count;
        record.sections[std::move(section)].cells[std::move(key)] = {std::move(json), cells.Int(3),
                                                                     nullptr};
    }
    ReleaseReads();
    recordsHeld_ += record.bytes + count * kHeldCellCost;
    CachedRecord& held = records_.emplace(std::string(uid), std::move(record)).first->second;
    Index(held);
    return &held;
}

void RecordStore::Index(CachedRecord& record)
{
    record.changes.clear();
    for (auto& [name, section] : record.sections)
    {
        for (auto& [key, cell] : section.cells)
        {
            record.changes.push_back({cell.rev, &name, &key, &cell});
        }
    }
    std::stable_sort(record.changes.begin(), record.changes.end(),
                     [](const Change& a, const Change& b) { return a.rev < b.rev; });
    record.indexed = record.changes.size();
}

void RecordStore::Changed(CachedRecord& record, const std::string& section, const std::string& key,
                          CachedCell& cell, std::int64_t rev)
{
    cell.rev = rev;
    const bool inOrder = record.changes.empty() || record.changes.back().rev <= rev;
    record.changes.push_back({rev, &section, &key, &cell});
    // Made afresh when out of order, and before the entries passed over outgrow the cells.
    if (!inOrder || record.changes.size() > 2 * record.indexed + 64)
    {
        Index(record);
    }
}

std::optional<PlayerRow> RecordStore::Player(std::string_view uid)
{
    if (db_ == nullptr)
    {
        return std::nullopt;
    }
    if (const auto held = players_.find(uid); held != players_.end())
    {
        return held->second;
    }
    static const char* sql =
        "SELECT uid, token, created, reset, reset_count, dev, device_hash, rev FROM players "
        "WHERE uid = ?";
    Statement& s = Prepare(sql).Bind(uid);
    if (s.Step() != SQLITE_ROW)
    {
        return std::nullopt;
    }
    PlayerRow row{s.Text(0),     s.Text(1), s.Int(2), s.Int(3), static_cast<std::int32_t>(s.Int(4)),
                  s.Int(5) != 0, s.Text(6), s.Int(7)};
    ReleaseReads();
    if (players_.size() >= kPlayersHeld)
    {
        ForgetRecords();
    }
    return players_.emplace(row.uid, row).first->second;
}

bool RecordStore::PutPlayer(const PlayerRow& row)
{
    static const char* sql =
        "INSERT INTO players(uid, token, created, reset, reset_count, dev, device_hash, rev) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(uid) DO UPDATE SET token = excluded.token, "
        "created = excluded.created, reset = excluded.reset, reset_count = excluded.reset_count, "
        "dev = excluded.dev, device_hash = excluded.device_hash, rev = excluded.rev";
    static const char* revSql = "UPDATE players SET rev = ? WHERE uid = ?";
    if (db_ == nullptr)
    {
        return false;
    }
    const auto held = players_.find(row.uid);
    // Most commands only move the record's revision on.
    const bool onlyRev = held != players_.end() && held->second.token == row.token &&
                         held->second.created == row.created && held->second.reset == row.reset &&
                         held->second.resetCount == row.resetCount && held->second.dev == row.dev &&
                         held->second.deviceHash == row.deviceHash;
    touched_.emplace(row.uid);
    const bool written = onlyRev ? Prepare(revSql).Bind(row.rev).Bind(row.uid).Run()
                                 : Prepare(sql)
                                       .Bind(row.uid)
                                       .Bind(row.token)
                                       .Bind(row.created)
                                       .Bind(row.reset)
                                       .Bind(static_cast<std::int64_t>(row.resetCount))
                                       .Bind(static_cast<std::int64_t>(row.dev ? 1 : 0))
                                       .Bind(row.deviceHash)
                                       .Bind(row.rev)
                                       .Run();
    if (!written)
    {
        return false;
    }
    if (held != players_.end())
    {
        held->second = row;
    }
    else
    {
        if (players_.size() >= kPlayersHeld)
        {
            ForgetRecords();
        }
        players_.emplace(row.uid, row);
    }
    return true;
}

std::optional<std::string> RecordStore::Cell(std::string_view uid, std::string_view section,
                                             std::string_view key)
{
    const CachedRecord* record = Record(uid);
    if (record == nullptr)
    {
        return std::nullopt;
    }
    const auto held = record->sections.find(section);
    if (held == record->sections.end())
    {
        return std::nullopt;
    }
    const auto cell = held->second.cells.find(key);
    return cell != held->second.cells.end() ? std::optional<std::string>(cell->second.json)
                                            : std::nullopt;
}

std::shared_ptr<const Json::Value> RecordStore::Value(std::string_view uid,
                                                      std::string_view section,
                                                      std::string_view key)
{
    CachedRecord* record = Record(uid);
    if (record == nullptr)
    {
        return nullptr;
    }
    const auto held = record->sections.find(section);
    if (held == record->sections.end())
    {
        return nullptr;
    }
    const auto cell = held->second.cells.find(key);
    return cell != held->second.cells.end() ? Parsed(cell->second) : nullptr;
}

const std::shared_ptr<const Json::Value>& RecordStore::Parsed(CachedCell& cell)
{
    if (cell.value == nullptr)
    {
        Json::ParseLimits limits;
        limits.maxBytes = std::max(limits.maxBytes, cell.json.size());
        std::optional<Json::Value> parsed = Json::Parse(cell.json, limits);
        cell.value =
            std::make_shared<const Json::Value>(parsed ? std::move(*parsed) : Json::Value());
        recordsHeld_ += static_cast<std::int64_t>(cell.json.size()) * kParsedCost;
    }
    return cell.value;
}

bool RecordStore::PutCell(std::string_view uid, std::string_view section, std::string_view key,
                          std::string_view json, std::int64_t rev)
{
    static const char* cellSql =
        "INSERT INTO cells(uid, section, key, value, rev) VALUES(?, ?, ?, ?, ?) "
        "ON CONFLICT(uid, section, key) DO UPDATE SET value = excluded.value, rev = excluded.rev";
    static const char* sectionSql =
        "INSERT INTO sections(uid, name, rev, deleted) VALUES(?, ?, ?, 0) "
        "ON CONFLICT(uid, name) DO UPDATE SET rev = excluded.rev, deleted = 0";
    CachedRecord* record = Record(uid);
    if (record == nullptr)
    {
        return false;
    }
    auto held = record->sections.find(section);
    const bool present = held != record->sections.end() && !held->second.deleted;
    const CachedCell* old = nullptr;
    if (present)
    {
        const auto cell = held->second.cells.find(key);
        old = cell != held->second.cells.end() ? &cell->second : nullptr;
    }
    touched_.emplace(uid);
    if (old != nullptr && old->json == json)
    {
        // Set again to what it holds: answered again, but not written. Only this process's
        // answers read a cell's revision, and each connection it answers is answered the
        // value at this revision, so one read back from the file at its older revision answers
        // no one differently.
        const auto cell = held->second.cells.find(key);
        Changed(*record, held->first, cell->first, cell->second, rev);
        return true;
    }
    // A present section's revision is never read: only its deletion mark is.
    if (!Prepare(cellSql).Bind(uid).Bind(section).Bind(key).Bind(json).Bind(rev).Run() ||
        (!present && !Prepare(sectionSql).Bind(uid).Bind(section).Bind(rev).Run()))
    {
        return false;
    }
    if (held == record->sections.end())
    {
        held = record->sections.emplace(std::string(section), CachedSection{}).first;
    }
    if (!present)
    {
        held->second.rev = rev;
        held->second.deleted = false;
    }
    const auto size = static_cast<std::int64_t>(json.size());
    if (old != nullptr)
    {
        record->bytes += size - static_cast<std::int64_t>(old->json.size());
        recordsHeld_ += size - static_cast<std::int64_t>(old->json.size());
    }
    else
    {
        const auto added = static_cast<std::int64_t>(section.size() + key.size()) + size;
        record->bytes += added;
        recordsHeld_ += added + kHeldCellCost;
    }
    const auto cell = held->second.cells.try_emplace(std::string(key)).first;
    cell->second.json.assign(json);
    cell->second.value.reset();
    Changed(*record, held->first, cell->first, cell->second, rev);
    return true;
}

bool RecordStore::DeleteSection(std::string_view uid, std::string_view section, std::int64_t rev)
{
    static const char* cellSql = "DELETE FROM cells WHERE uid = ? AND section = ?";
    static const char* sectionSql =
        "INSERT INTO sections(uid, name, rev, deleted) VALUES(?, ?, ?, 1) "
        "ON CONFLICT(uid, name) DO UPDATE SET rev = excluded.rev, deleted = 1";
    CachedRecord* record = Record(uid);
    touched_.emplace(uid);
    if (record == nullptr || !Prepare(cellSql).Bind(uid).Bind(section).Run() ||
        !Prepare(sectionSql).Bind(uid).Bind(section).Bind(rev).Run())
    {
        return false;
    }
    CachedSection& held = record->sections[std::string(section)];
    for (const auto& [key, cell] : held.cells)
    {
        record->bytes -= static_cast<std::int64_t>(section.size() + key.size() + cell.json.size());
    }
    held.cells.clear();
    held.rev = rev;
    held.deleted = true;
    Index(*record);
    return true;
}

std::vector<SectionRow> RecordStore::Sections(std::string_view uid, std::int64_t afterRev)
{
    std::vector<SectionRow> out;
    if (const CachedRecord* record = Record(uid); record != nullptr)
    {
        for (const auto& [name, section] : record->sections)
        {
            if (section.rev > afterRev)
            {
                out.push_back({name, section.rev, section.deleted});
            }
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> RecordStore::Column(std::string_view section,
                                                                     std::string_view key)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (db_ == nullptr)
    {
        return out;
    }
    static const char* sql =
        "SELECT uid, value FROM cells WHERE section = ? AND key = ? ORDER BY uid";
    Statement& s = Prepare(sql).Bind(section).Bind(key);
    while (s.Step() == SQLITE_ROW)
    {
        out.emplace_back(s.Text(0), s.Text(1));
    }
    return out;
}

std::vector<CellRow> RecordStore::Cells(std::string_view uid, std::int64_t afterRev)
{
    std::vector<CellRow> out;
    CachedRecord* record = Record(uid);
    if (record == nullptr)
    {
        return out;
    }
    const auto add = [&](const std::string& section, const std::string& key, CachedCell& cell)
    { out.push_back({section, key, cell.rev, Parsed(cell)}); };
    const auto first =
        std::upper_bound(record->changes.begin(), record->changes.end(), afterRev,
                         [](std::int64_t rev, const Change& c) { return rev < c.rev; });
    if (first == record->changes.begin())
    {
        for (auto& [name, section] : record->sections)
        {
            for (auto& [key, cell] : section.cells)
            {
                add(name, key, cell);
            }
        }
        return out;
    }
    std::vector<const Change*> changed;
    for (auto c = first; c != record->changes.end(); ++c)
    {
        if (c->cell->rev == c->rev)
        {
            changed.push_back(&*c);
        }
    }
    std::sort(changed.begin(), changed.end(),
              [](const Change* a, const Change* b)
              { return std::tie(*a->section, *a->key) < std::tie(*b->section, *b->key); });
    for (std::size_t i = 0; i < changed.size(); ++i)
    {
        // A cell set twice at one revision is listed twice.
        if (i == 0 || changed[i]->cell != changed[i - 1]->cell)
        {
            add(*changed[i]->section, *changed[i]->key, *changed[i]->cell);
        }
    }
    return out;
}

std::optional<AppliedRow> RecordStore::Applied(std::string_view sid, std::int32_t index)
{
    if (db_ == nullptr)
    {
        return std::nullopt;
    }
    static const char* sql =
        "SELECT fingerprint, reply, error FROM applied WHERE sid = ? AND idx = ?";
    Statement& s = Prepare(sql).Bind(sid).Bind(static_cast<std::int64_t>(index));
    if (s.Step() != SQLITE_ROW)
    {
        return std::nullopt;
    }
    return AppliedRow{s.Text(0), s.Text(1), s.Text(2)};
}

std::int64_t RecordStore::RecordBytes(std::string_view uid)
{
    const CachedRecord* record = Record(uid);
    return record != nullptr ? record->bytes : 0;
}

bool RecordStore::PutApplied(std::string_view sid, std::int32_t index, const AppliedRow& row,
                             const AppliedLimits& limits, std::int64_t nowMs)
{
    static const char* sql =
        "INSERT OR REPLACE INTO applied(sid, idx, fingerprint, reply, error) VALUES(?, ?, ?, ?, ?)";
    static const char* touch = "UPDATE sessions SET used = ? WHERE sid = ?";
    if (db_ == nullptr || !Prepare(sql)
                               .Bind(sid)
                               .Bind(static_cast<std::int64_t>(index))
                               .Bind(row.fingerprint)
                               .Bind(row.reply)
                               .Bind(row.error)
                               .Run())
    {
        return false;
    }
    if (tallies_.size() > 100000)
    {
        tallies_.clear();
    }
    auto [at, added] = tallies_.try_emplace(std::string(sid));
    Tally& tally = at->second;
    // The use only orders sessions for expiry, which counts in hours: a session busy with
    // command after command has it written once a second, not at every command.
    if (tally.usedMs < 0 || nowMs - tally.usedMs >= kSessionUseGrainMs || nowMs < tally.usedMs)
    {
        if (!Prepare(touch).Bind(nowMs).Bind(sid).Run())
        {
            return false;
        }
        tally.usedMs = nowMs;
    }
    const auto bytes = static_cast<std::int64_t>(row.reply.size());
    if (added)
    {
        CountApplied(sid, tally);
    }
    else
    {
        // A replaced row is counted twice until the next count: the bound errs on the safe side.
        ++tally.rows;
        tally.bytes += bytes;
    }
    if (appliedBytes_ < 0)
    {
        static const char* total =
            "SELECT COALESCE(SUM(length(CAST(reply AS BLOB))), 0) FROM applied";
        Statement& s = Prepare(total);
        appliedBytes_ = s.Step() == SQLITE_ROW ? s.Int(0) : 0;
    }
    else
    {
        appliedBytes_ += bytes;
    }
    // One session never keeps more than all of them may.
    const std::int64_t keepBytes = std::min(limits.keepBytes, limits.totalBytes);
    if (tally.rows > limits.keep || tally.bytes > keepBytes)
    {
        // What the prune frees is counted on the session's rows alone: the sum over every
        // session is not read again.
        Tally before;
        CountApplied(sid, before);
        // Down to three quarters of either bound, so the next prune is many replies away.
        static const char* prune =
            "DELETE FROM applied WHERE sid = ?1 AND rowid IN (SELECT rowid FROM (SELECT rowid, "
            "ROW_NUMBER() OVER (ORDER BY rowid DESC) AS n, SUM(length(CAST(reply AS BLOB))) OVER "
            "(ORDER BY rowid DESC) AS total FROM applied WHERE sid = ?1) WHERE n > 1 AND (n > ?2 "
            "OR total > ?3))";
        if (!Prepare(prune).Bind(sid).Bind(limits.keep * 3 / 4).Bind(keepBytes * 3 / 4).Run())
        {
            return false;
        }
        CountApplied(sid, tally);
        appliedBytes_ -= before.bytes - tally.bytes;
    }
    if (appliedBytes_ > limits.totalBytes)
    {
        return DropOldestReplies(sid, limits.totalBytes * 3 / 4);
    }
    return true;
}

bool RecordStore::DropOldestReplies(std::string_view sid, std::int64_t target)
{
    static const char* oldest =
        "SELECT applied.sid, SUM(length(CAST(reply AS BLOB))) FROM applied LEFT JOIN sessions ON "
        "sessions.sid = applied.sid WHERE applied.sid != ? GROUP BY applied.sid ORDER BY "
        "COALESCE(MAX(sessions.used), 0), applied.sid";
    std::vector<std::string> victims;
    std::int64_t left = appliedBytes_;
    Statement& s = Prepare(oldest).Bind(sid);
    while (left > target && s.Step() == SQLITE_ROW)
    {
        victims.push_back(s.Text(0));
        left -= s.Int(1);
    }
    ReleaseReads();
    static const char* drop = "DELETE FROM applied WHERE sid = ?";
    for (const std::string& victim : victims)
    {
        if (!Prepare(drop).Bind(victim).Run())
        {
            return false;
        }
        tallies_.erase(victim);
    }
    appliedBytes_ = -1;
    return true;
}

void RecordStore::CountApplied(std::string_view sid, Tally& tally)
{
    static const char* sql =
        "SELECT COUNT(*), COALESCE(SUM(length(CAST(reply AS BLOB))), 0) FROM applied WHERE sid = ?";
    Statement& s = Prepare(sql).Bind(sid);
    const bool row = s.Step() == SQLITE_ROW;
    tally.rows = row ? s.Int(0) : 0;
    tally.bytes = row ? s.Int(1) : 0;
}

bool RecordStore::HasSession(std::string_view sid)
{
    static const char* sql = "SELECT 1 FROM sessions WHERE sid = ?";
    return db_ != nullptr && Prepare(sql).Bind(sid).Step() == SQLITE_ROW;
}

std::optional<SessionRow> RecordStore::Session(std::string_view sid, std::int64_t sinceMs,
                                               std::int64_t nowMs)
{
    if (db_ == nullptr)
    {
        return std::nullopt;
    }
    static const char* sql =
        "SELECT device, key, resumes FROM sessions WHERE sid = ? AND used >= ?";
    Statement& s = Prepare(sql).Bind(sid).Bind(sinceMs);
    if (s.Step() != SQLITE_ROW)
    {
        return std::nullopt;
    }
    SessionRow row{s.Text(0), s.Text(1), s.Int(2)};
    static const char* touch = "UPDATE sessions SET used = ? WHERE sid = ?";
    Prepare(touch).Bind(nowMs).Bind(sid).Run();
    return row;
}

bool RecordStore::PutSession(std::string_view sid, const SessionRow& row, std::int64_t nowMs)
{
    static const char* sql =
        "INSERT INTO sessions(sid, created, device, used, key, resumes) VALUES(?1, ?2, ?3, ?2, "
        "?4, ?5) ON CONFLICT(sid) DO UPDATE SET used = excluded.used, resumes = "
        "MAX(resumes, excluded.resumes)";
    return db_ != nullptr && Prepare(sql)
                                 .Bind(sid)
                                 .Bind(nowMs)
                                 .Bind(row.device)
                                 .Bind(row.key)
                                 .Bind(row.resumes)
                                 .Run();
}

bool RecordStore::ExpireSessions(std::int64_t beforeMs, std::int64_t keep)
{
    static const char* expired = "DELETE FROM sessions WHERE used < ?";
    static const char* surplus =
        "DELETE FROM sessions WHERE sid IN (SELECT sid FROM sessions ORDER BY EXISTS(SELECT 1 "
        "FROM applied WHERE applied.sid = sessions.sid) DESC, used DESC LIMIT -1 OFFSET ?)";
    static const char* orphans = "DELETE FROM applied WHERE sid NOT IN (SELECT sid FROM sessions)";
    ForgetCounts();
    return db_ != nullptr && Prepare(expired).Bind(beforeMs).Run() &&
           Prepare(surplus).Bind(keep).Run() && Prepare(orphans).Run();
}

}  // namespace HoldoutServer
