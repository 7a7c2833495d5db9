#pragma once
// The stars the HUD shows beside the van's health, counted by the player's profile.

#include "hud/HudHooks.h"

class HudStarsLink final : public FE::HudStars
{
public:
    // 0 before the profile exists.
    int GetCurrentStarsForVanHp(bool completed) const override;

    // Makes the one link the HUD's source of its stars; safe to call more than once.
    static void Install();
};
