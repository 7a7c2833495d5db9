/*
 * Checks an arcing beam from its geometry to its end, and the turning core that its node beams
 * carry. The fixture builds the whole beam object inactive, wires its parts and then activates it.
 * Aim places the muzzle, target and origin and calls Configure, which builds the arc and fills the
 * pool; only FireBeam starts effects, sound and the train of node beams. Timed checks step the
 * world and compare with the game clock, and the loop is followed in the audio controller by its
 * cookie.
 */
#include "effects/VFXArcBeam.h"

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "effects/AudioController.h"
#include "effects/BeamCore.h"
#include "effects/FoleySound.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;

// Compares each axis on its own to within 0.001, so a failure names the axis as well as the point.
void ExpectNear(glm::vec3 actual, glm::vec3 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

// A beam object as a scene sets one up: a pool with one node template, the path carrier, the
// leader, the line, the bursts and a looping sound, with a muzzle, a target and an origin in
// the world.
class ArcBeamTest : public TestSupport::FreshWorld
{
protected:
    ArcBeamTest()
    {
        audio = AudioController::FindOrLoad();
        GameObject* root = GameObject::Create("ArcBeam");
        // Inactive while the references are wired, so that the component first wakes with all its
        // parts in place.
        root->SetActive(false);
        beam = root->AddComponent<VFXArcBeam>();
        beam->pool = Child(root, "Pool");
        NodeBeam(beam->pool.get(), "Node");
        beam->pathRef = Child(root, "PathRef");
        beam->vfxLeader = NodeBeam(root, "Leader");
        GameObject* line = Child(root, "Line");
        beam->vfxBeam = line->AddComponent<Render::LineRenderer>();
        beam->vfxBeam->SetSharedMaterial(std::make_shared<Render::Material>("Arc", "FX/Arc"));
        beam->vfxTarget = Child(root, "Target")->AddComponent<Particles::ParticleSystem>();
        beam->vfxTargetSubs = {Child(root, "TargetSub")->AddComponent<Particles::ParticleSystem>()};
        beam->vfxOrigin = Child(root, "Origin")->AddComponent<Particles::ParticleSystem>();
        beam->vfxMuzzle = Child(root, "Muzzle")->AddComponent<Particles::ParticleSystem>();
        auto loop = std::make_shared<FoleySound>();
        loop->audioClips = {&clip};
        loop->loop = true;
        beam->sfxLoop = loop;
        root->SetActive(true);

        // These three are separate objects outside the beam's root, as a gun, a zombie and a hand
        // would be, so they move independently of it.
        muzzle = GameObject::Create("Gun")->transform();
        target = GameObject::Create("Zombie")->transform();
        origin = GameObject::Create("Hand")->transform();
    }

    static GameObject* Child(GameObject* parent, const char* name)
    {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetParent(parent->transform(), false);
        return o;
    }
    // A BeamCore turns a separate core object, so each node beam gets a child for it.
    static FE::BeamCore* NodeBeam(GameObject* parent, const char* name)
    {
        GameObject* o = Child(parent, name);
        auto* core = o->AddComponent<FE::BeamCore>();
        core->core = Child(o, "Core");
        return core;
    }
    // Muzzle at the world's origin; a target on the ground `distance` ahead, so the beam aims
    // at the point one unit above it, level with the muzzle.
    void Aim(float distance, float duration)
    {
        muzzle->SetPosition({0, 0, 0});
        target->SetPosition({0, -beam->beamTargetHeight, distance});
        origin->SetPosition({0, -0.5f, -0.5f});
        // Comes last because the arc is computed from the positions just set.
        beam->Configure(target, muzzle, origin, duration);
    }
    // Children stand in the order they leave: index 0 goes first, the next 0.3 s later.
    GameObject* PoolChild(std::size_t i) const
    {
        return beam->pool->transform()->GetChild(i)->gameObject();
    }
    // Steps until `seconds` after `start` on the game clock.
    static void RunTo(float start, float seconds)
    {
        // Stops on the first frame at or past the time, so it can overshoot by up to a frame.
        // Callers therefore ask for a little more than the moment they check, such as 1.05 for 1
        // s.
        World::RunUntil([&] { return Engine::Time::time() - start >= seconds; }, 1000);
    }

    Audio::Clip clip{"arc_loop", 5.0, 1, 48000};
    AudioController* audio = nullptr;
    VFXArcBeam* beam = nullptr;
    Engine::Transform* muzzle = nullptr;
    Engine::Transform* target = nullptr;
    Engine::Transform* origin = nullptr;
};

TEST_F(ArcBeamTest, TheProjectedPointLiesBackAgainstTheDirection)
{
    // Only the direction counts, not its length: (0, 0, 4) becomes (0, 0, 1), and z goes from 3
    // back by 2 to 1.
    ExpectNear(VFXArcBeam::GetProjectedPoint({1, 2, 3}, {0, 0, 4}, 2), {1, 2, 1}, "along z");
    ExpectNear(VFXArcBeam::GetProjectedPoint({0, 0, 0}, {0, -3, 0}, 0.5f), {0, 0.5f, 0}, "up");
}

// Worked by hand for a target 10 ahead at the muzzle's height: the start leaves 18 degrees up,
// the apex sits at half the distance along it, and the arc comes down 0.21 short of the target.
TEST_F(ArcBeamTest, TheArcRisesFromTheMuzzleAndFallsOntoTheRaisedTarget)
{
    Aim(10, 6);
    const auto& nodes = beam->nodes();
    ASSERT_EQ(nodes.size(), 5u);
    ExpectNear(nodes[0], {0, 0, 0}, "muzzle");
    ExpectNear(nodes[1], {0, 0.61709f, 2.13792f}, "back from the top towards the muzzle");
    ExpectNear(nodes[2], {0, 1.34442f, 4.65778f}, "top");
    ExpectNear(nodes[3], {0, 0.29577f, 8.66089f}, "coming down");
    ExpectNear(nodes[4], {0, 0, 10}, "raised target");
    // The path carrier stands at the muzzle, turned up the arc's start.
    ExpectNear(beam->pathRef->transform()->position(), {0, 0, 0}, "carrier");
    // A start of 18 degrees gives a height of sin 18 = 0.309, just over the limit.
    EXPECT_GT(beam->pathRef->transform()->forward().y, 0.3f);

    // The line runs through the sampled arc from the muzzle and ends on the target.
    const auto& smooth = beam->nodesSmooth();
    ASSERT_GT(smooth.size(), 20u);  // about the square of the arc's length over 5
    ExpectNear(smooth.front(), {0, 0, 0}, "first sample");
    ExpectNear(smooth.back(), {0, 0, 10}, "last sample");
    float highest = 0;
    // Muzzle and target differ only in z, so the whole arc has to stay in the plane x = 0.
    for (const glm::vec3& p : smooth)
    {
        EXPECT_NEAR(p.x, 0, 1e-4f);
        highest = std::max(highest, p.y);
    }
    // The top node is at 1.34, so a smooth curve passing near it must rise above 1.
    EXPECT_GT(highest, 1.0f);
    EXPECT_EQ(beam->vfxBeam->positionCount(), static_cast<int>(smooth.size()));

    beam->arcAngle = 18;  // tilted the other way, the arc sags below the line
    // The nodes are stored, so the new angle shows only after they are built again.
    beam->BuildNodes();
    EXPECT_LT(beam->nodes()[2].y, -1.0f);
}

TEST_F(ArcBeamTest, AShortArcIsDrawnToTheTargetAlone)
{
    Aim(1.2f, 6);
    // By the same rule 1.2 squared over 5 is about 0.29, less than one sample, which leaves just
    // the end point.
    ASSERT_EQ(beam->nodesSmooth().size(), 1u);
    ExpectNear(beam->nodesSmooth()[0], {0, 0, 1.2f}, "target");
}

TEST_F(ArcBeamTest, TheBeamsDurationSetsHowManyNodeBeamsThePoolHolds)
{
    struct Case
    {
        float duration;
        int needed;
    };
    // (6 - 3) / 0.3 - 0.3 = 9.7; (3.3 - 3) / 0.3 - 0.3 = 0.7; a beam shorter than a node's
    // life needs none.
    for (const Case c : {Case{6, 10}, Case{3.3f, 1}, Case{2, -4}})
    {
        // The result is rounded to the nearest whole number and not held at zero: for 2 s, (2 - 3)
        // / 0.3 - 0.3 = -3.63 gives -4.
        EXPECT_EQ(beam->NodesNeeded(c.duration), c.needed) << c.duration;
    }

    Aim(10, 6);
    const Engine::Transform& pool = *beam->pool->transform();
    ASSERT_EQ(pool.childCount(), 10u);  // the template and 9 copies
    for (std::size_t i = 0; i < pool.childCount(); ++i)
    {
        const GameObject* node = PoolChild(i);
        EXPECT_EQ(node->name(), "beam_node_" + std::to_string(i));
        // Copies wait inactive at the muzzle; each is switched on when its turn in the train
        // comes.
        EXPECT_FALSE(node->activeSelf());
        ExpectNear(node->transform()->position(), {0, 0, 0}, "at the carrier");
    }
    // A second, shorter beam keeps the copies it has.
    Aim(10, 3);
    // A duration of 3 works out at -0.3, so no node is needed, yet the pool does not shrink.
    EXPECT_EQ(pool.childCount(), 10u);
}

TEST_F(ArcBeamTest, AFiredBeamSendsItsTrainFadesTheLineAndGoesAwayAfterItsDuration)
{
    // Waking the beam leaves its line and muzzle burst off until it is fired.
    EXPECT_FALSE(beam->vfxBeam->gameObject()->activeSelf());
    EXPECT_FALSE(beam->vfxMuzzle->gameObject()->activeSelf());
    Aim(10, 6);
    // The beam destroys its own object in the end, and this handle can tell when a raw pointer
    // could not.
    const Engine::Handle<VFXArcBeam> alive(beam);
    const float start = Engine::Time::time();
    beam->FireBeam();
    EXPECT_TRUE(beam->isFiring());
    EXPECT_TRUE(beam->vfxBeam->gameObject()->activeSelf());
    EXPECT_TRUE(beam->vfxMuzzle->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(beam->vfxTarget->startDelay, 0.5f);
    EXPECT_FLOAT_EQ(beam->vfxTarget->duration, 4.0f);
    EXPECT_FLOAT_EQ(beam->vfxTargetSubs[0]->startDelay, 0.5f);
    EXPECT_FLOAT_EQ(beam->vfxOrigin->duration, 4.0f);
    EXPECT_TRUE(beam->vfxOrigin->isPlaying());
    const int cookie = beam->audioCookie();
    ASSERT_NE(cookie, -1);
    EXPECT_NE(audio->GetSource(cookie), nullptr);

    beam->FireBeam();  // already firing: nothing starts again
    EXPECT_EQ(beam->audioCookie(), cookie);

    RunTo(start, 0.2f);
    // The line is about halfway through fading in. The wide tolerance absorbs a frame of
    // overshoot.
    EXPECT_NEAR(beam->alpha(), 0.5f, 0.1f);
    EXPECT_TRUE(beam->vfxLeader->gameObject()->activeSelf()) << "the leader's light runs";
    EXPECT_TRUE(PoolChild(0)->activeSelf());
    EXPECT_FALSE(PoolChild(1)->activeSelf()) << "the next node beam leaves 0.3 s later";

    RunTo(start, 1.05f);
    ExpectNear(beam->vfxLeader->transform()->position(), {0, 0, 10}, "leader arrived in 1 s");
    // Node beams leave at 0, 0.3, 0.6 and 0.9 s, so four are out by now and the fifth is due at
    // 1.2 s.
    EXPECT_TRUE(PoolChild(3)->activeSelf());
    EXPECT_FALSE(PoolChild(4)->activeSelf());
    const glm::vec3 node0 = PoolChild(0)->transform()->position();
    // Just over half of its 2 s have passed, so it must be well away from both ends; the exact
    // spot is left open.
    EXPECT_GT(node0.z, 0.5f);
    EXPECT_LT(node0.z, 9.5f) << "a node beam takes 2 s over the arc";
    EXPECT_FLOAT_EQ(beam->alpha(), 1.0f);

    RunTo(start, 5.05f);
    // The muzzle burst stops emitting before the line and the sound end, so at this moment the
    // loop must still be there.
    EXPECT_FALSE(beam->vfxMuzzle->isEmitting());
    EXPECT_NE(audio->GetSource(cookie), nullptr);
    RunTo(start, 5.55f);
    EXPECT_EQ(audio->GetSource(cookie), nullptr) << "the loop ends half a second early";
    RunTo(start, 6.05f);
    EXPECT_FLOAT_EQ(beam->alpha(), 0.0f);

    RunTo(start, 7.9f);
    // Confirms that the object still exists before it is used through the raw pointer below.
    ASSERT_TRUE(alive);
    EXPECT_TRUE(beam->isFiring());
    RunTo(start, 8.1f);
    // 6 + 2 = 8 s, bracketed by the checks at 7.9 and 8.1.
    EXPECT_FALSE(alive) << "gone two seconds after its duration";
}

TEST_F(ArcBeamTest, ADisabledBeamStopsItsTrainAndItsSound)
{
    Aim(10, 6);
    beam->FireBeam();
    const int cookie = beam->audioCookie();
    // A few frames set the leader moving, so that standing still afterwards means something.
    World::RunFrames(3);
    beam->gameObject()->SetActive(false);
    EXPECT_EQ(audio->GetSource(cookie), nullptr);
    const glm::vec3 leader = beam->vfxLeader->transform()->position();
    World::RunFrames(10);
    // An exact comparison, since nothing may move the leader once the beam is disabled.
    EXPECT_EQ(beam->vfxLeader->transform()->position(), leader);
}

using BeamCoreTest = TestSupport::FreshWorld;

TEST_F(BeamCoreTest, TurnsTheCoreForTheBeamsDurationAndStopsWhenDisabled)
{
    auto* beamObject = Engine::GameObject::Create("Beam");
    auto* beam = beamObject->AddComponent<FE::BeamCore>();
    auto* core = Engine::GameObject::Create("Core");
    core->transform()->SetParent(beamObject->transform(), false);
    beam->core = core;
    // Switched off first, to show that Configure itself activates the object.
    beamObject->SetActive(false);
    beam->Configure(1.0f);
    EXPECT_TRUE(beamObject->activeSelf());
    // The core may turn either way, so only the size of its speed is fixed.
    EXPECT_TRUE(std::abs(beam->core_speed) == 300);
    const float start = core->transform()->localEulerAngles().z;
    Engine::World::RunFrames(15);  // half the beam
    const float half = core->transform()->localEulerAngles().z;
    // The remainder measures across the wrap at 360: from 350 to 10 degrees it gives 20, not -340.
    EXPECT_GT(std::abs(std::remainder(half - start, 360.0f)), 1.0f);
    beam->SetEnabled(false);
    Engine::World::RunFrames(15);
    // Half the beam's time is left, so only the disabling can have stopped the core.
    EXPECT_FLOAT_EQ(core->transform()->localEulerAngles().z, half);
}
}  // namespace
