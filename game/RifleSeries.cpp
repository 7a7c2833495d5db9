/*
 * Groups the rows of a rifle table into one series per product and answers lookups by product and
 * level. SniperRifles::Load reads the table, picks each series' level 0 as its basic rifle and
 * hands those to Sniper. The lookups read the same static containers, so they find nothing until
 * Load has run.
 */
#include "game/RifleSeries.h"

#include <algorithm>

#include "data/Sniper.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"

namespace
{
// A template so that const and mutable lists each get their own iterator type; Update needs the
// mutable one to replace an entry in place.
template <class Levels>
auto FindLevel(Levels& levels, int level)
{
    return std::find_if(levels.begin(), levels.end(),
                        [level](const auto& entry) { return entry.first == level; });
}
}  // namespace

bool RifleSeries::TryGetRifle(int level, RiflePtr& rifle) const
{
    // A miss clears `rifle`, so callers never keep a stale one. A level stored with a null rifle
    // still returns true.
    const auto it = FindLevel(_levels, level);
    rifle = it != _levels.end() ? it->second : nullptr;
    return it != _levels.end();
}

bool RifleSeries::Add(int level, RiflePtr rifle)
{
    if (FindLevel(_levels, level) != _levels.end())
    {
        return false;
    }
    _levels.emplace_back(level, std::move(rifle));
    return true;
}

void RifleSeries::Update(int level, RiflePtr rifle)
{
    const auto it = FindLevel(_levels, level);
    if (it != _levels.end())
    {
        it->second = std::move(rifle);
        return;
    }
    _levels.emplace_back(level, std::move(rifle));
}

RiflePtr RifleSeries::GetLevelData(int tokensConsumed) const
{
    if (_levels.empty())
    {
        return nullptr;
    }
    // Costs add up in list order, not by level number. With costs 0, 10 and 20, 15 tokens stop at
    // total 30 and give the second entry; exactly 10 also gives the second. The first entry is
    // returned even when its own cost is not met, and the last once all are paid. The 64-bit sum
    // keeps large costs from overflowing.
    std::int64_t total = 0;
    for (std::size_t i = 0; i < _levels.size(); ++i)
    {
        total += _levels[i].second ? _levels[i].second->tokens() : 0;
        if (total > tokensConsumed)
        {
            return _levels[i == 0 ? 0 : i - 1].second;
        }
    }
    return _levels.back().second;
}

Constants::DefDict<RifleSeries> RifleSeries::LoadRifles(std::string_view filename)
{
    Constants::DefDict<RifleSeries> series;
    Constants::LoadCsv(filename,
                       [&](Kv4::ParseCsv& csv)
                       {
                           while (!csv.done())
                           {
                               auto rifle = std::make_shared<Rifle>();
                               rifle->Load(csv);
                               auto s = series.Find(rifle->productID());
                               if (!s)
                               {
                                   s = std::make_shared<RifleSeries>(rifle->productID());
                                   series.Add(s->ProductID, s);
                               }
                               // Read before the move, since `rifle` is empty afterwards. A
                               // repeated level replaces the earlier row.
                               const int level = rifle->level();
                               s->Update(level, std::move(rifle));
                           }
                       });
    return series;
}

namespace Constants
{
void SniperRifles::Load()
{
    auto series = RifleSeries::LoadRifles("rifles");
    // Must be built before `series` is moved into the registry below.
    auto basics =
        BasicLevels<Rifle>(series, "{0} could not find basic rifle",
                           [](const RifleSeries& s, RiflePtr& r) { return s.TryGetRifle(0, r); });
    rifleSeries = std::move(series);
    rifles = std::move(basics);
    Sniper::basicRifles.assign(rifles.Values().begin(), rifles.Values().end());
}

void SniperRifles::Install()
{
    Sniper::loadRifles = &SniperRifles::Load;
}

RiflePtr FindSniperRifle(std::string_view name, int level)
{
    if (name.empty())
    {
        return nullptr;
    }
    RiflePtr rifle;
    if (const auto series = SniperRifles::rifleSeries.Find(name))
    {
        // The null check matters because TryGetRifle also succeeds for a level stored without a
        // rifle.
        if (!series->TryGetRifle(level, rifle) || !rifle)
        {
            Kv4::Debug::LogWarningf("Getting a default rifle for: {0} - level: {1}",
                                    std::string(name), level);
            series->TryGetRifle(0, rifle);
        }
    }
    return rifle ? rifle : SniperRifles::rifles.Find(name);
}

RiflePtr ChooseRandomRifle()
{
    const auto& all = SniperRifles::rifleSeries.Values();
    const int index = DrawIndexBeforeLast(all.size());
    if (index < 0)
    {
        return nullptr;
    }
    RiflePtr rifle;
    // A series without level 0 leaves `rifle` null, so callers must expect that as well as an
    // empty registry.
    all[static_cast<std::size_t>(index)]->TryGetRifle(0, rifle);
    return rifle;
}

}  // namespace Constants
