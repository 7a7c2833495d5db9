#pragma once
// An integer range with its text: "3" for a single value, "2-5" otherwise.

#include <cstdint>
#include <string>

class Range
{
public:
    Range() = default;
    Range(std::int32_t min, std::int32_t max) : Min(min), Max(max) {}

    bool SingleValue() const { return Min == Max; }
    bool IsZero() const { return Min == 0 && Max == 0; }

    Range operator+(const Range& other) const
    {
        return Range(static_cast<std::int32_t>(static_cast<std::uint32_t>(Min) +
                                               static_cast<std::uint32_t>(other.Min)),
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(Max) +
                                               static_cast<std::uint32_t>(other.Max)));
    }

    std::string ToString() const { return ToString(false); }
    // With `currency` each bound is written as an abbreviated balance.
    std::string ToString(bool currency) const;

    std::int32_t Min = 0;
    std::int32_t Max = 0;
};
