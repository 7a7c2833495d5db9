#pragma once
// Missions of table "missions" (a game statistic to reach, its comparator and when its count
// starts again), the mission ranks of table "mission_ranks", and the missions of the prize
// feature (table "zindle", which start-up does not read).

#include <cstdint>
#include <memory>
#include <string>

#include "data/Constants.h"

namespace Constants
{
class MissionDef : public ConstantsDef
{
public:
    enum class Type : std::int32_t
    {
        Both = 0,
        Sniper = 1,
        Thief = 2,
    };
    enum class Comparator : std::int32_t
    {
        Less = 0,
        Equal = 1,
        Greater = 2,
    };
    enum class Reset : std::int32_t
    {
        Match = 0,
        Activate = 1,
        Seconds = 2,
        AllTime = 3,
    };

    void Load(Kv4::ParseCsv& csv) override;
    // "12T: get 'Greater' '5' of 'kills' (gadget_turret) reset Activate".
    std::string ToString() const;

    const std::string& ProductID() const { return productID; }
    const std::string& TrackedItem() const { return productID; }
    const std::string& ChallengeStat() const { return stat; }
    std::int32_t Reward() const { return reward; }
    std::int32_t SkipCost() const { return skipCost; }
    std::int32_t Points() const { return points; }

    bool active = false;
    std::string stat;
    Comparator comparator = Comparator::Equal;
    // Empty when the row named no product (the text form then shows the brackets alone).
    std::string productID;
    std::int32_t points = 1;
    std::int32_t skipCost = 0;
    std::int32_t reward = 0;
    Type type = Type::Both;
    std::int32_t MissionID = -1;
    std::int32_t Target = 1;
    std::int32_t ResetTime = 0;  // seconds, for Reset::Seconds
    Reset ResetMode = Reset::Activate;
};

class MissionRankDef : public ConstantsDef
{
public:
    void Load(Kv4::ParseCsv& csv) override;

    std::int32_t id = 0;
    bool active = false;  // only "1" counts
    std::int32_t requiredPoints = 0;
    std::string titleReward;
};

class ZindleMissionDef : public ConstantsDef
{
public:
    enum class Style : std::int32_t
    {
        Long = 0,
        Short = 1,
        Check = 2,
    };

    void Load(Kv4::ParseCsv& csv) override;

    bool active = false;
    std::string id;
    std::string stat;
    std::int32_t count = 0;
    Style style = Style::Long;
    bool isCash = false;
};

using MissionDefPtr = std::shared_ptr<MissionDef>;
using MissionRankDefPtr = std::shared_ptr<MissionRankDef>;

// In table order.
inline DefList<MissionDef> MissionDefs;
inline DefList<MissionRankDef> missionRankDefs;
inline DefList<ZindleMissionDef> zindleMissionDefs;

void LoadMissionDefs();
void LoadMissionRankDefs();
// Reads "zindle"; nothing at start-up calls it.
void LoadZindleMissionDefs();

MissionDefPtr GetMissionDef(std::int32_t missionId);
bool FindMissionDef(std::int32_t missionId, MissionDefPtr& def);
std::int32_t CountActiveMissionRankDefs();
// The first active rank of that id.
bool FindMissionRankDef(std::int32_t id, MissionRankDefPtr& def);

std::string_view ComparatorName(MissionDef::Comparator c);
std::string_view ResetName(MissionDef::Reset r);

}  // namespace Constants
