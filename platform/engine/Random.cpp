/*
 * One process-wide state of four 32-bit words feeds each draw, so the integer, float and raw calls
 * all advance the same sequence and the order of calls decides the results.
 */
#include "platform/engine/Random.h"

namespace Engine
{
namespace
{
struct State
{
    std::uint32_t x, y, z, w;
};

State Seeded(std::uint32_t seed)
{
    State s{};
    s.x = seed;
    // The added 1 keeps the state from being all zero, where xorshift would stay stuck: seed 0
    // gives y = 1.
    s.y = s.x * 1812433253u + 1u;
    s.z = s.y * 1812433253u + 1u;
    s.w = s.z * 1812433253u + 1u;
    return s;
}

State& S()
{
    static State state = Seeded(Random::kDefaultSeed);
    return state;
}
}  // namespace

void Random::InitState(std::uint32_t seed)
{
    S() = Seeded(seed);
}

std::uint32_t Random::NextUInt()
{
    State& s = S();
    const std::uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}

float Random::value()
{
    constexpr std::uint32_t kMask = 0x7FFFFFu;  // 23 bits: 0 and 1 are both reachable
    return static_cast<float>(NextUInt() & kMask) / static_cast<float>(kMask);
}

int Random::Range(int lo, int hi)
{
    // An empty range returns without a draw and leaves the sequence where it was.
    if (hi <= lo)
    {
        return lo;
    }
    // Widened first because hi - lo can overflow an int: from -2 to 2147483647 the span is
    // 2147483649.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
    return static_cast<int>(lo + static_cast<std::int64_t>(NextUInt() % span));
}

float Random::Range(float lo, float hi)
{
    const float t = value();
    return t * hi + (1.0f - t) * lo;
}

}  // namespace Engine
