#pragma once
// The game server's wire frames: a request is a JSON object immediately followed by its
// 8-character signature tag; replies and pushed messages are JSON objects with "id", "index",
// "payload", "error" when there is one, and "ts".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/RequestTag.h"

namespace HoldoutServer
{
struct SplitFrame
{
    bool ok = false;
    std::string_view object;  // from the opening to the matching closing brace
    std::string_view tag;     // everything after it
};

// Finds the end of the leading JSON object without parsing it; fails for a frame that does
// not begin with "{", never closes it, or nests deeper than `maxDepth`.
SplitFrame SplitRequestFrame(std::string_view frame, std::size_t maxDepth);

// The "id" text and "index" number of a request object that does not parse, found by their
// plain forms ("id":"text", "index":digits) so the refusal can be answered; nothing else of
// such a frame is used.
struct AddressedFrame
{
    bool ok = false;
    std::string id;
    std::int32_t index = 0;
};
AddressedFrame PeekRequestAddress(std::string_view object);

// The signature tag of a frame text: MD5 of its text followed by the salt, both taken as
// ASCII with every other character as "?" (one per UTF-16 unit), first 4 bytes in hex.
using Kv4::RequestTag;

// Eight lower-case hexadecimal digits.
bool IsWellFormedTag(std::string_view tag);

// `payloadJson` is inserted verbatim; `error` is left out when empty.
std::string WriteReply(std::string_view id, std::int32_t index, std::string_view payloadJson,
                       std::string_view error, std::int64_t ts);
std::string WritePush(std::string_view id, std::string_view payloadJson, std::int64_t ts);

// A client-given text fit for one log line: control characters escaped, cut to `maxBytes`.
std::string Printable(std::string_view text, std::size_t maxBytes = 80);

}  // namespace HoldoutServer
