// The built-in hit effect: which of its effects a health change plays, and its return to the
// pool once its life time is over.

#include "effects/HitVFX.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/ParticleTrigger.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "support/FreshWorld.h"

namespace
{
// Spawns the real effect template through the pool with a chosen health change, then compares the
// effects it picked with the particle systems that run.
class HitVFXTest : public TestSupport::FreshWorld
{
protected:
    HitVFXTest()
    {
        Particles::RegisterComponentTypes();
        Effects::RegisterHitEffectTypes();
        Engine::GameObject::Create("Spawner")->AddComponent<PrefabSpawner>();
        // A constructor cannot use a fatal `ASSERT`, so a failed load only marks the test here,
        // and each test checks `templ` before it spawns.
        EXPECT_TRUE(Engine::Resources::RegisterTemplateFile("HitVFX", "templates/HitVFX.template"));
        templ = Engine::Resources::Load("HitVFX");
    }

    HitVFX* Spawn(DamageType type, int amount, int health, bool headshot = false, bool rage = false,
                  bool killcam = false)
    {
        HealthChangeDescriptor change;
        change.damageDescriptor.type = type;
        change.damageDescriptor.amount = amount;
        change.damageDescriptor.headshot = headshot;
        change.damageDescriptor.rage = rage;
        change.damageDescriptor.killcam = killcam;
        change.health = health;
        // The health change does not travel as an argument: it is stored with the spawner and
        // picked up by the object spawned next, so it must be stored before `Spawn`.
        PrefabSpawner::StoreInstantiationData(InstantiationDataType::HealthChangeDescriptor,
                                              change);
        Engine::GameObject* go =
            PrefabSpawner::Spawn(templ, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
        return go != nullptr ? go->GetComponent<HitVFX>() : nullptr;
    }
    // The effects of the package by name, and those whose particles play.
    static std::vector<std::string> Package(const HitVFX& fx)
    {
        std::vector<std::string> names;
        for (const HitVFX::Effect e : fx.vfxPackage)
        {
            // An effect's enum value is its index in the table of names. The package's order and
            // repeats are kept.
            names.emplace_back(HitVFX::kEffectNames[static_cast<std::size_t>(e)]);
        }
        return names;
    }
    static std::vector<std::string> Playing(const HitVFX& fx)
    {
        std::vector<std::string> names;
        // The slots of `effects` follow the same order as the names, so the index alone names the
        // effect. A slot without a trigger or particle system is passed over, and each name
        // appears at most once.
        for (std::size_t i = 0; i < fx.effects.size(); ++i)
        {
            const ParticleTrigger* trigger = fx.effects[i].get();
            if (trigger != nullptr && trigger->ps && trigger->ps->isPlaying())
            {
                names.emplace_back(HitVFX::kEffectNames[i]);
            }
        }
        return names;
    }

    const Engine::GameObject* templ = nullptr;
};

TEST_F(HitVFXTest, TheEffectsFitTheDamageAndPlayTogether)
{
    ASSERT_NE(templ, nullptr);
    struct Case
    {
        const char* what;
        DamageType type;
        int amount, health;
        bool headshot, rage, killcam;
        std::vector<std::string> package;
    };
    // Some rows show what takes precedence: a blast with 0 damage drops the body hit and keeps the
    // explosion, and the kill camera replaces the rage and headshot effects that the same lethal
    // hit would otherwise get.
    const Case cases[] = {
        {"body shot", DamageType::Bullet, 30, 70, false, false, false, {"hitBody"}},
        {"headshot", DamageType::Bullet, 30, 70, true, false, false, {"hitHeadshot"}},
        {"empty blast", DamageType::Explosion, 0, 50, false, false, false, {"addExplosion"}},
        {"blast", DamageType::Explosion, 20, 50, false, false, false, {"hitBody", "addExplosion"}},
        {"lethal rage headshot",
         DamageType::Bullet,
         90,
         0,
         true,
         true,
         false,
         {"hitRage", "hitHeadshotKill"}},
        {"kill", DamageType::Bullet, 90, 0, false, false, false, {"hitBodyKill"}},
        {"collision kill",
         DamageType::Collision,
         90,
         0,
         false,
         false,
         false,
         {"hitBodyKill", "hitBodyKill"}},
        {"spikes",
         DamageType::VanReflectDamage,
         3,
         40,
         false,
         false,
         false,
         {"hitBody", "addVanSpike"}},
        {"damage over time", DamageType::DOT, 2, 40, false, false, false, {"hitFlash"}},
        {"kill camera", DamageType::Bullet, 90, 0, true, true, true, {"killCamHit"}},
        {"burning", DamageType::FireDOT, 2, 40, false, false, false, {"hitMissingDef"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this, the message of an earlier case could be taken for this one's.
        console.lines.clear();
        HitVFX* fx = Spawn(c.type, c.amount, c.health, c.headshot, c.rage, c.killcam);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(Package(*fx), c.package);
        std::vector<std::string> wanted = c.package;
        // `unique` removes only neighbouring repeats, which is enough here: the collision kill
        // lists `hitBodyKill` twice in a row, and one particle system plays for both.
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        std::vector<std::string> playing = Playing(*fx);
        // The package is in the order of choice and the playing list in the order of the slots, so
        // both are sorted before they are compared.
        std::sort(wanted.begin(), wanted.end());
        std::sort(playing.begin(), playing.end());
        EXPECT_EQ(playing, wanted);
        const bool missing = !console.lines.empty() &&
                             console.lines.back().text.find("+++ MISSING :") != std::string::npos;
        // The check works both ways: the burning case must log the message, and no other case may
        // end on it.
        EXPECT_EQ(missing, c.package == std::vector<std::string>{"hitMissingDef"});
        // Ends this effect by hand, so the next case does not have to wait for its life time to
        // run out.
        fx->EffectDeath();
    }
}

TEST_F(HitVFXTest, ItGoesBackToItsPoolAfterItsLifeTime)
{
    ASSERT_NE(templ, nullptr);
    HitVFX* fx = Spawn(DamageType::Bullet, 30, 70);
    ASSERT_NE(fx, nullptr);
    Engine::World::RunFrames(85);  // under 3 s
    EXPECT_TRUE(fx->gameObject()->activeSelf());
    EXPECT_TRUE(fx->isPlaying());
    // Together 95 frames have now run, which is past the life time that 85 frames had not yet
    // reached.
    Engine::World::RunFrames(10);
    EXPECT_FALSE(fx->gameObject()->activeSelf());
    EXPECT_FALSE(fx->isPlaying());
    // The next hit takes it from the pool again, cleared.
    EXPECT_EQ(Spawn(DamageType::Bullet, 30, 0), fx);
    // The first hit left 70 health and chose `hitBody`; if the package were not cleared on reuse,
    // that entry would still stand beside the kill effect.
    EXPECT_EQ(Package(*fx), std::vector<std::string>{"hitBodyKill"});
}

}  // namespace
