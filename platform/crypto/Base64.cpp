/*
 * Converts bytes to padded Base64 text and back, working in groups of three bytes and four
 * characters. Both directions pass through a 24-bit integer, and the decoder rejects malformed
 * text instead of skipping over it.
 */
#include "platform/crypto/Base64.h"

namespace Crypto
{
namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for anything outside the alphabet, including '=', so padding in a wrong place is
// refused.
int Sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
    {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z')
    {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9')
    {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}
}  // namespace

std::string ToBase64(std::span<const std::uint8_t> bytes)
{
    const std::size_t n = bytes.size();
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((n + 2) / 3 * 4);
    for (std::size_t i = 0; i < n; i += 3)
    {
        const std::uint32_t b0 = bytes[i];
        // Missing bytes count as zero. The single byte 0x4D gives sextets 19 and 16, hence "TQ==".
        const std::uint32_t b1 = i + 1 < n ? bytes[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < n ? bytes[i + 2] : 0;
        const std::uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < n ? kAlphabet[v & 63] : '=');
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text)
{
    // Empty text passes and decodes to no bytes.
    if (text.size() % 4 != 0)
    {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4)
    {
        const bool last = i + 4 == text.size();
        // Only the last group may be padded: "TQ==" gives 2, while "=" followed by another
        // character gives 0 and then fails in Sextet.
        const int pad =
            last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
        {
            const int s = k >= 4 - pad ? 0 : Sextet(text[i + k]);
            if (s < 0)
            {
                return std::nullopt;
            }
            v = (v << 6) | static_cast<std::uint32_t>(s);
        }
        // For "TQ==" v is 0x4D0000, so only the byte 0x4D is kept.
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2)
        {
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        if (pad < 1)
        {
            out.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return out;
}

}  // namespace Crypto
