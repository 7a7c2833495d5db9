#pragma once
// The state of the chapter run being played: the run record (gadgets, tools, van health,
// earnings, kill totals and the multipliers tools raise), the current stage's and wave's
// counters and the stage indexes. It sends this state to the server as the resume save,
// restores a run from it and clears it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/ChapterDef.h"
#include "foundation/ParseNode.h"
#include "foundation/Singleton.h"

class GadgetData;

namespace Kv4
{
class DataSection;
class Json;
}

namespace Constants
{
class ToolDef;
class AmmoTool;
class ZombieDef;
}  // namespace Constants

namespace Constants
{
// The main slots of the sniper's gadget wheel.
inline constexpr int kNumMainGadgets = 3;
}  // namespace Constants

class GameDataManager : public Singleton<GameDataManager>
{
public:
    struct ChapterData
    {
        struct GadgetData
        {
            std::int32_t slot = 0;
            std::string id;
            std::int32_t level = 0;
        };

        ChapterData() = default;
        // A new run of the chapter: van health from the chapter and the van perks.
        explicit ChapterData(std::shared_ptr<Constants::ChapterDef> chapter);

        std::shared_ptr<Constants::ChapterDef> def;
        std::array<std::optional<GadgetData>, Constants::kNumMainGadgets> gadgets;
        std::vector<std::shared_ptr<const Constants::AmmoTool>> ammoTools;
        std::vector<std::shared_ptr<const Constants::ToolDef>> tools;
        std::int32_t initialXP = 0;
        std::int32_t vanHealth = 0;
        std::int32_t vanMaxHealth = 0;
        std::int32_t earnedCash = 0;
        std::int32_t earnedGold = 0;
        std::int32_t earnedXP = 0;
        std::int32_t totalBodyKills = 0;
        std::int32_t totalHeadKills = 0;
        std::int32_t totalGadgetKills = 0;
        std::int32_t rageHeadshotStreak = 0;
        float vanDamageReflectMultiplier = 0;
        std::int32_t vanDamageReflectLevel = -1;
        float vanHealthRegenAmount = 0;
        std::int32_t vanHealthBoostLevel = -1;
        float damageScale = 0;
        float accuracyScale = 0;
        float fireRateScale = 0;
        float shotTriggerTimeReductionScale = 0;
        float rifleReloadTimeReductionScale = 0;
        std::int32_t rifleClipIncrease = 0;
        float rifleCritChanceExtendScale = 0;
        float rifleCritFactorExtendScale = 0;
        float gadgetCoolDownMultiplier = 0;
    };

    struct StageData
    {
        std::int32_t bodyKills = 0;
        std::int32_t headKills = 0;
        std::int32_t gadgetKills = 0;
    };

    struct WaveData
    {
        // Taken on the server clock at creation.
        WaveData();
        std::int64_t waveStartTimeStamp = 0;
        std::int32_t bodyKills = 0;
        std::int32_t headKills = 0;
        std::int32_t gadgetKills = 0;
        std::int32_t vanDamageTaken = 0;
        std::map<std::string, std::int32_t> gadgetsUsed;
        std::map<std::string, std::int32_t> zombiesSpawned;
        std::int32_t XPEarned = 0;
        bool didTools = false;
    };

    static constexpr std::string_view kSaveCommand = "save game data";
    static constexpr std::string_view kClearCommand = "clear save game data";

    GameDataManager() = default;

    std::int32_t lastUnlockedChapter = 0;
    const std::int32_t SAVE_DATA_VERSION = 1;

    ChapterData& chapterData() { return _chapterData; }
    StageData& stageData() { return _stageData; }
    WaveData& waveData() { return _waveData; }
    const std::vector<std::shared_ptr<const Constants::ToolDef>>& tools() const
    {
        return _chapterData.tools;
    }
    bool loadingSaveData() const { return _loadingSaveData; }
    std::int32_t currentStage() const { return _currentStage; }
    std::int32_t previousStage() const { return _previousStage; }

    // ---- reading ----
    static std::shared_ptr<Constants::ChapterDef> GetCurrentChapterDef();
    static GameMode gameMode();
    std::shared_ptr<Constants::StageDef> GetCurrentStageDef() const;
    std::shared_ptr<Constants::StageDef> GetPreviousStageDef() const;
    static bool ShowScavengerIntro() { return gameMode() != GameMode::VanTurret; }
    static bool ShowScavengerOutro() { return gameMode() == GameMode::Regular; }

    // ---- run, stage and wave ----
    void PrepareForChapter();
    void PrepareForStage();
    void PrepareForWave();
    bool AdvanceStage();
    void ChangeStage(std::int32_t stageIdx);
    void AddGadget(std::int32_t slotIdx, const std::string& id, std::int32_t level);
    void AddAmmoTool(std::shared_ptr<const Constants::AmmoTool> tool);
    // False while the same tool is held at the same or a higher level.
    bool AddTool(std::shared_ptr<const Constants::ToolDef> tool);
    void ReportKillHeadshot(const Constants::ZombieDef& zombie);
    void ReportKillBodyshot(const Constants::ZombieDef& zombie);
    void ReportKillViaGadget(const Constants::ZombieDef& zombie);
    void ReportGainedXP(std::int32_t xp);
    void ReportVanDamage(std::int32_t damage);
    void ReportSpawnedZombie(const Constants::ZombieDef& zombie);
    void ReportGadgetUsed(const ::GadgetData& gadgetData);
    void MultiplyEarnedCash();

    // ---- resume save ----
    void Save(std::function<void()> completion = nullptr);
    void ClearSavedData(std::function<void()> completion = nullptr);
    // Starts the saved run through the front end; `onRefused` runs when its start is refused.
    void LoadSavedData(std::function<void()> onRefused = nullptr);
    // What a resume save names that cannot be played (a chapter, stage or wave the tables do
    // not hold), empty when it can be resumed.
    static std::string UnplayableSave(const Kv4::DataSection* saved);
    void ApplyLoadedSaveData();
    void ApplyLoadedSaveData2();

    // The three record texts of the save, as sent.
    std::string ChapterDataText() const;
    std::string StageDataText() const;
    std::string WaveDataText() const;
    // Reads a record text into the run's records; unknown names are ignored.
    void LoadChapterData(const std::string& text);
    void LoadStageData(const std::string& text);
    void LoadWaveData(const std::string& text);

private:
    void ResetStageData() { _stageData = StageData{}; }
    void LoadToolList(const Kv4::ParseNode& array, bool ammo);

    ChapterData _chapterData;
    StageData _stageData;
    WaveData _waveData;
    std::int32_t _currentStage = 0;
    std::int32_t _previousStage = 0;
    bool _loadingSaveData = false;
    std::int32_t _loadedWave = -1;
};
