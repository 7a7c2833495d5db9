#pragma once
// What the HUD reads and changes of the player's profile: the stars beside the van's or the
// prey's health, and the control settings and looks of the pause panel.

#include "hud/HudHooks.h"

class HudStarsLink final : public FE::HudStars
{
public:
    // 0 before the profile exists.
    int GetCurrentStarsForVanHp(bool completed) const override;
    int GetCurrentStarsForScavengerHp(bool completed) const override;

    // Makes the links the HUD's sources of its stars and of the profile's settings; safe to
    // call more than once.
    static void Install();
};

// The profile's control settings for the pause panel; before the profile exists, the neutral
// sensitivity and no rifle model.
class HudProfileLink final : public FE::HudProfile
{
public:
    float lookSensitivity() const override;
    float tapSensitivity() const override;
    void SetLookSensitivity(float value) override;
    void SetTapSensitivity(float value) override;
    bool show3DRifle() const override;
};
