/*
 * Answers the HUD's questions about the sniper from public fields or with constants, so a test
 * changes a field, calls the HUD again and checks what it shows. Commands are ignored except the
 * auto-zoom switch, whose values are appended to a list in call order.
 */
#pragma once
// The HUD's sniper with values the test sets; it records the auto-zoom switches.

#include <string>
#include <vector>

#include "hud/HudHooks.h"

namespace TestSupport
{
class RecordingSniper final : public FE::HudSniper
{
public:
    bool here = true;
    bool machineGun = false;
    // Each remaining time is read against the full time after it: 0.5 left of a reload of 2 is a
    // quarter.
    float reloadLeft = 0, reload = 2, shotLeft = 0, shot = 1;
    int clip = 8, rifleClip = 6, ammo = 8;
    bool rage = false;
    std::vector<bool> autoZoom;
    bool present() const override { return here; }
    bool IsMachineGunMode() const override { return machineGun; }
    float remainingReloadTime() const override { return reloadLeft; }
    float GetReloadTime() const override { return reload; }
    float GetRemainingShotTime() const override { return shotLeft; }
    float GetNextShotTime() const override { return shot; }
    int GetAmmoClip() const override { return clip; }
    int rifleAmmoClip() const override { return rifleClip; }
    int ammoCount() const override { return ammo; }
    bool isInRage() const override { return rage; }
    float GetAdjustedAccuracy() const override { return 0.5f; }
    void SetEnableAutoZoom(bool on) override { autoZoom.push_back(on); }
    void DoFire(bool) override {}
    // Derived from reloadLeft, so the flag and the remaining time cannot disagree.
    bool reloading() const override { return reloadLeft > 0; }
    std::string rifleIcon() const override { return {}; }
    int rifleReticle() const override { return 0; }
    GadgetWheel* gadgetWheel() const override { return nullptr; }
    bool CanUseGadgets() const override { return true; }
    void LoadGadget(int) override {}
    void UnloadGadget(int) override {}
    void ActivateGadget(int, GadgetActivationFlags) override {}
};
}  // namespace TestSupport
