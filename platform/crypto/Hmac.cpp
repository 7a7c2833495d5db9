/*
 * Computes keyed digests with OpenSSL's one-shot HMAC call and compares two texts without stopping
 * at the first difference. A failed digest is logged and comes back as an empty text.
 */
#include "platform/crypto/Hmac.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdint>
#include <span>

#include "platform/crypto/Md5.h"
#include "platform/engine/Console.h"

namespace Crypto
{
std::string HmacSha256Hex(std::string_view key, std::string_view message)
{
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // HMAC sets length to the bytes it wrote: SHA-256 gives 32 of the buffer's 64, so ToHex
    // returns 64 digits.
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(),
             &length) == nullptr)
    {
        Engine::Console::Write(Engine::LogLevel::Error, "[ERROR]crypto: HMAC digest failed");
        return {};
    }
    return ToHex(std::span<const std::uint8_t>(digest.data(), length));
}

bool SameSecret(std::string_view a, std::string_view b)
{
    // CRYPTO_memcmp reads a.size() bytes from both texts, so the lengths must be equal before it
    // runs.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace Crypto
