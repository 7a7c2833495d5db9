#pragma once
// The HUD's links to the parts it is built over: the level's local sniper and its zombies as
// the HUD reads them, and the HUD as the sniper asks of it (reticle, meters, looks, callouts,
// gadget buttons). The tutorial and the mission trackers have no side in this game yet, so
// their questions answer "not in a tutorial" and their events go nowhere.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "enemies/TentacleSpawner.h"
#include "game/Pawn.h"
#include "game/SniperServices.h"
#include "hud/HUDRaceBar.h"
#include "hud/HudHooks.h"

namespace FE
{
// The HUD's sniper: the level's SniperPlayer while one exists.
class SniperHudLink final : public HudSniper
{
public:
    bool present() const override;
    bool IsMachineGunMode() const override;
    float remainingReloadTime() const override;
    float GetReloadTime() const override;
    float GetRemainingShotTime() const override;
    float GetNextShotTime() const override;
    int GetAmmoClip() const override;
    int rifleAmmoClip() const override;
    int ammoCount() const override;
    bool isInRage() const override;
    float GetAdjustedAccuracy() const override;
    void SetEnableAutoZoom(bool on) override;
    bool shouldAllowAutoZoom() const override;
    void DoFire(bool forced) override;
    bool reloading() const override;
    std::string rifleIcon() const override;
    int rifleReticle() const override;
    std::string rifleModelName() const override;
    GadgetWheel* gadgetWheel() const override;
    bool CanUseGadgets() const override;
    void LoadGadget(int index) override;
    void UnloadGadget(int index) override;
    void ActivateGadget(int index, GadgetActivationFlags flags) override;
};

// The HUD's zombies: every live zombie of the level.
class ZombiesHudLink final : public HudZombies
{
public:
    void ShowHeat(bool show) override;
};

// The chase's prey as the HUD reads them: the level's van occupants that run a route, for the
// prey arrows, the prey health and the race bar.
class PreyHudLink final : public HudPrey, public HudRacers
{
public:
    std::optional<Prey> GetScavenger(int index) const override;
    void Racers(std::vector<Racer>& out) const override;
};

// The tentacle horde as the HUD points at it, and the HUD as the horde shows itself there.
class TentaclesHudLink final : public HudTentacles, public TentacleHud
{
public:
    int count() const override;
    glm::vec3 position(int index) const override;
    bool hidden(int index) const override;
    int largestWave() const override;
    void UpdateTentacleIndicatorsState() override;
    void ShowGlobalHealthBar(std::function<float()> fraction) override;
};

// What the sniper asks of the HUD: the level's SniperHUD while one exists.
class HudSniperServices final : public SniperServices
{
public:
    glm::vec2 reticleCenter() const override;
    void SetAutoAimMeter(float fraction) override;
    void Shake(float strength, float seconds) override;
    void ShowRetroLook(bool eightBit, bool on) override;
    void ShowThermal(bool on) override;
    void CheckCallout(Callout callout, std::int32_t value, std::span<const std::int32_t> thresholds,
                      bool upwards) override;
    bool inTutorial() const override;
    bool TutorialFlagSet(std::string_view flag) const override;
    void SendTutorialEvent(std::string_view event) override;
    void TrackShotFired() override;
    Pawn* targetedZombie() const override;
    bool SetupGadget(int uiSlotIndex) override;
};

// The pawns' presentation with the HUD's world health bars: templates and hit effects come
// from the presentation installed before it, the bars live under the HUD and follow their
// pawns through the main camera.
class HudPawnPresentation final : public PawnPresentation
{
public:
    explicit HudPawnPresentation(PawnPresentation* level) : level_(level) {}
    const Engine::GameObject* HealthBarTemplate(HealthBarType type) const override;
    const Engine::GameObject* HitVfxTemplate() const override;
    Engine::Transform* HealthBarsRoot() const override;
    void BindHealthBar(Engine::GameObject& bar) override;
    void ShowHealthChange(Engine::GameObject& bar, const HealthChangeDescriptor& change) override;

private:
    PawnPresentation* level_;
};

namespace HudLinks
{
// Makes the links the sources of the HUD's sniper, zombies, prey and tentacles and of the
// sniper's and the tentacles' HUD, and
// puts the HUD's bars over the pawns' presentation installed before; safe to call more than once.
void Install();
}  // namespace HudLinks

}  // namespace FE
