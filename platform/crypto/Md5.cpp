#include "platform/crypto/Md5.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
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

Md5Digest Md5(std::span<const std::uint8_t> bytes)
{
    Md5Digest digest{};
    unsigned int length = 0;
    // EVP_Digest is the one-shot form; a failure leaves the zero digest, which matches nothing.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != digest.size())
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
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes)
    {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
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
