// The round tracer's line: where it runs, how its colours tween and fade, and what a
// machine-gun tracer does instead.

#include "effects/RoundTracerEffect.h"

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "support/FreshWorld.h"

namespace
{
// Each colour differs from its partner in channels the tests can read: the line's start goes from
// red to blue, so r falls as b rises, and only kEndB has an alpha of 0.5, which shows that the far
// end has reached its own final colour.
constexpr glm::vec4 kStartA{1, 0, 0, 1}, kStartB{0, 1, 0, 1}, kEndA{0, 0, 1, 1},
    kEndB{1, 1, 0, 0.5f};

class RoundTracerEffectTest : public TestSupport::FreshWorld
{
protected:
    // Builds the particle system and line renderer before the effect that works with them. Each
    // call overwrites the fixture's line pointer, so line belongs to the most recently made
    // tracer.
    RoundTracerEffect* Tracer(glm::vec3 at)
    {
        Engine::GameObject* go = Engine::GameObject::Create("Tracer");
        go->transform()->SetPosition(at);
        go->AddComponent<Particles::ParticleSystem>();
        line = go->AddComponent<Render::LineRenderer>();
        RoundTracerEffect* t = go->AddComponent<RoundTracerEffect>();
        t->lineStartA = kStartA;
        t->lineStartB = kStartB;
        t->lineEndA = kEndA;
        t->lineEndB = kEndB;
        return t;
    }
    // Runs frames until `seconds` have passed since the call.
    static void RunFor(float seconds)
    {
        // The small tolerance keeps float rounding from costing an extra frame, and the frame cap
        // ends the wait if the clock does not get there.
        const float until = Engine::Time::time() + seconds;
        Engine::World::RunUntil([&] { return Engine::Time::time() >= until - 1e-4f; }, 1000);
    }

    Render::LineRenderer* line = nullptr;
};

TEST_F(RoundTracerEffectTest, TheLineBrightensOverItsDurationThenFadesOverItsShareAndGoes)
{
    RoundTracerEffect* tracer = Tracer({0, 0, 10});
    // fadeTime is a share of the duration, not seconds: 0.5 of 0.2 s gives a fade of 0.1 s.
    tracer->fadeTime = 0.5f;
    tracer->autoDestroy = true;
    tracer->destroyDelay = 0.5f;
    // The raw pointer cannot tell whether the object still exists, so the destruction is watched
    // through this handle.
    const Engine::Handle<RoundTracerEffect> handle(tracer);
    tracer->Configure({0, 0, 0}, 0.2f, false);
    ASSERT_EQ(line->positionCount(), 2);
    EXPECT_EQ(line->GetPosition(0), glm::vec3(0, 0, 10));
    EXPECT_EQ(line->GetPosition(1), glm::vec3(0, 0, 0));

    RunFor(0.1f);
    EXPECT_NEAR(line->startColor().r, 0.5f, 0.2f);  // about halfway from red to blue
    EXPECT_NEAR(line->startColor().b, 0.5f, 0.2f);
    RunFor(0.1f);
    EXPECT_NEAR(line->startColor().b, 1.0f, 0.1f);
    EXPECT_NEAR(line->endColor().a, 0.5f, 0.1f);
    // The fade takes half the duration: gone 0.1 s later, then the object after its delay.
    RunFor(0.05f);
    EXPECT_GT(line->startColor().b, 0.1f);
    EXPECT_LT(line->startColor().b, 0.9f);
    RunFor(0.1f);
    EXPECT_EQ(line->startColor(), glm::vec4(0.0f));
    EXPECT_EQ(line->endColor(), glm::vec4(0.0f));
    EXPECT_FALSE(tracer->tweening());
    // The fade ends about 0.3 s after Configure and the delay adds 0.5 s, so the object goes at
    // about 0.8 s. These two waits look at roughly 0.75 s and 0.95 s.
    RunFor(0.4f);
    EXPECT_TRUE(handle);
    RunFor(0.2f);
    EXPECT_FALSE(handle);
}

TEST_F(RoundTracerEffectTest, WhereTheLineStarts)
{
    struct Case
    {
        const char* what;
        bool adjust;
        glm::vec3 first;
    };
    const Case cases[] = {
        {"at the effect", false, {0, 0, 10}},
        {"two units beyond the effect, away from the origin", true, {0, 0, 12}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RoundTracerEffect* tracer = Tracer({0, 0, 10});
        tracer->Configure({0, 0, 0}, c.adjust);
        EXPECT_EQ(line->GetPosition(0), c.first);
        EXPECT_EQ(line->GetPosition(1), glm::vec3(0.0f));
    }
    // A shot's trace starts at the effect and runs to the shot's end, for the tracer's own
    // duration.
    RoundTracerEffect* shot = Tracer({0, 0, 10});
    shot->lineDuration = 0.3f;
    // Called through the base type with an end point only, so the time must come from
    // lineDuration: 0.25 s into 0.3 s the tween still runs.
    static_cast<ShotTraceTarget*>(shot)->Configure(glm::vec3(0, 0, 50));
    EXPECT_EQ(line->GetPosition(0), glm::vec3(0, 0, 10));
    EXPECT_EQ(line->GetPosition(1), glm::vec3(0, 0, 50));
    RunFor(0.25f);
    EXPECT_TRUE(shot->tweening());
}

TEST_F(RoundTracerEffectTest, AMachineGunTracerOnlyRestartsItsParticlesAndResetsItsScale)
{
    RoundTracerEffect* tracer = Tracer({0, 0, 10});
    tracer->isMachineGun = true;
    // The stretched scale and the stopped particles make both resets visible; an untouched tracer
    // would pass without them.
    tracer->transform()->SetLocalScale({1, 1, 40});
    auto* particles = tracer->GetComponent<Particles::ParticleSystem>();
    particles->Stop();
    tracer->Configure({0, 0, 0}, 0.2f, true);
    EXPECT_TRUE(particles->isPlaying());
    EXPECT_EQ(tracer->transform()->localScale(), glm::vec3(1.0f));
    // No points are set and no tween starts, although an end and a duration were passed.
    EXPECT_EQ(line->positionCount(), 0);
    EXPECT_FALSE(tracer->tweening());
}
}  // namespace
