#pragma once
// The decimal digits of a number and the invariant-culture layouts built from them (standard
// formats "D", "X", "N", "F", "G", "E", "P", "R" and custom pictures such as "0.#" or
// "+#;-#;0"). Shared by the composite formatter and the invariant number helpers.
//
// Doubles are first taken to 15 significant digits and floats to 7 (the precision of the
// invariant formatter), then rounded half away from zero on those digits to what the format
// asks, so 2.675 with "F2" gives 2.68 and 0.5 with "F0" gives 1.

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::NumberText
{
inline constexpr int kDoublePrecision = 15;
inline constexpr int kFloatPrecision = 7;

// A number as significant digits d1 d2 ... and a scale: value = 0.d1d2... x 10^scale.
struct Digits
{
    enum class Special : std::uint8_t
    {
        None,
        NaN,
        PositiveInfinity,
        NegativeInfinity,
    };

    static constexpr int kCapacity = 48;
    char digits[kCapacity + 1] = {};  // NUL-terminated, no trailing zeros; empty for zero
    int scale = 0;
    bool negative = false;
    bool integral = false;  // came from an integer type (no -0, no NaN)
    Special special = Special::None;

    bool IsZero() const { return digits[0] == '\0'; }
};

// `value` correctly rounded to `precision` significant digits (1..40).
Digits FromDouble(double value, int precision);
// The fewest significant digits that read back to `value` (as a double, or as a float);
// negative zero stays negative.
Digits ShortestDouble(double value);
Digits ShortestFloat(float value);
Digits FromInt(std::int64_t value);
Digits FromUInt(std::uint64_t value);

// Rounds to `pos` significant digits, half away from zero; no digits left makes it 0.
void Round(Digits& number, int pos);

// The general layout with at most `maxDigits` before scientific notation; `expChar` 'E'/'e'.
void AppendGeneral(std::string& out, const Digits& number, int maxDigits, char expChar);

// Standard numeric format `letter` with `precision` (-1 when the format gives none) for a
// value already in `number`. `floatPrecision` is the precision the value was taken with
// (15, 7, or 0 for integers). Returns false for a letter this value cannot take.
bool AppendStandard(std::string& out, Digits number, char letter, int precision);

// Custom numeric picture ("0.00", "#,##0", "0.#", "+#;-#;0", "0%", "0.0E+00", 'literals').
void AppendCustom(std::string& out, Digits number, std::string_view picture);

// The text of NaN and the infinities, or nullptr for a finite number.
const char* SpecialText(const Digits& number);

}  // namespace Engine::NumberText
