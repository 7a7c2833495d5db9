/*
 * Asks the preferences anew on each call and bounds the answer.
 */
#include "effects/AudioSettings.h"

#include <algorithm>
#include <cmath>

#include "platform/prefs/Prefs.h"

namespace
{
float ReadVolume(std::string_view key)
{
    const float v = Prefs::GetFloat(key, 1.0f);
    // The finite test must come first, as std::clamp passes NaN through; infinities also give 1.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}
}  // namespace

float PreferenceVolumeSettings::sfxVolume() const
{
    return ReadVolume(kSfxKey);
}

float PreferenceVolumeSettings::musicVolume() const
{
    return ReadVolume(kMusicKey);
}

float PreferenceVolumeSettings::masterVolume() const
{
    return ReadVolume(kMasterKey);
}
