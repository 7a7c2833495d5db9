// A wave's protect scenario on a built-in level: the van drives in, readies the dormant
// zombie, and the zombie that reaches the van's rig strikes it until it is repaired.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZombieLevel.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "effects/AudioController.h"
#include "effects/SpotEffectWithFade.h"
#include "enemies/GetawayVan.h"
#include "enemies/PathRunner.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "enemies/ZombieAttacks.h"
#include "game/DamageDescriptor.h"
#include "game/EnemyServices.h"
#include "game/Pawn.h"
#include "platform/engine/World.h"
#include "platform/nav/NavAgents.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"

namespace
{
using Engine::World;

struct CountingSound final : FoleyAsset
{
    float GetVolume() const override { return 1; }
    int PlayAt(AudioController&, const AudioBus&, glm::vec3, int, float, bool) const override
    {
        ++plays;
        return -1;
    }
    int PlayOn(AudioController&, const AudioBus&, Engine::Transform*, int, float,
               bool) const override
    {
        ++plays;
        return -1;
    }
    mutable int plays = 0;
};

// The match being played, and the profile's developer switch that sends the zombies running at
// the van.
struct MatchProfile final : Constants::RunProfile
{
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return chapter; }
    bool zombiesRunAtVan() const override { return running; }
    std::int32_t chapter = 0;
    bool running = false;
};

// A prey out of the van, recording the blows it takes, and the crew it is the one of.
class Prey final : public Pawn
{
public:
    void OnTakeDamage(DamageDescriptor& d) override { blows.push_back(d); }
    std::vector<DamageDescriptor> blows;
};
struct OnePrey final : GameFlow::CrewRoster
{
    Pawn* ClosestScavenger(glm::vec3) override { return prey; }
    Prey* prey = nullptr;
};

// The built-in level "Suburbs" with its van at 100 of 100.
class ProtectScenario : public TestSupport::ZombieLevel
{
protected:
    ProtectScenario()
    {
        AudioController::FindOrLoad();
        Constants::GameGlobals::initialZombieActivationDelay = kActivationDelay;
        van = GetawayVan::instance();
        auto& c = GameDataManager::instance()->chapterData();
        c.vanHealth = c.vanMaxHealth = 100;
        if (van != nullptr)
        {
            van->engineBreak = std::shared_ptr<const FoleyAsset>(&engineBreak, [](auto*) {});
        }
    }
    ~ProtectScenario() override
    {
        GameFlow::EnemyServices::crew = nullptr;
        Constants::RunProfile::SetSource(nullptr);
    }

    // A dormant walker whose strike is 25.
    Thief* DormantZombie()
    {
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 1, {0, 0, 30}, 180);
        if (z != nullptr)
        {
            z->_damage = 25;
        }
        return z;
    }
    // The zombie's agent takes it into the rig's volume.
    void WalkIntoTheRig(Thief& zombie) const
    {
        if (zombie.thiefController != nullptr && zombie.thiefController->agent != nullptr)
        {
            zombie.thiefController->agent->Warp(InTheRig());
        }
        zombie.transform()->SetPosition(InTheRig());
    }
    glm::vec3 InTheRig() const
    {
        // Beside the van, inside the trigger but clear of the van's body (a vehicle).
        const Engine::Transform* trigger = van->transform()->Find("EscapeTrigger");
        return trigger->position() + 2.5f * trigger->right() - glm::vec3(0, 1, 0);
    }
    std::string EngineCue() const
    {
        std::string in;
        for (const auto& cue : van->engineSequence->cues)
        {
            in += cue.fadeIn ? cue.name : "";
        }
        return in;
    }

    static constexpr float kActivationDelay = 1.5f;
    GetawayVan* van = nullptr;
    CountingSound engineBreak;
};

TEST_F(ProtectScenario, TheVanArrivesAndAZombieInItsRigStrikesEveryTwoSeconds)
{
    ASSERT_NE(van, nullptr);
    Thief* zombie = DormantZombie();
    ASSERT_NE(zombie, nullptr);
    World::Step();
    ASSERT_EQ(Thief::thieves().size(), 1u);
    van->SetupStart();
    van->UpdateHealthBar();
    EXPECT_EQ(EngineCue(), "Healthy");
    van->ApplyReflectDamageTool(0.1f);

    // The drive-in along the path takes driveInTime (3 s at 30 frames a second).
    van->ReadyIntro();
    Engine::Transform* body = van->pathRunner->target.get();
    const glm::vec3 stop = van->transform()->Find("PathIn/VanStop")->position();
    const Engine::RoutineHandle intro = van->StartRoutine(van->DoIntro());
    World::RunFrames(45);
    EXPECT_FALSE(van->vanArrived);
    EXPECT_GT(glm::distance(body->position(), stop), 1.0f);
    World::RunFrames(46);
    EXPECT_TRUE(van->vanArrived);
    EXPECT_LT(glm::distance(body->position(), stop), 1e-3f);

    // Dormant until the activation delay has passed after the arrival.
    EXPECT_TRUE(zombie->_bIdle);
    World::RunFrames(static_cast<int>(kActivationDelay * 30) - 5);
    EXPECT_TRUE(zombie->_bIdle);
    World::RunFrames(10);
    EXPECT_FALSE(zombie->_bIdle);
    ASSERT_NE(zombie->thiefController, nullptr);
    EXPECT_EQ(dynamic_cast<ThiefIdle*>(zombie->thiefController), nullptr);
    EXPECT_FALSE(intro.running());

    // In play the zombie reaches the rig's volume.
    Play();
    World::Step();
    WalkIntoTheRig(*zombie);
    const int zombieHealth = zombie->health;
    std::vector<int> health{van->currentHealth()};
    std::vector<std::string> cues{EngineCue()};
    std::vector<float> bar{Render::Shader::GetGlobalFloat("_WNXQGS_VanHealthDamage")};
    std::vector<int> hitFrames;
    for (int frame = 0; frame < 30 * 7 && health.size() < 4; ++frame)
    {
        World::Step();
        if (van->currentHealth() != health.back())
        {
            hitFrames.push_back(frame);
            health.push_back(van->currentHealth());
            cues.push_back(EngineCue());
            bar.push_back(Render::Shader::GetGlobalFloat("_WNXQGS_VanHealthDamage"));
        }
    }
    EXPECT_EQ(health, (std::vector<int>{100, 75, 50, 25}));
    EXPECT_EQ(cues, (std::vector<std::string>{"Healthy", "Healthy", "Damaged", "Severe"}));
    EXPECT_EQ(bar, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f}));
    ASSERT_EQ(hitFrames.size(), 3u);
    // Two seconds apart, give or take the frame the swing's event falls in.
    EXPECT_NEAR(hitFrames[1] - hitFrames[0], 60, 1);
    EXPECT_NEAR(hitFrames[2] - hitFrames[1], 60, 1);
    // One break into the damaged band, one into the severe band.
    EXPECT_EQ(engineBreak.plays, 2);
    // Each strike of 25 reflects ceil(0.1 x 25) = 3.
    EXPECT_EQ(zombie->health, zombieHealth - 3 * 3);
    EXPECT_EQ(GameDataManager::instance()->waveData().vanDamageTaken, 75);

    // Repairs and regeneration stop at the maximum.
    van->Repair(0.6f);
    EXPECT_EQ(van->currentHealth(), 85);
    EXPECT_EQ(EngineCue(), "Healthy");
    van->ApplyHealthRegenTool(0.5f);
    van->PlayStart();
    EXPECT_EQ(van->currentHealth(), 100);
    EXPECT_FLOAT_EQ(Render::Shader::GetGlobalFloat("_WNXQGS_VanHealthDamage"), 1.0f);

    // The end of the stage: the van drives off along its way out.
    const Engine::RoutineHandle away = van->StartRoutine(van->DriveAway());
    World::RunFrames(76);
    EXPECT_FALSE(away.running());
    EXPECT_LT(
        glm::distance(body->position(), van->transform()->Find("PathOut/VanLeave")->position()),
        1e-3f);
}

// A walker released after the van has arrived is not in the arrival's list; it gets ready
// on its own, or its wave would never end.
TEST_F(ProtectScenario, AWalkerReleasedAfterTheArrivalGetsReadyAfterTheDelay)
{
    ASSERT_NE(van, nullptr);
    van->SetupStart();
    van->ReadyIntro();
    van->StartRoutine(van->DoIntro());
    World::RunUntil([&] { return van->vanArrived; }, 30 * 10);
    ASSERT_TRUE(van->vanArrived);
    Play();

    Thief* late = DormantZombie();
    ASSERT_NE(late, nullptr);
    World::Step();
    EXPECT_TRUE(late->_bIdle);
    EXPECT_NE(dynamic_cast<ThiefIdle*>(late->thiefController), nullptr);
    World::RunFrames(static_cast<int>(kActivationDelay * 30) - 5);
    EXPECT_TRUE(late->_bIdle);
    World::RunFrames(10);
    EXPECT_FALSE(late->_bIdle);
    ASSERT_NE(late->thiefController, nullptr);
    EXPECT_EQ(dynamic_cast<ThiefIdle*>(late->thiefController), nullptr);
}

TEST_F(ProtectScenario, AStrikeLandsOnlyWhileTheZombieAttacksInPlay)
{
    ASSERT_NE(van, nullptr);
    Thief* zombie = DormantZombie();
    ASSERT_NE(zombie, nullptr);
    auto* attacks = zombie->GetComponent<ZombieAttacks>();
    ASSERT_NE(attacks, nullptr);
    World::Step();

    // Outside play the rig's volume sets nobody attacking.
    WalkIntoTheRig(*zombie);
    World::RunFrames(3);
    EXPECT_FALSE(zombie->state().MaskAny(ThiefFlags::AttackVan));
    attacks->Strike();
    EXPECT_EQ(van->currentHealth(), 100);

    // Set attacking: the flag applies at the end of the frame; no reflection without the tool.
    attacks->SetAttackingVan(true);
    EXPECT_FALSE(zombie->state().MaskAny(ThiefFlags::AttackVan));
    World::Step();
    ASSERT_TRUE(attacks->CanAttackVan());
    const int zombieHealth = zombie->health;
    attacks->Strike();
    EXPECT_EQ(van->currentHealth(), 75);
    EXPECT_EQ(zombie->health, zombieHealth);

    // Paused, a strike event lands nowhere.
    GameStateManager::instance()->Pause(true, false);
    attacks->Strike();
    EXPECT_EQ(van->currentHealth(), 75);
    GameStateManager::instance()->Pause(false, false);

    // Called off (a knock-down does this), the zombie stops striking.
    zombie->EndVanAttack();
    World::Step();
    attacks->Strike();
    EXPECT_EQ(van->currentHealth(), 75);
}

TEST_F(ProtectScenario, InTheChaseModeAStrikeHurtsTheNearestPreyAndNotTheVan)
{
    ASSERT_NE(van, nullptr);
    MatchProfile profile;
    profile.chapter = 4;  // the built-in chase chapter
    Constants::RunProfile::SetSource(&profile);
    ASSERT_EQ(GameDataManager::gameMode(), GameMode::Scamperoo);
    OnePrey crew;
    crew.prey = Engine::GameObject::Create("Prey")->AddComponent<Prey>();
    GameFlow::EnemyServices::crew = &crew;
    van->ApplyReflectDamageTool(0.5f);
    Thief* zombie = DormantZombie();
    ASSERT_NE(zombie, nullptr);
    auto* attacks = zombie->GetComponent<ZombieAttacks>();
    World::Step();
    attacks->SetAttackingScavenger(true);
    World::Step();
    ASSERT_TRUE(attacks->CanAttackScavenger());
    const int zombieHealth = zombie->health;
    attacks->Strike();
    EXPECT_EQ(van->currentHealth(), 100);
    const auto& blows = crew.prey->blows;
    ASSERT_EQ(blows.size(), 1u);
    EXPECT_EQ(blows[0].amount, zombie->_damage);
    EXPECT_EQ(blows[0].type, DamageType::None);
    EXPECT_EQ(blows[0].hitPoint, zombie->transform()->position());
    EXPECT_EQ(zombie->health, zombieHealth);  // nothing is reflected in the chase
}

// The hunter's bite is an attack like any other: it starts with its swing and waits the time
// between attacks before the next one.
TEST_F(ProtectScenario, AHunterBesideItsPreyBitesItAndLetsGoWhenItIsAway)
{
    MatchProfile profile;
    profile.chapter = 4;  // the built-in chase chapter
    Constants::RunProfile::SetSource(&profile);
    OnePrey crew;
    crew.prey = Engine::GameObject::Create("Prey")->AddComponent<Prey>();
    GameFlow::EnemyServices::crew = &crew;
    Play();
    Thief* zombie = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 30}, 180);
    ASSERT_NE(zombie, nullptr);
    World::RunFrames(2);
    ASSERT_TRUE(zombie->IsHunter);
    crew.prey->transform()->SetPosition(zombie->position() + glm::vec3(1.0f, 0, 0));
    ASSERT_TRUE(World::RunUntil(
        [&] { return zombie->state().MaskAny(ThiefFlags::AttackScavenger); }, 30));
    EXPECT_GT(zombie->attackTimer, Thief::TIME_BETWEEN_ATTACKS - 0.1f);

    crew.prey->transform()->SetPosition(zombie->position() + glm::vec3(0, 0, 20));
    EXPECT_TRUE(World::RunUntil(
        [&] { return !zombie->state().MaskAny(ThiefFlags::AttackScavenger); }, 30));
}

// Until a crew is out, a chase zombie has nobody to hunt: it makes for the van and strikes it.
TEST_F(ProtectScenario, InAChaseWithoutACrewZombiesGoForTheVan)
{
    ASSERT_NE(van, nullptr);
    MatchProfile profile;
    profile.chapter = 4;
    Constants::RunProfile::SetSource(&profile);
    // A chase level without its crew manager.
    Engine::Destroy(Engine::GameObject::Find("Crew"));
    World::Step();
    ASSERT_EQ(GameFlow::EnemyServices::crew, nullptr);
    Thief* zombie = DormantZombie();
    ASSERT_NE(zombie, nullptr);
    World::RunFrames(2);
    EXPECT_FALSE(zombie->IsHunter);
    auto* attacks = zombie->GetComponent<ZombieAttacks>();
    attacks->SetAttackingVan(true);
    World::Step();
    attacks->Strike();
    EXPECT_EQ(van->currentHealth(), 100 - zombie->_damage);
}

TEST_F(ProtectScenario, AKnockedDownZombieAttacksAgainOnlyWhenItReentersTheRig)
{
    ASSERT_NE(van, nullptr);
    Play();
    Thief* zombie = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 30}, 180);
    ASSERT_NE(zombie, nullptr);
    World::RunFrames(2);
    WalkIntoTheRig(*zombie);
    World::RunFrames(3);
    ASSERT_TRUE(zombie->state().MaskAny(ThiefFlags::AttackVan));

    // A light push knocks it down where it stands; standing up, it does not attack again.
    zombie->ApplyForce(
        [](Physics::Rigidbody& b) {
            b.AddForce({0, 0.2f, 0}, Physics::ForceMode::VelocityChange);
        });
    zombie->AckKnockedOut();
    ASSERT_TRUE(World::RunUntil([&] { return !zombie->anyAffliction(); }, 300));
    const int health = van->currentHealth();
    World::RunFrames(90);
    EXPECT_FALSE(zombie->state().MaskAny(ThiefFlags::AttackVan));
    EXPECT_EQ(van->currentHealth(), health);

    // Out of the volume and back in: attacking again.
    zombie->thiefController->agent->Warp({0, 0, 20});
    World::RunFrames(3);
    WalkIntoTheRig(*zombie);
    World::RunFrames(3);
    EXPECT_TRUE(zombie->state().MaskAny(ThiefFlags::AttackVan));
}

TEST_F(ProtectScenario, WithTheRunningSwitchAZombieReachingTheRigBurstsOnTheVanOnce)
{
    ASSERT_NE(van, nullptr);
    const float multiplier = Constants::GameGlobals::runAtVanDamageMultiplier;
    Constants::GameGlobals::runAtVanDamageMultiplier = 1.5f;
    MatchProfile profile;
    Constants::RunProfile::SetSource(&profile);
    Play();
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        profile.running = on;
        const int before = van->currentHealth();
        Thief* zombie = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 30}, 180);
        ASSERT_NE(zombie, nullptr);
        zombie->_damage = 25;
        World::RunFrames(2);
        WalkIntoTheRig(*zombie);
        World::RunFrames(3);
        if (!on)
        {
            // An ordinary attack: alive, swinging, the van untouched until the first strike.
            EXPECT_TRUE(zombie->IsAlive());
            EXPECT_TRUE(zombie->state().MaskAny(ThiefFlags::AttackVan));
            EXPECT_EQ(van->currentHealth(), before);
            zombie->GetComponent<ZombieAttacks>()->Strike();
            EXPECT_EQ(van->currentHealth(), before - 25);
            zombie->KillSilent();
            World::RunFrames(2);
            continue;
        }
        // truncate(1.5 x 25) = 37 at once, and the zombie gone in a splatter.
        EXPECT_FALSE(zombie->IsAlive());
        EXPECT_EQ(van->currentHealth(), before - 37);
        World::RunFrames(30 * 3);
        EXPECT_EQ(van->currentHealth(), before - 37);
    }
    Constants::GameGlobals::runAtVanDamageMultiplier = multiplier;
}
}  // namespace
