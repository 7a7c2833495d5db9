#pragma once
// What the sniper asks of the parts of the game built above it: the player's control settings
// (profile), the HUD's reticle, meter and callouts, the tutorial and the mission tracker; and,
// apart, the playing of its voice, reload and zoom sounds (the audio manager). Each part
// installs its side; while none is installed the settings read as their stored defaults and
// the calls do nothing.

#include <cstdint>
#include <span>
#include <string_view>

#include <glm/glm.hpp>

namespace Audio
{
class Clip;
}
class Pawn;

// The player's control settings, as the profile keeps them.
class SniperSettings
{
public:
    virtual ~SniperSettings() = default;

    // Each 0..1, with 0.5 the neutral middle.
    virtual float tapSensitivity() const = 0;
    virtual float lookSensitivity() const = 0;
    virtual bool vibrationEnabled() const = 0;
    // A developer switch: shots kick the view by nothing.
    virtual bool bypassRecoil() const = 0;

    static SniperSettings* Source() { return source_; }
    // A later call replaces the source; null removes it.
    static void SetSource(SniperSettings* source) { source_ = source; }

    // The stored defaults without a profile.
    static float TapSensitivity() { return source_ ? source_->tapSensitivity() : 0.5f; }
    static float LookSensitivity() { return source_ ? source_->lookSensitivity() : 0.5f; }
    static bool VibrationEnabled() { return source_ ? source_->vibrationEnabled() : false; }
    static bool BypassRecoil() { return source_ ? source_->bypassRecoil() : false; }

private:
    static inline SniperSettings* source_ = nullptr;
};

// The HUD, the tutorial and the mission tracker.
class SniperServices
{
public:
    // The HUD's callouts the sniper checks after a shot.
    enum class Callout : std::uint8_t
    {
        ConsecutiveHeadshots = 0,
        ExplosiveBarrelKilledSingleExplosion = 1,
        ZombiesKilledSingleTurret = 4,
    };

    virtual ~SniperServices() = default;

    // The reticle centre in viewport coordinates (0..1 each).
    virtual glm::vec2 reticleCenter() const = 0;
    virtual void SetAutoAimMeter(float fraction) = 0;
    // The HUD's reactions to afflictions and gadgets: a shake, the retro looks (the 8-bit one
    // or the 16-bit one; `on` false turns both off) and the thermal view request.
    virtual void Shake(float strength, float seconds) = 0;
    virtual void ShowRetroLook(bool eightBit, bool on) = 0;
    virtual void ShowThermal(bool on) = 0;
    // `upwards` searches the thresholds from the lowest, else from the highest.
    virtual void CheckCallout(Callout callout, std::int32_t value,
                              std::span<const std::int32_t> thresholds, bool upwards) = 0;

    virtual bool inTutorial() const = 0;
    // Whether the running tutorial's screen carries `flag`.
    virtual bool TutorialFlagSet(std::string_view flag) const = 0;
    virtual void SendTutorialEvent(std::string_view event) = 0;

    virtual void TrackShotFired() = 0;

    // The zombie the HUD's reticle has targeted for a rocket, or null.
    virtual Pawn* targetedZombie() const { return nullptr; }

    // Binds the HUD's gadget button of that index to the wheel slot of the same index; false
    // for an empty slot. Without gadget buttons nothing is bound.
    virtual bool SetupGadget(int uiSlotIndex)
    {
        (void)uiSlotIndex;
        return false;
    }

    static SniperServices* Source() { return source_; }
    // A later call replaces the source; null removes it.
    static void SetSource(SniperServices* source) { source_ = source; }

    // The calls the sniper makes, each safe without a source.
    static glm::vec2 ReticleCenter()
    {
        return source_ ? source_->reticleCenter() : glm::vec2(0.5f);
    }
    static bool InTutorial() { return source_ && source_->inTutorial(); }
    static bool TutorialFlag(std::string_view flag)
    {
        return source_ && source_->TutorialFlagSet(flag);
    }
    static void TutorialEvent(std::string_view event)
    {
        if (source_)
        {
            source_->SendTutorialEvent(event);
        }
    }

private:
    static inline SniperServices* source_ = nullptr;
};

// The sniper's sounds on the audio manager's dub bus.
class SniperAudio
{
public:
    virtual ~SniperAudio() = default;

    // Answers the cookie of the playing sound, -1 when nothing plays.
    virtual int PlayDub(const Audio::Clip& clip, int priority) = 0;
    // Cookies that no longer play are ignored.
    virtual void Stop(int cookie) = 0;
    // At the origin, not looping, within 100 units.
    virtual void PlayZoomClip(const Audio::Clip& clip, float volume, float pitch, int priority) = 0;

    static SniperAudio* Source() { return source_; }
    // A later call replaces the source; null removes it.
    static void SetSource(SniperAudio* source) { source_ = source; }

    // The named clip of the clip table on the dub bus; -1 for an empty name, an unknown clip
    // (logged) or no audio side.
    static int Dub(std::string_view clipName, int priority);
    static void StopSound(int cookie)
    {
        if (source_ != nullptr && cookie >= 0)
        {
            source_->Stop(cookie);
        }
    }

private:
    static inline SniperAudio* source_ = nullptr;
};
