#pragma once
// The levels of one rifle product, and the rifle half of the sniper registry: the rifle series
// read from table "rifles" at the sniper's step of the table load order, the basic (level 0)
// rifle of each series, and the rifle lookups.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/Constants.h"
#include "game/Rifle.h"

class RifleSeries
{
public:
    explicit RifleSeries(std::string pid) : ProductID(std::move(pid)) {}

    std::string ProductID;

    int NumLevels() const { return static_cast<int>(_levels.size()); }
    bool TryGetRifle(int level, RiflePtr& rifle) const;
    // False (nothing changes) when the level exists already.
    bool Add(int level, RiflePtr rifle);
    // Replaces the level's rifle, or adds it.
    void Update(int level, RiflePtr rifle);
    // The level that `tokensConsumed` upgrade tokens have paid for; none for an empty series.
    RiflePtr GetLevelData(int tokensConsumed) const;
    // Levels in the order they were first read.
    const std::vector<std::pair<int, RiflePtr>>& levels() const { return _levels; }

    static Constants::DefDict<RifleSeries> LoadRifles(std::string_view filename);

private:
    std::vector<std::pair<int, RiflePtr>> _levels;
};

namespace Constants
{
class SniperRifles
{
public:
    SniperRifles() = delete;

    // Product id -> the level-0 rifle of each series.
    static inline DefDict<Rifle> rifles;
    static inline DefDict<RifleSeries> rifleSeries;

    // Reads "rifles" into new containers.
    static void Load();
    // Makes the sniper's step of the load order read the rifles after the gadgets.
    static void Install();
};

// The rifle of series `name` at `level`; a known series without that level gives its level 0
// (logged); then the basic rifle of `name`; nothing for an empty or unknown name.
RiflePtr FindSniperRifle(std::string_view name, int level);
// The basic rifle of a series drawn from all but the last (the only one when it is alone).
RiflePtr ChooseRandomRifle();

}  // namespace Constants
