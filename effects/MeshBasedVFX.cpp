/*
 * Drives a body effect's particles and its three sounds separately. ConfigureVFX sets the mesh and
 * the duration and restarts the particle system, while Start launches a routine that plays the
 * sounds by their delays. The two share the duration, which the routine reads when it works out
 * the wait before the outro, so ConfigureVFX has to have run by then.
 */
#include "effects/MeshBasedVFX.h"

#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "game/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"

namespace
{
// The level's audio manager, only while a level runs.
AudioController* LevelAudio()
{
    return GameController::instance() != nullptr ? AudioController::Find() : nullptr;
}
}  // namespace

void MeshBasedVFX::ConfigureVFX(const StatusEffectDetails& details)
{
    _duration = details.duration;
    if (Particles::ParticleSystem* ps = meshBasedSystem.get())
    {
        ps->shapeSkinnedMesh = details.body;
        // Stopping first and playing again makes the system start over with the new duration.
        ps->Stop();
        ps->duration = _duration;
        ps->Play();
    }
}

void MeshBasedVFX::Start()
{
    StartRoutine(PlaySounds(Engine::Handle<MeshBasedVFX>(this)));
}

// The outro sounds `outroTimeDelay` after the effect's duration, counted from the start.
Engine::Routine MeshBasedVFX::PlaySounds(Engine::Handle<MeshBasedVFX> self)
{
    co_await Engine::WaitForSeconds{self->introTimeDelay};
    if (MeshBasedVFX* fx = self.get())
    {
        fx->PlaySfx(fx->introSfx.get());
    }
    co_await Engine::WaitForSeconds{self ? self->sustainTimeDelay : 0.0f};
    if (MeshBasedVFX* fx = self.get())
    {
        fx->_sustainCookie = fx->PlaySfx(fx->sustainSfx.get());
    }
    // The waits already spent are subtracted. With a duration of 5, an intro delay of 0.5, a
    // sustain delay of 1 and an outro delay of 0, the waits are 0.5, 1 and 3.5, so the outro plays
    // at 5 seconds.
    co_await Engine::WaitForSeconds{self ? self->outroTimeDelay + self->_duration -
                                               self->introTimeDelay - self->sustainTimeDelay
                                         : 0.0f};
    if (MeshBasedVFX* fx = self.get())
    {
        fx->StopSfx(fx->_sustainCookie);
        // Marks that no sustain is held, so OnDestroy doesn't pass on a cookie that was already
        // stopped.
        fx->_sustainCookie = -1;
        fx->PlaySfx(fx->outroSfx.get());
    }
}

int MeshBasedVFX::PlaySfx(const FoleyAsset* sfx)
{
    AudioController* audio = sfx != nullptr ? LevelAudio() : nullptr;
    return audio != nullptr ? audio->PlayFoleyOn(sfx, transform(), kSfxPriority, 1.0f, true) : -1;
}

void MeshBasedVFX::StopSfx(int cookie)
{
    if (AudioController* audio = LevelAudio())
    {
        audio->Stop(cookie);
    }
}

void MeshBasedVFX::OnDestroy()
{
    // An effect destroyed before its outro never reaches the stop in PlaySounds, so a held sustain
    // has to be ended here.
    StopSfx(_sustainCookie);
}

void MeshBasedVFX::Awake()
{
    if (meshBasedSystem || systemPath_.empty())
    {
        return;
    }
    const Engine::Transform* t = systemPath_ == "." ? transform() : transform()->Find(systemPath_);
    if (t != nullptr)
    {
        meshBasedSystem = t->gameObject()->GetComponent<Particles::ParticleSystem>();
    }
}

bool MeshBasedVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    using Engine::PropertyText::ReadNonNegative;
    if (key == "system")
    {
        systemPath_ = std::string(value);
        return true;
    }
    std::shared_ptr<const FoleyAsset>* sound = key == "intro"     ? &introSfx
                                               : key == "sustain" ? &sustainSfx
                                               : key == "outro"   ? &outroSfx
                                                                  : nullptr;
    if (sound != nullptr)
    {
        *sound = FoleySound::FromClipNames(value);
        // Names that yield no sound leave the field null and report the property as failed.
        return *sound != nullptr;
    }
    if (key == "introDelay")
    {
        return ReadNonNegative(value, introTimeDelay);
    }
    if (key == "sustainDelay")
    {
        return ReadNonNegative(value, sustainTimeDelay);
    }
    if (key == "outroDelay")
    {
        return ReadNonNegative(value, outroTimeDelay);
    }
    return false;
}

void MeshBasedVFX::RemapReferences(const Engine::CloneMap& map)
{
    meshBasedSystem = map.Remap(meshBasedSystem);
}
