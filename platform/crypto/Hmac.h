#pragma once
// Keyed digests: a party proves it holds a secret without sending it.

#include <string>
#include <string_view>

namespace Crypto
{
// HMAC-SHA-256 of the message under the key, as 64 lower-case hexadecimal digits; empty when
// the digest failed (logged).
std::string HmacSha256Hex(std::string_view key, std::string_view message);

// Compares two texts in a time that tells nothing of where they differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace Crypto
