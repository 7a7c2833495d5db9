/*
 * Restarts or halts the particle system on the component's own object through a handle that is
 * filled in Awake and remapped for a clone, so a copy drives its own system. Each call checks the
 * handle first and does nothing when it is empty.
 */
#include "effects/ParticleTrigger.h"

#include "foundation/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/particles/ParticleSystem.h"

void ParticleTrigger::Awake()
{
    ps = GetComponent<Particles::ParticleSystem>();
    if (!ps)
    {
        Kv4::Debug::LogError("ParticleTrigger: no ParticleSystem");
    }
}

void ParticleTrigger::RemapReferences(const Engine::CloneMap& map)
{
    ps = map.Remap(ps);
}

void ParticleTrigger::Play()
{
    if (Particles::ParticleSystem* system = ps.get())
    {
        system->Stop();
        system->Play();
    }
}

void ParticleTrigger::Play(glm::vec4 col)
{
    if (Particles::ParticleSystem* system = ps.get())
    {
        system->Stop();
        // Set before the play, so the restarted effect begins in the new colour.
        system->startColor = col;
        system->Play();
    }
}

void ParticleTrigger::Stop()
{
    if (Particles::ParticleSystem* system = ps.get())
    {
        system->Stop();
        system->Clear();
    }
}
