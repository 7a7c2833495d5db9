#pragma once
// MD5 digests (signature tags, device hashes) and random bytes for unguessable ids.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Crypto
{
using Md5Digest = std::array<std::uint8_t, 16>;

Md5Digest Md5(std::span<const std::uint8_t> bytes);
Md5Digest Md5(std::string_view bytes);

// Lower-case hexadecimal, two digits per byte.
std::string ToHex(std::span<const std::uint8_t> bytes);

// The 32 lower-case hexadecimal digits of the MD5 of the bytes.
std::string Md5Hex(std::string_view bytes);

// `count` bytes from the system's secure generator, as 2 * count lower-case hex digits.
// Empty when the generator failed (logged).
std::string RandomHex(std::size_t count);

}  // namespace Crypto
