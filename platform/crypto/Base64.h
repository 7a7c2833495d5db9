#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) of bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Crypto
{
std::string ToBase64(std::span<const std::uint8_t> bytes);
// Nothing for text that is not padded standard Base64.
std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text);

}  // namespace Crypto
