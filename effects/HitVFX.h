#pragma once
// The pooled effect a pawn spawns where a health change lands: it picks the effects that fit
// the damage (kind, headshot, rage, kill, kill camera) from its own particle triggers, plays
// them together and goes back to its pool after its life time.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/DamageDescriptor.h"
#include "game/InstantiationData.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class ParticleTrigger;
class Pawn;
namespace Particles
{
class ParticleSystem;
}

class HitVFX final : public Engine::Component, public ISpawnable
{
public:
    // The effects a package can hold, in the order of `kEffectNames`.
    enum Effect : int
    {
        HitBody,
        HitBodyKill,
        HitHeadshot,
        HitHeadshotKill,
        HitRage,
        HitFlash,
        HitMissingDef,
        AddExplosion,
        AddVanSpike,
        AddZindleBonus,
        KillCamHit,
        kEffectCount
    };
    static constexpr std::array<std::string_view, kEffectCount> kEffectNames = {
        "hitBody",       "hitBodyKill",  "hitHeadshot", "hitHeadshotKill", "hitRage",   "hitFlash",
        "hitMissingDef", "addExplosion", "addVanSpike", "addZindleBonus",  "killCamHit"};

    // Whether the player's prize campaign runs; none: it does not.
    static inline std::function<bool()> prizeCampaignActive;

    float lifetime = 3.0f;
    std::array<Engine::Handle<ParticleTrigger>, kEffectCount> effects;
    Engine::Handle<Pawn> pawn;
    HealthChangeDescriptor hpDesc;
    // The effects chosen for the current health change, in play order.
    std::vector<Effect> vfxPackage;

    void Configure(const InstantiationData& data) override;
    void CleanParticleSystems();
    void PlayVFX();
    void PlayPackage();
    void EffectDeath();
    bool isPlaying() const { return _isPlaying; }

    // Scene properties: one per effect (its name as in `kEffectNames`) naming the descendant
    // that carries its ParticleTrigger; lifetime=<seconds>.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void LateUpdate() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void Add(Effect effect);

    std::array<std::string, kEffectCount> _effectPaths;
    std::vector<Engine::Handle<Particles::ParticleSystem>> _psChildren;
    bool _psCollected = false;
    float _timeToDeath = 0;
    bool _isPlaying = false;
};

namespace Effects
{
// Registers the hit-effect, blast and area-effect visual components by name for effect
// templates.
void RegisterHitEffectTypes();
}  // namespace Effects
