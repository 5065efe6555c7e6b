#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

struct evp_md_ctx_st;

// An incremental SHA-256 (OpenSSL's, several times faster than QCryptographicHash on large files).
// Throws std::runtime_error when the digest cannot be set up or fed.
class KvoSha256 {
public:
    KvoSha256();
    ~KvoSha256();
    KvoSha256(const KvoSha256&) = delete;
    KvoSha256& operator=(const KvoSha256&) = delete;

    void addData(QByteArrayView bytes);
    // The 64 lower-case hexadecimal digits of everything added; the hasher is spent afterwards.
    QString hexResult();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_context;
};
