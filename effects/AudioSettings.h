#pragma once
// The player's volume settings as the audio manager reads them. The player profile provides
// them once it is initialised; until then the device-local preferences it mirrors serve.

#include <string_view>

class AudioVolumeSettings
{
public:
    virtual ~AudioVolumeSettings() = default;
    // False until the settings are known; the manager then plays at the requested volume and
    // silences playing sounds at its next pass.
    virtual bool IsInitialised() const = 0;
    // Each 0 to 1.
    virtual float sfxVolume() const = 0;
    virtual float musicVolume() const = 0;
    virtual float masterVolume() const = 0;
};

// The device-local preferences "sfxVolume", "musicVolume" and "masterVolume" (default 1). A
// stored value outside 0..1 is clamped into it; one that is not a number reads as 1.
class PreferenceVolumeSettings final : public AudioVolumeSettings
{
public:
    static constexpr std::string_view kSfxKey = "sfxVolume";
    static constexpr std::string_view kMusicKey = "musicVolume";
    static constexpr std::string_view kMasterKey = "masterVolume";

    bool IsInitialised() const override { return true; }
    float sfxVolume() const override;
    float musicVolume() const override;
    float masterVolume() const override;
};
