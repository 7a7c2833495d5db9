/*
 * Sets the timing of particle systems in effect objects and starts them. The teleporter keeps
 * child paths from its scene properties, resolves them into handles in Awake, and on Show rewrites
 * the parts' timings before it plays the main system. The shock ring is resized and restarted by
 * each call, while a beam stores its end object, starts its core system and is turned towards that
 * end in Update. Handles that are already set are kept by the Awake methods, and a part that was
 * not found is skipped.
 */
#include "effects/BurstEffects.h"

#include <array>

#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"

namespace
{
constexpr std::array<std::string_view, 5> kTeleporterParts = {"main", "shimmer", "rings",
                                                              "rings_base", "spikes"};

void Set(Particles::ParticleSystem* ps, float emission, float lifetime, float delay)
{
    if (ps != nullptr)
    {
        ps->duration = emission;
        ps->startLifetime = lifetime;
        ps->startDelay = delay;
    }
}
}  // namespace

bool TeleporterVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "isStart")
    {
        return Engine::PropertyText::ReadFlag(value, isStart);
    }
    for (std::size_t i = 0; i < kTeleporterParts.size(); ++i)
    {
        if (key == kTeleporterParts[i])
        {
            paths_[i] = std::string(value);
            return true;
        }
    }
    return false;
}

void TeleporterVFX::Awake()
{
    Engine::Handle<Particles::ParticleSystem>* parts[] = {&main, &shimmer, &rings, &rings_base,
                                                          &spikes};
    for (std::size_t i = 0; i < kTeleporterParts.size(); ++i)
    {
        const Engine::Transform* t = paths_[i].empty() ? nullptr : transform()->Find(paths_[i]);
        // A part assigned beforehand wins over its path, and a path that finds no child leaves the
        // handle as it was.
        if (!*parts[i] && t != nullptr)
        {
            *parts[i] = t->gameObject()->GetComponent<Particles::ParticleSystem>();
        }
    }
}

void TeleporterVFX::RemapReferences(const Engine::CloneMap& map)
{
    for (auto* part : {&main, &shimmer, &rings, &rings_base, &spikes})
    {
        *part = map.Remap(*part);
    }
}

// The start-lifetime multiplier of a constant lifetime is the lifetime itself.
void TeleporterVFX::Show(float duration)
{
    // Timings are shares of the whole burst. With a duration of 4 and isStart off, rings live 2
    // after a delay of 1, spikes live 2 after a delay of 2, and rings_base lives 4/3 after a delay
    // of 4/3.
    const float half = duration * 0.5f;
    if (Particles::ParticleSystem* s = shimmer.get())
    {
        s->startDelay = half - 0.15f;
    }
    Set(rings.get(), half, half, isStart ? 0.0f : duration * 0.25f);
    Set(spikes.get(), half, half, isStart ? 0.0f : half);
    if (isStart)
    {
        Set(rings_base.get(), 0.0f, 0.0f, 0.0f);
    }
    else
    {
        Set(rings_base.get(), half, duration / 3.0f, duration / 3.0f);
    }
    if (Particles::ParticleSystem* m = main.get())
    {
        m->Play();
    }
}

void EMPEffect::Awake()
{
    if (!shockring)
    {
        shockring = GetComponentInChildren<Particles::ParticleSystem>(true);
    }
}

void EMPEffect::ShowEffect(float empRadius, float empTime)
{
    Particles::ParticleSystem* ring = shockring.get();
    if (ring == nullptr)
    {
        return;
    }
    // Stopping first lets a repeated call restart the ring with its new values; a radius of 8
    // gives a start size of 2.
    ring->Stop();
    ring->startSize = empRadius * 0.25f;
    ring->startLifetime = empTime;
    ring->Play();
}

void BeamBaseVFX::Awake()
{
    if (!coreParticleSystem)
    {
        coreParticleSystem = GetComponent<Particles::ParticleSystem>();
    }
}

void BeamBaseVFX::Beam(Engine::Transform* beamEnd)
{
    // A null end clears the target, so the beam still starts but Update leaves its rotation alone.
    _target = beamEnd != nullptr ? beamEnd->gameObject() : nullptr;
    StartBeam();
}

void BeamSimpleVFX::StartBeam()
{
    if (Particles::ParticleSystem* core = coreParticleSystem.get())
    {
        core->Play();
    }
}

void BeamSimpleVFX::Update()
{
    Particles::ParticleSystem* core = coreParticleSystem.get();
    const Engine::GameObject* end = _target.get();
    if (core == nullptr || end == nullptr || !core->isEmitting())
    {
        return;
    }
    Engine::Transform* t = core->transform();
    t->SetRotation(
        Engine::LookRotation(end->transform()->position() - t->position(), t->rotation()));
}
