#include "gadgets/MachineGunController.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "data/GadgetData.h"
#include "platform/engine/Random.h"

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
            _firing = true;
            stopFiringTimer = 0;
        }
        return;
    }
    if (_firing)
    {
        stopFiringTimer += deltaTime;
        if (stopFiringTimer >= FIRING_STICKYNESS_SECS)
        {
            _firing = false;
        }
    }
}

glm::vec3 MachineGunController::Scatter(glm::vec3 originalDirection) const
{
    const float scatter = _data ? _data->scatter : 0.0f;
    // Uniform on the unit sphere: an even height and an even turn about the vertical.
    const float z = Engine::Random::Range(-1.0f, 1.0f);
    const float turn = Engine::Random::Range(0.0f, 2.0f * std::numbers::pi_v<float>);
    const float r = std::sqrt(std::max(1.0f - z * z, 0.0f));
    const glm::vec3 onSphere{r * std::cos(turn), r * std::sin(turn), z};
    return originalDirection + onSphere * scatter;
}

void MachineGunController::Pause(bool paused)
{
    _paused = paused;
}

void MachineGunController::Cleanup()
{
    _firing = false;
    stopFiringTimer = 0;
}
