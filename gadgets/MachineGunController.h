#pragma once
// The automatic fire of the machine gun and van turret gadgets: owned by the sniper's rifle
// while such a gadget is on, it lends the rifle its damage, fire rate and recoil.

#include <memory>

#include <glm/vec3.hpp>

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
    bool paused() const { return _paused; }
    bool hasGunModel() const { return static_cast<bool>(_gunModel); }

    // A frame of play: `zombieNear` is whether the owner's detection cast found a zombie.
    // Firing starts at once and stops only after FIRING_STICKYNESS_SECS without one, counted
    // over the whole burst (the stop timer is cleared only when firing starts).
    void UpdateFiring(float deltaTime, bool zombieNear);
    // Not normalised: the owner's look ray takes it as it is.
    glm::vec3 Scatter(glm::vec3 originalDirection) const;
    // The gun neither starts nor stops on its own while the game is paused.
    void Pause(bool paused);

    // Taken away from the rifle, or play ended: the gun stops whether or not it was firing.
    void Cleanup();

private:
    std::shared_ptr<const MachineGunGadgetData> _data;
    Engine::Handle<Engine::Component> _gunModel;
    bool _firing = false;
    bool _paused = false;
    float stopFiringTimer = 0;
};
