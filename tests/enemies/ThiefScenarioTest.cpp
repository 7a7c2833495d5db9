// One zombie on a built-in level, on the virtual clock: dormant, ready, walking and turning,
// paused; knocked down and back on its feet; frozen while running; dancing and big-headed.
#include <gtest/gtest.h>

#include <cmath>

#include "data/GameGlobals.h"
#include "data/ZombieDefs.h"
#include "enemies/ThiefController.h"
#include "enemies/ZombieLevel.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Transform.h"
#include "platform/nav/NavAgents.h"
#include "platform/physics/Rigidbody.h"

namespace
{
using Affliction = ThiefAffliction::Affliction;
// Thirty frames make one second of virtual time, so RunFrames(60) is two seconds and RunFrames(15)
// is half a second.
constexpr float kFrame = 1.0f / 30.0f;
const glm::vec3 kSpawnPoint(-4, 0, 87);  // a spawn point whose cover lies toward -Z

// Heading in degrees. It wraps at a full turn, so two headings must be compared through YawStep
// and not by plain subtraction.
float Yaw(const Thief& z)
{
    return Engine::EulerAngles(z.transform()->rotation()).y;
}
// Smallest turn between two headings, without its sign. From 350 to 10 the sum is 10 - 350 + 540 =
// 200, and 200 - 180 gives 20 rather than 340. Adding 540 keeps the value given to fmod positive
// for differences down to -360, where fmod would otherwise return a negative remainder.
float YawStep(float before, float after)
{
    float d = std::fmod(after - before + 540.0f, 360.0f) - 180.0f;
    return std::abs(d);
}
// Drops the height, so that rising or sinking does not count as distance walked.
glm::vec2 Flat(glm::vec3 p)
{
    return {p.x, p.z};
}

class ThiefScenario : public TestSupport::ZombieLevel
{
protected:
    // These scenarios watch the zombie's own frame: its decisions never stop it for a taunt.
    ThiefScenario()
    {
        // With both limits at a million seconds no taunt falls due within scenarios that last
        // seconds. The base fixture is constructed first, so these values replace whatever its
        // constructor put there.
        Constants::GameGlobals::minTimeBetweenZombieTaunts = 1e6f;
        Constants::GameGlobals::maxTimeBetweenZombieTaunts = 1e6f;
    }
    // Walks an active zombie until it has reached its speed.
    Thief* Walker()
    {
        // The level has to be in play before the spawn. A third argument of 0 gives an active
        // zombie, while 1 gives a dormant one that waits for GetReady.
        Play();
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, kSpawnPoint, 180.0f);
        Engine::World::RunFrames(60);
        return z;
    }
    // Metres per second over one second of walking.
    float MeasureSpeed(const Thief& z)
    {
        // Takes the straight line between two points, so a turn within the second would read as a
        // lower speed. Callers let the zombie settle on its path first. The call itself advances
        // the world by 30 frames.
        const glm::vec2 from = Flat(z.position());
        Engine::World::RunFrames(30);
        return glm::distance(from, Flat(z.position())) / (30 * kFrame);
    }
};

TEST_F(ThiefScenario, DormantZombieGetsReadyWalksAtItsSpeedTurnsAndStopsWhenPaused)
{
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 1, kSpawnPoint, 0.0f);
    ASSERT_NE(z, nullptr);
    // The zombie joins the list and receives its idle controller during this first step, not in
    // Spawn.
    Engine::World::Step();
    ASSERT_EQ(Thief::thieves().size(), 1u);
    EXPECT_TRUE(z->_bIdle);
    EXPECT_NE(dynamic_cast<ThiefIdle*>(z->thiefController), nullptr);
    EXPECT_TRUE(z->animator->GetCurrentAnimatorStateInfo(0).IsName("Locomotion.Initial_Idle"));
    Note("spawned dormant with the idle controller, standing in Locomotion.Initial_Idle");

    Engine::World::RunFrames(30);
    Play();
    // The delay is timed from the request, so the second spent dormant before it does not count.
    const float asked = Now();
    z->GetReady();
    Note("van arrived: get ready");
    ASSERT_TRUE(Engine::World::RunUntil(
        [&] { return dynamic_cast<ThiefIdle*>(z->thiefController) == nullptr; }, 100));
    const float readyAfter = Now() - asked;
    Note(Engine::Format("ready after {0:F3} s, walking controller, ready to move", readyAfter));
    // The change can be seen only on a frame, so it may show up to two frames late but not early.
    // The 1e-4 absorbs rounding in the clock subtraction.
    EXPECT_GE(readyAfter, Constants::GameGlobals::initialZombieActivationDelay - 1e-4f);
    EXPECT_LE(readyAfter, Constants::GameGlobals::initialZombieActivationDelay + 2 * kFrame);
    EXPECT_FALSE(z->_bIdle);
    ASSERT_TRUE(z->thiefController->readyToMove);

    // Turned away from its path, it turns back at most 468 degrees a second.
    Engine::World::RunFrames(10);
    // Negating the direction to the next corner gives the heading exactly opposite to it. With the
    // corner toward -Z, atan2(0, 1) is 0 and the zombie faces +Z, half a turn away from its path.
    const glm::vec3 ahead = z->thiefController->agent->steeringTarget() - z->position();
    z->transform()->SetRotation(
        Engine::Euler(0.0f, glm::degrees(std::atan2(-ahead.x, -ahead.z)), 0.0f));
    int turningFrames = 0;
    float maxStep = 0;
    for (; turningFrames < 90; ++turningFrames)
    {
        const float before = Yaw(*z);
        Engine::World::Step();
        maxStep = std::max(maxStep, YawStep(before, Yaw(*z)));
        // The corner moves on as the zombie walks, so the direction is taken anew after each step.
        // Closer than half a metre it is too short to normalize reliably. A dot product of 0.999
        // means within about 2.6 degrees.
        const glm::vec3 to = z->thiefController->agent->steeringTarget() - z->position();
        if (glm::length(glm::vec2(to.x, to.z)) > 0.5f &&
            glm::dot(glm::normalize(glm::vec2(to.x, to.z)),
                     glm::normalize(Flat(z->transform()->forward()))) > 0.999f)
        {
            break;
        }
    }
    Note(Engine::Format("faced its path after {0} frames, at most {1:F2} degrees a frame",
                        turningFrames + 1, maxStep));
    // Leaving by break skips the increment, hence the added 1. At 468 / 30 = 15.6 degrees a frame,
    // ten frames could turn only 156 degrees.
    EXPECT_GE(turningFrames + 1, 11);  // 180 degrees at 15.6 a frame
    EXPECT_LE(maxStep, Thief::kTurnSpeed * kFrame + 0.01f);

    Engine::World::RunFrames(45);
    const float speed = MeasureSpeed(*z);
    const float kindSpeed = Constants::FindZombieDef("walker")->speed *
                            Constants::GameGlobals::globalZombieSpeedModifier;
    Note(Engine::Format("walks at {0:F3} m/s (its kind: {1:F3})", speed, kindSpeed));
    EXPECT_NEAR(speed, kindSpeed, 0.01f * kindSpeed);

    GameStateManager::instance()->Pause(true, true);
    // Taken after Pause and before any step, so the exact comparison below would reveal even one
    // frame of drift.
    const glm::vec3 pausedAt = z->position();
    Engine::World::RunFrames(15);
    Note("paused for half a second");
    EXPECT_EQ(z->position(), pausedAt);
    EXPECT_FALSE(z->animator->enabled());
    GameStateManager::instance()->Pause(false, true);
    Engine::World::RunFrames(30);
    Note("resumed");
    EXPECT_TRUE(z->animator->enabled());
    EXPECT_GT(glm::distance(z->position(), pausedAt), 0.3f);
}

TEST_F(ThiefScenario, PushedZombieGoesDownRecoversStandsUpAndWalksOn)
{
    Thief* z = Walker();
    ASSERT_NE(z, nullptr);
    ASSERT_TRUE(z->ragdoll);
    // Saved before the push, because the ragdoll moves the bones. The positions are relative to
    // each parent, so the distance the zombie travels meanwhile does not disturb the comparison at
    // the end.
    std::vector<glm::vec3> restPositions;
    for (const RagdollBone& b : z->ragdoll->bones)
    {
        restPositions.push_back(b.transform->localPosition());
    }

    // The push must come before the acknowledgement, since it wakes the ragdoll. On a sleeping one
    // AckKnockedOut goes straight to StandUp, and Down and Recover would be missing from the
    // sequence below.
    z->ApplyForce(
        [](Physics::Rigidbody& b) {
            b.AddForce({0, 2, -3}, Physics::ForceMode::VelocityChange);
        });
    z->AckKnockedOut();
    const float pushed = Now();
    Note("pushed: Down");
    EXPECT_EQ(z->affliction->Current(), Affliction::Down);

    struct Step
    {
        Affliction step;
        float at;
    };
    // Seeded with Down, so the loop records only changes. It gives up after 600 frames, or 20
    // seconds.
    std::vector<Step> steps{{Affliction::Down, pushed}};
    float blendStarted = -1, blendEnded = -1;
    for (int frame = 0; frame < 600 && !(steps.back().step == Affliction::None); ++frame)
    {
        Engine::World::Step();
        if (z->affliction->Current() != steps.back().step)
        {
            steps.push_back({z->affliction->Current(), Now()});
            Note(Engine::Format("affliction {0}", static_cast<int>(z->affliction->Current())));
        }
        // The blend has to end no later than the step that reaches None, because the loop stops
        // there and blendEnded would stay -1.
        if (blendStarted < 0 && z->ragdoll->blending)
        {
            blendStarted = Now();
        }
        if (blendStarted >= 0 && blendEnded < 0 && !z->ragdoll->blending)
        {
            blendEnded = Now();
            Note("blended back into the animation");
        }
    }
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[1].step, Affliction::Recover);
    EXPECT_EQ(steps[2].step, Affliction::StandUp);
    EXPECT_EQ(steps[3].step, Affliction::None);
    EXPECT_GE(steps[1].at - steps[0].at, 1.0f);
    const float knockout = Constants::Thief::defaultKnockoutTime();
    // Both times are read on frames, so their difference can be off by one frame.
    EXPECT_NEAR(steps[2].at - steps[1].at, knockout, kFrame + 1e-3f);
    EXPECT_LE(steps[3].at - steps[2].at, 0.2f + kFrame + 1e-3f);

    // Half a second of blending ends at the animated pose.
    ASSERT_GE(blendEnded, 0);
    EXPECT_NEAR(blendEnded - blendStarted, 0.5f, kFrame + 1e-3f);
    for (std::size_t i = 0; i < restPositions.size(); ++i)
    {
        EXPECT_NEAR(
            glm::distance(z->ragdoll->bones[i].transform->localPosition(), restPositions[i]), 0.0f,
            1e-4f)
            << i;
    }

    const glm::vec3 up = z->position();
    Engine::World::RunFrames(60);
    Note("walking on");
    EXPECT_GT(glm::distance(Flat(z->position()), Flat(up)), 0.5f);
}

TEST_F(ThiefScenario, FrozenRunningZombieMovesAtNinetyNineHundredthsOfItsSpeed)
{
    Thief* z = Walker();
    ASSERT_NE(z, nullptr);
    const float kindSpeed = Constants::FindZombieDef("walker")->speed *
                            Constants::GameGlobals::globalZombieSpeedModifier;
    AreaEffectInstance freeze;
    freeze.type = AreaEffectType::Freeze;
    // Thirty seconds outlasts the 75 frames this test runs after it, so the freeze cannot expire
    // during the measurement.
    freeze.remainingTime = 30;
    z->effects.push_back(freeze);
    z->state().Set(ThiefFlags::RunAtVan, true);
    Engine::World::RunFrames(45);
    ASSERT_TRUE(z->state().Frozen());
    ASSERT_TRUE(z->state().RunAtVan());
    const float speed = MeasureSpeed(*z);
    Note(Engine::Format("frozen and running: {0:F4} m/s of {1:F3}", speed, kindSpeed));
    // Frozen alone leaves 0.33 of the speed, and running triples that to 0.99.
    EXPECT_NEAR(z->thiefController->agent->speed, 0.99f * kindSpeed, 1e-5f);
    // A margin of 0.3 percent still tells 0.99 from full speed, which a margin of one percent
    // would not.
    EXPECT_NEAR(speed, 0.99f * kindSpeed, 0.003f * kindSpeed);
}

TEST_F(ThiefScenario, DanceAndBigHeadStartAndEndOnTime)
{
    Thief* z = Walker();
    ASSERT_NE(z, nullptr);
    // What the disco and the big-head gadget do to a zombie in their area.
    z->StartBoogie(90.0f);
    AreaEffectInstance dance;
    dance.type = AreaEffectType::Boogie;
    dance.remainingTime = 3.0f;
    z->effects.push_back(dance);
    z->SetBigHead(2.0f, true);
    AreaEffectInstance head;
    head.type = AreaEffectType::BigHead;
    head.remainingTime = 2.0f;
    // Matches the factor given to SetBigHead, so that the end of the effect brings the head back
    // to exactly 1.
    head.custom = 2.0f;
    z->effects.push_back(head);
    const float start = Now();
    Note("disco and big head");
    EXPECT_FLOAT_EQ(z->headScale(), 2.0f);
    EXPECT_FLOAT_EQ(z->headBone->localScale().x, 2.0f);

    float danceStarted = -1, danceEnded = -1, headEnded = -1;
    float spin = 0;
    for (int frame = 0; frame < 150; ++frame)
    {
        // Heading and flag are read before the step, and the flag again after it. Only steps that
        // begin and end dancing count toward the spin, which leaves out the turns of ordinary
        // walking.
        const float yaw = Yaw(*z);
        const bool dancing = z->state().Boogie();
        level->gameTimer = Now();  // the level's play step keeps it
        Engine::World::Step();
        if (dancing && z->state().Boogie())
        {
            spin = std::max(spin, YawStep(yaw, Yaw(*z)));
        }
        if (danceStarted < 0 && z->state().Boogie())
        {
            danceStarted = Now();
            Note("dancing");
        }
        if (danceStarted >= 0 && danceEnded < 0 && !z->state().Boogie())
        {
            danceEnded = Now();
            Note("dance over");
        }
        // Exact equality works because doubling and then halving a float loses nothing.
        if (headEnded < 0 && z->headScale() == 1.0f)
        {
            headEnded = Now();
            Note("head back to size");
        }
    }
    EXPECT_NEAR(danceStarted - start, kFrame, 1e-3f);
    EXPECT_NEAR(danceEnded - start, 3.0f + kFrame, kFrame + 1e-3f);
    EXPECT_NEAR(headEnded - start, 2.0f, kFrame + 1e-3f);
    // 90 degrees a second is 3 degrees a frame.
    EXPECT_NEAR(spin, 90.0f * kFrame, 0.05f);
    EXPECT_FLOAT_EQ(z->headBone->localScale().x, 1.0f);
    EXPECT_FALSE(z->isBigheaded());
    EXPECT_GT(z->participant()->boogieTime, 2.9f);
}
}  // namespace
