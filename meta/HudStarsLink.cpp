/*
 * Passes the HUD's questions about stars, sensitivities and the rifle model on to the player
 * profile. The profile is looked up again on each call, so one that appears after Install is still
 * found. A setter clamps its value, stores it in the profile and then hands it on as a device
 * preference; without a profile it does nothing.
 */
#include "meta/HudStarsLink.h"

#include <algorithm>
#include <cmath>

#include "meta/PlayerProfile.h"

namespace
{
float Clamp01(float v)
{
    // std::clamp would let NaN through, since both of its comparisons are false, so non-finite
    // values are caught first: 1.7 gives 1, infinity gives 0.5.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.5f;
}
}  // namespace

int HudStarsLink::GetCurrentStarsForVanHp(bool completed) const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->GetCurrentStarsForVanHp(completed) : 0;
}

int HudStarsLink::GetCurrentStarsForScavengerHp(bool completed) const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->GetCurrentStarsForScavengerHp(completed) : 0;
}

void HudStarsLink::Install()
{
    // Function statics outlive this call, so the pointers handed to the HUD stay valid.
    static HudStarsLink link;
    static HudProfileLink profile;
    FE::HudStars::SetSource(&link);
    FE::HudProfile::SetSource(&profile);
}

float HudProfileLink::lookSensitivity() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->lookSensitivity : 0.5f;
}

float HudProfileLink::tapSensitivity() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->tapSensitivity : 0.5f;
}

void HudProfileLink::SetLookSensitivity(float value)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->lookSensitivity = Clamp01(value);
        profile->SetDevicePreference("lookSensitivity", profile->lookSensitivity);
    }
}

void HudProfileLink::SetTapSensitivity(float value)
{
    if (PlayerProfile* profile = PlayerProfile::instance())
    {
        profile->tapSensitivity = Clamp01(value);
        profile->SetDevicePreference("tapSensitivity", profile->tapSensitivity);
    }
}

bool HudProfileLink::show3DRifle() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr && profile->show3DRifle;
}
