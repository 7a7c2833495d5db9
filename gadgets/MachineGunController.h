#pragma once
// The automatic fire of the machine gun and van turret gadgets: owned by the sniper's rifle
// while such a gadget is on, it lends the rifle its damage, fire rate and recoil.

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class MachineGunGadgetData;

class MachineGunController
{
public:
    static constexpr float FIRING_STICKYNESS_SECS = 0.6f;

    // `gunModel` is the van's minigun model, or empty for the hand-held machine gun.
    MachineGunController(std::shared_ptr<const MachineGunGadgetData> data,
                         Engine::Handle<Engine::Component> gunModel);

    float Damage() const;
    float FireRate() const;
    float Recoil() const;
    bool Firing() const { return _firing; }
    bool hasGunModel() const { return static_cast<bool>(_gunModel); }

    // Taken away from the rifle, or play ended: the gun stops whether or not it was firing.
    void Cleanup();

private:
    std::shared_ptr<const MachineGunGadgetData> _data;
    Engine::Handle<Engine::Component> _gunModel;
    bool _firing = false;
    float stopFiringTimer = 0;
};
