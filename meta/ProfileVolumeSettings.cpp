/*
 * Lets the audio controller read volumes straight from the player profile on each call, with no
 * copy kept here. Install() registers one static object, which therefore outlives the calls made
 * during play.
 */
#include "meta/ProfileVolumeSettings.h"

#include "effects/AudioController.h"
#include "meta/PlayerProfile.h"

bool ProfileVolumeSettings::IsInitialised() const
{
    // An instance can exist before its data is ready, so both tests are needed.
    return PlayerProfile::instance() != nullptr && PlayerProfile::initialized;
}

float ProfileVolumeSettings::sfxVolume() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->sfxVolume : 0.0f;
}

float ProfileVolumeSettings::musicVolume() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->musicVolume : 0.0f;
}

float ProfileVolumeSettings::masterVolume() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    return profile != nullptr ? profile->masterVolume : 0.0f;
}

void ProfileVolumeSettings::Install()
{
    static ProfileVolumeSettings link;
    AudioController::SetVolumeSettings(&link);
}
