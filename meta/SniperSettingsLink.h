#pragma once
// The sniper's control settings as the player's profile keeps them: tap and look
// sensitivity, vibration and the no-recoil developer switch.

#include "game/SniperServices.h"

class SniperSettingsLink final : public SniperSettings
{
public:
    float tapSensitivity() const override;
    float lookSensitivity() const override;
    bool vibrationEnabled() const override;
    bool bypassRecoil() const override;

    // Makes the one link the sniper's source of its settings; safe to call more than once.
    static void Install();
};
