/*
 * Cuts an incoming frame into its JSON object and the tag behind it, checks the form of the tag,
 * and writes outgoing frames as text around a payload that is already serialized. Splitting only
 * counts brackets and skips strings, so a frame nested too deeply is turned away before a parser
 * sees it. The pieces it returns are views into the caller's frame and are valid only as long as
 * that text. For an object that cannot be parsed, a strict match on its first bytes still recovers
 * the address a refusal needs. Nothing here keeps state between calls.
 */
#include "server/Framing.h"

#include <algorithm>
#include <charconv>

#include "platform/json/Json.h"

namespace HoldoutServer
{
SplitFrame SplitRequestFrame(std::string_view frame, std::size_t maxDepth)
{
    SplitFrame out;
    if (frame.empty() || frame[0] != '{')
    {
        return out;
    }
    // The first character is known to be "{", so the depth is at least 1 before a closing bracket
    // can be met and the unsigned count cannot wrap below zero.
    std::size_t depth = 0;
    for (std::size_t i = 0; i < frame.size(); ++i)
    {
        const char c = frame[i];
        switch (c)
        {
            case '"':
                // Most of a request is text: it is skipped in one run to its closing quote.
                for (++i; i < frame.size() && frame[i] != '"'; ++i)
                {
                    if (frame[i] == '\\')
                    {
                        // Steps over the escaped character, so that in "a\"b" the middle quote
                        // does not end the string and later brackets are not miscounted.
                        ++i;
                    }
                }
                break;
            case '{':
            case '[':
                if (++depth > maxDepth)
                {
                    return out;
                }
                break;
            case '}':
            case ']':
                if (--depth == 0)
                {
                    // Both kinds of bracket share one count, so the kind is checked only for the
                    // one that brings it to zero: "{}ab" gives the object "{}" and the tag "ab",
                    // while "{]" is returned with ok false.
                    out.ok = c == '}';
                    out.object = frame.substr(0, i + 1);
                    out.tag = frame.substr(i + 1);
                    return out;
                }
                break;
            default:
                break;
        }
    }
    return out;
}

bool IsWellFormedTag(std::string_view tag)
{
    if (tag.size() != 8)
    {
        return false;
    }
    for (const char c : tag)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
        {
            return false;
        }
    }
    return true;
}

namespace
{
// Command names and error codes are plain ASCII, which JSON takes as it is; anything else goes
// through the JSON writer for its escapes.
void AppendString(std::string& out, std::string_view text)
{
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char ch)
                                   {
                                       const auto c = static_cast<unsigned char>(ch);
                                       return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
                                   });
    if (!plain)
    {
        out += Json::Serialize(Json::Value(text));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

template <typename Int>
void AppendNumber(std::string& out, Int value)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // cannot run out of room and its error code needs no check.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}
}  // namespace

std::string WriteReply(std::string_view id, std::int32_t index, std::string_view payloadJson,
                       std::string_view error, std::int64_t ts)
{
    std::string out;
    out.reserve(payloadJson.size() + id.size() + error.size() + 64);
    out += "{\"id\":";
    AppendString(out, id);
    out += ",\"index\":";
    AppendNumber(out, index);
    out += ",\"payload\":";
    out += payloadJson;
    if (!error.empty())
    {
        out += ",\"error\":";
        AppendString(out, error);
    }
    out += ",\"ts\":";
    AppendNumber(out, ts);
    out += '}';
    return out;
}

std::string WritePush(std::string_view id, std::string_view payloadJson, std::int64_t ts)
{
    // A push answers no request, which the index -1 marks; the empty error leaves that member out.
    return WriteReply(id, -1, payloadJson, {}, ts);
}

std::string Printable(std::string_view text, std::size_t maxBytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // The limit counts bytes read, not written: one 0x1B byte becomes the four characters \x1b, so
    // the result can be longer than maxBytes.
    for (const char ch : text.substr(0, maxBytes))
    {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
        {
            out += "\\n";
        }
        else if (c == '\r')
        {
            out += "\\r";
        }
        else if (c == '\t')
        {
            out += "\\t";
        }
        else if (c < 0x20 || c == 0x7F)
        {
            out += "\\x";
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0x0F]);
        }
        else
        {
            out.push_back(ch);
        }
    }
    if (text.size() > maxBytes)
    {
        out += "...";
    }
    return out;
}

AddressedFrame PeekRequestAddress(std::string_view object)
{
    // The game writes these two members first, in this order and without spaces.
    constexpr std::string_view kIdStart = "{\"id\":\"";
    // Begins with the quote that closes the id, so the comparison below starts at idEnd itself.
    // For {"id":"a7","index":12, the id starts at 7, idEnd is 9 and the digits start at 19.
    constexpr std::string_view kIndexStart = "\",\"index\":";
    AddressedFrame out;
    if (!object.starts_with(kIdStart))
    {
        return out;
    }
    const std::size_t idEnd = object.find('"', kIdStart.size());
    // Accepts an id of 1 to 256 bytes.
    if (idEnd == std::string_view::npos || idEnd == kIdStart.size() ||
        idEnd - kIdStart.size() > 256)
    {
        return out;
    }
    const std::string_view id = object.substr(kIdStart.size(), idEnd - kIdStart.size());
    // With a backslash in the id, the quote found could be an escaped one and the text would need
    // decoding, so such an id is refused.
    if (id.find('\\') != std::string_view::npos ||
        object.substr(idEnd, kIndexStart.size()) != kIndexStart)
    {
        return out;
    }
    const char* first = object.data() + idEnd + kIndexStart.size();
    const char* last = object.data() + object.size();
    std::int32_t index = 0;
    const auto [end, ec] = std::from_chars(first, last, index);
    // The test against last comes before end is read. A number must be followed by "," or "}", so
    // 12.5 or a number cut off by the end of the frame is not taken as an index; one too large for
    // 32 bits is refused too.
    if (ec != std::errc() || end == last || (*end != ',' && *end != '}'))
    {
        return out;
    }
    out.ok = true;
    out.id = std::string(id);
    out.index = index;
    return out;
}

}  // namespace HoldoutServer
