/*
 * Numbers the effects without gaps from 0 to 22 and pairs each number with its name, in the form
 * MatchEnumText takes.
 */
#pragma once
// The status effects a pawn can show; the unused members keep the numbering.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

enum class EffectType : std::int32_t
{
    Unused0 = 0,
    Unused1 = 1,
    Unused2 = 2,
    Unused3 = 3,
    Frozen = 4,
    MiniMeShrink = 5,
    MiniMeGrow = 6,
    BigHeadInflate = 7,
    BigHeadDeflate = 8,
    Zapped = 9,
    Burned = 10,
    // The digit in an Unused name is not its value: Unused6 is 11 and Unused9 is 16.
    Unused6 = 11,
    Unused7 = 12,
    Unused8 = 13,
    SpeedBoost = 14,
    // Not zero, so a zero-initialised EffectType is Unused0 and has to be set to NoEffect
    // explicitly.
    NoEffect = 15,
    Unused9 = 16,
    Unused10 = 17,
    Unused11 = 18,
    Unused12 = 19,
    Unused13 = 20,
    Unused14 = 21,
    FlareGun = 22,
};

// A new member needs a row here and a larger size. With the size raised but no row added, the
// spare entry would be an empty name with value 0.
inline constexpr std::array<std::pair<std::string_view, EffectType>, 23> kEffectTypeNames{{
    {"Unused0", EffectType::Unused0},
    {"Unused1", EffectType::Unused1},
    {"Unused2", EffectType::Unused2},
    {"Unused3", EffectType::Unused3},
    {"Frozen", EffectType::Frozen},
    {"MiniMeShrink", EffectType::MiniMeShrink},
    {"MiniMeGrow", EffectType::MiniMeGrow},
    {"BigHeadInflate", EffectType::BigHeadInflate},
    {"BigHeadDeflate", EffectType::BigHeadDeflate},
    {"Zapped", EffectType::Zapped},
    {"Burned", EffectType::Burned},
    {"Unused6", EffectType::Unused6},
    {"Unused7", EffectType::Unused7},
    {"Unused8", EffectType::Unused8},
    {"SpeedBoost", EffectType::SpeedBoost},
    {"NoEffect", EffectType::NoEffect},
    {"Unused9", EffectType::Unused9},
    {"Unused10", EffectType::Unused10},
    {"Unused11", EffectType::Unused11},
    {"Unused12", EffectType::Unused12},
    {"Unused13", EffectType::Unused13},
    {"Unused14", EffectType::Unused14},
    {"FlareGun", EffectType::FlareGun},
}};
