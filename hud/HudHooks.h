#pragma once
// What the HUD reads and drives of the sniper and the zombies, which are built beside it.
// Each is installed by its own side while it exists; while none is installed the HUD passes
// that part over.

#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "data/RunHooks.h"
#include "gadgets/GadgetWheel.h"

namespace FE
{
// The local sniper with its rifle and shooter.
class HudSniper : public Constants::RunSource<HudSniper>
{
public:
    virtual ~HudSniper() = default;
    // A sniper is in the level.
    virtual bool present() const = 0;
    // The rifle fires as a machine gun (gadget or van turret): no reticle, bullets or reload.
    virtual bool IsMachineGunMode() const = 0;
    // Seconds of the running reload left (0 when none runs), and a whole reload's seconds.
    virtual float remainingReloadTime() const = 0;
    virtual float GetReloadTime() const = 0;
    // Seconds until the next shot may fire, and the seconds between two shots.
    virtual float GetRemainingShotTime() const = 0;
    virtual float GetNextShotTime() const = 0;
    // Cartridges of a full clip in this run (rifle, tools and perk bonus); of the rifle alone.
    virtual int GetAmmoClip() const = 0;
    virtual int rifleAmmoClip() const = 0;
    // Cartridges left in the clip.
    virtual int ammoCount() const = 0;
    virtual bool isInRage() const = 0;
    virtual float GetAdjustedAccuracy() const = 0;
    virtual void SetEnableAutoZoom(bool on) = 0;
    // Auto zoom is in use: the casual scheme with auto zoom on.
    virtual bool shouldAllowAutoZoom() const { return false; }
    // One shot, forced (a gadget loaded by its button).
    virtual void DoFire(bool forced) = 0;
    // A reload runs (the rifle's own clip, not a gadget's).
    virtual bool reloading() const = 0;
    // The rifle's icon sprite name and its reticle index; empty and 0 without a rifle.
    virtual std::string rifleIcon() const = 0;
    virtual int rifleReticle() const = 0;
    // The template name of the rifle's model; empty without a rifle.
    virtual std::string rifleModelName() const { return {}; }

    // The sniper's gadget wheel, or null; what the gadget buttons read and drive.
    virtual GadgetWheel* gadgetWheel() const = 0;
    // False while gadgets are jammed or locked.
    virtual bool CanUseGadgets() const = 0;
    virtual void LoadGadget(int index) = 0;
    virtual void UnloadGadget(int index) = 0;
    virtual void ActivateGadget(int index, GadgetActivationFlags flags) = 0;
};

// The zombies of the level, as the thermal view switches their look; installed by the zombie
// side.
class HudZombies : public Constants::RunSource<HudZombies>
{
public:
    virtual ~HudZombies() = default;
    // Switches every live zombie to or from its heat look.
    virtual void ShowHeat(bool show) = 0;
};

// The stars the run would earn with the van's health as it stands, as the player's profile
// counts them; installed by the profile side.
class HudStars : public Constants::RunSource<HudStars>
{
public:
    virtual ~HudStars() = default;
    virtual int GetCurrentStarsForVanHp(bool completed) const = 0;
    // The same for the prey's summed health; 1 without prey.
    virtual int GetCurrentStarsForScavengerHp(bool completed) const { return completed ? 1 : 0; }
};

// The player's control settings and looks as the pause panel shows and changes them;
// installed by the profile side.
class HudProfile : public Constants::RunSource<HudProfile>
{
public:
    virtual ~HudProfile() = default;
    // Each 0..1.
    virtual float lookSensitivity() const = 0;
    virtual float tapSensitivity() const = 0;
    // Clamped to 0..1 and written to the player's record.
    virtual void SetLookSensitivity(float value) = 0;
    virtual void SetTapSensitivity(float value) = 0;
    // The rifle's model is shown over the HUD.
    virtual bool show3DRifle() const = 0;
};

// The prey of the chase mode as the HUD points at them and shows their health; installed by
// the crew side.
class HudPrey : public Constants::RunSource<HudPrey>
{
public:
    struct Prey
    {
        glm::vec3 position{0.0f};
        // To the nearest live zombie; the largest float without one.
        float closestZombieDistance = 0;
        int health = 0;
        int maxHealth = 0;
    };
    virtual ~HudPrey() = default;
    // Prey `index`, none at or past the count.
    virtual std::optional<Prey> GetScavenger(int index) const = 0;
};

// The tentacles of the level's tentacle horde, in the spawner's order; installed by the
// tentacle side.
class HudTentacles : public Constants::RunSource<HudTentacles>
{
public:
    virtual ~HudTentacles() = default;
    virtual int count() const = 0;
    virtual glm::vec3 position(int index) const = 0;
    // Gone below ground for now (state Hidden).
    virtual bool hidden(int index) const = 0;
    // The most tentacles any wave of the stage's horde raises.
    virtual int largestWave() const = 0;
};

}  // namespace FE
