// A rifle's ricochet on real zombies of a level: the shot zombie's neighbours take the decaying
// bounces, and the bounces stop with play.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/TableCells.h"
#include "data/ToolDefs.h"
#include "enemies/RecordingPopups.h"
#include "enemies/Thief.h"
#include "enemies/ThiefRicochet.h"
#include "enemies/ZombieLevel.h"
#include "foundation/Parse.h"
#include "foundation/ParseCsv.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/GameStateManager.h"
#include "game/Rifle.h"
#include "game/ShooterFixture.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace
{
using Engine::World;

// The level sounds of one clip, by priority and volume.
class RicochetSounds final : public LevelSoundPlayer
{
public:
    const std::string* clipName = nullptr;
    std::vector<std::pair<int, float>> plays;
    void PlayFoleyAt(const Audio::Clip& clip, glm::vec3, int priority, float volume) override
    {
        if (clipName != nullptr && clip.name() == *clipName)
        {
            plays.emplace_back(priority, volume);
        }
    }
    void PlayAmbience(const Engine::GameObject&) override {}
    void AttachToCamera(Engine::Transform&) override {}
};

// Damage 40 a shot, never critical, not piercing.
const std::string kRifle =
    "pid,level,base damage,base fire rate,base clip size,base reload time,base recoil,"
    "base bullet thickness,base crit chance,base crit factor\n"
    "r_rico,0,40,2,5,2,1.5,0.05,0,2\n";

class ThiefRicochetTest : public TestSupport::ZombieLevel
{
protected:
    ThiefRicochetTest()
    {
        // The test's shooter sees every layer: the gate's trigger volumes would stop its shots.
        if (Engine::GameObject* triggers = Engine::GameObject::Find("SceneTriggers"))
        {
            triggers->SetActive(false);
        }
        GameAssets* assets = LoadAssets();
        EXPECT_NE(assets, nullptr);
        ricochetClip = assets != nullptr && assets->ricochetFoley ? assets->ricochetFoley->name()
                                                                  : std::string("(none)");
        sounds.clipName = &ricochetClip;
        LevelSoundPlayer::SetSource(&sounds);
        Play();
        rifle = std::make_shared<Rifle>();
        Kv4::Parse::CsvText(kRifle, nullptr, [&](Kv4::ParseCsv& csv) { rifle->Load(csv); });
        rifle->ricochetTool = Tool(10);

        Engine::GameObject* go = Engine::GameObject::Create("Shooter");
        Engine::GameObject* eye = Engine::GameObject::Create("Eye");
        eye->transform()->SetParent(go->transform(), false);
        shooter = go->AddComponent<TestSupport::TestShooter>();
        shooter->observedTransform = eye;
        shooter->InitialiseRifle(rifle);
    }
    ~ThiefRicochetTest() override { LevelSoundPlayer::SetSource(nullptr); }

    // A walker facing the sniper that survives every hit here.
    Thief* Walker(glm::vec3 at)
    {
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, at, 180);
        z->health = 1000;
        return z;
    }
    // A body shot from the sniper's side straight at the zombie's hips.
    void ShootAtBody(Thief& zombie)
    {
        Physics::Collider* body = nullptr;
        for (const Thief::CollidingPart& part : zombie.colliders)
        {
            const std::string name(part.collider->gameObject()->name());
            if (name.find("Head") == std::string::npos && name.find("Neck") == std::string::npos &&
                (body == nullptr || part.collider->transform()->position().y < 1.2f))
            {
                body = part.collider.get();
            }
        }
        ASSERT_NE(body, nullptr);
        Physics::SyncTransforms();
        const glm::vec3 target = body->transform()->position();
        const glm::vec3 origin = target - glm::vec3(0, 0, 20);
        const ShootResult sr = shooter->Shoot(Render::Ray{origin, glm::vec3(0, 0, 1)});
        EXPECT_FALSE(sr.miss);
        EXPECT_FALSE(sr.headshot);
    }
    // Radius 3, damage modifier 0.5, three bounces.
    static std::shared_ptr<const Constants::Ricochet> Tool(float speed)
    {
        const Constants::ValueMap row{{"id", std::string("rico")},
                                      {"custom 1", 3.0f},
                                      {"custom 2", speed},
                                      {"custom 3", 0.5f},
                                      {"custom 4", 3.0f}};
        return std::make_shared<Constants::Ricochet>(row);
    }
    static int Taken(const Thief& z) { return 1000 - z.health; }

    std::string ricochetClip;
    RicochetSounds sounds;
    TestSupport::TestShooter* shooter = nullptr;
    std::shared_ptr<Rifle> rifle;
};

TEST_F(ThiefRicochetTest, TheShotBouncesToTheNearestZombiesWithDecayingDamage)
{
    Thief* shot = Walker({0, 0, 30});
    Thief* second = Walker({2, 0, 30});
    Thief* third = Walker({3.5f, 0, 30});  // nearer the second than the shot zombie is
    Thief* outside = Walker({12, 0, 30});  // beyond the radius of every zombie
    World::RunFrames(2);

    ShootAtBody(*shot);
    EXPECT_EQ(Taken(*shot), 40);
    World::RunFrames(60);  // two bounces of 0.2 s and 0.15 s, then nobody in reach

    EXPECT_EQ(Taken(*second), 20);
    EXPECT_EQ(Taken(*third), 10);
    EXPECT_EQ(Taken(*outside), 0);
    EXPECT_EQ(Taken(*shot), 40);  // out of the third's reach: never hit again
    EXPECT_EQ(sounds.plays, (std::vector<std::pair<int, float>>{{128, 1.0f}, {128, 1.0f}}));
}

// The bounce is the shot's own event: its shooter, type, rage and direction reach the next
// zombie, so a bounce in rage keeps the rage look of its kill.
TEST_F(ThiefRicochetTest, ABounceCarriesTheShotsOwnEvent)
{
    TestSupport::RecordingPopups popups;
    Thief* shot = Walker({0, 0, 30});
    Thief* second = Walker({2, 0, 30});
    World::RunFrames(2);
    shooter->SetRage(true);

    ShootAtBody(*shot);
    World::RunFrames(30);
    ASSERT_GT(Taken(*second), 0);
    ASSERT_GE(popups.events.size(), 2u);  // the shot, then its first bounce
    const DamageDescriptor& first = popups.events[0];
    const DamageDescriptor& bounce = popups.events[1];
    EXPECT_EQ(bounce.shooter.get(), static_cast<Engine::Component*>(shooter));
    EXPECT_EQ(bounce.type, DamageType::Bullet);
    EXPECT_TRUE(bounce.rage);
    EXPECT_EQ(bounce.critical, first.critical);
    EXPECT_EQ(bounce.effectDirection, glm::vec3(0, 0, 1));
    EXPECT_EQ(bounce.amount, (first.amount + 1) / 2);
    EXPECT_FALSE(bounce.headshot);
}

// A zombie the bounce kills is pushed along the shot, as one the shot itself kills.
TEST_F(ThiefRicochetTest, ABounceKillPushesTheBodyAlongTheShot)
{
    Thief* shot = Walker({0, 0, 30});
    Thief* second = Walker({2, 0, 30});
    second->health = 10;
    World::RunFrames(2);

    ShootAtBody(*shot);
    World::RunFrames(30);
    ASSERT_EQ(second->health, 0);
    ASSERT_TRUE(second->ragdoll);
    float push = 0;
    for (const auto& body : second->ragdoll->rigidbodies)
    {
        push = std::max(push, body ? body->velocity().z : 0.0f);
    }
    EXPECT_GT(push, 0.5f);
}

TEST_F(ThiefRicochetTest, TheBouncesStopWhenPlayEnds)
{
    Thief* shot = Walker({0, 0, 30});
    Thief* second = Walker({2, 0, 30});
    World::RunFrames(2);
    rifle->ricochetTool = Tool(0.5f);  // four seconds to the second zombie

    ShootAtBody(*shot);
    GameStateManager::instance()->machine()->ChangeState(GameStateManager::State::Lose);
    ASSERT_TRUE(World::RunUntil([] { return !GameStateManager::instance()->isPlaying(); }, 90));
    World::RunFrames(300);

    EXPECT_EQ(Taken(*shot), 40);
    EXPECT_EQ(Taken(*second), 0);
    EXPECT_TRUE(sounds.plays.empty());
}

TEST_F(ThiefRicochetTest, OnlyZombiesHaveARicochetSide)
{
    Thief* zombie = Walker({0, 0, 30});
    auto side = ThiefRicochet::Of(*zombie);
    ASSERT_NE(side, nullptr);
    EXPECT_TRUE(side->exists());
    Effector* plain = Engine::GameObject::Create("Crate")->AddComponent<Effector>();
    EXPECT_EQ(ThiefRicochet::Of(*plain), nullptr);

    Engine::Destroy(zombie->gameObject());
    World::Step();
    EXPECT_FALSE(side->exists());  // destroyed while a bounce travelled to it
}
}  // namespace
