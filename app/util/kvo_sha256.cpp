/*
 * Wraps an OpenSSL digest context: the constructor prepares it, addData feeds it piece by piece,
 * and hexResult finalises it, so that call comes last.
 */
#include "kvo_sha256.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <stdexcept>

void KvoSha256::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

KvoSha256::KvoSha256() : m_context(EVP_MD_CTX_new()) {
    // When this throws, the destructor does not run, but the already built m_context still frees
    // its context.
    if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 nicht verfügbar");
    }
}

KvoSha256::~KvoSha256() = default;

void KvoSha256::addData(QByteArrayView bytes) {
    if (EVP_DigestUpdate(m_context.get(), bytes.data(), static_cast<std::size_t>(bytes.size())) != 1) {
        throw std::runtime_error("SHA-256 fehlgeschlagen");
    }
}

QString KvoSha256::hexResult() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_context.get(), digest, &length) != 1) {
        throw std::runtime_error("SHA-256 fehlgeschlagen");
    }
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}
