/*
 * Turns a per-frame "zombie near" answer into bursts of fire, with the sound and the gun model
 * following the firing state. The update starts a burst at once and ends it after a delay, through
 * the same start and stop methods that cleanup relies on. The sound cookie is the shared state: a
 * loop is stopped through it before another replaces it.
 */
#include "gadgets/MachineGunController.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "data/GadgetData.h"
#include "effects/AudioController.h"
#include "enemies/MiniGunModel.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "platform/engine/Random.h"

namespace
{
using Sound = Engine::Handle<Audio::Clip> GameAssets::*;

// The level's machine-gun sound on the dub bus; -1 when it cannot play.
int PlayDub(Sound sound, bool loop, int priority)
{
    // The member pointer picks which clip of the assets to play, so the loop and the spool-down
    // share one path.
    const GameAssets* assets = GameController::assets();
    const Audio::Clip* clip = assets != nullptr ? (assets->*sound).get() : nullptr;
    AudioController* audio = clip != nullptr ? AudioController::FindOrLoad() : nullptr;
    return audio != nullptr ? audio->PlayDubClip(clip, priority, loop) : -1;
}

void StopSound(int& cookie)
{
    if (AudioController* audio = AudioController::Find())
    {
        audio->Stop(cookie);
    }
    // Cleared even when no audio controller exists, so a stale cookie is never stopped later.
    cookie = -1;
}
}  // namespace

MachineGunController::MachineGunController(std::shared_ptr<const MachineGunGadgetData> data,
                                           Engine::Handle<Engine::Component> gunModel)
    : _data(std::move(data)), _gunModel(std::move(gunModel))
{
}

float MachineGunController::Damage() const
{
    return _data ? _data->damage : 0.0f;
}

float MachineGunController::FireRate() const
{
    return _data ? _data->fireRate : 0.0f;
}

float MachineGunController::Recoil() const
{
    return _data ? _data->recoil : 0.0f;
}

void MachineGunController::UpdateFiring(float deltaTime, bool zombieNear)
{
    if (_paused)
    {
        return;
    }
    if (zombieNear)
    {
        if (!_firing)
        {
            StartFiring();
        }
        return;
    }
    if (_firing)
    {
        // Gaps add up within a burst: 0.4 seconds without a zombie, a sighting, then 0.3 more pass
        // the 0.6 limit and stop the gun.
        stopFiringTimer += deltaTime;
        if (stopFiringTimer >= FIRING_STICKYNESS_SECS)
        {
            StopFiring();
        }
    }
}

glm::vec3 MachineGunController::Scatter(glm::vec3 originalDirection) const
{
    const float scatter = _data ? _data->scatter : 0.0f;
    // Uniform on the unit sphere: an even height and an even turn about the vertical.
    const float z = Engine::Random::Range(-1.0f, 1.0f);
    const float turn = Engine::Random::Range(0.0f, 2.0f * std::numbers::pi_v<float>);
    // The radius of the sphere's slice at height z: z = 0.6 gives 0.8. The clamp keeps rounding
    // from handing the root a negative number.
    const float r = std::sqrt(std::max(1.0f - z * z, 0.0f));
    const glm::vec3 onSphere{r * std::cos(turn), r * std::sin(turn), z};
    return originalDirection + onSphere * scatter;
}

void MachineGunController::Pause(bool paused)
{
    _paused = paused;
    if (paused)
    {
        StopSound(_machineGunSoundKey);
    }
    else if (_firing)
    {
        // Resuming a gun that was not paused would otherwise leave its old loop playing with no
        // cookie to stop it.
        StopSound(_machineGunSoundKey);
        _machineGunSoundKey = PlayDub(&GameAssets::machinegunLoop, true, RESUMED_SOUND_PRIORITY);
    }
}

void MachineGunController::StartFiring()
{
    // One loop at a time: a loop still playing is replaced, never doubled.
    StopSound(_machineGunSoundKey);
    _machineGunSoundKey = PlayDub(&GameAssets::machinegunLoop, true, MACHINEGUN_SOUND_PRIORITY);
    _firing = true;
    // The cast gives null for an empty handle or another kind of model, and the gun then fires
    // with sound alone.
    if (auto* model = dynamic_cast<MiniGunModel*>(_gunModel.get()))
    {
        model->StartFiring();
    }
    stopFiringTimer = 0;
}

void MachineGunController::StopFiring()
{
    StopSound(_machineGunSoundKey);
    PlayDub(&GameAssets::machinegunSpoolDown, false, SPOOL_SOUND_PRIORITY);
    _firing = false;
    if (auto* model = dynamic_cast<MiniGunModel*>(_gunModel.get()))
    {
        model->StopFiring();
    }
}

void MachineGunController::Cleanup()
{
    StopFiring();
    stopFiringTimer = 0;
}
