/*
 * Builds a P-256 key and a certificate signed by that same key, and returns both as PEM text held
 * in memory. The single function runs in stages joined by one ok flag: key and serial, certificate
 * fields and extensions, signature, then PEM output. A failure recorded in the flag skips the
 * later stages and ends in one logged error and an empty result. Owning pointers free the OpenSSL
 * objects on both ways out.
 */
#include "platform/crypto/SelfSignedCert.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "platform/engine/Console.h"

namespace Crypto
{
namespace
{
// Carries the OpenSSL free function as a template argument, so the smart pointers below store no
// function pointer.
template <auto Free>
struct Deleter
{
    template <class T>
    void operator()(T* p) const
    {
        Free(p);
    }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Ext = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

// Copies the bytes out, because the data pointer belongs to the BIO and dies with it.
std::string Text(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

bool AddExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject, since it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const Ext ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores its own copy, so ext still frees the one made here; -1 appends it at the
    // end.
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}
}  // namespace

std::optional<PemPair> MakeLoopbackCertificate(const std::string& commonName)
{
    const Key key(EVP_EC_gen("P-256"));
    const Cert cert(X509_new());
    unsigned char serial[16];
    bool ok = key && cert && RAND_bytes(serial, sizeof serial) == 1;
    if (ok)
    {
        serial[0] &= 0x7F;  // a positive serial number
        BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
        // Writes the number into the certificate's own serial field, so there is no separate
        // integer to free.
        ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
        BN_free(bn);
    }
    if (ok)
    {
        // X.509 counts versions from zero: 2 means version 3, which extensions require.
        X509_set_version(cert.get(), 2);
        // Starting a minute in the past lets a peer whose clock runs slightly behind accept it at
        // once.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0);
        // Issuer equal to subject is what marks the certificate as self-signed.
        X509_set_issuer_name(cert.get(), name);
        // Signing comes last because the signature covers the public key and the extensions added
        // before it.
        ok = X509_set_pubkey(cert.get(), key.get()) == 1 &&
             AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
             AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
             AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") &&
             X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    }
    const Bio certBio(BIO_new(BIO_s_mem()));
    const Bio keyBio(BIO_new(BIO_s_mem()));
    ok = ok && certBio && keyBio && PEM_write_bio_X509(certBio.get(), cert.get()) == 1 &&
         PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ==
             1;
    if (!ok)
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               "[ERROR]Crypto: cannot make a loopback certificate");
        return std::nullopt;
    }
    return PemPair{Text(certBio.get()), Text(keyBio.get())};
}

}  // namespace Crypto
