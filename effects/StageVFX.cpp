#include "effects/StageVFX.h"

#include <algorithm>
#include <memory>

#include "data/AreaEffectDef.h"
#include "effects/SharedShake.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/particles/ParticleSystem.h"

bool StageVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "lifetime")
    {
        return Engine::PropertyText::ReadNonNegative(value, lifetime);
    }
    if (key == "cameraShake")
    {
        return Engine::PropertyText::ReadFlag(value, cameraShake);
    }
    if (key == "shakeTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, shakeTime);
    }
    if (key == "shakeIntensity")
    {
        return Engine::PropertyText::ReadFinite(value, shakeIntensity);
    }
    return false;
}

void StageVFX::CleanParticleSystems()
{
    if (!_collected)
    {
        gameObject()->GetComponentsInChildren<Particles::ParticleSystem>(_psChildren, true);
        _collected = true;
    }
    for (Particles::ParticleSystem* ps : _psChildren)
    {
        ps->Stop(false);
        ps->Clear(false);
    }
}

void StageVFX::Configure(const InstantiationData& data)
{
    CleanParticleSystems();
    _radius = 1.0f;
    using Def = std::shared_ptr<const Constants::AreaEffectDef>;
    using MutableDef = std::shared_ptr<Constants::AreaEffectDef>;
    if (const auto* def = data.GetAs<Def>(InstantiationDataType::AOEDef); def && *def)
    {
        _radius = (*def)->effectRadius;
    }
    else if (const auto* d = data.GetAs<MutableDef>(InstantiationDataType::AOEDef); d && *d)
    {
        _radius = (*d)->effectRadius;
    }
    else if (const auto* scale = data.GetAs<float>(InstantiationDataType::Scale))
    {
        _radius = *scale;
    }
    PlayVFX();
}

void StageVFX::PlayVFX()
{
    Shake();
    _timeToDeath = lifetime;
    _isPlaying = true;
    for (Particles::ParticleSystem* ps : _psChildren)
    {
        ps->Play(false);
    }
}

void StageVFX::Shake()
{
    if (!cameraShake)
    {
        return;
    }
    SharedShake::amplitude = std::max(SharedShake::amplitude, shakeIntensity);
    _shaking = true;
    _shakeTime = shakeTime;
}

void StageVFX::LateUpdate()
{
    const float dt = Engine::Time::deltaTime();
    if (_shaking)
    {
        _shakeTime -= dt;
        if (_shakeTime <= 0)
        {
            SharedShake::amplitude = 0;
            _shaking = false;
        }
    }
    if (_isPlaying)
    {
        _timeToDeath -= dt;
        if (_timeToDeath <= 0)
        {
            EffectDeath();
        }
    }
}

void StageVFX::EffectDeath()
{
    _shaking = false;
    _isPlaying = false;
    CleanParticleSystems();
    PrefabSpawner::Despawn(gameObject());
}
