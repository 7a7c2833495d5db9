#include "gadgets/MachineGunController.h"

#include <utility>

#include "data/GadgetData.h"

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

void MachineGunController::Cleanup()
{
    _firing = false;
    stopFiringTimer = 0;
}
