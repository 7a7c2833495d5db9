// A wave's protect scenario on a built-in level: the van drives in, readies the dormant
// zombie, and the zombie that reaches the van's rig strikes it until it is repaired.

#include <any>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/MapInfo.h"
#include "effects/AudioController.h"
#include "effects/SpotEffectWithFade.h"
#include "enemies/EnemyComponents.h"
#include "enemies/GetawayVan.h"
#include "enemies/PathRunner.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "game/EnemyServices.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/GameStateManager.h"
#include "game/InstantiationData.h"
#include "game/LevelServices.h"
#include "game/Pawn.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::World;
using State = GetawayVan::DamageAudioState;

class PlainLevel final : public LevelServices
{
public:
    float gameTime() const override { return 0; }
    Physics::LayerMask floorLayers() const override { return 1; }
    Physics::LayerMask canShootZombieLayers() const override { return 1; }
    std::optional<glm::vec3> sniperShootingPosition() const override { return std::nullopt; }
};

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

// The match of the built-in chase chapter (4).
struct ChaseProfile final : Constants::RunProfile
{
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return 4; }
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

class ProtectScenario : public TestSupport::FreshWorld
{
protected:
    ProtectScenario()
    {
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        Constants::LoadMaps();
        Constants::GameGlobals::initialZombieActivationDelay = kActivationDelay;
        LevelServices::SetSource(&level);
        AudioController::FindOrLoad();
        const auto op = Engine::SceneManager::LoadSceneAsync("Docks");
        EXPECT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5));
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
        LevelServices::SetSource(nullptr);
        GameFlow::EnemyServices::crew = nullptr;
        Constants::RunProfile::SetSource(nullptr);
        Constants::GameGlobals::initialZombieActivationDelay = 0;
        GamePlayer::players.clear();
    }

    // A dormant zombie standing at `position`, as the horde spawns the first ones.
    Thief* SpawnDormantZombie(glm::vec3 position)
    {
        Engine::GameObject* z = Engine::GameObject::Create("Zombie");
        z->SetActive(false);
        z->transform()->SetPosition(position);
        auto* animator = z->AddComponent<Anim::Animator>();
        animator->SetController(Anim::AnimatorController::Load("zombie"));
        auto* capsule = z->AddComponent<Physics::CapsuleCollider>();
        capsule->SetHeight(1.8f);
        capsule->SetRadius(0.4f);
        z->AddComponent<Physics::Rigidbody>()->SetIsKinematic(true);
        auto* thief = z->AddComponent<Thief>();
        const GamePlayer::Ptr player = GamePlayer::AddZombiePlayer();
        InstantiationData data;
        data.Add(InstantiationDataType::PlayerID, std::int32_t{player->playerID});
        data.Add(InstantiationDataType::Health, std::int32_t{100});
        data.Add(InstantiationDataType::Damage, std::int32_t{25});
        data.Add(InstantiationDataType::ZombieInitialBehaviour, std::int32_t{1});
        z->SetActive(true);
        thief->Configure(data);
        return thief;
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
    PlainLevel level;
    GetawayVan* van = nullptr;
    CountingSound engineBreak;
};

TEST_F(ProtectScenario, TheVanArrivesAndAZombieInItsRigStrikesEveryTwoSeconds)
{
    ASSERT_NE(van, nullptr);
    Thief* zombie = SpawnDormantZombie(glm::vec3(0, 0, 12));
    GameStateManager* flow = GameStateManager::instance();
    flow->Initialize();
    World::Step();
    ASSERT_EQ(Thief::thieves().size(), 1u);
    ASSERT_TRUE(zombie->IsAlive());
    van->SetupStart();
    van->UpdateHealthBar();
    EXPECT_EQ(EngineCue(), "Healthy");
    van->ApplyReflectDamageTool(0.1f);

    // Drive-in along the path in driveInTime (3 s at 30 frames a second).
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
    EXPECT_NE(dynamic_cast<ThiefIdle*>(zombie->thiefController), nullptr);
    World::RunFrames(static_cast<int>(kActivationDelay * 30) - 5);
    EXPECT_NE(dynamic_cast<ThiefIdle*>(zombie->thiefController), nullptr);
    World::RunFrames(10);
    ASSERT_NE(zombie->thiefController, nullptr);
    EXPECT_EQ(dynamic_cast<ThiefIdle*>(zombie->thiefController), nullptr);
    EXPECT_FALSE(intro.running());

    // Play: the zombie walks into the rig's volume.
    flow->machine()->ChangeState(GameStateManager::State::Play);
    World::Step();
    ASSERT_TRUE(flow->isPlaying());
    zombie->transform()->SetPosition(van->transform()->Find("EscapeTrigger")->position() -
                                     glm::vec3(0, 1, 0));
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
    EXPECT_EQ(zombie->health, 100 - 3 * 3);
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
    flow->machine()->ChangeState(GameStateManager::State::Win);
    World::Step();
    const Engine::RoutineHandle away = van->StartRoutine(van->DriveAway());
    World::RunFrames(76);
    EXPECT_FALSE(away.running());
    EXPECT_LT(
        glm::distance(body->position(), van->transform()->Find("PathOut/VanLeave")->position()),
        1e-3f);
}

TEST_F(ProtectScenario, AStrikeLandsOnlyWhileTheZombieAttacksInPlay)
{
    ASSERT_NE(van, nullptr);
    Thief* zombie = SpawnDormantZombie(glm::vec3(0, 0, 12));
    GameStateManager* flow = GameStateManager::instance();
    flow->Initialize();
    World::Step();

    // Outside play the rig's volume sets nobody attacking.
    zombie->transform()->SetPosition(van->transform()->Find("EscapeTrigger")->position());
    World::RunFrames(3);
    EXPECT_FALSE(zombie->state().MaskAny(ThiefFlags::AttackVan));
    zombie->Strike();
    EXPECT_EQ(van->currentHealth(), 100);

    // Set attacking: the flag applies at the end of the frame; no reflection without the tool.
    zombie->SetAttackingVan(true);
    EXPECT_FALSE(zombie->state().MaskAny(ThiefFlags::AttackVan));
    World::Step();
    ASSERT_TRUE(zombie->CanAttackVan());
    zombie->Strike();
    EXPECT_EQ(van->currentHealth(), 75);
    EXPECT_EQ(zombie->health, 100);

    // Paused, a strike event lands nowhere.
    flow->Pause(true, false);
    zombie->Strike();
    EXPECT_EQ(van->currentHealth(), 75);
    flow->Pause(false, false);

    // Called off (a knock-down does this), the zombie stops striking.
    zombie->SetAttackingVan(false);
    World::Step();
    zombie->Strike();
    EXPECT_EQ(van->currentHealth(), 75);
}

TEST_F(ProtectScenario, InTheChaseModeAStrikeHurtsTheNearestPreyAndNotTheVan)
{
    ASSERT_NE(van, nullptr);
    Constants::LoadChapterDefs();
    ChaseProfile profile;
    Constants::RunProfile::SetSource(&profile);
    OnePrey crew;
    crew.prey = Engine::GameObject::Create("Prey")->AddComponent<Prey>();
    GameFlow::EnemyServices::crew = &crew;
    van->ApplyReflectDamageTool(0.5f);
    Thief* zombie = SpawnDormantZombie(glm::vec3(0, 0, 12));
    GameStateManager::instance()->Initialize();
    World::Step();
    zombie->SetAttackingScavenger(true);
    World::Step();
    ASSERT_TRUE(zombie->CanAttackScavenger());
    zombie->Strike();
    EXPECT_EQ(van->currentHealth(), 100);
    const auto& blows = crew.prey->blows;
    ASSERT_EQ(blows.size(), 1u);
    EXPECT_EQ(blows[0].amount, 25);
    EXPECT_EQ(blows[0].type, DamageType::None);
    EXPECT_EQ(blows[0].hitPoint, zombie->transform()->position());
    EXPECT_EQ(zombie->health, 100);  // nothing is reflected in the chase
}

}  // namespace
