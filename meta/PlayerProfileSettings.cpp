// The player's sound, music and vibration settings, kept in the device section of the user
// dataset so they follow the player to the server.
#include "effects/AudioController.h"
#include "meta/PlayerProfile.h"
#include "services/DataSection.h"
#include "services/Dataset.h"

namespace
{
constexpr float kMusicFadeSeconds = 0.2f;

Kv4::DataSection* DeviceSection(const PlayerProfile& profile)
{
    Kv4::Dataset* user = profile.userData();
    return user != nullptr && !profile._deviceSectionName.empty()
               ? user->GetSection(profile._deviceSectionName)
               : nullptr;
}

bool VolumeOn(const PlayerProfile& profile, std::string_view key)
{
    float volume = 0;
    if (const Kv4::DataSection* section = DeviceSection(profile))
    {
        section->Get(key, volume, 0.0f);
    }
    return volume > 0;
}

// Coroutine parameters by value: the routine outlives the call.
Engine::Routine FadeVolume(Engine::Handle<PlayerProfile> profile, bool music, float target,
                           float seconds)
{
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        music ? audio->SetMusicFade(target, seconds) : audio->SetSfxFade(target, seconds);
    }
    if (seconds > 0)
    {
        co_await Engine::WaitForSeconds{seconds};
    }
    if (PlayerProfile* p = profile.get())
    {
        (music ? p->musicVolume : p->sfxVolume) = target;
    }
}
}  // namespace

void PlayerProfile::SetDevicePreference(std::string_view item, bool flag)
{
    if (Kv4::DataSection* section = DeviceSection(*this))
    {
        section->Set(item, static_cast<std::int64_t>(flag ? 1 : 0));
    }
}

void PlayerProfile::SetDevicePreference(std::string_view item, float value)
{
    if (Kv4::DataSection* section = DeviceSection(*this))
    {
        section->Set(item, static_cast<double>(value));
    }
}

void PlayerProfile::SetVibrationEnabled(bool enabled)
{
    vibrationEnabled = enabled;
    SetDevicePreference("disableVibration", !enabled);
}

Engine::RoutineHandle PlayerProfile::SetMusicEnabled(bool enabled)
{
    const float v = enabled ? 1.0f : 0.0f;
    SetDevicePreference("musicVolume", v);
    return StartRoutine(FadeVolume(Engine::Handle<PlayerProfile>(this), true, v, kMusicFadeSeconds));
}

Engine::RoutineHandle PlayerProfile::SetSfxEnabled(bool enabled)
{
    const float v = enabled ? 1.0f : 0.0f;
    SetDevicePreference("sfxVolume", v);
    return StartRoutine(FadeVolume(Engine::Handle<PlayerProfile>(this), false, v, 0));
}

bool PlayerProfile::GetMusicEnabled() const
{
    return VolumeOn(*this, "musicVolume");
}

bool PlayerProfile::GetSoundEnabled() const
{
    return VolumeOn(*this, "sfxVolume");
}
