#pragma once
// The kinds of damage an actor can take; the gaps in the numbering are kinds no longer used.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

enum class DamageType : std::int32_t
{
    None = 0,
    Bullet = 1,
    Collision = 3,
    Explosion = 4,
    PoisonDOT = 5,
    FireDOT = 6,
    DOT = 7,
    Dumdum = 9,
    Vampire = 10,
    TurretBullet = 11,
    VanReflectDamage = 12,
};

inline constexpr std::array<std::pair<std::string_view, DamageType>, 11> kDamageTypeNames{{
    {"None", DamageType::None},
    {"Bullet", DamageType::Bullet},
    {"Collision", DamageType::Collision},
    {"Explosion", DamageType::Explosion},
    {"PoisonDOT", DamageType::PoisonDOT},
    {"FireDOT", DamageType::FireDOT},
    {"DOT", DamageType::DOT},
    {"Dumdum", DamageType::Dumdum},
    {"Vampire", DamageType::Vampire},
    {"TurretBullet", DamageType::TurretBullet},
    {"VanReflectDamage", DamageType::VanReflectDamage},
}};
