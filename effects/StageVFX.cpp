/*
 * Runs one pooled explosion from spawn to despawn. Configure clears what the last use left, picks
 * a radius, scales the listed particle systems by it, then starts the shake, the sound and the
 * core system. LateUpdate counts down shake and life time separately, and the end of life stops
 * the particles and gives the object back. Scene properties arrive as text, and Awake turns their
 * paths into particle system handles, so it has to run before Configure for those systems to be
 * scaled.
 */
#include "effects/StageVFX.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "data/AreaEffectDef.h"
#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "effects/SharedShake.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"

namespace
{
constexpr int kFoleyPriority = 128;

// Two numbers "a,b".
bool ReadPair(std::string_view text, float& a, float& b)
{
    // On failure `a` may already hold the first number, so callers must not rely on the outputs
    // after false.
    const std::size_t comma = text.find(',');
    return comma != std::string_view::npos &&
           Engine::PropertyText::ReadFinite(text.substr(0, comma), a) &&
           Engine::PropertyText::ReadFinite(text.substr(comma + 1), b);
}

bool ReadAffector(std::string_view text, StagePSAffector& out)
{
    // In "smoke:radius=2:count=20,0.5" the path is "smoke" and each pass of the loop takes one
    // name=value part. A path alone is accepted and adjusts nothing; a trailing ':' gives an empty
    // part, which is refused for lacking '='.
    std::size_t colon = text.find(':');
    out.path = std::string(text.substr(0, colon));
    if (out.path.empty())
    {
        return false;
    }
    while (colon != std::string_view::npos)
    {
        const std::size_t start = colon + 1;
        colon = text.find(':', start);
        const std::string_view part = text.substr(start, colon == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : colon - start);
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos)
        {
            return false;
        }
        const std::string_view name = part.substr(0, eq);
        const std::string_view value = part.substr(eq + 1);
        float base = 0;
        if (name == "radius")
        {
            out.affectRadius = Engine::PropertyText::ReadFinite(value, out.radiusMultiplier);
            if (!out.affectRadius)
            {
                return false;
            }
        }
        else if (name == "count" && ReadPair(value, base, out.countMultiplier))
        {
            out.affectCount = true;
            // Read as a float and cut to a whole number, so a base of 20.9 counts as 20.
            out.countBase = static_cast<std::int32_t>(base);
        }
        else if (name == "size" && ReadPair(value, out.sizeBase, out.sizeMultiplier))
        {
            out.affectSize = true;
        }
        else
        {
            return false;
        }
    }
    return true;
}
}  // namespace

bool StageVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "core")
    {
        corePath_ = std::string(value);
        return true;
    }
    if (key == "foley")
    {
        foley = FoleySound::FromClipNames(value);
        return foley != nullptr;
    }
    if (key == "affector")
    {
        // Unlike the other keys this one accumulates: each use appends an entry, and one that
        // fails to parse is not added.
        StagePSAffector affector;
        if (!ReadAffector(value, affector))
        {
            return false;
        }
        affectors.push_back(std::move(affector));
        return true;
    }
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

void StageVFX::Awake()
{
    const auto find = [this](const std::string& path) -> Particles::ParticleSystem*
    {
        const Engine::Transform* t = transform()->Find(path);
        return t != nullptr ? t->gameObject()->GetComponent<Particles::ParticleSystem>() : nullptr;
    };
    // Handles that are already set are kept; only empty ones are looked up by path.
    if (!core && !corePath_.empty())
    {
        core = find(corePath_);
    }
    for (StagePSAffector& affector : affectors)
    {
        if (!affector.particleSystem)
        {
            affector.particleSystem = find(affector.path);
        }
    }
}

void StageVFX::RemapReferences(const Engine::CloneMap& map)
{
    // A copy starts with the source's handles and would drive the source's particles without this
    // mapping.
    core = map.Remap(core);
    for (StagePSAffector& affector : affectors)
    {
        affector.particleSystem = map.Remap(affector.particleSystem);
    }
}

void StageVFX::CleanParticleSystems()
{
    // The child list is gathered once and reused at each spawn, so particle systems added below
    // later are not in it.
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
    if (Particles::ParticleSystem* ps = core.get())
    {
        ps->Stop();
        ps->Clear();
    }
}

void StageVFX::Configure(const InstantiationData& data)
{
    CleanParticleSystems();
    // The object is reused, so the last blast's radius must not carry over. A non-null area effect
    // wins over a spawned scale, and with neither the radius stays 1.
    _radius = 1.0f;
    using Def = std::shared_ptr<const Constants::AreaEffectDef>;
    using MutableDef = std::shared_ptr<Constants::AreaEffectDef>;
    // Pointers to const and to mutable definitions are different types, so each is asked for
    // separately.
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
    ApplyAffectors();
    PlayVFX();
}

void StageVFX::TestPlay(float radius)
{
    CleanParticleSystems();
    _radius = radius;
    ApplyAffectors();
    PlayVFX();
}

void StageVFX::ApplyAffectors()
{
    // Values come from the affector's settings, not from what the system holds, so reuse does not
    // compound them. With radius 2.5, count base 20 and multiplier 0.5 give 25, and size base 1
    // and multiplier 0.4 give 1 + 2.5 * 0.4 * 2 = 3.
    for (const StagePSAffector& affector : affectors)
    {
        Particles::ParticleSystem* ps = affector.particleSystem.get();
        if (ps == nullptr)
        {
            continue;
        }
        if (affector.affectCount)
        {
            // Halves go to the even neighbour.
            ps->rateOverTime = std::nearbyint(affector.countMultiplier * _radius *
                                              static_cast<float>(affector.countBase));
        }
        if (affector.affectRadius)
        {
            ps->shapeRadius = _radius * affector.radiusMultiplier;
        }
        if (affector.affectSize)
        {
            ps->startSize = affector.sizeBase + _radius * affector.sizeMultiplier * 2.0f;
        }
    }
}

void StageVFX::PlayVFX()
{
    Shake();
    _timeToDeath = lifetime;
    if (AudioController* audio = AudioController::Find(); audio != nullptr && foley)
    {
        audio->PlayFoleyAt(foley.get(), transform()->position(), kFoleyPriority, 1.0f, true);
    }
    _isPlaying = true;
    if (Particles::ParticleSystem* ps = core.get())
    {
        ps->Play();
    }
}

void StageVFX::Shake()
{
    if (!cameraShake)
    {
        return;
    }
    // The amplitude is shared between blasts, so a weaker one must not lower a stronger: 10 stays
    // 10 when 4 arrives.
    SharedShake::amplitude = std::max(SharedShake::amplitude, shakeIntensity);
    _shaking = true;
    _shakeTime = shakeTime;
}

void StageVFX::LateUpdate()
{
    const float dt = Engine::Time::deltaTime();
    // Handled before the life time, so when both run out in one frame the amplitude is zeroed
    // before EffectDeath clears _shaking.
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
    // Cleared before the object goes back, so LateUpdate does not end the same blast twice;
    // PlayVFX sets it again.
    _isPlaying = false;
    CleanParticleSystems();
    PrefabSpawner::Despawn(gameObject());
}
