// 50 zombies stepped per frame as their frame step does it: queued flag changes on their own
// schedules, the once-per-frame flag pass, the animator and the root motion moved onto the
// object. Target: the whole step under 0.5 ms a frame (the navigation agent is not in it
// yet). The animators updated alone, in the same run, show what the flag pass adds.
#include <benchmark/benchmark.h>

#include <vector>

#include "enemies/AnimStateBehaviours.h"
#include "enemies/ThiefFlagPass.h"
#include "platform/anim/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"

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
                ThiefFlagPass::ApplyFlags(z.state, z.linkType, link, *z.animator, effects);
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
}  // namespace
