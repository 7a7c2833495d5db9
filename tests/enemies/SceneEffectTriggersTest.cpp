// The level's scenery triggers on "Suburbs": the rattling sign plays its effects for a zombie
// walking into its area, once per cooldown that any entering actor starts; the volume at the
// gate sends zombies running at the van only while the developer switch is on.

#include <gtest/gtest.h>

#include "ZombieLevel.h"
#include "effects/AudioController.h"
#include "enemies/SceneEffectTriggers.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "platform/engine/World.h"
#include "platform/nav/NavAgents.h"
#include "platform/particles/ParticleSystem.h"

namespace
{
using Engine::World;

// Counts the plays of the agent it is added to.
class CountingEffect final : public WnX::BaseTriggeredEffect
{
public:
    void PlayEffect() override { ++plays; }
    int plays = 0;
};

// An actor that is no zombie.
class Crate final : public Effector
{
public:
    bool IsAlive() const override { return true; }
};

struct DevProfile final : Constants::RunProfile
{
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view, bool, bool) const override { return 0; }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return 0; }
    bool zombiesRunAtVan() const override { return running; }
    bool running = false;
};

class SceneEffectTriggers : public TestSupport::ZombieLevel
{
protected:
    SceneEffectTriggers()
    {
        AudioController::FindOrLoad();
        Constants::RunProfile::SetSource(&profile);
        if (Engine::GameObject* sign = Engine::GameObject::Find("RattlingSign"))
        {
            agent = sign->GetComponent<WnX::EffectTriggeringAgent>();
            counter = sign->AddComponent<CountingEffect>();
            if (agent != nullptr)
            {
                agent->triggeredEffects.emplace_back(counter);
                // The level here loaded before the run was set up, which empties the play
                // registry; a chapter sets up its run first.
                agent->SetEnabled(false);
                agent->SetEnabled(true);
            }
        }
    }
    ~SceneEffectTriggers() override { Constants::RunProfile::SetSource(nullptr); }

    // A walker placed at `at` (its agent too) that stays where it is put.
    Thief* WalkerAt(glm::vec3 at)
    {
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 1, at + glm::vec3(0, 0, 20), 0);
        World::RunFrames(2);
        if (z != nullptr)
        {
            Place(*z, at);
        }
        return z;
    }
    static void Place(Thief& z, glm::vec3 at)
    {
        if (z.thiefController != nullptr && z.thiefController->agent != nullptr)
        {
            z.thiefController->agent->Warp(at);
        }
        z.transform()->SetPosition(at);
    }
    glm::vec3 SignArea() const { return agent->transform()->position(); }

    DevProfile profile;
    WnX::EffectTriggeringAgent* agent = nullptr;
    CountingEffect* counter = nullptr;
};

TEST_F(SceneEffectTriggers, TwoZombiesHalfASecondApartPlayTheSignsEffectsOnce)
{
    ASSERT_NE(agent, nullptr);
    Play();
    Thief* first = WalkerAt(SignArea() + glm::vec3(0, 0, 8));
    Thief* second = WalkerAt(SignArea() + glm::vec3(0, 0, -8));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Place(*first, SignArea());
    World::RunFrames(2);
    EXPECT_EQ(counter->plays, 1);
    const auto* sparks =
        agent->transform()->Find("Sparks")->gameObject()->GetComponent<Particles::ParticleSystem>();
    ASSERT_NE(sparks, nullptr);
    EXPECT_TRUE(sparks->isPlaying());

    World::RunFrames(13);  // 0.5 s after the first
    Place(*second, SignArea());
    World::RunFrames(2);
    EXPECT_EQ(counter->plays, 1);
    EXPECT_FALSE(agent->CanTrigger());
    World::RunFrames(20);
    EXPECT_TRUE(agent->CanTrigger());
}

TEST_F(SceneEffectTriggers, AnActorThatIsNoZombieStartsTheCooldownAndPlaysNothing)
{
    ASSERT_NE(agent, nullptr);
    Play();
    auto* crate = Engine::GameObject::Create("Crate")->AddComponent<Crate>();
    agent->OnAreaTriggerEnter(*crate);
    EXPECT_EQ(counter->plays, 0);
    EXPECT_FALSE(agent->CanTrigger());

    Thief* zombie = WalkerAt(SignArea() + glm::vec3(0, 0, 8));
    ASSERT_NE(zombie, nullptr);
    World::RunFrames(13);
    Place(*zombie, SignArea());
    World::RunFrames(2);
    EXPECT_EQ(counter->plays, 0);
}

TEST_F(SceneEffectTriggers, TheGateVolumeSendsZombiesRunningAtTheVanOnlyWithTheDeveloperSwitch)
{
    Engine::GameObject* volume = Engine::GameObject::Find("RunAtVanVolume");
    ASSERT_NE(volume, nullptr);
    const glm::vec3 gate = volume->transform()->position() - glm::vec3(0, 1, 0);
    Play();
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        profile.running = on;
        Thief* zombie = WalkerAt(gate + glm::vec3(0, 0, 10));
        ASSERT_NE(zombie, nullptr);
        Place(*zombie, gate);
        World::RunFrames(3);
        EXPECT_EQ(zombie->state().RunAtVan(), on);
        Engine::Destroy(zombie->gameObject());
        World::Step();
    }
}
}  // namespace
