#pragma once
// A server-mirrored record of named sections with a queue of named server commands. Game code
// asks for changes through Execute; the reply's sections are merged, the section listeners are
// told, then the command's callback runs. Local writes ride along with the next command, and a
// "kv4sync" of its own goes out when changes have waited for a second. One command of a
// dataset is in flight at a time, in the order queued. Main thread only.
//
// [SECTIONS] types | fields | commands | sections | listeners | engine callbacks | internals

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/ParseNode.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "services/DataSection.h"

namespace Kv4
{
class Json;
class ServerMessenger;

enum class SectionChange : std::int32_t
{
    Added = 0,
    Deleted = 1,
    Modified = 2,
    Finish = 3,
};

class Dataset : public Engine::Component
{
public:
    // ---- [types] ----
    struct DataChange
    {
        DataChange() = default;
        // The merge's own: made from the reply's views, with the old value, in place. A full
        // sync makes tens of thousands, so a change is kept to two cache lines: a short key
        // sits in the record itself; a longer one, and the reply's name for the section where
        // it is not the section's own (a section merged under its id or type), in a text of
        // their own.
        DataChange(std::string_view cell, std::shared_ptr<DataSection> owner,
                   const DataValue::Box& old, std::optional<std::string_view> sectAsGiven)
            : ds(std::move(owner))
        {
            SetKey(cell, sectAsGiven);
            if (!std::holds_alternative<std::monostate>(old))
            {
                oldv = old;
            }
        }
        DataChange(const DataChange& other)
            : ds(other.ds), type(other.type), oldv(other.oldv), newv(other.newv)
        {
            SetKey(other.key(), other.renamed_ != 0 ? std::optional(other.sect()) : std::nullopt);
        }
        DataChange(DataChange&&) noexcept = default;
        DataChange& operator=(const DataChange& other)
        {
            if (this != &other)
            {
                *this = DataChange(other);
            }
            return *this;
        }
        DataChange& operator=(DataChange&&) noexcept = default;
        ~DataChange() = default;

        // The section name as the reply gave it.
        std::string_view sect() const
        {
            if (renamed_ == 0 && ds != nullptr)
            {
                return ds->name;
            }
            if (spill_ == nullptr)
            {
                return {};
            }
            std::uint32_t sectLength = 0;
            std::memcpy(&sectLength, spill_.get(), sizeof sectLength);
            return {spill_.get() + sizeof sectLength + SpilledKey(), sectLength};
        }
        std::string_view key() const
        {
            if (keyLength_ <= kShortKey)
            {
                return {shortKey_, keyLength_};
            }
            return spill_ != nullptr
                       ? std::string_view(spill_.get() + sizeof(std::uint32_t), keyLength_)
                       : std::string_view();
        }

        std::shared_ptr<DataSection> ds;
        DataType type = DataType::Int;  // not filled by the merge

    private:
        // Beside the type, in room the values' alignment leaves free (a frame, and so a key,
        // is far shorter than 2 GB).
        std::uint32_t keyLength_ : 31 = 0;
        std::uint32_t renamed_ : 1 = 0;

    public:
        DataValue::Box oldv;  // empty for a new cell
        DataValue::Box newv;

    private:
        static constexpr std::size_t kShortKey = 16;

        std::size_t SpilledKey() const { return keyLength_ <= kShortKey ? 0 : keyLength_; }

        void SetKey(std::string_view k, std::optional<std::string_view> sectAsGiven)
        {
            keyLength_ = static_cast<std::uint32_t>(k.size()) & 0x7fffffffU;
            renamed_ = sectAsGiven ? 1 : 0;
            if (k.size() <= kShortKey)
            {
                CopyShortKey(k);
            }
            if (k.size() <= kShortKey && !sectAsGiven)
            {
                return;
            }
            // The section's length, the key where it does not fit in place, the section.
            const std::string_view sect = sectAsGiven.value_or(std::string_view());
            const auto sectLength = static_cast<std::uint32_t>(sect.size());
            const std::size_t spilled = SpilledKey();
            spill_ = std::make_unique<char[]>(sizeof sectLength + spilled + sect.size());
            std::memcpy(spill_.get(), &sectLength, sizeof sectLength);
            std::memcpy(spill_.get() + sizeof sectLength, k.data(), spilled);
            if (!sect.empty())
            {
                std::memcpy(spill_.get() + sizeof sectLength + spilled, sect.data(), sect.size());
            }
        }

        // Copies a short key in whole words, reading and writing only its own bytes.
        void CopyShortKey(std::string_view k)
        {
            const auto copy = [&](std::size_t at, auto word)
            {
                std::memcpy(&word, k.data() + at, sizeof word);
                std::memcpy(shortKey_ + at, &word, sizeof word);
            };
            if (k.size() >= 8)
            {
                copy(0, std::uint64_t{});
                copy(k.size() - 8, std::uint64_t{});
            }
            else if (k.size() >= 4)
            {
                copy(0, std::uint32_t{});
                copy(k.size() - 4, std::uint32_t{});
            }
            else if (!k.empty())
            {
                shortKey_[0] = k[0];
                shortKey_[k.size() / 2] = k[k.size() / 2];
                shortKey_[k.size() - 1] = k[k.size() - 1];
            }
        }

        char shortKey_[kShortKey] = {};
        std::unique_ptr<char[]> spill_;
    };

    // The "_custom" members of a reply by name.
    using ResultMap = std::map<std::string, ParseNodeCopy, std::less<>>;
    using FillParamsCallback = std::function<void(Json& json)>;
    // An empty error is success. Where a reply carries no result the map and list are empty.
    using ResultCallback = std::function<void(const std::string& error, const ResultMap& result,
                                              const std::vector<DataChange>& changes)>;
    // The section is null for Finish.
    using OnSectionChange = std::function<void(SectionChange change, DataSection* section)>;
    using EnumSectionsCallback = std::function<void(DataSection& section)>;
    using SetIdAndTokenCallback = std::function<void(const std::string& error)>;
    using ListenerHandle = std::uint64_t;

    struct ExecData
    {
        std::string cmd;
        FillParamsCallback fillcb;
        ResultCallback cb;
        std::int32_t messageIndex = 0;
        bool valid = false;
    };

    struct Settings
    {
        std::string model = "user";
        bool readOnly = false;
        bool allowNew = true;
        // A record given with the component (written to the backup store for "user").
        std::string uniqueId;
        std::string token;
        // Taken from the same object at wake-up when not set.
        ServerMessenger* messenger = nullptr;
    };

    static constexpr std::int32_t kCommandWaitMs = 15000;
    static constexpr std::int64_t kAutoSyncIntervalMs = 1000;

    Dataset() : Dataset(Settings{}) {}
    explicit Dataset(Settings settings);
    ~Dataset() override;
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // ---- [fields] ----
    Engine::Handle<ServerMessenger> messenger;
    std::string uniqueId;
    std::string token;
    bool modified = false;
    std::string model;
    bool dev = false;
    bool ready = false;
    std::int64_t lastChange = 0;
    std::int64_t lastSync = 0;
    std::int64_t created = 0;
    std::int64_t reset = 0;
    bool allowNew = true;
    bool readOnly = false;
    bool closing = false;
    std::int32_t resetCount = 0;
    std::int32_t pauseCounter = 0;
    std::string uidKey = "uid";
    std::string tokenKey = "token";
    std::int64_t lastSyncTime = 0;

    // The player record's id and token, kept equal to those of the "user" dataset.
    static inline std::string userUniqueId;
    static inline std::string userToken;
    // The id, ":" and the first three characters of the token (a support identifier).
    static std::string userAssistId();

    // ---- [commands] ----
    void Execute(std::string_view cmd, FillParamsCallback fillcb, ResultCallback cb);
    // "kv4sync", or "kv4new" without an id when allowed; with neither, calls back at once.
    void Sync(ResultCallback cb = nullptr);
    void SetIdAndToken(std::string id, std::string newToken, SetIdAndTokenCallback cb);
    void PauseSyncing() { ++pauseCounter; }
    void ResumeSyncing();
    bool busy() const { return currentExec_.valid; }
    std::size_t queuedCommands() const { return execQueue_.size(); }

    // ---- [sections] ----
    // By full name, else the first by id, else the first by type; null when none.
    DataSection* GetSection(std::string_view name) const;
    // Null (logged) when the name exists already.
    DataSection* CreateSection(std::string_view name);
    // Every section of that type (every section with none), in the order they were made.
    void EnumSections(const std::optional<std::string>& type, const EnumSectionsCallback& cb) const;
    std::size_t sectionCount() const { return byName_.size(); }
    static const DataChange* FindChange(std::string_view sect, std::string_view key,
                                        const std::vector<DataChange>& changes);

    std::int64_t createOrResetTime() const { return reset > 0 ? reset : created; }
    // Server clock now minus that, in ms.
    std::int64_t timeSinceCreateOrReset() const;

    // Merges a reply or push payload (top-level name and value nodes); public for the
    // messenger-less paths (channel records, tests and benchmarks).
    void SyncReply(const ParseNode::List& payload, ResultMap* result,
                   std::vector<DataChange>* changes);

    // ---- [listeners] ----
    // Adds the listener and replays the current sections to it alone (Added and Modified per
    // section, then Finish).
    ListenerHandle Subscribe(OnSectionChange listener);
    void Unsubscribe(ListenerHandle handle) { RemoveOnSectionChange(handle); }
    // Without the replay.
    ListenerHandle AddOnSectionChange(OnSectionChange listener);
    void RemoveOnSectionChange(ListenerHandle handle);

    // One per-frame step (the engine calls it through Update).
    void Step();

protected:
    // ---- [engine callbacks] ----
    void Awake() override;
    void Update() override { Step(); }
    void OnDestroy() override;

private:
    // ---- [internals] ----
    struct Entry
    {
        std::shared_ptr<DataSection> section;
        std::uint64_t seq = 0;
    };
    struct Listener
    {
        ListenerHandle handle;
        OnSectionChange fn;
    };
    // Names are looked up as the reply's own views, without a text made for each look-up.
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    template <class T>
    using ByName = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;
    // The sections of one id or type in the order they were made; a look-up by the id or
    // type finds the first. Most ids name a single section, held without a block of its own.
    struct SectionsOf
    {
        DataSection* first = nullptr;
        std::uint64_t firstSeq = 0;
        std::vector<std::pair<std::uint64_t, DataSection*>> rest;  // in the order made

        void Add(std::uint64_t seq, DataSection* section);
        // Answers whether none is left.
        bool Remove(std::uint64_t seq);
    };
    using Index = ByName<SectionsOf>;

    void Init();
    void ExecuteNext();
    void OnReply(const std::string& error, const ParseNode::List& payload);
    void OnConnect();
    void OnPushMessage(const std::string& id, const ParseNode::List& payload);
    void MergeSection(std::string_view name, ParseNode::List members,
                      std::vector<DataChange>* changes, std::vector<std::uint64_t>& seen,
                      int& count, ParseTreeArena& lists);
    // CreateSection's work, giving the holder the merge keeps while it fills the section.
    std::shared_ptr<DataSection> MakeSection(std::string_view name);
    void RemoveSection(DataSection& section);
    void RemoveAllSections();
    void Tell(SectionChange change, DataSection* section) const;
    static void TellOne(const OnSectionChange& fn, SectionChange change, DataSection* section);
    void StoreUserIdentity();

    Settings settings_;
    ByName<Entry> byName_;
    // In the order made (by sequence number), so a removal finds its place by a search; the
    // first goes at no cost, as when every section is dropped.
    std::deque<std::pair<std::uint64_t, std::shared_ptr<DataSection>>> order_;
    Index byId_;
    Index byType_;
    std::uint64_t nextSeq_ = 0;

    std::shared_ptr<const std::vector<Listener>> listeners_ =
        std::make_shared<const std::vector<Listener>>();
    ListenerHandle nextListener_ = 0;

    std::deque<ExecData> execQueue_;
    ExecData currentExec_;
    std::uint64_t connectHandle_ = 0;
    std::uint64_t pushHandle_ = 0;
};

}  // namespace Kv4
