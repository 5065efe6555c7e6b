/*
 * Builds both halves of a PKCE exchange with OpenSSL, passing random bytes or a hash through one
 * URL-safe encoder.
 */
#include "kvo_account_pkce.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace {

QString pkceBase64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString kvoPkceVerifier() {
    std::array<unsigned char, 32> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        throw std::runtime_error("Zufallszahlen für die Anmeldung nicht verfügbar");
    }
    // 32 bytes become 43 characters once the padding is dropped.
    const QString verifier = pkceBase64Url(
        QByteArray(reinterpret_cast<const char*>(random.data()), static_cast<qsizetype>(random.size())));
    // Unlike a plain memset before return, this wipe is not optimized away.
    OPENSSL_cleanse(random.data(), random.size());
    return verifier;
}

QString kvoPkceChallenge(const QString& verifier) {
    // The hash covers the verifier's text, not its 32 raw bytes; base64url is ASCII, so Latin-1
    // loses nothing.
    const QByteArray input = verifier.toLatin1();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(input.constData(), static_cast<size_t>(input.size()), digest.data(), &length, EVP_sha256(),
                   nullptr) != 1) {
        throw std::runtime_error("SHA-256 für die Anmeldung nicht verfügbar");
    }
    // The buffer fits OpenSSL's largest digest; SHA-256 fills 32 bytes, and only those are
    // encoded.
    return pkceBase64Url(
        QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(length)));
}
