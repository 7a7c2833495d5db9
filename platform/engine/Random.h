#pragma once
// The engine's one shared random generator (xorshift128), seedable for repeatable runs.

#include <cstdint>

namespace Engine
{
class Random
{
public:
    static constexpr std::uint32_t kDefaultSeed = 0x1234567u;

    static void InitState(std::uint32_t seed);
    // A float from 0 to 1, both ends included.
    static float value();
    // An integer from lo (included) to hi (excluded); lo when the range is empty (hi <= lo).
    static int Range(int lo, int hi);
    // A float from lo to hi, both ends included.
    static float Range(float lo, float hi);
    // The raw 32-bit draw.
    static std::uint32_t NextUInt();
};

}  // namespace Engine
