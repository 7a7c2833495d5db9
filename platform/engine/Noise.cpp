/*
 * Computes gradient noise on a repeating lattice of 256 by 256 cells. PerlinNoise finds the cell
 * around the point, hashes its four corners through the shuffled table, takes the Gradient at each
 * and blends the four with weights from Fade. The table is built once from a constant seed, so the
 * result depends on the coordinates alone.
 */
#include "platform/engine/Noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace Engine
{
namespace
{
// The lattice's gradient choice: a fixed shuffle of 0..255, twice over so a corner's index
// never needs wrapping.
const std::array<std::uint8_t, 512>& Permutation()
{
    static const std::array<std::uint8_t, 512> table = []
    {
        std::array<std::uint8_t, 256> base{};
        std::iota(base.begin(), base.end(), std::uint8_t{0});
        std::uint32_t state = 0x9E3779B9u;
        for (std::size_t i = base.size() - 1; i > 0; --i)
        {
            state = state * 1664525u + 1013904223u;
            // A Fisher-Yates shuffle: the partner is drawn from 0..i. The shift drops the
            // generator's low bits, which repeat with short periods.
            std::swap(base[i], base[(state >> 8) % (i + 1)]);
        }
        std::array<std::uint8_t, 512> doubled{};
        for (std::size_t i = 0; i < doubled.size(); ++i)
        {
            doubled[i] = base[i % base.size()];
        }
        return doubled;
    }();
    return table;
}

// The slope is zero at 0 and 1, so neighbouring cells join without a crease; 0.5 maps to 0.5.
float Fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// The dot product of the corner's gradient (one of eight directions) with the offset.
float Gradient(std::uint8_t hash, float x, float y)
{
    switch (hash & 7u)
    {
        case 0:
            return x + y;
        case 1:
            return -x + y;
        case 2:
            return x - y;
        case 3:
            return -x - y;
        case 4:
            return x;
        case 5:
            return -x;
        case 6:
            return y;
        default:
            return -y;
    }
}
}  // namespace

float PerlinNoise(float x, float y)
{
    const auto& p = Permutation();
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    // The mask also wraps negatives: x = -0.25 floors to -1, giving cell 255 and dx = 0.75.
    const auto xi = static_cast<std::size_t>(static_cast<std::int64_t>(fx) & 255);
    const auto yi = static_cast<std::size_t>(static_cast<std::int64_t>(fy) & 255);
    const float dx = x - fx;
    const float dy = y - fy;
    const float u = Fade(dx);
    const float v = Fade(dy);
    const std::uint8_t aa = p[p[xi] + yi];
    const std::uint8_t ab = p[p[xi] + yi + 1];
    const std::uint8_t ba = p[p[xi + 1] + yi];
    // The largest index possible here is 255 + 255 + 1 = 511, the table's last.
    const std::uint8_t bb = p[p[xi + 1] + yi + 1];
    const float bottom = std::lerp(Gradient(aa, dx, dy), Gradient(ba, dx - 1, dy), u);
    const float top = std::lerp(Gradient(ab, dx, dy - 1), Gradient(bb, dx - 1, dy - 1), u);
    return std::clamp(0.5f + 0.5f * std::lerp(bottom, top, v), 0.0f, 1.0f);
}
}  // namespace Engine
