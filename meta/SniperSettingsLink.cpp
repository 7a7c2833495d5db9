/*
 * Gives the sniper controls their settings from the player profile, read anew on each call so that
 * a changed option applies at once. Without a profile both sensitivities are 0.5 and both switches
 * are off. Install() registers one static link as the source.
 */
#include "meta/SniperSettingsLink.h"

#include "meta/PlayerProfile.h"

// Before the profile exists the settings read as its stored defaults.
float SniperSettingsLink::tapSensitivity() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->tapSensitivity : 0.5f;
}

float SniperSettingsLink::lookSensitivity() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->lookSensitivity : 0.5f;
}

bool SniperSettingsLink::vibrationEnabled() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr && profile->vibrationEnabled;
}

bool SniperSettingsLink::bypassRecoil() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr && profile->bypassRecoil;
}

void SniperSettingsLink::Install()
{
    static SniperSettingsLink link;
    SniperSettings::SetSource(&link);
}
