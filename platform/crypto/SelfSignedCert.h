#pragma once
// A fresh self-signed TLS certificate for a service on this machine (localhost, 127.0.0.1 and
// ::1), made in memory: a client that trusts exactly this certificate verifies the peer and its
// address against it, and no key ever reaches the disk.

#include <optional>
#include <string>

namespace Crypto
{
struct PemPair
{
    std::string certificate;
    std::string privateKey;
};

// An EC P-256 key and a certificate valid for a day; none (logged) when OpenSSL fails.
std::optional<PemPair> MakeLoopbackCertificate(const std::string& commonName);

}  // namespace Crypto
