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
    // Any byte with its top bit set is not ASCII. Words are read whole and the last one
    // overlaps the one before, so that a short text (most table fields and names) costs a
    // few loads and no loop whose end the processor has to guess.
    constexpr std::uint64_t kHigh8 = 0x8080808080808080u;
    constexpr std::uint32_t kHigh4 = 0x80808080u;
    const auto load8 = [](const char* p)
    {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    const auto load4 = [](const char* p)
    {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    };
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n >= 8)
    {
        for (std::size_t k = 0; k + 8 <= n; k += 8)
        {
            if ((load8(p + k) & kHigh8) != 0)
            {
                return false;
            }
        }
        return (load8(p + n - 8) & kHigh8) == 0;
    }
    if (n >= 4)
    {
        return ((load4(p) | load4(p + n - 4)) & kHigh4) == 0;
    }
    if (n > 0)
    {
        return ((static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) |
                 static_cast<unsigned char>(p[n - 1])) &
                0x80u) == 0;
    }
    return true;
}

// The first byte of `s` that starts a malformed sequence, or its end.
inline const unsigned char* FirstMalformed(std::string_view s)
{
    const auto* q = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const e = q + s.size();
    while (q < e)
    {
        // Runs of ASCII, most of any text, are passed a word at a time.
        while (e - q >= 8)
        {
            std::uint64_t w;
            std::memcpy(&w, q, 8);
            if ((w & 0x8080808080808080u) != 0)
            {
                break;
            }
            q += 8;
        }
        if (q == e)
        {
            break;
        }
        if (*q < 0x80)
        {
            ++q;
            continue;
        }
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
    return FirstMalformed(s) == reinterpret_cast<const unsigned char*>(s.data()) + s.size();
}

// The text as valid UTF-8: malformed bytes become U+FFFD.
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
