// 50 zombies stepped per frame as their frame step does it: queued flag changes on their own
// schedules, the once-per-frame flag pass, the animator and the root motion moved onto the
// object. Target: the whole step under 0.5 ms a frame. The animators updated alone, in the
// same run, show what the flag pass adds.
//
// Then the real thing: 50 zombies from their template walking on a built-in level, every
// frame of the engine (agents, controllers, zombie frames with their flag pass, animators,
// root motion and turning, late steps), beside the same level's frame without zombies; the
// difference is what the zombies cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "data/Constants.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "enemies/ThiefFlagPass.h"
#include "enemies/ThiefTemplates.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/GameStateManager.h"
#include "game/PrefabSpawner.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/nav/Nav.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"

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

// The level "Suburbs" in its play state, with `count` walking zombies spread over its spawn
// sectors; they get a new destination on their part of the street every 8 seconds.
struct Level
{
    std::vector<Thief*> zombies;
    int frame = 0;

    // Without `bodies` the bones' bodies, joints and colliders are taken off after the
    // spawn: what is left is the zombies' own frame (flags, animator, root motion, agent).
    Level(int count, bool bodies)
    {
        Engine::Console::SetQuiet(true);
        GameFlow::RegisterComponentTypes();
        RegisterAnimStateBehaviours();
        ThiefTemplates::RegisterThiefTypes();
        Constants::Load();
        Pawn::InitializeSet();
        GameStateManager::instance()->Initialize();
        const auto op = Engine::SceneManager::LoadSceneAsync("Suburbs");
        Engine::World::RunUntil([&] { return op->isDone(); }, 5);
        Engine::World::Step();
        Nav::NavMesh::BakeScene();
        auto* level =
            Engine::GameObject::Create("Level controller")->AddComponent<GameController>();
        level->floorLayers_ = Physics::Layers::GetMask({"Ground"});
        level->vehicleLayers = 1u << 12;
        Engine::GameObject::Create("Spawner")->AddComponent<PrefabSpawner>();
        GamePlayer::AssemblePlayerList();
        GameStateManager::instance()->machine()->ChangeState(GameStateManager::State::Play);
        const Engine::GameObject* templ = ThiefTemplates::Find("ThiefChar_maleZombie");
        for (int i = 0; i < count; ++i)
        {
            const auto player = GamePlayer::AddZombiePlayer();
            PrefabSpawner::StoreInstantiationData(InstantiationDataType::PlayerID,
                                                  player->playerID);
            PrefabSpawner::StoreInstantiationData(InstantiationDataType::ZombieDef,
                                                  std::string("walker"));
            PrefabSpawner::StoreInstantiationData(InstantiationDataType::Health, 100);
            const glm::vec3 at(-60.0f + 2.5f * static_cast<float>(i), 0.0f, 80.0f + (i % 3) * 3.0f);
            Engine::GameObject* go =
                PrefabSpawner::Spawn(templ, at, Engine::Euler(0.0f, 180.0f, 0.0f));
            zombies.push_back(go->GetComponent<Thief>());
            if (!bodies)
            {
                StripBodies(*go);
            }
        }
        Engine::World::RunFrames(60);
    }
    ~Level()
    {
        Pawn::InitializeSet();
        GamePlayer::players.clear();
        Engine::World::Reset();
        Engine::Console::SetQuiet(false);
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

    void Step()
    {
        if (++frame % 240 == 0)
        {
            for (Thief* z : zombies)
            {
                if (z->thiefController != nullptr)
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

void BM_FiftyZombiesWalkingOnALevel(benchmark::State& state)
{
    Engine::World::Reset();
    Level level(kZombies, state.range(0) != 0);
    for (auto _ : state)
    {
        level.Step();
    }
    int walking = 0;
    for (Thief* z : level.zombies)
    {
        walking += z->thiefController != nullptr && z->thiefController->readyToMove;
    }
    state.counters["walking"] = walking;
}
// 1: with the ragdoll bodies the physics world carries for each zombie; 0: the zombies' own
// frame, the target.
BENCHMARK(BM_FiftyZombiesWalkingOnALevel)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_SameLevelWithoutZombies(benchmark::State& state)
{
    Engine::World::Reset();
    Level level(0, true);
    for (auto _ : state)
    {
        level.Step();
    }
}
BENCHMARK(BM_SameLevelWithoutZombies)->Unit(benchmark::kMicrosecond);
}  // namespace
