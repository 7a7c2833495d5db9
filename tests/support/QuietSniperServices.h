#pragma once
// The sniper's HUD side with nothing behind it: a test derives from it and overrides only what
// it watches.

#include <cstdint>
#include <span>
#include <string_view>

#include "game/SniperServices.h"

namespace TestSupport
{
class QuietSniperServices : public SniperServices
{
public:
    glm::vec2 reticleCenter() const override { return glm::vec2(0.5f); }
    void SetAutoAimMeter(float) override {}
    void Shake(float, float) override {}
    void ShowRetroLook(bool, bool) override {}
    void ShowThermal(bool) override {}
    void CheckCallout(Callout, std::int32_t, std::span<const std::int32_t>, bool) override {}
    bool inTutorial() const override { return false; }
    bool TutorialFlagSet(std::string_view) const override { return false; }
    void SendTutorialEvent(std::string_view) override {}
    void TrackShotFired() override {}
};
}  // namespace TestSupport
