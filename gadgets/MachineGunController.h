#pragma once
// The automatic fire of the machine gun and van turret gadgets: owned by the sniper's rifle
// while such a gadget is on, it lends the rifle its damage, fire rate and recoil, plays the
// gun's loop while it fires and its spool-down when it stops, and spins the van's minigun.

#include <memory>

#include <glm/vec3.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class MachineGunGadgetData;

class MachineGunController
{
public:
    static constexpr float FIRING_STICKYNESS_SECS = 0.6f;
    static constexpr int MACHINEGUN_SOUND_PRIORITY = 250;
    static constexpr int SPOOL_SOUND_PRIORITY = 130;
    // The loop restarted after a pause plays at this priority.
    static constexpr int RESUMED_SOUND_PRIORITY = 128;

    // `gunModel` is the van's minigun model, or empty for the hand-held machine gun.
    MachineGunController(std::shared_ptr<const MachineGunGadgetData> data,
                         Engine::Handle<Engine::Component> gunModel);

    float Damage() const;
    float FireRate() const;
    float Recoil() const;
    bool Firing() const { return _firing; }
    bool paused() const { return _paused; }
    bool hasGunModel() const { return static_cast<bool>(_gunModel); }
    // The cookie of the playing loop; -1 while none plays.
    int machineGunSoundKey() const { return _machineGunSoundKey; }

    // A frame of play: `zombieNear` is whether the owner's detection cast found a zombie.
    // Firing starts at once and stops only after FIRING_STICKYNESS_SECS without one, counted
    // over the whole burst (the stop timer is cleared only when firing starts).
    void UpdateFiring(float deltaTime, bool zombieNear);
    // Not normalised: the owner's look ray takes it as it is.
    glm::vec3 Scatter(glm::vec3 originalDirection) const;
    // The gun neither starts nor stops on its own while the game is paused, and its loop is
    // silent; resuming a firing gun starts the loop again.
    void Pause(bool paused);

    // The level's loop on the dub bus, the model spinning.
    void StartFiring();
    // The loop stops, the spool-down plays, the model winds down.
    void StopFiring();
    // Taken away from the rifle, or play ended: the gun stops whether or not it was firing, so
    // the spool-down is heard either way.
    void Cleanup();

private:
    std::shared_ptr<const MachineGunGadgetData> _data;
    Engine::Handle<Engine::Component> _gunModel;
    bool _firing = false;
    bool _paused = false;
    float stopFiringTimer = 0;
    int _machineGunSoundKey = -1;
};
