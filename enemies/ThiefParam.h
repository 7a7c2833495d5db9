/*
 * Gathers the hashed ids with which code addresses animator parameters, states and tags, so that
 * callers pass an integer and no string has to be hashed while the game runs. The quoted string
 * decides the id, not the constant's name, and it must match the animator controller letter for
 * letter.
 */
#pragma once
// The zombie's animation parameter, state and tag names as the animation system's ids.

#include <cstdint>

#include "platform/anim/AnimatorController.h"

// Holds constants only and needs no instance. A misspelt string still compiles and merely yields
// an id that matches nothing.
class ThiefParam
{
public:
    static constexpr std::int32_t kBoogie = Anim::StringToHash("Boogie");
    static constexpr std::int32_t kZapped = Anim::StringToHash("Zapped");
    static constexpr std::int32_t kDeathID = Anim::StringToHash("Death");
    static constexpr std::int32_t kDeathChoiceID = Anim::StringToHash("DeathChoice");
    static constexpr std::int32_t kFaceDown = Anim::StringToHash("FaceDown");
    static constexpr std::int32_t kFaceUp = Anim::StringToHash("FaceUp");
    static constexpr std::int32_t kHitID = Anim::StringToHash("Hit");
    static constexpr std::int32_t kInjured = Anim::StringToHash("Injured");
    static constexpr std::int32_t kLinkTypeID = Anim::StringToHash("LinkType");
    static constexpr std::int32_t kSpeedID = Anim::StringToHash("Speed");
    static constexpr std::int32_t kStartLinkID = Anim::StringToHash("StartLink");
    static constexpr std::int32_t kTauntID = Anim::StringToHash("Taunt");
    static constexpr std::int32_t kAttackID = Anim::StringToHash("Attack");
    // Here and in the next line constant and string differ: the animator's names are "HitType" and
    // "MaxHitType".
    static constexpr std::int32_t kHitReact = Anim::StringToHash("HitType");
    static constexpr std::int32_t kMaxHitReacts = Anim::StringToHash("MaxHitType");
    static constexpr std::int32_t kCarrying = Anim::StringToHash("Carrying");
    static constexpr std::int32_t kCarryType = Anim::StringToHash("CarryType");
    static constexpr std::int32_t kGetReady = Anim::StringToHash("GetReady");
    static constexpr std::int32_t kInitialWalk = Anim::StringToHash("InitialWalk");
    static constexpr std::int32_t kBarricadeSmash = Anim::StringToHash("BarricadeSmash");
    static constexpr std::int32_t kThrow = Anim::StringToHash("Throw");
    // The animator's name is "Eating", not "Eat".
    static constexpr std::int32_t kEat = Anim::StringToHash("Eating");
    static constexpr std::int32_t kWaitTag = Anim::StringToHash("Wait");
    // A dotted path instead of a plain name, so it matches only where the animator's full path
    // hash is compared.
    static constexpr std::int32_t kInitialIdle = Anim::StringToHash("Locomotion.Initial_Idle");
};
