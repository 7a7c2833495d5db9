/*
 * Drives particle systems through simulated frames and checks how many particles live, which play
 * state they report and when their stop action fires. Time moves only through World::RunFrames,
 * where 30 frames make one second, so a check made without running frames tests what the call
 * itself did. Most tests build a system that waits for Play, set its public fields, then step the
 * world to just before and just after an expected moment.
 */
#include "platform/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Particles::ParticleSystem;

// Counts stop notices. It is added to the system's own object, and the count moves only when
// stopAction is Callback.
class StopLog final : public Engine::Component, public Particles::ParticleSystemStoppedReceiver
{
public:
    void OnParticleSystemStopped() override { ++stops; }
    int stops = 0;
};

class ParticleSystemTest : public TestSupport::FreshWorld
{
protected:
    // A system that does not start by itself, on a new object.
    ParticleSystem* MakeSystem()
    {
        // The object is inactive while the component is added, so playOnAwake can be cleared
        // before the system wakes. On an active object it would already be playing when
        // AddComponent returns, as SceneSettings shows.
        auto* go = Engine::GameObject::Create("effect");
        go->SetActive(false);
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->playOnAwake = false;
        go->SetActive(true);
        return ps;
    }
};

TEST_F(ParticleSystemTest, RateEmissionReachesASteadyCountOfLiveParticles)
{
    ParticleSystem* ps = MakeSystem();
    ps->rateOverTime = 30;
    ps->startLifetime = 1;
    ps->Play();
    Engine::World::RunFrames(15);  // 0.5 s
    EXPECT_NEAR(ps->particleCount(), 15, 1);
    // 75 frames make 2.5 s, well past the 1 s lifetime, so births balance deaths at 30 per second
    // * 1 s = 30.
    Engine::World::RunFrames(60);
    EXPECT_NEAR(ps->particleCount(), 30, 1);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_TRUE(ps->isEmitting());
}

TEST_F(ParticleSystemTest, AOneShotBurstDestroysItsObjectWhenItsParticlesHaveDied)
{
    ParticleSystem* ps = MakeSystem();
    ps->loop = false;
    ps->duration = 1;
    ps->rateOverTime = 0;
    ps->startLifetime = 0.5f;
    ps->bursts = {{0.5f, 20}};
    ps->stopAction = Particles::StopAction::Destroy;
    // Taken while the object lives: the handle turns false once it is destroyed, whereas ps would
    // dangle.
    Engine::Handle<Engine::GameObject> object(ps->gameObject());
    ps->Play();
    // 14 frames are 0.47 s, just short of the burst at 0.5 s; two more reach 0.53 s.
    Engine::World::RunFrames(14);
    EXPECT_EQ(ps->particleCount(), 0);
    Engine::World::RunFrames(2);
    EXPECT_EQ(ps->particleCount(), 20);
    // Emission ends at 1 s and the burst's particles die at about 1 s; the object goes then.
    Engine::World::RunFrames(10);
    // Must hold before ps is used again. At 26 frames, 0.87 s, the particles are still alive.
    ASSERT_TRUE(object);
    EXPECT_TRUE(ps->isPlaying());
    Engine::World::RunFrames(10);
    EXPECT_FALSE(object);
}

TEST_F(ParticleSystemTest, StopLetsParticlesFinishAndStopAndClearEndsAtOnce)
{
    ParticleSystem* ps = MakeSystem();
    auto* log = ps->gameObject()->AddComponent<StopLog>();
    ps->stopAction = Particles::StopAction::Callback;
    ps->startLifetime = 1;
    ps->Play();
    Engine::World::RunFrames(10);
    const int live = ps->particleCount();
    ASSERT_GT(live, 0);
    ps->Stop();
    EXPECT_FALSE(ps->isEmitting());
    Engine::World::RunFrames(5);
    EXPECT_GT(ps->particleCount(), 0);
    EXPECT_LE(ps->particleCount(), live);
    EXPECT_EQ(log->stops, 0);
    // 35 frames after Stop outlast the 30-frame lifetime of even the youngest particle, and only
    // then does the callback come.
    Engine::World::RunFrames(30);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());
    EXPECT_EQ(log->stops, 1);

    ps->Play();
    Engine::World::RunFrames(10);
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isEmitting());
    Engine::World::RunFrames(3);
    // No frame runs before the checks, so the second notice is raised within this call.
    ps->Stop(true, Particles::StopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_EQ(log->stops, 2);
}

TEST_F(ParticleSystemTest, DelayEmissionSwitchAndTheParticleCap)
{
    ParticleSystem* ps = MakeSystem();
    ps->startDelay = 0.5f;
    ps->rateOverTime = 1000;
    ps->SetMaxParticles(50);
    ps->Play();
    Engine::World::RunFrames(14);
    EXPECT_EQ(ps->particleCount(), 0);
    // Two frames past the 15-frame delay would give about 2 * 33 particles, so the cap of 50
    // decides the count.
    Engine::World::RunFrames(3);
    EXPECT_EQ(ps->particleCount(), 50);
    ps->Clear();
    ps->emissionEnabled = false;
    Engine::World::RunFrames(3);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isPlaying());
}

TEST_F(ParticleSystemTest, PlayAndStopReachChildSystems)
{
    ParticleSystem* parent = MakeSystem();
    auto* child = Engine::GameObject::Create("sparks");
    child->transform()->SetParent(parent->transform());
    child->SetActive(false);
    auto* sparks = child->AddComponent<ParticleSystem>();
    sparks->playOnAwake = false;
    child->SetActive(true);
    parent->Play();
    EXPECT_TRUE(sparks->isPlaying());
    // False keeps the stop from the children; the default argument below includes them, even
    // though the parent was already told to stop.
    parent->Stop(false);
    EXPECT_TRUE(sparks->isPlaying());
    parent->Stop();
    EXPECT_FALSE(sparks->isPlaying());
}

TEST_F(ParticleSystemTest, SceneSettings)
{
    auto* go = Engine::GameObject::Create("fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    EXPECT_TRUE(ps->isPlaying());  // plays on awake
    EXPECT_TRUE(ps->SetSceneProperty("stopAction", "destroy"));
    EXPECT_TRUE(ps->SetSceneProperty("lifetime", "2.5"));
    EXPECT_TRUE(ps->SetSceneProperty("maxParticles", "200"));
    // A refused value returns false and leaves the earlier one in place, hence 200 and Destroy
    // below.
    EXPECT_FALSE(ps->SetSceneProperty("maxParticles", "1e9"));
    EXPECT_FALSE(ps->SetSceneProperty("rate", "-5"));
    EXPECT_FALSE(ps->SetSceneProperty("stopAction", "explode"));
    EXPECT_EQ(ps->stopAction, Particles::StopAction::Destroy);
    EXPECT_FLOAT_EQ(ps->startLifetime, 2.5f);
    EXPECT_EQ(ps->maxParticles(), 200);
}

}  // namespace
