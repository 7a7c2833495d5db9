#pragma once
// Plain decimal text (digits with at most one point, no sign or exponent) to the nearest
// double, shared by the tokenizer and the number conversions.

#include <cstdint>

namespace Kv4::ParseDecimal
{
// Powers of ten that a double holds exactly.
inline constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The nearest double to the decimal text [b, e), which holds digits and at most one point,
// when the digits form an integer of at most 53 bits and the fraction has at most 22 digits:
// then both are exact doubles and one division rounds correctly, as the standard conversion
// does. False for longer text, which the caller converts the standard way.
inline bool Exact(const char* b, const char* e, double& out)
{
    constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 53;
    std::uint64_t m = 0;
    int digits = 0;
    int fraction = -1;  // digits after the point, -1 before it
    for (const char* p = b; p < e; ++p)
    {
        if (*p == '.')
        {
            fraction = 0;
            continue;
        }
        if (++digits > 19)
        {
            return false;
        }
        m = m * 10 + static_cast<std::uint64_t>(*p - '0');
        if (fraction >= 0)
        {
            ++fraction;
        }
    }
    const int scale = fraction < 0 ? 0 : fraction;
    if (m > kExactMantissa || scale > 22)
    {
        return false;
    }
    out = static_cast<double>(m) / kExactPowers[scale];
    return true;
}

}  // namespace Kv4::ParseDecimal
