#pragma once

#include "store/kvo_store_error.h"

#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <utility>

class KvoHttpClient;
class QTemporaryFile;

// How a received package is fetched.
struct KvoTeamPackageDownloadLimits {
    int connectTimeoutMs = 8000;
    // From sending the request until the response head.
    int responseTimeoutMs = 30000;
    // The body has no total time limit, but fails when no byte arrives for this long.
    int stallTimeoutMs = 30000;
    qint64 maxBytes = 2LL * 1024 * 1024 * 1024;
};

// The sender answered with a status outside 2xx; the message is "HTTP <status>: <start of the body>".
class KvoTeamPackageHttpError : public KvoStoreError {
public:
    KvoTeamPackageHttpError(int status, QUrl address, const QString& message)
        : KvoStoreError(message), m_status(status), m_address(std::move(address)) {}
    int status() const { return m_status; }
    const QUrl& address() const { return m_address; }

private:
    int m_status;
    QUrl m_address;
};

// Downloads a package into a new temporary file in the folder (made when missing) and returns it,
// open and complete. The body goes to the file as it arrives and is never held whole. Throws
// KvoTeamPackageHttpError for a status outside 2xx, else KvoStoreError with the failure of the
// connection, the time-outs or the cap; the partial file is removed then. progress gets the bytes
// received and the length the sender declared (-1 without one).
QCoro::Task<std::unique_ptr<QTemporaryFile>>
kvoDownloadTeamPackage(KvoHttpClient& client, QUrl address, QString folder,
                       KvoTeamPackageDownloadLimits limits = {},
                       std::function<void(qint64 received, qint64 total)> progress = {});
