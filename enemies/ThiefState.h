/*
 * Stores flags and a prep state as an applied and a queued pair. Set, SetTaunt and SetPrepState
 * write the queued pair, the queries read the applied one, and Changed reports whether the two
 * differ. ForceFlags writes both pairs at once, while the ForceExit methods clear one applied flag
 * and leave the queue alone. Code that sets a flag and asks for it straight away therefore gets
 * the old answer.
 */
#pragma once
// An enemy's momentary condition as one 64-bit flag set, held twice: the applied flags that
// every query reads and the queued flags that every change writes. The zombie turns the
// difference into animation parameters, sounds and looks once per frame and then makes the
// queued set the applied one, so a query in the same frame still sees the previous state.

#include <cstdint>

// One bit for each single flag, so that they combine with |. Bits 16 to 18, 30 and 31 are not
// assigned; a new flag needs a bit that no other uses.
enum class ThiefFlags : std::uint64_t
{
    None = 0,
    EatingBrain = 1ull << 0,
    Zapped = 1ull << 1,
    TauntLft = 1ull << 2,
    AttackVan = 1ull << 3,
    TauntRgt = 1ull << 4,
    Exhausted = 1ull << 5,
    HideLowerBody = 1ull << 6,
    HideUpperBody = 1ull << 7,
    HideAttachments = 1ull << 8,
    Work = 1ull << 9,
    KeepColliders = 1ull << 10,
    HideHeadOnly = 1ull << 11,
    Frozen = 1ull << 12,
    Poisoned = 1ull << 13,
    Burned = 1ull << 14,
    Caltrops = 1ull << 15,
    AttackScavenger = 1ull << 19,
    Boogie = 1ull << 20,
    TrapImmune = 1ull << 21,
    Vampire = 1ull << 22,
    TeleportLandLeft = 1ull << 23,
    Injured = 1ull << 24,
    Bombed = 1ull << 25,
    TauntNoCover = 1ull << 26,
    AttackBarricade = 1ull << 27,
    TeleportLandRight = 1ull << 28,
    TeleportPreparing = 1ull << 29,
    // From here on the bits lie beyond a 32-bit integer, so the flags must not be narrowed to one.
    Teleport = 1ull << 32,
    CarrySafe = 1ull << 33,
    RunAtVan = 1ull << 34,
    // The two combinations hold two bits each: MaskAll asks for both of them, MaskAny for either.
    HideWholeBody = HideLowerBody | HideUpperBody,
    TauntToSprint = TauntLft | TauntRgt,
};

// A scoped enum has no bit operators of its own, so these three go through the 64-bit integer.
constexpr ThiefFlags operator|(ThiefFlags a, ThiefFlags b)
{
    return static_cast<ThiefFlags>(static_cast<std::uint64_t>(a) | static_cast<std::uint64_t>(b));
}
constexpr ThiefFlags operator&(ThiefFlags a, ThiefFlags b)
{
    return static_cast<ThiefFlags>(static_cast<std::uint64_t>(a) & static_cast<std::uint64_t>(b));
}
// The result also has the unassigned bits set; it is meant as a mask for &, as in Set.
constexpr ThiefFlags operator~(ThiefFlags a)
{
    return static_cast<ThiefFlags>(~static_cast<std::uint64_t>(a));
}

// The values count upwards and are not separate bits, so a zombie prepares one thing at a time and
// a state is compared with ==, as in PrepThrow.
enum class ThiefPrepState : std::int32_t
{
    None = 0,
    PrepButton = 1,
    PrepDisguise = 2,
    PrepThrowLeft = 3,
    PrepThrowRight = 4,
    PrepPotionAdrenaline = 5,
    PrepPotionAntidote = 6,
    PrepPotionBoost = 7,
    PrepPotionHealth = 8,
    PrepPotionHealthBoost = 9,
    PrepPotionMiniMe = 10,
    PrepPotionVampire = 11,
    PrepPotionDodge = 12,
    PrepFlareGun = 13,
    PrepCarrySafe = 14,
};

class ThiefState
{
public:
    ThiefState() = default;
    // Applied and queued start out equal, so a new state reports no change.
    ThiefState(ThiefFlags initialFlags, ThiefPrepState initialPrepFlags)
        : flags(initialFlags),
          newFlags(initialFlags),
          prepState(initialPrepFlags),
          newPrepState(initialPrepFlags)
    {
    }

    // True adds the bits to the queued flags, false removes them, and the others stay. With Frozen
    // and Burned queued (0x5000), Set(Burned, false) leaves Frozen (0x1000). `flag` may be a
    // combination.
    void Set(ThiefFlags flag, bool flagValue)
    {
        newFlags = flagValue ? (newFlags | flag) : (newFlags & ~flag);
    }
    void SetTaunt(bool taunt);

    ThiefPrepState PrepState() const { return prepState; }
    // Replaces the queued prep state outright, where Set merges bits.
    void SetPrepState(ThiefPrepState state) { newPrepState = state; }

    bool MaskAny(ThiefFlags mask) const { return (flags & mask) != ThiefFlags::None; }
    // With only TauntLft (4) applied and a mask of TauntLft | TauntRgt (20), 4 & 20 is 4: MaskAny
    // is true, but MaskAll is false because 4 is not 20. For an empty mask MaskAny is false and
    // MaskAll true.
    bool MaskAll(ThiefFlags mask) const { return (flags & mask) == mask; }
    bool MaskNone(ThiefFlags mask) const { return !MaskAny(mask); }
    ThiefFlags GetMaskedValue(ThiefFlags mask) const { return flags & mask; }
    bool MaskAny(ThiefPrepState mask) const
    {
        return (static_cast<std::int32_t>(prepState) & static_cast<std::int32_t>(mask)) != 0;
    }
    // Compares applied flags on both sides; queued changes do not count.
    bool Differs(const ThiefState& other, ThiefFlags mask) const
    {
        return (flags & mask) != (other.flags & mask);
    }

    bool EatingBrain() const { return MaskAny(ThiefFlags::EatingBrain); }
    bool Zapped() const { return MaskAny(ThiefFlags::Zapped); }
    bool TauntLft() const { return MaskAny(ThiefFlags::TauntLft); }
    bool TauntRgt() const { return MaskAny(ThiefFlags::TauntRgt); }
    bool Exhausted() const { return MaskAny(ThiefFlags::Exhausted); }
    bool HideLowerBody() const { return MaskAny(ThiefFlags::HideLowerBody); }
    bool HideUpperBody() const { return MaskAny(ThiefFlags::HideUpperBody); }
    bool HideAttachments() const { return MaskAny(ThiefFlags::HideAttachments); }
    bool KeepColliders() const { return MaskAny(ThiefFlags::KeepColliders); }
    bool HideHeadOnly() const { return MaskAny(ThiefFlags::HideHeadOnly); }
    bool Frozen() const { return MaskAny(ThiefFlags::Frozen); }
    bool Poisoned() const { return MaskAny(ThiefFlags::Poisoned); }
    bool Burned() const { return MaskAny(ThiefFlags::Burned); }
    bool Caltrops() const { return MaskAny(ThiefFlags::Caltrops); }
    bool Boogie() const { return MaskAny(ThiefFlags::Boogie); }
    bool TrapImmune() const { return MaskAny(ThiefFlags::TrapImmune); }
    bool Injured() const { return MaskAny(ThiefFlags::Injured); }
    bool Bombed() const { return MaskAny(ThiefFlags::Bombed); }
    bool TauntNoCover() const { return MaskAny(ThiefFlags::TauntNoCover); }
    bool TeleportLeft() const { return MaskAny(ThiefFlags::TeleportLandLeft); }
    bool TeleportRight() const { return MaskAny(ThiefFlags::TeleportLandRight); }
    bool PreparingTeleport() const { return MaskAny(ThiefFlags::TeleportPreparing); }
    bool Teleporting() const { return MaskAny(ThiefFlags::Teleport); }
    bool RunAtVan() const { return MaskAny(ThiefFlags::RunAtVan); }
    bool HideWholeBody() const { return MaskAll(ThiefFlags::HideWholeBody); }
    // One side is enough here, while TauntToSprint needs both. Once SetTaunt(true) is applied to a
    // state without taunts, this is true and TauntToSprint false.
    bool TauntInCover() const { return MaskAny(ThiefFlags::TauntToSprint); }
    bool TauntToSprint() const { return MaskAll(ThiefFlags::TauntToSprint); }
    bool LandingTeleport() const
    {
        return MaskAny(ThiefFlags::TeleportLandLeft | ThiefFlags::TeleportLandRight);
    }
    bool PrepAnyGadget() const { return prepState != ThiefPrepState::None; }
    bool PrepThrow() const
    {
        return prepState == ThiefPrepState::PrepThrowLeft ||
               prepState == ThiefPrepState::PrepThrowRight;
    }

    ThiefFlags Flags() const { return flags; }
    ThiefFlags NewFlags() const { return newFlags; }
    ThiefPrepState NewPrepFlags() const { return newPrepState; }
    // Does not look at `flushFlags`, so a caller that honours a flush has to test that as well.
    bool Changed() const { return flags != newFlags || prepState != newPrepState; }

    // Acts on the applied flags at once. If Frozen is still queued, Changed() turns true and the
    // flag counts as newly set again.
    void ForceExitFreeze() { flags = flags & ~ThiefFlags::Frozen; }
    void ForceExitZap() { flags = flags & ~ThiefFlags::Zapped; }
    void ForceExitBurn() { flags = flags & ~ThiefFlags::Burned; }
    // Writes both pairs, so queries answer with the new values immediately and no difference is
    // left over.
    void ForceFlags(ThiefFlags forcedFlags, ThiefPrepState forcedPrepFlags)
    {
        flags = newFlags = forcedFlags;
        prepState = newPrepState = forcedPrepFlags;
    }
    // Empties the queue only. Queries go on answering from the applied flags, and whatever is
    // still applied now shows up as a difference to be removed.
    void ClearQueuedFlags()
    {
        newFlags = ThiefFlags::None;
        newPrepState = ThiefPrepState::None;
    }

    // The next pass re-applies every forced item even where nothing changed.
    bool flushFlags = false;

private:
    ThiefFlags flags = ThiefFlags::None;
    ThiefFlags newFlags = ThiefFlags::None;
    ThiefPrepState prepState = ThiefPrepState::None;
    ThiefPrepState newPrepState = ThiefPrepState::None;
};
