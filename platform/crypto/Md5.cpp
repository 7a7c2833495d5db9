#include "platform/crypto/Md5.h"

// The direct MD5 routines are deprecated in OpenSSL 3 (see Md5 below).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/rand.h>

#include <vector>

#include "platform/engine/Console.h"

namespace Crypto
{
namespace
{
void Fail(std::string_view what)
{
    Engine::Console::Write(Engine::LogLevel::Error,
                           std::string("[ERROR]crypto: ") + std::string(what));
}
}  // namespace

// The direct MD5 routines, not the EVP interface: through EVP every digest of a short frame
// pays a provider and parameter lookup at init and at final that costs a third of the hashing
// itself, and the server takes two digests a request. They are deprecated in OpenSSL 3 but
// kept, and compute the same digest.
Md5Digest Md5(std::span<const std::uint8_t> bytes)
{
    Md5Digest digest{};
    MD5_CTX ctx;
    // A failure leaves the zero digest, which matches nothing.
    if (MD5_Init(&ctx) != 1 || MD5_Update(&ctx, bytes.data(), bytes.size()) != 1 ||
        MD5_Final(digest.data(), &ctx) != 1)
    {
        Fail("MD5 digest failed");
        digest.fill(0);
    }
    return digest;
}

Md5Digest Md5(std::string_view bytes)
{
    return Md5(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size()));
}

std::string ToHex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string Md5Hex(std::string_view bytes)
{
    return ToHex(Md5(bytes));
}

std::string RandomHex(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
    {
        Fail("secure random generator failed");
        return {};
    }
    return ToHex(bytes);
}

}  // namespace Crypto
