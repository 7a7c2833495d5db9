/*
 * Holds an integer as a random mask and a masked, rotated copy of the value. Set draws the mask
 * and Value undoes the masking; the operators unmask both operands, compute on plain integers and
 * wrap the result in a new container with its own mask. Results that would overflow are worked out
 * in unsigned arithmetic or handled as special cases, because signed overflow is undefined.
 */
#include "foundation/ObscureInt.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace
{
// Masks come from their own source so they never disturb the game's shared random sequence.
std::int32_t DrawMagic()
{
    thread_local std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<std::int32_t> dist(ObscureInt::Lower, ObscureInt::Upper - 1);
    return dist(gen);
}

std::int32_t Wrap(std::uint32_t v)
{
    return static_cast<std::int32_t>(v);
}
}  // namespace

void ObscureInt::Set(std::int32_t v)
{
    _magic = DrawMagic();
    const auto m = static_cast<std::uint32_t>(_magic);
    // The mask's low five bits also set the rotation. With mask 0x10000003 and value 5, the XOR
    // gives 0x10000006 and turning left by 3 stores 0x80000030.
    _obscure = Wrap(std::rotl(static_cast<std::uint32_t>(v) ^ m, static_cast<int>(m & 31u)));
}

std::int32_t ObscureInt::Value() const
{
    const auto m = static_cast<std::uint32_t>(_magic);
    // Set masks and then rotates, so the rotation must be undone first.
    return Wrap(std::rotr(static_cast<std::uint32_t>(_obscure), static_cast<int>(m & 31u)) ^ m);
}

ObscureInt ObscureInt::FloorToInt(float f)
{
    const double d = std::floor(static_cast<double>(f));
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(d))
    {
        return ObscureInt(0);
    }
    if (d <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    {
        return ObscureInt(std::numeric_limits<std::int32_t>::min());
    }
    // The comparison is made in double because INT32_MAX has no exact float form.
    if (d >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    {
        return ObscureInt(std::numeric_limits<std::int32_t>::max());
    }
    return ObscureInt(static_cast<std::int32_t>(d));
}

ObscureInt operator+(const ObscureInt& a, const ObscureInt& b)
{
    return ObscureInt(
        Wrap(static_cast<std::uint32_t>(a.Value()) + static_cast<std::uint32_t>(b.Value())));
}

ObscureInt operator-(const ObscureInt& a, const ObscureInt& b)
{
    return ObscureInt(
        Wrap(static_cast<std::uint32_t>(a.Value()) - static_cast<std::uint32_t>(b.Value())));
}

ObscureInt operator*(const ObscureInt& a, const ObscureInt& b)
{
    return ObscureInt(
        Wrap(static_cast<std::uint32_t>(a.Value()) * static_cast<std::uint32_t>(b.Value())));
}

ObscureInt operator/(const ObscureInt& a, const ObscureInt& b)
{
    const std::int32_t x = a.Value();
    const std::int32_t y = b.Value();
    if (y == 0)
    {
        return ObscureInt(0);
    }
    if (y == -1)
    {
        // Negating as unsigned avoids the one quotient that overflows, INT32_MIN / -1.
        return ObscureInt(Wrap(0u - static_cast<std::uint32_t>(x)));
    }
    return ObscureInt(x / y);
}

ObscureInt ObscureInt::Clamp(const ObscureInt& v, std::int32_t min, std::int32_t max)
{
    const std::int32_t x = v.Value();
    return ObscureInt(x < min ? min : (x > max ? max : x));
}
