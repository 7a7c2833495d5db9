// The sniper's shots and what follows them: ammunition, reload, recoil, rage, kills, callouts
// and voice chatter.

#include <algorithm>
#include <cmath>

#include "data/GameGlobals.h"
#include "game/GamePlayer.h"
#include "game/Rifle.h"
#include "game/RunModifiers.h"
#include "game/SniperPlayer.h"
#include "game/SniperServices.h"
#include "platform/engine/Random.h"
#include "services/DeviceHelper.h"

namespace
{
constexpr int kShotVibrationMs = 30;
constexpr float kZoomKick = 0.15f;
// Once this little of a reload is left, its loop stops and the finish sound plays.
constexpr float kReloadFinishLeft = 0.5f;
}  // namespace

// The flag lives in _sniperData, not in a member. A negative slot reads as not firing, and
// SetFiring then writes nothing.
bool SniperPlayer::firing() const
{
    return _slotFiring >= 0 && _sniperData.GetInt(_slotFiring) != 0;
}

void SniperPlayer::SetFiring(bool on)
{
    if (_slotFiring >= 0)
    {
        _sniperData.Update(_slotFiring, on ? 1 : 0);
    }
}

// Shots used are what is stored, so setting the shot count to 0 refills the clip. A clip of 5
// after 2 shots leaves 3.
int SniperPlayer::ammoCount() const
{
    return GetAmmoClip() - shotCount();
}

// The run's bonus is added to 1 before multiplying: 0.25 with a multiplier of 2 gives 2.5.
float SniperPlayer::damageScale() const
{
    const GameDataManager::ChapterData* run = RunModifiers::ChapterRun();
    return (1.0f + (run ? run->damageScale : 0.0f)) * damageMultiplier();
}

// Gate for shots asked for by the player. After the shot that empties the clip, firing() stays set
// until DoneReloading clears it, which blocks further shots; force skips both checks.
std::optional<ShootResult> SniperPlayer::DoFire(bool force)
{
    if (force || (!firing() && canFire()))
    {
        return Fire();
    }
    return std::nullopt;
}

// One shot with its statistics and callouts. It checks neither canFire nor firing, so callers must
// have done so, and they must also start the reload when needReload comes back set.
ShootResult SniperPlayer::Fire()
{
    if (currentChapter && currentChapter->allowCallouts)
    {
        // Started ahead of the shot, because the routine compares later kills with the count from
        // before it.
        StartRoutine(MeasureExplosiveDeaths());
    }
    ShootResult result = BeginFire();
    // Any shot that is not a headshot resets the streak. This has to precede
    // CheckHeadshotCallouts, which reads the new value.
    headshotStreakCount = result.headshot ? headshotStreakCount + 1 : 0;
    SniperServices::TutorialEvent("SNIPER_SHOOT");
    if (SniperServices* services = SniperServices::Source())
    {
        services->TrackShotFired();
    }
    if (gamePlayer)
    {
        ++gamePlayer->shotsFired;
    }
    CheckHeadshotCallouts();
    return result;
}

ShootResult SniperPlayer::BeginFire()
{
    // The ray is taken before ApplyRecoil, so the kick affects the next shot and not this one.
    ShootResult sr = Shoot(LookRay());
    // Noted once, as the gadget is unloaded further down. Gadget shots skip the effects, vibration
    // and recoil.
    const bool gadget = GadgetLoaded();
    if (!gadget)
    {
        PlayShotFx();
        if (sr.hitFX)
        {
            ShowImpactFX(sr);
            ShowShotTrail(sr);
        }
        if (SniperSettings::VibrationEnabled())
        {
            Kv4::DeviceHelper::Vibrate(kShotVibrationMs);
        }
        // The kick is a share of the current view, so it looks alike at any zoom: a view of 60
        // widens by 9, one of 15 by 2.25.
        _zoomRecoil += kZoomKick * _zoomCurrent;
        ApplyRecoil();
    }
    if (sr.ammoUsed > 0)
    {
        // With a clip of 5 and 4 shots used, one more makes 5 and calls for a reload. A shot that
        // used no ammunition never does, whatever Shoot reported.
        sr.needReload = UpdateShotCount(sr.ammoUsed) >= GetAmmoClip();
    }
    else
    {
        sr.needReload = false;
    }
    if (gadget)
    {
        UnloadGadget(LoadedGadgetIndex());
    }
    SetFiring(sr.needReload);
    return sr;
}

// The bare shot: no ammunition count, recoil, effects or statistics, unlike Fire.
ShootResult SniperPlayer::FireSingleShot()
{
    return Shoot(LookRay());
}

// Yaw is kicked to either side, pitch in one direction only. With a recoil of 2, yaw changes by -2
// to 2 and pitch by 0 to 4 times HALF_A_DEGREE, both then clamped to the aim limits.
void SniperPlayer::ApplyRecoil()
{
    const float r = SniperSettings::BypassRecoil() ? 0.0f : GetRecoil();
    _rotateX = ClampYaw(_rotateX + Engine::Random::Range(-r, r) * HALF_A_DEGREE);
    _rotateY = ClampPitch(_rotateY + Engine::Random::Range(0.0f, 2.0f * r) * HALF_A_DEGREE);
}

void SniperPlayer::StartReload(float timeMod)
{
    _reloadCoroutine = StartRoutine(Reload(timeMod));
}

// Drives the sounds and the end of a reload, while UpdateReload counts _reloadTimer down. The two
// must run side by side: this routine only watches the timer.
Engine::Routine SniperPlayer::Reload(float timeMod)
{
    const float t = GetReloadTime() * timeMod;
    _reloadTimer = _reloadPeriod = t;
    SetReloading(true);
    if (gamePlayer)
    {
        ++gamePlayer->reloads;
    }
    // Chosen once per reload, so the view slides steadily one way instead of shaking. A rifle
    // drift of 250 allows up to half of HALF_A_DEGREE per unit of time on each axis.
    const float q = (rifle() ? rifle()->reloadDrift() : 0.0f) / 500.0f * HALF_A_DEGREE;
    _reloadDrift = {Engine::Random::Range(-q, q), Engine::Random::Range(-q, q)};

    // Only a long enough reload has room for the loop sound; a shorter one goes straight to the
    // finish sound.
    if (t >= kReloadLoopFrom)
    {
        co_await Engine::WaitForSeconds{0.2f};
        _reloadAudioIndex = SniperAudio::Dub(reloadLoopFoley, RIFLE_SOUND_PRIORITY);
        co_await Engine::WaitForSeconds{0.8f};
        while (_reloadTimer > kReloadFinishLeft)
        {
            co_await Engine::NextFrame{};
        }
        SniperAudio::StopSound(_reloadAudioIndex);
        _reloadAudioIndex = -1;
        SniperAudio::Dub(reloadFinishFoley, RIFLE_SOUND_PRIORITY);
    }
    else
    {
        SniperAudio::Dub(reloadFinishFoley, RIFLE_SOUND_PRIORITY);
    }
    while (_reloadTimer > 0)
    {
        co_await Engine::NextFrame{};
    }
    DoneReloading();
    _reloadCoroutine = {};
}

void SniperPlayer::UpdateReload(float dt)
{
    if (!reloading())
    {
        return;
    }
    _reloadTimer -= dt;
    const float elapsed = _reloadPeriod - _reloadTimer;
    // Share of the widest view in use, for scaling the noise: 15 of 60 gives 0.25. It is 1 until
    // UpdateZoom has set _zoomMin.
    const float zoomShare = _zoomMin > 0 ? _zoomCurrent / _zoomMin : 1.0f;
    _reloadNoise =
        ReloadNoise(elapsed, _reloadTimer, rifle() ? rifle()->reloadDrift() : 0.0f, zoomShare);
    _rotateX = ClampYaw(_rotateX + _reloadDrift.x * dt);
    _rotateY = ClampPitch(_rotateY + _reloadDrift.y * dt);
}

// Common end of a finished and a stopped reload. Refilling the clip and clearing the firing flag
// together is what allows shooting again.
void SniperPlayer::DoneReloading()
{
    _reloadTimer = 0;
    SetShotCount(0);
    SetReloading(false);
    SetFiring(false);
    if (_reloadAudioIndex >= 0)
    {
        SniperAudio::StopSound(_reloadAudioIndex);
        _reloadAudioIndex = -1;
    }
}

void SniperPlayer::StopReload()
{
    // Finished at once: the next play starts with a full clip and no loop sound is left.
    if (_reloadCoroutine.running())
    {
        _reloadCoroutine.Stop();
        _reloadCoroutine = {};
        DoneReloading();
    }
}

void SniperPlayer::UpdateRage()
{
    if (!currentChapter || !currentChapter->allowRageMode)
    {
        return;
    }
    if (!isInRage())
    {
        TryBeginRage();
    }
    else
    {
        TryEndRage();
    }
}

// Reads the run's own headshot streak, which is separate from headshotStreakCount.
void SniperPlayer::TryBeginRage()
{
    const GameDataManager::ChapterData* run = RunModifiers::ChapterRun();
    if (run && run->rageHeadshotStreak >= Constants::GameGlobals::rageHeadshotsRequirement)
    {
        BeginRage();
    }
}

// Rage lasts for one clip: BeginRage fills it and the shot that empties it ends the mode.
void SniperPlayer::TryEndRage()
{
    if (ammoCount() <= 0)
    {
        EndRage();
    }
}

void SniperPlayer::BeginRage()
{
    if (isInRage() || !rifle())
    {
        return;
    }
    // Kept so that EndRage can restore a railgun mode that was on before rage.
    hadRailgunModeBeforeRage = rifle()->railgunMode();
    rifle()->SetRailgunMode(true);
    rifle()->SetRageMode(true);
    // The new reload refills the clip only when it ends. Without this, rage begun on an empty clip
    // would be ended by TryEndRage at the next step.
    SetShotCount(0);
    _isInRage = true;
    // A running reload would be left behind with its loop sound: finish it before rage's own.
    StopReload();
    StartReload(Constants::GameGlobals::rageReloadTimeMod);
    SniperServices::TutorialEvent("RAGE_MODE_TRIGGERED");
}

void SniperPlayer::EndRage()
{
    if (!isInRage())
    {
        return;
    }
    if (GameDataManager::ChapterData* run = RunModifiers::ChapterRun())
    {
        // Without this reset the old streak would start rage again at the next step.
        run->rageHeadshotStreak = 0;
    }
    if (rifle())
    {
        rifle()->SetRageMode(false);
        rifle()->SetRailgunMode(hadRailgunModeBeforeRage);
    }
    _isInRage = false;
}

void SniperPlayer::OnKill(Pawn* target, const HealthChangeDescriptor& hpDesc)
{
    lastKill = target;
    lastKillHpDesc = hpDesc;
    ++killStreakCount;
}

void SniperPlayer::CheckHeadshotCallouts()
{
    if (SniperServices* services = SniperServices::Source())
    {
        services->CheckCallout(SniperServices::Callout::ConsecutiveHeadshots, headshotStreakCount,
                               Constants::GameGlobals::calloutHeadshotsThresholds, true);
    }
}

// Counts the explosive kills made within half a second of a shot: 3 before and 5 after report 2.
// Both pointers are looked at again after the wait, as either may have gone by then.
Engine::Routine SniperPlayer::MeasureExplosiveDeaths()
{
    const int before = gamePlayer ? gamePlayer->explosiveKills : 0;
    co_await Engine::WaitForSeconds{0.5f};
    SniperServices* services = SniperServices::Source();
    if (services && gamePlayer)
    {
        services->CheckCallout(SniperServices::Callout::ExplosiveBarrelKilledSingleExplosion,
                               gamePlayer->explosiveKills - before,
                               Constants::GameGlobals::calloutExplosionBarrelThresholds, false);
    }
}

// All voice lines share one timer, so they do not talk over each other. A new line is let in
// during the last second of the hold: after a miss with hold 5, the next may play once a little
// over 4 seconds have passed.
void SniperPlayer::Chatter(const std::string& sound, float hold)
{
    if (_chatterTimer < 1.0f)
    {
        SniperAudio::Dub(sound, kVoicePriority);
        _chatterTimer = hold;
    }
}

void SniperPlayer::NearMissChatter()
{
    Chatter(missVoiceFoley, 5.0f);
}

void SniperPlayer::HeadShotChatter()
{
    Chatter(hitVoiceFoley, 3.0f);
}

Engine::Routine SniperPlayer::HeadShotChatterAfter(float delay)
{
    co_await Engine::WaitForSeconds{delay};
    HeadShotChatter();
}

void SniperPlayer::FailureChatter()
{
    Chatter(failVoiceFoley, 2.0f);
}
