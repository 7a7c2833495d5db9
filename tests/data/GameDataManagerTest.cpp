// The chapter run state: stages, gadgets and tools of a run, the van's start, the cash
// multiplier, and the record texts of the resume save written and read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ChapterDef.h"
#include "data/GadgetData.h"
#include "data/GameDataManager.h"
#include "data/HordeDefs.h"
#include "data/RunHooks.h"
#include "data/Sniper.h"
#include "data/TableFixture.h"
#include "data/ToolDefs.h"
#include "platform/engine/World.h"
#include "services/DataSection.h"

namespace
{
// The record and match of a player with no dataset.
class PlainProfile : public Constants::RunProfile
{
public:
    std::int32_t xp() const override { return 1234; }
    std::int32_t GetLastChapterUnlocked() const override { return 2; }
    // The fraction in 25.9 shows how the total is used: the van starts chapter 1 with 125, so it
    // is cut to 25, where rounding would give 126. The 100 comes back only for a chapter with
    // maxOutPerks.
    float GetPerkTotal(std::string_view perkClass, bool maxedOut, bool) const override
    {
        return perkClass == "perk_van_hp_increase" ? (maxedOut ? 100.0f : 25.9f) : 0.0f;
    }
    Kv4::Dataset* userData() const override { return nullptr; }
    // With no saved section there is no run to resume, which
    // ApplyingWithoutASavedRunChangesNothing depends on.
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return chapter; }
    // Tests pick the chapter by assigning this field. The manager asks for it through
    // matchChapterId, so a change also takes effect without telling the manager.
    std::int32_t chapter = 1;
};

// Keeps each wave jump asked of the horde, so a test can show that none was made.
class RecordingHorde : public Constants::RunHorde
{
public:
    std::int32_t CurrentWaveIndex() const override { return 0; }
    void CustomWave(std::int32_t waveIdx) override { customWaves.push_back(waveIdx); }
    std::vector<std::int32_t> customWaves;
};

// Gives each test three small chapters, a tool table, one gadget and a manager already prepared
// for chapter 1. The sources registered with the Constants classes are plain pointers to test
// objects, so they have to be unhooked before those objects go.
class GameDataManagerTest : public TestSupport::TableFixture
{
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        Engine::World::Reset();
        // The chapters differ in what the run start depends on: 1 is regular with three stages, 2
        // is van turret with two, and 3 is regular with one stage and maxed-out perks.
        Constants::ChapterDefs = {Chapter(1, GameMode::Regular, 3, false),
                                  Chapter(2, GameMode::VanTurret, 2, false),
                                  Chapter(3, GameMode::Regular, 1, true)};
        Constants::RunProfile::SetSource(&profile_);
        // Every dmg level has its own custom 1, so damageScale tells which level was applied: 0.2
        // for level 1, 0.3 for level 2. rail and fire share a class but not an id.
        WriteTable("tools",
                   "id,level,available,class,custom 1\n"
                   "dmg,0,1,RifleDamageScale,0.1\n"
                   "dmg,1,1,RifleDamageScale,0.2\n"
                   "dmg,2,1,RifleDamageScale,0.3\n"
                   "dmg,3,1,RifleDamageScale,0.4\n"
                   "hp,0,1,VanHPBoost,25\n"
                   "boom,0,1,PiercingAmmo,\n"
                   "rail,0,1,ExplosionAmmo,\n"
                   "fire,0,1,ExplosionAmmo,\n");
        Constants::LoadToolDefs();
        WriteTable("gadgets", "class,pid,available,level\nTrapGadgetData,gadget_mine,1,0\n");
        Constants::Sniper::Load();
        manager_ = GameDataManager::instance();
        // Has to come last, because the run start takes its values from the chapter definitions
        // and the profile set up above.
        manager_->PrepareForChapter();
    }
    void TearDown() override
    {
        Constants::RunProfile::SetSource(nullptr);
        // The horde test leaves its local horde registered, so it is unhooked here. The van,
        // sniper and turret sources are cleared inside the tests that set them.
        Constants::RunHorde::SetSource(nullptr);
        Constants::ChapterDefs.clear();
        Constants::ToolDefs.clear();
        Engine::World::Reset();
        TableFixture::TearDown();
    }
    static std::shared_ptr<Constants::ChapterDef> Chapter(std::int32_t id, GameMode mode,
                                                          int stages, bool maxOut)
    {
        auto c = std::make_shared<Constants::ChapterDef>();
        c->id = id;
        c->gameMode = mode;
        c->vanHealth = 100;
        c->maxOutPerks = maxOut;
        c->rewardMultiplier = 1.5f;
        for (int s = 0; s < stages; ++s)
        {
            c->stages.push_back(std::make_shared<Constants::StageDef>());
            // Stage ids count from 1 while the manager's stage index counts from 0, so index 2 has
            // id 3.
            c->stages.back()->id = s + 1;
        }
        return c;
    }
    static Constants::ToolDefPtr Tool(const char* id, int level)
    {
        return Constants::FindToolById(id, level);
    }

    PlainProfile profile_;
    GameDataManager* manager_ = nullptr;
};

TEST_F(GameDataManagerTest, StagesAdvanceToTheLastAndChangeWithinTheChapter)
{
    EXPECT_TRUE(manager_->AdvanceStage());
    EXPECT_TRUE(manager_->AdvanceStage());
    // Index 2 is the last of three stages. The refused step changes neither value: current stays 2
    // and previous stays 1.
    EXPECT_FALSE(manager_->AdvanceStage());
    EXPECT_EQ(manager_->currentStage(), 2);
    EXPECT_EQ(manager_->previousStage(), 1);
    EXPECT_EQ(manager_->GetCurrentStageDef()->id, 3);

    // An index outside the chapter is clamped, not refused: -5 becomes 0 and 99 becomes 2.
    // Previous takes the stage that was current before the call.
    manager_->ChangeStage(-5);
    EXPECT_EQ(manager_->currentStage(), 0);
    EXPECT_EQ(manager_->previousStage(), 2);
    manager_->ChangeStage(99);
    EXPECT_EQ(manager_->currentStage(), 2);
    EXPECT_EQ(manager_->previousStage(), 0);
}

TEST_F(GameDataManagerTest, ARunStartsFromTheChapterAndTheProfile)
{
    struct Case
    {
        std::int32_t chapter;
        std::int32_t van;
    };
    // Regular: the chapter's 100 plus the whole perk total; van turret: 1 whatever the perks;
    // maxed-out perks take the maximum.
    for (const Case c : {Case{1, 125}, Case{2, 1}, Case{3, 200}})
    {
        profile_.chapter = c.chapter;
        // Without a new prepare the van values would still be those of the chapter before.
        manager_->PrepareForChapter();
        EXPECT_EQ(manager_->chapterData().vanHealth, c.van) << c.chapter;
        EXPECT_EQ(manager_->chapterData().vanMaxHealth, c.van) << c.chapter;
        EXPECT_EQ(manager_->chapterData().initialXP, 1234);
        EXPECT_EQ(manager_->lastUnlockedChapter, 2);
    }
    // The van health tool leaves a van-turret run alone.
    EXPECT_EQ(GameDataManager::gameMode(), GameMode::Regular);
    // Only the profile's chapter changes here, with no new prepare, so the tool must take the game
    // mode from the current match chapter.
    profile_.chapter = 2;
    class Van : public Constants::RunVan
    {
    public:
        void ApplyReflectDamageTool(float) override {}
        void ShowDamageReflectUpgrade(std::int32_t) override {}
        // Both the health increase and its display count, so one effective Apply adds 2.
        void ApplyHpIncreaseTool(std::int32_t) override { ++calls; }
        void ShowHealthBoostUpgrade(std::int32_t) override { ++calls; }
        void Repair(float) override {}
        void ApplyHealthRegenTool(float) override {}
        int calls = 0;
    } van;
    Constants::RunVan::SetSource(&van);
    Tool("hp", 0)->Apply();
    profile_.chapter = 1;
    Tool("hp", 0)->Apply();
    // The van is a local object, so it is unhooked before it goes out of scope.
    Constants::RunVan::SetSource(nullptr);
    // The van-turret Apply adds nothing and the regular one adds 2. A total of 4 would mean the
    // mode was ignored.
    EXPECT_EQ(van.calls, 2);
}

TEST_F(GameDataManagerTest, ToolsKeepOneLevelPerIdAndAmmunitionOnePerId)
{
    EXPECT_TRUE(manager_->AddTool(Tool("dmg", 2)));
    EXPECT_TRUE(manager_->AddTool(Tool("hp", 0)));
    // A level equal to or below the one held is refused, and the held tool stays.
    EXPECT_FALSE(manager_->AddTool(Tool("dmg", 1)));
    EXPECT_FALSE(manager_->AddTool(Tool("dmg", 2)));
    // A higher level replaces the held one and goes to the end of the list: dmg 2, hp becomes hp,
    // dmg 3.
    EXPECT_TRUE(manager_->AddTool(Tool("dmg", 3)));
    ASSERT_EQ(manager_->tools().size(), 2u);
    EXPECT_EQ(manager_->tools()[0]->id, "hp");
    EXPECT_EQ(manager_->tools()[1]->level, 3);

    // The lookup returns the general tool type, while AddAmmoTool takes an AmmoTool, hence the
    // cast.
    const auto rail = std::dynamic_pointer_cast<const Constants::AmmoTool>(Tool("rail", 0));
    const auto fire = std::dynamic_pointer_cast<const Constants::AmmoTool>(Tool("fire", 0));
    manager_->AddAmmoTool(rail);
    manager_->AddAmmoTool(fire);
    // Adding the same id again moves it to the end instead of storing it twice: rail, fire becomes
    // fire, rail.
    manager_->AddAmmoTool(rail);
    const auto& ammo = manager_->chapterData().ammoTools;
    ASSERT_EQ(ammo.size(), 2u);  // another explosive tool is not the same tool
    EXPECT_EQ(ammo[0]->id, "fire");
    EXPECT_EQ(ammo[1]->id, "rail");
}

TEST_F(GameDataManagerTest, CashMultiplierRoundsUpAndGadgetSlotsAreChecked)
{
    // Chapter 1 has a reward multiplier of 1.5, so 101 gives 151.5, which is rounded up to 152. An
    // even amount would not show the rounding.
    manager_->chapterData().earnedCash = 101;
    manager_->MultiplyEarnedCash();
    EXPECT_EQ(manager_->chapterData().earnedCash, 152);

    // Slots count from 0 and the last is 2, so 3 is refused with a logged error.
    manager_->AddGadget(3, "gadget_mine", 1);
    EXPECT_EQ(console_.lines.back().level, Engine::LogLevel::Error);
    EXPECT_NE(console_.lines.back().text.find(
                  "Trying to add gadget gadget_mine in slot 3, not enough slots available."),
              std::string::npos);
    // Slots are fixed positions: filling 1 leaves 0 empty instead of moving the gadget down.
    manager_->AddGadget(1, "gadget_mine", 1);
    ASSERT_TRUE(manager_->chapterData().gadgets[1]);
    EXPECT_FALSE(manager_->chapterData().gadgets[0]);
}

TEST_F(GameDataManagerTest, RecordTextsAreWrittenInTheirMemberOrder)
{
    EXPECT_EQ(manager_->ChapterDataText(),
              R"({"gadgets":[],"ammoTools":[],"tools":[],"initialXP":1234,"vanHealth":125,)"
              R"("vanMaxHealth":125,"earnedCash":0,"earnedGold":0,"earnedXP":0,)"
              R"("totalBodyKills":0,"totalHeadKills":0,"totalGadgetKills":0,)"
              R"("rageHeadshotStreak":0})");
    // Empty slots are not written, so each gadget record carries its own slot number. The list has
    // one element here although slots 0 and 1 come before it.
    manager_->AddGadget(2, "gadget_mine", 1);
    manager_->AddAmmoTool(std::dynamic_pointer_cast<const Constants::AmmoTool>(Tool("rail", 0)));
    manager_->AddTool(Tool("dmg", 1));
    manager_->stageData().headKills = 4;
    manager_->waveData().didTools = true;
    const std::string text = manager_->ChapterDataText();
    EXPECT_EQ(text.substr(0, text.find(R"(,"initialXP")")),
              R"({"gadgets":[{"slot":2,"id":"gadget_mine","level":1}],)"
              R"("ammoTools":[{"id":"rail","level":0}],"tools":[{"id":"dmg","level":1}])");
    EXPECT_EQ(manager_->StageDataText(), R"({"bodyKills":0,"headKills":4,"gadgetKills":0})");
    // The flag is written as the number 1, not as true.
    EXPECT_EQ(manager_->WaveDataText(), R"({"didTools":1})");
}

TEST_F(GameDataManagerTest, RecordTextsReadBackByPositionAndByName)
{
    // Members of array elements reordered by hand: the names decide.
    manager_->LoadChapterData(
        R"({"earnedCash":77,"gadgets":[{"level":2,"slot":0,"id":"gadget_mine"},)"
        R"({"slot":1,"id":"gadget_gone","level":0},{"slot":2,"id":"","level":1}],)"
        R"("tools":[{"level":1,"id":"dmg"},{"id":"dmg_old","level":0},{"id":"dmg","level":9}],)"
        R"("ammoTools":[{"id":"rail","level":0},{"id":"","level":0},{"id":"dmg","level":0}],)"
        R"("mystery":5,"vanHealth":12})");
    const auto& c = manager_->chapterData();
    EXPECT_EQ(c.earnedCash, 77);
    // This member follows the unknown "mystery" in the text, so an unknown name is skipped without
    // ending the read.
    EXPECT_EQ(c.vanHealth, 12);
    ASSERT_TRUE(c.gadgets[0]);
    EXPECT_EQ(c.gadgets[0]->level, 2);
    // Kept as written, whatever the gadget table holds; an empty id fills no slot.
    ASSERT_TRUE(c.gadgets[1]);
    EXPECT_EQ(c.gadgets[1]->id, "gadget_gone");
    EXPECT_FALSE(c.gadgets[2]);
    // dmg_old is not in the tool table and dmg has no level 9, so only dmg level 1 is kept.
    ASSERT_EQ(c.tools.size(), 1u);
    EXPECT_EQ(c.tools[0]->level, 1);
    EXPECT_FLOAT_EQ(c.damageScale, 0.2f);  // re-applied
    // The entry with an empty id is dropped silently. dmg exists but is no ammunition, so it is
    // dropped with a warning.
    ASSERT_EQ(c.ammoTools.size(), 1u);
    EXPECT_EQ(c.ammoTools[0]->id, "rail");
    std::size_t warnings = 0;
    for (const auto& l : console_.lines)
    {
        warnings += l.text.find("left out") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(warnings, 3u);  // two tools and the tool named as ammunition

    manager_->PrepareForChapter();
    manager_->AddGadget(0, "gadget_mine", 1);
    manager_->AddTool(Tool("dmg", 2));
    manager_->chapterData().totalHeadKills = 9;
    const std::string written = manager_->ChapterDataText();
    // Clears the run first, so that whatever matches afterwards can only have come from the text.
    manager_->PrepareForChapter();
    manager_->LoadChapterData(written);
    EXPECT_EQ(manager_->ChapterDataText(), written);
    // The scale is not in the text. It comes from applying the dmg level 2 tool again while
    // loading.
    EXPECT_FLOAT_EQ(manager_->chapterData().damageScale, 0.3f);

    manager_->LoadStageData(R"({"gadgetKills":3,"bodyKills":2})");
    EXPECT_EQ(manager_->stageData().gadgetKills, 3);
    EXPECT_EQ(manager_->stageData().bodyKills, 2);
    manager_->LoadWaveData(R"({"didTools":1})");
    EXPECT_TRUE(manager_->waveData().didTools);
    // Text that cannot be parsed leaves the run as it was, not emptied.
    manager_->LoadChapterData("not json at all");
    EXPECT_EQ(manager_->ChapterDataText(), written);
}

// The sniper's wheel and rifle, and the turrets' shared settings, as the tools reach them.
class Sniper : public Constants::RunSniper
{
public:
    explicit Sniper(std::vector<std::string>& calls) : calls(calls) {}
    std::int32_t AddGadget(std::int32_t slot, const std::string& id, std::int32_t level) override
    {
        calls.push_back("gadget " + std::to_string(slot) + " " + id + " " + std::to_string(level));
        // Slot -1 leaves the choice to the sniper, which answers 2 here. The manager files the
        // gadget under the returned slot, not the requested one.
        return slot == -1 ? 2 : slot;
    }
    void SetRailgunMode(bool) override { calls.push_back("rail"); }
    void SetRicochetTool(std::shared_ptr<const Constants::Ricochet> tool) override
    {
        calls.push_back("ricochet " + tool->id);
    }
    // Shared with Turrets, so one list shows the order of calls across both. The vector belongs to
    // the test and must outlive them.
    std::vector<std::string>& calls;
};

class Turrets : public Constants::RunTurrets
{
public:
    explicit Turrets(std::vector<std::string>& calls) : calls(calls) {}
    void AddAmmoTool(std::shared_ptr<const Constants::AmmoTool> tool) override
    {
        calls.push_back("turret ammo " + tool->id);
    }
    void SetRailgunMode(bool) override { calls.push_back("turret rail"); }
    // This setter and the three multipliers below record nothing, so calls to them would not show
    // in the expected list.
    void SetRicochetTool(std::shared_ptr<const Constants::Ricochet>) override {}
    void SetFireRateMult(float) override {}
    void SetRangeMult(float) override {}
    void SetTurnRateMult(float) override {}
    void SetBonusAmmoClip(std::int32_t clip) override
    {
        calls.push_back("turret clip " + std::to_string(clip));
    }
    void ResetTurretAmmo() override { calls.push_back("turret reset"); }
    std::vector<std::string>& calls;
};

TEST_F(GameDataManagerTest, ToolsReachTheSniperAndTurretsAndGadgetsReturnEachStage)
{
    WriteTable("tools",
               "id,level,available,class,custom 1\n"
               "pierce,0,1,PiercingAmmo,\n"
               "tpierce,0,1,TurretPiercingAmmo,\n"
               "bounce,0,1,Ricochet,2\n"
               "tboom,0,1,TurretExplosionAmmo,\n"
               "tclip,0,1,TurretAmmoClipIncrease,4\n"
               "mine,1,1,Gadget,gadget_mine\n");
    // Replaces the tools loaded in SetUp; the lookups below need the ids of this table.
    Constants::LoadToolDefs();
    std::vector<std::string> calls;
    Sniper sniper(calls);
    Turrets turrets(calls);
    Constants::RunSniper::SetSource(&sniper);
    Constants::RunTurrets::SetSource(&turrets);
    // Runs after the sources are set, so the ammunition reset of a new run reaches the turrets and
    // is the first call recorded.
    manager_->PrepareForChapter();
    for (const char* id : {"pierce", "tpierce", "bounce", "tboom", "tclip"})
    {
        EXPECT_TRUE(Constants::ApplyTool(Tool(id, 0))) << id;
    }
    // The table holds mine only at level 1, yet the lookup with level 0 finds it, and the gadget
    // is added at level 1.
    EXPECT_TRUE(Constants::ApplyTool(Tool("mine", 0)));
    // A new stage hands the sniper the gadgets the run already holds, now with their real slot:
    // the first call had -1, this one has 2.
    manager_->PrepareForStage();
    Constants::RunSniper::SetSource(nullptr);
    Constants::RunTurrets::SetSource(nullptr);

    EXPECT_EQ(calls,
              (std::vector<std::string>{"turret reset", "rail", "turret rail", "ricochet bounce",
                                        "turret ammo tboom", "turret clip 4",
                                        "gadget -1 gadget_mine 1", "gadget 2 gadget_mine 1"}));
    ASSERT_TRUE(manager_->chapterData().gadgets[2]);
    EXPECT_TRUE(manager_->chapterData().ammoTools.empty());  // the turrets hold theirs
}

TEST_F(GameDataManagerTest, ApplyingWithoutASavedRunChangesNothing)
{
    RecordingHorde horde;
    Constants::RunHorde::SetSource(&horde);
    manager_->ApplyLoadedSaveData();
    manager_->ApplyLoadedSaveData2();
    EXPECT_FALSE(manager_->loadingSaveData());
    EXPECT_TRUE(horde.customWaves.empty());
}

// A save naming what the tables do not hold cannot be resumed; what it names is said.
TEST_F(GameDataManagerTest, ASaveNamingAChapterStageOrWaveTheTablesLackIsUnplayable)
{
    // Every stage shares this horde of two waves, so wave indexes 0 and 1 exist and 2 is the first
    // that does not.
    auto horde = std::make_shared<Constants::ZombieHordeDef>();
    horde->waves = {std::make_shared<Constants::ZombieWaveDef>(),
                    std::make_shared<Constants::ZombieWaveDef>()};
    for (const auto& chapter : Constants::ChapterDefs)
    {
        chapter->active = chapter->id != 3;
        for (const auto& stage : chapter->stages)
        {
            stage->hordeDef = horde;
        }
    }
    struct Case
    {
        // Stage and wave are indexes from 0, as saved, while the message counts from 1: index 3 is
        // reported as stage 4.
        std::int32_t chapter, stage, wave;
        const char* names;  // empty: playable
    };
    // The cases sit on the limits: chapter 1 accepts stage 2 and wave 1 and rejects stage 3 and
    // wave 2. Negative indexes are reported, not clamped as in ChangeStage, so wave -4 reads as
    // wave -3.
    const Case cases[] = {
        {1, 0, 0, ""},
        {1, 2, 1, ""},
        {99, 0, 0, "chapter 99"},
        {3, 0, 0, "chapter 3"},  // inactive
        {1, 3, 0, "stage 4 of chapter 1"},
        {1, -1, 0, "stage 0 of chapter 1"},
        {1, 0, 2, "wave 3 of stage 1 of chapter 1"},
        {2, 1, -4, "wave -3 of stage 2 of chapter 2"},
    };
    for (const Case& c : cases)
    {
        Kv4::DataSection saved("saveGameData", nullptr);
        saved.Set("chapterID", c.chapter);
        saved.Set("currentStage", c.stage);
        saved.Set("currentWave", c.wave);
        const std::string names = GameDataManager::UnplayableSave(&saved);
        // Playable saves need an exact comparison, since every text starts with the empty string
        // and the prefix check would pass for any message.
        if (*c.names == '\0')
        {
            EXPECT_EQ(names, "") << c.chapter << " " << c.stage << " " << c.wave;
        }
        else
        {
            // rfind from position 0 matches only at the start, so the message may go on after the
            // name.
            EXPECT_EQ(names.rfind(c.names, 0), 0u) << names;
        }
    }
}

}  // namespace
