// Blasts on Docks in play: every area effect of the table spawns its blast, a blast's particles
// follow its radius and shake the camera, and a carried barrel shot in the field blows up and
// throws the zombies around it back with the area effect's falloff.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/AreaEffectDef.h"
#include "data/GameDataManager.h"
#include "data/ZombieDefs.h"
#include "effects/SharedShake.h"
#include "effects/StageVFX.h"
#include "enemies/Carried.h"
#include "enemies/Destructible.h"
#include "enemies/HordeZombie.h"
#include "enemies/Thief.h"
#include "enemies/ZombieAttacks.h"
#include "enemies/ZombieFactory.h"
#include "enemies/ZombieLevel.h"
#include "gadgets/GadgetComponents.h"
#include "game/AreaTrigger.h"
#include "game/DamageDescriptor.h"
#include "game/GameController.h"
#include "game/GameDataChapterRun.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/physics/Rigidbody.h"
#include "support/SceneComponents.h"

namespace
{
using Engine::World;

// Plays Docks through the shared level fixture and follows a blast from its table entry to the
// zombies it throws. The tests spawn an area effect through the level, or set one off by damaging
// a carried barrel, and then look the resulting StageVFX up in the active scene, so a test that
// counts blasts relies on nothing else having spawned one. The camera shake is static state shared
// by all blasts, and the fixture zeroes it once the level plays. Definitions taken from the tables
// are copied before a test changes them.
class BlastsTest : public TestSupport::ZombieLevel
{
protected:
    BlastsTest() : ZombieLevel("Docks", &Gadgets::RegisterComponentTypes)
    {
        LoadAssets();
        Gadgets::Install();
        GameDataChapterRun::Install();
        GameDataManager::instance()->PrepareForChapter();
        Play();
        // The amplitude is static and outlives a test, so a shake left over from an earlier one
        // would show up in the comparisons of the shake test.
        SharedShake::amplitude = 0;
    }

    // Returns null when the spawn fails, which callers check. The health is written after three
    // frames, to both the current and the maximum value, so whatever the zombie's first frames do
    // to it is overwritten and a later loss can be read as a plain difference.
    Thief* Zombie(glm::vec3 at, int health)
    {
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, at, 180);
        if (z != nullptr)
        {
            World::RunFrames(3);
            z->health = z->maxHealth = health;
        }
        return z;
    }
    static std::vector<StageVFX*> Blasts() { return TestSupport::InActiveScene<StageVFX>(); }
    // The path is relative to the blast's own transform. The result is null when there is no such
    // child or when it has no particle system.
    static Particles::ParticleSystem* Part(StageVFX& blast, const char* path)
    {
        const Engine::Transform* t = blast.transform()->Find(path);
        return t != nullptr ? t->gameObject()->GetComponent<Particles::ParticleSystem>() : nullptr;
    }
    static std::shared_ptr<Constants::AreaEffectDef> EffectOfRadius(const char* name, float r)
    {
        // Copies the table's definition, so the changed radius does not reach other users of the
        // same entry. The name must be in the table, since the result is dereferenced at once.
        auto def = std::make_shared<Constants::AreaEffectDef>(*Constants::AreaEffectDef::FindByName(name));
        def->effectRadius = r;
        return def;
    }

    ZombieFactory factory;
};

TEST_F(BlastsTest, EveryAreaEffectOfTheTableSpawnsATriggerAndItsBlast)
{
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(Constants::areaEffectList.empty());
    for (const auto& def : Constants::areaEffectList)
    {
        Engine::GameObject* templ = def->prefab.get();
        ASSERT_NE(templ, nullptr) << def->name << " names " << def->prefabName;
        EXPECT_NE(templ->GetComponent<AreaTrigger>(), nullptr) << def->name;
        EXPECT_NE(templ->GetComponent<StageVFX>(), nullptr) << def->name;
    }
}

TEST_F(BlastsTest, ABlastsParticlesFollowTheEffectRadius)
{
    level->SpawnAreaEffect(EffectOfRadius("mine_explosion", 4), {0, 0, 60});
    const auto blasts = Blasts();
    ASSERT_EQ(blasts.size(), 1u);
    StageVFX& blast = *blasts[0];
    EXPECT_FLOAT_EQ(blast.radius(), 4);
    ASSERT_TRUE(blast.core && blast.core->isPlaying());
    // count 20 x 1 over radius 4; radius x 1; size 0 + 4 x 0.5 x 2.
    EXPECT_FLOAT_EQ(Part(blast, "Core/Debris")->rateOverTime, 80);
    EXPECT_FLOAT_EQ(Part(blast, "Core/Debris")->shapeRadius, 4);
    EXPECT_FLOAT_EQ(Part(blast, "Core/Fireball")->startSize, 4);
    // Half the effect radius of 4.
    EXPECT_FLOAT_EQ(Part(blast, "Core/Fireball")->shapeRadius, 2);
    EXPECT_TRUE(Part(blast, "Core/Smoke")->isPlaying()) << "the core plays its children";

    // After 2.5 seconds the debris rate is down from 80 to 50, five eighths of its start.
    blast.TestPlay(2.5f);
    EXPECT_FLOAT_EQ(Part(blast, "Core/Debris")->rateOverTime, 50);
}

TEST_F(BlastsTest, OverlappingShakesTakeTheLargerStrengthAndStopWithTheFirstToEnd)
{
    level->SpawnAreaEffect(Constants::AreaEffectDef::FindByName("mine_explosion"), {0, 0, 60});
    // The gap keeps the two shakes from starting in the same frame.
    World::RunFrames(3);
    level->SpawnAreaEffect(Constants::AreaEffectDef::FindByName("rpg_explosion"), {0, 0, 80});
    const auto blasts = Blasts();
    ASSERT_EQ(blasts.size(), 2u);
    const float larger = std::max(blasts[0]->shakeIntensity, blasts[1]->shakeIntensity);
    // With two zero intensities the equality below would hold without any shake at all.
    ASSERT_GT(larger, 0.0f);
    EXPECT_FLOAT_EQ(SharedShake::amplitude, larger);
    ASSERT_TRUE(World::RunUntil([&] { return !blasts[0]->shaking(); }, 60));
    // The amplitude is not handed on to the blast that still shakes: the first one to end zeroes
    // it for both.
    EXPECT_FLOAT_EQ(SharedShake::amplitude, 0.0f);
    EXPECT_TRUE(blasts[1]->shaking());
}

TEST_F(BlastsTest, ACarriedBarrelShotDownThrowsTheZombiesAroundItBackWithFalloff)
{
    // A copy again, so the parameters set next stay out of the table's carrier.
    auto kind = std::make_shared<Constants::ZombieDef>(*Constants::FindZombieDef("carrier"));
    kind->customParams = {"ExplosiveBarrel", "carried_bomb_explosion", "20", "5"};
    Engine::GameObject* go =
        factory.Spawn(HordeZombie(kind, std::make_shared<Constants::ZombieWaveEntryDef>()));
    ASSERT_NE(go, nullptr);
    Thief* carrier = go->GetComponent<Thief>();
    // Moved before the frames run, so the barrel's position read below belongs to the new place.
    carrier->transform()->SetPosition({0, 0, 40});
    World::RunFrames(3);
    Carried* barrel = carrier->GetComponent<ZombieAttacks>()->carriedObject.get();
    ASSERT_NE(barrel, nullptr);

    const glm::vec3 centre = barrel->transform()->position();
    // Subtracting the centre's height puts both walkers on the ground, 1.5 and 4.5 to opposite
    // sides of the barrel. With 100000 health both outlive the blast.
    Thief* near = Zombie(centre + glm::vec3(1.5f, -centre.y, 0), 100000);
    Thief* far = Zombie(centre + glm::vec3(-4.5f, -centre.y, 0), 100000);
    ASSERT_TRUE(near && far);
    // A zombie that forces do not affect would stay where it is, and the throw checks would fail
    // for a reason other than the falloff.
    ASSERT_TRUE(near->affectedByForces && far->affectedByForces) << "the walkers' template";
    // Along the ground, away from the blast.
    const auto away = [&](Thief* z)
    {
        // Measured at the hips and without the height: an offset of (3, 5, 4) counts as 5.
        const glm::vec3 d = z->transform()->Find("Hips")->position() - centre;
        return glm::length(glm::vec2(d.x, d.z));
    };
    const float nearBefore = away(near);
    const float farBefore = away(far);

    DamageDescriptor shot;
    shot.type = DamageType::Bullet;
    shot.amount = 10;
    // The barrel blows up within this call; the checks that follow find it gone and its blast
    // spawned before another frame has run.
    barrel->GetComponent<Destructible>()->OnTakeDamage(shot);
    ASSERT_FALSE(barrel->gameObject()->activeInHierarchy()) << "the barrel blew up";
    ASSERT_FALSE(Blasts().empty()) << "its blast was spawned";
    World::RunFrames(10);

    const int nearLoss = 100000 - near->health;
    const int farLoss = 100000 - far->health;
    EXPECT_GT(farLoss, 0);
    EXPECT_GT(nearLoss, farLoss) << "the damage falls off with the distance";
    // The gain in distance is compared, not the distance itself, because the far zombie starts
    // three units further out and would win even if it hardly moved.
    const float nearThrow = away(near) - nearBefore;
    const float farThrow = away(far) - farBefore;
    EXPECT_GT(farThrow, 0.0f) << "thrown back";
    EXPECT_GT(nearThrow, farThrow) << "the push falls off with the distance too";
}
}  // namespace

namespace
{
TEST_F(BlastsTest, ADroppedItemFallsFromWhereItWasHeldWithoutItsCarriersMotion)
{
    auto kind = std::make_shared<Constants::ZombieDef>(*Constants::FindZombieDef("carrier"));
    kind->customParams = {"ExplosiveBarrel", "carried_bomb_explosion", "20", "5"};
    Engine::GameObject* go =
        factory.Spawn(HordeZombie(kind, std::make_shared<Constants::ZombieWaveEntryDef>()));
    ASSERT_NE(go, nullptr);
    World::RunFrames(3);
    Carried* barrel = go->GetComponent<ZombieAttacks>()->carriedObject.get();
    ASSERT_NE(barrel, nullptr);
    auto* body = barrel->GetComponent<Physics::Rigidbody>();
    ASSERT_NE(body, nullptr);
    body->SetVelocity({0, 400, 3000});  // swung about by a thrown body
    barrel->Drop();
    // Both checks come before the next frame, since the body is no longer kinematic after the drop
    // and gravity would soon give it a velocity of its own.
    EXPECT_FALSE(body->isKinematic());
    EXPECT_EQ(body->velocity(), glm::vec3(0.0f));
}
}  // namespace
