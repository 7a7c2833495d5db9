#pragma once
// The signature tag that follows every signed request frame; client and stand-in server both
// compute it here, so the two can never drift apart.

#include <cstdint>
#include <string>
#include <string_view>

namespace Kv4
{
// MD5 of the frame text's ASCII bytes followed by the salt's (every other character becomes
// "?" per UTF-16 unit), the first 4 digest bytes as 8 lower-case hexadecimal digits.
std::string RequestTag(std::string_view frameText, std::string_view salt);

// What a session handshake carries to resume a session: the keyed digest, under the secret the
// server gave with the session, of the session id and the resume's number. Each resume of a
// session takes a higher number, so a handshake seen once is worth nothing the next time, and
// the secret itself never travels back.
std::string SessionProof(std::string_view sessionKey, std::string_view sessionId,
                         std::int64_t resume);

}  // namespace Kv4
