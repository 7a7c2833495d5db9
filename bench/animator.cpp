// Animator update of 100 zombies per frame, walking, stopping and attacking on their own
// schedules with their clip events delivered: target under 0.2 ms a frame and no heap
// allocation in steady state. The frame loop's animation step is set beside the same
// animators updated directly, which shows what the loop's walk adds.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/AllocationCount.h"
#include "platform/anim/Animator.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"

namespace
{
constexpr int kZombies = 100;
constexpr float kFrame = 1.0f / 30.0f;

// Takes the zombie clips' events as a zombie's controller would.
class Listener final : public Engine::Component, public Anim::AnimationEventReceiver
{
public:
    bool OnAnimationEvent(const Anim::AnimationEvent& e) override
    {
        ++calls;
        return !e.functionName.empty();
    }
    long calls = 0;
};

struct Horde
{
    std::vector<Anim::Animator*> animators;
    std::vector<Listener*> listeners;
    int frame = 0;

    Horde()
    {
        const auto controller = Anim::AnimatorController::Load("zombie");
        for (int i = 0; i < kZombies; ++i)
        {
            auto* go = Engine::GameObject::Create("zombie");
            listeners.push_back(go->AddComponent<Listener>());
            auto* a = go->AddComponent<Anim::Animator>();
            a->SetController(controller);
            a->Play("Locomotion.Initial_Idle", 0, static_cast<float>(i) / kZombies);
            a->Update(0);
            animators.push_back(a);
        }
    }

    // What the zombies' controllers set each frame: a speed that starts and stops each one on
    // its own period, and now and then an attack.
    void Drive()
    {
        static const std::int32_t speed = Anim::Animator::StringToHash("Speed");
        static const std::int32_t attack = Anim::Animator::StringToHash("Attack");
        ++frame;
        for (int i = 0; i < kZombies; ++i)
        {
            Anim::Animator* a = animators[static_cast<std::size_t>(i)];
            a->SetFloat(speed, ((frame + i * 7) / 45) % 2 == 0 ? 1.4f : 0.0f);
            if ((frame + i * 13) % 120 == 0)
            {
                a->SetTrigger(attack);
            }
        }
    }

    long Events() const
    {
        long n = 0;
        for (const Listener* l : listeners)
        {
            n += l->calls;
        }
        return n;
    }
};

template <class Step>
void Run(benchmark::State& state, Step step)
{
    Engine::World::Reset();
    Engine::World::Step();  // a frame time for the loop's step
    Horde horde;
    // Warm-up: every state, transition and event has been met once.
    for (int i = 0; i < 600; ++i)
    {
        horde.Drive();
        step(horde);
    }
    const long eventsBefore = horde.Events();
    const std::uint64_t before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        horde.Drive();
        step(horde);
    }
    const std::uint64_t allocations = BenchAllocations::count.load() - before;
    state.counters["ns_per_zombie"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kZombies,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["events_per_frame"] = static_cast<double>(horde.Events() - eventsBefore) /
                                         static_cast<double>(state.iterations());
    if (allocations != 0)
    {
        state.SkipWithError("heap allocation in steady state");
    }
    Engine::World::Reset();
}

void BM_ZombieAnimatorsFrameStep(benchmark::State& state)
{
    Run(state, [](Horde&) { Engine::FrameSystems::Run(Engine::FramePhase::Animation); });
}
BENCHMARK(BM_ZombieAnimatorsFrameStep)->Unit(benchmark::kMicrosecond);

void BM_ZombieAnimatorsDirectUpdate(benchmark::State& state)
{
    Run(state,
        [](Horde& horde)
        {
            for (Anim::Animator* a : horde.animators)
            {
                a->Update(kFrame);
            }
        });
}
BENCHMARK(BM_ZombieAnimatorsDirectUpdate)->Unit(benchmark::kMicrosecond);
}  // namespace
