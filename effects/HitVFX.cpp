/*
 * Turns one health change into a set of particle effects on a reusable object. Configure stores
 * the change, clears what an earlier use left behind and lets PlayVFX fill the package, which
 * PlayPackage starts together with the life timer. LateUpdate runs that timer down, and
 * EffectDeath then hands the object to the spawner, ready for another Configure. The triggers are
 * named by child paths, which arrive as scene properties and are resolved in Awake.
 */
#include "effects/HitVFX.h"

#include "effects/AreaEffectVFX.h"
#include "effects/StageVFX.h"

#include <algorithm>

#include "effects/ParticleTrigger.h"
#include "game/Pawn.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"

bool HitVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "lifetime")
    {
        return Engine::PropertyText::ReadNonNegative(value, lifetime);
    }
    // A name's position in kEffectNames is also its Effect value, so the table and the enum must
    // keep the same order: "hitFlash" is found at index 5, which is HitFlash.
    const auto it = std::find(kEffectNames.begin(), kEffectNames.end(), key);
    if (it == kEffectNames.end() || value.empty())
    {
        return false;
    }
    _effectPaths[static_cast<std::size_t>(it - kEffectNames.begin())] = std::string(value);
    return true;
}

void HitVFX::Awake()
{
    for (std::size_t i = 0; i < effects.size(); ++i)
    {
        // A handle that is already set wins over its path.
        if (_effectPaths[i].empty() || effects[i])
        {
            continue;
        }
        Engine::Transform* node = transform()->Find(_effectPaths[i]);
        effects[i] =
            node != nullptr ? node->gameObject()->GetComponent<ParticleTrigger>() : nullptr;
    }
}

void HitVFX::RemapReferences(const Engine::CloneMap& map)
{
    for (auto& effect : effects)
    {
        effect = map.Remap(effect);
    }
    // The copy collects its own particle systems.
    _psChildren.clear();
    // Resetting the flag makes the next CleanParticleSystems search the copy's own children; with
    // only the list emptied, nothing would be cleaned from then on.
    _psCollected = false;
}

void HitVFX::Configure(const InstantiationData& data)
{
    const auto* spawner = data.GetAs<Engine::Handle<Pawn>>(InstantiationDataType::Pawn);
    // Without a pawn in the data the handle is emptied, so a reused object doesn't keep the pawn
    // of its previous use.
    pawn = spawner != nullptr ? *spawner : Engine::Handle<Pawn>();
    if (const auto* change =
            data.GetAs<HealthChangeDescriptor>(InstantiationDataType::HealthChangeDescriptor))
    {
        hpDesc = *change;
    }
    // Must come before PlayVFX, as stopping and clearing afterwards would wipe out the effects
    // just started.
    CleanParticleSystems();
    PlayVFX();
}

void HitVFX::CleanParticleSystems()
{
    // The hierarchy is searched once per instance and the handles are reused, so a particle system
    // added later is not cleaned. Handles whose system is gone are skipped below.
    if (!_psCollected)
    {
        std::vector<Particles::ParticleSystem*> found;
        gameObject()->GetComponentsInChildren<Particles::ParticleSystem>(found, true);
        _psChildren.assign(found.begin(), found.end());
        _psCollected = true;
    }
    for (const auto& handle : _psChildren)
    {
        if (Particles::ParticleSystem* ps = handle.get())
        {
            ps->Stop();
            ps->Clear();
        }
    }
}

void HitVFX::Add(Effect effect)
{
    vfxPackage.push_back(effect);
}

void HitVFX::PlayVFX()
{
    vfxPackage.clear();
    const DamageDescriptor& damage = hpDesc.damageDescriptor;
    if (damage.killcam)
    {
        Add(KillCamHit);
        PlayPackage();
        return;
    }
    // The kind of damage adds its effects here and the outcome adds more below, so they stack: an
    // explosion of amount 5 that kills without rage or headshot gives HitBody, AddExplosion and
    // HitBodyKill.
    switch (damage.type)
    {
        case DamageType::Collision:
            Add(HitBodyKill);
            break;
        case DamageType::Explosion:
            if (damage.amount >= 1)
            {
                Add(HitBody);
            }
            Add(AddExplosion);
            break;
        case DamageType::DOT:
            Add(HitFlash);
            break;
        case DamageType::VanReflectDamage:
            if (damage.amount >= 1)
            {
                Add(HitBody);
            }
            Add(AddVanSpike);
            break;
        default:
            break;
    }
    if (hpDesc.health <= 0)
    {
        Add(damage.rage ? HitRage : HitBodyKill);
        if (damage.headshot)
        {
            Add(HitHeadshotKill);
        }
        // The callback is tested before the call because calling an empty std::function throws.
        // The bonus also needs an assigned trigger.
        if (prizeCampaignActive && prizeCampaignActive() && effects[AddZindleBonus])
        {
            Add(AddZindleBonus);
        }
    }
    else if (damage.headshot)
    {
        Add(HitHeadshot);
    }
    else if (damage.type == DamageType::Bullet || damage.type == DamageType::Dumdum ||
             damage.type == DamageType::TurretBullet)
    {
        Add(HitBody);
    }
    else if (vfxPackage.empty())
    {
        Engine::Console::Write(Engine::LogLevel::Log,
                               "<color=red> +++ MISSING :</color><color=cyan>" +
                                   std::string(DamageTypeName(damage.type)) + "</color>");
        Add(HitMissingDef);
    }
    PlayPackage();
}

void HitVFX::PlayPackage()
{
    for (const Effect effect : vfxPackage)
    {
        if (ParticleTrigger* trigger = effects[static_cast<std::size_t>(effect)].get())
        {
            trigger->Play();
        }
    }
    // The timer starts even if no effect had a trigger, so the object still gets back to its pool.
    _isPlaying = true;
    _timeToDeath = lifetime;
}

void HitVFX::LateUpdate()
{
    if (!_isPlaying)
    {
        return;
    }
    _timeToDeath -= Engine::Time::deltaTime();
    if (_timeToDeath <= 0)
    {
        EffectDeath();
    }
}

void HitVFX::EffectDeath()
{
    _isPlaying = false;
    CleanParticleSystems();
    PrefabSpawner::Despawn(gameObject());
}

namespace Effects
{
void RegisterHitEffectTypes()
{
    Engine::ComponentTypes::Register<ParticleTrigger>("ParticleTrigger");
    Engine::ComponentTypes::Register<HitVFX>("HitVFX");
    Engine::ComponentTypes::Register<StageVFX>("StageVFX");
    Engine::ComponentTypes::Register<AOEFireVFX>("AOEFireVFX");
    Engine::ComponentTypes::Register<AOEFreezeVFX>("AOEFreezeVFX");
    Engine::ComponentTypes::Register<AOEPoisonVFX>("AOEPoisonVFX");
    Engine::ComponentTypes::Register<AOEFDiseaseVFX>("AOEFDiseaseVFX");
    Engine::ComponentTypes::Register<AOERocketVFX>("AOERocketVFX");
}
}  // namespace Effects
