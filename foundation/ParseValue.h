#pragma once
// Token kinds of the system's text reader and the value of one token, with the conversions
// (each with a default) that table and reply readers use.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Kv4
{
enum class ParseToken : std::int32_t
{
    Stop = 0,     // end of text, or text the reader cannot read
    Pop = 1,      // "]", "}" or ")"
    Brace = 2,    // "{"
    Bracket = 3,  // "["
    Paren = 4,    // "("
    Comma = 5,
    Let = 6,  // a name: a string or symbol directly followed by ":"
    Sym = 7,  // a bare symbol
    Str = 8,  // a quoted string
    Int = 9,
    Float = 10,
    Any = 11,  // never produced
};

inline bool IsTextToken(ParseToken t)
{
    return t == ParseToken::Let || t == ParseToken::Sym || t == ParseToken::Str;
}

// A read position in the NUL-terminated text being read.
using ParsePos = const char*;

struct ParsePair;

// The value of one token: text (Let, Sym, Str) as a run of `n` bytes (in the reader's scratch
// area, NUL-terminated, or a raw CSV field in the text itself; valid until the next token), an
// integer (Int) or a double (Float).
struct ParseValue
{
    union
    {
        const char* s;
        std::int64_t i;
        double f;
    };
    std::size_t n = 0;  // byte length of `s`; a \u0000 escape may put a NUL inside

    ParseValue() : i(0) {}

    std::string_view Text(ParseToken pt) const
    {
        return IsTextToken(pt) && s != nullptr ? std::string_view(s, n) : std::string_view();
    }

    std::string ToString(ParseToken pt, const std::string& dv = {}) const;
    float ToFloat(ParseToken pt, float dv) const;
    double ToDouble(ParseToken pt, double dv) const;
    std::uint8_t ToByte(ParseToken pt, std::uint8_t dv) const;
    std::int16_t ToShort(ParseToken pt, std::int16_t dv) const;
    std::int32_t ToInt(ParseToken pt, std::int32_t dv) const;
    std::int64_t ToLong(ParseToken pt, std::int64_t dv) const;
    bool ToBool(ParseToken pt, bool dv) const;

    void CopyTo(float& v, ParseToken pt) const { v = ToFloat(pt, 0); }
    void CopyTo(double& v, ParseToken pt) const { v = ToDouble(pt, 0); }
    void CopyTo(std::uint8_t& v, ParseToken pt) const { v = ToByte(pt, 0); }
    void CopyTo(std::int16_t& v, ParseToken pt) const { v = ToShort(pt, 0); }
    void CopyTo(std::int32_t& v, ParseToken pt) const { v = ToInt(pt, 0); }
    void CopyTo(std::int64_t& v, ParseToken pt) const { v = ToLong(pt, 0); }
    void CopyTo(std::string& v, ParseToken pt) const { v = ToString(pt, {}); }
    void CopyTo(bool& v, ParseToken pt) const { v = ToBool(pt, false); }

    // Decimal text (optional "-", digits) read directly; anything else goes to the standard
    // integer parse (surrounding white space and a sign allowed). Text that is not a 64-bit
    // integer, out-of-range numbers included, logs an exception and gives -1.
    static std::int64_t ParseLong(std::string_view s);
    // Plain decimal text read directly (correctly rounded); anything else goes to the standard
    // parse (white space, sign, point, exponent, thousands separators, "NaN", "Infinity").
    // Text that is not a double logs an exception and gives NaN.
    static double ParseDouble(std::string_view s);
    // Exactly "true" or "false"; any other text gives `dv`.
    static bool ParseBool(std::string_view s, bool dv);
    // The text as a string of valid UTF-8 (malformed bytes become U+FFFD).
    static std::string CreateString(std::string_view s);
};

// A token value with its kind; equal to a string when the token is text whose bytes are the
// same ASCII characters.
struct ParsePair
{
    ParseValue pv;
    ParseToken pt = ParseToken::Stop;

    friend bool operator==(const ParsePair& pair, std::string_view s);
};

inline ParsePair operator+(const ParseValue& pv, ParseToken pt)
{
    return ParsePair{pv, pt};
}

}  // namespace Kv4
