// One mixer step over 64 playing sources as a level has them (positional effects around the
// listener, flat interface sounds and music, on nested groups): the clock, playback and each
// source's gain at the listener. Target: under 50 us a frame. Beside it, the same gains
// worked out over a bare array of numbers, the floor any mixer pays for the maths.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"

namespace
{
constexpr int kSources = 64;
constexpr double kFrame = 1.0 / 30.0;

struct Placement
{
    glm::vec3 position;
    float blend;
    float volume;
};

Placement PlacementOf(int i)
{
    const float angle = static_cast<float>(i) * 0.7f;
    const float distance = static_cast<float>(i % 16) * 4.0f;  // 0 to 60 m
    return Placement{glm::vec3(std::cos(angle) * distance, 0.0f, std::sin(angle) * distance),
                     i % 8 == 0 ? 0.0f : 1.0f, 0.4f + static_cast<float>(i % 5) * 0.1f};
}

void BM_MixerStep64Sources(benchmark::State& state)
{
    Engine::World::Reset();
    Audio::MixerGroup& sfx = Audio::Mixer::AddGroup("SFX");
    Audio::MixerGroup& foley = Audio::Mixer::AddGroup("Foley", &sfx);
    Audio::MixerGroup& music = Audio::Mixer::AddGroup("Music");
    sfx.SetVolume(0.9f);
    Engine::GameObject::Create("camera")->AddComponent<Audio::Listener>();
    auto clip = std::make_unique<Audio::Clip>("loop", 2.0, 2, 44100);
    for (int i = 0; i < kSources; ++i)
    {
        const Placement p = PlacementOf(i);
        Engine::GameObject* object = Engine::GameObject::Create("source");
        object->transform()->SetPosition(p.position);
        auto* s = object->AddComponent<Audio::Source>();
        s->clip = clip.get();
        s->loop = true;
        s->volume = p.volume;
        s->spatialBlend = p.blend;
        s->minDistance = 2.0f;
        s->maxDistance = 50.0f;
        s->output = i % 8 == 0 ? &music : &foley;
        s->Play();
    }
    for (auto _ : state)
    {
        Audio::Mixer::Step(kFrame);
    }
    std::vector<Audio::Voice> heard;
    Audio::Mixer::GetAudible(heard);
    state.counters["audible"] = static_cast<double>(heard.size());
    Engine::World::Reset();
}
BENCHMARK(BM_MixerStep64Sources)->Unit(benchmark::kMicrosecond);

void BM_BareGains64(benchmark::State& state)
{
    std::vector<Placement> placements;
    for (int i = 0; i < kSources; ++i)
    {
        placements.push_back(PlacementOf(i));
    }
    std::vector<float> gains(kSources);
    const glm::vec3 listener(0.0f);
    for (auto _ : state)
    {
        for (int i = 0; i < kSources; ++i)
        {
            const Placement& p = placements[static_cast<std::size_t>(i)];
            const float attenuation = Audio::Mixer::Attenuation(
                Audio::Rolloff::Logarithmic, 2.0f, 50.0f, glm::length(p.position - listener));
            gains[static_cast<std::size_t>(i)] =
                p.volume * (1.0f - p.blend + p.blend * attenuation) * 0.9f;
        }
        benchmark::DoNotOptimize(gains.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareGains64)->Unit(benchmark::kMicrosecond);

}  // namespace
