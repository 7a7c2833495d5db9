#pragma once
// What the boot and the level loading ask of the subsystems above this one: the audio
// manager's fades, the player's sound settings, the level loading bar and the analytics
// reporter. Each subsystem connects its side; while one is missing its calls do nothing and
// the sound settings read as on (their stored defaults).

#include <string_view>

namespace GameFlow
{
class LevelAudio
{
public:
    virtual ~LevelAudio() = default;
    // Fade targets from 0 to 1 reached over `seconds`.
    virtual void SetSfxFade(float target, float seconds) = 0;
    virtual void SetMusicFade(float target, float seconds) = 0;
};

class SoundSettings
{
public:
    virtual ~SoundSettings() = default;
    virtual bool GetSoundEnabled() const = 0;
    virtual bool GetMusicEnabled() const = 0;
};

class LevelLoadingBar
{
public:
    virtual ~LevelLoadingBar() = default;
    // Hides the loading bar shown while a level loads.
    virtual void HideLevelLoading() = 0;
};

class FlowAnalytics
{
public:
    virtual ~FlowAnalytics() = default;
    virtual void ReportLevelLoaded(std::string_view level, float seconds) = 0;
    virtual void ReportDownloadStart() = 0;
    // `step` is 20, 40, 60, 80 or 100.
    virtual void ReportDownloadProgress(int step) = 0;
    virtual void ReportDownloadComplete() = 0;
};

// The connected sides; not owned.
struct Services
{
    static inline LevelAudio* audio = nullptr;
    static inline SoundSettings* sound = nullptr;
    static inline LevelLoadingBar* loadingBar = nullptr;
    static inline FlowAnalytics* analytics = nullptr;

    static void SetSfxFade(float target, float seconds)
    {
        if (audio != nullptr)
        {
            audio->SetSfxFade(target, seconds);
        }
    }
    static void SetMusicFade(float target, float seconds)
    {
        if (audio != nullptr)
        {
            audio->SetMusicFade(target, seconds);
        }
    }
    static bool SoundEnabled() { return sound == nullptr || sound->GetSoundEnabled(); }
    static bool MusicEnabled() { return sound == nullptr || sound->GetMusicEnabled(); }
};

}  // namespace GameFlow
