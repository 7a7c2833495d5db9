// The stationary giant on a built-in level in play, made by the zombie factory from a wave
// entry: it grabs a zombie at its interval, throws it on its animation's throw event, and
// dies into its corpse removal.

#include "enemies/GiantBossZombie.h"

#include <gtest/gtest.h>

#include <memory>

#include "RecordingPopups.h"
#include "data/ZombieDefs.h"
#include "enemies/DestroyThiefCorpse.h"
#include "enemies/ThiefParam.h"
#include "enemies/ZombieFactory.h"
#include "enemies/ZombieHordeSpawner.h"
#include "enemies/ZombieLevel.h"
#include "platform/physics/Rigidbody.h"

namespace
{
constexpr float kFrame = 1.0f / 30.0f;

std::shared_ptr<Constants::ZombieWaveEntryDef> Row(const std::string& zombie, int time)
{
    auto row = std::make_shared<Constants::ZombieWaveEntryDef>();
    row->active = true;
    row->zombieID = zombie;
    row->spawnTime = time;
    row->spawnPos = ZombieHordeSpawnerTypes::SpawnPos::RANDOM;
    return row;
}

class GiantBossZombieTest : public TestSupport::ZombieLevel
{
protected:
    GiantBossZombieTest()
    {
        EXPECT_NE(LoadAssets(), nullptr);
        Play();
        // The giant's zombies come from a real spawner, whose one entry is far off so that
        // the wave stays open.
        auto horde = std::make_shared<Constants::ZombieHordeDef>();
        horde->id = "giant test";
        auto wave = std::make_shared<Constants::ZombieWaveDef>();
        wave->waveEntries = {Row("walker", 100000)};
        horde->waves.push_back(wave);
        auto stage = std::make_shared<Constants::StageDef>();
        stage->hordeDef = horde;
        auto installed = GameFlow::EnemyServices::hordeSpawnerFactory;
        GameFlow::EnemyServices::hordeSpawnerFactory = [stage](auto)
        { return std::make_unique<ZombieHordeSpawner>(stage); };
        level->SetupSpawner();
        GameFlow::EnemyServices::hordeSpawnerFactory = std::move(installed);

        spawnPoint = Engine::GameObject::Create("GiantZombieSpawnPoint");
        spawnPoint->transform()->SetPosition({0, 0, 120});
        level->giantZombieSpawnPoint = spawnPoint;
    }

    // The giant of a wave entry whose kind throws runners every `interval` seconds.
    GiantBossZombie* Giant(const std::string& interval)
    {
        auto kind = std::make_shared<Constants::ZombieDef>(*Constants::FindZombieDef("giant"));
        kind->customParams[0] = interval;
        kind->customParams[1] = "runner";
        Engine::GameObject* go = factory.Spawn(HordeZombie(kind, Row("giant", 0)));
        return go != nullptr ? go->GetComponent<GiantBossZombie>() : nullptr;
    }

    ZombieFactory factory;
    Engine::GameObject* spawnPoint = nullptr;
};

TEST_F(GiantBossZombieTest, ItGrabsAZombieAtItsIntervalAndThrowsItOnItsThrowEvent)
{
    GiantBossZombie* giant = Giant("5");
    ASSERT_NE(giant, nullptr);
    EXPECT_EQ(giant->transform()->position(), glm::vec3(0, 0, 120));
    EXPECT_EQ(giant->maxHealth, 3000);
    EXPECT_EQ(giant->health, 3000);
    EXPECT_FLOAT_EQ(giant->_timeBetweenAttacks, 5.0f);
    Engine::World::Step();
    EXPECT_EQ(GiantBossZombie::currentBoss(), giant);
    EXPECT_TRUE(GiantBossZombie::IsActive());
    ASSERT_NE(giant->animator, nullptr);
    EXPECT_FLOAT_EQ(giant->animator->speed(), 0.5f);
    // Its kind wears no mask, so nothing of it is hidden.
    EXPECT_EQ(giant->bodyBlock().GetVector(Render::Shader::PropertyToID("_ConcealmentMask")),
              glm::vec4(0.0f));

    const float start = Now();
    Engine::World::RunUntil([&] { return static_cast<bool>(giant->_throwingZombie); }, 400);
    Thief* held = giant->_throwingZombie.get();
    ASSERT_NE(held, nullptr);
    Note("grabbed " + held->name());
    EXPECT_NEAR(Now() - start, 5.0f, 2 * kFrame);
    EXPECT_EQ(held->_zombieDef, Constants::FindZombieDef("runner"));
    EXPECT_EQ(held->transform()->parent(),
              giant->animator->GetBoneTransform(Anim::HumanBodyBones::RightHand));
    EXPECT_EQ(held->transform()->localPosition(), glm::vec3(0.0f));
    ASSERT_NE(held->animator, nullptr);
    EXPECT_FALSE(held->animator->enabled());
    EXPECT_TRUE(giant->animator->GetBool(ThiefParam::kTauntID));
    const glm::vec3 heldScale = giant->_throwingZombieScale;

    // The throw clip's event comes 1.5 s into the clip, played at half speed; until then the
    // zombie stays in the hand.
    const Engine::Handle<Thief> thrown(held);
    const float grabbed = Now();
    Engine::World::RunFrames(45);
    ASSERT_TRUE(thrown);
    EXPECT_TRUE(held->IsAlive());
    EXPECT_EQ(held->transform()->parent(),
              giant->animator->GetBoneTransform(Anim::HumanBodyBones::RightHand));
    EXPECT_EQ(held->transform()->localPosition(), glm::vec3(0.0f));
    Engine::World::RunUntil([&] { return !giant->_throwingZombie; }, 200);
    ASSERT_TRUE(thrown);
    Note("thrown");
    EXPECT_NEAR(Now() - grabbed, 3.2f, 0.3f);
    EXPECT_FALSE(giant->animator->GetBool(ThiefParam::kTauntID));
    EXPECT_EQ(thrown->transform()->parent(), nullptr);
    EXPECT_EQ(thrown->transform()->localScale(), heldScale);
    EXPECT_TRUE(thrown->IsAlive());
    EXPECT_TRUE(thrown->anyAffliction());
    EXPECT_TRUE(thrown->ragdoll->awake);
    ASSERT_TRUE(thrown->ragdoll.has_value());
    const glm::vec3 v = thrown->ragdoll->rigidbodies.front()->velocity();
    EXPECT_GE(v.x, -8.5f);
    EXPECT_LE(v.x, 8.5f);
    EXPECT_GE(v.z, -21.0f);
    EXPECT_LE(v.z, -9.0f);

    // The next grab comes one interval after the last.
    Engine::World::RunUntil([&] { return static_cast<bool>(giant->_throwingZombie); }, 400);
    EXPECT_NEAR(Now() - start, 10.0f, 2 * kFrame);
}

TEST_F(GiantBossZombieTest, AtDeathItSlowsIntoItsDeathAndStopsThrowing)
{
    GiantBossZombie* giant = Giant("1");
    ASSERT_NE(giant, nullptr);
    Engine::World::Step();
    int killed = 0;
    giant->AddOnKilled([&] { ++killed; });

    DamageDescriptor shot;
    shot.type = DamageType::Bullet;
    shot.amount = 1000;
    giant->OnTakeDamage(shot);
    EXPECT_EQ(giant->health, 2000);
    EXPECT_FALSE(giant->animator->GetBool(ThiefParam::kDeathID));
    EXPECT_TRUE(GiantBossZombie::IsActive());

    giant->animator->SetBool(ThiefParam::kZapped, true);
    shot.amount = 5000;
    giant->OnTakeDamage(shot);
    EXPECT_EQ(killed, 1);
    EXPECT_FALSE(GiantBossZombie::IsActive());
    EXPECT_TRUE(giant->animator->GetBool(ThiefParam::kDeathID));
    EXPECT_FALSE(giant->animator->GetBool(ThiefParam::kZapped));
    EXPECT_FLOAT_EQ(giant->animator->speed(), 0.2f);
    EXPECT_NE(giant->GetComponent<DestroyThiefCorpse>(), nullptr);

    // Dead, it grabs nothing more, and its body goes after the removal time.
    const Engine::Handle<GiantBossZombie> body(giant);
    Engine::World::RunFrames(60);
    ASSERT_TRUE(body);
    EXPECT_FALSE(giant->_throwingZombie);
    Engine::World::RunFrames(120);
    EXPECT_FALSE(body);
    EXPECT_EQ(GiantBossZombie::currentBoss(), nullptr);
}
// A label for every hurting hit, of the giant's kind, while it has a damage bone to show it at.
TEST_F(GiantBossZombieTest, ItShowsADamageLabelForEveryHurtingHitWhileItHasADamageBone)
{
    GiantBossZombie* giant = Giant("100");
    ASSERT_NE(giant, nullptr);
    Engine::World::Step();
    ASSERT_NE(giant->damageBone, nullptr);
    EXPECT_EQ(giant->damageBone->gameObject()->name(), "Chest");
    EXPECT_TRUE(giant->damageBone->IsChildOf(giant->transform()));
    TestSupport::RecordingPopups popups;
    const int headshotScore = Constants::FindZombieDef("giant")->score_headshot;

    DamageDescriptor shot;
    shot.type = DamageType::Bullet;
    for (int amount : {300, 0, 200})
    {
        shot.amount = amount;
        giant->OnTakeDamage(shot);
    }
    using Shown = TestSupport::RecordingPopups::Shown;
    EXPECT_EQ(popups.shown,
              (std::vector<Shown>{{300, headshotScore, false}, {200, headshotScore, false}}));

    giant->damageBone = nullptr;
    shot.amount = 100;
    giant->OnTakeDamage(shot);
    EXPECT_EQ(popups.shown.size(), 2u);
    EXPECT_EQ(giant->health, giant->maxHealth - 600);
}
}  // namespace

// A giant killed with a zombie in its hand lets it go: held, it would never come down and
// its wave would never end.
TEST_F(GiantBossZombieTest, KilledHoldingAZombieItLetsItGo)
{
    GiantBossZombie* giant = Giant("5");
    ASSERT_NE(giant, nullptr);
    Engine::World::Step();
    Engine::World::RunUntil([&] { return static_cast<bool>(giant->_throwingZombie); }, 400);
    const Engine::Handle<Thief> held = giant->_throwingZombie;
    ASSERT_TRUE(held);

    DamageDescriptor shot;
    shot.type = DamageType::Bullet;
    shot.amount = 5000;
    giant->OnTakeDamage(shot);
    EXPECT_FALSE(giant->_throwingZombie);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->transform()->parent(), nullptr);
    EXPECT_FALSE(held->inShortcut);
    EXPECT_TRUE(held->IsAlive());
    ASSERT_TRUE(held->ragdoll.has_value());
    EXPECT_TRUE(held->ragdoll->awake);
}
