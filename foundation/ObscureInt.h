#pragma once
// A single integer kept masked in memory, with wrapping arithmetic and comparisons. Every new
// container draws a new mask. There is no equality operator: callers compare Value().

#include <cstdint>
#include <string>
#include <type_traits>

class ObscureInt
{
public:
    // Bounds of the random draw of a fresh mask.
    static constexpr std::int32_t Lower = 0x10000000;
    static constexpr std::int32_t Upper = 0x7FFFFFFF;

    explicit ObscureInt(std::int32_t v = 0) { Set(v); }
    // The largest integer not above f, as FloorToInt: a float never passes silently through
    // the integer constructor (which would truncate toward zero).
    explicit ObscureInt(float f) : ObscureInt(FloorToInt(f)) {}
    template <class T>
    requires std::is_floating_point_v<T> &&
        (!std::is_same_v<T, float>)explicit ObscureInt(T) = delete;
    ObscureInt(const ObscureInt& other) { Set(other.Value()); }
    ObscureInt& operator=(const ObscureInt& other)
    {
        Set(other.Value());
        return *this;
    }

    std::int32_t Value() const;
    explicit operator std::int32_t() const { return Value(); }

    // The largest integer not above f (saturating; NaN gives 0).
    static ObscureInt FloorToInt(float f);
    static ObscureInt FromFloat(float f) { return FloorToInt(f); }

    friend ObscureInt operator+(const ObscureInt& a, const ObscureInt& b);
    friend ObscureInt operator-(const ObscureInt& a, const ObscureInt& b);
    friend ObscureInt operator*(const ObscureInt& a, const ObscureInt& b);
    // Truncates toward zero; a divisor of 0 gives 0 and INT32_MIN / -1 gives INT32_MIN.
    friend ObscureInt operator/(const ObscureInt& a, const ObscureInt& b);
    friend bool operator<(const ObscureInt& a, const ObscureInt& b)
    {
        return a.Value() < b.Value();
    }
    friend bool operator>(const ObscureInt& a, const ObscureInt& b)
    {
        return a.Value() > b.Value();
    }
    friend bool operator<=(const ObscureInt& a, const ObscureInt& b)
    {
        return a.Value() <= b.Value();
    }
    friend bool operator>=(const ObscureInt& a, const ObscureInt& b)
    {
        return a.Value() >= b.Value();
    }

    // min when the value is below min, else max when above max, else the value.
    static ObscureInt Clamp(const ObscureInt& v, std::int32_t min, std::int32_t max);

    std::string ToString() const { return std::to_string(Value()); }

private:
    void Set(std::int32_t v);

    std::int32_t _magic = 0;
    std::int32_t _obscure = 0;
};
