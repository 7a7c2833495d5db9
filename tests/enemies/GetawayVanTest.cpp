/*
 * Checks the van's rules in the loaded "Docks" level: damage and repair, engine sound bands,
 * regeneration, chapter tools, and the drives in and out. The fixture replaces the van's sounds
 * with counters and installs recorders as the crew and the banner, so tests can read which calls
 * the van made and in what order. Health lives in the shared chapter data, which tests write
 * directly; SetupStart then brings the van's audio band into line with it. Arrival and departure
 * are routines started on the van and advanced by running frames, 30 to the second.
 */
#include "enemies/GetawayVan.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/MapInfo.h"
#include "effects/AudioController.h"
#include "effects/SpotEffectWithFade.h"
#include "enemies/EnemyComponents.h"
#include "enemies/GetawayVanAnimation.h"
#include "enemies/PathRunner.h"
#include "enemies/VanServices.h"
#include "game/GameFlowComponents.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
using Engine::World;
using State = GetawayVan::DamageAudioState;

// Counts the plays the van asks of one of its sounds.
struct CountingSound final : FoleyAsset
{
    float GetVolume() const override { return 1; }
    int PlayAt(AudioController&, const AudioBus&, glm::vec3 position, int priority, float volume,
               bool) const override
    {
        ++plays;
        lastPosition = position;
        lastPriority = priority;
        lastVolume = volume;
        return -1;
    }
    // Forwards to PlayAt so that both ways of playing land in one count. The position is then
    // recorded as the origin, since the transform is not looked at.
    int PlayOn(AudioController& c, const AudioBus& b, Engine::Transform*, int p, float v,
               bool d) const override
    {
        return PlayAt(c, b, glm::vec3(0.0f), p, v, d);
    }
    // Mutable because the play methods are const in the interface.
    mutable int plays = 0;
    mutable glm::vec3 lastPosition{0.0f};
    mutable int lastPriority = 0;
    mutable float lastVolume = 0;
};

// Stands in for the crew and writes down each order it gets: "out" for leaving the van, "in" for
// running back, "prey" for the chase mode. With stayOut set it claims for ever that scavengers are
// still outside, which makes a departure wait its full time.
struct CrewRecorder final : VanCrew
{
    void SpawnScavengers(glm::vec3 position, bool runIn) override
    {
        calls.push_back(runIn ? "in" : "out");
        at = position;
    }
    void SpawnPrey() override { calls.push_back("prey"); }
    bool AnyScavengers() const override { return stayOut; }
    std::vector<std::string> calls;
    glm::vec3 at{0.0f};
    bool stayOut = false;
};

// Keeps every call in order, so {true, false} reads as shown once and then hidden once.
struct BannerRecorder final : VanBanner
{
    void ShowProtect(bool show) override { shown.push_back(show); }
    std::vector<bool> shown;
};

// A run profile that answers only what the van asks for here: the regeneration perk and the
// chapter being played. Everything else is zero or null.
struct PerkProfile final : Constants::RunProfile
{
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view perk, bool, bool asPercentage) const override
    {
        // The perk is given only when asked for as a fraction, so 0.05 means five percent of the
        // maximum. Any other perk, or the same one as a percentage, adds nothing.
        return perk == "perk_van_regen_hp_increase" && !asPercentage ? regen : 0;
    }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return chapter; }
    float regen = 0;
    std::int32_t chapter = 0;
};

// The built-in level "Docks" with its van rig, the van at full health of 100.
class GetawayVanTest : public TestSupport::FreshWorld
{
protected:
    GetawayVanTest()
    {
        // Registered before the load, so the scene's objects can be built with these components.
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        Constants::LoadMaps();
        AudioController::FindOrLoad();
        const auto op = Engine::SceneManager::LoadSceneAsync("Docks");
        EXPECT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
        World::Step();
        van = GetawayVan::instance();
        if (van == nullptr)
        {
            // ASSERT macros cannot be used in a constructor; the tests check the pointer again
            // before they use the van.
            ADD_FAILURE() << "no van";
            return;
        }
        SetHealth(100, 100);
        // The sounds are members of this fixture, so the shared pointers get a deleter that does
        // nothing: the van may drop them but must not free them.
        van->engineBreak = std::shared_ptr<const FoleyAsset>(&engineBreak, [](auto*) {});
        van->damagedSound = std::shared_ptr<const FoleyAsset>(&damaged, [](auto*) {});
        van->destroyedSound = std::shared_ptr<const FoleyAsset>(&destroyed, [](auto*) {});
        van->repairSound = std::shared_ptr<const FoleyAsset>(&repair, [](auto*) {});
        VanCrew::SetSource(&crew);
        VanBanner::SetSource(&banner);
    }
    ~GetawayVanTest() override
    {
        // The sources are global and point at members of this fixture, so they are cleared before
        // those members are destroyed.
        VanCrew::SetSource(nullptr);
        VanBanner::SetSource(nullptr);
        Constants::RunProfile::SetSource(nullptr);
    }

    // Writes the data behind the van's back: no sound, no change of band and no update of the bar.
    // Call SetupStart afterwards where the band matters.
    static void SetHealth(int health, int max)
    {
        auto& c = GameDataManager::instance()->chapterData();
        c.vanHealth = health;
        c.vanMaxHealth = max;
    }
    // The engine cue that is fading in, empty when none.
    std::string EngineCue() const
    {
        // Names are joined, so two cues fading in at once would give something like
        // "HealthyDamaged" and fail the comparison.
        std::string in;
        for (const auto& cue : van->engineSequence->cues)
        {
            if (cue.fadeIn)
            {
                in += cue.name;
            }
        }
        return in;
    }
    Engine::Transform* Point(std::string_view path) const { return van->transform()->Find(path); }

    GetawayVan* van = nullptr;
    CountingSound engineBreak, damaged, destroyed, repair;
    CrewRecorder crew;
    BannerRecorder banner;
};

TEST_F(GetawayVanTest, TheLevelsRigIsWiredToItsVan)
{
    ASSERT_NE(van, nullptr);
    // One van serves both as the run's van and as the game flow's.
    EXPECT_EQ(Constants::RunVan::Source(), van);
    EXPECT_EQ(GameFlow::VanOps::instance(), van);
    ASSERT_TRUE(van->pathRunner);
    ASSERT_TRUE(van->engineSequence);
    ASSERT_TRUE(van->vanAnimation() != nullptr);
    EXPECT_TRUE(van->ShowIntro());
    EXPECT_EQ(van->pathRunner->inPoints.size(), 2u);
    EXPECT_EQ(van->throwTargets.size(), 2u);
    EXPECT_EQ(van->engineSequence->cues.size(), 3u);
    EXPECT_EQ(van->vanAnimation()->vanPartsRenderers.size(), 3u);
    // One unit above where the van stops.
    EXPECT_EQ(van->IntroCameraLookPos(), Point("PathIn/VanStop")->position() + glm::vec3(0, 1, 0));
    // The choice is random, so either target is accepted.
    const glm::vec3 throwPoint = van->GetRandomThrowPoint();
    EXPECT_TRUE(throwPoint == Point("ThrowTargets/ThrowTargetLeft")->position() ||
                throwPoint == Point("ThrowTargets/ThrowTargetRight")->position());
    const ScavengerPath right = van->GetScavengerPath(GetawayVanAnimation::DoorType::Right);
    ASSERT_TRUE(right.Valid());
    EXPECT_EQ(right.start.get(), Point("CrewRoutes/CrewRouteRight"));
    // The end of a route is a child of its start, and the start is also what GetDoorPoint returns
    // for that side.
    EXPECT_EQ(right.end->parent(), Point("CrewRoutes/CrewRouteRight"));
    EXPECT_EQ(van->GetDoorPoint(GetawayVanAnimation::DoorType::Left),
              Point("CrewRoutes/CrewRouteLeft"));
    // The map's van tint reaches every body renderer.
    const auto map = Constants::GetMapInfo("Docks", false);
    ASSERT_NE(map, nullptr);
    // The tint is set through the renderer's property block and not in its material, so it is read
    // back from there.
    Render::MaterialPropertyBlock block;
    van->vanAnimation()->vanPartsRenderers.front()->GetPropertyBlock(block);
    EXPECT_FLOAT_EQ(block.GetFloat(Render::Shader::PropertyToID("_TintIntensity")),
                    map->vanTintIntensity);
    EXPECT_EQ(block.GetColor(Render::Shader::PropertyToID("_TintColorMultiplier")),
              map->vanTintColour);
}

// Each step is one hit of 25 from full health, as a zombie strikes.
TEST_F(GetawayVanTest, StrikesWalkTheEngineThroughItsBandsWithOneBreakPerWorseBand)
{
    ASSERT_NE(van, nullptr);
    van->SetupStart();
    EXPECT_EQ(van->audioState, State::Healthy);
    EXPECT_EQ(EngineCue(), "Healthy");
    struct Step
    {
        int health;
        State state;
        int breaks;
    };
    // Above 0.65 is healthy, above 0.35 damaged, and anything lower but not zero severe. Falling
    // into the damaged and the severe band each plays one break. At zero the engine just stops, so
    // the count stays at 2.
    const Step steps[] = {{75, State::Healthy, 0},
                          {50, State::Damaged, 1},
                          {25, State::Severe, 2},
                          {0, State::None, 2}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.health);
        van->TakeDamage(25, glm::vec3(0, 1, 10));
        EXPECT_EQ(van->currentHealth(), s.health);
        EXPECT_EQ(van->audioState, s.state);
        EXPECT_EQ(engineBreak.plays, s.breaks);
        // The global holds the health that is left, not the damage: 0.75 after the first hit.
        EXPECT_FLOAT_EQ(Render::Shader::GetGlobalFloat("_WNXQGS_VanHealthDamage"),
                        s.health / 100.0f);
    }
    // The three hits that leave some health play the damaged sound; the fourth plays the destroyed
    // sound instead.
    EXPECT_EQ(damaged.plays, 3);
    EXPECT_EQ(destroyed.plays, 1);
    EXPECT_EQ(damaged.lastPriority, 128);
    EXPECT_FLOAT_EQ(damaged.lastVolume, 1);
    EXPECT_EQ(EngineCue(), "");
    EXPECT_EQ(GameDataManager::instance()->waveData().vanDamageTaken, 100);
    // Red at zero health with the default bar colours.
    EXPECT_EQ(Render::Shader::GetGlobalColor("_WNXQGS_VanHealthColor"), glm::vec4(1, 0, 0, 1));
}

TEST_F(GetawayVanTest, BandEdgesAndDropsDecideTheCueAndTheBreak)
{
    ASSERT_NE(van, nullptr);
    struct Case
    {
        int from, to;
        State state;
        int breaks;
    };
    // Both edges belong to the worse band, so exactly 0.65 is damaged and exactly 0.35 is severe.
    // A break depends on the band getting worse, not on the size of the hit: 60 to 50 stays within
    // one band and plays none.
    const Case cases[] = {
        {70, 65, State::Damaged, 1},  // 0.65 is not above the healthy threshold
        {70, 60, State::Damaged, 1}, {60, 50, State::Damaged, 0},
        {70, 30, State::Severe, 1},  // straight past the damaged band: one break
        {50, 35, State::Severe, 1},  // 0.35 is severe
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        SetHealth(c.from, 100);
        // Takes the band of the starting health, so a case does not inherit the band in which the
        // one before it ended.
        van->SetupStart();
        engineBreak.plays = 0;
        van->TakeDamage(c.from - c.to, glm::vec3(0.0f));
        EXPECT_EQ(van->audioState, c.state);
        EXPECT_EQ(engineBreak.plays, c.breaks);
    }
}

TEST_F(GetawayVanTest, SetupAtHalfHealthCuesDamagedWithoutABreak)
{
    ASSERT_NE(van, nullptr);
    SetHealth(50, 100);
    van->SetupStart();
    // Setup chooses the band without comparing it with an earlier one, so starting damaged is not
    // heard as a break.
    EXPECT_EQ(van->audioState, State::Damaged);
    EXPECT_EQ(EngineCue(), "Damaged");
    EXPECT_EQ(engineBreak.plays, 0);
    EXPECT_FALSE(van->turretHolder()->gameObject()->activeSelf());
    van->UpdateHealthBar();
    EXPECT_FLOAT_EQ(Render::Shader::GetGlobalFloat("_WNXQGS_VanHealthDamage"), 0.5f);
}

TEST_F(GetawayVanTest, AStrikeBeyondTheHealthLeavesZeroAndReportsItAll)
{
    ASSERT_NE(van, nullptr);
    SetHealth(10, 100);
    van->SetupStart();
    van->TakeDamage(30, glm::vec3(0.0f));
    EXPECT_EQ(van->currentHealth(), 0);
    // A killing strike plays only the destroyed sound.
    EXPECT_EQ(destroyed.plays, 1);
    EXPECT_EQ(damaged.plays, 0);
    // The wave's tally takes the whole strike of 30, though only 10 points were there to lose.
    EXPECT_EQ(GameDataManager::instance()->waveData().vanDamageTaken, 30);
    // Again at zero: still zero, destroyed again.
    van->Kill();
    EXPECT_EQ(van->currentHealth(), 0);
    EXPECT_EQ(destroyed.plays, 2);
}

TEST_F(GetawayVanTest, RepairAfterTheEngineDiedCuesItsBandAgain)
{
    ASSERT_NE(van, nullptr);
    SetHealth(50, 100);
    van->SetupStart();
    // At zero the band becomes None. Were it left at Damaged, the repair below would find no
    // change of band and the engine would stay silent.
    van->TakeDamage(50, glm::vec3(0.0f));
    EXPECT_EQ(EngineCue(), "");
    van->Repair(0.5f);  // a continue's refill back into the band the engine died in
    EXPECT_EQ(van->currentHealth(), 50);
    EXPECT_EQ(van->audioState, State::Damaged);
    EXPECT_EQ(EngineCue(), "Damaged");
}

TEST_F(GetawayVanTest, RepairsAndRegenerationStopAtTheMaximum)
{
    ASSERT_NE(van, nullptr);
    SetHealth(40, 100);
    van->SetupStart();
    // A whole number is points and a float is a fraction of the maximum, so 30 here and 0.6f below
    // take different overloads. 40 + 30 = 70 lies above 0.65, and a band that improves plays no
    // break.
    van->Repair(30);
    EXPECT_EQ(van->currentHealth(), 70);
    EXPECT_EQ(repair.plays, 1);
    EXPECT_EQ(van->audioState, State::Healthy);
    EXPECT_EQ(engineBreak.plays, 0);
    SetHealth(25, 100);
    van->Repair(0.6f);  // 60 points, not one more for the float's excess
    EXPECT_EQ(van->currentHealth(), 85);
    // 85 + 50 would be 135, so the health is held at 100. Some of it was still a gain, so the
    // repair sound plays.
    van->Repair(0.5f);
    EXPECT_EQ(van->currentHealth(), 100);
    EXPECT_EQ(repair.plays, 3);
    van->Repair(10);  // nothing to raise: no sound
    EXPECT_EQ(van->currentHealth(), 100);
    EXPECT_EQ(repair.plays, 3);
    EXPECT_FLOAT_EQ(Render::Shader::GetGlobalFloat("_WNXQGS_VanHealthDamage"), 1.0f);

    // Regeneration: the tool's fraction plus the perk, of the maximum, rounded up.
    PerkProfile profile;
    profile.regen = 0.05f;
    Constants::RunProfile::SetSource(&profile);
    SetHealth(100, 250);
    van->ApplyHealthRegenTool(0.1f);
    van->PlayStart();
    // The tool's 0.1 and the perk's 0.05 make 0.15 of 250, which is 37.5 and rounds up to 38: 100
    // + 38 = 138. From 245 the same 38 is cut off at 250.
    EXPECT_EQ(van->currentHealth(), 138);
    SetHealth(245, 250);
    van->PlayStart();
    EXPECT_EQ(van->currentHealth(), 250);

    profile.regen = 0;
    // With neither tool nor perk, the start of play must leave the health alone and make no repair
    // sound.
    van->ApplyHealthRegenTool(0);
    SetHealth(100, 250);
    const int before = repair.plays;
    van->PlayStart();
    EXPECT_EQ(van->currentHealth(), 100);
    EXPECT_EQ(repair.plays, before);
}

TEST_F(GetawayVanTest, ToolsRaiseTheMaximumAndReplaceReflectionAndRegeneration)
{
    ASSERT_NE(van, nullptr);
    struct Case
    {
        int health, max, extra, wantHealth, wantMax;
    };
    // The extra goes on both the maximum and the health, so the missing amount stays the same: 190
    // of 200 becomes 240 of 250, still 10 short.
    for (const Case& c : {Case{100, 200, 50, 150, 250}, Case{190, 200, 50, 240, 250}})
    {
        SetHealth(c.health, c.max);
        van->ApplyHpIncreaseTool(c.extra);
        EXPECT_EQ(van->currentHealth(), c.wantHealth);
        EXPECT_EQ(van->maxHealth(), c.wantMax);
    }
    EXPECT_FALSE(van->HasDamageReflection());
    van->ApplyReflectDamageTool(0.5f);
    van->ApplyReflectDamageTool(0.1f);
    // The second tool replaces the first, leaving 0.1 and not the sum of 0.6. Regeneration below
    // works the same way, so a weaker tool can lower the value.
    EXPECT_FLOAT_EQ(van->DamageReflectMultiplier(), 0.1f);
    EXPECT_TRUE(van->HasDamageReflection());
    van->ApplyHealthRegenTool(0.2f);
    van->ApplyHealthRegenTool(0.05f);
    EXPECT_FLOAT_EQ(GameDataManager::instance()->chapterData().vanHealthRegenAmount, 0.05f);
}

TEST_F(GetawayVanTest, TheVanDrivesInArrivesAndReleasesItsCrew)
{
    ASSERT_NE(van, nullptr);
    // The path runner moves its own target, so the drive is measured on that and not on the van's
    // root.
    Engine::Transform* body = van->pathRunner->target.get();
    ASSERT_NE(body, nullptr);
    // Puts the body at the start of the path before the routine runs, so the van is in place from
    // the first frame.
    van->ReadyIntro();
    EXPECT_EQ(body->position(), Point("PathIn/VanStart")->position());
    const Engine::RoutineHandle intro = van->StartRoutine(van->DoIntro());
    EXPECT_FALSE(van->vanArrived);
    // Active for as long as the van is driving in, and switched off once it has arrived.
    EXPECT_TRUE(van->zombieKiller->activeSelf());
    // 3 s at 30 frames a second, then one frame for the routine to see it.
    World::RunFrames(89);
    EXPECT_FALSE(van->vanArrived);
    EXPECT_TRUE(intro.running());
    World::RunFrames(2);
    EXPECT_TRUE(van->vanArrived);
    World::Step();
    EXPECT_FALSE(intro.running());
    EXPECT_LT(glm::distance(body->position(), Point("PathIn/VanStop")->position()), 1e-3f);
    EXPECT_FALSE(van->zombieKiller->activeSelf());
    EXPECT_EQ(banner.shown, std::vector<bool>{true});
    EXPECT_TRUE(crew.calls.empty());  // the crew waits for the braking
    // About one second after the stop the crew is let out; the 30 frames after that take the
    // banner away.
    World::RunFrames(31);
    EXPECT_EQ(crew.calls, std::vector<std::string>{"out"});
    World::RunFrames(30);
    EXPECT_EQ(banner.shown, (std::vector<bool>{true, false}));
}

TEST_F(GetawayVanTest, TheDepartureWaitsAtMostTenSecondsForTheCrew)
{
    ASSERT_NE(van, nullptr);
    crew.stayOut = true;
    Engine::Transform* body = van->pathRunner->target.get();
    const Engine::RoutineHandle outro = van->StartRoutine(van->DoOutro());
    // The crew is called back as soon as the routine starts, before a frame has run.
    EXPECT_EQ(crew.calls, std::vector<std::string>{"in"});
    // 290 frames are about 9.7 s, just short of the ten-second limit, so the van must still stand
    // at its departure point.
    World::RunFrames(290);
    EXPECT_TRUE(outro.running());
    EXPECT_LT(glm::distance(body->position(), Point("PathOut/VanDepart")->position()), 1e-3f);
    // 10 s of waiting, then 2.5 s of driving out.
    World::RunFrames(90);
    EXPECT_FALSE(outro.running());
    EXPECT_LT(glm::distance(body->position(), Point("PathOut/VanLeave")->position()), 1e-3f);
}

TEST_F(GetawayVanTest, WithoutAPathRunnerThereIsNoArrival)
{
    ASSERT_NE(van, nullptr);
    // Everything that needs the path has to cope without it: the camera falls back to a point one
    // unit above the van itself.
    van->pathRunner = nullptr;
    EXPECT_FALSE(van->ShowIntro());
    EXPECT_EQ(van->IntroCameraLookPos(), van->transform()->position() + glm::vec3(0, 1, 0));
    const Engine::RoutineHandle intro = van->StartRoutine(van->DoIntro());
    // The routine ends within the StartRoutine call, so the van counts as arrived without a frame
    // having passed.
    EXPECT_FALSE(intro.running());
    EXPECT_TRUE(van->vanArrived);
    // Three seconds, as long as a normal drive in, to show that no crew or banner follows later.
    World::RunFrames(90);
    EXPECT_TRUE(crew.calls.empty());
    EXPECT_TRUE(banner.shown.empty());
    // This way out skips the switching off that a real arrival does.
    EXPECT_TRUE(van->zombieKiller->activeSelf());
}

// The built-in chapters 3 and 4 play the van turret and the chase modes.
TEST_F(GetawayVanTest, TheModeDecidesWhoLeavesTheVanAtArrival)
{
    ASSERT_NE(van, nullptr);
    Constants::LoadChapterDefs();
    PerkProfile profile;
    Constants::RunProfile::SetSource(&profile);
    struct Case
    {
        std::int32_t chapter;
        GameMode mode;
        std::vector<std::string> released;
        std::vector<bool> banner;
    };
    const Case cases[] = {{3, GameMode::VanTurret, {}, {}},
                          {4, GameMode::Scamperoo, {"prey"}, {true, false}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chapter);
        // The chapter id from the profile is what selects the game mode, so changing it here is
        // enough to switch modes between cases.
        profile.chapter = c.chapter;
        // Confirms that the built-in chapter really has the mode under test before anything is
        // concluded from it.
        ASSERT_EQ(GameDataManager::gameMode(), c.mode);
        crew.calls.clear();
        banner.shown.clear();
        // The arrival in the case before switched it off, and the check below needs to see it go
        // off again.
        van->zombieKiller->SetActive(true);
        van->StartRoutine(van->DoIntro());
        // About 6.7 s, enough for the 3 s drive, the braking and the banner's time on screen.
        World::RunFrames(200);
        EXPECT_TRUE(van->vanArrived);
        EXPECT_FALSE(van->zombieKiller->activeSelf());
        EXPECT_EQ(crew.calls, c.released);
        EXPECT_EQ(banner.shown, c.banner);
    }

    // Leaving in either mode is only the drive away: no crew is called back.
    crew.calls.clear();
    const Engine::RoutineHandle outro = van->StartRoutine(van->DoOutro());
    // Just over the 2.5 s of driving out. Any wait for a crew would leave the routine still
    // running here.
    World::RunFrames(76);
    EXPECT_FALSE(outro.running());
    EXPECT_TRUE(crew.calls.empty());
}

}  // namespace
