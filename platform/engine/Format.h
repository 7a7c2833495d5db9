#pragma once
// Composite formatting of the system's format texts ("{0}", "{1:X2}", "{0:N0}", "{0:0.#}",
// "{0,-8}") in the invariant culture. Numbers never depend on the process locale.
//
// Item syntax: "{" index ["," alignment] [":" format] "}"; "{{" and "}}" are literal braces.
// Numeric formats: standard "D", "X", "N", "F", "G", "E", "P", "R" (either case, with up to
// two precision digits) and custom pictures ("0.00", "#,##0", "0.#", "000", "+#;-#;0", "0%",
// "0.0E+00", quoted literals). Texts, bools and null ignore the format.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace Engine
{
// A malformed format text or an argument index past the end.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One argument of a composite format: a borrowed view of the caller's value.
class FormatArg
{
public:
    enum class Kind : std::uint8_t
    {
        Null,
        Bool,
        Int,
        UInt,
        Float,
        Double,
        Text,
    };

    FormatArg(std::nullptr_t) {}
    FormatArg(bool v) : kind_(Kind::Bool), int_(v ? 1 : 0) {}
    FormatArg(char v) : kind_(Kind::Text), text_(&textChar_, 1), textChar_(v) {}
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
        FormatArg(T v)
    {
        bytes_ = static_cast<std::uint8_t>(sizeof(T));
        if constexpr (std::is_signed_v<T>)
        {
            kind_ = Kind::Int;
            int_ = static_cast<std::int64_t>(v);
        }
        else
        {
            kind_ = Kind::UInt;
            uint_ = static_cast<std::uint64_t>(v);
        }
    }
    template <class T>
    requires std::is_enum_v<T> FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v))
    {
    }
    FormatArg(float v) : kind_(Kind::Float), double_(v) {}
    FormatArg(double v) : kind_(Kind::Double), double_(v) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), text_(v) {}
    FormatArg(const std::string& v) : kind_(Kind::Text), text_(v) {}
    FormatArg(const char* v) : kind_(v ? Kind::Text : Kind::Null), text_(v ? v : "") {}

    FormatArg(const FormatArg& other) { *this = other; }
    FormatArg& operator=(const FormatArg& other)
    {
        kind_ = other.kind_;
        int_ = other.int_;
        uint_ = other.uint_;
        double_ = other.double_;
        textChar_ = other.textChar_;
        bytes_ = other.bytes_;
        text_ =
            other.text_.data() == &other.textChar_ ? std::string_view(&textChar_, 1) : other.text_;
        return *this;
    }

    Kind kind() const { return kind_; }
    bool AsBool() const { return int_ != 0; }
    std::int64_t AsInt() const { return int_; }
    std::uint64_t AsUInt() const { return uint_; }
    double AsDouble() const { return double_; }
    std::string_view AsText() const { return text_; }
    // Size in bytes of the integer type the value came from (hexadecimal of negatives).
    std::uint8_t byteSize() const { return bytes_; }

private:
    Kind kind_ = Kind::Null;
    std::int64_t int_ = 0;
    std::uint64_t uint_ = 0;
    double double_ = 0;
    std::string_view text_;
    char textChar_ = 0;
    std::uint8_t bytes_ = 8;
};

// The invariant string conversion of a value: integers in decimal, doubles in the general
// format with 15 significant digits and floats with 7 (30.000002f gives "30", 1e16 gives
// "1E+16", 1e-05 gives "1E-05"), bools "True"/"False", null as "".
std::string ToText(const FormatArg& arg);

// The value formatted with one item format ("X2", "N0", "0.#"; empty is the plain text).
// Throws FormatError on a format the value cannot take ("D" or "X" of a double, an unknown
// standard letter).
std::string ToText(const FormatArg& arg, std::string_view format);

// Formats `format` with `args`; throws FormatError on a malformed format text, an index
// past the end of `args`, or an item format its argument cannot take.
std::string FormatComposite(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args)
{
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    return FormatComposite(format, list);
}

// The text with every control character (C0, DEL, and C1 as UTF-8 encodes it) written as
// \xNN, so that text from outside cannot move a terminal's cursor, clear it or ring it.
std::string EscapeControls(std::string_view text);

}  // namespace Engine
