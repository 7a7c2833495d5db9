#pragma once
// UTF-8 helpers shared by the text readers and the JSON writer: decoding one code point with
// replacement of malformed bytes, encoding, and cleaning a byte run into valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace Kv4::Utf8
{
inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at p (p < e) and advances p past it. A malformed or truncated
// sequence, an overlong form, an encoded surrogate or a value above U+10FFFF gives U+FFFD and
// advances by one byte, so every byte is looked at once.
inline char32_t Decode(const unsigned char*& p, const unsigned char* e)
{
    const unsigned char c = *p;
    if (c < 0x80)
    {
        ++p;
        return c;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF)
    {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    }
    else if (c >= 0xE0 && c <= 0xEF)
    {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    }
    else
    {
        ++p;
        return kReplacement;
    }
    if (e - p < len)
    {
        ++p;
        return kReplacement;
    }
    for (int k = 1; k < len; ++k)
    {
        const unsigned char cc = p[k];
        if ((cc & 0xC0) != 0x80)
        {
            ++p;
            return kReplacement;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    {
        ++p;
        return kReplacement;
    }
    p += len;
    return cp;
}

// Writes the UTF-8 bytes of `cp` (at most 4) at w and returns the position after them.
inline char* Encode(char32_t cp, char* w)
{
    if (cp < 0x80)
    {
        *w++ = static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        *w++ = static_cast<char>(0xC0 | (cp >> 6));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        *w++ = static_cast<char>(0xE0 | (cp >> 12));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        *w++ = static_cast<char>(0xF0 | (cp >> 18));
        *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return w;
}

inline bool IsAscii(std::string_view s)
{
    // Eight bytes at a time: any byte with its top bit set is not ASCII.
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8)
    {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if ((w & 0x8080808080808080u) != 0)
        {
            return false;
        }
    }
    for (; n > 0; ++p, --n)
    {
        if (static_cast<unsigned char>(*p) >= 0x80)
        {
            return false;
        }
    }
    return true;
}

// The text as valid UTF-8: malformed bytes become U+FFFD.
// The first byte of `s` that starts a malformed sequence, or its end.
inline const unsigned char* FirstMalformed(std::string_view s)
{
    const auto* q = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const e = q + s.size();
    while (q < e)
    {
        const auto* start = q;
        if (Decode(q, e) == kReplacement && !(q - start == 3 && start[0] == 0xEF))
        {
            return start;
        }
    }
    return e;
}

// Whether `s` is well-formed UTF-8, so that Clean would give it back unchanged.
inline bool IsClean(std::string_view s)
{
    return IsAscii(s) ||
           FirstMalformed(s) == reinterpret_cast<const unsigned char*>(s.data()) + s.size();
}

inline std::string Clean(std::string_view s)
{
    if (IsAscii(s))
    {
        return std::string(s);
    }
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const e = p + s.size();
    // The bytes before the first malformed one are taken whole, so valid text, the usual case,
    // is copied once.
    const unsigned char* q = FirstMalformed(s);
    std::string out(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
    if (q == e)
    {
        return out;
    }
    out.reserve(s.size() + 8);
    char tmp[4];
    while (q < e)
    {
        const auto* start = q;
        const char32_t cp = Decode(q, e);
        if (cp == kReplacement && !(q - start == 3 && start[0] == 0xEF))
        {
            out.append(tmp, Encode(kReplacement, tmp));
        }
        else
        {
            out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(q - start));
        }
    }
    return out;
}

}  // namespace Kv4::Utf8
