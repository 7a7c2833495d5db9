#pragma once
// Chapters (table "chapters") and their stages (one table per chapter, "chapter_" + id). A
// stage draws its zombie horde and tentacle horde when the tables are loaded, so every run
// of it plays the same hordes until the next load draws anew.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/Constants.h"
#include "data/HordeDefs.h"

enum class GameMode : std::int32_t
{
    Regular = 0,
    VanTurret = 1,
    Scamperoo = 2,
};

namespace Constants
{
class StageDef : public ConstantsDef
{
public:
    std::int32_t id = 0;
    std::int32_t numHunted = 0;
    std::shared_ptr<ZombieHordeDef> hordeDef;
    std::shared_ptr<TentacleHordeDef> tentacleHordeDef;
    std::string sceneName;

    // Reads one stage line and loads the hordes drawn for it.
    void Load(Kv4::ParseCsv& csv) override;
    std::int32_t index() const { return id - 1; }
    // The candidates the hordes were drawn from.
    const std::vector<std::string>& hordeCandidates() const { return hordeIds_; }
    const std::vector<std::string>& tentacleCandidates() const { return tentacleIds_; }

private:
    std::vector<std::string> hordeIds_;
    std::vector<std::string> tentacleIds_;
};

// A tool applied to the sniper at a chapter's start.
struct GrantedTool
{
    std::string id;
    std::int32_t level = 0;
    bool operator==(const GrantedTool&) const = default;
};

class ChapterDef : public ConstantsDef
{
public:
    DefList<StageDef> stages;
    bool active = false;
    GameMode gameMode = GameMode::Regular;
    std::int32_t vanHealth = 0;
    std::int32_t id = 0;
    std::string name;
    std::int32_t toolCashCostLv2 = 0;
    std::int32_t toolCashCostLv3 = 0;
    std::int32_t toolCashCostLv4 = 0;
    std::int32_t respinCashCost = 0;
    std::int32_t cashResetCost = 0;
    std::int32_t goldResetCost = 0;
    std::vector<float> starsThresholds;
    bool allowAds = false;
    bool eorInsterstitial = false;
    bool allowCallouts = false;
    bool allowRageMode = false;
    bool allowBarricades = false;
    bool allowBigZombieTaunt = false;
    bool maxOutPerks = false;
    std::string forceRifleId;
    bool debug = false;
    bool specialMission = false;
    std::int32_t starsForUnlock = 0;
    std::int32_t cooldownSecs = 0;
    std::int32_t unlockAfter = 0;
    std::vector<GrantedTool> grantedToolIds;
    std::vector<float> startGadgetCooldowns;
    std::string comicIntro;
    std::string comicOutro;
    std::int32_t damageOverride = 0;
    float gadgetDamageMultiplier = 0;
    float rewardMultiplier = 0;

    // Reads one "chapters" line, then the chapter's stage table.
    void Load(Kv4::ParseCsv& csv) override;
    void LoadStages(Kv4::ParseCsv& csv);
    static std::vector<GrantedTool> ParseGrantedTools(std::string_view text);
    bool IsTutorial() const { return id == 0; }
    // The stage at that zero-based index; past the end logged and nothing.
    std::shared_ptr<StageDef> GetStage(int stageIndex) const;
};

inline constexpr std::array<std::pair<std::string_view, GameMode>, 3> kGameModeNames{{
    {"Regular", GameMode::Regular},
    {"VanTurret", GameMode::VanTurret},
    {"Scamperoo", GameMode::Scamperoo},
}};

// Chapters in table order.
inline DefList<ChapterDef> ChapterDefs;

void LoadChapterDefs();
// The first chapter of that id, or nothing.
std::shared_ptr<ChapterDef> GetChapterById(std::int32_t id);

}  // namespace Constants
