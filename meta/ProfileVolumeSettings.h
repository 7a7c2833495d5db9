#pragma once
// The player's volumes as the audio manager reads them: the profile's own once it is
// initialised; until then the manager holds effects silent and plays music at the levels the
// device last stored.

#include "effects/AudioSettings.h"

class ProfileVolumeSettings final : public AudioVolumeSettings
{
public:
    bool IsInitialised() const override;
    float sfxVolume() const override;
    float musicVolume() const override;
    float masterVolume() const override;

    // Makes the one link the audio manager's volume settings; safe to call more than once.
    static void Install();
};
