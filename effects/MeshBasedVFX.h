#pragma once
// A status effect that emits its particles from the zombie's own body for as long as the
// effect lasts, with an intro, a held sustain and an outro sound on their delays.

#include <memory>
#include <string>
#include <string_view>

#include "effects/StatusEffectVfx.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

class FoleyAsset;
namespace Particles
{
class ParticleSystem;
}

class MeshBasedVFX final : public Engine::Component, public ConfigureVfxReceiver
{
public:
    static constexpr int kSfxPriority = 128;

    Engine::Handle<Particles::ParticleSystem> meshBasedSystem;
    std::shared_ptr<const FoleyAsset> introSfx, sustainSfx, outroSfx;
    float introTimeDelay = 0;
    float sustainTimeDelay = 0;
    float outroTimeDelay = 0;

    MeshBasedVFX() = default;
    MeshBasedVFX(const MeshBasedVFX& other) = default;

    void ConfigureVFX(const StatusEffectDetails& details) override;
    // The sound's cookie, or -1 without the sound or the level's audio manager.
    int PlaySfx(const FoleyAsset* sfx);
    void StopSfx(int cookie);

    float duration() const { return _duration; }
    int sustainCookie() const { return _sustainCookie; }

    // "system" (child path, "." for its own object), "intro", "sustain", "outro" (clip
    // names), "introDelay", "sustainDelay", "outroDelay" (seconds).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    static Engine::Routine PlaySounds(Engine::Handle<MeshBasedVFX> self);

    std::string systemPath_;
    float _duration = 0;
    int _sustainCookie = -1;
};
