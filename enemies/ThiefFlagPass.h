#pragma once
// The once-per-frame pass that turns the difference between a zombie's applied and queued
// flags into animation parameters, sounds, looks and collider switches, then applies the
// queued set. The zombie runs it at the end of its per-frame step, after everything that
// frame has queued its changes; what it touches outside the animator goes through
// ThiefFlagEffects, which the zombie implements. Without an animator the pass still applies the
// flags and everything beyond the animation parameters.

#include <cstdint>

#include "enemies/ThiefState.h"

namespace Anim
{
class Animator;
}

// The kind of off-mesh link being crossed.
enum class OffMeshLinkCurvesType : std::uint8_t
{
    Auto = 0,
    Drop2m = 1,
    Scramble2m = 2,
    Vault1m = 3,
    Zipline = 4,
    JumpAcross = 5,
    SpringJump = 6,
    Jump2m = 7,
    ExitLevelDive = 8,
};

// What the pass changes on the zombie beyond its animator.
class ThiefFlagEffects
{
public:
    enum class Status : std::uint8_t
    {
        Frozen,
        Zapped,
        Burned,
    };
    enum class Statistic : std::uint8_t
    {
        Freeze,
        Electric,
        Fire,
        Boogie,
    };

    virtual ~ThiefFlagEffects() = default;
    virtual void StartTauntSound() = 0;
    virtual void ReleaseInjuredFx() = 0;
    virtual void StartZipLineSound() = 0;
    virtual void StopZipLineSound() = 0;
    // The animation speed for the new flags.
    virtual void SetAnimationSpeed(const ThiefState& newState) = 0;
    virtual void ShowStatus(Status status) = 0;
    virtual void SetFrozenShader() = 0;
    virtual void ResetShader() = 0;
    virtual void ReportStatistic(Statistic statistic) = 0;
    virtual void DropCarriedItem() = 0;
    virtual void RemoveFireDropping() = 0;
    virtual void ResumeTravel() = 0;
    virtual void SetMaskRendererShown(bool shown) = 0;
    virtual void SetHeadColliderEnabled(bool enabled) = 0;
    virtual void SetCollidersEnabled(bool enabled) = 0;
};

class ThiefFlagPass
{
public:
    // `control` holds the link type in its low 4 bits and the force mark in bit 7.
    static void Apply(ThiefState& state, OffMeshLinkCurvesType& linkType, ThiefFlags queued,
                      ThiefPrepState queuedPrep, int control, Anim::Animator* animator,
                      ThiefFlagEffects& effects);

    // The pass as the zombie runs it once per frame: forced after a flush or a link change,
    // else only when the flags changed. Returns whether a pass ran.
    static bool ApplyFlags(ThiefState& state, OffMeshLinkCurvesType& linkType,
                           OffMeshLinkCurvesType newLinkType, Anim::Animator* animator,
                           ThiefFlagEffects& effects);
};
