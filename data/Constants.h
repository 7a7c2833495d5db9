#pragma once
// The static registry of every definition record of the game: the generic row loaders, the
// in-place re-read of the commodity tables, the commodity index, random draws over records,
// and the load driver that reads every table in its fixed order with the tuning overlay.
//
// Records are held by shared pointer. A reload builds new containers (or, for the commodity
// tables, updates the existing records in place), so a definition a caller obtained before a
// reload stays alive and valid.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/Commodity.h"
#include "data/TableCells.h"
#include "foundation/ParseCsv.h"
#include "platform/engine/Random.h"

namespace Constants
{
// ---- row-record contracts --------------------------------------------------------------

// A record read from one table row. `Load` stands at the start of a row and reads exactly one
// cell per header column (skipping the ones it does not know), so the reader and the tuning
// overlay stay in step.
class ConstantsDef
{
public:
    virtual ~ConstantsDef() = default;
    virtual void Load(Kv4::ParseCsv& csv) = 0;
};

// The same, and `Load` answers the record's dictionary key.
class ConstantsDictDef
{
public:
    virtual ~ConstantsDictDef() = default;
    virtual std::string Load(Kv4::ParseCsv& csv) = 0;
};

// ---- containers ------------------------------------------------------------------------

// Records by key, remembering the order in which keys were first added.
template <class T>
class DefDict
{
public:
    using Ptr = std::shared_ptr<T>;

    // False (and nothing changes) when the key is already present.
    bool Add(const std::string& key, Ptr value)
    {
        if (index_.contains(key))
        {
            return false;
        }
        index_.emplace(key, values_.size());
        values_.push_back(std::move(value));
        return true;
    }
    Ptr Find(std::string_view key) const
    {
        const auto it = index_.find(std::string(key));
        return it == index_.end() ? nullptr : values_[it->second];
    }
    bool Contains(std::string_view key) const { return index_.contains(std::string(key)); }
    // The values in first-added order.
    const std::vector<Ptr>& Values() const { return values_; }
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    void clear()
    {
        index_.clear();
        values_.clear();
    }

private:
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<Ptr> values_;
};

template <class T>
using DefList = std::vector<std::shared_ptr<T>>;

// False while Load runs, true once its last step has finished.
inline bool loaded = false;

// Every sellable or grantable item by product id, rebuilt by LinkCommodities.
inline std::unordered_map<std::string, CommodityPtr> Commodities;

// ---- table access ----------------------------------------------------------------------

// Reads the table of that name with the server tuning overlay, handing the reader (standing
// after the header) to `method`. False, silently, when the table does not exist.
bool LoadCsv(std::string_view table, const std::function<void(Kv4::ParseCsv&)>& method);

// The list form: one new record per row until the reader is done; a missing table gives an
// empty list. `out` is replaced only once the table has been read.
template <class T>
void LoadDefs(std::string_view table, DefList<T>& out)
{
    DefList<T> fresh;
    LoadCsv(table,
            [&](Kv4::ParseCsv& csv)
            {
                while (!csv.done())
                {
                    auto def = std::make_shared<T>();
                    def->Load(csv);
                    fresh.push_back(std::move(def));
                }
            });
    out = std::move(fresh);
}

namespace detail
{
void LogDuplicateKey(std::string_view table, std::string_view key);
}

// The dictionary form, keyed by what each record's Load answers. A repeated key keeps the
// first record and logs the table and key.
template <class T>
void LoadDefs(std::string_view table, DefDict<T>& out)
{
    DefDict<T> fresh;
    LoadCsv(table,
            [&](Kv4::ParseCsv& csv)
            {
                while (!csv.done())
                {
                    auto def = std::make_shared<T>();
                    const std::string key = def->Load(csv);
                    if (!fresh.Add(key, def))
                    {
                        detail::LogDuplicateKey(table, key);
                    }
                }
            });
    out = std::move(fresh);
}

// Where a row starts, enough to read the same row again in a second read of the same table.
struct RowMark
{
    std::size_t offset = 0;  // bytes after the end of the header
    Kv4::ParseCsv::State state;
    std::string rowKey;  // the overlay's row key collected so far
    std::int32_t rowKeyCount = 0;
    bool hasOverlay = false;
};
RowMark MarkRow(const Kv4::ParseCsv& csv, std::size_t headerEnd);
// In a fresh read of the same table standing after its header: moves to the marked row and
// restores the reader's and the overlay's row state.
void SeekRow(Kv4::ParseCsv& csv, const RowMark& mark);

// Fills a persistent commodity dictionary: a row whose product id is new adds its record; a
// row of a known product id is read again, in a nested read of the same table, into the
// record already held, so every holder of it sees the new values. Records the table no
// longer holds stay.
template <class T>
void UpdateCommodities(std::string_view table, DefDict<T>& cache)
{
    LoadCsv(table,
            [&](Kv4::ParseCsv& csv)
            {
                const std::size_t headerEnd = csv.Position();
                while (!csv.done())
                {
                    const RowMark mark = MarkRow(csv, headerEnd);
                    auto def = std::make_shared<T>();
                    def->Load(csv);
                    const std::string id = def->productID();
                    if (auto existing = cache.Find(id))
                    {
                        LoadCsv(table,
                                [&](Kv4::ParseCsv& again)
                                {
                                    SeekRow(again, mark);
                                    existing->Load(again);
                                });
                    }
                    else
                    {
                        cache.Add(id, std::move(def));
                    }
                }
            });
}

// ---- commodity index -------------------------------------------------------------------

namespace detail
{
void LinkCommodity(const CommodityPtr& commodity);
}

// Adds each commodity under its product id. A missing or empty id, or an id already present,
// is logged and skipped (the first commodity of an id wins).
template <class Range>
void LinkCommodities(const Range& commodities)
{
    for (const auto& c : commodities)
    {
        detail::LinkCommodity(c);
    }
}
template <class T>
void LinkCommodities(const DefDict<T>& dict)
{
    LinkCommodities(dict.Values());
}

// The commodity of that product id; an empty or unknown id is logged and gives nothing.
CommodityPtr FetchCommodity(std::string_view productId);

// ---- random draws ----------------------------------------------------------------------

// Draws r in [0, total] and returns the first item whose running weight sum reaches r; the
// last item when none does; nothing when there are no items.
template <class T, class Weight>
std::shared_ptr<T> ChooseWeighted(const DefList<T>& items, float total, Weight weightOf)
{
    if (items.empty())
    {
        return nullptr;
    }
    const float r = Engine::Random::Range(0.0f, total);
    float sum = 0.0f;
    for (const auto& item : items)
    {
        sum += weightOf(*item);
        if (r <= sum)
        {
            return item;
        }
    }
    return items.back();
}

// An index drawn from 0 to count - 2: the integer draw excludes its upper bound (count - 1),
// so the last entry comes up only when it is the only one. -1 for no entries.
int DrawIndexBeforeLast(std::size_t count);

// A uniformly shuffled pick: every candidate gets a fresh random key, the smallest key wins.
template <class T>
std::shared_ptr<T> ShuffledPick(const DefList<T>& candidates)
{
    std::shared_ptr<T> best;
    std::uint32_t bestKey = 0;
    for (const auto& c : candidates)
    {
        const std::uint32_t key = Engine::Random::NextUInt();
        if (!best || key < bestKey)
        {
            best = c;
            bestKey = key;
        }
    }
    return best;
}

// ---- load driver -----------------------------------------------------------------------

enum class LoadStep : int
{
    Maps,
    GameGlobals,
    AreaEffects,
    Thief,
    Sniper,
    SuitColoursAgain,
    Currencies,
    LinkCommodities,
    ProductBundles,
    Levels,
    ZombieDefs,
    ToolDefs,
    ToolPoolDefs,
    ChapterDefs,
    MissionDefs,
    MissionRankDefs,
    VideoAds,
    PerkDefs,
    PerkTables,
    AdBoostDefs,
    PassiveIncomeDefs,
    Count,
};

struct LoadStepInfo
{
    LoadStep step;
    std::string_view name;    // the step's loader
    std::string_view tables;  // the tables it reads
};

// The steps in load order.
std::span<const LoadStepInfo> LoadOrder();

// Installs the loader of a step whose records belong to another subsystem; an empty function
// removes it. Steps without a loader are passed over silently.
void SetLoadStep(LoadStep step, std::function<void()> loader);
bool HasLoadStep(LoadStep step);
// Runs one step (the driver and the load benchmark).
void RunLoadStep(LoadStep step);

// Reads every definition table in the fixed order, in one call.
void Load();

}  // namespace Constants
