// 50 zombies stepped per frame as their frame step does it: queued flag changes on their own
// schedules, the once-per-frame flag pass, the animator and the root motion moved onto the
// object. Target: the whole step under 0.5 ms a frame. The animators updated alone, in the
// same run, show what the flag pass adds.
//
// Then the real thing: 50 zombies from their template walking on a built-in level, every
// frame of the engine (agents, controllers, zombie frames with their flag pass, animators,
// root motion and turning, late steps), beside the same level's frame without zombies; the
// difference is what the zombies cost.
#include "HoldoutPaths.h"
#include <benchmark/benchmark.h>

#include <vector>

#include "data/Constants.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "enemies/ThiefFlagPass.h"
#include "enemies/ThiefTemplates.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/nav/Nav.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"
#include "tests/support/LevelInPlay.h"

namespace
{
constexpr int kZombies = 50;
constexpr float kFrame = 1.0f / 30.0f;

// The zombie's side of the pass, reduced to counting what was asked of it.
class CountingEffects final : public ThiefFlagEffects
{
public:
    void StartTauntSound() override { ++calls; }
    void ReleaseInjuredFx() override { ++calls; }
    void StartZipLineSound() override { ++calls; }
    void StopZipLineSound() override { ++calls; }
    void SetAnimationSpeed(const ThiefState&) override { ++calls; }
    void ShowStatus(Status) override { ++calls; }
    void SetFrozenShader() override { ++calls; }
    void ResetShader() override { ++calls; }
    void ReportStatistic(Statistic) override { ++calls; }
    void DropCarriedItem() override { ++calls; }
    void RemoveFireDropping() override { ++calls; }
    void ResumeTravel() override { ++calls; }
    void SetMaskRendererShown(bool) override { ++calls; }
    void SetHeadColliderEnabled(bool) override { ++calls; }
    void SetCollidersEnabled(bool) override { ++calls; }
    long calls = 0;
};

class Silent final : public Engine::Component, public Anim::AnimationEventReceiver
{
public:
    bool OnAnimationEvent(const Anim::AnimationEvent&) override { return true; }
};

struct Horde
{
    struct Zombie
    {
        Anim::Animator* animator = nullptr;
        ThiefState state;
        OffMeshLinkCurvesType linkType = OffMeshLinkCurvesType::Auto;
    };
    std::vector<Zombie> zombies;
    CountingEffects effects;
    int frame = 0;

    Horde()
    {
        RegisterAnimStateBehaviours();
        const auto controller = Anim::AnimatorController::Load("thief");
        zombies.resize(kZombies);
        for (int i = 0; i < kZombies; ++i)
        {
            auto* go = Engine::GameObject::Create("zombie");
            go->AddComponent<Silent>();
            auto* a = go->AddComponent<Anim::Animator>();
            a->SetController(controller);
            a->SetFloat("Speed", 1.0f);
            a->Update(0);
            zombies[static_cast<std::size_t>(i)].animator = a;
        }
    }

    void Step(bool withFlags)
    {
        ++frame;
        for (int i = 0; i < kZombies; ++i)
        {
            Zombie& z = zombies[static_cast<std::size_t>(i)];
            if (withFlags)
            {
                z.state.SetTaunt(((frame + i * 11) / 90) % 2 == 0);
                z.state.Set(ThiefFlags::Frozen, ((frame + i * 5) / 150) % 3 == 0);
                z.state.Set(ThiefFlags::Injured, ((frame + i * 3) / 200) % 2 == 1);
                const auto link = ((frame + i) / 240) % 4 == 0 ? OffMeshLinkCurvesType::Vault1m
                                                               : OffMeshLinkCurvesType::Auto;
                ThiefFlagPass::ApplyFlags(z.state, z.linkType, link, z.animator, effects);
            }
            z.animator->Update(kFrame);
            Engine::Transform* t = z.animator->transform();
            t->SetPosition(t->position() + z.animator->deltaPosition());
        }
    }
};

void BM_ZombieFrameWithFlagPass(benchmark::State& state)
{
    Engine::World::Reset();
    Horde horde;
    for (auto _ : state)
    {
        horde.Step(true);
    }
    benchmark::DoNotOptimize(horde.effects.calls);
    Engine::World::Reset();
}
BENCHMARK(BM_ZombieFrameWithFlagPass)->Unit(benchmark::kMicrosecond);

void BM_AnimatorsAndRootMotionAlone(benchmark::State& state)
{
    Engine::World::Reset();
    Horde horde;
    for (auto _ : state)
    {
        horde.Step(false);
    }
    Engine::World::Reset();
}
BENCHMARK(BM_AnimatorsAndRootMotionAlone)->Unit(benchmark::kMicrosecond);

// The level "Suburbs" brought into play by the game states as a chapter loads it (van, sniper,
// HUD), with `count` walkers from their template spread over its far street; every 8 seconds
// each gets a new destination on its part of the street. They never die, so every frame
// carries all of them.
struct Level
{
    std::vector<Engine::Handle<Thief>> zombies;
    TestSupport::LevelInPlay play;
    int frame = 0;
    bool ready = false;

    // Without `bodies` the bones' bodies, joints and colliders are taken off after the
    // spawn: what is left is the zombies' own frame (flags, animator, root motion, agent).
    Level(int count, bool bodies)
    {
        if (!TestSupport::LevelInPlay::Enter("Suburbs"))
        {
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            const glm::vec3 at(-40.0f + 3.0f * static_cast<float>(i % 27), 0.0f,
                               80.0f + 2.0f * static_cast<float>(i % 7));
            Thief* zombie = TestSupport::LevelInPlay::SpawnWalker(at, 1000000000);
            if (zombie == nullptr)
            {
                return;
            }
            if (!bodies)
            {
                StripBodies(*zombie->gameObject());
            }
            zombies.emplace_back(zombie);
        }
        Engine::World::RunFrames(60);
        ready = Walking() == count;
    }

    static void StripBodies(Engine::GameObject& zombie)
    {
        std::vector<Physics::CharacterJoint*> joints;
        std::vector<Physics::Collider*> colliders;
        std::vector<Physics::Rigidbody*> bodies;
        zombie.GetComponentsInChildren(joints, true);
        zombie.GetComponentsInChildren(colliders, true);
        zombie.GetComponentsInChildren(bodies, true);
        for (auto* j : joints)
        {
            Engine::Destroy(j);
        }
        for (auto* c : colliders)
        {
            Engine::Destroy(c);
        }
        for (auto* b : bodies)
        {
            Engine::Destroy(b);
        }
    }

    // The zombies still there with a controller that lets them move.
    int Walking() const
    {
        int walking = 0;
        for (const auto& handle : zombies)
        {
            const Thief* z = handle.get();
            walking += z != nullptr && z->thiefController != nullptr &&
                       z->thiefController->readyToMove;
        }
        return walking;
    }

    void Step()
    {
        if (++frame % 240 == 0)
        {
            for (const auto& handle : zombies)
            {
                Thief* z = handle.get();
                if (z != nullptr && z->thiefController != nullptr)
                {
                    const glm::vec3 p = z->position();
                    z->thiefController->SetDestinationOnNavMesh(
                        {p.x + Engine::Random::Range(-8.0f, 8.0f), 0.0f,
                         Engine::Random::Range(40.0f, 85.0f)},
                        "bench");
                }
            }
        }
        Engine::World::Step();
    }
};

void RunLevel(benchmark::State& state, int count, bool bodies)
{
    Engine::Console::SetQuiet(true);
    Engine::World::Reset();
    Engine::SetAssetsFolder(HOLDOUT_DEFAULT_ASSETS_DIR);
    {
        Level level(count, bodies);
        if (!level.ready)
        {
            state.SkipWithError("the level did not come into play with its zombies walking");
        }
        else
        {
            for (auto _ : state)
            {
                level.Step();
            }
            state.counters["walking"] = level.Walking();
        }
    }
    Engine::World::Reset();
    Engine::Console::SetQuiet(false);
}

void BM_FiftyZombiesWalkingOnALevel(benchmark::State& state)
{
    RunLevel(state, kZombies, state.range(0) != 0);
}
// 1: with the ragdoll bodies the physics world carries for each zombie; 0: the zombies' own
// frame, the target.
BENCHMARK(BM_FiftyZombiesWalkingOnALevel)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_SameLevelWithoutZombies(benchmark::State& state)
{
    RunLevel(state, 0, true);
}
BENCHMARK(BM_SameLevelWithoutZombies)->Unit(benchmark::kMicrosecond);
}  // namespace
