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

// The method is fetched once and each thread keeps one context: OpenSSL 3 looks the method up
// in its provider tables (under a lock) on every one-shot digest, which costs more than
// hashing a short frame.
const EVP_MD* Md5Method()
{
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

EVP_MD_CTX* ThreadContext()
{
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(
        EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return ctx.get();
}
}  // namespace

Md5Digest Md5(std::span<const std::uint8_t> bytes)
{
    Md5Digest digest{};
    unsigned int length = 0;
    const EVP_MD* md = Md5Method();
    EVP_MD_CTX* ctx = ThreadContext();
    // A failure leaves the zero digest, which matches nothing.
    if (md == nullptr || ctx == nullptr || EVP_DigestInit_ex2(ctx, md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx, bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx, digest.data(), &length) != 1 || length != digest.size())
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
